// The installation settings the office review reads: the outside program of each unit.
#include <gtest/gtest.h>

#include <QSettings>

#include <fstream>

#include "app/install_settings.h"
#include "exchange/panel_transfer.h"
#include "common/temp_folder.h"

namespace {

TEST(InstallSettings, TheOfficeProgramsOfTheUnitsAreReadAndWrittenBack) {
  keldtest::TempFolder tmp;
  {
    // The inner scope matters: QSettings may hold its changes in memory, and its destructor writes
    // them out, so the file is complete before it is read below.
    QSettings ini(QString::fromStdString(keld::install_settings_path(tmp.path()).string()),
                  QSettings::IniFormat);
    // The slash splits group from key, so this is dorvo1 under [office]. The blanks around the
    // path must be gone after reading.
    ini.setValue("office/dorvo1", "  /opt/plant/dorvo  ");
    ini.setValue("office/dorvo3", "/opt/plant/other");  // no third unit
  }
  keld::InstallSettings s = keld::read_install_settings(tmp.path());
  // Comparing the whole map also proves that unit 3 is dropped and that unit 2, which has no key,
  // gets no entry instead of an empty one.
  EXPECT_EQ(s.dorvo_programs, (std::map<int, QString>{{1, "/opt/plant/dorvo"}}));
  s.dorvo_programs[2] = "bin/dorvo2";
  keld::write_install_settings(tmp.path(), s);
  EXPECT_EQ(keld::read_install_settings(tmp.path()).dorvo_programs,
            (std::map<int, QString>{{1, "/opt/plant/dorvo"}, {2, "bin/dorvo2"}}));
  // A folder that does not exist reads as no programs, not as an error.
  EXPECT_TRUE(keld::read_install_settings(tmp.path() / "none").dorvo_programs.empty());
}

// Commas made a list of the old reader's values, which then read as empty: the drive went
// unmapped, the PDF folder was dropped (tickets went to the printer), the password was empty.
TEST(InstallSettings, ValuesWithCommasAndQuotesReadWholeInEveryReader) {
  keldtest::TempFolder tmp;
  {
    std::ofstream out(keld::install_settings_path(tmp.path()));
    // Written as raw text because QSettings would add its own quoting. In password2 the first
    // semicolon is inside the quotes and belongs to the value, while the one after the closing
    // quote starts a comment, leaving se;cret.
    out << "[server]\ndriver=FreeTDS\npassword1=pa,ss\npassword2=\"se;cret\"  ; quoted\n"
           "options=\"TDS_Version=7.4;ClientCharset=UTF-8\"\n"
           "[drives]\nG=/mnt/plant, main\n"
           "[print]\npdf_folder=/srv/pdf,2026\ntext_tickets=true\n"
           "[panel]\nconnection=\"Driver={X};Dbq={file}\"\nshare=/mnt/panel, 2\n";
  }
  const keld::InstallSettings s = keld::read_install_settings(tmp.path());
  EXPECT_TRUE(s.file_problem.isEmpty()) << s.file_problem.toStdString();
  EXPECT_TRUE(keld::settings_stop_text(s).isEmpty());
  EXPECT_EQ(s.drives.at('G'), std::filesystem::path("/mnt/plant, main"));
  EXPECT_EQ(s.pdf_folder, "/srv/pdf,2026");
  EXPECT_TRUE(s.text_tickets);
  EXPECT_EQ(s.server.password1, "pa,ss");
  EXPECT_EQ(s.server.password2, "se;cret");
  EXPECT_EQ(s.server.options, "TDS_Version=7.4;ClientCharset=UTF-8");
  // The semicolons at both ends of the expected text check that the options stand as separate
  // entries between their neighbours in the connection string.
  EXPECT_TRUE(keld::exchange::connection_string(s.server, keld::exchange::ServerDb::nhnd1)
                  .contains(";TDS_Version=7.4;ClientCharset=UTF-8;"));
  // The panel settings have their own reader, which takes the file's path instead of the folder,
  // so it is checked on the same file.
  const auto panel = keld::exchange::read_panel_settings(
      QString::fromStdString(keld::install_settings_path(tmp.path()).string()));
  EXPECT_EQ(panel.connection, "Driver={X};Dbq={file}");
  EXPECT_EQ(panel.share, "/mnt/panel, 2");

  // Written back, every value reads the same.
  keld::write_install_settings(tmp.path(), s);
  const keld::InstallSettings back = keld::read_install_settings(tmp.path());
  EXPECT_EQ(back.drives, s.drives);
  EXPECT_EQ(back.pdf_folder, s.pdf_folder);
  EXPECT_EQ(back.server.password1, "pa,ss");
  EXPECT_EQ(back.server.password2, "se;cret");
  EXPECT_EQ(back.server.options, s.server.options);
  // The [panel] connection must survive the rewrite too, with its braces and inner semicolon.
  EXPECT_EQ(keld::exchange::read_panel_settings(QString::fromStdString(
                                                    keld::install_settings_path(tmp.path()).string()))
                .connection,
            "Driver={X};Dbq={file}");
}

TEST(InstallSettings, AMalformedLineStopsTheStartNamingTheFileAndTheLine) {
  keldtest::TempFolder tmp;
  const auto path = keld::install_settings_path(tmp.path());
  {
    std::ofstream out(path);
    // The fourth line has a blank where the equals sign belongs, so it is neither a group, a
    // comment nor a key with a value.
    out << "[server]\ndriver=SQLite3\n[print]\npdf_folder /srv/pdf\n";
  }
  const keld::InstallSettings s = keld::read_install_settings(tmp.path());
  // Reading still returns a settings object for a malformed file; the problem comes out as the
  // text built from it, which was empty for the well-formed file above.
  const std::string stop = keld::settings_stop_text(s).toStdString();
  EXPECT_NE(stop.find(path.string()), std::string::npos) << stop;
  EXPECT_NE(stop.find("4번째 줄"), std::string::npos) << stop;
  EXPECT_NE(stop.find("pdf_folder /srv/pdf"), std::string::npos) << stop;
  EXPECT_NE(stop.find("프로그램을 마칩니다"), std::string::npos) << stop;
}

}  // namespace
