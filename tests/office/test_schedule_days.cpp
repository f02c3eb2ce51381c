// The office's schedule work over a plant folder: which day's files the console shows, which
// files it makes, and that a switch that cannot be made changes nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "app/install_settings.h"
#include "common/station_fixture.h"
#include "console/schedule.h"
#include "core/areas.h"
#include "core/config.h"
#include "core/station.h"
#include "office/office_fixture.h"
#include "office/office_load.h"
#include "office/schedule_days.h"
#include "office/vema_logic.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;
using keld::office::ScheduleDayHooks;
using keld::office::ScheduleDays;

// An office station whose clock stands on New Year's Eve 2024, started as the office starts.
struct OfficeDays : keldtest::OfficePlant {
  keldtest::FixedClock fixed;
  std::vector<QString> calls;  // what the switch asked of the console, in order
  explicit OfficeDays(QDate today = QDate(2024, 12, 31)) : OfficePlant("TARVO", /*load=*/false) {
    fixed.at = QDateTime(today, QTime(16, 0));
    station().set_services({&dialogs, &status, &fixed});
    keld::office::office_load_step(station(), EXT_CNT);
  }
  fs::path ye(const char* ymd) const {
    return plant / "yedbf" / (std::string("YE") + ymd + ".DBF");
  }
  fs::path so(const char* ymd) const {
    return plant / "sodbf" / (std::string("SO") + ymd + ".DBF");
  }
  fs::path area_file(int area) { return fs::weakly_canonical(station().areas.at(area).path()); }
  ScheduleDayHooks hooks() {
    ScheduleDayHooks h;
    h.detach_schedule = [this] { calls.push_back("detach"); };
    h.rebuild_schedule = [this] {
      // The grid is rebuilt on the new file, with `work` already that of the new state.
      calls.push_back(
          "rebuild " +
          QString::fromStdString(station().areas.at(keld::area::kSchedule).path()).right(12) +
          " work " + QString::number(station().state.work));
    };
    h.tickets_changed = [this] { calls.push_back("tickets"); };
    h.message = [this](const QString& m) { calls.push_back("message" + m); };
    return h;
  }
  // Rows of a day file, written by another program (the plant).
  void add_rows(const fs::path& file, int n, const char* field, long long first) {
    xbase::Session s;
    xbase::Table t = xbase::Table::open(s, file.string());
    for (int i = 0; i < n; ++i) t.append({{field, first + i}});
  }
  std::uint32_t rows_in(const fs::path& file) {
    xbase::Session s;
    return xbase::Table::open(s, file.string()).reccount();
  }
};

struct DaysFixture : ::testing::Test, OfficeDays {};

TEST_F(DaysFixture, TomorrowOnNewYearsEveMakesNextYearsFileOnceAndReopensIt) {
  ScheduleDays days(station());
  ASSERT_FALSE(fs::exists(ye("250101")));
  ASSERT_TRUE(days.tomorrow(hooks()));
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
  EXPECT_EQ(station().state.work, 1);
  EXPECT_EQ(days.view().label, "2025.01.01 예정작업중");
  EXPECT_TRUE(days.view().label_shown);
  EXPECT_TRUE(days.view().steps_shown);
  ASSERT_TRUE(fs::exists(ye("250101")));
  EXPECT_EQ(area_file(keld::area::kSchedule), fs::weakly_canonical(ye("250101")));
  EXPECT_EQ(station().areas.alias_of(keld::area::kSchedule), "VEMA_YEJUNG");
  EXPECT_EQ(station().state.day_files.lcYJfname, "YE250101.DBF");
  EXPECT_EQ(rows_in(ye("250101")), 0u);  // made as the plant makes it, but with no seed row
  EXPECT_EQ(calls, (std::vector<QString>{"detach", "rebuild YE250101.DBF work 1", "tickets",
                                         "message --- 익일 예정 작업중--- "}));

  // The clerk adds an order; a second "익일예정" opens the same file and copies nothing over it.
  keld::console::append_schedule_row(station());
  ASSERT_EQ(rows_in(ye("250101")), 1u);
  ASSERT_TRUE(days.tomorrow(hooks()));
  EXPECT_EQ(rows_in(ye("250101")), 1u);
  EXPECT_EQ(station().areas.at(keld::area::kSchedule).reccount(), 1u);
  EXPECT_EQ(station().state.picker_protocol.RECPOS, 1u);
}

