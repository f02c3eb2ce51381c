// The daily and period report without its form: the union and its totals over the shared
// fixture, the seven views, the water trucks of the per-truck view, the ranges of days read, the
// approval boxes, the chart texts, printing by the station's print setting and the office's own
// working copies.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "common/report_fixture.h"
#include "common/station_fixture.h"
#include "common/temp_folder.h"
#include "core/areas.h"
#include "data/layouts.h"
#include "data/load_step.h"
#include "reports/daily_report.h"
#include "reports/report_run.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace {

namespace fs = std::filesystem;
using keld::reports::DailyReport;
using keld::reports::ResultTable;
using keldtest::fixture_day;
using keldtest::fixture_m3;
using xbase::cp949;

// Stands in for the printer: print() draws nothing and records what the report handed over, so a
// test can check the target, the layout file, the variables and the rows.
struct RecordingPrinter : keld::reports::LayoutPrinter {
  struct Call {
    fs::path file;
    keld::reports::LayoutTarget target;
    std::map<std::string, std::string> variables;
    // Trimmed text. The first field is enough to name a row: a schedule code for views 1 and 7, a
    // mix code for view 4.
    std::vector<std::string> rows;  // first field of each row
  };
  std::vector<Call> calls;
  void print(const fs::path& file, const keld::reports::LayoutSources& s,
             keld::reports::LayoutTarget target) override {
    Call c{file, target, s.variables, {}};
    // Read while print() runs, because the source table belongs to the report and may show another
    // view by the time the test looks at the record. main is dereferenced without a check, so a
    // report must always pass a main table here.
    s.main->scan([&](const xbase::Table& t) { c.rows.push_back(xbase::trim(t.text(0))); });
    calls.push_back(c);
  }
};

class DailyReportTest : public keldtest::StationTest {
 protected:
  // Writes the shared tickets, schedules and water trips into the temporary plant, then names day
  // 3's ticket and schedule files as the station's current ones. The report is not built yet, so a
  // test can still rewrite day files or settings before its first call to report().
  DailyReportTest() {
    keldtest::write_report_fixture(plant);
    auto& f = station->state.day_files;
    f.lcSJfname = keld::Paths::day_file(keld::DayFile::Tickets, fixture_day(3));
    f.lcYJfname = keld::Paths::day_file(keld::DayFile::Schedule, fixture_day(3));
  }

  // Builds the report on the first call and returns the same object afterwards. That matters
  // because compute() fills the union which show(), print() and the totals then use; a new object
  // per call would lose it.
  DailyReport& report() {
    if (!report_) {
      report_ = std::make_unique<DailyReport>(*station, keld::reports::plant_sources(*station),
                                              keld::reports::plant_day_files(*station));
    }
    return *report_;
  }

  // The view built and read back from myResult: each row's fields by UTF-8 name, as text.
  std::vector<std::map<std::string, std::string>> rows_of(int view) {
    // show() has to come first: it writes the result file that is opened below. Tests call
    // compute() before this, since the view is built from the period computed last.
    report().show(view);
    xbase::Table t = xbase::Table::open(session, report().result_path().string());
    std::vector<std::map<std::string, std::string>> out;
    t.scan([&](const xbase::Table& r) {
      std::map<std::string, std::string> row;
      for (int i = 0; i < r.field_count(); ++i) {
        // Names are turned from the table's code page into UTF-8 and upper-cased, so tests can
        // write keys such as "출하량" or "CNO" as plain literals. A wrong key makes at() throw and so
        // fails the test.
        row[xbase::upper(xbase::utf8(r.fields()[std::size_t(i)].name))] =
            xbase::utf8(xbase::trim(r.text(i)));
      }
      out.push_back(row);
    });
    return out;
  }

  std::unique_ptr<DailyReport> report_;
};

// Cubic metres as text with two decimals, so expectations compare exact strings and not
// floating-point values.
std::string m3(const xbase::Decimal& d) { return d.to_string(2); }

