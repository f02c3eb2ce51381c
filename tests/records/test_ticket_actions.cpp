// The ticket actions: each transition of the status set with its booking, print and recount; the
// questions; the refusals; and the booking rule kept over random sequences of actions.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "plantlink/return_reissue.h"
#include "records/ticket_actions.h"
#include "records/ticket_day_fixture.h"

namespace {

using keld::records::ActionResult;
using keld::records::FollowUp;
namespace key = keld::records::ticket_key;

// Runs the ticket actions on a small prepared day and checks what reaches the tables, printer,
// dialogs and console. Area 4 holds the day's tickets, 13 the copy the user picks from, 10 the
// schedule they are booked on and 18 the print buffer. The first tests compare exact values, then
// a seeded random run checks that the bookings still add up after every step, and the last test
// kills a child process during an action and checks the recovery. Table reads and replaces work on
// the current record, so a go to the wanted record has to come first.
class TicketActionsTest : public keldtest::TicketDay {};

// del_input receives the key alone, so the copy row chosen by select_copy(2) decides which ticket
// is acted on. Of these keys Delete alone changes the booking: order A drops from 24.00 to 18.00,
// its count from 4 to 3, and its remainder grows to 30 - 18.00 = 12.00.
TEST_F(TicketActionsTest, EachKeyMovesTicketTwoAsItsRowSays) {
  struct Case {
    int key;
    Pair day, copy;
    const char* ch;  // order A after the action (30 m3 planned, four tickets of 6.00)
    long long nuge;
    const char* jan;
    const char* bno;
    std::size_t prints;
    int recounts;
    // The step del_input leaves to its caller. A return load, for example, books nothing here and
    // just asks for the return dialog.
    FollowUp next;
  } cases[] = {
      {key::kDelete, {1, "삭제"}, {1, "삭제"}, "18.00", 3, "12.00", "1", 0, 1, FollowUp::None},
      // Restore of a live ticket is silent and writes nothing.
      {key::kRestore, {0, ""}, {0, ""}, "24.00", 4, "6.00", "1", 0, 0, FollowUp::None},
      {key::kReturnLoad, {0, ""}, {0, ""}, "24.00", 4, "6.00", "1", 0, 0, FollowUp::ReturnDialog},
      {key::kReissue, {2, "재발"}, {2, "재발"}, "24.00", 4, "6.00", "1", 1, 0, FollowUp::None},
      {key::kCorrect, {3, "수정"}, {3, "수정"}, "24.00", 4, "6.00", "1", 0, 0, FollowUp::Editor},
      {key::kUnitChange, {4, "호기"}, {4, "호기"}, "24.00", 4, "6.00", "2", 0, 0, FollowUp::None},
      {key::kTangsu, {6, "탕수"}, {6, "탕수"}, "24.00", 4, "6.00", "1", 0, 0, FollowUp::None},
      {key::kWaterTrucks, {0, ""}, {0, ""}, "24.00", 4, "6.00", "1", 0, 0, FollowUp::WaterRegister},
      {5, {0, ""}, {0, ""}, "24.00", 4, "6.00", "1", 0, 0, FollowUp::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    // Each case on a day of its own.
    new_day("day" + std::to_string(c.key + 10));
    select_copy(2);
    EXPECT_EQ(actions().del_input(c.key), c.next);
    EXPECT_EQ(day_pair(2), c.day);
    EXPECT_EQ(copy_pair(2), c.copy);
    const Row a = row(1);
    EXPECT_EQ(a.ch, c.ch);
    EXPECT_EQ(a.nuge, c.nuge);
    EXPECT_EQ(a.jan, c.jan);
    // The helpers above may have left area 4 on another record, and trimmed reads whichever one is
    // current.
    station->areas.at(4).go(2);
    EXPECT_EQ(station->areas.at(4).trimmed("BNO"), c.bno);
    EXPECT_EQ(printer.printed.size(), c.prints);
    EXPECT_EQ(console.recounts, c.recounts);
    // Only ticket 2 changed: its neighbours keep their pairs, order B its booking.
    EXPECT_EQ(day_pair(1), (Pair{0, ""}));
    EXPECT_EQ(day_pair(3), (Pair{0, ""}));
    EXPECT_EQ(row(2).ch, "6.00");
    // Still five records: no action on ticket 2 appends one, and a deleted ticket keeps its record
    // and is just marked.
    EXPECT_EQ(station->areas.at(4).reccount(), 5u);
    // The water-truck key and key 5 put no question. Restore does ask, even though this ticket is
    // live and the Yes then writes nothing.
    const bool asked = c.key != key::kWaterTrucks && c.key != 5;
    EXPECT_EQ(dialogs.shown.size(), asked ? 1u : 0u);
    if (asked) {
      EXPECT_EQ(dialogs.shown[0].section('|', 0, 0), "아니오 예");
      // section with no end index runs to the end of the string, so a question that contains a '|'
      // itself is still compared whole.
      EXPECT_EQ(dialogs.shown[0].section('|', 1),
                QString::fromUtf8(keld::records::ticket_question(c.key)));
    }
  }
}

// Covers the seven keys that ask a question. With the answer No, files, printer and the correction
// mode must stay as they were, and the caller must get no follow-up.
TEST_F(TicketActionsTest, NoChangesNoFile) {
  dialogs.answer = false;
  for (int k : {key::kDelete, key::kRestore, key::kReturnLoad, key::kReissue, key::kCorrect,
                key::kUnitChange, key::kTangsu}) {
    SCOPED_TRACE(k);
    select_copy(3);
    // Taken after select_copy, so that the comparison covers del_input alone.
    const auto before = files();
    EXPECT_EQ(actions().del_input(k), FollowUp::None);
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(printer.printed.empty());
    EXPECT_EQ(station->state.issue_modes.수정발행, 0);
  }
}

// Calls the actions directly rather than through del_input. The question belongs to del_input,
// which is why no dialog is expected here.
TEST_F(TicketActionsTest, DeleteThenRestoreAndTwoUnitChanges) {
  auto act = actions();
  ASSERT_EQ(act.remove(2), ActionResult::Done);
  EXPECT_EQ(row(1).ch, "18.00");
  // A second delete and restoring a live ticket say nothing and write nothing.
  auto before = files();
  EXPECT_EQ(act.remove(2), ActionResult::Unchanged);
  EXPECT_EQ(act.restore(3), ActionResult::Unchanged);
  EXPECT_EQ(files(), before);
  EXPECT_TRUE(dialogs.shown.isEmpty());

  ASSERT_EQ(act.restore(2), ActionResult::Done);
  EXPECT_EQ(row(1).ch, "24.00");
  EXPECT_EQ(row(1).nuge, 4);
  EXPECT_EQ(row(1).jan, "6.00");
  EXPECT_EQ(day_pair(2), (Pair{0, ""}));
  // The two tables differ after a restore: the day's ticket goes back to an empty text, while the
  // copy shows the restore under the same code 0.
  EXPECT_EQ(copy_pair(2), (Pair{0, "복구"}));

  ASSERT_EQ(act.change_unit(4), ActionResult::Done);
  ASSERT_EQ(act.change_unit(4), ActionResult::Done);
  station->areas.at(4).go(4);
  // The unit change toggles: ticket 4 goes from unit 1 to 2 and back to 1, yet keeps the
  // unit-change mark.
  EXPECT_EQ(station->areas.at(4).trimmed("BNO"), "1");
  EXPECT_EQ(day_pair(4), (Pair{4, "호기"}));
}

// Ticket 1 is returned and ticket 2 deleted first, so that the cases meet both dead states. The
// return books off its 6.00 just as a delete does, which takes order A from 24.00 to 18.00.
TEST_F(TicketActionsTest, RefusalsWriteNothing) {
  auto act = actions();
  ASSERT_EQ(act.mark_returned(1), ActionResult::Done);
  EXPECT_EQ(row(1).ch, "18.00");
  ASSERT_EQ(act.remove(2), ActionResult::Done);
  dialogs.shown.clear();
  const auto before = files();
  struct Case {
    const char* what;
    // Holds the call unrun until the loop reaches it, so that its message lands in a freshly
    // cleared dialog list.
    std::function<ActionResult()> run;
    const char* message;
  } cases[] = {
      {"delete returned", [&] { return act.remove(1); }, keld::records::kDeadTicket},
      {"restore returned", [&] { return act.restore(1); }, keld::records::kDeadTicket},
      {"re-issue deleted", [&] { return act.reissue(2); }, keld::records::kDeadTicket},
      {"correct returned", [&] { return act.start_correction(1); }, keld::records::kDeadTicket},
      {"unit change deleted", [&] { return act.change_unit(2); }, keld::records::kDeadTicket},
      {"tangsu returned", [&] { return act.mark_tangsu(1); }, keld::records::kDeadTicket},
      {"return again", [&] { return act.mark_returned(1); }, keld::records::kDeadTicket},
      {"past the copy", [&] { return act.remove(9); }, keld::records::kOtherTicket},
  };
  // The file state was taken once before the loop, so a write by one refusal would also fail the
  // cases after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.shown.clear();
    EXPECT_EQ(c.run(), ActionResult::Refused);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].section('|', 1), QString::fromUtf8(c.message));
    EXPECT_EQ(files(), before);
  }
  EXPECT_TRUE(printer.printed.empty());
}

