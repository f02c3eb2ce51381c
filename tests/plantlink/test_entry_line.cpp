// The unit-1 entry line without its widget: the fill, the truck look-up, and the commit with its
// slot search, mortar row, on-line send, print-only load and off-line question.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/dying_printer.h"
#include "common/station_fixture.h"
#include "core/areas.h"
#include "core/console_interface.h"
#include "core/station.h"
#include "data/load_step.h"
#include "plantlink/entry_line.h"
#include "plantlink/queues.h"
#include "plantlink/ticket_issue.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

namespace pl = keld::plantlink;
using pl::CommitOutcome;
using xbase::Decimal;

// Source literals here are UTF-8 while the tables hold CP949 bytes, so text written to or compared
// with a table field goes through this. Status texts and dialogs are QStrings and are compared
// from UTF-8 directly.
std::string k(const char* utf8) { return xbase::cp949(utf8); }
// The parse result is dereferenced unchecked, so the argument must be a well-formed decimal
// literal.
Decimal m3(const char* text) { return *Decimal::parse(text); }

// Binary mode keeps the bytes exact for before-and-after comparison. A file that cannot be opened
// gives an empty string.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Stands in for the office console and only records: each send is kept by unit number and each
// recount is counted. Tests can then tell a commit that sent the load from one that issued it,
// with no panel attached.
class FakeConsole : public keld::ConsoleInterface {
 public:
  void tot_yejung() override { ++recounts; }
  void data_send(int unit) override { sent.push_back(unit); }
  int key_chk(std::string_view, int) override { return 1; }
  int recounts = 0;
  std::vector<int> sent;
};

// Every test starts with unit 1's queue empty and the line filled from schedule row 1 as order
// code 1, for truck 1234. The fixture does not set BP1_ON, so a test about the on-line road sets
// it to 1 itself.
class EntryLine : public keldtest::StationTest {
 protected:
  EntryLine() : keldtest::StationTest(true) {
    keld::load_step(*station);
    // The schedule row borrows its mix code from the first row of the mix table, so the order
    // names a mix that exists.
    xbase::Table& mix = station->areas.at(keld::area::kMix);
    mix.go_top();
    xbase::Table& y = station->areas.at(keld::area::kSchedule);
    y.go(1);
    y.replace(xbase::Assignments{{"SCODE", "100001"},
                                 {"SAHO", k("대한건설(주)")},
                                 {"HCODE", "0001"},
                                 // 9 bytes, then a Hangul syllable across the 10-byte cut
                                 {"HYUN", k("세종시 A현장")},
                                 {"BCODE", mix.text("BCODE")},
                                 {"BHAP", "25-240-15"},
                                 {"HONHWA", k("AE감수제")},
                                 {"YE", 30},
                                 {"JAN", 30}});
    // RECPOS tells fill_entry_line which schedule record to copy, so it is set, and the row
    // written, before the fill below.
    station->state.picker_protocol.RECPOS = 1;
    for (int s = 1; s <= pl::kQueueRows; ++s) pl::clear_slot(*station, 1, s);
    station->set_console(&console);
    pl::fill_entry_line(*station, line);
    line.cno = "1234";
    line.name = k("김기사");
    line.time = "-";
  }
  // The console is a member of this class and is destroyed before the base fixture's members, so
  // the station must let go of it here or be left with a dangling pointer.
  ~EntryLine() override { station->set_console(nullptr); }

  xbase::Table& queue() { return station->areas.at(1); }
  std::string queue_bytes() { return file_bytes(queue().path()); }
  // Opens the day's ticket table afresh on each call, so the count comes from the file and not
  // from an area the station already holds.
  std::uint32_t ticket_count() { return open(station->state.day_files.lcSJfname).reccount(); }
  // Occupies a slot with some other load. Truck 9000 differs from the line's 1234, so later checks
  // can recognise this load after the queue has moved up.
  void take(int slot, int code = 1) {
    pl::write_slot(*station, 1, slot, {{"CODE", code}, {"CNO", "9000"}, {"LUBE", 6}});
  }
  QString text8() const { return status.text8_; }

