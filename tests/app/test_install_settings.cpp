// The installation settings the office review reads: the outside program of each unit.
#include <gtest/gtest.h>

#include <QSettings>

#include "app/install_settings.h"
#include "common/temp_folder.h"

namespace {

TEST(InstallSettings, TheOfficeProgramsOfTheUnitsAreReadAndWrittenBack) {
  keldtest::TempFolder tmp;
  {
    // The inner scope destroys ini before the first read, and QSettings writes its pending values
    // to the file at that point.
    QSettings ini(QString::fromStdString(keld::install_settings_path(tmp.path()).string()),
                  QSettings::IniFormat);
    // The blanks around this path must be gone after reading.
    ini.setValue("office/dorvo1", "  /opt/plant/dorvo  ");
    ini.setValue("office/dorvo3", "/opt/plant/other");  // no third unit
  }
  keld::InstallSettings s = keld::read_install_settings(tmp.path());
  EXPECT_EQ(s.dorvo_programs, (std::map<int, QString>{{1, "/opt/plant/dorvo"}}));
  // Added to the map that was read, so the second read must show both units.
  s.dorvo_programs[2] = "bin/dorvo2";
  keld::write_install_settings(tmp.path(), s);
  EXPECT_EQ(keld::read_install_settings(tmp.path()).dorvo_programs,
            (std::map<int, QString>{{1, "/opt/plant/dorvo"}, {2, "bin/dorvo2"}}));
  // A folder that does not exist gives no programs and no error.
  EXPECT_TRUE(keld::read_install_settings(tmp.path() / "none").dorvo_programs.empty());
}

}  // namespace
