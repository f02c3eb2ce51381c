// The vehicle windows' logic over a day of real issued tickets.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "records/ticket_day_fixture.h"
#include "records/vehicle_status.h"

namespace {

using keld::records::ActionResult;
using keld::records::CarDisp;

// The helpers address tickets by their number, CONO, and not by record. rec() moves the ticket
// table, so each helper positions it again before it reads or writes.
class VehicleStatus : public keldtest::TicketDay {
 protected:
  // The record of ticket `cono` in the day's tickets.
  std::uint32_t rec(long long cono) {
    xbase::Table& d = station->areas.at(4);
    xbase::DeletedGuard all(station->session, true);
    // The scan goes by record number and leaves the table on the match. When nothing matches, the
    // failure is recorded without stopping the test, and the caller goes on with record 0.
    for (std::uint32_t r = 1; r <= d.reccount(); ++r) {
      d.go(r);
      if (d.integer("CONO") == cono) return r;
    }
    ADD_FAILURE() << "no ticket " << cono;
    return 0;
  }
  void set(long long cono, xbase::Assignments a) {
    xbase::Table& d = station->areas.at(4);
    d.go(rec(cono));
    d.replace(a);
  }
  long long num(long long cono, const char* f) {
    xbase::Table& d = station->areas.at(4);
    d.go(rec(cono));
    return d.integer(f);
  }
  std::string money(long long cono, const char* f) {
    xbase::Table& d = station->areas.at(4);
    d.go(rec(cono));
    return d.num(f).to_string(2);
  }
  // A window opened on schedule `code`.
  CarDisp window(int code) {
    // The window takes its order from the current row of the schedule, so the row has to be
    // selected before CarDisp is built.
    xbase::Table& y = station->areas.at(10);
    for (y.go_top(); !y.eof(); y.skip()) {
      if (y.integer("CODE") == code) break;
    }
    CarDisp w(*station);
    w.build_full();
    return w;
  }
  std::vector<long long> cheks(const CarDisp& w) {
    std::vector<long long> out;
    for (const auto& r : w.rows()) out.push_back(r.chek);
    return out;
  }
  std::vector<long long> conos(const CarDisp& w) {
    std::vector<long long> out;
    for (const auto& r : w.rows()) out.push_back(r.cono);
    return out;
  }
};

TEST_F(VehicleStatus, ListsTheRowsTicketsInTimeOrderWithoutDeletedOnesAndTotalsTheBookedM3) {
  set(1, {{"TIME", "1010"}, {"LUBE", *xbase::Decimal::parse("1.50")}});
  set(2, {{"TIME", "0800"}, {"CHEK", 1}, {"CHEK_CONT", xbase::cp949("삭제")}});
  set(3, {{"TIME", "0900"}, {"CHEK", 2}, {"LUBE", *xbase::Decimal::parse("2.25")}});
  set(4, {{"TIME", "0700"}, {"CHEK", 5}, {"CHEK_CONT", xbase::cp949("탕수")}});
  CarDisp w = window(1);
  // Ticket 2 is deleted and not listed; the others come by time: 4 at 0700, 3 at 0900, 1 at 1010.
  // Ticket 4 is listed, but its code 5 keeps its 6.00 out of the total, so 1.50 + 2.25 = 3.75.
  EXPECT_EQ(w.header().code, 1);
  EXPECT_EQ(cheks(w), (std::vector<long long>{5, 2, 0}));
  EXPECT_EQ(conos(w), (std::vector<long long>{4, 3, 1}));
  EXPECT_EQ(w.count(), 3);
  EXPECT_EQ(w.total().to_string(2), "3.75");
  EXPECT_EQ(station->state.report_totals.LUBE_TOTAL.to_string(2), "3.75");
  // Another station's new ticket shows on the next rebuild.
  issue(1, "0109");
  // build_list reads the tickets again: the new one brings 6.00, so 3.75 becomes 9.75.
  w.build_list();
  EXPECT_EQ(w.count(), 4);
  EXPECT_EQ(w.total().to_string(2), "9.75");
}

// An unreadable volume counts as 0 in the window's total and is named once, not hidden.
TEST_F(VehicleStatus, AnUnreadableVolumeCountsAsZeroAndIsNamed) {
  set(1, {{"LUBE", *xbase::Decimal::parse("1.50")}});
  set(3, {{"LUBE", xbase::Decimal::overflow()}});
  CarDisp w = window(1);
  const std::string before = w.total().to_string(2);
  EXPECT_FALSE(w.total().is_overflow());
  EXPECT_TRUE(status.text8_.contains(
      QString::fromUtf8("레코드 %1 필드 LUBE 의 값을 읽을 수 없습니다: 0 으로 셉니다").arg(rec(3))))
      << status.text8_.toStdString();
  set(3, {{"LUBE", *xbase::Decimal::parse("0.00")}});
  w.build_list();
  // An unreadable ticket 3 and a ticket 3 of 0.00 must give the same total, 1.50 + 6.00 + 6.00 =
  // 13.50.
  EXPECT_EQ(w.total().to_string(2), before);
}

TEST_F(VehicleStatus, RenumberingFollowsTimeAndSkipsDeletedAndOffTheBooksTickets) {
  issue(1, "0106");  // CONO 6
  set(1, {{"TIME", "0930"}, {"LUBE", *xbase::Decimal::parse("6.00")}});
  set(2, {{"TIME", "0815"}, {"LUBE", *xbase::Decimal::parse("3.00")}});
  set(3, {{"TIME", "1010"}, {"LUBE", *xbase::Decimal::parse("4.00")}});
  set(4, {{"TIME", "0700"}, {"CHEK", 1}, {"NUGE1", 9}});
  set(6, {{"TIME", "0600"}, {"CHEK", 5}, {"CHEK_CONT", xbase::cp949("탕수")}, {"NUGE1", 8}});
  set(5, {{"NUGE1", 7}});  // another order's ticket
  CarDisp w = window(1);
  const auto before = row(1);
  // By time the order is ticket 2 (0815), 1 (0930), 3 (1010). NUGE1 becomes 1, 2, 3 and NUGE2 the
  // running volume: 3.00, then 3.00 + 6.00 = 9.00, then 9.00 + 4.00 = 13.00.
  EXPECT_EQ(w.renumber(), ActionResult::Done);
  EXPECT_EQ(num(1, "NUGE1"), 2);
  EXPECT_EQ(num(2, "NUGE1"), 1);
  EXPECT_EQ(num(3, "NUGE1"), 3);
  EXPECT_EQ(money(2, "NUGE2"), "3.00");
  EXPECT_EQ(money(1, "NUGE2"), "9.00");
  EXPECT_EQ(money(3, "NUGE2"), "13.00");
  // The deleted ticket 4, the code 5 ticket 6 and ticket 5 of the other order keep the numbers
  // given above, although 4 and 6 have the earliest times.
  EXPECT_EQ(num(4, "NUGE1"), 9);
  EXPECT_EQ(num(6, "NUGE1"), 8);
  EXPECT_EQ(num(5, "NUGE1"), 7);
  // Renumbering rewrites the tickets' running numbers only; the shipped volume booked on the order
  // must not move.
  EXPECT_EQ(row(1).ch, before.ch);
  EXPECT_EQ(console.recounts, 1);
}

// Another station renumbers ticket 3 (its CONO) while this one renumbers the order: the ticket
// is no longer the one listed, so its running numbers stay as that station left them.
TEST_F(VehicleStatus, RenumberingLeavesATicketWhoseNumberChangedMeanwhile) {
  set(3, {{"NUGE1", 42}});
  const std::uint32_t third = rec(3);
  const std::string path = station->areas.at(4).path();
  // The window is built before the fork, so the child changes the ticket only after this station
  // has read the order.
  CarDisp w = window(1);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    // The child opens the table itself in its own session and so acts as a second station, instead
    // of working through the areas inherited from the parent.
    xbase::Session other;
    xbase::Table t = xbase::Table::open(other, path, xbase::Mode::Shared);
    xbase::Lock held = t.lock_record(third);
    (void)!::write(ready[1], "x", 1);
    ::usleep(400 * 1000);  // this station has listed the order and waits for the row's lock
    t.go(third);
    t.replace("CONO", xbase::Decimal::from_int(33));
    held.release();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  // The byte arrives once the child holds the record lock, so renumber() is sure to start against
  // a locked row. The parent has closed its write end, so a child that dies early makes the read
  // return 0 instead of hanging.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(w.renumber(), ActionResult::Done);
  int st = 0;
  ::waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  // Ticket 33 keeps its 42 and uses up no number: tickets 1, 2 and 4 are numbered 1, 2, 3 without
  // a gap.
  EXPECT_EQ(num(33, "NUGE1"), 42);
  EXPECT_EQ(num(1, "NUGE1"), 1);
  EXPECT_EQ(num(2, "NUGE1"), 2);
  EXPECT_EQ(num(4, "NUGE1"), 3);
}

// The toggle marks the ticket only: a 5 "탕수" stays on its order's booking, while the window's
// total, a reader, leaves code 5 out.
TEST_F(VehicleStatus, TwoTangsuTogglesMarkTheTicketAndLeaveItsRow) {
  CarDisp w = window(1);
  const int pos = 1;
  // Positions passed to the window count from 1, while rows() is indexed from 0.
  const long long cono = w.rows()[pos - 1].cono;
  ASSERT_EQ(row(1).ch, "24.00");
  EXPECT_EQ(w.toggle_tangsu(pos), ActionResult::Done);
  EXPECT_EQ(day_pair(rec(cono)), (Pair{5, "탕수"}));
  EXPECT_EQ(row(1).ch, "24.00");
  EXPECT_EQ(row(1).nuge, 4);
  EXPECT_EQ(row(1).jan, "6.00");
  // One ticket of 6.00 leaves the window's total, 24.00 to 18.00, while the order's booking above
  // stays at 24.00.
  EXPECT_EQ(w.total().to_string(2), "18.00");
  EXPECT_EQ(w.toggle_tangsu(pos), ActionResult::Done);
  xbase::Table& d = station->areas.at(4);
  d.go(rec(cono));
  EXPECT_EQ(d.integer("CHEK"), 0);
  // In CP949 each Hangul syllable takes two bytes, so these four blanks cover the whole of "탕수".
  EXPECT_EQ(xbase::left(d.text("CHEK_CONT"), 4), "    ");
  EXPECT_EQ(row(1).ch, "24.00");
  EXPECT_EQ(row(1).nuge, 4);
  EXPECT_EQ(console.recounts, 2);
}

// A 5 "탕수" is on its row like any booked ticket: its delete takes it off, its restore puts it
// back, a move takes it along.
TEST_F(VehicleStatus, ATangsuFiveIsBookedForDeleteRestoreAndMoveAll) {
  CarDisp w = window(1);
  const long long cono = w.rows()[0].cono;
  ASSERT_EQ(w.toggle_tangsu(1), ActionResult::Done);
  ASSERT_EQ(day_pair(rec(cono)), (Pair{5, "탕수"}));
  EXPECT_EQ(w.remove(1), ActionResult::Done);
  EXPECT_EQ(row(1).ch, "18.00");
  EXPECT_EQ(row(1).nuge, 3);
  auto a = keld::records::TicketActions(*station, {{}, {}, false});
  EXPECT_EQ(a.restore(rec(cono), false), ActionResult::Done);
  EXPECT_EQ(row(1).ch, "24.00");
  EXPECT_EQ(row(1).nuge, 4);
  // The restore went through TicketActions and not through the first window, so a new window is
  // built and the ticket is found again by its number.
  CarDisp again = window(1);
  int pos = 0;
  for (int i = 0; i < again.count(); ++i) {
    if (again.rows()[i].cono == cono) pos = i + 1;
  }
  ASSERT_GT(pos, 0);
  ASSERT_EQ(again.toggle_tangsu(pos), ActionResult::Done);
  EXPECT_EQ(again.move_all(QString::fromUtf8(" 2 거래처100002")), ActionResult::Done);
  // All four tickets, the marked one included, must leave order 1. A booking that skipped code 5
  // would leave 6.00 and one ticket behind.
  EXPECT_EQ(row(1).ch, "0.00");
  EXPECT_EQ(row(1).nuge, 0);
  EXPECT_EQ(row(2).nuge, 5);  // order B's own ticket and the four moved
}

TEST_F(VehicleStatus, TangsuToggleRefusesReturnedTicketsAndNoChangesNothing) {
  set(2, {{"CHEK", 5}, {"CHEK_CONT", xbase::cp949("회차")}});
  CarDisp w = window(1);
  const auto bytes = files();
  int returned = 0;
  for (int i = 0; i < w.count(); ++i) {
    if (w.rows()[i].cono == 2) returned = i + 1;
  }
  ASSERT_GT(returned, 0);
  // Code 5 alone does not decide: with "회차" the toggle is refused, whereas a 5 "탕수" can be toggled
  // back. Neither this refusal nor the declined question below may write anything.
  EXPECT_EQ(w.toggle_tangsu(returned), ActionResult::Refused);
  dialogs.answer = false;
  EXPECT_EQ(w.toggle_tangsu(1), ActionResult::Declined);
  EXPECT_EQ(files(), bytes);
}

TEST_F(VehicleStatus, MoveAllTakesTheTicketsAndTheirBookingToTheTarget) {
  CarDisp w = window(1);
  // The target is given as the list text, which starts with the order's code. Order 2 goes from
  // 6.00 to 30.00 against a plan of 20.00, so its remainder may turn negative: -10.00.
  EXPECT_EQ(w.move_all(QString::fromUtf8(" 2 거래처100002")), ActionResult::Done);
  EXPECT_EQ(row(1).ch, "0.00");
  EXPECT_EQ(row(1).jan, "30.00");
  EXPECT_EQ(row(1).nuge, 0);
  EXPECT_EQ(row(2).ch, "30.00");
  EXPECT_EQ(row(2).jan, "-10.00");
  EXPECT_EQ(row(2).nuge, 5);
  // After the move the window shows the target order, with its own ticket and the four moved ones.
  EXPECT_EQ(w.header().code, 2);
  EXPECT_EQ(w.count(), 5);
  for (long long c : {1, 2, 3, 4}) {
    EXPECT_EQ(num(c, "CODE"), 2);
    xbase::Table& d = station->areas.at(4);
    d.go(rec(c));
    EXPECT_EQ(xbase::trim(d.text("SCODE")), "100002");
  }
  EXPECT_EQ(station->state.picker_protocol.RECPOS, station->areas.at(10).recno());
}

// The window's order was deleted meanwhile (the office, say): its tickets still take all their
// booking to the target, though there is no live row left to book them off.
TEST_F(VehicleStatus, MoveAllFromADeletedOrderTakesEveryBookedTicketToTheTarget) {
  CarDisp w = window(1);
  xbase::Table& y = station->areas.at(10);
  for (y.go_top(); !y.eof() && y.integer("CODE") != 1; y.skip()) {
  }
  ASSERT_FALSE(y.eof());
  // The record number is kept because the row is checked again after the move, which must not
  // bring the deleted order back.
  const std::uint32_t old_row = y.recno();
  y.delete_();
  EXPECT_EQ(w.move_all(QString::fromUtf8(" 2 거래처100002")), ActionResult::Done);
  EXPECT_EQ(row(2).ch, "30.00");
  EXPECT_EQ(row(2).nuge, 5);
  EXPECT_EQ(row(2).jan, "-10.00");
  for (long long c : {1, 2, 3, 4}) EXPECT_EQ(num(c, "CODE"), 2);
  xbase::DeletedGuard all(station->session, true);
  y.go(old_row);
  EXPECT_TRUE(y.deleted());
}

TEST_F(VehicleStatus, MoveAllWithoutAnOtherTargetChangesNothing) {
  CarDisp w = window(1);
  const auto bytes = files();
  EXPECT_EQ(w.move_all(""), ActionResult::Refused);
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_TRUE(dialogs.shown.back().contains(QString::fromUtf8(keld::records::kPickTarget)));
  // The window's own order and a code with no row both end as Unchanged, while an empty text is
  // Refused with a message. Only " 2" is a real target, and there the operator says no.
  EXPECT_EQ(w.move_all(" 1 own row"), ActionResult::Unchanged);
  EXPECT_EQ(w.move_all("42 no such row"), ActionResult::Unchanged);
  dialogs.answer = false;
  EXPECT_EQ(w.move_all(" 2"), ActionResult::Declined);
  EXPECT_EQ(files(), bytes);
  EXPECT_EQ(w.header().code, 1);
}

TEST_F(VehicleStatus, RangeReprintPrintsLayoutZeroAndSkipsTicketsOffTheBooks) {
  set(3, {{"PRT", 1}});
  CarDisp w = window(1);
  // Ticket 3 has PRT 1, yet it too must come out on SONG30: the range reprint does not follow the
  // ticket's own layout. Rows 2 to 4 make three prints, and ticket 1 stays unmarked.
  EXPECT_EQ(w.reprint(2, 4), ActionResult::Done);
  EXPECT_EQ(printer.printed.size(), 3u);
  // rfind with position 0 can match only at the start of the string, so this checks the prefix and
  // leaves the ticket number open.
  for (const auto& p : printer.printed) EXPECT_EQ(p.rfind("layout print\\SONG30 ", 0), 0u) << p;
  for (long long c : {2, 3, 4}) EXPECT_EQ(day_pair(rec(c)), (Pair{2, "재발"}));
  EXPECT_EQ(day_pair(rec(1)), (Pair{0, ""}));
  EXPECT_EQ(w.count(), 4);

  printer.printed.clear();
  set(2, {{"CHEK", 5}, {"CHEK_CONT", xbase::cp949("회차")}});
  w.build_list();
  EXPECT_EQ(w.reprint(1, 99), ActionResult::Done);  // stops at the last listed row
  EXPECT_EQ(printer.printed.size(), 3u);
  // A 5 "탕수" is on its row and printed again like the others.
  printer.printed.clear();
  set(2, {{"CHEK", 5}, {"CHEK_CONT", xbase::cp949("탕수")}});
  w.build_list();
  EXPECT_EQ(w.reprint(1, 99), ActionResult::Done);
  EXPECT_EQ(printer.printed.size(), 4u);
}

// A returned load in the range is passed over without a word: only the question was shown.
TEST_F(VehicleStatus, RangeReprintPassesOverAReturnedLoadSilently) {
  set(2, {{"CHEK", 5}, {"CHEK_CONT", xbase::cp949("회차")}});
  CarDisp w = window(1);
  dialogs.shown.clear();
  printer.printed.clear();
  const int listed = w.count();
  EXPECT_EQ(w.reprint(1, listed), ActionResult::Done);
  // The one dialog is the question before the reprint; a message for the returned load would make
  // it two.
  EXPECT_EQ(dialogs.shown.size(), 1u) << dialogs.shown.join(" / ").toStdString();
  EXPECT_EQ(int(printer.printed.size()), listed - 1);
  EXPECT_EQ(day_pair(rec(2)), (Pair{5, "회차"}));
  for (long long c : {1, 3, 4}) EXPECT_EQ(day_pair(rec(c)), (Pair{2, "재발"}));
}

TEST_F(VehicleStatus, RangeReprintFromAboveToSaysSoAndPrintsNothing) {
  CarDisp w = window(1);
  // Bounds in the wrong order are refused, not swapped, and the tickets keep their marks.
  const auto bytes = files();
  EXPECT_EQ(w.reprint(5, 3), ActionResult::Refused);
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_TRUE(dialogs.shown.back().contains(QString::fromUtf8("입력을 다시해주십시요.")));
  EXPECT_TRUE(printer.printed.empty());
  EXPECT_EQ(files(), bytes);
}

TEST_F(VehicleStatus, DeleteBooksOffAndTheCorrectionHoldsTheWindowUntilTheEditorCloses) {
  CarDisp w = window(1);
  const long long first = w.rows()[0].cono;
  EXPECT_EQ(w.remove(1), ActionResult::Done);
  EXPECT_EQ(day_pair(rec(first)), (Pair{1, "삭제"}));
  EXPECT_EQ(row(1).ch, "18.00");
  EXPECT_EQ(w.count(), 3);

  // Area 24 may be empty, so a missing table is compared as an empty path. Starting a correction
  // from this window must leave that area as it was.
  xbase::Table* area24 = station->areas.find(24);
  const std::string set24 = area24 ? area24->path() : std::string();
  EXPECT_EQ(w.start_correction(1), ActionResult::Done);
  // After the delete the list has moved up, so row 1 is now another ticket than `first`.
  const long long corrected = w.rows()[0].cono;
  EXPECT_EQ(day_pair(rec(corrected)), (Pair{3, "수정"}));
  EXPECT_EQ(station->state.issue_modes.수정발행, 1);
  xbase::Table* after = station->areas.find(24);
  EXPECT_EQ(after ? after->path() : std::string(), set24);

  const auto bytes = files();
  // While the editor is open, each of these actions must be refused without a write.
  // set_editor_open(false) lifts the hold, and the same toggle then succeeds.
  EXPECT_EQ(w.remove(1), ActionResult::Refused);
  EXPECT_EQ(w.toggle_tangsu(1), ActionResult::Refused);
  EXPECT_EQ(w.reprint(1, 2), ActionResult::Refused);
  EXPECT_EQ(w.renumber(), ActionResult::Refused);
  EXPECT_EQ(files(), bytes);
  w.set_editor_open(false);
  EXPECT_EQ(w.toggle_tangsu(1), ActionResult::Done);
}

TEST_F(VehicleStatus, MarkerHoldsYeR) {
  keld::records::write_cardisp_marker(*station);
  std::ifstream in(station->working_folder() / "CARDISP.$$$", std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), {});
  // The marker is exactly these four bytes; the binary read would show a line end as well.
  EXPECT_EQ(s, "Ye_R");
  EXPECT_TRUE(keld::records::cardisp_marker_exists(*station));
  keld::records::remove_cardisp_marker(*station);
  EXPECT_FALSE(keld::records::cardisp_marker_exists(*station));
}

