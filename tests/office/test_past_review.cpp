// The past-days review's collection, totals, orders and row copy over day files written by code.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "common/report_fixture.h"
#include "common/station_fixture.h"
#include "core/areas.h"
#include "data/layouts.h"
#include "data/load_step.h"
#include "office/past_review.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;
using keld::office::ReviewRange;
using keldtest::fixture_ticket;

// The dereference assumes that `make` accepts the date. The test of impossible dates therefore
// fills `ReviewRange` with plain numbers and does not go through this helper.
xbase::Date day(int y, int m, int d) { return *xbase::Date::make(y, m, d); }

// The aggregate takes six numbers in order: year, month and day of the start, then the same of the
// end. Swapping the arguments gives a range that runs backwards, which the review accepts as an
// empty one.
ReviewRange range(const xbase::Date& a, const xbase::Date& b) {
  return {a.year, a.month, a.day, b.year, b.month, b.day};
}

// Each test writes day files under `plant`, reviews a range through `station`, then reads the two
// copies from the station's areas and the totals from its state. Tests that need to look between
// the stages call plan, collect and install themselves instead of `review`.
class PastReview : public keldtest::StationTest {
 protected:
  PastReview() {
    // These prefixes, backslash included, are what the missing-file note shows, as in
    // "sodbf\SO240302.DBF". The day log names the same folder with a forward slash.
    station->state.day_files.PATH_YEDBF = "yedbf\\";
    station->state.day_files.PATH_SODBF = "sodbf\\";
  }
  // Both files of the day come from one ticket list, so the schedule's CH can be checked against
  // the tickets' volumes: tickets of 6.00, 5.00 and 7.00 must give a TOT_CH of 18.00.
  void write_day(const xbase::Date& d, const std::vector<keldtest::FixtureTicket>& tickets) {
    keldtest::write_fixture_tickets(plant, d, tickets);
    keldtest::write_fixture_schedule(plant, d, tickets);
  }
  void remove_day(const xbase::Date& d) {
    fs::remove(station->paths().day_path(keld::DayFile::Tickets, d));
    fs::remove(station->paths().day_path(keld::DayFile::Schedule, d));
  }
  // The table is looked up in the areas at each call, so after another review a test reads the
  // copy that is installed now.
  xbase::Table& schedule() { return station->areas.at(keld::area::kScheduleCopy); }
  xbase::Table& tickets() { return station->areas.at(keld::area::kTicketCopy); }
  // A field of every row of a copy, in its current order.
  static std::vector<std::string> column(xbase::Table& t, const char* field) {
    // The walk follows the active order, not the record numbers, and leaves the table at its end.
    // A test that needs a current row afterwards has to go to it again.
    std::vector<std::string> out;
    for (t.go_top(); !t.eof(); t.skip()) out.push_back(t.trimmed(field));
    return out;
  }
  // This is the whole review in one synchronous call: on return the copies and totals are in place
  // and the replaced copies are already removed. The result is the message line, empty when every
  // day had its files.
  QString review(const ReviewRange& r) { return keld::office::run_review(*station, r); }
};