// The period is days 2 and 3, but the month figures start at day 1. TMG1 is 6.00 + 2.50 + 6.00 =
// 14.50 and TMG2 is t2's 5.00. The deleted 4.00 and the returned 3.00 stay in the union as rows,
// yet enter none of these sums.
TEST_F(DailyReportTest, MonthAndPeriodTotalsLeaveOutDeletedReturnedAndHiddenRows) {
  report().compute("2024.03.02", "2024.03.03");
  const auto& r = station->state.report_totals;
  EXPECT_EQ(m3(r.TMG1), "14.50");
  EXPECT_EQ(m3(r.TMG2), "5.00");
  EXPECT_EQ(m3(r.LUBE_TOTAL), "8.50");
  EXPECT_EQ(m3(r.GA_TOTAL), "0.00");
  EXPECT_EQ(m3(r.PO_TOTAL), "2.50");
  EXPECT_EQ(report().month_caption(), "월계: 2024.03.01 부터 2024.03.03까지");
  // The first box is the sum of the next two, 14.50 + 5.00 = 19.50; the fourth is the sum of the
  // last two, 8.50 + 0.00.
  const std::array<std::string, 6> boxes = {"19.50", "14.50", "5.00", "8.50", "8.50", "0.00"};
  EXPECT_EQ(report().boxes(), boxes);
  EXPECT_EQ(station->state.day_files.START_DATE, "2024.03.02");
  EXPECT_EQ(station->state.day_files.END_DATE, "2024.03.03");
  // t8 (row marked deleted) is not in the union at all.
  EXPECT_EQ(report().union_rows().size(), 7u);
}

// The 5.00 moves from day 1 into the period by its date field alone, although it still lies in day
// 1's file. LUBE_TOTAL rises from 8.50 to 13.50 and GA_TOTAL from 0.00 to 5.00, while the month's
// TMG2 stays 5.00 because both dates are in March.
TEST_F(DailyReportTest, TicketsCountByTheirOwnDateNotByTheirFile) {
  auto day1 = keldtest::fixture_tickets(1);
  day1[1].date = fixture_day(2);  // t2 (관급 5.00) dated the next day in day 1's file
  keldtest::write_fixture_tickets(plant, fixture_day(1), day1);
  report().compute("2024.03.02", "2024.03.03");
  const auto& r = station->state.report_totals;
  EXPECT_EQ(m3(r.LUBE_TOTAL), "13.50");
  EXPECT_EQ(m3(r.GA_TOTAL), "5.00");
  EXPECT_EQ(m3(r.TMG2), "5.00");
}

// A day file that cannot be read must not stop the report. Day 2's 2.50 drops out, so TMG1 falls
// from 14.50 to 12.00, the other days still count, and the user sees one message that names the
// file.
TEST_F(DailyReportTest, ADamagedDayFileCostsOnlyItsOwnRows) {
  const fs::path day2 = keld::Paths(plant).day_path(keld::DayFile::Tickets, fixture_day(2));
  // Twenty bytes are fewer than the 32 of a DBF file's fixed header, so the file exists but cannot
  // be opened as a table.
  fs::resize_file(day2, 20);  // a header cut short
  report().compute("2024.03.01", "2024.03.03");
  const auto& r = station->state.report_totals;
  EXPECT_EQ(m3(r.TMG1), "12.00");  // t1 and t7
  EXPECT_EQ(m3(r.TMG2), "5.00");   // t2
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_TRUE(dialogs.shown[0].startsWith("에러 발생|")) << dialogs.shown[0].toStdString();
  EXPECT_TRUE(dialogs.shown[0].contains("SO240302")) << dialogs.shown[0].toStdString();
}

TEST_F(DailyReportTest, DatesOutOfOrderOrMissing) {
  struct Case {
    const char *start, *end;
    const char *month, *period;
    bool rows;  // views 1, 3, 4 and 6 have rows
  };
  for (const Case& c : {Case{"2024.03.03", "2024.03.02", "13.50", "0.00", false},
                        Case{"2024.03.02", "", "0.00", "0.00", false},
                        Case{"", "2024.03.03", "0.00", "0.00", false},
                        Case{"2024.03.03", "2024.03.03", "19.50", "6.00", true}}) {
    SCOPED_TRACE(std::string(c.start) + " - " + c.end);
    report().compute(c.start, c.end);
    const auto& r = station->state.report_totals;
    EXPECT_EQ(m3(r.TMG1 + r.TMG2), c.month);
    EXPECT_EQ(m3(r.LUBE_TOTAL), c.period);
    // Rows and totals must agree: where the period is empty, these views still build and open, but
    // hold no rows.
    for (int v : {1, 3, 4, 6}) EXPECT_EQ(!rows_of(v).empty(), c.rows) << "view " << v;
  }
}

