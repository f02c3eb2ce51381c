// The recount after every change of the day: the ticket list, the pick-up copies for other
// plants, the totals of both units and of the schedule, and the current schedule row.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/station_fixture.h"
#include "console/recount.h"
#include "core/console_interface.h"
#include "core/station.h"
#include "data/load_step.h"
#include "xbase/codepage.h"
#include "xbase/decimal.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

namespace fs = std::filesystem;
using xbase::Decimal;
using xbase::Table;

// The result of the parse is dereferenced without a check, so the text has to be a valid decimal
// number.
Decimal m3(const char* text) { return *Decimal::parse(text); }

// A ticket can drop out of the day in two independent ways: CHEK 1 is a deleted ticket whose row
// stays in the table, while marked_deleted sets the table's own deletion mark on the row. CHEK 5
// is a return load.
struct Ticket {
  int cono;
  const char* bno;
  int chek;
  const char* lube;
  bool marked_deleted = false;
};

class Recount : public keldtest::StationTest {
 protected:
  // The load step has to run before a test touches the areas. The check that it showed no dialog
  // lets a later check of dialogs.shown speak for the recount alone.
  Recount() {
    keld::load_step(*station);
    EXPECT_TRUE(dialogs.shown.isEmpty());
  }
  Table& tickets() { return station->areas.at(4); }
  Table& schedule() { return station->areas.at(10); }
  const keld::ReportTotals& totals() { return station->state.report_totals; }
  // Handed out by reference because the recount both reads and rewrites it: a test sets it before
  // the call and reads the answer in the same place.
  std::uint32_t& recpos() { return station->state.picker_protocol.RECPOS; }

  // The deletion mark goes on the row that append has just made current, so it must be set before
  // the next append.
  void add(const std::vector<Ticket>& rows) {
    for (const Ticket& t : rows) {
      tickets().append({{"CONO", t.cono},
                        {"BNO", t.bno},
                        {"CHEK", t.chek},
                        {"LUBE", m3(t.lube)},
                        {"NAME", xbase::cp949("김철수")}});
      if (t.marked_deleted) tickets().delete_();
    }
  }
  // Schedule rows after the seed row (CODE 1): code, planned, shipped, trucks.
  void plan(int code, const char* ye, const char* ch, int nuge, bool marked_deleted = false) {
    // JAN is left unset here, so any remainder a test expects has to come from YE and CH.
    schedule().append({{"CODE", code}, {"YE", m3(ye)}, {"CH", m3(ch)}, {"NUGE", nuge}});
    if (marked_deleted) schedule().delete_();
  }
  // Opens the stored table anew and lists one field in the order of its rows, so a test sees what
  // was written out. A table without rows gives an empty vector.
  std::vector<long long> column(const std::string& stored, const char* field) {
    Table t = open(stored);
    std::vector<long long> out;
    for (t.go_top(); !t.eof(); t.skip()) out.push_back(t.integer(field));
    return out;
  }
};

TEST_F(Recount, UnitTotalsByUnitNumberAndTicketState) {
  // Unit 1 gets 6.00 + 1.50 = 7.50 m3 and the trucks of tickets 1, 2 and 8. Unit 2 gets 5.25 +
  // 0.75 + 2.00 = 8.00 m3 and the trucks of tickets 3, 4, 5 and 7. Tickets 6 and 9 count in
  // neither.
  add({
      {1, "1", 0, "6.00"},
      {2, "3", 0, "1.50"},  // unit 1 with mortar
      {3, "2", 0, "5.25"},
      {4, "4", 0, "0.75"},  // unit 2 with mortar
      {5, " ", 0, "2.00"},  // no unit number: unit 2
      {6, "1", 1, "9.00"},  // deleted ticket: in no total
      {7, "2", 5, "4.00"},  // return load: a truck, no m3
      {8, "1", 5, "3.00"},
      {9, "1", 0, "50.00", true},  // a row marked deleted
  });
  keld::console::recount_totals(*station);
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
  EXPECT_EQ(totals().unit1_m3, m3("7.50"));
  EXPECT_EQ(totals().unit2_m3, m3("8.00"));
  EXPECT_EQ(totals().unit1_trucks, 3);
  EXPECT_EQ(totals().unit2_trucks, 4);
}

TEST_F(Recount, UnitTotalsOfAnEmptyDayAreZero) {
  // Old totals are planted first: a recount that merely skipped its work on a day without tickets
  // would leave the 3 and the 4 standing.
  station->state.report_totals.unit1_m3 = m3("3");
  station->state.report_totals.unit2_trucks = 4;
  keld::console::recount_totals(*station);
  EXPECT_TRUE(totals().unit1_m3.is_zero());
  EXPECT_TRUE(totals().unit2_m3.is_zero());
  EXPECT_EQ(totals().unit1_trucks, 0);
  EXPECT_EQ(totals().unit2_trucks, 0);
}

