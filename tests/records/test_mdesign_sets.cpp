// The mix-design sets: the design key every reader uses, the editor's columns with the gravel
// fields that SDBF\PP names (and a damaged PP), opening and closing a set.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/station_fixture.h"
#include "core/areas.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/station.h"
#include "data/layouts.h"
#include "records/mdesign_fixture.h"
#include "records/mdesign_sets.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;
using keldtest::MdesignSets;
using xbase::Table;

TEST(MdesignKey, FirstDigitAndLastThree) {
  struct Case {
    const char* bcode;
    std::optional<long long> key;
  };
  // The key is the first digit times 1000 plus the last three digits, so "30240" gives 3 * 1000 +
  // 240 = 3240 and what lies between is ignored. Outer blanks are dropped. Fewer than four
  // characters, or a letter in a place that counts, gives no key.
  const Case cases[] = {
      {"1001", 1001},     {"1-001", 1001},         {"2-240", 2240},
      {" 2-240 ", 2240},  {"30240", 3240},         {"123", std::nullopt},
      {"", std::nullopt}, {"A-001", std::nullopt}, {"1-0A1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(keld::records::mdesign_key(c.bcode), c.key) << c.bcode;
}

TEST_F(MdesignSets, ADesignIsFoundByTheMixKey) {
  Table s = set(1);
  s.append({{"CODE", 2240}, {"GMAX", "25"}});
  EXPECT_TRUE(keld::records::locate_design(s, "2-240"));
  EXPECT_EQ(s.integer("CODE"), 2240);
  EXPECT_TRUE(keld::records::locate_design(s, "1001"));
  // This row comes with the demo plant; only 2240 was added above.
  EXPECT_EQ(s.integer("CODE"), 1001);
  EXPECT_FALSE(keld::records::locate_design(s, "9-999"));
  // A failed search leaves the table past its end, not on the row found before.
  EXPECT_TRUE(s.eof());
  // A design row without CODE is never found, not even by a key of 0.
  s.append({{"GMAX", "40"}});
  EXPECT_FALSE(keld::records::locate_design(s, "0-000"));
}

TEST_F(MdesignSets, GravelColumnsFollowPp) {
  Table s = set(1);
  {
    // The inner block ends this handle's life before put_pp creates the file anew.
    Table pp = open("SDBF\\PP");
    auto c = keld::records::set_editor_columns(s, &pp);
    EXPECT_TRUE(c.problems.empty());
    // 21 columns are fixed and PP adds one for each of G1 to G4, which makes 25.
    ASSERT_EQ(c.columns.size(), 25u);
    EXPECT_EQ(headers(c).front(), "코드");
    EXPECT_EQ(headers(c).back(), " 질량 ");
    EXPECT_EQ(field_of(s, c, " G1 "), "GRAVEL");  // positions 7 to 10
    EXPECT_EQ(field_of(s, c, " G4 "), "GRAVEL4");
  }
  put_pp({{{"G1", 11}, {"G2", 12}, {"G3", 13}, {"G4", 25}}});
  Table pp = open("SDBF\\PP");
  auto c = keld::records::set_editor_columns(s, &pp);
  // Positions in PP count from one and may name any numeric field, so 11 leads to SAND and 25 to
  // UTW.
  EXPECT_EQ(field_of(s, c, " G1 "), "SAND");
  EXPECT_EQ(field_of(s, c, " G4 "), "UTW");
}

TEST_F(MdesignSets, ADamagedPpIsReportedAndItsBadColumnsLeftOut) {
  Table s = set(1);
  struct Case {
    std::vector<xbase::Assignments> rows;
    xbase::Structure layout;
    int gravels;  // gravel columns shown
    int problems;
  };
  // Each bad entry costs its own column and adds one problem: 0 and 99 lie outside the table,
  // while 8 is good, so one gravel column remains. A PP without rows is reported once, not four
  // times.
  const std::vector<Case> cases = {
      {{}, {}, 0, 1},                                               // no row
      {{{{"G1", 0}, {"G2", 99}, {"G3", 2}, {"G4", 8}}}, {}, 1, 3},  // 2 is GMAX, a text
      {{{{"G1", 7}}}, {xbase::N("G1", 2)}, 1, 3},                   // G2..G4 missing
  };
  for (const Case& c : cases) {
    put_pp(c.rows, c.layout);
    Table pp = open("SDBF\\PP");
    auto cols = keld::records::set_editor_columns(s, &pp);
    EXPECT_EQ(int(cols.columns.size()), 21 + c.gravels);
    EXPECT_EQ(int(cols.problems.size()), c.problems);
  }
  // A null PP is allowed and is treated like one without rows.
  auto none = keld::records::set_editor_columns(s, nullptr);
  EXPECT_EQ(none.columns.size(), 21u);
  EXPECT_EQ(none.problems.size(), 1u);
}

TEST_F(MdesignSets, OpeningAndClosingASet) {
  auto cols = keld::records::open_set_for_editing(*station, 0, true);
  EXPECT_EQ(station->areas.alias_of(keld::area::kSet), "mdesign");
  EXPECT_EQ(fs::path(station->areas.at(keld::area::kSet).path()).filename().string(),
            "mdesign0.dbf");
  EXPECT_EQ(cols.columns.size(), 25u);
  // An empty set closed at once keeps one blank row; a second close adds nothing.
  keld::records::close_set_editing(*station);
  EXPECT_EQ(station->areas.at(keld::area::kSet).reccount(), 1u);
  keld::records::close_set_editing(*station);
  EXPECT_EQ(station->areas.at(keld::area::kSet).reccount(), 1u);

  keld::records::open_set_for_editing(*station, 1, false);
  EXPECT_EQ(station->areas.alias_of(keld::area::kSet), "mdesign1");
  Table& s = station->areas.at(keld::area::kSet);
  EXPECT_EQ(s.order(), "MDBF_I");
  s.go_top();
  EXPECT_EQ(s.integer("CODE"), 1001);
  s.set_order("MDBF_J");  // size, strength and slump order
  s.go_top();
  EXPECT_EQ(s.trimmed("GMAX"), "20");
  keld::records::close_set_editing(*station);
  // Closing the editor leaves the table open in its area, so s is still usable here, and puts back
  // the order the set was opened with.
  EXPECT_EQ(s.order(), "MDBF_I");

  // A set number out of range is the caller's error: it throws and shows no dialog.
  EXPECT_THROW(keld::records::open_set_for_editing(*station, 10, true), keld::Error);
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

}  // namespace
