// The command panel's rules without widgets: combo items, deletion and manual issue of queued
// loads, the waiting for a panel message, the link switches with a recording line, the quit and
// the unit-2 fill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "common/dying_printer.h"
#include "common/recording_console.h"
#include "common/station_fixture.h"
#include "console/command_panel.h"
#include "data/load_step.h"
#include "plantlink/queues.h"
#include "plantlink/serial_link.h"
#include "plantlink/ticket_issue.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace {

namespace pl = keld::plantlink;
using keld::console::CommandPanelLogic;

// A panel port that reports itself open and appends what is written to a string the caller owns.
// Nothing goes to a device, so a test compares the string with the frames it expects. The port
// keeps a reference, so the string has to outlive it.
class RecordingPort : public pl::PanelPort {
 public:
  explicit RecordingPort(std::string& out) : out_(out) {}
  bool is_open() const override { return true; }
  void write(std::string_view bytes) override { out_ += bytes; }

 private:
  std::string& out_;
};

// Puts a demo plant, a loaded station, a recording serial line and a recording console behind the
// panel logic. Hook calls and console calls are counted in the same map, so one calls.clear()
// starts both afresh. It does not empty the console's log.
class CommandPanelTest : public keldtest::StationTest {
 protected:
  // The body runs once the base and all members exist, so the link can take its port here.
  // Schedule row 1 gets 60 planned and 60 remaining, and RECPOS points at it. That row is the one
  // a unit 2 fill copies from unless a test picks another.
  CommandPanelTest() : keldtest::StationTest(true) {
    keld::load_step(*station);
    xbase::Table& y = station->areas.at(10);
    y.go(1);
    y.replace(xbase::Assignments{{"SAHO", "A"}, {"BCODE", "25210"}, {"YE", 60}, {"JAN", 60}});
    station->state.picker_protocol.RECPOS = 1;
    link.attach(std::make_unique<RecordingPort>(sent));
  }

  // Sets BPan, the setting that decides whether unit 2's combo items and its fill do anything: "1"
  // shuts them off, "2" lets them through.
  void units(const char* bpan) { station->state.station_config.BPan = bpan; }

  // A panel whose hooks only record what they were asked.
  std::unique_ptr<CommandPanelLogic> panel() {
    // The issue hook neither prints nor touches the queue and always answers Issued, so a slot
    // that disappears in a test was removed by the panel itself. The hook reads the slot at the
    // moment of the call: a key such as "issue2/2" shows that the panel had selected unit 2, slot
    // 2 before it issued.
    keld::console::CommandHooks h;
    h.set_link = [this](int unit, bool on) { link.set_link(unit, on); };
    h.issue = [this](int unit) {
      ++calls["issue" + std::to_string(unit) + "/" +
              std::to_string(pl::current_slot(station->state.unit_state, unit))];
      return pl::IssueOutcome::Issued;
    };
    // Adds up the whole seconds asked for and returns at once, so pauses cost the tests no time.
    h.delay = [this](double s) { calls["delay"] += int(s); };
    h.label27 = [] { return QString("1호기 생산 대기 중"); };
    h.on_quit = [this] { ++calls["quit"]; };
    // Each call builds a new panel over the same station and console. What has to survive from one
    // call to the next therefore lives in the station; a test that needs the waiting state of one
    // panel must hold on to that panel.
    return std::make_unique<CommandPanelLogic>(*station, console, std::move(h));
  }

  // Fills slots 1..n of a unit with distinct loads (codes 11, 12, ...).
  void queue(int unit, int n) {
    // Slot s gets code 10 + s, so a code tells where its load started: with three loads, removing
    // slot 2 makes slot 2 read 13. Slots past n are left as they are, so a test that needs them
    // empty clears them first.
    for (int s = 1; s <= n; ++s) pl::write_slot(*station, unit, s, {{"CODE", 10 + s}});
  }
  long long code(int unit, int slot) { return pl::read_slot(*station, unit, slot).code; }

  // Declared before the link whose port writes into it, so it is destroyed after it. The same
  // order holds for calls and the console that refers to it.
  std::string sent;
  pl::SerialLink link{*station, {}};
  std::map<std::string, int> calls;
  keldtest::RecordingConsole console{&calls};  // its calls counted with the hooks'
};

