// The per-truck day and month figures as a function of the working set and the day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/truck_stats.h"
#include "xbase/codepage.h"

namespace {

using keld::reports::RowKind;
using keld::reports::SetRow;
using keld::reports::TruckStat;
using xbase::Date;
using xbase::Decimal;

// The parse result is dereferenced without a check, so the helper takes only literals that are
// valid decimals.
Decimal dec(const char* s) { return *Decimal::parse(s); }

// The 3rd leaves two earlier days in the same month, so a row can fall into the month figures
// without falling into the day's.
constexpr Date kDay{2024, 3, 3};

// Builds a ticket row; `kind` is left at its default, and only `water` sets it. In the cases below
// `chek` 1 marks a deleted ticket, 5 a return load, and 0, 2, 3, 4 and 6 count as shipments. `hon`
// 1 adds to the two `hon` counts of grid columns 13 (day) and 14 (month), but only when the ticket
// is a shipment.
SetRow ticket(const char* cno, const char* name, const char* lube, Date date, int chek = 0,
              int hon = 0) {
  SetRow r;
  r.cno = cno;
  // The source literal is converted to CP949 here, so an expected name has to go through the same
  // conversion before it is compared.
  r.name = xbase::cp949(name);
  r.lube = dec(lube);
  r.date = date;
  r.chek = chek;
  r.hon = hon;
  // The codes get non-blank values so that `blank_codes` has something to clear and the two kinds
  // of ticket can be compared.
  r.code = Decimal::from_int(1);
  r.scode = "100001";
  r.saho = "A";
  r.hcode = "1001";
  r.hyun = "B";
  return r;
}

// The trip count travels in `wa_nuge1` and no load is set, so a water row moves only the last two
// figures: trips of the day and trips of the month.
SetRow water(const char* cno, const char* name, int trips, Date date) {
  SetRow r;
  r.kind = RowKind::Water;
  r.cno = cno;
  r.name = xbase::cp949(name);
  r.wa_nuge1 = Decimal::from_int(trips);
  r.date = date;
  return r;
}

// The figures of columns 3 to 16 as texts, so a table of cases reads like the grid.
std::vector<std::string> figures(const TruckStat& s) {
  std::vector<std::string> out;
  // `c` is the zero-based grid column. Columns 0 and 1 hold the truck code and the name, which the
  // tests compare separately, so 14 figures remain.
  for (int c = 2; c < 16; ++c) {
    const Decimal v = keld::reports::statistics_value(s, c);
    // Columns 2, 4, 6, 8 and 10 are quantities and print with two decimals; the others are counts
    // and print with none. An expected text must match this form exactly, "0.00" against "0".
    out.push_back(v.to_string(c == 2 || c == 4 || c == 6 || c == 8 || c == 10 ? 2 : 0));
  }
  return out;
}

using Figures = std::vector<std::string>;

TEST(TruckStats, ShippedReturnedDeletedOfTheDayAndTheMonth) {
  // The month of the shared fixture up to the 3rd: 0012 김 and 0034 이 with tickets, 0099 박 only
  // with water trucks.
  const std::vector<SetRow> set = {
      ticket("0012", "김", "6.00", {2024, 3, 1}),
      ticket("0034", "이", "5.00", {2024, 3, 1}),
      ticket("0012", "김", "4.00", {2024, 3, 2}, 1),
      ticket("0012", "김", "3.00", {2024, 3, 2}, 5),
      ticket("0034", "이", "2.50", {2024, 3, 2}, 2),
      ticket("0034", "이", "0.00", {2024, 3, 2}),
      ticket("0012", "김", "6.00", kDay, 0, 1),
      water("0099", "박", 3, {2024, 3, 2}),
      water("0099", "박", 2, kDay),
      water("0012", "김", 1, kDay),
  };
  const auto rows = keld::reports::truck_statistics(set, kDay);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].cno, "0012");
  EXPECT_EQ(rows[0].name, xbase::cp949("김"));
  // The month quantity is 6.00 + 3.00 + 6.00 = 15.00: the return load is included, the deleted
  // 4.00 is not. The month count beside it is 2, because a return load adds quantity but no
  // shipment.
  EXPECT_EQ(figures(rows[0]), (Figures{"6.00", "1", "0.00", "0", "6.00", "1", "0.00", "0", "15.00",
                                       "2", "1", "1", "1", "1"}));
  EXPECT_EQ(rows[1].cno, "0034");
  // Nothing falls on the 3rd, so the day figures are zero. The month has 5.00 + 2.50 + 0.00 = 7.50
  // in 3 tickets: a ticket with a zero load still counts.
  EXPECT_EQ(figures(rows[1]), (Figures{"0.00", "0", "0.00", "0", "0.00", "0", "0.00", "0", "7.50",
                                       "3", "0", "0", "0", "0"}));
  EXPECT_EQ(rows[2].cno, "0099");
  EXPECT_EQ(rows[2].name, xbase::cp949("박"));
  // Water trips add up by `wa_nuge1`, not by row: 2 on the day and 3 + 2 = 5 in the month.
  EXPECT_EQ(figures(rows[2]), (Figures{"0.00", "0", "0.00", "0", "0.00", "0", "0.00", "0", "0.00",
                                       "0", "0", "0", "2", "5"}));

  // The "합   계" boxes are the column sums.
  const TruckStat sums = keld::reports::sum_statistics(rows);
  for (int c = 2; c < 16; ++c) {
    // A default `Decimal` is zero, so each column starts its own sum.
    Decimal column;
    for (const TruckStat& r : rows) column += keld::reports::statistics_value(r, c);
    EXPECT_EQ(keld::reports::statistics_value(sums, c), column) << "column " << c + 1;
  }
  EXPECT_EQ(figures(sums), (Figures{"6.00", "1", "0.00", "0", "6.00", "1", "0.00", "0", "22.50",
                                    "5", "1", "1", "3", "6"}));
}