// A ticket whose volume is stored as asterisks was refused everything as "송장 번호가 맞지
// 않습니다", which reopening did not mend. The actions that book its volume on or off its row say
// the true reason, naming the field; the others work on it.
TEST_F(TicketActionsTest, AnUnreadableVolumeRefusesOnlyTheActionsThatBookIt) {
  station->areas.at(4).go(2);
  station->areas.at(4).replace({{"LUBE", xbase::Decimal::overflow()}});
  auto act = actions();
  act.refill_copy();
  const auto before = files();
  struct Case {
    const char* what;
    std::function<ActionResult()> run;
  } refused[] = {
      {"delete", [&] { return act.remove(2); }},
      {"return load", [&] { return act.check_live(2); }},
      {"mark returned", [&] { return act.mark_returned(2); }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    dialogs.shown.clear();
    EXPECT_EQ(c.run(), ActionResult::Refused);
    ASSERT_EQ(dialogs.shown.size(), 1);
    const QString said = dialogs.shown[0].section('|', 1);
    EXPECT_TRUE(said.contains(QString::fromUtf8("레코드 2 필드 LUBE 의 값을 읽을 수 없습니다")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QString::fromUtf8(keld::records::kOtherTicket)));
    EXPECT_EQ(files(), before);
  }
  dialogs.shown.clear();
  EXPECT_EQ(act.change_unit(2), ActionResult::Done);
  EXPECT_EQ(act.mark_tangsu(2), ActionResult::Done);
  EXPECT_EQ(act.reissue(2), ActionResult::Done);
  EXPECT_EQ(act.start_correction(2), ActionResult::Done);
  for (const QString& shown : dialogs.shown) {
    EXPECT_FALSE(shown.contains(QString::fromUtf8(keld::records::kOtherTicket)));
  }
}

// Deleting ticket 5 books it off order 2, then the order's schedule row is deleted. A restore
// would have no row to book the ticket back on, so it must refuse and leave the ticket marked as
// deleted.
TEST_F(TicketActionsTest, RestoreRefusedWhenItsOrderIsGone) {
  auto act = actions();
  ASSERT_EQ(act.remove(5), ActionResult::Done);
  xbase::Table& y = station->areas.at(10);
  // The argument is the order's code and the result a record number, with 0 for no row. The check
  // has to come before go.
  ASSERT_NE(act.schedule_row_of(2), 0u);
  y.go(act.schedule_row_of(2));
  y.delete_();
  const auto before = files();
  EXPECT_EQ(act.restore(5), ActionResult::Refused);
  EXPECT_EQ(files(), before);
  EXPECT_EQ(day_pair(5), (Pair{1, "삭제"}));
}

// A row that the row copy appended, or a copy older than a ticket issued since, names no ticket of
// the day at its record: nothing is written there.
TEST_F(TicketActionsTest, ActionsHitTheTicketTheCopyShows) {
  xbase::Table& copy = station->areas.at(13);
  copy.go(3);
  const std::string bytes = copy.raw_record();
  // Record 6 of the copy now shows CONO 3, while record 6 of the day will be CONO 6. The copy is
  // deliberately not refilled after the issue, so the two disagree.
  copy.append_raw(bytes);  // the row copy: record 6, CONO 3
  ASSERT_EQ(issue(3, "0201"),
            keld::plantlink::IssueOutcome::Issued);  // record 6 of the day: CONO 6
  const auto before = files();
  // Going by the record number alone would delete the ticket just issued. The refusal leaves the
  // 6.00 of that ticket booked on order 3.
  EXPECT_EQ(actions().remove(6), ActionResult::Refused);
  EXPECT_EQ(files(), before);
  EXPECT_EQ(row(3).ch, "6.00");
  // The copy still lists five tickets and record 4 is still CONO 4.
  EXPECT_EQ(actions().remove(4), ActionResult::Done);
  station->areas.at(4).go(4);
  EXPECT_EQ(station->areas.at(4).integer("CONO"), 4);
  EXPECT_EQ(day_pair(4), (Pair{1, "삭제"}));
}

// A re-issue loads the buffer from the ticket and then prints it. Ticket 3 gets truck 7777 and is
// deleted, to show that the previous truck is taken from the ticket before on the same order even
// if that one is dead.
TEST_F(TicketActionsTest, ReissueFillsTheBufferAndPrintsByMode) {
  // t3's truck is unknown to the master; t4 follows t3 on order A.
  xbase::Table& day = station->areas.at(4);
  day.go(3);
  day.replace("CNO", "7777");
  station->areas.at(13).go(3);
  station->areas.at(13).replace("CNO", "7777");
  ASSERT_EQ(actions().remove(3), ActionResult::Done);  // deleted: still the previous truck
  xbase::Table& buf = station->areas.at(18);
  buf.go(1);
  // Values set beforehand that the re-issue must leave alone; they are checked again after each
  // print.
  buf.replace(xbase::Assignments{{"GNO", "2"}, {"SNO", "1"}});
  day.go(4);
  day.replace("AIR", "0102");
  station->areas.at(13).go(4);

  struct Case {
    int print;
    const char* prt_use;
    int prt;
    const char* want;
  } cases[] = {
      {1, "DOS", 0, "text"},
      {1, "", 1, "layout print\\SONG31 4"},
      {0, "DOS", 0, "layout print\\SONG30 4 preview"},
  };
  // The print switch is decided first: at 0 the result is a layout preview even with DOS set. At
  // 1, DOS gives the text page and otherwise the layout is used. PRT 1 picks SONG31 and 0 picks
  // SONG30, followed by the ticket number 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    station->state.print_settings.송장인쇄 = c.print;
    station->state.print_settings.prt_use = c.prt_use;
    day.go(4);
    day.replace("PRT", c.prt);
    printer.printed.clear();
    ASSERT_EQ(actions().reissue(4), ActionResult::Done);
    ASSERT_EQ(printer.printed.size(), 1u);
    EXPECT_EQ(printer.printed[0], c.want);
    if (std::string(c.want) == "text") {
      // The text page of the reissued ticket, as REPORT.txt holds it.
      EXPECT_EQ(printer.raw, keldtest::read_bytes(plant / "REPORT.txt"));
    }
    buf.go(1);
    EXPECT_EQ(buf.integer("CONO"), 4);
    EXPECT_EQ(buf.trimmed("F_CARNO"), "7777");
    // Fields hold CP949 bytes while the source literal is UTF-8, so the expected text is converted
    // before the comparison.
    EXPECT_EQ(buf.trimmed("CNO1"), xbase::cp949("경기81바1104"));
    EXPECT_EQ(buf.trimmed("AIR"), "0102");
    EXPECT_EQ(buf.trimmed("GNO"), "2");
    EXPECT_EQ(buf.trimmed("SNO"), "1");
    EXPECT_EQ(buf.integer("CHEK"), 2);
  }
  // A ticket without a truck gets no registration (not the first truck's plate).
  day.go(1);
  day.replace("CNO", "");
  EXPECT_EQ(actions().reissue(1), ActionResult::Done);
  buf.go(1);
  EXPECT_EQ(buf.trimmed("CNO1"), "");
  EXPECT_EQ(buf.trimmed("F_CARNO"), "");
  // The 18.00 comes from deleting ticket 3 at the start: 24.00 - 6.00.
  EXPECT_EQ(row(1).ch, "18.00");  // re-issues book nothing
}