// A date that is no date gave an all-zero report without a word; it is refused as the review
// refuses it, and the figures of the dates before do not stay.
TEST_F(DailyReportTest, DatesThatAreNoDatesAreRefused) {
  for (const char* bad : {"20240303", "2026.13.40", "0000.00.00", "2024.02.30", "2024-03-03"}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(report().compute("2024.03.01", "2024.03.03"));
    ASSERT_NE(m3(station->state.report_totals.LUBE_TOTAL), "0.00");
    status.text8_.clear();
    EXPECT_FALSE(report().compute("2024.03.01", bad));
    EXPECT_EQ(report().month_caption(), "날짜를 확인하세요.");
    EXPECT_EQ(status.text8_, QString::fromUtf8("날짜를 확인하세요."));
    const auto& r = station->state.report_totals;
    EXPECT_EQ(m3(r.TMG1 + r.TMG2), "0.00");
    EXPECT_EQ(m3(r.LUBE_TOTAL), "0.00");
    EXPECT_FALSE(report().compute(bad, "2024.03.03"));
  }
}

// A ticket dated 00000000 or 20241340 counted in the month and not in the period, so the report
// showed two totals for the same dates; a volume of asterisks counted 0 unnamed, and the rows of
// a cut day file went unmentioned. Every figure now counts a ticket the same, and what could not
// be read is named once in the message line and the day log.
TEST_F(DailyReportTest, UnreadableValuesCountTheSameInEveryFigureAndAreNamed) {
  keld::form_day_names(*station, station->today());
  const auto file = [&](keld::DayFile kind, int d) {
    return station->paths().day_path(kind, fixture_day(d));
  };
  keldtest::poke_field(file(keld::DayFile::Tickets, 1), 1, "DATE", "00000000");
  keldtest::poke_field(file(keld::DayFile::Tickets, 1), 2, "DATE", "20241340");
  keldtest::poke_field(file(keld::DayFile::Tickets, 3), 1, "LUBE", "*******");
  keldtest::poke_field(file(keld::DayFile::Water, 3), 1, "WA_NUGE1", "ABCD");
  {
    // Day 2 cut in the middle of its third row: t5 (2.50) and t6 are lost.
    std::ifstream in(file(keld::DayFile::Tickets, 2), std::ios::binary);
    unsigned char h[12];
    in.read(reinterpret_cast<char*>(h), 12);
    const unsigned header = h[8] | (h[9] << 8), record = h[10] | (h[11] << 8);
    in.close();
    fs::resize_file(file(keld::DayFile::Tickets, 2), header + 2 * record + 10);
  }
  ASSERT_TRUE(report().compute("2024.03.01", "2024.03.03"));
  const auto& r = station->state.report_totals;
  EXPECT_EQ(m3(r.TMG1 + r.TMG2), "11.00");
  EXPECT_EQ(m3(r.LUBE_TOTAL), "11.00");
  rows_of(5);
  const std::string log = xbase::utf8(keldtest::read_bytes(plant / "sedbf" / "SE261226.TXT"));
  for (const char* told :
       {"sodbf/SO240301.DBF 레코드 1 필드 DATE 의 값을 읽을 수 없습니다",
        "sodbf/SO240301.DBF 레코드 2 필드 DATE 의 값을 읽을 수 없습니다",
        "sodbf/SO240303.DBF 레코드 1 필드 LUBE 의 값을 읽을 수 없습니다: 0 으로 셉니다",
        "sodbf/SO240302.DBF 레코드 3 의 값을 읽을 수 없습니다",
        "wadbf/WA240303.DBF 레코드 1 필드 WA_NUGE1 의 값을 읽을 수 없습니다: 0 으로 셉니다"}) {
    EXPECT_NE(log.find(told), std::string::npos) << told << "\n" << log;
  }
  // Once: the next compute names nothing again.
  report().compute("2024.03.01", "2024.03.03");
  rows_of(5);
  EXPECT_EQ(xbase::utf8(keldtest::read_bytes(plant / "sedbf" / "SE261226.TXT")), log);
}