struct StatCase {
  const char* name;
  std::vector<SetRow> set;
  Date day;
  // A vector of pairs rather than a map, because the row order is checked and one truck code can
  // appear twice, once per driver.
  std::vector<std::pair<std::string, Figures>> expected;  // truck code and its figures, in order
};

// GoogleTest finds this overload through the type's namespace and prints the case name on a
// failure instead of the raw bytes of the struct.
void PrintTo(const StatCase& c, std::ostream* os) { *os << c.name; }

class TruckStatCases : public ::testing::TestWithParam<StatCase> {};

TEST_P(TruckStatCases, Figures) {
  const StatCase& c = GetParam();
  const auto rows = keld::reports::truck_statistics(c.set, c.day);
  // This must be an ASSERT: the loop indexes `expected` by the row number and would run past its
  // end if there were more rows than expected.
  ASSERT_EQ(rows.size(), c.expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].cno, c.expected[i].first) << "row " << i;
    EXPECT_EQ(figures(rows[i]), c.expected[i].second) << "row " << i;
  }
}

// Takes the row by value, so the caller's row is unchanged. Truck code, driver name, load, date
// and kind stay as they were.
SetRow blank_codes(SetRow r) {
  r.code = Decimal();
  r.scode.clear();
  r.saho.clear();
  r.hcode.clear();
  r.hyun.clear();
  return r;
}