// --- the rule, over random sequences

struct Snapshot {
  std::map<long long, std::pair<xbase::Decimal, long long>> rest;  // CODE -> (CH - sum, NUGE - n)
  // CONO by record: entry i belongs to record i + 1, deleted tickets included.
  std::vector<long long> conos;
};

class TicketRule : public keldtest::TicketDay {
 protected:
  // CH and NUGE of each live row less its booked tickets; the other invariants checked on the way.
  Snapshot snapshot(const std::string& trace) {
    Snapshot s;
    xbase::Table& y = station->areas.at(10);
    xbase::Table& t = station->areas.at(4);
    std::map<long long, std::pair<xbase::Decimal, long long>> booked;
    std::map<long long, bool> live;
    for (y.go_top(); !y.eof(); y.skip()) {
      const long long code = y.integer("CODE");
      if (live[code]) continue;
      live[code] = true;
      s.rest[code] = {y.num("CH"), y.integer("NUGE")};
      EXPECT_EQ(y.num("JAN"), y.num("YE") - y.num("CH")) << trace << " code " << code;
    }
    xbase::DeletedGuard all(station->session, true);
    for (std::uint32_t n = 1; n <= t.reccount(); ++n) {
      t.go(n);
      s.conos.push_back(t.integer("CONO"));
      const long long chek = t.integer("CHEK");
      const std::string text = xbase::utf8(xbase::trim(t.text("CHEK_CONT")));
      const std::string want = keld::records::chek_text(int(chek));
      EXPECT_EQ(text, want) << trace << " ticket " << n;
      if (!keld::records::booked(int(chek), t.text("CHEK_CONT"))) continue;
      const long long code = t.integer("CODE");
      EXPECT_TRUE(live[code]) << trace << ": booked ticket " << n << " on no order " << code;
      s.rest[code].first -= t.num("LUBE");
      s.rest[code].second -= 1;
    }
    return s;
  }
};