TEST_F(Recount, ScheduleTotalsOverTheRowsNotDeleted) {
  // The seed row adds nothing, so planned is 12.00 + 8.50 = 20.50, shipped is 6.00 + 8.50 = 14.50,
  // the remainder is their difference 6.00, and the trucks are 2 + 1. The large figures of the
  // marked row would show at once if it were counted.
  plan(2, "12.00", "6.00", 2);
  plan(3, "8.50", "8.50", 1);
  plan(4, "100.00", "1.00", 9, true);
  schedule().go(2);
  keld::console::recount_totals(*station);
  EXPECT_EQ(totals().TOT_YE, m3("20.50"));
  EXPECT_EQ(totals().TOT_CH, m3("14.50"));
  EXPECT_EQ(totals().TOT_JAN, m3("6.00"));
  EXPECT_EQ(totals().schedule_trucks, 3);
}

TEST_F(Recount, CurrentScheduleRow) {
  // Rows 1 (seed), 2, 3 and 4 marked deleted.
  plan(2, "1", "0", 1);
  plan(3, "1", "0", 1);
  plan(4, "1", "0", 1, true);
  struct Case {
    const char* name;
    std::uint32_t entry_row;  // 0: the schedule stands at its end
    std::uint32_t recpos;
    std::uint32_t expected;
  };
  // While RECPOS lies within the four rows, the row the table stands on wins: standing on 2 with
  // RECPOS 1 gives 2. RECPOS 5 is already past the end, and then the answer is row 3, since row 4
  // is marked deleted. A table at its end gives the same row.
  for (const Case& k :
       {Case{"follows the schedule's row", 2, 1, 2}, Case{"on the last row", 3, 3, 3},
        Case{"past the end goes to the last row not deleted", 2, 99, 3},
        Case{"one past the end", 1, 5, 3}, Case{"schedule at its end", 0, 1, 3}}) {
    SCOPED_TRACE(k.name);
    if (k.entry_row == 0) {
      // The end of the table is reached by skipping past the last row, as there is no row number
      // to go to for it.
      schedule().go_bottom();
      schedule().skip();
      ASSERT_TRUE(schedule().eof());
    } else {
      schedule().go(k.entry_row);
    }
    recpos() = k.recpos;
    keld::console::recount_totals(*station);
    EXPECT_EQ(recpos(), k.expected);
    EXPECT_EQ(schedule().recno(), k.expected);
    EXPECT_FALSE(schedule().eof());
  }
}

TEST_F(Recount, EveryScheduleRowDeleted) {
  // The seed row has to be marked by hand, because plan() can mark just the rows it adds.
  schedule().go(1);
  schedule().delete_();
  plan(2, "5", "1", 2, true);
  recpos() = 9;
  keld::console::recount_totals(*station);
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
  // With no live row left, RECPOS must point past the last row. The test asks for no exact value,
  // just one that no row has.
  EXPECT_GT(recpos(), schedule().reccount());
  EXPECT_TRUE(schedule().eof());
  EXPECT_TRUE(totals().TOT_YE.is_zero());
  EXPECT_TRUE(totals().TOT_CH.is_zero());
  EXPECT_TRUE(totals().TOT_JAN.is_zero());
  EXPECT_EQ(totals().schedule_trucks, 0);
}

TEST_F(Recount, TicketListLeavesOutDeletedAndReturnLoadsInTicketOrder) {
  // Ticket 7 drops out by CHEK 1, ticket 3 by CHEK 5 and ticket 6 by its mark. The other four are
  // added out of order, so the sort is tested too.
  add({
      {5, "1", 0, "1.00"},
      {2, "2", 0, "2.00"},
      {7, "1", 1, "3.00"},
      {3, "1", 5, "4.00"},
      {4, "2", 0, "5.00"},
      {1, "1", 0, "6.00"},
      {6, "1", 0, "7.00", true},
  });
  const keld::console::TicketList list = keld::console::query_ticket_list(*station);
  std::vector<std::string> conos;
  for (const auto& row : list.rows) conos.push_back(xbase::trim(row[0]));
  EXPECT_EQ(conos, (std::vector<std::string>{"1", "2", "4", "5"}));
  // An index into the rows, counted from 0: of the four tickets the last but one is current.
  EXPECT_EQ(list.current, 2);
  // Cells are the stored bytes, the driver's name in CP949.
  ASSERT_EQ(std::string(keld::console::TicketList::kFields[12]), "NAME");
  EXPECT_EQ(xbase::trim(list.rows[0][12]), xbase::cp949("김철수"));
  EXPECT_EQ(xbase::trim(list.rows[0][8]), "6.00");
}