// Items 1 to 3 are unit 1's slots and items 4 to 6 unit 2's, so item 5 is unit 2, slot 5 - 3 = 2.
// Item 0, negative items and items past the station's units name no slot: 4 is nothing with BPan
// "1", 7 is nothing with BPan "2".
TEST(ComboSlot, ItemsNameSlotsWithinTheStationsUnits) {
  struct Case {
    const char* bpan;
    int item;
    std::optional<keld::console::ComboSlot> want;
  } cases[] = {
      {"1", 0, std::nullopt},
      {"1", 1, keld::console::ComboSlot{1, 1}},
      {"1", 3, keld::console::ComboSlot{1, 3}},
      {"1", 4, std::nullopt},
      {"2", 4, keld::console::ComboSlot{2, 1}},
      {"2", 6, keld::console::ComboSlot{2, 3}},
      {"2", 7, std::nullopt},
      {"3", 5, keld::console::ComboSlot{2, 2}},
      {"2", -1, std::nullopt},
  };
  for (const auto& c : cases) {
    keld::StationConfig cfg;
    cfg.BPan = c.bpan;
    EXPECT_EQ(keld::console::combo_slot(c.item, cfg), c.want) << c.bpan << " " << c.item;
  }
}

// Runs valid and invalid items through the deletion and checks the question asked, the queue, the
// batch count, the panel message and the status lines after each one.
TEST_F(CommandPanelTest, DeletionRemovesTheNamedSlotAndResetsTheBatchCountOnlyForSlot1) {
  struct Case {
    const char* bpan;
    int item;
    int unit;  // 0: nothing happens
    int slot;
  } cases[] = {{"1", 1, 1, 1}, {"1", 2, 1, 2}, {"1", 4, 0, 0}, {"2", 4, 2, 1},
               {"2", 5, 2, 2}, {"2", 7, 0, 0}, {"2", 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + " with BPan " + c.bpan);
    units(c.bpan);
    // Both queues are filled again for each case, because the case before may have moved one of
    // them up.
    queue(1, 3);
    queue(2, 3);
    auto& u = station->state.unit_state;
    // Both counts start at a value other than 0, so a reset can be told from a count left alone.
    u.batch_count1 = u.BATCH_COUNT2 = 4;
    calls.clear();
    dialogs.shown.clear();
    panel()->delete_item(c.item);
    // An item that names no slot must not even ask the clerk, and both queues keep their first
    // load.
    if (c.unit == 0) {
      EXPECT_TRUE(dialogs.shown.empty());
      EXPECT_EQ(code(1, 1), 11);
      EXPECT_EQ(code(2, 1), 11);
      continue;
    }
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], "생산입력 자료 삭제|" + QString::number(c.unit) + "호기" +
                                    QString::number(c.slot) + " 번 생산 자료를 삭제합니까?");
    // For item 5 with BPan "2", unit 2 held 11, 12, 13; slot 2 goes and now reads 13, which is 10
    // + 2 + 1.
    EXPECT_EQ(code(c.unit, c.slot), 10 + c.slot + 1);  // the loads behind moved up
    EXPECT_EQ(code(3 - c.unit, c.slot), 10 + c.slot);  // the other queue untouched
    EXPECT_EQ(c.unit == 1 ? u.batch_count1 : u.BATCH_COUNT2, c.slot == 1 ? 0 : 4);
    EXPECT_EQ(calls["data_send_" + std::to_string(c.unit)], 1);
    // The grid shows the queue as it now is, not until its next re-read.
    EXPECT_GE(calls["refresh_queue_" + std::to_string(c.unit)], 1);
    EXPECT_EQ(status.text8_, QString::number(c.unit) + " 호기 삭제성공");
    EXPECT_EQ(pl::selected_unit(u), c.unit);
    if (c.unit == 1) {
      EXPECT_EQ(status.label27_, "1호기 예정 삭제");
    }
  }
}

// The dialogs answer Yes unless told otherwise. After a No the load stays and no queue is sent to
// the panel.
TEST_F(CommandPanelTest, DeclinedDeletionLeavesTheQueue) {
  queue(1, 2);
  dialogs.answer = false;
  panel()->delete_item(1);
  EXPECT_EQ(code(1, 1), 11);
  EXPECT_EQ(calls["data_send_1"], 0);
}

// Off line the issued load leaves the queue and nothing is sent: slot 2 reads 13. On line the load
// stays at 12 and the queue is sent once. Item 2 is unit 1's slot 2, item 5 is unit 2's.
TEST_F(CommandPanelTest, ManualIssueOffLineRemovesTheSlotOnLineKeepsItAndResends) {
  units("2");
  for (int on : {0, 1}) {
    for (int unit : {1, 2}) {
      SCOPED_TRACE("unit " + std::to_string(unit) + " on line " + std::to_string(on));
      queue(unit, 3);
      auto& u = station->state.unit_state;
      (unit == 1 ? u.BP1_ON : u.BP2_ON) = on;
      calls.clear();
      // The queue was refilled just before, so the code read from slot 2 afterwards depends on
      // this issue alone.
      panel()->issue_item(unit == 1 ? 2 : 5);
      EXPECT_EQ(calls["issue" + std::to_string(unit) + "/2"], 1);
      EXPECT_EQ(status.text8_, QString::number(unit) + " 호기 송장인쇄");
      EXPECT_EQ(code(unit, 2), on ? 12 : 13);
      EXPECT_EQ(calls["data_send_" + std::to_string(unit)], on);
      EXPECT_EQ(calls["tot_yejung"], 1);
      EXPECT_GE(calls["refresh_queue_" + std::to_string(unit)], 1);
    }
  }
}

