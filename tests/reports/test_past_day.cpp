// The past-day viewer's steps over day files: dates, schedule rows and their view choices, the
// unit totals, the month working set, the one-truck list, and that no day file is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/report_fixture.h"
#include "common/station_fixture.h"
#include "reports/grid_columns.h"
#include "reports/past_day.h"

namespace {

using keld::reports::PastDay;
using keld::reports::RowKind;
using keld::reports::SetRow;
using xbase::Decimal;

constexpr xbase::Date k1st{2024, 3, 1}, k2nd{2024, 3, 2}, k3rd{2024, 3, 3};

Decimal dec(const char* s) { return *Decimal::parse(s); }

class PastDayLogic : public keldtest::StationTest {
 protected:
  PastDayLogic() { keldtest::write_report_fixture(plant); }

  std::string day_path(keld::DayFile kind, const xbase::Date& d) const {
    return station->paths().day_path(kind, d).string();
  }

  std::unique_ptr<PastDay> viewer() {
    return std::make_unique<PastDay>(station->paths(), station->session, dialogs, station->today());
  }

  static std::vector<long long> conos(const std::vector<SetRow>& rows) {
    std::vector<long long> out;
    for (const SetRow& r : rows) {
      out.push_back(r.kind == RowKind::Water ? -1 : r.cono.to_int());
    }
    return out;
  }
};

TEST_F(PastDayLogic, OpensOnOneBlankRowNumberedOneAndNothingElse) {
  auto v = viewer();
  ASSERT_EQ(v->schedule().size(), 1u);
  EXPECT_EQ(v->schedule()[0].code, Decimal::from_int(1));
  EXPECT_TRUE(v->tickets().empty());
  EXPECT_TRUE(v->statistics().empty());
  EXPECT_EQ(v->units().tickets(), 0);
  EXPECT_TRUE(v->totals().planned.is_zero());
}

TEST_F(PastDayLogic, ADateLoadsTheScheduleTheMonthSetAndItsStatistics) {
  auto v = viewer();
  ASSERT_EQ(v->choose_date(k3rd), PastDay::DateResult::Loaded);
  ASSERT_EQ(v->schedule().size(), 1u);
  EXPECT_EQ(v->schedule()[0].saho, xbase::cp949("(주)대한건설"));
  // The month's tickets of the 1st, 2nd and 3rd (not the 3rd's deleted row), then the water-truck
  // rows of the 2nd and 3rd.
  EXPECT_EQ(conos(v->tickets()), (std::vector<long long>{1, 2, 1, 2, 3, 4, 1, -1, -1, -1}));
  EXPECT_EQ(v->layout(), PastDay::Layout::Full);
  EXPECT_EQ(v->current_ticket(), 9);  // the last row
  // The unit boxes over the month set's tickets. Unit 1 (truck 0012): t1 6.00 and t7 6.00, the
  // return load t4 counted without m3, the deleted t3 not at all; unit 2 (truck 0034): t2 5.00,
  // t5 2.50 and t6 0.00.
  EXPECT_EQ(v->units().m3_1, dec("12.00"));
  EXPECT_EQ(v->units().tickets_1, 3);
  EXPECT_EQ(v->units().m3_2, dec("7.50"));
  EXPECT_EQ(v->units().tickets_2, 3);
  ASSERT_EQ(v->statistics().size(), 3u);
  EXPECT_EQ(v->statistics()[0].월_출하량, dec("15.00"));
  EXPECT_EQ(v->statistics()[2].월물차, 5);
  EXPECT_EQ(v->totals().planned, dec("30.00"));
  EXPECT_EQ(v->totals().shipped, dec("6.00"));
  EXPECT_EQ(v->totals().remaining, dec("24.00"));
  EXPECT_EQ(v->totals().trucks, dec("1"));
  EXPECT_EQ(v->current_row(), 0);
}

// A volume of asterisks made the truck's day and month totals and 출하1 asterisks, and water trips
// of ABCD counted 0 unnamed: each now counts as 0 everywhere and is handed on to be named.
TEST_F(PastDayLogic, UnreadableNumbersCountAsZeroAndAreHandedOnToBeNamed) {
  keldtest::poke_field(day_path(keld::DayFile::Tickets, k1st), 1, "LUBE", "*******");
  keldtest::poke_field(day_path(keld::DayFile::Tickets, k3rd), 1, "LUBE", "*******");
  keldtest::poke_field(day_path(keld::DayFile::Water, k3rd), 1, "WA_NUGE1", "ABCD");
  auto v = viewer();
  std::vector<keld::Unreadable> told;
  v->on_unreadable = [&](const keld::Unreadables& u) { told.insert(told.end(), u.begin(), u.end()); };
  ASSERT_EQ(v->choose_date(k3rd), PastDay::DateResult::Loaded);
  EXPECT_EQ(v->units().m3_1, dec("0.00"));
  EXPECT_EQ(v->units().m3_2, dec("7.50"));
  ASSERT_EQ(v->statistics().size(), 3u);
  EXPECT_EQ(v->statistics()[0].출하량, dec("0.00"));
  EXPECT_EQ(v->statistics()[0].월_출하량, dec("3.00"));
  EXPECT_EQ(v->statistics()[2].월물차, 3);
  EXPECT_FALSE(v->statistics_sums().월_출하량.is_overflow());
  const auto has = [&](const xbase::Date& d, keld::DayFile kind, const char* field) {
    const std::string file = day_path(kind, d);
    return std::any_of(told.begin(), told.end(), [&](const keld::Unreadable& u) {
      return u.file == file && u.recno == 1 && u.field == field;
    });
  };
  EXPECT_TRUE(has(k1st, keld::DayFile::Tickets, "LUBE"));
  EXPECT_TRUE(has(k3rd, keld::DayFile::Tickets, "LUBE"));
  EXPECT_TRUE(has(k3rd, keld::DayFile::Water, "WA_NUGE1"));
}

TEST_F(PastDayLogic, TodayIsRefusedEveryTimeAndNothingChanges) {
  auto v = viewer();
  ASSERT_EQ(v->choose_date(k2nd), PastDay::DateResult::Loaded);
  v->enter_row(1);
  const auto tickets = conos(v->tickets());
  for (int attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_EQ(v->choose_date(station->today()), PastDay::DateResult::Refused);
    ASSERT_EQ(dialogs.shown.size(), std::size_t(attempt));
    EXPECT_EQ(dialogs.shown.back(), "날짜 확인|금일작업은 안됩니다");
    EXPECT_EQ(v->date(), k2nd);
    EXPECT_EQ(v->schedule().size(), 3u);
    EXPECT_EQ(v->current_row(), 1);
    EXPECT_EQ(conos(v->tickets()), tickets);
  }
}

TEST_F(PastDayLogic, MissingFilesGiveOneBlankRowAndEmptySetsWithoutAMessage) {
  auto v = viewer();
  // A future day without any file.
  ASSERT_EQ(v->choose_date({2027, 1, 5}), PastDay::DateResult::Loaded);
  ASSERT_EQ(v->schedule().size(), 1u);
  EXPECT_EQ(v->schedule()[0].code, Decimal::from_int(1));
  EXPECT_TRUE(v->schedule()[0].saho.empty());
  EXPECT_TRUE(v->totals().planned.is_zero());
  EXPECT_TRUE(v->totals().remaining.is_zero());
  EXPECT_TRUE(v->tickets().empty());
  EXPECT_TRUE(v->statistics().empty());
  v->enter_row(0);
  EXPECT_TRUE(v->tickets().empty());
  EXPECT_TRUE(dialogs.shown.empty());

  // The 1st has tickets but no schedule: the blank row, and the day's tickets on entering it.
  std::filesystem::remove(day_path(keld::DayFile::Schedule, k1st));
  ASSERT_EQ(v->choose_date(k1st), PastDay::DateResult::Loaded);
  ASSERT_EQ(v->schedule().size(), 1u);
  EXPECT_TRUE(v->schedule()[0].saho.empty());
  v->enter_row(0);
  EXPECT_EQ(conos(v->tickets()), (std::vector<long long>{1, 2}));
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(PastDayLogic, ViewChoiceOfARowDecidesItsTickets) {
  auto v = viewer();
  ASSERT_EQ(v->choose_date(k2nd), PastDay::DateResult::Loaded);
  struct Case {
    int prt;
    std::vector<long long> conos;
    PastDay::Layout layout;
  };
  // Row 3 (CODE 3) holds tickets 3 and 4 of the day's four.
  const Case cases[] = {
      {0, {1, 2, 3, 4}, PastDay::Layout::Full}, {1, {1, 2, 3, 4}, PastDay::Layout::Full},
      {2, {3, 4}, PastDay::Layout::Full},       {3, {3, 4}, PastDay::Layout::TruckList},
      {7, {}, PastDay::Layout::Full},
  };
  for (const Case& c : cases) {
    v->schedule()[2].prt = c.prt;
    v->enter_row(2);
    EXPECT_EQ(conos(v->tickets()), c.conos) << "PRT " << c.prt;
    EXPECT_EQ(v->layout(), c.layout) << "PRT " << c.prt;
  }
  // The combo's items store 1 to 3; no item keeps the row's value.
  v->choose_view(3);
  EXPECT_EQ(v->schedule()[2].prt, 3);
  EXPECT_EQ(v->layout(), PastDay::Layout::TruckList);
  v->choose_view(0);
  EXPECT_EQ(v->schedule()[2].prt, 3);
  EXPECT_EQ(v->layout(), PastDay::Layout::TruckList);
  v->choose_view(1);
  EXPECT_EQ(v->schedule()[2].prt, 1);
  EXPECT_EQ(conos(v->tickets()), (std::vector<long long>{1, 2, 3, 4}));
}

TEST_F(PastDayLogic, AChoiceStaysWithItsRowUntilAnotherDate) {
  auto v = viewer();
  ASSERT_EQ(v->choose_date(k2nd), PastDay::DateResult::Loaded);
  v->enter_row(0);
  v->choose_view(3);  // row A: the truck list of its ticket 1
  v->enter_row(1);    // row B: PRT 0 from the file, every ticket
  EXPECT_EQ(v->layout(), PastDay::Layout::Full);
  EXPECT_EQ(conos(v->tickets()), (std::vector<long long>{1, 2, 3, 4}));
  v->enter_row(0);
  EXPECT_EQ(v->layout(), PastDay::Layout::TruckList);
  EXPECT_EQ(conos(v->tickets()), (std::vector<long long>{1}));

  // Another date and back: the choice came from the file again.
  ASSERT_EQ(v->choose_date(k3rd), PastDay::DateResult::Loaded);
  ASSERT_EQ(v->choose_date(k2nd), PastDay::DateResult::Loaded);
  EXPECT_EQ(v->schedule()[0].prt, 0);
  v->enter_row(0);
  EXPECT_EQ(v->layout(), PastDay::Layout::Full);
  EXPECT_EQ(conos(v->tickets()), (std::vector<long long>{1, 2, 3, 4}));
}

TEST_F(PastDayLogic, RightClickOnTheComboShowsTheRowsTicketsAndKeepsTheChoice) {
  auto v = viewer();
  ASSERT_EQ(v->choose_date(k2nd), PastDay::DateResult::Loaded);
  v->enter_row(2);
  v->choose_view(3);
  v->row_tickets_only();
  EXPECT_EQ(conos(v->tickets()), (std::vector<long long>{3, 4}));
  EXPECT_EQ(v->layout(), PastDay::Layout::Full);
  EXPECT_EQ(v->schedule()[2].prt, 3);
  // A re-issued ticket counts like any other.
  EXPECT_EQ(v->units().m3_2, dec("2.50"));
  EXPECT_EQ(v->units().tickets_2, 2);
  EXPECT_EQ(v->units().tickets_1, 0);
}

TEST_F(PastDayLogic, EnteringARowSetsItsRemainder) {
  auto v = viewer();
  ASSERT_EQ(v->choose_date(k2nd), PastDay::DateResult::Loaded);
  keld::reports::edit_cell(v->schedule()[2], "JAN", "0");
  v->enter_row(2);
  EXPECT_EQ(v->schedule()[2].jan, dec("27.50"));
  EXPECT_EQ(v->current_row(), 2);
  EXPECT_EQ(v->totals().remaining, dec("87.50"));  // 90.00 planned - 2.50 shipped
}

TEST_F(PastDayLogic, UnitTotalsByUnitDigitAndStatus) {
  std::vector<SetRow> rows;
  auto add = [&](const char* bno, const char* lube, int chek) {
    SetRow r;
    r.bno = bno;
    r.lube = dec(lube);
    r.chek = chek;
    rows.push_back(r);
  };
  add("1", "5.00", 0);
  add("3", "1.00", 0);  // unit 1 with mortar
  add("2", "4.00", 0);
  add("4", "2.00", 5);  // a return load of unit 2: counted, no m3
  add("1", "3.00", 1);  // deleted: neither
  add("", "1.00", 0);   // no unit digit: with the even ones
  SetRow w;
  w.kind = RowKind::Water;
  w.bno = "1";
  w.lube = dec("9.00");
  w.wa_nuge1 = Decimal::from_int(3);
  rows.push_back(w);
  const auto u = keld::reports::unit_totals(rows);
  EXPECT_EQ(u.m3_1, dec("6.00"));
  EXPECT_EQ(u.tickets_1, 2);
  EXPECT_EQ(u.m3_2, dec("5.00"));
  EXPECT_EQ(u.tickets_2, 3);
  EXPECT_EQ(u.m3(), dec("11.00"));
  EXPECT_EQ(u.tickets(), 5);
}

TEST_F(PastDayLogic, OneTruckListsItsTicketsOfTheDayAndLeavesTheStatistics) {
  auto v = viewer();
  ASSERT_EQ(v->choose_date(k2nd), PastDay::DateResult::Loaded);
  const auto before = v->statistics();
  v->one_truck("0012");
  EXPECT_EQ(conos(v->tickets()), (std::vector<long long>{1, 2}));
  EXPECT_EQ(v->layout(), PastDay::Layout::OneTruck);
  EXPECT_EQ(v->current_ticket(), 0);
  // The deleted ticket counts nowhere, the return load as a ticket without m3.
  EXPECT_TRUE(v->units().m3().is_zero());
  EXPECT_EQ(v->units().tickets(), 1);
  ASSERT_EQ(v->statistics().size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(v->statistics()[i].cno, before[i].cno);
    EXPECT_EQ(v->statistics()[i].월_출하량, before[i].월_출하량);
  }
  // A truck with no ticket that day lists nothing.
  v->one_truck("0099");
  EXPECT_TRUE(v->tickets().empty());
  EXPECT_EQ(v->units().tickets(), 0);
}

TEST_F(PastDayLogic, MonthLoadAgainRestoresTheMonthSet) {
  auto v = viewer();
  ASSERT_EQ(v->choose_date(k3rd), PastDay::DateResult::Loaded);
  const auto month = conos(v->tickets());
  v->one_truck("0012");
  ASSERT_EQ(v->tickets().size(), 1u);
  v->month_load();
  EXPECT_EQ(conos(v->tickets()), month);
  EXPECT_EQ(v->layout(), PastDay::Layout::Full);
}

TEST_F(PastDayLogic, OrderByConoKeepsTheCurrentTicket) {
  auto v = viewer();
  ASSERT_EQ(v->choose_date(k3rd), PastDay::DateResult::Loaded);
  v->set_current_ticket(3);  // ticket 2 of the 2nd (truck 0012, 3.00); the 1st's is 0034, 5.00
  const std::string current_cno = v->tickets()[3].cno;
  const Decimal current_lube = v->tickets()[3].lube;
  v->order_by_cono();
  EXPECT_TRUE(v->ordered_by_cono());
  // Water rows (no number) first, then by number, equal numbers in the order they came.
  EXPECT_EQ(conos(v->tickets()), (std::vector<long long>{-1, -1, -1, 1, 1, 1, 2, 2, 3, 4}));
  ASSERT_GE(v->current_ticket(), 0);
  const SetRow& cur = v->tickets()[std::size_t(v->current_ticket())];
  EXPECT_EQ(cur.cono, Decimal::from_int(2));
  EXPECT_EQ(cur.cno, current_cno);
  EXPECT_EQ(cur.lube, current_lube);
}

TEST_F(PastDayLogic, TheChosenDaysTicketsAreReadOnceWhileTheFileStaysTheSame) {
  auto v = viewer();
  ASSERT_EQ(v->choose_date(k2nd), PastDay::DateResult::Loaded);
  const auto reads = v->cache().reads();
  v->enter_row(0);
  v->enter_row(1);
  v->choose_view(3);
  v->one_truck("0012");
  EXPECT_EQ(v->cache().reads(), reads);

  // Another station adds a ticket to that day: the next row change sees it.
  {
    xbase::Table t = open("sodbf\\SO240302.DBF");
    t.append({{"CONO", 5}, {"CODE", 3}, {"CNO", "0034"}, {"LUBE", dec("1.00")}});
  }
  v->enter_row(2);
  EXPECT_EQ(v->cache().reads(), reads + 1);
  EXPECT_EQ(conos(v->tickets()), (std::vector<long long>{1, 2, 3, 4, 5}));
}

TEST_F(PastDayLogic, DeletedRowsStayHiddenAsEverywhere) {
  auto v = viewer();
  ASSERT_EQ(v->choose_date(k3rd), PastDay::DateResult::Loaded);
  v->enter_row(0);
  EXPECT_EQ(conos(v->tickets()), (std::vector<long long>{1}));  // not the row marked deleted
  v->one_truck("0012");
  EXPECT_EQ(conos(v->tickets()), (std::vector<long long>{1}));
}

TEST_F(PastDayLogic, ADamagedDayFileIsReportedAndTheOtherDaysLoad) {
  // The 2nd's ticket file loses its rows and part of its header.
  const std::string so = day_path(keld::DayFile::Tickets, k2nd);
  std::filesystem::resize_file(so, 40);
  std::vector<std::string> failed;
  PastDay v(station->paths(), station->session, dialogs, station->today(),
            [&](std::string_view where, const std::function<void()>& fn) {
              try {
                fn();
                return true;
              } catch (const std::exception&) {
                failed.emplace_back(where);
                return false;
              }
            });
  ASSERT_EQ(v.choose_date(k3rd), PastDay::DateResult::Loaded);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find("SO240302"), std::string::npos) << failed[0];
  EXPECT_EQ(conos(v.tickets()), (std::vector<long long>{1, 2, 1, -1, -1, -1}));
}

// Every file under the day folders, by path, with its bytes.
std::map<std::string, std::string> day_file_bytes(const std::filesystem::path& plant) {
  std::map<std::string, std::string> out;
  for (const char* folder : {"yedbf", "sodbf", "wadbf"}) {
    for (const auto& e : std::filesystem::directory_iterator(plant / folder)) {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      out[e.path().filename().string()] = s.str();
    }
  }
  return out;
}

TEST_F(PastDayLogic, NothingTheViewerDoesWritesADayFile) {
  const auto before = day_file_bytes(plant);
  {
    auto v = viewer();
    ASSERT_EQ(v->choose_date(k2nd), PastDay::DateResult::Loaded);
    v->enter_row(0);
    keld::reports::edit_cell(v->schedule()[0], "SAHO", "X");
    keld::reports::edit_cell(v->schedule()[0], "YE", "99");
    v->choose_view(3);
    keld::reports::edit_cell(v->tickets()[0], "LUBE", "9.99");
    keld::reports::edit_cell(v->tickets()[0], "NAME", "Y");
    v->order_by_cono();
    v->one_truck("0012");
    v->month_load();
    v->choose_date(k3rd);
    v->choose_date(station->today());
  }
  EXPECT_EQ(day_file_bytes(plant), before);
}

TEST_F(PastDayLogic, CellsShowUnderTheirMasksAndTakeEdits) {
  auto v = viewer();
  ASSERT_EQ(v->choose_date(k2nd), PastDay::DateResult::Loaded);
  v->enter_row(0);
  SetRow& t = v->tickets()[0];
  EXPECT_EQ(keld::reports::cell_text(t, "BCODE", "9-999"), "1-003");
  EXPECT_EQ(keld::reports::cell_text(t, "BHAP", "99-9X9-99"), "25-240-15");
  EXPECT_EQ(keld::reports::cell_text(t, "LUBE", "9999.99"), "4.00");
  EXPECT_EQ(keld::reports::cell_text(t, "CONO", "999"), "1");
  EXPECT_EQ(keld::reports::cell_text(t, "NOSUCH", ""), "");
  keld::reports::edit_cell(t, "LUBE", "12.5");
  EXPECT_EQ(t.lube, dec("12.5"));
  keld::reports::edit_cell(t, "CNO", "0777");
  EXPECT_EQ(t.cno, "0777");
  // Too wide for its mask: asterisks, never a wider text.
  keld::reports::edit_cell(t, "LUBE", "123456");
  EXPECT_EQ(keld::reports::cell_text(t, "LUBE", "9999.99"), "*******");
}

}  // namespace
