// The recount's upload step on the station: a row whose value cannot be read stays off the server
// and is told in Text8 and the day log once per working day, not at every recount.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <filesystem>

#include "app/install_settings.h"
#include "app/server_upload.h"
#include "common/station_fixture.h"
#include "core/areas.h"
#include "data/load_step.h"
#include "exchange/server_links.h"
#include "exchange/server_tables.h"
#include "xbase/codepage.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a station with its day files loaded and a connected server with its tables made.
// The tests compare what reaches the server with what the station shows and logs.
class ServerUploadTest : public keldtest::StationTest {
 protected:
  // plant comes from the base fixture, which is constructed before links and can therefore be used
  // here.
  ServerUploadTest() : links(keld::exchange::embedded_defaults(QString::fromStdString(plant))) {
    keld::load_step(*station);
    // log_lines_with depends on this fixed day: 2026.12.26 is logged in SE261226.TXT.
    station->state.day_files.yydate = "2026.12.26";
    station->state.server_links.v_법인코드 = "001";
    station->state.server_links.v_공장코드 = "001";
    // The connection has to stand before the tables can be created through it.
    EXPECT_TRUE(keld::exchange::sql_연결(links).ok);
    keld::exchange::create_server_tables(links);
  }
  // Counts how often the text occurs in the day log. The log holds CP949 bytes, so the UTF-8 text
  // is converted first; unconverted Korean text would not be found.
  int log_lines_with(const std::string& utf8) const {
    const std::string log = keldtest::read_bytes(plant / "sedbf" / "SE261226.TXT");
    const std::string needle = xbase::cp949(utf8);
    int n = 0;
    // Searching on from at + 1 leaves the hit just counted behind; starting at the same place
    // would find it forever.
    for (std::size_t at = log.find(needle); at != std::string::npos;
         at = log.find(needle, at + 1)) {
      ++n;
    }
    return n;
  }
  // Counts all rows of the server's ticket table. -1 means that the query gave no row, which no
  // real count can be mistaken for.
  int server_tickets() {
    QSqlQuery q(links.database(keld::exchange::ServerDb::nhnd1));
    EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM \"songjang\""));
    return q.next() ? q.value(0).toInt() : -1;
  }
  keld::exchange::ServerLinks links;
};

TEST_F(ServerUploadTest, AnUnreadableTicketIsToldOncePerDayAndTheOthersGoUp) {
  xbase::Table& so = station->areas.at(keld::area::kTicket);
  so.append({{"CONO", 1}, {"SAHO", "A"}, {"LUBE", 6}});
  so.append({{"CONO", 2}, {"SAHO", "B"}, {"LUBE", 6}, {"NUGE1", 123456}});
  // The append accepts the number but the field then reads as overflowed. Checked here because the
  // rest of the test rests on this row being unreadable.
  ASSERT_TRUE(so.num("NUGE1").is_overflow());
  // All four uploads of this test run through this one object.
  keld::ServerUpload upload(*station, links);
  const std::string told = "전송 제외: sodbf";
  upload.upload_day();
  // Two tickets in the table, one on the server: only the unreadable record 2 stayed behind.
  EXPECT_EQ(server_tickets(), 1);
  EXPECT_TRUE(dialogs.shown.isEmpty()) << "a row left out raises no dialog";
  EXPECT_TRUE(status.text8_.contains(QString::fromUtf8("레코드 2 필드 NUGE1")))
      << status.text8_.toStdString();
  EXPECT_EQ(log_lines_with(told), 1);

  // Cleared so that any text found after the next two uploads must come from them.
  status.text8_.clear();
  upload.upload_day();
  upload.upload_day();
  EXPECT_EQ(log_lines_with(told), 1) << "told again at a later recount";
  EXPECT_TRUE(status.text8_.isEmpty());
  // Still 1, so repeated uploads do not add the readable ticket again.
  EXPECT_EQ(server_tickets(), 1);

  // Another bad row is new, so it is told.
  so.append({{"CONO", 3}, {"SAHO", "C"}, {"LUBE", 1234567}});
  upload.upload_day();
  // One line for record 2 from the first upload and one for record 3; record 2 is not told a
  // second time.
  EXPECT_EQ(log_lines_with(told), 2);
  EXPECT_TRUE(status.text8_.contains(QString::fromUtf8("레코드 3 필드 LUBE")));
}

