/*
 * Builds the day tables that past-day tests read: tickets, water trucks and schedules, one table
 * per kind and day. The spec structs are plain rows that the three writers turn into records, each
 * writer creating its table and then opening it exclusively through the fixture's session. Korean
 * names are held as UTF-8 and encoded to CP949 as they are written. Ticket and water rows take the
 * driver from the same lookup, so a truck has the same driver in both. The class writes nothing by
 * itself: a test calls the shared March setup or single writers.
 */
#pragma once
// A plant with three days of March 2024 for the past-day viewer: tickets SO240301..03, water
// trucks WA240302/03 and the schedules of the 2nd and 3rd. Truck 0012 is always driven by 김, 0034
// by 이, water truck 0099 by 박.
//   SO240301  t1 0012 6.00          t2 0034 5.00
//   SO240302  t3 0012 4.00 CHEK 1   t4 0012 3.00 CHEK 5   t5 0034 2.50 CHEK 2   t6 0034 0.00
//   SO240303  t7 0012 6.00 HON 1
//   WA240302  0099 박 3             WA240303  0099 박 2, 0012 김 1
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/station_fixture.h"
#include "core/paths.h"
#include "data/layouts.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace keldtest {

// Filled by position in the lists below, so the order of the fields matters and a new one belongs
// at the end. The quantity has no default and must be text that parses as a decimal.
struct TicketSpec {
  int cono = 0;
  int code = 0;  // the schedule row
  std::string cno;
  std::string lube;
  int chek = 0;
  int hon = 0;
  std::string bno = "1";
};

struct WaterSpec {
  std::string cno;
  int trips = 0;
  bool dated = true;  // false: the row carries no DATE
};

struct ScheduleSpec {
  int code = 0;
  std::string scode;
  std::string saho;  // UTF-8
  std::string ye, ch;
  int nuge = 0;
  int prt = 0;
};

class PastDayTest : public StationTest {
 protected:
  // A truck outside the map gets "최" and is not added to it. The result is UTF-8; callers encode
  // it.
  static std::string driver(const std::string& cno) {
    static const std::map<std::string, std::string> names = {
        {"0012", "김"}, {"0034", "이"}, {"0099", "박"}};
    auto it = names.find(cno);
    return it == names.end() ? std::string("최") : it->second;
  }

  std::string day_path(keld::DayFile kind, const xbase::Date& d) const {
    return station->paths().day_path(kind, d).string();
  }

  static xbase::Decimal dec(const std::string& s) { return *xbase::Decimal::parse(s); }

  void write_tickets(const xbase::Date& d, const std::vector<TicketSpec>& rows) {
    const std::string path = day_path(keld::DayFile::Tickets, d);
    xbase::Table::create(path, keld::data::songjang_layout());
    xbase::Table t = xbase::Table::open(session, path, xbase::Mode::Exclusive);
    for (const TicketSpec& r : rows) {
      // Customer and site fields are derived from the schedule row: 2 gives SCODE "100002" and
      // HCODE "1002", while 0 leaves SCODE, SAHO, HCODE and HYUN empty.
      t.append({{"CONO", r.cono},
                {"CODE", r.code},
                {"SCODE", r.code ? "10000" + std::to_string(r.code) : std::string()},
                {"SAHO", r.code ? xbase::cp949("거래처" + std::to_string(r.code)) : std::string()},
                {"HCODE", r.code ? "100" + std::to_string(r.code) : std::string()},
                {"HYUN", r.code ? xbase::cp949("현장" + std::to_string(r.code)) : std::string()},
                {"BCODE", "2521"},
                {"BHAP", "25-210-15"},
                {"LUBE", dec(r.lube)},
                {"CHEK", r.chek},
                {"HON", r.hon},
                {"BNO", r.bno},
                {"CNO", r.cno},
                {"NAME", xbase::cp949(driver(r.cno))},
                {"DATE", d},
                {"TIME", "0800"}});
    }
  }

  void write_water(const xbase::Date& d, const std::vector<WaterSpec>& rows) {
    const std::string path = day_path(keld::DayFile::Water, d);
    xbase::Table::create(path, keld::data::wator_layout());
    xbase::Table t = xbase::Table::open(session, path, xbase::Mode::Exclusive);
    for (const WaterSpec& r : rows) {
      xbase::Assignments a = {
          {"CNO", r.cno}, {"NAME", xbase::cp949(driver(r.cno))}, {"WA_NUGE1", r.trips}};
      // An undated row leaves DATE out of the assignments altogether.
      if (r.dated) a.push_back({"DATE", d});
      t.append(a);
    }
  }

  void write_schedule(const xbase::Date& d, const std::vector<ScheduleSpec>& rows) {
    const std::string path = day_path(keld::DayFile::Schedule, d);
    xbase::Table::create(path, keld::data::yejung_layout());
    xbase::Table t = xbase::Table::open(session, path, xbase::Mode::Exclusive);
    for (const ScheduleSpec& r : rows) {
      // JAN is written as 0 whatever the other amounts are: 10.00 in YE and 7.00 in CH do not give
      // 3.00.
      t.append({{"CODE", r.code},
                {"SCODE", r.scode},
                {"SAHO", xbase::cp949(r.saho)},
                {"YE", dec(r.ye)},
                {"CH", dec(r.ch)},
                {"JAN", dec("0")},
                {"NUGE", r.nuge},
                {"PRT", r.prt}});
    }
  }

  static constexpr xbase::Date k1st{2024, 3, 1}, k2nd{2024, 3, 2}, k3rd{2024, 3, 3};

  // The shared days.
  void write_march() {
    // CONO starts again at 1 each day, so t3 in the list above is number 1 of the 2nd. The 1st
    // gets tickets alone, with no water or schedule table.
    write_tickets(k1st, {{1, 1, "0012", "6.00"}, {2, 2, "0034", "5.00"}});
    write_tickets(k2nd, {{1, 1, "0012", "4.00", 1},
                         {2, 1, "0012", "3.00", 5},
                         {3, 2, "0034", "2.50", 2},
                         {4, 2, "0034", "0.00"}});
    write_tickets(k3rd, {{1, 1, "0012", "6.00", 0, 1}});
    write_water(k2nd, {{"0099", 3}});
    write_water(k3rd, {{"0099", 2}, {"0012", 1}});
    // CH and NUGE are typed in by hand to agree with the tickets of the 2nd: 4.00 + 3.00 = 7.00
    // over two tickets, and 2.50 + 0.00 = 2.50 over two. Change them together. Rows match tickets
    // by CODE; SCODE need not agree, as row 1 has "200001" and its tickets "100001".
    write_schedule(k2nd, {{1, "200001", "시청", "10.00", "7.00", 2, 0},
                          {2, "100002", "민간", "5.00", "2.50", 2, 0}});
    write_schedule(k3rd, {{1, "200001", "시청", "12.00", "6.00", 1, 1}});
  }
};

}  // namespace keldtest