TEST_F(Recount, TicketListKeepsFileOrderAmongEqualNumbers) {
  // A number given twice (a copied day, a repaired file) keeps the order the rows have.
  add({{2, "1", 0, "1.00"}, {1, "1", 0, "2.00"}, {2, "2", 0, "3.00"}, {2, "1", 0, "4.00"}});
  std::vector<std::string> lube;
  for (const auto& row : keld::console::query_ticket_list(*station).rows) {
    lube.push_back(xbase::trim(row[8]));
  }
  EXPECT_EQ(lube, (std::vector<std::string>{"2.00", "1.00", "3.00", "4.00"}));
}

TEST_F(Recount, TicketListCurrentRowWhenShort) {
  EXPECT_TRUE(keld::console::query_ticket_list(*station).rows.empty());
  EXPECT_EQ(keld::console::query_ticket_list(*station).current, -1);
  // The current index is the row count less 2, but not below 0 once there is a row: 1 and 2 rows
  // give 0, and 3 rows give 1. An empty list gives -1.
  add({{1, "1", 0, "1.00"}});
  EXPECT_EQ(keld::console::query_ticket_list(*station).current, 0);
  add({{2, "1", 0, "1.00"}});
  EXPECT_EQ(keld::console::query_ticket_list(*station).current, 0);
  add({{3, "1", 0, "1.00"}});
  EXPECT_EQ(keld::console::query_ticket_list(*station).current, 1);
}

TEST_F(Recount, PickUpCopiesForOtherPlants) {
  plan(0, "3", "0", 1);  // a row without an order
  plan(2, "4", "1", 1);
  plan(3, "1", "0", 1, true);
  // Unlike the ticket list, the copy for other plants takes tickets with CHEK 1 and 5 as well, so
  // numbers 1, 2 and 3 are all expected in it.
  add({{1, "1", 0, "1.00"}, {2, "1", 1, "1.00"}, {3, "2", 5, "1.00"}});
  Table& queue1 = station->areas.at(1);
  queue1.go(2);
  // Queue rows whose CODE is 0 stay out of the copy, so filling rows 2 and 4 gives exactly the
  // codes 2 and 7.
  queue1.replace("CODE", 2);
  queue1.go(4);
  queue1.replace("CODE", 7);

  keld::console::write_pickup_copies(*station);
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
  EXPECT_EQ(column("imsi\\KELD\\ye261226", "CODE"), (std::vector<long long>{1, 2}));
  EXPECT_EQ(column("imsi\\KELD\\so261226", "CONO"), (std::vector<long long>{1, 2, 3}));
  EXPECT_EQ(column("imsi\\KELD\\ch_ip1", "CODE"), (std::vector<long long>{2, 7}));
  // An empty queue still gets its file, a table without rows.
  EXPECT_EQ(column("imsi\\KELD\\ch_ip2", "CODE"), (std::vector<long long>{}));

  // The next recount replaces each copy; nothing else is left in the folder.
  add({{4, "1", 0, "2.00"}});
  queue1.go(2);
  queue1.replace("CODE", 0);
  keld::console::write_pickup_copies(*station);
  EXPECT_EQ(column("imsi\\KELD\\so261226", "CONO"), (std::vector<long long>{1, 2, 3, 4}));
  EXPECT_EQ(column("imsi\\KELD\\ch_ip1", "CODE"), (std::vector<long long>{7}));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(plant / "imsi" / "KELD")) {
    // Names are compared in upper case, so the case used on disk does not matter. Comparing the
    // whole set also catches a temporary file left behind.
    names.insert(xbase::upper(e.path().filename().string()));
  }
  EXPECT_EQ(names,
            (std::set<std::string>{"YE261226.DBF", "SO261226.DBF", "CH_IP1.DBF", "CH_IP2.DBF"}));
}

TEST_F(Recount, PickUpCopiesKeepTheStartUpDayName) {
  // Past midnight the copies keep the names of the day the station started on.
  clock.at = QDateTime(QDate(2026, 12, 27), QTime(0, 5));
  // The load step ran in the constructor, before the clock was moved, so a name made from the
  // present time would end in 261227.
  keld::console::write_pickup_copies(*station);
  EXPECT_TRUE(fs::exists(path_of("imsi\\KELD\\ye261226")));
  EXPECT_FALSE(fs::exists(path_of("imsi\\KELD\\ye261227")));
}