// Checks one rule: an order's booking less its booked tickets never changes, whatever the actions.
// The day is not rebuilt between seeds, so each seed goes on from the tables the last one left and
// takes its own starting snapshot.
TEST_F(TicketRule, RandomSequencesKeepTheBooking) {
  std::map<ActionResult, int> results;
  std::size_t new_orders = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    std::string trace = "seed " + std::to_string(seed) + ":";
    const Snapshot start = snapshot(trace);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int step = 0; step < 60; ++step) {
      auto act = actions(keld::records::TicketActionHooks{{}, {}, false});
      const std::uint32_t count = station->areas.at(4).reccount();
      const std::uint32_t so = 1 + std::uint32_t(pick(int(count)));
      const int what = pick(9);
      // Logs the action number and ticket, so 2@5 is a restore of ticket 5. The trace is printed
      // with a failure and shows the steps that led to it.
      trace += " " + std::to_string(what) + "@" + std::to_string(so);
      const auto before = files();
      // Stays Done for an issue, whose outcome is not read; the snapshot below checks its effect.
      ActionResult r = ActionResult::Done;
      switch (what) {
        case 0:
          issue(1 + pick(3), "0101", pick(2) ? "6.00" : "3.50");
          // Without the refill the copy would not list the new ticket, and later actions on it
          // would be refused.
          act.refill_copy();
          break;
        case 1:
          r = act.remove(so);
          break;
        case 2:
          r = act.restore(so);
          break;
        case 3: {
          // The return-load re-issue onto a random order, through slot 6 of a random unit.
          select_copy(so);
          const std::string target = std::to_string(1 + pick(3));
          const auto out =
              keld::plantlink::return_reissue(*station, {target, "-", pick(2) ? "1" : "2"},
                                              keld::plantlink::ReturnOptions{{}, false});
          // Every outcome other than Issued counts as Refused, so it too must leave the files
          // unchanged.
          r = out == keld::plantlink::ReturnOutcome::Issued ? ActionResult::Done
                                                            : ActionResult::Refused;
          if (r == ActionResult::Done) act.refill_copy();
          break;
        }
        case 4:
          r = act.reissue(so);
          break;
        case 5: {
          r = act.start_correction(so);
          if (r != ActionResult::Done) break;
          xbase::Table& buf = station->areas.at(18);
          buf.go(1);
          // The three edits take different paths: a new volume changes the amount booked, a new
          // site can call for a new order, and a new code moves the ticket to another order
          // number.
          const int change = pick(3);
          if (change == 0) buf.replace("LUBE", pick(2) ? "5.50" : "2.25");
          if (change == 1) buf.replace("HCODE", "0009");
          if (change == 2) buf.replace("CODE", 1 + pick(3));
          // Replaces the result of start_correction, while the file state dates from before the
          // correction mark was written.
          r = act.write_back(so).result;
          break;
        }
        case 6:
          r = act.change_unit(so);
          break;
        case 7:
          r = act.mark_tangsu(so);
          break;
        case 8:
          // The copy taken before a ticket was issued: its last row names another ticket.
          station->areas.at(13).go(station->areas.at(13).reccount());
          // One past the last day record that was counted at the top of this step.
          r = act.remove(count + 1);
          break;
      }
      ++results[r];
      if (r == ActionResult::Refused || r == ActionResult::Unchanged) {
        EXPECT_EQ(files(), before) << trace;
      }
      const Snapshot now = snapshot(trace);
      for (const auto& [code, rest] : start.rest) {
        // An order with no live row left has nothing to compare.
        if (!now.rest.count(code)) continue;
        EXPECT_EQ(now.rest.at(code).first, rest.first) << trace << " CH of " << code;
        EXPECT_EQ(now.rest.at(code).second, rest.second) << trace << " NUGE of " << code;
      }
      for (const auto& [code, rest] : now.rest) {
        if (start.rest.count(code)) continue;
        // A row made by a write-back starts with exactly its ticket.
        EXPECT_TRUE(rest.first.is_zero()) << trace << " new order " << code;
        EXPECT_EQ(rest.second, 0) << trace << " new order " << code;
      }
      // Tickets are only ever appended: the records present at the start keep their place and
      // number. The size check also keeps the loop below within bounds.
      ASSERT_GE(now.conos.size(), start.conos.size());
      for (std::size_t i = 0; i < start.conos.size(); ++i) {
        EXPECT_EQ(now.conos[i], start.conos[i]) << trace;
      }
      // Stops at the first bad step, so the end of the trace names the action that broke the rule.
      if (HasFailure()) return;
    }
    // Keeps the largest number of orders gained within one seed.
    new_orders = std::max(new_orders, snapshot(trace).rest.size() - start.rest.size());
    dialogs.shown.clear();
  }
  // The sequences reached every kind of outcome, and write-backs that made new orders.
  EXPECT_GT(results[ActionResult::Done], 100);
  EXPECT_GT(results[ActionResult::Refused], 10);
  EXPECT_GT(results[ActionResult::Unchanged], 5);
  EXPECT_GT(new_orders, 0u);
}

}  // namespace