// One damaged day file refused the whole range and left the previous totals on screen; a
// volume stored as asterisks went to the hand-off as "LUBE_TOTAL=*". A damaged day now costs its
// own rows and is named; an unreadable value counts as 0 and is named once, with its file, record
// and field, in the message line and the day log.
TEST_F(PastReview, ADamagedDayCostsItsOwnRowsAndAnUnreadableVolumeCountsAsZero) {
  keld::form_day_names(*station, station->today());
  write_day(day(2024, 12, 1), {fixture_ticket(1, 1, "0012", "100001", "6.00"),
                               fixture_ticket(2, 2, "0034", "200001", "5.00")});
  write_day(day(2024, 12, 2), {fixture_ticket(1, 1, "0012", "100001", "4.00")});
  write_day(day(2024, 12, 3), {fixture_ticket(1, 1, "0012", "100001", "7.00"),
                               fixture_ticket(2, 1, "0012", "100001", "2.00")});
  const fs::path so2 = station->paths().day_path(keld::DayFile::Tickets, day(2024, 12, 2));
  // Twenty bytes is less than the 32-byte header of a DBF, so the file exists but cannot be
  // opened. That is a different case from a missing day, which gives the "no file" note.
  fs::resize_file(so2, 20);
  const fs::path so3 = station->paths().day_path(keld::DayFile::Tickets, day(2024, 12, 3));
  // A numeric field full of asterisks is how xBase marks a number too wide for its field. Here it
  // replaces the 2.00 of the day's second ticket.
  keldtest::poke_field(so3, 2, "LUBE", "*******");
  const fs::path ye3 = station->paths().day_path(keld::DayFile::Schedule, day(2024, 12, 3));
  keldtest::poke_field(ye3, 1, "CH", "ABCD");

  review(range(day(2024, 12, 1), day(2024, 12, 3)));
  // Day 2's tickets are out, its schedule in; day 3's CH of ABCD counts as 0.
  const keld::ReportTotals& t = station->state.report_totals;
  // Day 1 gives 6.00 + 5.00, day 2 gives 4.00 from its intact schedule, and the only schedule row
  // of day 3 gives 0, which makes 15.00. Losing a ticket file does not take the same day's
  // schedule out of the totals.
  EXPECT_EQ(t.TOT_CH.to_string(2), "15.00");
  // Day 1 and day 3 each bring tickets 1 and 2. The ticket with the unreadable volume stays in the
  // copy, since only its value counts as 0.
  EXPECT_EQ(column(tickets(), "CONO"), (std::vector<std::string>{"1", "1", "2", "2"}));
  const std::string log = keldtest::read_bytes(plant / "sedbf" / "SE261226.TXT");
  const auto told = [&](const std::string& text) {
    // The log is in code page 949, so the expected text is converted before the byte search, and
    // the log is turned back to UTF-8 only for the failure output.
    const std::string cp = xbase::cp949(text);
    std::size_t n = 0;
    for (std::size_t at = log.find(cp); at != std::string::npos; at = log.find(cp, at + 1)) ++n;
    return n;
  };
  // A count of exactly one matters as much as the text: a value that is read more than once during
  // a review must still be reported a single time.
  EXPECT_EQ(told("sodbf/SO241202.DBF 을 읽을 수 없습니다"), 1u) << xbase::utf8(log);
  EXPECT_EQ(told("yedbf/YE241203.DBF 레코드 1 필드 CH 의 값을 읽을 수 없습니다: 0 으로 셉니다"), 1u)
      << xbase::utf8(log);
  EXPECT_EQ(told("sodbf/SO241203.DBF 레코드 2 필드 LUBE 의 값을 읽을 수 없습니다: 0 으로 셉니다"),
            1u)
      << xbase::utf8(log);

  // The hand-off counts it as 0 too, and names the copy's row once.
  const auto handoff = keld::office::dorvo_handoff(*station, 1);
  std::ifstream ini(handoff.ini);
  const std::string text((std::istreambuf_iterator<char>(ini)), {});
  // The hand-off adds tickets, not schedule rows: 6.00 + 5.00 of day 1 and 7.00 of day 3, with the
  // asterisks as 0, make 18.00. The 4.00 of day 2 is absent because its ticket file could not be
  // read.
  EXPECT_NE(text.find("LUBE_TOTAL=18.00\r\n"), std::string::npos) << text;
  EXPECT_EQ(station->state.report_totals.LUBE_TOTAL.to_string(2), "18.00");
  const std::string once = keldtest::read_bytes(plant / "sedbf" / "SE261226.TXT");
  keld::office::dorvo_handoff(*station, 1);
  const std::string again = keldtest::read_bytes(plant / "sedbf" / "SE261226.TXT");
  // Comparing the whole log shows that a second hand-off over the same copy adds no line at all.
  // The warning from the first one names the copy, IM_SONG.DBF, and not the day file the row came
  // from.
  EXPECT_EQ(again, once);
  EXPECT_NE(xbase::utf8(again).find("IM_SONG.DBF 레코드"), std::string::npos) << xbase::utf8(again);

  // A second review of the same range names nothing again.
  const std::size_t before = again.size();
  review(range(day(2024, 12, 1), day(2024, 12, 3)));
  EXPECT_EQ(keldtest::read_bytes(plant / "sedbf" / "SE261226.TXT").size(), before);
}

TEST_F(PastReview, AMissingMiddleDayIsSkippedAndTheRowsStandBySchedule) {
  write_day(day(2024, 3, 1), {fixture_ticket(1, 1, "0012", "100001", "6.00"),
                              fixture_ticket(2, 2, "0034", "200001", "5.00")});
  write_day(day(2024, 3, 3), {fixture_ticket(1, 1, "0012", "100001", "7.00")});
  const QString note = review(range(day(2024, 3, 1), day(2024, 3, 3)));

  // Both files of 2 March are missing, but the note names only the ticket file.
  EXPECT_EQ(note.toStdString(), "sodbf\\SO240302.DBF화일이 없습니다.");
  // Code 1 of day 1 (6 m3 shipped) before code 1 of day 3 (7 m3), then code 2.
  EXPECT_EQ(column(schedule(), "CODE"), (std::vector<std::string>{"1", "1", "2"}));
  EXPECT_EQ(column(schedule(), "CH"), (std::vector<std::string>{"6.00", "7.00", "5.00"}));
  const keld::ReportTotals& t = station->state.report_totals;
  // The three schedule rows plan 90.00 and ship 6.00 + 7.00 + 5.00 = 18.00, so 72.00 remains and
  // the rate is 18 / 90 = 20.0, padded to five characters.
  EXPECT_EQ(t.TOT_YE.to_string(2), "90.00");
  EXPECT_EQ(t.TOT_CH.to_string(2), "18.00");
  EXPECT_EQ(t.TOT_JAN.to_string(2), "72.00");
  EXPECT_EQ(keld::office::rate_text(t.TOT_YE, t.TOT_CH), " 20.0");
  // Order 1 by ticket number: the first tickets of both days together, day 1 first.
  EXPECT_EQ(column(tickets(), "CONO"), (std::vector<std::string>{"1", "1", "2"}));
  EXPECT_EQ(column(tickets(), "LUBE"), (std::vector<std::string>{"6.00", "7.00", "5.00"}));
  // After a review the ticket copy stands in ticket-number order with SO_POS on record 1, and the
  // day-file state holds the range's two ends as yyyymmdd text.
  EXPECT_EQ(tickets().order(), "A_IDX");
  EXPECT_EQ(station->state.picker_protocol.SO_POS, 1u);
  EXPECT_EQ(station->state.day_files.START_DATE, "20240301");
  EXPECT_EQ(station->state.day_files.END_DATE, "20240303");
}