// union_days() runs from the first of the start date's month to the end date, while period_days()
// runs from start to end. Both must step through real calendar days, including February 29 and the
// turn of the year.
TEST(ReportDays, TheUnionAndThePeriodReadRealDates) {
  auto d = [](int y, int m, int day) { return *xbase::Date::make(y, m, day); };
  const auto feb = keld::reports::union_days(d(2024, 2, 27), d(2024, 3, 2));
  ASSERT_EQ(feb.size(), 31u);  // February of a leap year, then March 1 and 2
  EXPECT_EQ(feb.front(), d(2024, 2, 1));
  EXPECT_EQ(feb[28], d(2024, 2, 29));
  EXPECT_EQ(feb.back(), d(2024, 3, 2));
  std::vector<std::string> names;
  for (const auto& x : keld::reports::period_days(d(2024, 12, 30), d(2025, 1, 2))) {
    names.push_back(keld::Paths::day_file(keld::DayFile::Water, x));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"wadbf\\WA241230.DBF", "wadbf\\WA241231.DBF",
                                             "wadbf\\WA250101.DBF", "wadbf\\WA250102.DBF"}));
  // With the dates reversed the period is empty, but the union still runs from March 1 to the end
  // date, March 2. That is why the month total survives a reversed period.
  EXPECT_TRUE(keld::reports::period_days(d(2024, 3, 3), d(2024, 3, 2)).empty());
  EXPECT_EQ(keld::reports::union_days(d(2024, 3, 3), d(2024, 3, 2)).size(), 2u);
}