// Rows are grouped by truck code and driver name and come out in that order, so 김 precedes 이
// although 이 was entered first. In FirstOfTheMonth the day ships 6.00 + 5.00 = 11.00 in 2 tickets,
// and the 2.00 return load brings the total to 13.00 in 3 trips; the month shows 13.00 but a count
// of 2, since it counts shipments only. In WaterRowWithoutDate the undated 4 trips reach only the
// month: 1 on the day, 4 + 1 = 5. The lambda turns each case name into a test name, so names must
// be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, TruckStatCases,
    ::testing::Values(
        // Only 회차량, 회차수, 총 출하량, 총회전수 and 월 출하량 move.
        StatCase{"ReturnLoadOnTheDay",
                 {ticket("0012", "김", "2.00", kDay, 5, 1)},
                 kDay,
                 {{"0012",
                   {"0.00", "0", "2.00", "1", "2.00", "1", "0.00", "0", "2.00", "0", "0", "0", "0",
                    "0"}}}},
        StatCase{"DeletedOnTheDay",
                 {ticket("0012", "김", "4.00", kDay, 1, 1)},
                 kDay,
                 {{"0012",
                   {"0.00", "0", "0.00", "0", "0.00", "0", "4.00", "1", "0.00", "0", "0", "0", "0",
                    "0"}}}},
        // A deleted ticket of an earlier day shows nowhere.
        StatCase{"DeletedEarlier",
                 {ticket("0012", "김", "4.00", {2024, 3, 1}, 1)},
                 kDay,
                 {{"0012",
                   {"0.00", "0", "0.00", "0", "0.00", "0", "0.00", "0", "0.00", "0", "0", "0", "0",
                    "0"}}}},
        StatCase{"OneTruckTwoDrivers",
                 {ticket("0012", "이", "1.00", kDay), ticket("0012", "김", "2.00", kDay),
                  ticket("0012", "김", "3.00", kDay)},
                 kDay,
                 {{"0012",
                   {"5.00", "2", "0.00", "0", "5.00", "2", "0.00", "0", "5.00", "2", "0", "0", "0",
                    "0"}},
                  {"0012",
                   {"1.00", "1", "0.00", "0", "1.00", "1", "0.00", "0", "1.00", "1", "0", "0", "0",
                    "0"}}}},
        // On the 1st the month is the day: month figures equal the day's.
        StatCase{"FirstOfTheMonth",
                 {ticket("0012", "김", "6.00", {2024, 3, 1}, 0, 1),
                  ticket("0012", "김", "2.00", {2024, 3, 1}, 5),
                  ticket("0012", "김", "1.00", {2024, 3, 1}, 1),
                  ticket("0012", "김", "5.00", {2024, 3, 1})},
                 {2024, 3, 1},
                 {{"0012",
                   {"11.00", "2", "2.00", "1", "13.00", "3", "1.00", "1", "13.00", "2", "1", "1",
                    "0", "0"}}}},
        StatCase{"WaterRowWithoutDate",
                 {water("0099", "박", 4, Date{}), water("0099", "박", 1, kDay)},
                 kDay,
                 {{"0099",
                   {"0.00", "0", "0.00", "0", "0.00", "0", "0.00", "0", "0.00", "0", "0", "0", "1",
                    "5"}}}},
        // Blank codes and names do not make a ticket a water-truck row.
        StatCase{"TicketWithBlankCodes",
                 {blank_codes(ticket("0012", "김", "3.00", kDay))},
                 kDay,
                 {{"0012",
                   {"3.00", "1", "0.00", "0", "3.00", "1", "0.00", "0", "3.00", "1", "0", "0", "0",
                    "0"}}}},
        // A ticket without a date is a month ticket only.
        StatCase{"TicketWithoutDate",
                 {ticket("0012", "김", "3.00", Date{})},
                 Date{2024, 3, 3},
                 {{"0012",
                   {"0.00", "0", "0.00", "0", "0.00", "0", "0.00", "0", "3.00", "1", "0", "0", "0",
                    "0"}}}},
        StatCase{"OrderedByTruckCode",
                 {ticket("0300", "김", "1.00", kDay), ticket("0012", "김", "1.00", kDay),
                  water("0100", "박", 1, kDay)},
                 kDay,
                 {{"0012",
                   {"1.00", "1", "0.00", "0", "1.00", "1", "0.00", "0", "1.00", "1", "0", "0", "0",
                    "0"}},
                  {"0100",
                   {"0.00", "0", "0.00", "0", "0.00", "0", "0.00", "0", "0.00", "0", "0", "0", "1",
                    "1"}},
                  {"0300",
                   {"1.00", "1", "0.00", "0", "1.00", "1", "0.00", "0", "1.00", "1", "0", "0", "0",
                    "0"}}}},
        // Re-issued, corrected, unit-changed and the management form's 탕수 (6) are shipments,
        // on the day and in the month; only 5 is a return load.
        StatCase{"ReissuedCorrectedUnitChangedAndTangsuShip",
                 {ticket("0012", "김", "1.00", kDay, 2), ticket("0012", "김", "2.00", kDay, 3),
                  ticket("0012", "김", "3.00", kDay, 4), ticket("0012", "김", "4.00", kDay, 6, 1),
                  ticket("0012", "김", "5.00", {2024, 3, 1}, 6, 1)},
                 kDay,
                 {{"0012",
                   {"10.00", "4", "0.00", "0", "10.00", "4", "0.00", "0", "15.00", "5", "1", "2",
                    "0", "0"}}}},
        StatCase{"EmptySet", {}, kDay, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
