// Stored names resolved against a real folder: case-blind matching, drive letters, refusals and
// the day-file names built from dates.
#include <gtest/gtest.h>

#include <string>

#include "common/temp_folder.h"
#include "core/paths.h"

namespace {

namespace fs = std::filesystem;
using keld::DayFile;
using keld::Paths;

// Checks how stored names, mostly written with backslashes, become real paths, and how dates
// become day-file names. SetUp lays out a small tree in mixed case, and each test puts a Paths
// over it, with or without a drive map, and compares the result or expects keld::Error. The tree
// needs a case-sensitive file system, because dups holds two names that differ only in case.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f :
         {"madbf/carno.dbf", "YEDBF/YE261226.DBF", "sodbf/So261226.dbf", "Mixed/Sub/File.TXT",
          "dups/Dup.dbf", "dups/DUP.DBF", "share/Tarvo/MADBF/CH_IP1.DBF"}) {
      dir.touch(f);
    }
  }
  // Works on the text of the path alone, so it also serves results that are not on disk, and it
  // keeps the temporary root out of the expected strings.
  std::string rel(const fs::path& p) const { return p.lexically_relative(dir.path()).string(); }

  keldtest::TempFolder dir;
};

TEST_F(PathsTest, MatchesEveryComponentWhateverItsCase) {
  const Paths paths(dir.path());
  struct Case {
    const char* stored;
    const char* expected;
  };
  // For dups\dup.dbf neither spelling is exact; 'U' sorts before 'u' by byte value, so DUP.DBF
  // comes first.
  const Case cases[] = {
      {"MADBF\\CARNO.DBF", "madbf/carno.dbf"},
      {"madbf\\carno.dbf", "madbf/carno.dbf"},
      {"yedbf\\ye261226.dbf", "YEDBF/YE261226.DBF"},
      {"yedbf/YE261226.DBF", "YEDBF/YE261226.DBF"},
      {"yedbf\\\\YE261226.DBF", "YEDBF/YE261226.DBF"},
      {".\\madbf\\CARNO.DBF", "madbf/carno.dbf"},
      {"mixed\\SUB\\file.txt", "Mixed/Sub/File.TXT"},
      {"madbf\\", "madbf"},
      // Not on disk yet: existing folders keep their real case, the rest keeps the given one.
      {"yedbf\\YE270101.DBF", "YEDBF/YE270101.DBF"},
      {"MIXED\\sub\\New\\X.dbf", "Mixed/Sub/New/X.dbf"},
      {"newdir\\Sub\\X.DBF", "newdir/Sub/X.DBF"},
      // Two spellings on disk: the exact one, else the first in name order.
      {"dups\\Dup.dbf", "dups/Dup.dbf"},
      {"dups\\dup.dbf", "dups/DUP.DBF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rel(paths.resolve(c.stored)), c.expected) << c.stored;
  }
}

TEST_F(PathsTest, TablesGetTheirExtension) {
  const Paths paths(dir.path());
  struct Case {
    const char* stored;
    const char* expected;
  };
  // A table without an extension gets one before the lookup, so MADBF\CARNO finds carno.dbf. When
  // nothing on disk matches, the extension follows the case of the name: HYUN.DBF but hyun.dbf. A
  // name that has an extension keeps it, even .txt.
  const Case cases[] = {
      {"MADBF\\CARNO", "madbf/carno.dbf"}, {"sodbf\\so261226", "sodbf/So261226.dbf"},
      {"MADBF\\HYUN", "madbf/HYUN.DBF"},   {"madbf\\hyun", "madbf/hyun.dbf"},
      {"madbf\\etc.dbf", "madbf/etc.dbf"}, {"mixed\\sub\\file.txt", "Mixed/Sub/File.TXT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rel(paths.resolve_table(c.stored)), c.expected) << c.stored;
  }
}

TEST_F(PathsTest, DriveLettersMapToTheirFolders) {
  // The map is keyed with a small g while the names use both cases, so the letter must match
  // either way. The share lies beside the working folder, not in it.
  const Paths paths(dir.path() / "work", {{'g', dir.path() / "share"}});
  EXPECT_EQ(rel(paths.resolve("G:\\TARVO\\madbf\\ch_ip1.dbf")), "share/Tarvo/MADBF/CH_IP1.DBF");
  EXPECT_EQ(rel(paths.resolve_table("g:\\tarvo\\MADBF\\CH_IP1")), "share/Tarvo/MADBF/CH_IP1.DBF");
  // With no separator after the colon the name still starts at the top of the mapped folder.
  EXPECT_EQ(rel(paths.resolve("G:tarvo")), "share/Tarvo");
  EXPECT_EQ(rel(paths.resolve("G:\\")), "share");
  // Without a letter the name stays under the working folder.
  EXPECT_EQ(rel(paths.resolve("TARVO\\x")), "work/TARVO/x");

  // A key that is not a letter is refused when the map is given, before a name is resolved.
  EXPECT_THROW(Paths(dir.path(), {{'1', dir.path()}}), keld::Error);
}

TEST_F(PathsTest, RefusesNamesThatLeaveThePlantOrCarryControlBytes) {
  const Paths paths(dir.path(), {{'G', dir.path() / "share"}});
  // The last name needs its explicit length of 17: without it the string would stop at the NUL
  // after 15 bytes and be the valid madbf\carno.dbf. The literal with \x01 is split so that the
  // escape does not swallow the b and f behind it.
  const std::string cases[] = {
      "",
      "..\\x.dbf",
      "madbf\\..\\..\\etc\\passwd",
      "madbf/../x",
      "G:\\..\\x",
      "\\madbf\\carno.dbf",
      "/etc/passwd",
      "\\\\server\\share\\x",
      "C:\\tarvo\\x",  // no such drive in the map
      "madbf\\a:b",
      "mad\x01"
      "bf\\carno.dbf",
      "yedbf\\YE\x1b.DBF",
      "madbf\\carno\x7f",
      std::string("madbf\\carno.dbf\0x", 17),
  };
  for (const std::string& c : cases) {
    EXPECT_THROW(paths.resolve(c), keld::Error) << "\"" << c << "\"";
    EXPECT_THROW(paths.resolve_table(c), keld::Error) << "\"" << c << "\"";
  }
}

TEST_F(PathsTest, DayFilesAreNamedByTheDate) {
  struct Case {
    DayFile kind;
    xbase::Date date;
    const char* expected;
  };
  const Case cases[] = {
      {DayFile::Schedule, {2014, 12, 31}, "yedbf\\YE141231.DBF"},
      {DayFile::Schedule, {2015, 1, 1}, "yedbf\\YE150101.DBF"},
      {DayFile::Tickets, {2026, 12, 26}, "sodbf\\SO261226.DBF"},
      {DayFile::Water, {2000, 2, 29}, "wadbf\\WA000229.DBF"},
      {DayFile::MixLog, {2014, 10, 17}, "MDBF\\MD141017.DBF"},
      {DayFile::DayLog, {2099, 7, 9}, "sedbf\\SE990709.TXT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Paths::day_file(c.kind, c.date), c.expected);
  }
  // The empty date and days missing from the calendar must throw instead of forming a name; 29
  // February fails for 2015 but passes for 2000 above.
  for (const xbase::Date& bad : {xbase::Date{}, xbase::Date{2015, 2, 29}, xbase::Date{2014, 13, 1},
                                 xbase::Date{2014, 4, 31}, xbase::Date{-1, 1, 1},
                                 // two year digits: 2124 and 1999 would open 2024's and 2099's
                                 xbase::Date{2124, 1, 1}, xbase::Date{1999, 12, 31}}) {
    EXPECT_THROW(Paths::day_file(DayFile::Schedule, bad), keld::Error)
        << bad.year << "." << bad.month << "." << bad.day;
  }
  // The day's path lands in the folder as it is spelled on disk.
  const Paths paths(dir.path());
  // Two steps in one: the date gives yedbf\YE261226.DBF, which is then matched to YEDBF on disk.
  EXPECT_EQ(rel(paths.day_path(DayFile::Schedule, {2026, 12, 26})), "YEDBF/YE261226.DBF");
  EXPECT_EQ(rel(paths.day_path(DayFile::Tickets, {2026, 12, 26})), "sodbf/So261226.dbf");
}

TEST(Paths, MixDesignSetsAreDigitsOnly) {
  EXPECT_EQ(Paths::mdesign_set(0), "mdbf\\mdesign0");
  EXPECT_EQ(Paths::mdesign_set(9), "mdbf\\mdesign9");
  // The set number is a single digit, so the range ends at 9.
  for (int bad : {-1, 10, 100}) EXPECT_THROW(Paths::mdesign_set(bad), keld::Error) << bad;
}

}  // namespace