// Many days are read at once, yet the rows come in day and file order and the damaged days are
// reported in day order, on the caller's thread, each costing only its own rows.
TEST(ReportDays, ManyDaysReadAtOnceComeInDayOrderWithTheirFailuresReportedInOrder) {
  keldtest::TempFolder dir;
  const auto path_of = [&](keld::DayFile, const xbase::Date& d) {
    return dir.path() / ("SO" + d.yymmdd() + ".DBF");
  };
  std::vector<xbase::Date> days;
  std::vector<int> want;
  for (int d = 1; d <= 31; ++d) {
    const xbase::Date day{2024, 3, d};
    days.push_back(day);
    if (d == 12) continue;  // no file that day
    xbase::Table::create(path_of(keld::DayFile::Tickets, day).string(),
                         keld::data::songjang_layout());
    xbase::Session s;
    xbase::Table t = xbase::Table::open(s, path_of(keld::DayFile::Tickets, day).string());
    for (int r = 1; r <= 3; ++r) {
      t.append({{"CONO", d * 10 + r}, {"LUBE", 6}, {"DATE", day}});
      if (d != 7 && d != 23) want.push_back(d * 10 + r);
    }
  }
  for (int d : {7, 23}) fs::resize_file(path_of(keld::DayFile::Tickets, {2024, 3, d}), 20);
  std::vector<std::string> failures;
  std::set<std::thread::id> threads;
  xbase::Session session;
  const auto rows = keld::reports::read_tickets(session, path_of, days,
                                                [&](const fs::path& file, const std::exception&) {
                                                  failures.push_back(file.filename().string());
                                                  threads.insert(std::this_thread::get_id());
                                                });
  std::vector<int> got;
  for (const auto& r : rows) got.push_back(r.cono);
  EXPECT_EQ(got, want);
  EXPECT_EQ(failures, (std::vector<std::string>{"SO240307.DBF", "SO240323.DBF"}));
  EXPECT_EQ(threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
  // Without a handler the first damaged day stops the read.
  EXPECT_ANY_THROW(keld::reports::read_tickets(session, path_of, days));
}

// Wraps the normal day-file lookup to note which water files are asked for, then passes the call
// on so the report behaves as usual. It needs its own DailyReport because report() is built with
// the plain lookup. The set drops repeats, so the test fixes which days are read, not how often.
TEST_F(DailyReportTest, ThePerTruckViewReadsTheWaterFilesOfThePeriodsRealDates) {
  std::set<std::string> asked;
  auto base = keld::reports::plant_day_files(*station);
  DailyReport r(*station, keld::reports::plant_sources(*station),
                [&](keld::DayFile kind, const xbase::Date& day) {
                  if (kind == keld::DayFile::Water) asked.insert(day.yymmdd());
                  return base(kind, day);
                });
  r.compute("2024.12.30", "2025.01.02");
  r.show(5);
  EXPECT_EQ(asked, (std::set<std::string>{"241230", "241231", "250101", "250102"}));
}

// Shipped, returned and deleted loads are kept apart, and the total column is shipped plus
// returned: 6.00 + 3.00 = 9.00 in two trips for 0012. Deleted loads have their own columns and are
// not in that total. 0099 has no tickets, but its water trips alone give it a row.
TEST_F(DailyReportTest, PerTruckViewWithReturnsDeletionsAndWaterTrips) {
  report().compute("2024.03.02", "2024.03.03");
  const auto rows = rows_of(5);
  // 출하량 회전수 회차량 회차수 총출하량 총회전수 삭제량 삭제수 월회전수 일물차 월물차
  const std::vector<std::vector<std::string>> want = {
      {"0012", "6.00", "1", "3.00", "1", "9.00", "2", "4.00", "1", "2", "1", "1"},
      {"0034", "2.50", "1", "0.00", "0", "2.50", "1", "0.00", "0", "2", "0", "0"},
      {"0099", "0.00", "0", "0.00", "0", "0.00", "0", "0.00", "0", "0", "2", "5"}};
  const char* fields[] = {"CNO",       "출하량", "회전수", "회차량",    "회차수",  "총출하량",
                          "총_회전수", "삭제량", "삭제수", "월_회전수", "DA_NUGE", "MO_NUGE"};
  ASSERT_EQ(rows.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    for (std::size_t c = 0; c < want[i].size(); ++c) {
      EXPECT_EQ(rows[i].at(fields[c]), want[i][c]) << "row " << i << " " << fields[c];
    }
  }
  EXPECT_EQ(rows[0].at("NAME"), "김철수");
  // Column sums in the order of the table above, without the truck number: 6.00 + 2.50 = 8.50
  // shipped, 9.00 + 2.50 = 11.50 in total, 2 + 2 = 4 month trips, and water trips 1 + 2 = 3 and 1
  // + 5 = 6.
  EXPECT_EQ(report().truck_totals(), (std::vector<std::string>{"8.50", "2", "3.00", "1", "11.50",
                                                               "3", "4.00", "1", "4", "3", "6"}));
  EXPECT_EQ(m3(station->state.report_totals.LUBE_TOTAL), "6.00");
  EXPECT_EQ(station->state.report_totals.총회전수, 1);
  // Chart text is two lines ending in CR LF: labels, then values, with a tab before each entry.
  // The values are the shipped trips padded to three characters, so the water-only truck is drawn
  // as 0.
  EXPECT_EQ(report().chart_text(), "\t0012\t0034\t0099\r\n\t  1\t  1\t  0\r\n");
}

TEST_F(DailyReportTest, ASecondDriverOfAWaterTruckAddsToItsRow) {
  // 0099 appears twice with 0012 between, so matching only the row before would not be enough;
  // rows must be found by truck number. The two drivers' trips add up to 2 + 4 = 6, and MO_NUGE
  // rises by the same extra 4, from 5 to 9.
  keldtest::write_fixture_water(
      plant, fixture_day(3), {{"0099", "박민수", 2}, {"0012", "김철수", 1}, {"0099", "최동훈", 4}});
  report().compute("2024.03.02", "2024.03.03");
  const auto rows = rows_of(5);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].at("CNO"), "0099");
  EXPECT_EQ(rows[2].at("DA_NUGE"), "6");
  EXPECT_EQ(rows[2].at("MO_NUGE"), "9");
}

TEST_F(DailyReportTest, ReceiptCountsDoNotDependOnThePerTruckViewShownBefore) {
  report().compute("2024.03.02", "2024.03.03");
  // 0 means no view is shown first; 5 shows the per-truck view, which works on the same totals.
  // The receipt view must come out the same both times, so it may not build on counts left by the
  // other view.
  for (int before : {0, 5}) {
    SCOPED_TRACE(before);
    if (before) report().show(before);
    const auto rows = rows_of(3);
    EXPECT_EQ(station->state.report_totals.CNT1_TOTAL, 3);
    ASSERT_EQ(rows.size(), 2u);  // ordered by customer: 100001 (t7), 300001 (t5 and t6)
    EXPECT_EQ(rows[0].at("SCODE"), "100001");
    EXPECT_EQ(rows[0].at("CNT1"), "1");
    EXPECT_EQ(rows[1].at("SCODE"), "300001");
    EXPECT_EQ(rows[1].at("CNT1"), "2");
    EXPECT_EQ(rows[1].at("출하량"), "2.50");
  }
}