TEST_F(VehicleStatus, TruckWindowCountsTripsAndBookedM3) {
  const std::string who = xbase::cp949("김기사");
  set(1, {{"CNO", "0012"}, {"NAME", who}, {"TIME", "0800"}});
  set(2, {{"CNO", "0012"}, {"TIME", "0900"}, {"CHEK", 5}, {"CHEK_CONT", xbase::cp949("탕수")}});
  set(3, {{"CNO", "0012"}, {"TIME", "1000"}, {"CHEK", 1}, {"CHEK_CONT", xbase::cp949("삭제")}});
  set(4, {{"CNO", "0012"}, {"TIME", "1100"}, {"CHEK", 5}, {"CHEK_CONT", xbase::cp949("회차")}});
  keld::records::TruckDay t = keld::records::build_truck_day(*station, "0012", who);
  ASSERT_TRUE(t.set_up);
  // Listing, trips and volume are separate counts: all four tickets are listed, even the deleted
  // one, but only 2 count as trips. The volume is 6.00, from ticket 1 alone, as code 5 adds none.
  EXPECT_EQ(t.rows.size(), 4u);
  EXPECT_EQ(t.trips, QString::fromUtf8("총 2 회"));
  EXPECT_EQ(t.truck, QString::fromUtf8("0012호(김기사)"));
  EXPECT_EQ(t.total.to_string(2), "6.00");

  set(1, {{"LUBE", 0}});
  t = keld::records::build_truck_day(*station, "0012", who);
  // With ticket 1 at 0 no volume is left, so the window is not set up and its captions stay empty,
  // although tickets are still found.
  EXPECT_FALSE(t.set_up);
  EXPECT_TRUE(t.trips.isEmpty());
  EXPECT_TRUE(t.truck.isEmpty());
}

}  // namespace

