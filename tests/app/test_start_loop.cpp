// The start loop's passes: the running marker, the switch file test.txt, a failed connection,
// a quit from the error dialog and the maintenance re-pass.
// ctest-label: server StartLoop.NoServer*
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/server_connect.h"
#include "app/start_loop.h"
#include "common/station_fixture.h"
#include "core/paths.h"
#include "exchange/server_links.h"
#include "xbase/codepage.h"

namespace {

namespace fs = std::filesystem;

class StartLoop : public keldtest::StationTest {
 protected:
  int update_checks = 0, connects = 0, consoles = 0, maintenances = 0;
  bool marker_during_console = false;
  keld::StartHooks hooks() {
    keld::StartHooks h;
    h.update_check = [this] { ++update_checks; };
    h.connect = [this] { return ++connects > 0; };
    h.run_console = [this] {
      ++consoles;
      marker_during_console = keld::marker_exists(*station);
    };
    h.maintenance = [this](const std::string&) { ++maintenances; };
    return h;
  }
};

TEST_F(StartLoop, NormalEndRemovesTheMarker) {
  EXPECT_EQ(keld::run_start_loop(*station, hooks()), 0);
  EXPECT_TRUE(marker_during_console);
  EXPECT_FALSE(keld::marker_exists(*station));
  EXPECT_EQ(update_checks, 1);
  EXPECT_EQ(status.caption_, "레미콘 출하관리 시스템");
}

TEST_F(StartLoop, TestTxtSkipsTheUpdateCheckOnEveryPass) {
  keldtest::write_bytes(plant / "test.txt", "");
  auto h = hooks();
  int passes = 0;
  h.run_console = [&] {
    // The first pass asks for maintenance; the second ends normally.
    if (++passes == 1) station->state.picker_protocol.LOOK_CODE = "REPORT";
  };
  EXPECT_EQ(keld::run_start_loop(*station, h), 0);
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(maintenances, 1);
  EXPECT_EQ(connects, 2);  // the whole start repeats, connections included
  EXPECT_EQ(update_checks, 0);
}

// A second plant station on a folder where one runs is told so, with the port that one holds; a
// marker left by a crash long ago, or none, says nothing. The start goes on either way.
TEST_F(StartLoop, ASecondPlantStationIsWarnedAndStartsAllTheSame) {
  EXPECT_EQ(keld::other_station_warning(*station, "COM1 (/dev/ttyS0)"), "");
  auto other = new_station();
  keld::create_marker(*other);  // the first station, running
  const std::string warning = keld::other_station_warning(*station, "COM1 (/dev/ttyS0)");
  EXPECT_NE(warning.find("다른 출하 프로그램이 이 폴더"), std::string::npos) << warning;
  EXPECT_NE(warning.find(plant.string()), std::string::npos) << warning;
  EXPECT_NE(warning.find("COM1 (/dev/ttyS0)"), std::string::npos) << warning;
  EXPECT_EQ(keld::other_station_warning(*station, "").find("COM1"), std::string::npos);

  auto h = hooks();
  std::string told;
  h.before_marker = [&] { told = keld::other_station_warning(*station, ""); };
  EXPECT_EQ(keld::run_start_loop(*station, h), 0);
  EXPECT_FALSE(told.empty());
  EXPECT_EQ(consoles, 1) << "warned, not refused";

  // A marker the share stamped ten minutes ago belongs to a station that is gone.
  keld::create_marker(*other);
  const fs::path marker = plant / "KELD.$$$";
  fs::last_write_time(marker, fs::last_write_time(marker) - std::chrono::minutes(10));
  EXPECT_EQ(keld::other_station_warning(*station, "COM1 (/dev/ttyS0)"), "");
}

// Another station on the same folder quit and took the marker with it: the heartbeat of this
// station, still running, puts it back.
TEST_F(StartLoop, TheHeartbeatMakesAMissingMarkerAgain) {
  keld::create_marker(*station);
  keld::erase_marker(*station);
  ASSERT_FALSE(keld::marker_exists(*station));
  keld::touch_marker(*station);
  EXPECT_TRUE(keld::marker_exists(*station));
  keld::touch_marker(*station);  // a marker that is there stays
  EXPECT_TRUE(keld::marker_exists(*station));
}

TEST_F(StartLoop, FailedConnectionEndsAndLeavesTheMarker) {
  auto h = hooks();
  h.connect = [] { return false; };
  EXPECT_EQ(keld::run_start_loop(*station, h), 1);
  EXPECT_EQ(consoles, 0);
  EXPECT_TRUE(keld::marker_exists(*station));
}

TEST_F(StartLoop, NoInTheErrorDialogQuitsAndLeavesTheMarker) {
  auto h = hooks();
  h.run_console = [&] {
    station->step("test", [] { throw keld::Error("boom"); });
    ++consoles;  // not reached: No ends the run at once
  };
  dialogs.answer = false;
  EXPECT_EQ(keld::run_start_loop(*station, h), 2);
  EXPECT_EQ(consoles, 0);
  EXPECT_TRUE(keld::marker_exists(*station));
  ASSERT_FALSE(dialogs.shown.isEmpty());
  const QString shown = dialogs.shown.last();
  EXPECT_TRUE(
      shown.startsWith("에러 발생|이 상  번 호: 1098\r이 상  내 용: 처리할 수 없습니다 (boom)\r"));
  EXPECT_TRUE(shown.endsWith("\r\r계속 하시겠습니까?"));
}

TEST_F(StartLoop, YesInTheErrorDialogGoesOnWithTheNextStep) {
  auto h = hooks();
  bool after = false;
  h.run_console = [&] {
    EXPECT_FALSE(
        station->step("test", [] { throw xbase::Error(xbase::Error::Kind::Locked, "x"); }));
    after = true;
  };
  EXPECT_EQ(keld::run_start_loop(*station, h), 0);
  EXPECT_TRUE(after);
  EXPECT_TRUE(dialogs.shown.last().contains("이 상  번 호: 109\r"));
}

}  // namespace