TEST_F(DailyReportTest, CustomerAndSpecViewsGroupAndKeepTheLastTicketsValues) {
  // Day 3 gets a second 100001 ticket of 2.00 on the same schedule row: one row of 8.00 whose
  // LUBE is the later ticket's.
  auto day3 = keldtest::fixture_tickets(3);
  // The new ticket comes last in day 3's file, which makes it the last one of its group. 출하량 is
  // summed over the group, but LUBE is simply the value of the last ticket, hence 14.00 beside
  // 2.00.
  day3.push_back(keldtest::fixture_ticket(3, 1, "0034", "100001", "2.00"));
  keldtest::write_fixture_tickets(plant, fixture_day(3), day3);
  report().compute("2024.03.01", "2024.03.03");
  const auto v1 = rows_of(1);
  // 100001 row 1 of day 1 and of day 3 share every key: one group of 6 + 6 + 2.
  ASSERT_EQ(v1.size(), 3u);
  EXPECT_EQ(v1[0].at("SCODE"), "100001");
  EXPECT_EQ(v1[0].at("출하량"), "14.00");
  EXPECT_EQ(v1[0].at("LUBE"), "2.00");
  EXPECT_EQ(v1[0].at("SAHO"), "(주)대한건설");
  EXPECT_EQ(v1[1].at("SCODE"), "200001");
  EXPECT_EQ(v1[2].at("SCODE"), "300001");
  EXPECT_EQ(v1[2].at("출하량"), "2.50");
  const auto v4 = rows_of(4);
  ASSERT_EQ(v4.size(), 3u);
  EXPECT_EQ(v4[0].at("BCODE"), "1002");
  EXPECT_EQ(v4[1].at("BCODE"), "1003");
  EXPECT_EQ(v4[1].at("출하량"), "14.00");
  // Volumes are padded to seven characters here, not the three used for trips. The parser must
  // skip that padding and return plain labels and numbers, as the checks below show.
  EXPECT_EQ(report().chart_text(),
            "\t25-210-15\t25-240-15\t40-180-08\r\n\t   2.50\t  14.00\t   5.00\r\n");
  const auto chart = keld::reports::parse_chart_text(report().chart_text());
  EXPECT_EQ(chart.labels, (std::vector<std::string>{"25-210-15", "25-240-15", "40-180-08"}));
  EXPECT_EQ(chart.values, (std::vector<double>{2.5, 14.0, 5.0}));
}

TEST_F(DailyReportTest, DetailViewKeepsOneRowPerTicketAcrossDays) {
  // Day 1's and day 3's ticket 1 have the same customer, site and mix: two tickets, two rows.
  auto day3 = keldtest::fixture_tickets(3);
  // Gives t7 another volume than t1. Their ticket numbers are equal, so without this the test
  // could not tell the two rows, or their day order, apart.
  day3[0].lube = "4.00";
  keldtest::write_fixture_tickets(plant, fixture_day(3), day3);
  std::vector<ResultTable> exported;
  // The hook is set before rows_of(6), because showing the detail view is what calls it, here
  // exactly once.
  report().export_detail = [&](const ResultTable& r) { exported.push_back(r); };
  report().compute("2024.03.01", "2024.03.03");
  const auto rows = rows_of(6);
  // By customer, site and ticket number: t1 and t7 (day order), t2, t5, t6.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].at("CONO"), "1");
  EXPECT_EQ(rows[0].at("출하량"), "6.00");
  EXPECT_EQ(rows[1].at("CONO"), "1");
  EXPECT_EQ(rows[1].at("출하량"), "4.00");
  EXPECT_EQ(rows[2].at("SCODE"), "200001");
  EXPECT_EQ(rows[4].at("CONO"), "4");
  // 6.00 + 4.00 + 5.00 + 2.50 = 17.50. The fifth row adds nothing to the total although the view
  // lists it.
  EXPECT_EQ(m3(station->state.report_totals.LUBE_TOTAL), "17.50");
  ASSERT_EQ(exported.size(), 1u);
  std::vector<std::string> names;
  for (const auto& f : exported[0].fields) names.push_back(xbase::utf8(f.name));
  // The exported field order is fixed as well as the names, so a field that is added or moved
  // shows up here.
  EXPECT_EQ(names, (std::vector<std::string>{"SCODE", "SAHO", "HCODE", "HYUN", "BCODE", "BHAP",
                                             "CONO", "CNO", "NAME", "TIME", "LUBE", "출하량"}));
}

