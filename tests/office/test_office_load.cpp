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
#include "office/mix_send.h"
#include "office/office_fixture.h"
#include "office/office_load.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;

TEST(OfficeStart, TheOfficeOpensThePlantsTablesAndItsOwn) {
  for (const char* plant_name : {"TARVO", "plant-a"}) {
    keldtest::OfficePlant o(plant_name, /*load=*/false);
    keld::Station& station = o.station();
    const keld::SilentDialogs& dialogs = o.dialogs;
    const fs::path& plant = o.plant;
    const fs::path& office = o.office;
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

// ---- the mix-design send

namespace {

struct SendFixture : keldtest::OfficePlant {
  SendFixture() : OfficePlant("TARVO", /*load=*/false) {}
  // Rows CODE 1000+n*10+i of a set: `live` live ones, then one deleted.
  void fill(const fs::path& folder, int n, int live, int base) {
    xbase::Session s;
    xbase::Table t = xbase::Table::open(
        s, (folder / "mdbf" / ("mdesign" + std::to_string(n) + ".dbf")).string());
    for (int i = 0; i < live; ++i) t.append({{"CODE", base + n * 10 + i}});
    t.append({{"CODE", base + n * 10 + 9}});
    t.delete_();
  }
  // The set's codes as "live:1,2|deleted:3".
  static std::string codes(const fs::path& file) {
    xbase::Session s;
    xbase::Table t = xbase::Table::open(s, file.string());
    std::string live, dead;
    xbase::DeletedGuard all(s, true);
    for (t.go_top(); !t.eof(); t.skip()) {
      (t.deleted() ? dead : live) += std::to_string(t.integer("CODE")) + ",";
    }
    return "live:" + live + "|deleted:" + dead;
  }
  static std::string bytes(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST(MixSend, PlantSetsGetTheStationsLiveRowsAndKeepTheirOldOnesDeleted) {
  SendFixture f;
  for (int n = 0; n <= 9; ++n) {
    f.fill(f.office, n, 2, 1000);
    f.fill(f.plant, n, 1, 5000);
  }
  const std::string set0 = SendFixture::bytes(f.plant / "mdbf" / "mdesign0.dbf");
  f.station().session.set_show_deleted(true);  // the recovery mode does not send deleted designs
  EXPECT_EQ(keld::office::배합전송(f.station()), 9) << f.dialogs.shown.join("\n").toStdString();
  for (int n = 1; n <= 9; ++n) {
    const std::string mine = std::to_string(1000 + n * 10) + "," + std::to_string(1001 + n * 10);
    EXPECT_EQ(SendFixture::codes(f.plant / "mdbf" / ("mdesign" + std::to_string(n) + ".dbf")),
              "live:" + mine + ",|deleted:" + std::to_string(5000 + n * 10) + "," +
                  std::to_string(5009 + n * 10) + ",")
        << n;
  }
  EXPECT_EQ(SendFixture::bytes(f.plant / "mdbf" / "mdesign0.dbf"), set0);
  ASSERT_EQ(f.dialogs.shown.size(), 11);
  EXPECT_EQ(f.dialogs.shown[1], "|1 번 배합 전송 완료");
  EXPECT_EQ(f.dialogs.shown.last(), "배합전송|배합전송(시실험 -->출하)완료");
}

TEST(MixSend, NoSendsNothingAndTest1TxtSendsToTheTestFolder) {
  SendFixture f;
  f.fill(f.office, 1, 1, 1000);
  const std::string before = SendFixture::bytes(f.plant / "mdbf" / "mdesign1.dbf");
  f.dialogs.answer = false;
  EXPECT_EQ(keld::office::배합전송(f.station()), -1);
  EXPECT_EQ(SendFixture::bytes(f.plant / "mdbf" / "mdesign1.dbf"), before);

  // With test1.txt the sets go to <drive>\TARVO1; without that folder each set is an error.
  std::ofstream(f.office / "test1.txt") << "";
  keld::data::create_plant(f.root / "TARVO1", false);
  f.dialogs.answer = true;
  EXPECT_EQ(keld::office::배합전송(f.station()), 9);
  EXPECT_EQ(SendFixture::bytes(f.plant / "mdbf" / "mdesign1.dbf"), before);
  EXPECT_EQ(SendFixture::codes(f.root / "TARVO1" / "mdbf" / "mdesign1.dbf"), "live:1010,|deleted:");
}

}  // namespace