TEST_F(DaysFixture, DayStepsCrossTheYearAndMakeBothFilesFromTheirTemplates) {
  // Templates that hold a row: a made day file is emptied all the same.
  add_rows(plant / "yedbf" / "YEJUNG.DBF", 1, "CODE", 7);
  add_rows(plant / "sodbf" / "SONGJANG.DBF", 1, "CONO", 7);
  // A day that already has its tickets keeps them, and SO_POS names the last one.
  fs::copy_file(plant / "sodbf" / "SONGJANG.DBF", so("250103"));
  {
    xbase::Session s;
    xbase::Table t = xbase::Table::open(s, so("250103").string(), xbase::Mode::Exclusive);
    t.zap();
  }
  add_rows(so("250103"), 3, "CONO", 1);

  ScheduleDays days(station());
  ASSERT_TRUE(days.tomorrow(hooks()));
  struct Case {
    int by;
    const char* label;
    const char* ymd;
    std::uint32_t tickets;  // rows of the stepped day's ticket file = SO_POS (1 when empty)
  };
  for (const Case& c : {Case{+1, "2025.01.02 예정작업중", "250102", 0},
                        Case{+1, "2025.01.03 예정작업중", "250103", 3},
                        Case{-1, "2025.01.02 예정작업중", "250102", 0},
                        Case{-1, "2025.01.01 예정작업중", "250101", 0},
                        Case{-1, "2024.12.31 예정작업중", "241231", 0}}) {
    SCOPED_TRACE(c.label);
    calls.clear();
    ASSERT_TRUE(days.step(c.by, hooks()));
    EXPECT_EQ(days.view().label, c.label);
    EXPECT_TRUE(days.view().steps_shown);
    EXPECT_EQ(station().state.work, 1);
    EXPECT_EQ(area_file(keld::area::kSchedule), fs::weakly_canonical(ye(c.ymd)));
    EXPECT_EQ(area_file(keld::area::kTicket), fs::weakly_canonical(so(c.ymd)));
    EXPECT_EQ(station().areas.alias_of(keld::area::kTicket), "VEMA_SONG");
    EXPECT_EQ(station().state.day_files.lcSJfname, std::string("SO") + c.ymd + ".DBF");
    EXPECT_EQ(rows_in(ye(c.ymd)), 0u);
    EXPECT_EQ(rows_in(so(c.ymd)), c.tickets);
    EXPECT_EQ(station().state.picker_protocol.SO_POS, std::max(c.tickets, 1u));
    EXPECT_EQ(calls.size(), 3u);  // no message: the line keeps what the work said
  }
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
}

TEST_F(DaysFixture, TodayAndEndOpenTodaysFilesAndHideTheSteps) {
  ScheduleDays days(station());
  ASSERT_TRUE(days.tomorrow(hooks()));
  ASSERT_TRUE(days.step(+1, hooks()));

  calls.clear();
  ASSERT_TRUE(days.today(hooks()));
  EXPECT_EQ(station().state.work, 1);
  EXPECT_EQ(days.view().label, "금일 예정작업중");
  EXPECT_TRUE(days.view().label_shown);
  EXPECT_FALSE(days.view().steps_shown);
  EXPECT_EQ(area_file(keld::area::kSchedule), fs::weakly_canonical(ye("241231")));
  EXPECT_EQ(area_file(keld::area::kTicket), fs::weakly_canonical(so("241231")));
  EXPECT_EQ(calls.back(), "message --- 금일 예정 작업중--- ");
  // Without a worked day the steps do nothing.
  EXPECT_FALSE(days.step(+1, hooks()));
  EXPECT_EQ(area_file(keld::area::kSchedule), fs::weakly_canonical(ye("241231")));

  ASSERT_TRUE(days.tomorrow(hooks()));
  ASSERT_TRUE(days.step(+1, hooks()));
  ASSERT_EQ(area_file(keld::area::kTicket), fs::weakly_canonical(so("250102")));
  calls.clear();
  ASSERT_TRUE(days.end(hooks()));
  EXPECT_EQ(station().state.work, 0);
  EXPECT_FALSE(days.view().label_shown);
  EXPECT_FALSE(days.view().steps_shown);
  EXPECT_FALSE(days.worked_day());
  EXPECT_EQ(area_file(keld::area::kSchedule), fs::weakly_canonical(ye("241231")));
  EXPECT_EQ(area_file(keld::area::kTicket), fs::weakly_canonical(so("241231")));
  EXPECT_EQ(station().state.day_files.lcYJfname, "YE241231.DBF");
  EXPECT_EQ(station().state.day_files.lcSJfname, "SO241231.DBF");
  EXPECT_EQ(calls, (std::vector<QString>{"detach", "rebuild YE241231.DBF work 0", "tickets",
                                         "message --- 예정 작업 완료 --- "}));
  EXPECT_FALSE(days.step(-1, hooks()));
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
}