TEST_F(DailyReportTest, TruckDetailSumsThePeriodAndTheMonth) {
  // A period of one day keeps the two sets of columns apart: for 0012 and 100001, t7 alone gives
  // 6.00 in 1 trip, while the month adds t1 for 12.00 in 2 trips.
  report().compute("2024.03.03", "2024.03.03");
  const auto rows = rows_of(8);
  // 0012/100001: t1, t7 shipped (t3 deleted in the month); 0012/200001: return only;
  // 0034/200001: t2; 0034/300001: t5, t6.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].at("CNO"), "0012");
  EXPECT_EQ(rows[0].at("SCODE"), "100001");
  EXPECT_EQ(rows[0].at("출하량"), "6.00");
  EXPECT_EQ(rows[0].at("회전수"), "1");
  EXPECT_EQ(rows[0].at("월_출하량"), "12.00");
  EXPECT_EQ(rows[0].at("월_회전수"), "2");
  EXPECT_EQ(rows[1].at("SCODE"), "200001");
  EXPECT_EQ(rows[1].at("월_출하량"), "0.00");
  EXPECT_EQ(rows[3].at("CNO"), "0034");
  EXPECT_EQ(rows[3].at("월_회전수"), "2");
}

TEST_F(DailyReportTest, ApprovalBoxesFoundOrAddedPerLayout) {
  xbase::Table& seo = report().seo();
  EXPECT_EQ(seo.count(), 0u);
  station->state.print_settings.FINAME = "ger_SONG";
  // Finds the approval record of the layout named in FINAME, or adds one with default titles if
  // there is none, and copies it into the station's state.
  report().gul();
  const auto& a = station->state.approval_boxes;
  EXPECT_EQ(a.결재칸수, 3);
  // The first index is the box count less one, the second the box's place less one, so 결재33 is
  // [2][2]. The state keeps these titles in CP949.
  EXPECT_EQ(a.결재[2][2], cp949("담  당"));  // 결재33
  EXPECT_EQ(a.결재[2][1], cp949("대  리"));  // 결재32
  EXPECT_EQ(a.결재[2][0], cp949("실  장"));  // 결재31
  EXPECT_EQ(xbase::trim(seo.text("SEO")), "ger_SONG");

  // Blanks around the name and its letter case do not count in the search; otherwise a second
  // record would be added and the stored titles would seem lost.
  station->state.print_settings.FINAME = " GER_SONG ";
  // This writes to the current record, so it relies on gul() leaving the table on the record it
  // found or added. MAN1 fills the last box and MAN2 the one before it, which is why 결재22 gets
  // man1.
  seo.replace({{"NO1", 2}, {"MAN1", "man1"}, {"MAN2", "man2"}});
  report().gul();
  EXPECT_EQ(seo.count(), 1u);
  EXPECT_EQ(a.결재칸수, 2);
  EXPECT_EQ(a.결재[1][1], "man1");           // 결재22
  EXPECT_EQ(a.결재[1][0], "man2");           // 결재21
  EXPECT_EQ(a.결재[2][2], cp949("담  당"));  // other counts keep their titles

  struct Case {
    int stored, boxes;
  };
  // The stored count is held to 0 through 6: 9 becomes 6 and -1 becomes 0.
  for (const Case& c : {Case{0, 0}, Case{9, 6}, Case{-1, 0}}) {
    seo.replace("NO1", c.stored);
    report().gul();
    EXPECT_EQ(a.결재칸수, c.boxes) << c.stored;
  }
}

