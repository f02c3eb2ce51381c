// An office station's working folder over a plant folder, and its start over the shared tables.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "app/install_settings.h"
#include "app/office_setup.h"
#include "common/station_fixture.h"
#include "core/areas.h"
#include "core/config.h"
#include "core/station.h"
#include "data/plant_folder.h"
#include "office/office_load.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;

TEST(OfficeStart, TheOfficeOpensThePlantsTablesAndItsOwn) {
  for (const char* plant_name : {"TARVO", "plant-a"}) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path plant = root / plant_name;
    const fs::path office = root / "office";
    keld::data::create_plant(plant, false);
    keld::create_office(office, plant);

    const keld::InstallSettings settings = keld::read_install_settings(office);
    keld::SilentDialogs dialogs;
    keld::MemoryStatusLine status;
    keld::SystemClock clock;
    keld::Station station(office, settings.drives, {&dialogs, &status, &clock});
    keld::Com_Ini(station);
    EXPECT_EQ(station.state.station_config.ch_vema, "VEMA") << plant_name;
    EXPECT_EQ(station.state.station_config.com1_use, "0");

    int EXT_CNT = 0;
    keld::office::office_load_step(station, EXT_CNT);
    EXPECT_EQ(EXT_CNT, 3);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
    const std::string ymd = station.today().yymmdd();
    // Today's files were made at the plant, not in the office's folder, and hold no seed row.
    ASSERT_TRUE(fs::exists(plant / "yedbf" / ("YE" + ymd + ".DBF"))) << plant_name;
    EXPECT_FALSE(fs::exists(office / "yedbf" / ("YE" + ymd + ".DBF")));
    xbase::Table& schedule = station.areas.at(keld::area::kSchedule);
    EXPECT_EQ(schedule.reccount(), 0u);
    EXPECT_EQ(station.areas.alias_of(keld::area::kSchedule), "VEMA_YEJUNG");
    EXPECT_EQ(station.areas.alias_of(keld::area::kTicket), "VEMA_SONG");
    EXPECT_EQ(fs::weakly_canonical(station.areas.at(keld::area::kQueue1).path()),
              fs::weakly_canonical(plant / "madbf" / "CH_IP1.DBF"));
    EXPECT_EQ(fs::weakly_canonical(station.areas.at(keld::area::kTicketBuf3).path()).parent_path(),
              fs::weakly_canonical(office / "sodbf"));
    EXPECT_EQ(station.state.day_files.PATH_YEDBF, "G:\\TARVO\\yedbf\\");
    EXPECT_EQ(station.state.day_files.lcYJfname, "YE" + ymd + ".DBF");
    EXPECT_NE(station.areas.find(keld::area::kSet), nullptr);
  }
}

TEST(OfficeStart, AFolderThatIsNoPlantIsRefused) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  fs::create_directories(root / "empty");
  EXPECT_THROW(keld::create_office(root / "office", root / "empty"), std::exception);
  EXPECT_THROW(keld::create_office(root / "office", root / "missing"), std::exception);
}

}  // namespace