// The day files name their year with two digits: a step past 2099 would open 2000's files.
TEST(OfficeScheduleDays, AStepPastTheLastNamedYearIsRefused) {
  OfficeDays o(QDate(2099, 12, 30));
  ScheduleDays days(o.station());
  ASSERT_TRUE(days.tomorrow(o.hooks()));
  ASSERT_EQ(days.view().label, "2099.12.31 예정작업중");
  EXPECT_FALSE(days.step(+1, o.hooks()));
  ASSERT_EQ(o.dialogs.shown.size(), 1);
  EXPECT_TRUE(o.dialogs.shown[0].contains("2100.01.01")) << o.dialogs.shown[0].toStdString();
  EXPECT_EQ(days.view().label, "2099.12.31 예정작업중");
  EXPECT_FALSE(fs::exists(o.ye("000101")));
  EXPECT_EQ(fs::path(o.station().areas.at(keld::area::kSchedule).path()).filename(),
            "YE991231.DBF");
}

// What cannot be opened or made goes to the error dialog naming the file; the console stays on
// the day it showed, in the state it was in, and no file is made.
TEST(OfficeScheduleDays, AFileThatCannotBeOpenedOrMadeChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(OfficeDays&)> breaks;
    std::function<bool(OfficeDays&, ScheduleDays&)> press;
    const char* named;  // in the error dialog
  };
  const auto today = [](OfficeDays& o, ScheduleDays& d) { return d.today(o.hooks()); };
  const auto end = [](OfficeDays& o, ScheduleDays& d) { return d.end(o.hooks()); };
  const auto next = [](OfficeDays& o, ScheduleDays& d) { return d.step(+1, o.hooks()); };
  const std::vector<Case> cases = {
      {"금일예정, today's schedule gone", [](OfficeDays& o) { fs::remove(o.ye("241231")); }, today,
       "YE241231.DBF"},
      {"예정입력끝, today's schedule gone", [](OfficeDays& o) { fs::remove(o.ye("241231")); }, end,
       "YE241231.DBF"},
      {"예정입력끝, today's tickets gone", [](OfficeDays& o) { fs::remove(o.so("241231")); }, end,
       "SO241231.DBF"},
      {"next day, schedule template gone",
       [](OfficeDays& o) { fs::remove(o.plant / "yedbf" / "YEJUNG.DBF"); }, next, "YEJUNG.DBF"},
      {"next day, ticket template gone",
       [](OfficeDays& o) { fs::remove(o.plant / "sodbf" / "SONGJANG.DBF"); }, next, "SONGJANG.DBF"},
      {"next day, plant folder unreachable",
       [](OfficeDays& o) { fs::rename(o.plant, o.root / "away"); }, next, "TARVO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OfficeDays o;
    ScheduleDays days(o.station());
    ASSERT_TRUE(days.tomorrow(o.hooks()));
    const std::string shown = o.station().areas.at(keld::area::kSchedule).path();
    const std::string tickets = o.station().areas.at(keld::area::kTicket).path();
    const std::uint32_t recpos = o.station().state.picker_protocol.RECPOS;
    o.calls.clear();

    c.breaks(o);
    EXPECT_FALSE(c.press(o, days));
    ASSERT_EQ(o.dialogs.shown.size(), 1);
    EXPECT_TRUE(o.dialogs.shown[0].startsWith("에러 발생|")) << o.dialogs.shown[0].toStdString();
    EXPECT_TRUE(o.dialogs.shown[0].contains(c.named)) << o.dialogs.shown[0].toStdString();
    EXPECT_TRUE(o.calls.empty());  // the grid was never let go of
    EXPECT_EQ(o.station().state.work, 1);
    EXPECT_EQ(days.view().label, "2025.01.01 예정작업중");
    EXPECT_TRUE(days.view().steps_shown);
    EXPECT_EQ(o.station().state.day_files.lcYJfname, "YE250101.DBF");
    EXPECT_EQ(o.station().state.picker_protocol.RECPOS, recpos);
    EXPECT_EQ(o.station().areas.at(keld::area::kSchedule).path(), shown);
    EXPECT_EQ(o.station().areas.at(keld::area::kTicket).path(), tickets);
    const fs::path plant = fs::exists(o.plant) ? o.plant : o.root / "away";
    EXPECT_FALSE(fs::exists(plant / "yedbf" / "YE250102.DBF"));
    EXPECT_FALSE(fs::exists(plant / "sodbf" / "SO250102.DBF"));
    if (std::string(c.named) == "YE241231.DBF") {
      EXPECT_FALSE(fs::exists(o.ye("241231")));
    }
  }
}