TEST_F(DailyReportTest, PrintFollowsTheStationsPrintSetting) {
  RecordingPrinter printer;
  report().compute("2024.03.02", "2024.03.03");
  station->state.print_settings.송장인쇄 = 1;
  // Printing without a chosen view falls back to view 1, so print() has to build that view itself.
  // With 송장인쇄 at 1 the output goes to the printer, with 0 to the preview.
  report().print(printer);  // before any view: view 1
  station->state.print_settings.송장인쇄 = 0;
  report().show(4);
  report().print(printer);
  ASSERT_EQ(printer.calls.size(), 2u);
  EXPECT_EQ(printer.calls[0].target, keld::reports::LayoutTarget::Printer);
  EXPECT_EQ(printer.calls[0].file.filename(), "ger_SONG.lay");
  EXPECT_EQ(printer.calls[0].rows, (std::vector<std::string>{"1", "3"}));  // schedule codes
  // Variables reach the layout as UTF-8, though the state holds the same title in CP949.
  EXPECT_EQ(printer.calls[0].variables.at("결재33"), "담  당");
  EXPECT_EQ(printer.calls[0].variables.at("LUBE_TOTAL"), "8.50");
  EXPECT_EQ(printer.calls[1].target, keld::reports::LayoutTarget::Preview);
  EXPECT_EQ(printer.calls[1].file.filename(), "TYPE_SONG.lay");
  EXPECT_EQ(printer.calls[1].rows, (std::vector<std::string>{"1002", "1003"}));
  EXPECT_EQ(station->state.print_settings.FINAME, "TYPE_SONG");
  // Each print looks up the approval record of its own layout, so the two layouts leave two
  // records.
  EXPECT_EQ(report().seo().count(), 2u);
}

TEST_F(DailyReportTest, PlantStationRefillsTheWorkingCopiesFromTheWorkingDay) {
  report().compute("2024.03.03", "2024.03.03");
  // The copies are the station's shared work areas, filled by compute(); nothing has been shown
  // yet at this point.
  xbase::Table& song = station->areas.at(keld::area::kTicketCopy);
  xbase::Table& ye = station->areas.at(keld::area::kScheduleCopy);
  EXPECT_EQ(song.reccount(), 1u);  // t8's row is marked deleted in the day file
  EXPECT_EQ(ye.count(), 1u);
  report().show(7);
  // View 7 shows the schedule copy itself, not a result table built from it, and LUBE_TOTAL then
  // holds the schedule's 30.00 and no longer the shipped 6.00.
  EXPECT_EQ(&report().view_table(), &ye);
  EXPECT_EQ(m3(station->state.report_totals.LUBE_TOTAL), "30.00");
}

TEST_F(DailyReportTest, OfficeModeUsesTheReviewsCopiesAsTheyStand) {
  // The review's copy of three days' schedules, in its own order (day 3 first).
  const fs::path copy = tmp.path() / "review_yejung.dbf";
  xbase::Table::create(copy.string(), keld::data::yejung_layout());
  xbase::Table ye = xbase::Table::open(station->session, copy.string(), xbase::Mode::Exclusive);
  for (int d : {3, 1, 2}) {
    xbase::Table day = open(keld::Paths::day_file(keld::DayFile::Schedule, fixture_day(d)));
    // Records are copied as raw bytes, so the new table must have exactly the field layout of the
    // day files.
    day.scan([&](const xbase::Table& r) { ye.append_raw(r.raw_record()); });
  }
  // No ticket copy, the caller's schedule table, and no refilling. The report borrows the pointer,
  // so ye must outlive r.
  keld::reports::ReportSources office{nullptr, &ye, false};
  DailyReport r(*station, office, keld::reports::plant_day_files(*station));
  r.compute("2024.03.01", "2024.03.03");
  // compute() must neither add to nor empty the caller's table, even though the period covers the
  // same three days.
  EXPECT_EQ(ye.reccount(), 6u);
  r.show(7);
  EXPECT_EQ(&r.view_table(), &ye);
  EXPECT_EQ(m3(station->state.report_totals.LUBE_TOTAL), "180.00");
  EXPECT_EQ(m3(station->state.report_totals.GA_TOTAL), "60.00");
  RecordingPrinter printer;
  r.print(printer);
  // The rows stay in the order they were appended: one of day 3, two of day 1, three of day 2.
  // Sorting or refilling would change this list.
  EXPECT_EQ(printer.calls.at(0).rows, (std::vector<std::string>{"1", "1", "2", "1", "2", "3"}));
  // The station's own ticket copy must stay unopened when the office supplies its tables.
  EXPECT_FALSE(station->areas.used(keld::area::kTicketCopy));
}

}  // namespace