// A refused issue is not reported as printed, and its load stays where it is on line and off
// line: its ticket can still be issued once the clerk has mended what the issue names.
TEST_F(CommandPanelTest, RefusedManualIssueKeepsTheLoadAndSaysWhy) {
  units("2");
  struct Case {
    const char* name;
    int code;            // 1 is the schedule row's code, 11 is on no row
    const char* s_lube;  // the volume to print
    const char* said;    // after the unit's digit
  };
  // In the first case the load's schedule code exists and LUBE is still 6, so it is the zero
  // S_LUBE that causes the refusal. In the second the volume is good and the code is missing from
  // the schedule.
  const Case cases[] = {
      {"nothing to print", 1, "0", " 호기 송장에 인쇄할량이 없습니다. 인쇄량을 확인하세요."},
      {"no schedule row", 11, "6", " 호기 송장 발행실패.   확인요."},
  };
  for (const Case& c : cases) {
    for (int on : {0, 1}) {
      for (int unit : {1, 2}) {
        SCOPED_TRACE(std::string(c.name) + ", unit " + std::to_string(unit) + " on line " +
                     std::to_string(on));
        // Only slot 2 carries the case's values. Slots 1 and 3 hold 11 and 13, so any move of the
        // queue would show in the codes checked below.
        for (int s = 1; s <= 3; ++s) {
          pl::write_slot(*station, unit, s,
                         {{"CODE", s == 2 ? c.code : 10 + s},
                          {"CNO", "0106"},
                          {"LUBE", 6},
                          {"S_LUBE", s == 2 ? *xbase::Decimal::parse(c.s_lube)
                                            : xbase::Decimal::from_int(6)}});
        }
        auto& u = station->state.unit_state;
        (unit == 1 ? u.BP1_ON : u.BP2_ON) = on;
        (unit == 1 ? u.BP2_ON : u.BP1_ON) = 0;
        calls.clear();
        dialogs.shown.clear();
        // The issue hook is left unset so that the real issue decides, and the delay is replaced
        // so that a pause does not hold up the test.
        keld::console::CommandHooks h;  // the station's own issue
        h.delay = [](double) {};
        CommandPanelLogic(*station, console, std::move(h)).issue_item(unit == 1 ? 2 : 5);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(status.text8_, QString::number(unit) + c.said);
        // Counting the ticket file's records shows that the refusal left no ticket behind, not
        // just that the message was right.
        EXPECT_EQ(open(station->state.day_files.lcSJfname).reccount(), 0u);
        EXPECT_FALSE(pl::is_printed(*station, unit, 2));
        for (int s = 1; s <= 3; ++s) EXPECT_EQ(code(unit, s), s == 2 ? c.code : 10 + s) << s;
        // On line the queue is still sent once after a refusal; off line nothing is sent. The loop
        // value, 0 or 1, is the expected count.
        EXPECT_EQ(calls["data_send_" + std::to_string(unit)], on);
        EXPECT_EQ(calls["tot_yejung"], 0);
        EXPECT_GE(calls["refresh_queue_" + std::to_string(unit)], 1);
      }
    }
  }
}