namespace {

// A process killed at any point of a delete or a write-back leaves, after the next start, either
// the whole action or none of it.
class TicketCrash : public keldtest::TicketDay {};

TEST_F(TicketCrash, KilledActionsLandWholeOrNotAtAll) {
  struct Case {
    const char* what;
    bool write_back;
  } cases[] = {{"delete", false}, {"write-back to a new order", true}};
  for (const Case& c : cases) {
    for (int k = 0; k <= 4; ++k) {
      SCOPED_TRACE(std::string(c.what) + ", killed at " + std::to_string(k));
      new_day(std::string("crash") + (c.write_back ? "w" : "d") + std::to_string(k));
      if (c.write_back) {
        ASSERT_EQ(actions().start_correction(2), ActionResult::Done);
        xbase::Table& buf = station->areas.at(18);
        buf.go(1);
        buf.replace(xbase::Assignments{{"HCODE", "0009"}, {"LUBE", "5.00"}});
      }
      const std::string a_before = row(1).ch;
      station->areas.at(13).go(1);
      const pid_t pid = ::fork();
      if (pid == 0) {
        keld::records::TicketActionHooks h;
        h.recount = false;
        h.after_write = [k](int step) {
          if (step == k) ::raise(SIGKILL);
        };
        auto act = actions(h);
        if (c.write_back) {
          act.write_back(2);
        } else {
          act.remove(2);
        }
        ::_exit(0);
      }
      int st = 0;
      ::waitpid(pid, &st, 0);
      station->areas.close_all();
      station = new_station();
      keld::load_step(*station);
      keld::records::recover_ticket_actions(*station);
      for (const auto& e : std::filesystem::directory_iterator(plant / "imsi")) {
        EXPECT_EQ(e.path().filename().string().rfind("TICKET", 0), std::string::npos)
            << e.path();
      }
      const Pair p = day_pair(2);
      const std::string a = row(1).ch;
      if (!c.write_back) {
        if (p.chek == 1) {
          EXPECT_EQ(a, "18.00");
        } else {
          EXPECT_EQ(p, (Pair{0, ""}));
          EXPECT_EQ(a, a_before);
          EXPECT_EQ(k, 0);  // only a kill before the journal was written leaves nothing
        }
      } else {
        station->areas.at(4).go(2);
        const long long code = station->areas.at(4).integer("CODE");
        if (code == 4) {
          EXPECT_EQ(a, "18.00");
          EXPECT_EQ(row(4).ch, "5.00");
          EXPECT_EQ(row(4).nuge, 1);
        } else {
          EXPECT_EQ(code, 1);
          EXPECT_EQ(a, a_before);
          EXPECT_EQ(row(4).nuge, 0);
          EXPECT_EQ(k, 0);
        }
      }
    }
  }
}

}  // namespace
