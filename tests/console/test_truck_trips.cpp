// The per-truck trips of the day: what counts as a trip and as m3, the driver shown, the order of
// the rows, the truck looked for, and the truck master's order chosen by the header clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/station_fixture.h"
#include "console/recount.h"
#include "console/truck_trips.h"
#include "core/station.h"
#include "data/load_step.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

using xbase::Decimal;
using xbase::Table;

struct Ticket {
  int cono;
  const char* cno;
  const char* name;
  int chek;
  const char* lube;
  bool marked = false;  // the row's deletion mark (not the ticket status)
};

class TruckTripsTest : public keldtest::StationTest {
 protected:
  TruckTripsTest() { keld::load_step(*station); }

  void tickets(const std::vector<Ticket>& rows) {
    Table& t = station->areas.at(4);
    for (const Ticket& r : rows) {
      t.append({{"CONO", r.cono},
                {"CNO", r.cno},
                {"NAME", xbase::cp949(r.name)},
                {"CHEK", r.chek},
                {"LUBE", *Decimal::parse(r.lube)}});
      if (r.marked) t.delete_();
    }
  }
  std::string row_text(const keld::console::TruckTrips& r) {
    return r.cno + "|" + xbase::utf8(r.name) + "|" + std::to_string(r.trips) + "|" +
           r.m3.to_string(2);
  }
  std::vector<std::string> query() {
    std::vector<std::string> out;
    for (const auto& r : keld::console::query_truck_trips(*station)) out.push_back(row_text(r));
    return out;
  }
};

TEST_F(TruckTripsTest, AnEmptyDayGivesNoRows) { EXPECT_TRUE(query().empty()); }

TEST_F(TruckTripsTest, DeletedTicketsAreLeftOutAndReturnLoadsCount) {
  tickets({
      {1, "0107", "김철수", 0, "6.00"},
      {2, "0103", "이영희", 0, "5.50"},
      {3, "0107", "김철수", 1, "6.00"},        // deleted ticket: neither a trip nor m3
      {4, "0107", "김철수", 3, "4.25"},        // corrected: counts
      {5, "0103", "이영희", 5, "2.00"},        // return load: a trip and its m3
      {6, "0107", "김철수", 2, "1.75"},        // re-issued: counts
      {7, "0201", "박민수", 0, "3.00", true},  // row marked deleted: hidden like everywhere
  });
  EXPECT_EQ(query(), (std::vector<std::string>{"0103|이영희|2|7.50", "0107|김철수|3|12.00"}));
}

// A volume stored as asterisks was left out of the trip list and the console's totals without a
// word; it counts as 0 there and is named once in the message line and the day log.
TEST_F(TruckTripsTest, AnUnreadableVolumeCountsAsZeroAndIsNamedOnce) {
  tickets({{1, "0107", "김철수", 0, "6.00"}, {2, "0107", "김철수", 0, "5.00"}});
  station->areas.at(4).go(2);
  station->areas.at(4).replace({{"LUBE", Decimal::overflow()}});
  EXPECT_EQ(query(), (std::vector<std::string>{"0107|김철수|2|6.00"}));
  const std::string named = "레코드 2 필드 LUBE 의 값을 읽을 수 없습니다: 0 으로 셉니다";
  EXPECT_TRUE(status.text8_.endsWith(QString::fromStdString(named))) << status.text8_.toStdString();
  keld::console::recount_totals(*station);
  EXPECT_EQ(station->state.report_totals.unit2_m3.to_string(2), "6.00");  // no unit digit: 2
  const std::string log = xbase::utf8(keldtest::read_bytes(
      station->resolve(station->state.day_files.lcSEfname)));
  std::size_t times = 0;
  for (std::size_t at = log.find(named); at != std::string::npos; at = log.find(named, at + 1))
    ++times;
  EXPECT_EQ(times, 1u) << log;
}

TEST_F(TruckTripsTest, TheDriverShownIsTheOneOfTheTrucksLatestTicket) {
  // Rows are not in CONO order in the file (a re-issued ticket keeps its number).
  tickets({
      {5, "0107", "박민수", 0, "6.00"},
      {2, "0107", "김철수", 0, "6.00"},
      {9, "0107", "최지훈", 1, "6.00"},  // the latest, but deleted
      {3, "0107", "이영희", 0, "6.00"},
  });
  const auto rows = keld::console::query_truck_trips(*station);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(xbase::utf8(rows[0].name), "박민수");
}

TEST_F(TruckTripsTest, TheTruckIsFoundByItsWholeCode) {
  tickets({{1, "0107", "김", 0, "1"}, {2, "0103", "이", 0, "1"}, {3, "1071", "박", 0, "1"}});
  const auto rows = keld::console::query_truck_trips(*station);
  struct Case {
    const char* ccno;
    int row;
  };
  for (const Case& c : {Case{"0107", 1}, Case{"0107  ", 1}, Case{"1071", 2}, Case{"010", -1},
                        Case{"", -1}, Case{"9999", -1}}) {
    EXPECT_EQ(keld::console::find_truck_row(rows, c.ccno), c.row) << c.ccno;
  }
  EXPECT_EQ(keld::console::trip_cell_text(rows[0], 2), "  1");
  EXPECT_EQ(keld::console::trip_cell_text(rows[0], 3), "  1.00");
}

TEST_F(TruckTripsTest, HeaderClicksOrderTheTruckMasterAndKeepItsRow) {
  Table& car = station->areas.at(5);
  car.append({{"CNO", "0300"}, {"NAME", xbase::cp949("가나다")}});
  car.append({{"CNO", "0100"}, {"NAME", xbase::cp949("하하하")}});
  car.append({{"CNO", "0200"}, {"NAME", xbase::cp949("나나나")}});
  car.go(2);
  station->areas.select(10);
  keld::console::order_truck_master(*station, keld::console::TruckOrder::Name);
  EXPECT_EQ(station->areas.selected(), 5);
  EXPECT_EQ(car.recno(), 2u);
  car.go_top();
  EXPECT_EQ(car.trimmed("CNO"), "0300");
  keld::console::order_truck_master(*station, keld::console::TruckOrder::Code);
  car.go_top();
  EXPECT_EQ(car.trimmed("CNO"), "0100");
}

}  // namespace