// The station's own manual issue off line takes the load out of the queue once, also when the
// station is killed while the ticket goes to the printer and the next start recovers the issue.
TEST_F(CommandPanelTest, OwnManualIssueOffLineMovesTheQueueOnceAcrossACrash) {
  using keldtest::DyingPrinter;
  // Covers four passes, normal and killed for both units. The truck numbers 0701 to 0703 identify
  // the loads, since all three share schedule code 1.
  units("2");
  for (bool killed : {false, true}) {
    for (int unit : {1, 2}) {
      SCOPED_TRACE("unit " + std::to_string(unit) + (killed ? " killed" : ""));
      for (int s = 1; s <= 5; ++s) pl::clear_slot(*station, unit, s);
      for (int s = 1; s <= 3; ++s) {
        pl::write_slot(*station, unit, s,
                       {{"CODE", 1},
                        {"CNO", "070" + std::to_string(s)},
                        {"LUBE", 6},
                        {"S_LUBE", 6},
                        {"BNO", std::to_string(unit)}});
      }
      auto& u = station->state.unit_state;
      u.BP1_ON = u.BP2_ON = 0;
      // Tickets of earlier passes remain in the day's file, so the check is for one more record
      // than before, not for a fixed number.
      const std::uint32_t before = open(station->state.day_files.lcSJfname).reccount();
      keld::console::CommandHooks h;
      h.delay = [](double) {};
      if (killed) {
        // The kill has to strike a separate process, because it would end the test program too.
        // The child inherits the loaded station and works on the same plant files, so what it
        // wrote before dying is what the restarted station finds.
        const pid_t pid = ::fork();
        if (pid == 0) {
          DyingPrinter printer;
          // The printer is swapped in the child alone; the parent's station keeps its own services
          // for the later passes.
          station->set_services({&dialogs, &status, &clock, &printer});
          CommandPanelLogic(*station, console, h).issue_item(unit == 1 ? 2 : 5);
          ::_exit(0);
        }
        int st = 0;
        ::waitpid(pid, &st, 0);
        // A child that ended normally never reached the printer, and then there would be no
        // interrupted issue to recover.
        ASSERT_TRUE(WIFSIGNALED(st));
        // Stands for the next start of the program: a new station with its own session loads the
        // plant, then finishes the issue from the journal.
        auto restarted = new_station();
        keld::load_step(*restarted);
        pl::recover_issue_journal(*restarted, unit);
      } else {
        CommandPanelLogic(*station, console, h).issue_item(unit == 1 ? 2 : 5);
      }
      EXPECT_EQ(open(station->state.day_files.lcSJfname).reccount(), before + 1);
      EXPECT_EQ(xbase::trim(pl::read_slot(*station, unit, 1).cno), "0701");
      // Removed once, slot 2 holds 0703 and slot 3 is free. Not removed it would still hold 0702,
      // and removed twice it would be empty.
      EXPECT_EQ(xbase::trim(pl::read_slot(*station, unit, 2).cno), "0703");
      EXPECT_FALSE(pl::is_printed(*station, unit, 2));
      EXPECT_TRUE(pl::read_slot(*station, unit, 3).free());
    }
  }
}

// Stations pressing F6 at once: each takes a slot that is free as it writes it, so no load is
// ever written over another station's. Each station fills, looks whether its load is still there,
// and frees its own slot again.
TEST_F(CommandPanelTest, Unit2FillsOfStationsAtOnceNeverTakeTheSameSlot) {
  // Six processes compete for the three slots a fill may use, which makes refused fills and close
  // races frequent. A load overwritten by another station is counted as lost.
  units("2");
  for (int s = 1; s <= 5; ++s) pl::clear_slot(*station, 2, s);
  constexpr int kStations = 6, kRounds = 500;
  std::vector<std::uint32_t> rows;
  for (int i = 0; i < kStations; ++i) {
    // Every station gets a schedule row with a code of its own, 41 to 46, so the code found in a
    // slot tells which station wrote it.
    rows.push_back(station->areas.at(10).append(
        xbase::Assignments{{"CODE", 41 + i}, {"SAHO", "A"}, {"YE", 60}, {"JAN", 60}}));
  }
  // The first pipe is a starting gate that carries no data; the second brings the children's
  // counts back.
  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  std::vector<pid_t> kids;
  for (int i = 0; i < kStations; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int lost = 0, filled = 0;
      try {
        ::close(go[1]);
        char c;
        // The read returns 0 at end of file, which comes once no process holds the write end any
        // more. That is why each child closes its inherited copy first: one left open would keep
        // all of them waiting.
        if (::read(go[0], &c, 1) != 0) ::_exit(90);  // every station starts when the pipe closes
        auto own = new_station();
        keld::load_step(*own);
        own->state.station_config.BPan = "2";
        keldtest::RecordingConsole quiet;
        CommandPanelLogic p(*own, quiet, {});
        const long long mine = 41 + i;
        for (int r = 0; r < kRounds; ++r) {
          own->state.picker_protocol.RECPOS = rows[std::size_t(i)];
          const int at = p.fill_unit2();
          // With no slot free among the first three the fill gives 0. That round is skipped and
          // counts neither as filled nor as lost.
          if (at <= 0) continue;
          ++filled;
          xbase::Table& q = pl::queue_table(*own, 2);
          // Held to the end of the round, so no other station can take the slot's record lock
          // between the look at the code and the clearing.
          xbase::Lock lock = q.lock_record(std::uint32_t(at));
          if (pl::read_slot(*own, 2, at).code != mine) {
            // The slot now holds someone else's load, so it is left for that station to clear.
            ++lost;
            continue;
          }
          pl::clear_slot(*own, 2, at);
        }
      } catch (...) {
        ::_exit(91);
      }
      // Both numbers go out in one small write, which a pipe keeps whole, so the pairs of six
      // children cannot mix.
      const int counts[2] = {filled, lost};
      ::_exit(::write(done[1], counts, sizeof counts) == sizeof counts ? 0 : 92);
    }
    kids.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  ::close(done[1]);
  // The children are awaited before their counts are read. This cannot block, since six pairs of
  // integers fit easily in the pipe.
  for (pid_t pid : kids) {
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    ASSERT_EQ(WEXITSTATUS(st), 0) << "a station failed";
  }
  int filled = 0, lost = 0, counts[2];
  while (::read(done[0], counts, sizeof counts) == sizeof counts) {
    EXPECT_GT(counts[0], 0) << "a station never filled a slot";
    filled += counts[0];
    lost += counts[1];
  }
  ::close(done[0]);
  // Of the 6 x 500 = 3000 tries more than 500 must succeed; otherwise few fills took place and
  // zero losses would prove little.
  EXPECT_GT(filled, kRounds);
  EXPECT_EQ(lost, 0) << "of " << filled << " loads, written over by another station's fill";
  for (int s = 1; s <= 5; ++s) EXPECT_TRUE(pl::read_slot(*station, 2, s).free()) << s;
}