  FakeConsole console;
  pl::EntryLineBoxes line;
};

TEST_F(EntryLine, FillCopiesTheScheduleRowAndKeepsWhatTheClerkTyped) {
  EXPECT_EQ(line.text29, k("입력"));
  EXPECT_EQ(line.code, 1);
  EXPECT_EQ(xbase::rtrim(line.saho), k("대한건설(주)"));
  EXPECT_EQ(xbase::rtrim(line.bhap), "25-240-15");
  line.lube = m3("4.50");
  xbase::Table& y = station->areas.at(keld::area::kSchedule);
  y.append({{"CODE", 2}, {"SAHO", k("다른건설")}});
  // After the append the table stands on the new row, so recno() points the next fill at order 2.
  // That fill replaces the order's fields but leaves the typed volume and truck alone.
  station->state.picker_protocol.RECPOS = y.recno();
  pl::fill_entry_line(*station, line);
  EXPECT_EQ(line.code, 2);
  EXPECT_EQ(xbase::rtrim(line.saho), k("다른건설"));
  EXPECT_EQ(line.lube.to_string(2), "4.50");
  EXPECT_EQ(line.cno, "1234");
}

TEST_F(EntryLine, AnEmptyLineWritesNothing) {
  pl::clear_entry_line(line);
  EXPECT_FALSE(line.filled());
  EXPECT_EQ(line.text29, k("입력"));
  EXPECT_EQ(line.lube.to_string(2), "6.00");
  EXPECT_EQ(line.commit, "1");
  const std::string before = queue_bytes();
  // The empty line is tried on line and then off line. Both must stop before the queue is written
  // and before the off-line print question is asked.
  station->state.unit_state.BP1_ON = 1;
  EXPECT_EQ(pl::commit_entry_line(*station, line).outcome, CommitOutcome::Empty);
  station->state.unit_state.BP1_ON = 0;
  EXPECT_EQ(pl::commit_entry_line(*station, line).outcome, CommitOutcome::Empty);
  EXPECT_EQ(queue_bytes(), before);
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(EntryLine, TheLoadTakesTheFirstFreeSlotUpToThree) {
  take(1);
  take(2);
  dialogs.answer = false;  // off line: keep the load
  // Unit 2 is selected beforehand so that the check for unit 1 further down proves the commit
  // itself switches the selection.
  pl::select_unit(station->state.unit_state, 2);
  const auto r = pl::commit_entry_line(*station, line);
  EXPECT_EQ(r.outcome, CommitOutcome::NotPrinted);
  EXPECT_EQ(r.slot, 3);
  EXPECT_EQ(pl::selected_unit(station->state.unit_state), 1);
  EXPECT_EQ(station->state.unit_state.ip_pos, 3);
  const pl::Slot s = pl::read_slot(*station, 1, 3);
  EXPECT_EQ(s.code, 1);
  EXPECT_EQ(s.bno, "1");
  EXPECT_EQ(xbase::rtrim(s.type), "25-240-15");  // BHAP alone, no admixture
  EXPECT_EQ(s.cno, "1234");
  // The dash is still in the queue, padded to the field's four characters, because no ticket was
  // issued to give it a clock time.
  EXPECT_EQ(s.time, "-   ");
  EXPECT_EQ(s.lube.to_string(2), "6.00");
  EXPECT_FALSE(s.printed);
  EXPECT_EQ(text8(), QString::fromUtf8("1 호기 송장인쇄안함!"));
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_EQ(dialogs.shown[0], QString::fromUtf8("아니오 예|송장을 인쇄 합니까?"));
  // Slot 3 carried no mortar quantity, so no mortar row follows it.
  EXPECT_TRUE(pl::read_slot(*station, 1, 4).free());

  // The line stays filled: a second Enter finds no free slot among 1 to 3.
  const std::string before = queue_bytes();
  EXPECT_EQ(pl::commit_entry_line(*station, line).outcome, CommitOutcome::Full);
  EXPECT_EQ(queue_bytes(), before);
  // A refusal puts ip_pos back to 1; the successful commit above had left it at 3.
  EXPECT_EQ(station->state.unit_state.ip_pos, 1);
  EXPECT_EQ(text8(),
            QString::fromUtf8("1 호기 더이상 입력이 안됨니다. 생산이 끝날때까지 기다리세요."));
}

TEST_F(EntryLine, AMortarQuantityOnTheSlotPutsTheMortarRowBehindIt) {
  take(1);
  take(2);
  // The mortar is put on slot 3 while it holds no load. The slot still counts as free, and the
  // commit must keep these mortar fields when it writes the load over them.
  pl::add_mortar(*station, 1, 3, {"3", "9003", k("  -1:3-  "), m3("1.50")});
  dialogs.answer = false;
  ASSERT_EQ(pl::commit_entry_line(*station, line).slot, 3);
  const pl::Slot s3 = pl::read_slot(*station, 1, 3);
  EXPECT_EQ(s3.moltal, "3");
  EXPECT_EQ(s3.mollube.to_string(2), "1.50");
  EXPECT_EQ(s3.m_bcode, "9003 ");
  const pl::Slot s4 = pl::read_slot(*station, 1, 4);
  EXPECT_EQ(s4.code, 1);
  // In CP949 the three syllables of 세종시 take 6 bytes, the space and A one each, and 현 two, which
  // makes 10. The cut therefore drops 장, and the 10-byte mortar suffix follows directly.
  EXPECT_EQ(xbase::rtrim(s4.hyun), xbase::left(k("세종시 A현장"), 10) + k("(몰탈추가)"));
  EXPECT_EQ(xbase::rtrim(s4.bcode), "9003");
  // Only trailing blanks are trimmed, so the two leading ones in the mortar's type must survive.
  EXPECT_EQ(xbase::rtrim(s4.type), k("  -1:3-"));
  // The mortar row enters the queue already marked as printed, unlike an ordinary load, which
  // starts unprinted.
  EXPECT_TRUE(s4.printed);
}

TEST_F(EntryLine, AMortarRowNeverCoversAnotherLoad) {
  take(1);
  take(2);
  pl::add_mortar(*station, 1, 3, {"3", "9003", k("  -1:3-  "), m3("1.50")});
  // Slot 3 is free, but its mortar row would need slot 4, which now holds order 7. The commit must
  // refuse the whole load before writing anything, not queue it without its mortar.
  take(4, 7);
  const std::string before = queue_bytes();
  EXPECT_EQ(pl::commit_entry_line(*station, line).outcome, CommitOutcome::Full);
  EXPECT_EQ(queue_bytes(), before);
  EXPECT_EQ(text8(),
            QString::fromUtf8("1 호기 더이상 입력이 안됨니다. 생산이 끝날때까지 기다리세요."));
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(EntryLine, NoFreeSlotAmongTheFirstThreeIsRefused) {
  for (int s : {1, 2, 3}) take(s);
  // Starts away from 1 so that the check below shows the refusal resetting it.
  station->state.unit_state.ip_pos = 3;
  const std::string before = queue_bytes();
  EXPECT_EQ(pl::commit_entry_line(*station, line).outcome, CommitOutcome::Full);
  EXPECT_EQ(queue_bytes(), before);
  EXPECT_EQ(station->state.unit_state.ip_pos, 1);
  EXPECT_TRUE(console.sent.empty());
}

TEST_F(EntryLine, OnLineACompleteLoadIsSentAndWaitsForThePanel) {
  struct Case {
    int batches;
    const char* label;
  };
  // With no batches counted the commit changes the label to waiting. With 2 batches the unit is
  // still producing an earlier load, so the production label must remain.
  for (const Case& c : {Case{0, "  1호기 생산 대기중!! "}, Case{2, "1호기 2 배치 생산중"}}) {
    SCOPED_TRACE(c.batches);
    // Without this the second case would find slot 1 occupied by the first case's load and go to
    // slot 2.
    pl::clear_slot(*station, 1, 1);
    console.sent.clear();
    station->state.unit_state.BP1_ON = 1;
    station->state.unit_state.batch_count1 = c.batches;
    // Both cases start from the production label, so the zero-batch case has to replace it to
    // pass.
    status.label27_ = QString::fromUtf8("1호기 2 배치 생산중");
    const auto r = pl::commit_entry_line(*station, line);
    EXPECT_EQ(r.outcome, CommitOutcome::Sent);
    EXPECT_EQ(console.sent, std::vector<int>{1});
    EXPECT_EQ(status.label27_, QString::fromUtf8(c.label));
    EXPECT_EQ(text8(), QString::fromUtf8("1 호기 전송완료"));
    // Sending books no ticket: the load stays in its slot until the panel reports a batch.
    EXPECT_EQ(ticket_count(), 0u);
    EXPECT_FALSE(pl::read_slot(*station, 1, 1).free());
  }
}

// On line a load with nothing to print would be weighed and leave without a ticket: asked
// before anything is written. Yes goes back to the volume to print, No sends it as it is; a
// return quantity on the slot is printed, so nothing is asked then; off line the issue refuses.
TEST_F(EntryLine, OnLineALoadWithNothingToPrintIsAskedAboutFirst) {
  const QString asks = QString::fromUtf8(
      "아니오 예|1 호기 인쇄량이 0 입니다. 이대로 보내면 송장 없이 출하됩니다.\r"
      "인쇄량을 입력 하시겠습니까?");
  station->state.unit_state.BP1_ON = 1;
  // Only the volume to print is zero; the volume to produce keeps its 6.00, so the load would
  // really be weighed.
  line.s_lube = m3("0.00");
  const std::string before = queue_bytes();
  dialogs.answer = true;
  EXPECT_EQ(pl::commit_entry_line(*station, line).outcome, CommitOutcome::BackToPrinted);
  EXPECT_EQ(dialogs.shown, QStringList({asks}));
  EXPECT_EQ(queue_bytes(), before);
  EXPECT_TRUE(console.sent.empty());

  dialogs.shown.clear();
  dialogs.answer = false;
  // Declining the question queues the load in slot 1 and sends it, which makes slot 2 the next
  // free one.
  EXPECT_EQ(pl::commit_entry_line(*station, line).outcome, CommitOutcome::Sent);
  EXPECT_EQ(dialogs.shown, QStringList({asks}));
  EXPECT_EQ(console.sent, std::vector<int>{1});

  // The next free slot carries a returned 1.00 m3, which the ticket prints.
  pl::set_return_quantity(*station, 1, 2, m3("1.00"));
  dialogs.shown.clear();
  // The line still has 0.00 to print, so the return quantity on the slot is the only reason the
  // question is not asked.
  EXPECT_EQ(pl::commit_entry_line(*station, line).outcome, CommitOutcome::Sent);
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(EntryLine, OnLineAPrintOnlyLoadIsIssuedAndLeavesTheQueue) {
  station->state.unit_state.BP1_ON = 1;
  // Nothing to produce but 2.00 to print: there is nothing to send to the panel, so the ticket is
  // issued at once even on line, and its LUBE comes from the printed volume.
  line.lube = m3("0.00");
  line.s_lube = m3("2.00");
  take(2, 1);  // the load behind moves up
  const auto r = pl::commit_entry_line(*station, line);
  EXPECT_EQ(r.outcome, CommitOutcome::Printed);
  EXPECT_EQ(r.slot, 1);
  EXPECT_TRUE(console.sent.empty());
  EXPECT_EQ(console.recounts, 1);
  ASSERT_EQ(ticket_count(), 1u);
  xbase::Table t = open(station->state.day_files.lcSJfname);
  t.go(1);
  EXPECT_EQ(t.num("LUBE").to_string(2), "2.00");
  // The issued load left slot 1 and the one behind it moved up, leaving slot 2 free.
  EXPECT_EQ(pl::read_slot(*station, 1, 1).cno, "9000");
  EXPECT_TRUE(pl::read_slot(*station, 1, 2).free());
  EXPECT_EQ(text8(), QString::fromUtf8("1 호기 송장인쇄"));
}

TEST_F(EntryLine, ARefusedIssueKeepsTheLoadAndItsReason) {
  station->state.unit_state.BP1_ON = 1;
  line.lube = m3("0.00");
  line.s_lube = m3("2.00");
  // The issue hook replaces the real issue, so the refusal can be staged after the load is already
  // queued.
  pl::EntryLineHooks hooks;
  // The row went between the queueing and the issue (the issue looks for it again).
  hooks.issue = [&] {
    station->status().set_text8("1 호기 송장 발행실패.   확인요.");
    return pl::IssueOutcome::NoScheduleRow;
  };
  EXPECT_EQ(pl::commit_entry_line(*station, line, hooks).outcome, CommitOutcome::IssueRefused);
  // The load is kept in its slot, no recount is made, and the commit leaves the reason set by the
  // issue on the status line.
  EXPECT_EQ(pl::read_slot(*station, 1, 1).code, 1);
  EXPECT_EQ(ticket_count(), 0u);
  EXPECT_EQ(console.recounts, 0);
  EXPECT_EQ(text8(), QString::fromUtf8("1 호기 송장 발행실패.   확인요."));
}

TEST_F(EntryLine, AnOrderNoLongerOnTheScheduleIsNotQueued) {
  struct Case {
    const char* name;
    std::function<void()> before;
  };
  xbase::Table& y = station->areas.at(keld::area::kSchedule);
  // Three ways for an order to be missing by commit time: code 9 matches no row, row 1 is deleted
  // and hidden, or row 1 is deleted but visible.
  const Case cases[] = {
      {"a code on no row", [&] { line.code = 9; }},
      {"the row deleted after the fill", [&] { y.go(1), y.delete_(); }},
      // The office's delete gives the row code 0; shown again by the restore mode, it is no order.
      {"the row shown deleted", [&] {
         y.go(1), y.delete_();
         station->session.set_show_deleted(true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have left row 1 deleted and deleted rows shown. Both are undone before
    // the fill so that each case starts from a valid order.
    y.go(1);
    y.recall();
    station->session.set_show_deleted(false);
    pl::fill_entry_line(*station, line);
    line.cno = "1234";
    c.before();
    const std::string before = queue_bytes();
    // The schedule check comes before the on-line and off-line roads part, so both give the same
    // outcome and message.
    for (int on : {1, 0}) {
      station->state.unit_state.BP1_ON = on;
      EXPECT_EQ(pl::commit_entry_line(*station, line).outcome, CommitOutcome::NoScheduleRow);
      EXPECT_EQ(text8(), QString::fromUtf8("예정 번호를 찾을수 없습니다. !!!"));
    }
    EXPECT_EQ(queue_bytes(), before);
    EXPECT_EQ(ticket_count(), 0u);
  }
}

TEST_F(EntryLine, OnLineWithoutTruckOrVolumeTheLoadWaitsSilently) {
  station->state.unit_state.BP1_ON = 1;
  line.cno = "";
  // A marker text: finding it unchanged afterwards shows that the commit queued the load without
  // any message.
  status.text8_ = "before";
  EXPECT_EQ(pl::commit_entry_line(*station, line).outcome, CommitOutcome::Queued);
  EXPECT_TRUE(console.sent.empty());
  EXPECT_EQ(text8(), "before");
  EXPECT_EQ(pl::read_slot(*station, 1, 1).code, 1);
}

TEST_F(EntryLine, OffLineYesIssuesAndRemovesTheLoad) {
  // Yes to the off-line question issues the ticket and then takes the load out of the queue; No,
  // as in the slot tests, leaves it waiting.
  dialogs.answer = true;
  EXPECT_EQ(pl::commit_entry_line(*station, line).outcome, CommitOutcome::Printed);
  EXPECT_EQ(ticket_count(), 1u);
  EXPECT_TRUE(pl::read_slot(*station, 1, 1).free());
  EXPECT_EQ(text8(), QString::fromUtf8("1 호기 송장인쇄"));
}

// Killed while the paper goes out, the next start finds the load out of the queue, the one
// behind it at the front, and the ticket there once.
TEST_F(EntryLine, OffLineIssueKilledAtThePrinterLeavesTheLoadOutOfTheQueue) {
  using keldtest::DyingPrinter;
  take(2, 1);
  dialogs.answer = true;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // This printer and the services set below exist only in the child's copy of memory. The
    // printer ends the child with a signal in mid-issue; the _exit after the commit is reached
    // only if it does not, and keeps the child from running the rest of the test program.
    DyingPrinter printer;
    station->set_services({&dialogs, &status, &clock, &printer});
    pl::commit_entry_line(*station, line);
    ::_exit(0);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  // A normal exit would mean the commit ran through without dying at the printer, and the recovery
  // checks below would prove nothing.
  ASSERT_TRUE(WIFSIGNALED(st));
  // A new station knows only what the killed process left on disk, as after a real restart.
  auto restarted = new_station();
  keld::load_step(*restarted);
  EXPECT_TRUE(pl::recover_issue_journal(*restarted, 1));
  // Exactly one: the ticket was neither lost in the kill nor booked again by the recovery.
  EXPECT_EQ(ticket_count(), 1u);
  EXPECT_EQ(pl::read_slot(*restarted, 1, 1).cno, "9000");
  EXPECT_FALSE(pl::is_printed(*restarted, 1, 1));
  EXPECT_TRUE(pl::read_slot(*restarted, 1, 2).free());
}

TEST_F(EntryLine, TruckLookUpByTrailingCharacters) {
  xbase::Table& cars = station->areas.at(keld::area::kTruck);
  // Trucks in an order other than their codes', to see the picker start on the first by code.
  const std::string path = cars.path();
  // The path was copied beforehand because the area is closed here, before its file is replaced by
  // one with known trucks.
  station->areas.close(keld::area::kTruck);
  xbase::Table::create(path, {xbase::C("CNO", 4), xbase::C("NAME", 10), xbase::C("CNAME", 16)});
  xbase::Table& t = station->areas.open(keld::area::kTruck, path, "IM_CAR");
  t.append({{"CNO", "4567"}, {"NAME", k("박기사")}});
  t.append({{"CNO", "1123"}, {"NAME", k("이기사")}});
  t.append({{"CNO", "0123"}, {"NAME", k("김기사")}});
  using K = pl::TruckLookup::Kind;
  struct Case {
    const char* typed;
    K kind;
    std::uint32_t start;  // record number the picker starts on
    const char* cno;
  };
  // A single truck ending in the typed characters is taken: 67 gives 4567. Several open the
  // picker: 23 and 123 both fit 1123 and 0123. With no match, a full four characters are kept as
  // typed, while the shorter 99 opens the picker. The picker starts on record 3 because 0123 is
  // the lowest code. Blanks around the number are ignored.
  const Case cases[] = {
      {"67", K::Found, 1, "4567"}, {"23", K::Picker, 3, ""},      {"9999", K::Keep, 0, "9999"},
      {"99", K::Picker, 3, ""},    {"", K::Picker, 3, ""},        {" 4567 ", K::Found, 1, "4567"},
      {"123", K::Picker, 3, ""},   {"1123", K::Found, 2, "1123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const pl::TruckLookup r = pl::lookup_truck(*station, c.typed);
    EXPECT_EQ(r.kind, c.kind);
    if (c.kind == K::Picker) {
      EXPECT_EQ(r.start_row, c.start);
    }
    if (c.kind != K::Picker) {
      EXPECT_EQ(xbase::rtrim(r.cno), c.cno);
    }
    // A number kept as typed belongs to no truck on file, so it brings no driver name.
    if (c.kind == K::Keep) {
      EXPECT_EQ(r.name, "");
    }
  }
  EXPECT_EQ(xbase::rtrim(pl::lookup_truck(*station, "67").name), k("박기사"));
}

}  // namespace
