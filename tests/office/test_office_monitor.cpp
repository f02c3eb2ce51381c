// The office console's plant monitor, its figures and its refresh, by calls with an injected
// clock: no window, no timers.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <thread>

#include "office/plant_monitor.h"
#include "office/vema_logic.h"
#include "xbase/table.h"

namespace keld::office {
namespace {

namespace fs = std::filesystem;

// Seconds from a fixed nine o'clock; negative values go back, so at(-7200) is seven o'clock.
QDateTime at(int seconds) { return QDateTime(QDate(2026, 12, 26), QTime(9, 0)).addSecs(seconds); }

std::chrono::system_clock::time_point tp(const QDateTime& t) {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}
// A look on a share the office cannot write: the marker's time alone, no age by its clock.
MarkerLook marker(int touched_at, bool ws1 = false) {
  return {{true, tp(at(touched_at)), std::nullopt}, ws1};
}
MarkerLook no_marker(bool ws1 = false) { return {{}, ws1}; }

// Records the hooks in the order they are called, with the text of each append. The hooks capture
// this object, so it must stay in place for as long as they are used.
struct Refreshes {
  QStringList calls;
  RefreshHooks hooks() {
    RefreshHooks h;
    h.refresh_queues = [this] { calls << "queues"; };
    h.append = [this](const QString& t) { calls << "append:" + t; };
    h.recount = [this] { calls << "recount"; };
    h.message_blue = [this] { calls << "blue"; };
    h.rebuild_trips = [this] { calls << "trips"; };
    h.rebuild_schedule = [this] { calls << "schedule"; };
    h.refresh_form = [this] { calls << "form"; };
    return h;
  }
};

// One monitor and one counter run through all the ticks. The counter starts at 3, the first tick
// makes it 1 and asks for a refresh, the refresh rebuilds and makes it 0, and a missing marker
// sets it back to 3 so that the next sighting refreshes at once.
TEST(PlantMonitor, StatesAndMessagesTickByTick) {
  PlantMonitor m("G:");
  int EXT_CNT = 3;
  Refreshes r;
  // The program runs when the office starts: the first tick refreshes at once and rebuilds.
  MonitorTick t = m.tick(marker(0), at(0), EXT_CNT);
  EXPECT_EQ(t.text, "출하관리 시스템이 작동중(자료확인중...)");
  EXPECT_EQ(t.colour, MonitorColour::Blue);
  ASSERT_TRUE(t.refresh_now);
  // The 1 left here is what makes the office_refresh below rebuild the trips and the schedule; at
  // 0 it would refresh the form instead.
  EXPECT_EQ(EXT_CNT, 1);
  office_refresh(0, EXT_CNT, r.hooks());
  EXPECT_EQ(r.calls,
            (QStringList{"queues", "append:!!! ", "recount", "blue", "trips", "schedule"}));
  EXPECT_EQ(EXT_CNT, 0);

  // The marker's time has not moved since the first tick, but two seconds are too few to call it
  // stale.
  t = m.tick(marker(0), at(2), EXT_CNT);
  EXPECT_EQ(t.text, "출하관리 시스템이 작동중");
  EXPECT_FALSE(t.refresh_now);

  // The marker goes: red at once; a look that did not answer counts the same.
  t = m.tick(no_marker(), at(4), EXT_CNT);
  EXPECT_EQ(t.text, "출하관리 씨스템이 꺼졌슴.( 또는 연결이상)");
  EXPECT_EQ(t.colour, MonitorColour::Red);
  EXPECT_EQ(EXT_CNT, 3);
  EXPECT_EQ(m.tick(std::nullopt, at(6), EXT_CNT).colour, MonitorColour::Red);

  // Back: the next tick refreshes at once.
  EXPECT_TRUE(m.tick(marker(8), at(8), EXT_CNT).refresh_now);
}

// Each line uses a new monitor, so no earlier tick has a say. The same look with ws1 set reads as
// stopped on G: and as switched off on C:, and without ws1 G: reads as switched off too.
TEST(PlantMonitor, Ws1BatSaysStoppedExceptOnTheStationsOwnDrive) {
  int EXT_CNT = 0;
  EXPECT_EQ(PlantMonitor("G:").tick(no_marker(true), at(0), EXT_CNT).text, "출하 중지");
  EXPECT_EQ(PlantMonitor("C:").tick(no_marker(true), at(0), EXT_CNT).text,
            "출하관리 씨스템이 꺼졌슴.( 또는 연결이상)");
  EXPECT_EQ(PlantMonitor("G:").tick(no_marker(false), at(0), EXT_CNT).text,
            "출하관리 씨스템이 꺼졌슴.( 또는 연결이상)");
}

TEST(PlantMonitor, AMarkerLeftByACrashGoesStaleAfterSixtySeconds) {
  PlantMonitor m("G:");
  int EXT_CNT = 3;
  // The plant's clock is hours off: only whether the time moves counts.
  const MarkerLook old = marker(-7200);
  EXPECT_TRUE(m.tick(old, at(0), EXT_CNT).refresh_now);
  EXT_CNT = 0;
  EXPECT_EQ(m.tick(old, at(58), EXT_CNT).colour, MonitorColour::Blue);
  EXPECT_EQ(m.tick(old, at(60), EXT_CNT).colour, MonitorColour::Red);
  EXPECT_EQ(EXT_CNT, 3);
  // Touched again: running, and the refresh comes at once.
  const MonitorTick t = m.tick(marker(-7190), at(62), EXT_CNT);
  EXPECT_EQ(t.colour, MonitorColour::Blue);
  EXPECT_TRUE(t.refresh_now);
}

// While work is 1 the queues are still refreshed and a notice is appended, but the counter stays
// at 1, so the rebuild remains due. The first refresh with work at 0 does it and clears the
// counter; the next one ends with the form.
TEST(OfficeRefresh, ScheduleWorkHoldsTheRebuildUntilWorkIsZero) {
  int EXT_CNT = 1;
  Refreshes r;
  office_refresh(1, EXT_CNT, r.hooks());
  EXPECT_EQ(r.calls, (QStringList{"queues", "append: --- 예정 작업중--- "}));
  EXPECT_EQ(EXT_CNT, 1);
  r.calls.clear();
  office_refresh(0, EXT_CNT, r.hooks());
  EXPECT_TRUE(r.calls.contains("schedule"));
  EXPECT_EQ(EXT_CNT, 0);
  r.calls.clear();
  office_refresh(0, EXT_CNT, r.hooks());
  EXPECT_EQ(r.calls.last(), "form");
  EXPECT_FALSE(r.calls.contains("schedule"));
}

// due() returns whether it ran the refresh. Called while the clerk edits, it only notes that one
// is waiting, and idle() then runs it once.
TEST(OfficeRefresh, ARefreshDueWhileTheClerkEditsRunsRightAfter) {
  DeferredRefresh d;
  int runs = 0;
  EXPECT_FALSE(d.due(true, [&] { ++runs; }));
  EXPECT_EQ(runs, 0);
  d.idle([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  d.idle([&] { ++runs; });  // nothing waits any more
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(d.due(false, [&] { ++runs; }));
  EXPECT_EQ(runs, 2);
}

TEST(ShareLook, AnswersFromItsOwnThread) {
  QTemporaryDir dir;
  const fs::path m = fs::path(dir.path().toStdString()) / "KELD.$$$";
  std::ofstream(m) << "";
  ShareLook look(m, fs::path(dir.path().toStdString()) / "ws1.bat");
  EXPECT_FALSE(look.take());  // nothing asked yet
  look.start();
  std::optional<MarkerLook> got;
  for (int i = 0; i < 200 && !got; ++i) {
    got = look.take();
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->marker.exists);
  EXPECT_FALSE(got->ws1);
  EXPECT_TRUE(got->marker.age);  // the office's own probe beside the marker took the share's time
  EXPECT_TRUE(fs::exists(keld::clock_probe_beside(m)));
}

TEST(PlantMonitor, APlantKilledBeforeTheOfficeStartsReadsAsOffAtTheFirstLook) {
  QTemporaryDir dir;
  const fs::path m = fs::path(dir.path().toStdString()) / "KELD.$$$";
  std::ofstream(m) << "";
  // The plant was killed two minutes ago; the office's own clock is hours off.
  fs::last_write_time(m, fs::file_time_type::clock::now() - std::chrono::minutes(2));
  const fs::path ws1 = fs::path(dir.path().toStdString()) / "ws1.bat";
  PlantMonitor monitor("G:");
  int EXT_CNT = 3;
  const MonitorTick t = monitor.tick(look_at_share(m, ws1), at(-9000), EXT_CNT);
  EXPECT_EQ(t.colour, MonitorColour::Red);
  EXPECT_FALSE(t.refresh_now);
  EXPECT_EQ(EXT_CNT, 3);
  // The plant starts again and touches its marker: running at the next look.
  std::ofstream(m) << "";
  EXPECT_TRUE(monitor.tick(look_at_share(m, ws1), at(-8998), EXT_CNT).refresh_now);
}

// ---- figures

struct Day {
  // Declared first and so destroyed last: the tables and the session are closed before the folder
  // is removed.
  QTemporaryDir dir;
  xbase::Session session;
  xbase::Table schedule, tickets;
  Day() {
    using xbase::C;
    using xbase::N;
    const std::string ye = dir.filePath("YE.DBF").toStdString();
    const std::string so = dir.filePath("SO.DBF").toStdString();
    xbase::Table::create(ye, {N("CODE", 2), N("YE", 7, 2), N("CH", 7, 2), N("NUGE", 3)});
    xbase::Table::create(so, {N("CONO", 4), C("CNO", 4), C("NAME", 10), N("CHEK", 1)});
    schedule = xbase::Table::open(session, ye);
    tickets = xbase::Table::open(session, so);
  }
};

// The text has to be a valid number, since the result is dereferenced unchecked.
xbase::Decimal dec(const char* s) { return *xbase::Decimal::parse(s); }

// The two live rows give 30 + 70 = 100 planned, 33.33 shipped, 66.67 left and 5 + 1 = 6 trucks.
// The empty table comes first to show that a plan of zero gives a rate of 0.00 and no division.
TEST(OfficeFigures, TotalsAndRate) {
  Day d;
  OfficeTotals empty = office_totals(d.schedule);
  EXPECT_EQ(empty.TOT_YE, xbase::Decimal{});
  EXPECT_EQ(empty.rate, "0.00");
  d.schedule.append({{"CODE", 1}, {"YE", dec("30")}, {"CH", dec("33.33")}, {"NUGE", 5}});
  d.schedule.append({{"CODE", 2}, {"YE", dec("70")}, {"NUGE", 1}});
  d.schedule.append({{"CODE", 3}, {"YE", dec("500")}, {"NUGE", 9}});
  // Appending leaves the pointer on the new row, so this marks the row of 500, which lifts the
  // plan to 600 once deleted rows are shown.
  d.schedule.delete_();  // a deleted row counts only while the recovery mode shows it
  const OfficeTotals t = office_totals(d.schedule);
  EXPECT_EQ(t.TOT_YE.to_string(2), "100.00");
  EXPECT_EQ(t.TOT_CH.to_string(2), "33.33");
  EXPECT_EQ(t.TOT_JAN.to_string(2), "66.67");
  EXPECT_EQ(t.trucks, 6);
  EXPECT_EQ(t.rate, "33.33");
  d.session.set_show_deleted(true);
  EXPECT_EQ(office_totals(d.schedule).TOT_YE.to_string(2), "600.00");
  d.session.set_show_deleted(false);
  EXPECT_EQ(d.schedule.recno(), 3u);  // the record pointer stays
}

TEST(OfficeFigures, TripListCountsEveryTicketButDeletedOnes) {
  Day d;
  EXPECT_TRUE(office_trip_list(d.tickets).empty());
  int cono = 0;
  // Truck 0012 has four tickets, and the one with CHEK 1 is left out, which makes 3 trips. Truck
  // 0007 is appended last but listed first, since the list is sorted by truck.
  for (auto [cno, chek] : {std::pair{"0012", 0}, std::pair{"0012", 5}, std::pair{"0012", 2},
                           std::pair{"0012", 1}, std::pair{"0007", 0}}) {
    d.tickets.append({{"CONO", ++cono},
                      {"CNO", std::string(cno)},
                      {"NAME", std::string("KIM")},
                      {"CHEK", chek}});
  }
  const auto trips = office_trip_list(d.tickets);
  ASSERT_EQ(trips.size(), 2u);
  EXPECT_EQ(trips[0].cno, "0007");
  EXPECT_EQ(trips[0].trips, 1);
  EXPECT_EQ(trips[1].cno, "0012");
  EXPECT_EQ(trips[1].trips, 3);
}

}  // namespace
}  // namespace keld::office