// An upload of a day without tickets leaves no other day's count in the production label.
TEST_F(ServerUploadTest, ADayWithoutTicketsShowsNoOtherDaysCount) {
  xbase::Table& so = station->areas.at(keld::area::kTicket);
  so.append({{"CONO", 1}, {"SAHO", "A"}, {"LUBE", 6}});
  keld::ServerUpload upload(*station, links);
  upload.upload_day();
  // Kept for comparison, since the next upload has to replace the label.
  const QString busy_day = status.label27_;
  EXPECT_TRUE(busy_day.contains(QString::fromUtf8("1개 전송"))) << busy_day.toStdString();
  // Another day, without tickets, in the ticket area.
  const xbase::Structure fields = so.fields();
  // The structure was copied out beforehand because so refers to the table inside this area and
  // must not be used once the area is closed.
  station->areas.close(keld::area::kTicket);
  // The same fields under another name give an empty ticket table, which then takes over the area.
  xbase::Table::create(station->resolve_table(station->state.day_files.lcSJfname + "X"), fields);
  station->areas.open(keld::area::kTicket,
                      station->resolve_table(station->state.day_files.lcSJfname + "X"),
                      "KELD_SONG");
  upload.upload_day();
  EXPECT_NE(status.label27_, busy_day);
  EXPECT_TRUE(status.label27_.contains(QString::fromUtf8("0개 전송")))
      << status.label27_.toStdString();
}

// A server gone during the run: each upload says so in Korean under its own title, the driver's
// report goes into the box's details and the day log, and the day goes up again once it is back.
TEST_F(ServerUploadTest, AServerLostDuringTheRunIsToldInKoreanWithTheReportInItsDetails) {
  xbase::Table& so = station->areas.at(keld::area::kTicket);
  so.append({{"CONO", 1}, {"SAHO", "A"}, {"LUBE", 6}});
  keld::ServerUpload upload(*station, links);
  upload.upload_day();
  ASSERT_EQ(server_tickets(), 1);
  // The database files go away under the open links, and cannot be made again.
  links.close();
  const fs::path server = plant / "server";
  fs::rename(server, plant / "server.away");
  keldtest::write_bytes(server, "not a folder");
  upload.upload_day();
  ASSERT_EQ(dialogs.shown.size(), 2) << dialogs.shown.join("\n").toStdString();
  const QStringList titles = {QString::fromUtf8(" 예정1 Error def."),
                              QString::fromUtf8("송장1 Error def.")};
  for (int i = 0; i < 2; ++i) {
    const QString& box = dialogs.shown[i];
    EXPECT_TRUE(box.startsWith(titles[i] + "|" + keld::upload_failure_text(i == 1) + "\r\r"))
        << box.toStdString();
    EXPECT_TRUE(box.contains("keld.exchange.")) << "the report, below the words";
  }
  EXPECT_EQ(log_lines_with("Error def."), 2);
  fs::remove(server);
  fs::rename(plant / "server.away", server);
  dialogs.shown.clear();
  upload.upload_day();
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
  EXPECT_EQ(server_tickets(), 1);
}

}  // namespace

namespace {

// keld.ini holds the passwords: a file that group or others may read is told at start.
TEST_F(ServerUploadTest, ABlankStationNameIsToldWithWhereToSetIt) {
  station->state.station_config.nname_tel = "  ";
  EXPECT_TRUE(keld::hint_blank_station_name(*station));
  EXPECT_TRUE(status.text8_.contains("NAME_TEL")) << status.text8_.toStdString();
  EXPECT_TRUE(status.text8_.contains(QString::fromUtf8("1호기M3"))) << "the box to right-click";
  status.text8_.clear();
  station->state.station_config.nname_tel = xbase::cp949("대한레미콘");
  EXPECT_FALSE(keld::hint_blank_station_name(*station));
  EXPECT_TRUE(status.text8_.isEmpty());
}

TEST_F(ServerUploadTest, ASettingsFileOthersCanReadIsToldAtStart) {
  const std::filesystem::path ini = plant / "keld.ini";
  keldtest::write_bytes(ini, "[server]\ndriver=SQLite3\n");
  struct Case {
    std::filesystem::perms mode;
    bool told;
  } cases[] = {{std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, false},
               {std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                    std::filesystem::perms::group_read,
                true},
               {std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                    std::filesystem::perms::others_read,
                true}};
  int told = 0;
  for (const Case& c : cases) {
    std::filesystem::permissions(ini, c.mode);
    status.text8_.clear();
    EXPECT_EQ(keld::warn_readable_settings(*station), c.told);
    EXPECT_EQ(status.text8_.contains("keld.ini"), c.told) << status.text8_.toStdString();
    // One short line that the message line shows whole: the path is in the day log.
    EXPECT_FALSE(status.text8_.contains(QString::fromStdString(plant.string())));
    EXPECT_LE(status.text8_.size(), 60) << status.text8_.toStdString();
    if (c.told) ++told;
    EXPECT_EQ(log_lines_with("다른 사용자도 읽을 수 있습니다"), told);
  }
  std::filesystem::remove(ini);
  EXPECT_FALSE(keld::warn_readable_settings(*station));
}

}  // namespace
