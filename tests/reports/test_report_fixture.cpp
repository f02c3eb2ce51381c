// The shared fixture of the reports and history views reads back as its comment describes, so
// the tests built on it stand on the days they name.
#include <gtest/gtest.h>

#include "common/report_fixture.h"
#include "common/station_fixture.h"

namespace {

using keldtest::fixture_day;

class ReportFixture : public keldtest::StationTest {
 protected:
  ReportFixture() { keldtest::write_report_fixture(plant); }

  xbase::Table day(keld::DayFile kind, int d) {
    return xbase::Table::open(session, keld::Paths(plant).day_path(kind, fixture_day(d)).string());
  }
};

TEST_F(ReportFixture, DaysHoldTheirTicketsAndTheDeletedRowIsHidden) {
  struct Case {
    int day;
    unsigned visible, in_file;
    const char* m3;  // visible rows, any status
  };
  for (const Case& c : {Case{1, 2, 2, "11.00"}, Case{2, 4, 4, "9.50"}, Case{3, 1, 2, "6.00"}}) {
    SCOPED_TRACE(c.day);
    xbase::Table t = day(keld::DayFile::Tickets, c.day);
    EXPECT_EQ(t.count(), c.visible);
    EXPECT_EQ(t.reccount(), c.in_file);
    EXPECT_EQ(t.sum("LUBE"), keldtest::fixture_m3(c.m3));
    t.go_top();
    EXPECT_EQ(t.date("DATE"), fixture_day(c.day));
  }
  xbase::Table t2 = day(keld::DayFile::Tickets, 2);
  t2.go(2);
  EXPECT_EQ(t2.integer("CHEK"), 5);
  EXPECT_EQ(t2.text("CHEK_CONT"), xbase::cp949("회차"));
  EXPECT_EQ(t2.trimmed("SCODE"), "200001");
  xbase::Table t3 = day(keld::DayFile::Tickets, 3);
  t3.go(1);
  EXPECT_EQ(t3.integer("HON"), 1);
  EXPECT_EQ(t3.trimmed("NAME"), xbase::cp949("김철수"));
}

TEST_F(ReportFixture, WaterTrucksAndSchedulesOfTheDays) {
  xbase::Table w3 = day(keld::DayFile::Water, 3);
  EXPECT_EQ(w3.count(), 2u);
  EXPECT_EQ(w3.sum("WA_NUGE1"), xbase::Decimal::from_int(3));
  w3.go(2);
  EXPECT_EQ(w3.trimmed("CNO"), "0012");
  EXPECT_EQ(w3.date("DATE"), fixture_day(3));
  EXPECT_FALSE(
      std::filesystem::exists(keld::Paths(plant).day_path(keld::DayFile::Water, fixture_day(1))));
  // Day 2's schedule: codes 1, 2, 3; row 3 shipped t5 and t6.
  xbase::Table y2 = day(keld::DayFile::Schedule, 2);
  EXPECT_EQ(y2.count(), 3u);
  y2.go(3);
  EXPECT_EQ(y2.integer("CODE"), 3);
  EXPECT_EQ(y2.num("CH"), keldtest::fixture_m3("2.50"));
  EXPECT_EQ(y2.integer("NUGE"), 2);
}

}  // namespace
