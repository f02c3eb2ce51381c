// The station's active mix-design set: read from PRT_INI, stored and opened again.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/station_fixture.h"
#include "core/config.h"
#include "core/station.h"
#include "data/load_step.h"
#include "records/station_set.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;
using xbase::Table;

// Checks how the one-character PRT_INI field of etc.dbf picks the mix-design set and which table
// is then opened in area 24. The helpers open etc.dbf afresh for each read or write, so the tests
// compare what is stored in the table, not only the station's state in memory.
class SetBox : public keldtest::StationTest {
 protected:
  SetBox() {
    clock.at = QDateTime(QDate(2014, 12, 31), QTime(9, 0));
    station->state.reset_pass(station->today(), "", "");
    keld::load_step(*station);
    // Messages shown during loading are dropped, so a test counts only those of its own calls.
    dialogs.shown.clear();
  }
  std::string area_file(int area) {
    return fs::path(station->areas.at(area).path()).filename().string();
  }
  void put_prt_ini(const std::string& v) {
    Table etc = open("madbf\\etc.dbf");
    etc.go_top();
    etc.replace("PRT_INI", v);
  }
  std::string stored_prt_ini() {
    Table etc = open("madbf\\etc.dbf");
    etc.go_top();
    return etc.trimmed("PRT_INI");
  }
};

TEST_F(SetBox, TheStationsSetByPrtIni) {
  struct Case {
    const char* stored;
    std::optional<int> set;
    const char* after;
    bool message;
  };
  // An empty field gives set 1 and is filled with "1", while "DOS" also gives set 1 but stays as
  // stored. "12" is not cut to its first digit: like "X" it gives no set, shows a message and is
  // left unchanged.
  const Case cases[] = {
      {"", 1, "1", false},      {"0", 0, "0", false}, {"7", 7, "7", false},
      {"DOS", 1, "DOS", false}, {"X", {}, "X", true}, {"12", {}, "12", true},
  };
  for (const Case& c : cases) {
    put_prt_ini(c.stored);
    dialogs.shown.clear();
    EXPECT_EQ(keld::records::station_set(*station), c.set) << c.stored;
    EXPECT_EQ(stored_prt_ini(), c.after) << c.stored;
    EXPECT_EQ(!dialogs.shown.isEmpty(), c.message) << c.stored;
  }
}

TEST_F(SetBox, ASetIsChosenStoredAndReopenedAtTheNextStart) {
  ASSERT_EQ(keld::records::open_station_set(*station), 1);
  EXPECT_EQ(station->areas.alias_of(24), "mdesign");
  EXPECT_EQ(area_file(24), "mdesign1.dbf");

  EXPECT_TRUE(keld::records::store_set_choice(*station, 0));
  EXPECT_EQ(stored_prt_ini(), "0");
  EXPECT_EQ(station->state.station_config.prt_ini, "0");

  // Another run of the program reads it back and opens set 0.
  auto next = new_station();
  keld::Com_Ini(*next);
  // Only the first character is compared, so whatever follows the digit does not matter here.
  EXPECT_EQ(next->state.station_config.prt_ini.substr(0, 1), "0");
  ASSERT_EQ(keld::records::open_station_set(*next), 0);
  EXPECT_EQ(fs::path(next->areas.at(24).path()).filename().string(), "mdesign0.dbf");
}

TEST_F(SetBox, ADigitOutOfRangeIsRefused) {
  // The nearest values on either side of the digits 0 to 9.
  for (int bad : {-1, 10}) {
    dialogs.shown.clear();
    EXPECT_FALSE(keld::records::store_set_choice(*station, bad));
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(stored_prt_ini(), "1");
  }
}

TEST_F(SetBox, AMissingSetGoesToTheErrorDialog) {
  // PRT_INI still names set 1, so the open fails on the missing table, not on the choice.
  fs::remove(station->paths().resolve_table("mdbf\\mdesign1"));
  EXPECT_EQ(keld::records::open_station_set(*station), std::nullopt);
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_TRUE(dialogs.shown[0].startsWith("에러 발생"));
  EXPECT_FALSE(station->areas.used(24));
}

}  // namespace