namespace {

// No server at start: the message, the end of the program, and the marker left for the office.
TEST_F(StartLoop, NoServerShowsTheMessageEndsAndLeavesTheMarker) {
  keld::exchange::ServerSettings s;
  s.driver = "PostgreSQL Unicode";
  s.host = "127.0.0.1";
  s.port = 1;  // nothing listens there
  s.database1 = s.database2 = s.quality_database = "keld";
  s.user1 = s.user2 = "keld";
  s.password1 = "secret-one";
  keld::exchange::ServerLinks links(s);
  auto h = hooks();
  h.connect = [&] { return keld::connect_servers(*station, links); };
  EXPECT_EQ(keld::run_start_loop(*station, h), 1);
  EXPECT_EQ(consoles, 0);
  EXPECT_TRUE(keld::marker_exists(*station));
  ASSERT_FALSE(dialogs.shown.isEmpty());
  // The Part's message, then the details: which connection, where to, and the driver's reason.
  const QString shown = dialogs.shown.last();
  EXPECT_TRUE(shown.startsWith("서버 연결 오류|출하 서버에 연결할 수 없습니다.\r\r"))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains("출하 데이터베이스 1")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("host=127.0.0.1, port=1")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("원인: ")) << shown.toStdString();
  for (const QString& shown : dialogs.shown) EXPECT_FALSE(shown.contains("secret-one"));
  EXPECT_FALSE(station->state.server_links.nhnd1);
  // The reason stays in the start-up day's log, without the password.
  const std::string log = keldtest::read_bytes(
      station->paths().resolve(keld::Paths::day_file(keld::DayFile::DayLog, station->today())));
  EXPECT_NE(log.find(xbase::cp949("출하 서버에 연결할 수 없습니다.")), std::string::npos) << log;
  EXPECT_NE(log.find("port=1"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret-one"), std::string::npos);
}

}  // namespace