// 익일예정 pressed while the console monitors: a failed open leaves it monitoring, on today.
TEST(OfficeScheduleDays, AFailedTomorrowLeavesTheMonitoringAsItWas) {
  for (const char* templ : {"yedbf/YEJUNG.DBF", "sodbf/SONGJANG.DBF"}) {
    SCOPED_TRACE(templ);
    OfficeDays o;
    ScheduleDays days(o.station());
    o.station().state.work = 0;
    const std::string shown = o.station().areas.at(keld::area::kSchedule).path();
    fs::remove(o.plant / templ);
    EXPECT_FALSE(days.tomorrow(o.hooks()));
    ASSERT_EQ(o.dialogs.shown.size(), 1);
    EXPECT_EQ(o.station().state.work, 0);
    EXPECT_FALSE(days.view().steps_shown);
    EXPECT_EQ(o.station().areas.at(keld::area::kSchedule).path(), shown);
  }
}

TEST_F(DaysFixture, ASwitchKeepsTheTotalsUntilARecount) {
  add_rows(ye("241231"), 1, "CODE", 1);
  {
    xbase::Table& y = station().areas.at(keld::area::kSchedule);
    y.go(1);
    y.replace("YE", *xbase::Decimal::parse("30"));
  }
  keld::office::office_recount(station());
  ASSERT_EQ(station().state.report_totals.TOT_YE.to_string(2), "30.00");

  ScheduleDays days(station());
  ASSERT_TRUE(days.tomorrow(hooks()));
  keld::console::append_schedule_row(station());
  station().areas.at(keld::area::kSchedule).replace("YE", *xbase::Decimal::parse("70"));
  ASSERT_TRUE(days.step(+1, hooks()));
  ASSERT_TRUE(days.step(-1, hooks()));
  EXPECT_EQ(station().state.report_totals.TOT_YE.to_string(2), "30.00");
  keld::office::office_recount(station());
  EXPECT_EQ(station().state.report_totals.TOT_YE.to_string(2), "70.00");
}

// A meeting point of the parent and its children: each child arrives and waits; the parent lets
// them all go at once when every one has arrived.
struct Barrier {
  int ready[2], go[2];
  Barrier() {
    if (::pipe(ready) != 0 || ::pipe(go) != 0) throw std::runtime_error("pipe");
  }
  void in_child() {  // right after the fork: the parent alone may end the wait
    ::close(ready[0]);
    ::close(go[1]);
  }
  bool arrive() {  // in a child
    char c;
    return ::write(ready[1], "r", 1) == 1 && ::read(go[0], &c, 1) == 0;
  }
  bool release(int children) {  // in the parent, after the forks
    ::close(ready[1]);
    ::close(go[0]);
    char c;
    for (int i = 0; i < children; ++i) {
      if (::read(ready[0], &c, 1) != 1) return false;
    }
    ::close(go[1]);
    return true;
  }
};

// Two office stations in schedule work on the same day at the same moment: one makes the day
// file, the other finds it; every row they add has a code of its own.
TEST_F(DaysFixture, TwoStationsAddingToOneDayAtOnceNeverShareACode) {
  constexpr int kEach = 45;
  Barrier started, working;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      started.in_child();
      working.in_child();
      int rc = 0;
      try {
        keld::Station other(office, keld::read_install_settings(office).drives,
                            {&dialogs, &status, &fixed});
        keld::Com_Ini(other);
        int ext = 3;
        keld::office::office_load_step(other, ext);
        ScheduleDays days(other);
        if (!started.arrive()) ::_exit(4);
        if (!days.tomorrow({})) ::_exit(5);
        if (!working.arrive()) ::_exit(4);
        for (int i = 0; i < kEach; ++i) {
          if (keld::console::append_schedule_row(other) == 0) rc = 2;
        }
      } catch (...) {
        rc = 3;
      }
      ::_exit(rc);
    }
    children.push_back(pid);
  }
  EXPECT_TRUE(started.release(2));
  EXPECT_TRUE(working.release(2));
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  const fs::path file = ye("250101");
  xbase::Session s;
  xbase::Table y = xbase::Table::open(s, file.string());
  ASSERT_EQ(y.reccount(), 2u * kEach);
  std::set<long long> codes;
  for (std::uint32_t n = 1; n <= y.reccount(); ++n) {
    y.go(n);
    codes.insert(y.integer("CODE"));
  }
  EXPECT_EQ(codes.size(), 2u * kEach);
  EXPECT_EQ(*codes.begin(), 1);
  EXPECT_EQ(*codes.rbegin(), 2 * kEach);
  // The header's count, its lengths and the file's size agree: nothing was half-appended.
  std::ifstream in(file, std::ios::binary);
  unsigned char h[12];
  in.read(reinterpret_cast<char*>(h), 12);
  const std::uint32_t count = h[4] | h[5] << 8 | h[6] << 16 | std::uint32_t(h[7]) << 24;
  const std::uint32_t header_len = h[8] | h[9] << 8, record_len = h[10] | h[11] << 8;
  EXPECT_EQ(count, 2u * kEach);
  EXPECT_EQ(fs::file_size(file), header_len + std::uintmax_t(count) * record_len + 1);
}

}  // namespace