namespace {

// The renumbering killed after each of its writes (order A's four tickets issued out of time
// order), another station issuing on the order before the start: the start completes it, so the
// four tickets carry the running numbers of their times, all of them, and the ticket issued
// meanwhile keeps its own.
TEST_F(VehicleStatus, ARenumberingKilledAtEachWriteLandsWhole) {
  for (int kill_at = 0; kill_at <= 4; ++kill_at) {
    SCOPED_TRACE("killed after write " + std::to_string(kill_at));
    // Each round gets a fresh day, so nothing from the previous kill carries over.
    new_day("renumber" + std::to_string(kill_at));
    set(1, {{"TIME", "0930"}});
    set(2, {{"TIME", "0815"}});
    set(3, {{"TIME", "1010"}});
    set(4, {{"TIME", "0700"}});
    // The returned window is dropped; the call is made for its side effect of leaving the schedule
    // on order 1, from which the forked child builds its own window.
    window(1);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      keld::records::TicketActionHooks h;
      h.recount = false;
      h.after_write = [kill_at](int w) {
        // SIGKILL ends the child at once, with no destructors or clean-up, so the files stay
        // exactly as they were after that write.
        if (w == kill_at) ::raise(SIGKILL);
      };
      CarDisp w(*station, h);
      w.build_full();
      w.renumber();
      ::_exit(0);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    // A child that never reached write number kill_at would exit normally and fail here, so each
    // round proves that its kill took place.
    ASSERT_TRUE(WIFSIGNALED(st));
    ASSERT_EQ(issue(1, "0109"), keld::plantlink::IssueOutcome::Issued);  // CONO 6, NUGE1 5
    station->areas.close_all();
    // The old areas are closed and a new station is built, so the recovery can work only from what
    // is on disk.
    station = new_station();
    keld::load_step(*station);
    EXPECT_TRUE(keld::records::recover_ticket_actions(*station));
    // By time the tickets run 4 (0700), 2 (0815), 1 (0930), 3 (1010). Ticket 3 is last and carries
    // the full running volume, 4 x 6.00 = 24.00.
    EXPECT_EQ(num(4, "NUGE1"), 1);
    EXPECT_EQ(num(2, "NUGE1"), 2);
    EXPECT_EQ(num(1, "NUGE1"), 3);
    EXPECT_EQ(num(3, "NUGE1"), 4);
    EXPECT_EQ(money(3, "NUGE2"), "24.00");
    EXPECT_EQ(num(6, "NUGE1"), 5);
  }
}

}  // namespace