// A load already marked printed is refused without a dialog and without calling the issue; the
// clerk gets a status message and a pause of two seconds in all.
TEST_F(CommandPanelTest, ManualIssueOfAPrintedSlotIsRefusedWithAPause) {
  queue(1, 2);
  pl::set_printed(*station, 1, 2, true);
  panel()->issue_item(2);
  EXPECT_EQ(status.text8_, "1 호기 이미 인쇄 하였슴");
  EXPECT_EQ(calls["delay"], 2);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(calls.count("issue1/2"), 0u);
  EXPECT_EQ(code(1, 2), 12);
}

TEST_F(CommandPanelTest, ActionsWaitForAPanelMessageInProgress) {
  queue(1, 3);
  auto p = panel();
  std::vector<bool> ticking;
  p->wait().set_ticking = [&](bool on) { ticking.push_back(on); };
  auto& u = station->state.unit_state;
  // The flag of unit 2 is enough to hold up an action on unit 1.
  u.pbSangSan2 = true;
  p->delete_item(2);
  EXPECT_EQ(status.text8_, "통신 확인중");
  EXPECT_EQ(code(1, 2), 12);
  // A tick while a flag is still set keeps the action waiting and adds both flags to the message,
  // here F for unit 1 and T for unit 2.
  p->wait().tick();
  EXPECT_EQ(status.text8_, "통신 확인중1호기:F2호기:T");
  // A letter N handled meanwhile moved the slot position; the named slot still goes.
  u.ip_pos = 1;
  u.pbSangSan2 = false;
  // The first tick after the flag clears runs the deletion of slot 2, the one named at the start:
  // 11 and 13 remain. Going by the moved position 1 would have left 12 in slot 1.
  p->wait().tick();
  EXPECT_EQ(code(1, 1), 11);
  EXPECT_EQ(code(1, 2), 13);
  EXPECT_EQ(status.text8_, "1 호기 삭제성공");
  // The ticking is switched on once when the wait begins and off once when it ends.
  EXPECT_EQ(ticking, (std::vector<bool>{true, false}));
  EXPECT_FALSE(p->wait().waiting());
}

TEST_F(CommandPanelTest, AStuckHandlerDropsTheWaitingActionAfterTheBound) {
  queue(1, 2);
  auto p = panel();
  station->state.unit_state.pbSangSan = true;
  p->delete_item(1);
  // The flag stays set for the full bound, so the last of these ticks gives up and tells the clerk
  // to try again.
  for (int i = 0; i < keld::console::PanelWait::kMaxTicks; ++i) p->wait().tick();
  EXPECT_FALSE(p->wait().waiting());
  EXPECT_EQ(status.text8_, "통신 확인 시간 초과! 다시 하세요.");
  station->state.unit_state.pbSangSan = false;
  // A dropped action must not come back: even with the flag cleared, a later tick leaves the load
  // in slot 1.
  p->wait().tick();
  EXPECT_EQ(code(1, 1), 11);
}