class CountingUploader : public keld::DayUploader {
 public:
  int calls = 0;
  int selected_then = -1;
  keld::Station* station = nullptr;
  void upload_day() override {
    ++calls;
    selected_then = station->areas.selected();
  }
};

TEST_F(Recount, WholeRecountRestoresTheSelectedArea) {
  plan(2, "6", "2", 2);
  add({{1, "1", 0, "2.00"}, {2, "2", 0, "3.00"}, {3, "1", 0, "1.00"}});
  schedule().go(2);
  // Area 7 is neither the tickets, the schedule nor the first queue, so a recount that left one of
  // these selected would fail the check below.
  station->areas.select(7);
  CountingUploader uploader;
  uploader.station = station.get();
  const keld::console::TicketList list = keld::console::recount(*station, &uploader);
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
  EXPECT_EQ(station->areas.selected(), 7);
  EXPECT_EQ(uploader.calls, 1);
  EXPECT_EQ(list.rows.size(), 3u);
  // Three tickets make index 1 current, and unit 1 has tickets 1 and 3 with 2.00 + 1.00 = 3 m3.
  // RECPOS is 2 because the schedule was put on row 2 beforehand.
  EXPECT_EQ(list.current, 1);
  EXPECT_EQ(totals().TOT_YE, m3("6"));
  EXPECT_EQ(totals().unit1_m3, m3("3"));
  EXPECT_EQ(recpos(), 2u);
  EXPECT_TRUE(fs::exists(path_of("imsi\\KELD\\so261226")));
  // Without a server link the recount runs the same.
  station->areas.select(5);
  EXPECT_NO_THROW(keld::console::recount(*station, nullptr));
  EXPECT_EQ(station->areas.selected(), 5);
}

TEST_F(Recount, AFailingCopyDoesNotStopTheTotals) {
  // Without their folder the copies cannot be written, which makes that step of the recount fail
  // while the tables stay usable.
  fs::remove_all(plant / "imsi" / "KELD");
  plan(2, "6", "2", 2);
  add({{1, "2", 0, "2.50"}});
  station->areas.select(9);
  keld::console::recount(*station, nullptr);
  EXPECT_FALSE(dialogs.shown.isEmpty());
  // An empty list would pass this loop, hence the check before it that something was shown.
  for (const QString& s : dialogs.shown) EXPECT_TRUE(s.startsWith("에러 발생|")) << s.toStdString();
  EXPECT_EQ(totals().TOT_YE, m3("6"));
  EXPECT_EQ(totals().unit2_m3, m3("2.50"));
  EXPECT_EQ(station->areas.selected(), 9);
}

// The rule of tot_yejung, kept once for both consoles: calls made during a pass make one more
// pass, however many they are; a failing pass leaves the rule ready for the next call.
TEST(RecountRun, CallsDuringAPassMakeOneMorePass) {
  struct Case {
    int calls_in_first_pass;
    int want_passes;
  } cases[] = {{0, 1}, {1, 2}, {3, 2}};
  for (const Case& c : cases) {
    keld::console::RecountRun run;
    int passes = 0;
    // Held in a named std::function so that the body can hand itself to run() again; a plain
    // lambda cannot refer to itself.
    std::function<void()> pass = [&] {
      ++passes;
      EXPECT_TRUE(run.running());
      // Just the first pass asks again. If each pass did, each would earn another one and the run
      // would not end.
      if (passes == 1) {
        for (int i = 0; i < c.calls_in_first_pass; ++i) run.run(pass);
      }
    };
    run.run(pass);
    EXPECT_EQ(passes, c.want_passes) << c.calls_in_first_pass;
    EXPECT_FALSE(run.running());
  }
}

TEST(RecountRun, AFailedPassDropsWhatWasAskedAndTheNextCallRuns) {
  keld::console::RecountRun run;
  int passes = 0;
  std::function<void()> failing = [&] {
    ++passes;
    run.run(failing);  // asked again while running...
    throw std::runtime_error("disk full");
  };
  // The exception has to reach the caller, and running() must be false again afterwards, or later
  // calls would be taken for calls during a pass.
  EXPECT_THROW(run.run(failing), std::runtime_error);
  EXPECT_EQ(passes, 1);  // ...but the failure ends the run
  EXPECT_FALSE(run.running());
  run.run([&] { ++passes; });
  // Had the request made inside the failed pass survived, this call would make two passes and the
  // count would be 3.
  EXPECT_EQ(passes, 2);
}

}  // namespace