// A range longer than the batches read at once: the copies hold the days in day order, the last
// missing day is the one named, and the totals are the range's.
TEST_F(PastReview, ALongRangeIsCopiedInDayOrderWhateverTheWorkers) {
  const xbase::Date first = day(2024, 1, 1);
  std::vector<std::string> want;
  long long volume = 0;
  for (int i = 0; i < 100; ++i) {
    // Counted from 1 January 2024, these are 11 February and 18 March. With two gaps the test can
    // tell that the note keeps the later one.
    if (i == 41 || i == 77) continue;  // no files those days
    // The volume identifies its day: day 0 gives 1.10, day 10 gives 2.20, and a value comes back
    // only after 90 days. Neighbouring days that changed places would therefore show up in the
    // comparison.
    const std::string m3 = std::to_string(1 + i % 9) + "." + std::to_string(10 + i % 90);
    write_day(first.add_days(i), {fixture_ticket(1, 1, "0012", "100001", m3.c_str())});
    want.push_back(m3);
    // This is the same volume in hundredths, for day 10 2 * 100 + 10 + 10 = 220, so the expected
    // total is summed in integers without rounding.
    volume += (1 + i % 9) * 100 + 10 + i % 90;
  }
  const QString note = review(range(first, first.add_days(99)));
  EXPECT_EQ(note.toStdString(), "sodbf\\SO" + first.add_days(77).yymmdd() + ".DBF화일이 없습니다.");
  for (xbase::Table* t : {&tickets(), &schedule()}) {
    std::vector<std::string> got;
    // Going by record number checks the physical order in which the days were appended. A walk in
    // the active order could hide days written in the wrong sequence.
    for (std::uint32_t r = 1; r <= t->reccount(); ++r) {
      t->go(r);
      got.push_back(t->trimmed(t == &tickets() ? "LUBE" : "CH"));
    }
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(station->state.report_totals.TOT_CH, xbase::Decimal::from_units(volume, 2));
}

// A day file of an older structure (narrower fields) is copied field by field: numbers moved
// into the wider fields, as stored or read again where they are not plainly right-aligned, texts
// kept whole.
TEST_F(PastReview, ADayOfAnOlderStructureIsCopiedFieldByField) {
  const xbase::Date d = day(2024, 3, 1);
  write_day(d, {fixture_ticket(1, 1, "0012", "100001", "6.00")});
  const std::string path = station->paths().day_path(keld::DayFile::Tickets, d).string();
  // Only the ticket file is replaced by one of the older structure. The schedule written just
  // above stays in the current layout, so the range mixes both.
  fs::remove(path);
  xbase::Table::create(path, {xbase::N("CONO", 3), xbase::N("CODE", 2), xbase::C("SAHO", 8),
                              xbase::N("LUBE", 5, 2), xbase::N("CHEK", 1)});
  {
    // The block ends before the review starts, which closes the exclusively opened table so that
    // the collection can open the file.
    xbase::Session s;
    xbase::Table t = xbase::Table::open(s, path, xbase::Mode::Exclusive);
    // Four Hangul syllables take eight bytes in code page 949 and fill SAHO to its last byte, so a
    // copy that cut or shifted the text by one byte would show.
    t.append({{"CONO", 1}, {"CODE", 1}, {"SAHO", xbase::cp949("한빛건설")}, {"LUBE", "6.00"}});
    t.append({{"CONO", 2}, {"CODE", 1}, {"SAHO", "ABC"}, {"LUBE", "12.5"}});
    // A left-aligned number, as another program may leave it, and one that did not fit.
    std::string raw = t.raw_record();
    t.append({{"CONO", 3}, {"CODE", 1}});
    raw = t.raw_record();
    // The offset skips the deletion mark (1 byte), CONO (3), CODE (2) and SAHO (8), so LUBE
    // occupies bytes 14 to 18 of the raw record. The replacement must be exactly five bytes long,
    // or the record would change its length.
    raw.replace(1 + 3 + 2 + 8, 5, "7.5  ");
    t.write_raw_record(raw);
    t.append({{"CONO", 4}, {"CODE", 1}});
    raw = t.raw_record();
    raw.replace(1 + 3 + 2 + 8, 5, "*****");
    t.write_raw_record(raw);
  }
  review(range(d, d));
  xbase::Table& c = tickets();
  std::vector<std::string> lube, saho;
  for (std::uint32_t r = 1; r <= c.reccount(); ++r) {
    c.go(r);
    // The volume is read as the raw field with its padding, because alignment is what is being
    // checked. A trimmed or numeric read would make "7.5  " and "   7.50" look alike.
    lube.push_back(std::string(c.view(c.field_index("LUBE"))));
    saho.push_back(c.trimmed("SAHO"));
  }
  const int width = keld::data::songjang_layout()[std::size_t(c.field_index("LUBE"))].length;
  const auto right = [&](const char* v) { return std::string(width - std::strlen(v), ' ') + v; };
  // 12.5 and the left-aligned 7.5 arrive right-aligned with two decimals. Asterisks are widened to
  // fill the new field and not turned into 0, so the copy still shows that the value was
  // unreadable.
  EXPECT_EQ(lube, (std::vector<std::string>{right("6.00"), right("12.50"), right("7.50"),
                                            std::string(width, '*')}));
  EXPECT_EQ(saho, (std::vector<std::string>{xbase::cp949("한빛건설"), "ABC", "", ""}));
}

TEST_F(PastReview, TheOrdersBuiltWithTheCollectionListTheRowsAsTheCopiesDo) {
  write_day(day(2024, 3, 1), {fixture_ticket(3, 2, "0034", "200001", "3.00"),
                              fixture_ticket(1, 1, "0012", "100001", "6.00")});
  write_day(day(2024, 3, 2), {fixture_ticket(2, 1, "0012", "100001", "7.00"),
                              fixture_ticket(1, 2, "0034", "200001", "5.00")});
  const auto plan = keld::office::plan_review(*station, range(day(2024, 3, 1), day(2024, 3, 2)));
  ASSERT_TRUE(plan);
  // Collecting takes only the plan, not the station, and hands back files and orders that are not
  // yet in use. The station's tables change only when the result is installed.
  const auto done = keld::office::collect_review(*plan);
  ASSERT_TRUE(done && done->ticket_order && done->schedule_order);
  const std::vector<std::uint32_t> tickets_listed = done->ticket_order->listing;
  const std::vector<std::uint32_t> schedule_listed = done->schedule_order->listing;
  keld::office::install_review(*station, *done);
  // Each copy walked in its installed order, and the same copy's order built afresh.
  const auto walk = [](xbase::Table& t) {
    std::vector<std::uint32_t> out;
    for (t.go_top(); !t.eof(); t.skip()) out.push_back(t.recno());
    return out;
  };
  // Records 1 and 2 are tickets 3 and 1 of day 1, records 3 and 4 are tickets 2 and 1 of day 2. By
  // ticket number that lists 2, 4, 3, 1, with the earlier record first where numbers are equal.
  EXPECT_EQ(tickets_listed, (std::vector<std::uint32_t>{2, 4, 3, 1}));
  EXPECT_EQ(walk(tickets()), tickets_listed);
  EXPECT_EQ(walk(schedule()), schedule_listed);
  // Reindexing builds the orders again from the rows. If the orders prepared by the collection
  // broke ties differently, the rows would jump at the first rebuild.
  tickets().reindex();
  schedule().reindex();
  EXPECT_EQ(walk(tickets()), tickets_listed);
  EXPECT_EQ(walk(schedule()), schedule_listed);
  EXPECT_EQ(schedule_listed.size(), schedule().reccount());
}

TEST_F(PastReview, AReplacedCopyStaysAsideUntilRemovedAndALeftoverGoesWithTheNextCollection) {
  write_day(day(2024, 3, 1), {fixture_ticket(1, 1, "0012", "100001", "6.00")});
  write_day(day(2024, 3, 2), {fixture_ticket(1, 1, "0012", "100001", "4.00"),
                              fixture_ticket(2, 1, "0012", "100001", "4.00")});
  // The first review leaves a one-row copy in place, so the install below has something to
  // replace.
  review(range(day(2024, 3, 1), day(2024, 3, 1)));
  const auto plan = keld::office::plan_review(*station, range(day(2024, 3, 1), day(2024, 3, 2)));
  ASSERT_TRUE(plan);
  const std::string old_tickets = keld::office::retired_name(plan->ticket_copy);
  const std::string old_schedule = keld::office::retired_name(plan->schedule_copy);
  EXPECT_FALSE(fs::exists(old_tickets));  // the synchronous review removed its own

  const auto done = keld::office::collect_review(*plan);
  ASSERT_TRUE(done);
  const std::vector<std::string> retired = keld::office::install_review(*station, *done);
  // The names are compared as sets, because the sequence in which the two replaced files are
  // returned does not matter. Installing only moves them aside; deleting them is the caller's
  // step, through `remove_retired`.
  EXPECT_EQ(std::set<std::string>(retired.begin(), retired.end()),
            (std::set<std::string>{old_tickets, old_schedule}));
  EXPECT_EQ(tickets().reccount(), 3u);
  {
    // Aside is the copy that was replaced, whole, not the new one.
    xbase::Session s;
    xbase::Table old = xbase::Table::open(s, old_tickets, xbase::Mode::Shared);
    EXPECT_EQ(old.reccount(), 1u);
  }
  keld::office::remove_retired(retired);
  EXPECT_FALSE(fs::exists(old_tickets));
  EXPECT_FALSE(fs::exists(old_schedule));
  EXPECT_TRUE(fs::exists(plan->ticket_copy));

  // A result dropped for a newer range goes aside at once under a name of its own, so the next
  // collection writes its new files under the usual names while the old ones are removed.
  const auto dropped = keld::office::collect_review(*plan);
  ASSERT_TRUE(dropped);
  const std::vector<std::string> aside = keld::office::set_aside_review(*dropped, 7);
  ASSERT_EQ(aside.size(), 2u);
  EXPECT_FALSE(fs::exists(dropped->ticket_file));
  EXPECT_FALSE(fs::exists(dropped->schedule_file));
  EXPECT_NE(aside[0], aside[1]);
  // The files were moved by the first call, so a second call with another number cannot return the
  // same pair of names.
  EXPECT_NE(keld::office::set_aside_review(*dropped, 8), aside);  // nothing left to move
  const auto next = keld::office::collect_review(*plan);
  ASSERT_TRUE(next);
  // The removal runs after the next collection has written its files. It must delete the dropped
  // result under its own names and leave the new files alone.
  keld::office::remove_retired(aside);
  EXPECT_TRUE(fs::exists(next->ticket_file));
  EXPECT_FALSE(fs::exists(aside[1]));
  keld::office::discard_review(*next);

  // A copy left aside by a run that ended first is removed by the next collection's worker.
  std::ofstream(old_tickets) << "left over";
  const auto again = keld::office::collect_review(*plan);
  ASSERT_TRUE(again);
  EXPECT_FALSE(fs::exists(old_tickets));
  keld::office::remove_retired(keld::office::install_review(*station, *again));
  EXPECT_EQ(tickets().reccount(), 3u);
}

TEST_F(PastReview, DeletedAndReturnedTicketsNeverAppearTheOtherStatesDo) {
  // There is one ticket for each CHEK from 0 to 6, and an eighth with CHEK 0 that carries the DBF
  // deletion mark.
  std::vector<keldtest::FixtureTicket> day_tickets;
  for (int chek = 0; chek <= 6; ++chek)
    day_tickets.push_back(fixture_ticket(chek + 1, 1, "0012", "100001", "1.00", chek));
  keldtest::FixtureTicket marked = fixture_ticket(8, 1, "0012", "100001", "1.00");
  marked.deleted = true;
  day_tickets.push_back(marked);
  write_day(day(2024, 3, 5), day_tickets);
  review(range(day(2024, 3, 5), day(2024, 3, 5)));
  // CHEK 1 and 5 are left out. The single "0" shows that the marked record is left out too, since
  // its CHEK alone would have let it in.
  EXPECT_EQ(column(tickets(), "CHEK"), (std::vector<std::string>{"0", "2", "3", "4", "6"}));
}

TEST_F(PastReview, ADayFileOfAnOlderStructureIsCopiedByFieldName) {
  // An older ticket file: fewer fields, a narrower volume, a longer customer code.
  const std::string path =
      station->paths().day_path(keld::DayFile::Tickets, day(2024, 3, 7)).string();
  xbase::Table::create(path, {xbase::N("CONO", 4), xbase::C("SCODE", 12), xbase::N("LUBE", 6, 1),
                              xbase::N("CHEK", 1), xbase::C("EXTRA", 3)});
  {
    xbase::Table t = xbase::Table::open(session, path, xbase::Mode::Exclusive);
    t.append({{"CONO", 7}, {"SCODE", "100001"}, {"LUBE", *xbase::Decimal::parse("6.5")}});
    // CHEK 1 keeps this row out of the copy. The row before it leaves CHEK blank, and a blank
    // counts as an ordinary ticket.
    t.append({{"CONO", 8}, {"SCODE", "200001"}, {"LUBE", 3}, {"CHEK", 1}});
  }
  // No schedule file exists for this day, and its tickets are collected all the same.
  review(range(day(2024, 3, 7), day(2024, 3, 7)));
  ASSERT_EQ(tickets().reccount(), 1u);
  tickets().go_top();
  EXPECT_EQ(tickets().trimmed("CONO"), "7");
  EXPECT_EQ(tickets().trimmed("SCODE"), "100001");
  EXPECT_EQ(tickets().num("LUBE").to_string(2), "6.50");
  // A field the older file does not have stays blank in the copy.
  EXPECT_EQ(tickets().trimmed("CNO"), "");
}

TEST_F(PastReview, TheDaysOfARangeAcrossMonthAndYearEnds) {
  // The ranges cross a year end, the end of February in a leap year and in a common year, and the
  // last one runs backwards. Planning needs no files on disk, so the names can be checked before
  // any day is written.
  struct Case {
    xbase::Date from, to;
    std::vector<std::string> names;
  } cases[] = {
      {day(2024, 12, 30),
       day(2025, 1, 2),
       {"sodbf\\SO241230.DBF", "sodbf\\SO241231.DBF", "sodbf\\SO250101.DBF",
        "sodbf\\SO250102.DBF"}},
      {day(2024, 2, 28),
       day(2024, 3, 1),
       {"sodbf\\SO240228.DBF", "sodbf\\SO240229.DBF", "sodbf\\SO240301.DBF"}},
      {day(2023, 2, 28), day(2023, 3, 1), {"sodbf\\SO230228.DBF", "sodbf\\SO230301.DBF"}},
      {day(2024, 3, 2), day(2024, 3, 1), {}},
  };
  for (const Case& c : cases) {
    const auto plan = keld::office::plan_review(*station, range(c.from, c.to));
    // A backwards range still gives a plan, one without days. An empty plan result is kept for
    // dates that cannot exist.
    ASSERT_TRUE(plan);
    std::vector<std::string> names;
    for (const auto& d : plan->days) names.push_back(d.ticket_name);
    EXPECT_EQ(names, c.names) << c.from.yyyymmdd();
  }
  // And the collection reads exactly those files: one ticket per day, numbered by its day.
  for (const xbase::Date& d : {day(2024, 12, 29), day(2024, 12, 30), day(2024, 12, 31),
                               day(2025, 1, 1), day(2025, 1, 2), day(2025, 1, 3)})
    write_day(d, {fixture_ticket(d.day, 1, "0012", "100001", "1.00")});
  EXPECT_EQ(review(range(day(2024, 12, 30), day(2025, 1, 2))), "");
  std::multiset<std::string> conos;
  for (const std::string& c : column(tickets(), "CONO")) conos.insert(c);
  EXPECT_EQ(conos, (std::multiset<std::string>{"1", "2", "30", "31"}));
}

TEST_F(PastReview, AnEndBeforeTheStartCollectsNothing) {
  // A normal review comes first, so rows or totals left over from it would be noticed after the
  // empty one.
  write_day(day(2024, 3, 1), {fixture_ticket(1, 1, "0012", "100001", "6.00")});
  review(range(day(2024, 3, 1), day(2024, 3, 1)));
  ASSERT_EQ(tickets().reccount(), 1u);
  ASSERT_EQ(tickets().trimmed("CONO"), "1");

  review(range(day(2024, 3, 2), day(2024, 3, 1)));
  EXPECT_EQ(schedule().reccount(), 0u);
  EXPECT_TRUE(station->state.report_totals.TOT_YE.is_zero());
  EXPECT_TRUE(station->state.report_totals.TOT_CH.is_zero());
  // With nothing planned the rate is zero text and no division takes place.
  EXPECT_EQ(keld::office::rate_text(station->state.report_totals.TOT_YE,
                                    station->state.report_totals.TOT_CH),
            "  0.0");
  ASSERT_EQ(tickets().reccount(), 1u);  // the one blank row
  tickets().go_top();
  EXPECT_EQ(tickets().trimmed("CONO"), "");
  EXPECT_EQ(tickets().trimmed("SCODE"), "");
}

TEST_F(PastReview, ADateThatCannotExistIsRefusedAndThePreviousCopiesStay) {
  write_day(day(2024, 3, 1), {fixture_ticket(1, 1, "0012", "100001", "6.00")});
  review(range(day(2024, 3, 1), day(2024, 3, 1)));
  // The four cases are month 13, 31 April as the end, 29 February of a common year, and month 0.
  // Either end alone is enough to refuse the range, and a refusal touches neither the stored dates
  // nor the copies.
  const ReviewRange bad[] = {{2024, 13, 1, 2024, 13, 1},
                             {2024, 3, 1, 2024, 4, 31},
                             {2023, 2, 29, 2023, 3, 1},
                             {2024, 0, 1, 2024, 3, 1}};
  for (const ReviewRange& r : bad) {
    EXPECT_EQ(review(r).toStdString(), "날짜를 확인하세요.");
    EXPECT_EQ(station->state.day_files.START_DATE, "20240301");
    EXPECT_EQ(schedule().reccount(), 1u);
    EXPECT_EQ(tickets().reccount(), 1u);
  }
}

TEST_F(PastReview, OpeningOnADayWithoutFilesShowsTheTicketFilesNote) {
  // Opening offers the station's current day as the range. No files were written for it, so the
  // review ends like an empty one: no schedule rows and a single blank ticket row.
  const ReviewRange today = keld::office::open_review(*station);
  const std::string ymd = station->today().yymmdd();
  EXPECT_EQ(review(today).toStdString(), "sodbf\\SO" + ymd + ".DBF화일이 없습니다.");
  EXPECT_EQ(station->state.day_files.START_DATE, station->today().yyyymmdd());
  EXPECT_TRUE(station->state.report_totals.TOT_YE.is_zero());
  EXPECT_EQ(schedule().reccount(), 0u);
  EXPECT_EQ(tickets().reccount(), 1u);
}

TEST_F(PastReview, ALeftStartBoxCopiesIntoItsEndBoxOnly) {
  ReviewRange r{2024, 3, 15, 2024, 3, 15};
  // The second argument picks the box: 0 is the year, 1 the month, 2 the day.
  r.DD1 = 1;
  keld::office::copy_start_to_end(r, 2);
  EXPECT_EQ(r.DD2, 1);
  r.MM1 = 2;
  keld::office::copy_start_to_end(r, 2);  // the day box does not carry the month
  EXPECT_EQ(r.MM2, 3);
  keld::office::copy_start_to_end(r, 1);
  EXPECT_EQ(r.MM2, 2);
  r.YY1 = 2023;
  keld::office::copy_start_to_end(r, 0);
  EXPECT_EQ(r.YY2, 2023);
}

TEST(PastReviewRate, OneDecimalInFiveCharacters) {
  // 20 of 30 rounds to 66.7, and 0.01 of 8 is 0.125, shown as 0.1. A plan of zero or less gives
  // 0.0. When the text outgrows five characters the decimal goes first (2000), and 200000, which
  // does not fit even then, becomes asterisks.
  struct Case {
    const char *ye, *ch, *text;
  } cases[] = {
      {"30", "20", " 66.7"},   {"90", "17", " 18.9"},  {"30", "30", "100.0"},
      {"0", "0", "  0.0"},     {"0", "5", "  0.0"},    {"-3", "1", "  0.0"},
      {"3", "0.001", "  0.0"}, {"8", "0.01", "  0.1"}, {"1", "20", " 2000"},
      {"1", "2000", "*****"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keld::office::rate_text(*xbase::Decimal::parse(c.ye), *xbase::Decimal::parse(c.ch)),
              c.text)
        << c.ye << " " << c.ch;
}

TEST_F(PastReview, AHeaderSortJumpsToTheFirstRowAndTicketNumberKeepsTheCurrentOne) {
  write_day(day(2024, 3, 1), {fixture_ticket(1, 1, "0012", "100001", "6.00"),
                              fixture_ticket(2, 2, "0034", "200001", "0.50"),
                              fixture_ticket(3, 2, "0034", "200001", "3.00")});
  review(range(day(2024, 3, 1), day(2024, 3, 1)));
  // The cursor is put on record 3, which is first in neither order, so a jump to the first row can
  // be told from a cursor that stayed.
  tickets().go_bottom();
  station->state.picker_protocol.SO_POS = tickets().recno();

  // The return value is the column that was sorted before, here 1 and 11 at the next call, while
  // `old_colm` takes the new one. Columns count from 1, so column 11 is entry 10 of
  // `ticket_columns`.
  EXPECT_EQ(keld::office::sort_tickets(*station, 11), 1);  // "출하량"
  EXPECT_EQ(tickets().trimmed("LUBE"), "0.50");
  EXPECT_EQ(station->state.picker_protocol.SO_POS, 2u);
  EXPECT_EQ(station->state.grid_cursors.old_colm, 11);
  EXPECT_EQ(column(tickets(), "LUBE"), (std::vector<std::string>{"0.50", "3.00", "6.00"}));
  // Listing the column has run the table to its end, so the record is selected again before the
  // next sort.
  tickets().go(2);

  EXPECT_EQ(keld::office::sort_tickets(*station, 1), 11);  // "송장No"
  // Ticket 1 would be the first row by number, yet the cursor stays on record 2: only the other
  // sort moved it to the top.
  EXPECT_EQ(station->state.picker_protocol.SO_POS, 2u);
  EXPECT_EQ(tickets().recno(), 2u);
  EXPECT_EQ(station->state.grid_cursors.old_colm, 1);
  EXPECT_EQ(keld::office::ticket_columns()[10].header, std::string("출하량"));
}

TEST_F(PastReview, TheListingOfACopyIsItsOrderAfterSortsAndCopiedRows) {
  write_day(day(2024, 3, 1), {fixture_ticket(1, 1, "0012", "100001", "6.00"),
                              fixture_ticket(2, 1, "0034", "100001", "0.50"),
                              fixture_ticket(3, 2, "0012", "200001", "3.00")});
  write_day(day(2024, 3, 2), {fixture_ticket(1, 2, "0056", "200001", "4.00")});
  review(range(day(2024, 3, 1), day(2024, 3, 2)));
  const auto walk = [&] {
    std::vector<std::uint32_t> out;
    for (tickets().go_top(); !tickets().eof(); tickets().skip()) out.push_back(tickets().recno());
    return out;
  };
  // Record 4 is ticket 1 of the second day, so by number it comes right after record 1.
  EXPECT_EQ(keld::office::copy_listing(tickets()), (std::vector<std::uint32_t>{1, 4, 2, 3}));
  // Each pass appends one more copy of record 2, so the four rows become seven. The listing has to
  // place the new row where the active order puts it, not at the end.
  for (int n : {11, 8, 1}) {
    keld::office::sort_tickets(*station, n);
    tickets().go(2);  // the 0.50 m3 ticket, copied into each order
    station->state.picker_protocol.SO_POS = 2;
    keld::office::copy_ticket_row(*station);
    const std::vector<std::uint32_t> listed = keld::office::copy_listing(tickets());
    EXPECT_EQ(listed, walk()) << n;
    EXPECT_EQ(listed.size(), tickets().reccount()) << n;
  }
  // Without an order the listing is simply the record numbers, 1 to 7.
  tickets().set_order("");
  EXPECT_EQ(keld::office::copy_listing(tickets()),
            (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(PastReview, ACopiedRowCountsAndCarriesEveryValue) {
  struct Case {
    int rows;
    const char* message;
  } cases[] = {{10, "총 11 건"}, {1233, "총 1,234 건"}};
  // The second case writes the same day again with 1233 tickets, and its review replaces the copy
  // of the first. One added row makes 1,234, which brings the thousands separator into the
  // message.
  for (const Case& c : cases) {
    std::vector<keldtest::FixtureTicket> list;
    for (int i = 1; i <= c.rows; ++i)
      list.push_back(fixture_ticket(i, 1 + i % 7, i % 2 ? "0012" : "0034", "100001", "2.00"));
    write_day(day(2024, 3, 1), list);
    review(range(day(2024, 3, 1), day(2024, 3, 1)));
    tickets().go(3);
    station->state.picker_protocol.SO_POS = 3;
    // The raw record holds every field and the deletion mark, so one comparison covers them all,
    // including fields this test does not name.
    const std::string source = tickets().raw_record();
    EXPECT_EQ(keld::office::copy_ticket_row(*station).toStdString(), c.message);
    const std::uint32_t added = static_cast<std::uint32_t>(c.rows) + 1;
    EXPECT_EQ(station->state.picker_protocol.SO_POS, added);
    tickets().go(added);
    EXPECT_EQ(tickets().raw_record(), source);
  }
}

TEST_F(PastReview, ACancelledCollectionLeavesThePreviousCopiesAndTotals) {
  write_day(day(2024, 3, 1), {fixture_ticket(1, 1, "0012", "100001", "6.00")});
  write_day(day(2024, 3, 2), {fixture_ticket(1, 1, "0012", "100001", "4.00"),
                              fixture_ticket(2, 1, "0012", "100001", "4.00")});
  review(range(day(2024, 3, 1), day(2024, 3, 1)));
  const auto plan = keld::office::plan_review(*station, range(day(2024, 3, 1), day(2024, 3, 2)));
  ASSERT_TRUE(plan);
  std::atomic<bool> cancel{false};
  int steps = 0;
  keld::office::ReviewProgress progress;
  progress.cancel = &cancel;
  progress.step = [&](int done, int total) {
    ++steps;
    // Two days with a ticket file and a schedule file each make four steps.
    EXPECT_EQ(total, 4);
    if (done == 3) cancel = true;
  };
  EXPECT_FALSE(keld::office::collect_review(*plan, progress));
  // Cancelling inside the third step stops the collection before a fourth. The result is empty and
  // the unfinished ".new" files are gone, so nothing could be installed by mistake.
  EXPECT_EQ(steps, 3);
  EXPECT_FALSE(fs::exists(plan->ticket_copy + ".new"));
  EXPECT_FALSE(fs::exists(plan->schedule_copy + ".new"));
  EXPECT_EQ(tickets().reccount(), 1u);
  EXPECT_EQ(schedule().reccount(), 1u);
  EXPECT_EQ(station->state.report_totals.TOT_CH.to_string(2), "6.00");

  cancel = false;
  // The callback is cleared because it would set the cancel flag again at the third step.
  progress.step = {};
  const auto done = keld::office::collect_review(*plan, progress);
  ASSERT_TRUE(done);
  keld::office::install_review(*station, *done);
  EXPECT_EQ(tickets().reccount(), 3u);
  // The same plan is still usable after a cancelled run: 6.00 + 4.00 + 4.00 = 14.00.
  EXPECT_EQ(station->state.report_totals.TOT_CH.to_string(2), "14.00");
}

TEST_F(PastReview, TheHandOffButtonsFollowTheSettingAndTheUnits) {
  // `dDONG` must be "Y" for any button to show, and `BPan` "2" then adds the second unit. With "N"
  // or an empty setting the value of `BPan` makes no difference.
  struct Case {
    const char *dDONG, *BPan;
    bool unit1, unit2;
  } cases[] = {{"Y", "1", true, false},
               {"Y", "2", true, true},
               {"N", "2", false, false},
               {"", "1", false, false}};
  for (const Case& c : cases) {
    station->state.station_config.dDONG = c.dDONG;
    station->state.station_config.BPan = c.BPan;
    const auto b = keld::office::dorvo_buttons(*station);
    EXPECT_EQ(b.unit1, c.unit1) << c.dDONG << c.BPan;
    EXPECT_EQ(b.unit2, c.unit2) << c.dDONG << c.BPan;
  }
}

TEST_F(PastReview, TheUnitHandOffGroupsByCustomerSiteAndTruckWithTheCopiedRow) {
  write_day(day(2024, 3, 1), {fixture_ticket(1, 1, "0012", "100001", "6.00"),
                              fixture_ticket(2, 1, "0012", "100001", "5.00"),
                              fixture_ticket(3, 2, "0034", "200001", "3.00"),
                              fixture_ticket(4, 2, "0034", "200001", "9.00", 1)});
  write_day(day(2024, 3, 2), {fixture_ticket(1, 1, "0034", "010001", "2.00")});
  review(range(day(2024, 3, 1), day(2024, 3, 2)));
  // The table position and SO_POS are set to the same record before the copy, so both agree on
  // which row is copied.
  tickets().go(3);  // 3.00 m3 of customer 200001
  station->state.picker_protocol.SO_POS = 3;
  keld::office::copy_ticket_row(*station);

  const keld::office::DorvoHandoff h = keld::office::dorvo_handoff(*station, 1);
  EXPECT_EQ(tickets().order(), "A_IDX");
  // 6.00 + 5.00 + 3.00 + 2.00 and the copied 3.00 make 19.00. The 9.00 ticket has CHEK 1 and never
  // reached the copy.
  EXPECT_EQ(station->state.report_totals.LUBE_TOTAL.to_string(2), "19.00");
  EXPECT_EQ(station->state.report_totals.GA_TOTAL.to_string(2), "2.00");  // customer "01..."
  // The hand-off changes START_DATE: it now holds the day before the station's today, no longer
  // the start of the reviewed range.
  EXPECT_EQ(station->state.day_files.START_DATE, station->today().add_days(-1).text());
  xbase::Table r = xbase::Table::open(session, h.table);
  std::vector<std::string> rows;
  for (r.go_top(); !r.eof(); r.skip())
    rows.push_back(r.trimmed("SCODE") + " " + r.trimmed("CNO") + " " + r.trimmed("CHLUBE"));
  // Tickets of the same customer and truck are added up: 6.00 + 5.00 = 11.00, and 3.00 with its
  // copy = 6.00. The rows come out by customer code.
  EXPECT_EQ(rows, (std::vector<std::string>{"010001 0034 2.00", "100001 0012 11.00",
                                            "200001 0034 6.00"}));
  std::ifstream ini(h.ini);
  const std::string text((std::istreambuf_iterator<char>(ini)), {});
  EXPECT_NE(text.find("HOGI=1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("END_DATE=20240302\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("LUBE_TOTAL=19.00\r\n"), std::string::npos) << text;
}

// The collection leaves deleted and returned tickets out, but the copy may hold them all the same
// (a row marked in the copy, a copy of an older station): the hand-off leaves them out itself.
TEST_F(PastReview, TheUnitHandOffLeavesOutDeletedAndReturnedTicketsOfTheCopy) {
  write_day(day(2024, 3, 1), {fixture_ticket(1, 1, "0012", "100001", "6.00"),
                              fixture_ticket(2, 1, "0012", "100001", "5.00"),
                              fixture_ticket(3, 1, "0034", "100001", "3.00"),
                              fixture_ticket(4, 1, "0056", "010001", "2.00")});
  review(range(day(2024, 3, 1), day(2024, 3, 1)));
  ASSERT_EQ(tickets().reccount(), 4u);
  // The states are written straight into the installed copy, after the collection has done its own
  // filtering, so only the hand-off can leave these rows out.
  for (xbase::Table& t = tickets(); const auto& [cono, chek] : {std::pair{2, 1}, std::pair{4, 5}}) {
    for (t.go_top(); !t.eof() && t.integer("CONO") != cono; t.skip()) {
    }
    ASSERT_FALSE(t.eof()) << cono;
    t.replace("CHEK", xbase::Decimal::from_int(chek));
  }

  const keld::office::DorvoHandoff h = keld::office::dorvo_handoff(*station, 1);
  // Tickets 1 and 3 remain, 6.00 + 3.00. The only ticket of the "01" customer is now marked
  // returned, so GA_TOTAL falls to 0.00.
  EXPECT_EQ(station->state.report_totals.LUBE_TOTAL.to_string(2), "9.00");
  EXPECT_EQ(station->state.report_totals.GA_TOTAL.to_string(2), "0.00");
  xbase::Table r = xbase::Table::open(session, h.table);
  std::vector<std::string> rows;
  for (r.go_top(); !r.eof(); r.skip())
    rows.push_back(r.trimmed("SCODE") + " " + r.trimmed("CNO") + " " + r.trimmed("CHLUBE"));
  EXPECT_EQ(rows, (std::vector<std::string>{"100001 0012 6.00", "100001 0034 3.00"}));
}

TEST_F(PastReview, ClosingResumesTheRefreshAndRestoresTodaysNames) {
  // The state is set as during a review of a past day. A `work` other than 0 holds back the office
  // refresh's rebuild, so closing must set it back to 0 as well as form the day's names again.
  station->state.work = 1;
  station->state.day_files.lcSJfname = "SO240301.DBF";
  station->state.day_files.lcymd = "240301";
  keld::office::close_review(*station);
  const std::string ymd = station->today().yymmdd();
  EXPECT_EQ(station->state.work, 0);
  EXPECT_EQ(station->state.day_files.lcymd, ymd);
  EXPECT_EQ(station->state.day_files.lcYJfname, "YE" + ymd + ".DBF");
  EXPECT_EQ(station->state.day_files.lcSJfname, "SO" + ymd + ".DBF");
}

}  // namespace