// The off-line frame goes out in one combination only: unit 1 is switched off while it is the
// selected unit and com1_use is "1". The unit's flag changes in every case, also with com1_use
// "0", where the clerk is told that the port is not used.
TEST_F(CommandPanelTest, LinkSwitchesSetTheStateTellTheClerkAndTellThePanelOnlyWhenDue) {
  const std::string off_frame = pl::link_frame(pl::kLinkOffLine);
  struct Case {
    int unit;
    bool on;
    int selected;
    const char* com1;
    const char* text;  // nullptr: the line keeps what it said
    bool frame;
  } cases[] = {
      {1, true, 1, "1", "1호기 ON_LINE ON!", false},
      {1, true, 1, "0", "1호기 사용안함!", false},
      {1, true, 2, "1", nullptr, false},
      {1, false, 1, "1", "1호기 ON_LINE OFF!", true},
      {1, false, 2, "1", "1호기 ON_LINE OFF!", false},
      {1, false, 1, "0", "1호기 ON_LINE OFF!", false},
      {2, true, 2, "1", "2호기 전송준비 성공!", false},
      {2, false, 2, "1", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.unit) + (c.on ? " on" : " off") + " selected " +
                 std::to_string(c.selected) + " com1_use " + c.com1);
    auto& u = station->state.unit_state;
    pl::select_unit(u, c.selected);
    station->state.station_config.com1_use = c.com1;
    // Both flags start opposite to the wanted state, so the checks show that the named unit
    // changed and that the other did not.
    u.BP1_ON = u.BP2_ON = c.on ? 0 : 1;
    sent.clear();
    status.text8_ = "before";
    panel()->link_changed(c.unit, c.on);
    EXPECT_EQ(c.unit == 1 ? u.BP1_ON : u.BP2_ON, c.on ? 1 : 0);
    EXPECT_EQ(c.unit == 1 ? u.BP2_ON : u.BP1_ON, c.on ? 0 : 1);
    EXPECT_EQ(status.text8_, c.text ? QString(c.text) : QString("before"));
    EXPECT_EQ(sent, c.frame ? off_frame : std::string());
  }
}

// Unit 1's port in use but not open: "판넬연결" is refused, the unit stays off line (its loads go
// as off line ones), and the message line and the day log say why.
TEST_F(CommandPanelTest, UnitOneDoesNotGoOnLineWithoutAnOpenPort) {
  auto& u = station->state.unit_state;
  station->state.station_config.com1_use = "1";
  pl::select_unit(u, 1);
  QString problem = QString::fromUtf8("1호기 통신 포트 /dev/ttyS0 열기 실패: 장치가 없습니다");
  auto p = panel();
  // The hook reads the variable by reference, so emptying the text later in the test stands for
  // the port having opened.
  p->hooks().line_problem = [&] { return problem; };
  u.BP1_ON = 0;
  EXPECT_FALSE(p->link_changed(1, true));
  EXPECT_EQ(u.BP1_ON, 0);
  EXPECT_EQ(status.text8_, keld::console::line_refused_text());
  // The log is compared as raw bytes, so the expected Korean text is converted to code page 949
  // before the search.
  const std::string log =
      keldtest::read_bytes(station->paths().resolve(station->state.day_files.lcSEfname));
  EXPECT_NE(log.find(xbase::cp949("1호기 판넬연결 안됨")), std::string::npos);
  EXPECT_NE(log.find(xbase::cp949(problem.toStdString())), std::string::npos) << "the reason";
  // Unit 2 and going off line are not unit 1's line.
  EXPECT_TRUE(p->link_changed(2, true));
  EXPECT_TRUE(p->link_changed(1, false));
  // Once the port is open the unit goes on line as before.
  problem.clear();
  EXPECT_TRUE(p->link_changed(1, true));
  EXPECT_EQ(u.BP1_ON, 1);
  EXPECT_EQ(status.text8_, "1호기 ON_LINE ON!");
}

// After a Yes, unit 1 goes off line and LOOK_CODE is emptied whichever unit is selected, but the
// panel gets the off-line frame only when unit 1 is the selected one.
TEST_F(CommandPanelTest, QuitTakesUnit1OffLineAndNeverEntersMaintenance) {
  const std::string off_frame = pl::link_frame(pl::kLinkOffLine);
  station->state.station_config.com1_use = "1";
  for (int selected : {1, 2}) {
    pl::select_unit(station->state.unit_state, selected);
    station->state.unit_state.BP1_ON = 1;
    station->state.picker_protocol.LOOK_CODE = "1234";
    sent.clear();
    calls.clear();
    dialogs.shown.clear();
    EXPECT_TRUE(panel()->quit());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0],
              "종료 확인|레미콘 출하 관리 프로그램 1.0\r을 모두 종료하시겠습니까?");
    EXPECT_TRUE(station->state.picker_protocol.LOOK_CODE.empty());
    EXPECT_EQ(station->state.unit_state.BP1_ON, 0);
    EXPECT_EQ(sent, selected == 1 ? off_frame : std::string()) << selected;
    EXPECT_EQ(calls["quit"], 1);
  }
  // No: nothing changes.
  dialogs.answer = false;
  station->state.picker_protocol.LOOK_CODE = "1234";
  station->state.unit_state.BP1_ON = 1;
  calls.clear();
  EXPECT_FALSE(panel()->quit());
  EXPECT_EQ(station->state.picker_protocol.LOOK_CODE, "1234");
  EXPECT_EQ(station->state.unit_state.BP1_ON, 1);
  EXPECT_EQ(calls["quit"], 0);
}

// Only slots 1 to 3 can be filled this way: with two taken the load goes to slot 3, with three
// taken the fill is refused although 4 and 5 are free.
TEST_F(CommandPanelTest, Unit2FillTakesTheFirstFreeSlotUpTo3) {
  units("2");
  struct Case {
    int taken;  // slots 1..taken hold loads
    int filled;
  } cases[] = {{0, 1}, {2, 3}, {3, 0}, {5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("taken " + std::to_string(c.taken));
    for (int s = 1; s <= 5; ++s) pl::clear_slot(*station, 2, s);
    queue(2, c.taken);
    auto p = panel();
    // units() reads the log and not the counts, so it is the log that must be emptied to drop the
    // focus calls of earlier cases.
    console.log.clear();
    // Starts at 2, a value no case ends with: a fill moves it to 1 or 3 and a refusal puts it back
    // to 1.
    station->state.unit_state.ip_pos2 = 2;
    status.text8_.clear();
    EXPECT_EQ(p->fill_unit2(), c.filled);
    // The focus goes to the code cell of the slot filled, and nowhere when none was.
    EXPECT_EQ(console.units("focus_queue_slot_code_2"),
              c.filled ? std::vector<int>{c.filled} : std::vector<int>{});
    if (c.filled) {
      EXPECT_EQ(code(2, c.filled), 1);
      EXPECT_EQ(station->state.unit_state.ip_pos2, c.filled);
      EXPECT_EQ(pl::selected_unit(station->state.unit_state), 2);
    } else {
      EXPECT_EQ(status.text8_, "2 호기 더이상 입력이 안됨니다. 생산이 끝날때까지 기다리세요.");
      EXPECT_EQ(station->state.unit_state.ip_pos2, 1);
      if (c.taken < 5) {
        EXPECT_EQ(code(2, c.taken + 1), 0);  // the queue is unchanged
      }
    }
  }
  // With one unit the hidden button's key does nothing.
  units("1");
  for (int s = 1; s <= 5; ++s) pl::clear_slot(*station, 2, s);
  EXPECT_EQ(panel()->fill_unit2(), 0);
  EXPECT_EQ(code(2, 1), 0);
}

TEST_F(CommandPanelTest, PlantConstantsAreStoredAndBadNumbersRefused) {
  const auto& list = keld::console::console_constants();
  const keld::console::PlantConstant& m3 = list[0];
  const keld::console::PlantConstant& clerk = list[2];
  EXPECT_TRUE(keld::console::write_constant(*station, m3, "2.5"));
  EXPECT_EQ(keld::console::read_constant(*station, m3), "2.50");
  // Letters, a negative number and a number too large are each refused with a message, and the
  // stored 2.50 stays.
  for (const char* bad : {"abc", "-1", "1000"}) {
    status.text8_.clear();
    EXPECT_FALSE(keld::console::write_constant(*station, m3, bad)) << bad;
    EXPECT_FALSE(status.text8_.isEmpty()) << bad;
    EXPECT_EQ(keld::console::read_constant(*station, m3), "2.50") << bad;
  }
  EXPECT_TRUE(keld::console::write_constant(*station, clerk, "홍길동"));
  EXPECT_EQ(keld::console::read_constant(*station, clerk), "홍길동");
  // Another station sees it on its next read.
  auto other = new_station();
  keld::load_step(*other);
  EXPECT_EQ(keld::console::read_constant(*other, clerk), "홍길동");
}

// Two consoles show the same constants; the other one changes two of them. Leaving this
// console's boxes unchanged writes nothing over them; a box the clerk did change writes its own
// field only.
TEST_F(CommandPanelTest, PlantConstantsLeftUnchangedKeepAnotherStationsNewerValues) {
  const auto& list = keld::console::console_constants();
  const keld::console::PlantConstant &m3 = list[0], &m3_2 = list[1], &clerk = list[2];
  ASSERT_TRUE(keld::console::write_constant(*station, m3, "2.5"));
  ASSERT_TRUE(keld::console::write_constant(*station, m3_2, "3"));
  ASSERT_TRUE(keld::console::write_constant(*station, clerk, "홍길동"));
  // Keeps what the boxes showed before the other station wrote; these old texts are later passed
  // as the last argument of write_constant.
  std::map<std::string, QString> shown;
  for (const auto* c : {&m3, &m3_2, &clerk}) {
    shown[c->box] = keld::console::read_constant(*station, *c);
  }
  auto other = new_station();
  keld::load_step(*other);
  ASSERT_TRUE(keld::console::write_constant(*other, m3, "1.75"));
  ASSERT_TRUE(keld::console::write_constant(*other, clerk, "김철수"));
  // This console's clerk passes through the three boxes, changing only the second.
  EXPECT_TRUE(keld::console::write_constant(*station, m3, shown["Text7"], shown["Text7"]));
  EXPECT_TRUE(keld::console::write_constant(*station, m3_2, "4", shown["Text6"]));
  EXPECT_TRUE(keld::console::write_constant(*station, clerk, shown["Text12"], shown["Text12"]));
  EXPECT_EQ(keld::console::read_constant(*other, m3), "1.75");
  EXPECT_EQ(keld::console::read_constant(*other, m3_2), "4.00");
  EXPECT_EQ(keld::console::read_constant(*other, clerk), "김철수");
}

TEST_F(CommandPanelTest, HiddenPlantConstantsAreBoundToTheirFields) {
  struct Case {
    const char* box;
    const char* typed;
    const char* stored;  // as the box shows it again; nullptr: refused
  };
  const Case cases[] = {
      {"Text9", "4.5", "4.5"},        {"Text9", "12.5", nullptr},
      {"Text10", "1.5", "1.5"},       {"Text10", "-1", nullptr},
      {"Text11", "0.02", "0.02"},     {"Text13", "KS F 4009", "KS F 4009"},
      {"Text14", "세척사", "세척사"}, {"Text15", "비고 한 줄", "비고 한 줄"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + c.typed);
    const keld::console::PlantConstant* k = nullptr;
    // Looks the constant up by its box name, so the cases do not depend on positions in the list.
    for (const auto& pc : keld::console::console_constants()) {
      if (std::string(pc.box) == c.box) k = &pc;
    }
    ASSERT_NE(k, nullptr);
    EXPECT_FALSE(k->shown);
    const QString before = keld::console::read_constant(*station, *k);
    status.text8_.clear();
    // The call's result must match whether the case expects a stored value. After a refusal the
    // box reads as it did before and the status line says something.
    EXPECT_EQ(keld::console::write_constant(*station, *k, QString::fromUtf8(c.typed)),
              c.stored != nullptr);
    if (c.stored) {
      EXPECT_EQ(keld::console::read_constant(*station, *k), QString::fromUtf8(c.stored));
    } else {
      EXPECT_EQ(keld::console::read_constant(*station, *k), before);
      EXPECT_FALSE(status.text8_.isEmpty());
    }
  }
  // The three shown boxes are the batch sizes and the clerk, in that order.
  std::vector<std::string> shown;
  for (const auto& pc : keld::console::console_constants()) {
    if (pc.shown) shown.push_back(pc.box);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Text7", "Text6", "Text12"}));
}

// The number of units matters in one row of this table: forward from Command2 goes to Command3
// with two units and straight to MdaCbo with one. The chain is not symmetric: MdaCbo leads to
// Schedule both ways, while going back from Check4 leads to MdaCbo.
TEST(FocusChain, ArrowKeysFollowTheChainWithOneAndTwoUnits) {
  using S = keld::console::ChainStop;
  struct Case {
    S from;
    bool forward;
    S two, one;  // with two units, with one
  };
  const Case cases[] = {
      {S::Command2, true, S::Command3, S::MdaCbo}, {S::Command2, false, S::Command4, S::Command4},
      {S::Command3, true, S::MdaCbo, S::MdaCbo},   {S::Command3, false, S::Command2, S::Command2},
      {S::MdaCbo, true, S::Schedule, S::Schedule}, {S::MdaCbo, false, S::Schedule, S::Schedule},
      {S::Check4, true, S::Combo1, S::Combo1},     {S::Check4, false, S::MdaCbo, S::MdaCbo},
      {S::Combo1, true, S::Check5, S::Check5},     {S::Combo1, false, S::Check4, S::Check4},
      {S::Check5, true, S::Command4, S::Command4}, {S::Check5, false, S::Combo1, S::Combo1},
      {S::Command4, true, S::Queue1, S::Queue1},   {S::Command4, false, S::Check5, S::Check5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.from)) + (c.forward ? " forward" : " back"));
    EXPECT_EQ(keld::console::chain_target(c.from, c.forward, true), c.two);
    EXPECT_EQ(keld::console::chain_target(c.from, c.forward, false), c.one);
  }
  // The colours the controls keep once the focus left them; red while they have it.
  struct Colour {
    S at;
    keld::Rgb text;
  };
  for (const Colour& c : {Colour{S::Command2, {0, 255, 255}}, Colour{S::Command3, {0, 255, 255}},
                          Colour{S::Check4, {0, 64, 64}}, Colour{S::Check5, {255, 128, 0}},
                          Colour{S::MdaCbo, {128, 255, 255}}, Colour{S::Combo1, {128, 255, 255}}}) {
    const keld::console::ChainLink* l = keld::console::chain_link(c.at);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->red_focus);
    EXPECT_EQ(l->text, c.text);
  }
  // Command4 is in the chain too, but it does not turn red when it has the focus.
  EXPECT_FALSE(keld::console::chain_link(S::Command4)->red_focus);
}

}  // namespace
