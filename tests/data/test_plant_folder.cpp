// A new plant folder: its tree, the tables every area of the plan opens, the queue slots, the
// station files, and the demo masters with their Korean texts.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "common/temp_folder.h"
#include "core/paths.h"
#include "data/layouts.h"
#include "data/plant_folder.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

namespace fs = std::filesystem;
using keld::Paths;
using xbase::Table;

// Builds plant folders with create_plant and reads them back from disk, comparing them with the
// layout functions and with fixed expectations. Tables are opened by their stored names through
// open(), and korean() decodes their texts while checking that every byte converts. Each test gets
// a fresh folder and session, so a plant has to be created before its tables are opened. One test
// hands the folder to a Python reader and compares the row counts.
class PlantFolder : public ::testing::Test {
 protected:
  Table open(const std::string& stored) {
    return Table::open(session, Paths(dir.path()).resolve_table(stored).string());
  }
  // The UTF-8 of a stored text; fails the test when a byte did not convert.
  std::string korean(const std::string& cp949) {
    // Text fields are padded with blanks to their full width, so they are trimmed before
    // comparison. The check on the next line is not fatal, and the text is returned even when a
    // byte was replaced.
    xbase::Conversion c = xbase::from_cp949(xbase::trim(cp949));
    EXPECT_EQ(c.replaced, 0) << c.text;
    return c.text;
  }

  // Declared before the session and therefore destroyed after it, so the folder object outlives
  // the session whose tables lie in it.
  keldtest::TempFolder dir;
  xbase::Session session;
};

void expect_structure(const Table& t, const xbase::Structure& want) {
  // The loop indexes both lists, so their sizes must agree first. A mismatch leaves only this
  // function; the calling test goes on to its next table.
  ASSERT_EQ(t.fields().size(), want.size()) << t.path();
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(t.fields()[i].name, want[i].name) << t.path();
    EXPECT_EQ(t.fields()[i].type, want[i].type) << t.path() << " " << want[i].name;
    EXPECT_EQ(t.fields()[i].length, want[i].length) << t.path() << " " << want[i].name;
    EXPECT_EQ(t.fields()[i].decimals, want[i].decimals) << t.path() << " " << want[i].name;
  }
}

TEST_F(PlantFolder, EveryFolderAndEveryPlannedTableExists) {
  keld::data::create_plant(dir.path(), false);
  for (const char* f : {"madbf", "yedbf", "sodbf", "sedbf", "wadbf", "mdbf", "sdbf", "tdbf",
                        "grdbf", "idx", "print", "imsi/KELD", "pdata"}) {
    EXPECT_TRUE(fs::is_directory(dir.path() / f)) << f;
  }
  // Every table of the plan that is not a day file is there with its structure.
  for (const auto& p : keld::data::work_area_plan()) {
    // Entries without a layout give nothing to compare with, and day files are not expected in a
    // new plant; only their templates are, further down.
    if (p.layout == nullptr || p.table.find("<yymmdd>") != std::string::npos) continue;
    SCOPED_TRACE(p.table);
    if (p.table.find("<n>") != std::string::npos) {
      // One plan entry with this placeholder stands for ten files, sets 0 to 9, and each must have
      // the same structure.
      for (int n = 0; n <= 9; ++n) expect_structure(open(Paths::mdesign_set(n)), p.layout());
    } else {
      expect_structure(open(p.table), p.layout());
    }
  }
  // The templates of the day files, and the empty working copy of the tickets.
  struct Template {
    const char* stored;
    keld::data::LayoutFn layout;
  };
  // The mix design template is held against the log layout, which has more than the plain mix
  // design, and the working copy of the tickets against the layout of the tickets themselves.
  for (const Template& t : {Template{"YEDBF\\YEJUNG.DBF", &keld::data::yejung_layout},
                            Template{"SODBF\\SONGJANG.DBF", &keld::data::songjang_layout},
                            Template{"WADBF\\WATOR.DBF", &keld::data::wator_layout},
                            Template{"MDBF\\MDESIGN.DBF", &keld::data::mdesign_log_layout},
                            Template{"SEDBF\\IM_SONG.DBF", &keld::data::songjang_layout}}) {
    Table table = open(t.stored);
    expect_structure(table, t.layout());
    EXPECT_EQ(table.reccount(), 0u) << t.stored;
  }
  // Lower-case folders on disk, file names as the stored names spell them.
  EXPECT_TRUE(fs::exists(dir.path() / "madbf/etc.dbf"));
  // These look at the disk without resolve_table, so the spelling itself is tested. On a
  // case-sensitive file system CARNO.DBF and carno.dbf are two different files.
  EXPECT_TRUE(fs::exists(dir.path() / "yedbf/YEJUNG.DBF"));
  EXPECT_TRUE(fs::exists(dir.path() / "madbf/CARNO.DBF"));
  EXPECT_TRUE(fs::exists(dir.path() / "mdbf/mdesign0.dbf"));
}

TEST_F(PlantFolder, OneRecordTablesAndQueueSlots) {
  keld::data::create_plant(dir.path(), false);
  for (const char* q : {"MADBF\\CH_IP1", "MADBF\\CH_IP2"}) {
    SCOPED_TRACE(q);
    Table t = open(q);
    ASSERT_EQ(t.reccount(), 5u);
    // dBase numbers its records from 1, so the five slots are records 1 to 5.
    for (std::uint32_t slot = 1; slot <= 5; ++slot) {
      t.go(slot);
      EXPECT_FALSE(t.deleted());
      // A free slot: 0 written, not left blank.
      EXPECT_EQ(t.integer("CODE"), 0);
      // Blanks may read as 0 too, so the number alone cannot show that a 0 was written; the raw
      // text can.
      EXPECT_NE(xbase::trim(t.text("CODE")), "");
      EXPECT_FALSE(t.logical(keld::data::ch_ip_printed_field(1)));
      EXPECT_FALSE(t.logical(keld::data::ch_ip_printed_field(2)));
    }
  }
  for (const char* one : {"SODBF\\SONG_PRT", "SODBF\\SONG2_PRT", "SODBF\\SONG3_PRT",
                          "MADBF\\HOCHING", "madbf\\etc.dbf", "SDBF\\PP"}) {
    EXPECT_EQ(open(one).reccount(), 1u) << one;
  }
  // These stay empty because the demo is off. The demo test below expects rows in the same
  // masters, so sample data leaking into a real plant shows up here.
  for (const char* empty : {"MADBF\\CARNO", "MADBF\\GER", "MADBF\\HYUN", "MADBF\\BAEHAP",
                            "MADBF\\GOLJAE", "MADBF\\SIMENT", "SODBF\\IM_SONG", "mdbf\\mdesign1"}) {
    EXPECT_EQ(open(empty).reccount(), 0u) << empty;
  }

  // SDBF\PP names the gravel fields of the mix-design record.
  Table pp = open("SDBF\\PP");
  pp.go(1);
  const xbase::Structure md = keld::data::mdesign_layout();
  for (const char* g : {"G1", "G2", "G3", "G4"}) {
    long long pos = pp.integer(g);
    // The stored number counts fields from 1. A 0 would make md[pos - 1] read before the first
    // element, so the range is checked before the name.
    ASSERT_TRUE(pos >= 1 && pos <= static_cast<long long>(md.size())) << g << "=" << pos;
    EXPECT_EQ(md[pos - 1].name.rfind("GRAVEL", 0), 0u) << g;
  }

  Table etc = open("madbf\\etc.dbf");
  etc.go(1);
  EXPECT_EQ(etc.trimmed("YEJUNG"), "Y");
  EXPECT_EQ(etc.trimmed("PRT_INI"), "1");
  // Nobody named the station: no made-up name for the office to show.
  EXPECT_EQ(korean(etc.text("NAME_TEL")), "");
}

TEST_F(PlantFolder, TheStationsNameIsTheOneGivenAndTheDemoKeepsItsOwn) {
  // Two folders besides the fixture's own let both plants exist at once, so neither overwrites the
  // other's station record.
  keldtest::TempFolder named, demo;
  keld::data::create_plant(named.path(), false, "대한레미콘 출하실 02-123-4567");
  keld::data::create_plant(demo.path(), true);
  xbase::Session s;
  // open() is bound to the fixture's folder, so tables of other plants take the same steps by
  // hand.
  Table a = Table::open(s, Paths(named.path()).resolve_table("madbf\\etc.dbf").string());
  a.go(1);
  EXPECT_EQ(korean(a.text("NAME_TEL")), "대한레미콘 출하실 02-123-4567");
  Table b = Table::open(s, Paths(demo.path()).resolve_table("madbf\\etc.dbf").string());
  b.go(1);
  // Only one word is looked for, which leaves the rest of the demo's station name free to change.
  EXPECT_NE(korean(b.text("NAME_TEL")).find("레미콘"), std::string::npos);
}

TEST_F(PlantFolder, ContentsNameTheStationFilesAndTheFoldersWithTables) {
  // A folder that does not exist gives an empty list, just like an empty folder, and does not
  // throw.
  EXPECT_TRUE(keld::data::plant_contents(dir.path() / "none").empty());
  EXPECT_TRUE(keld::data::plant_contents(dir.path()).empty());
  // Folders of the plant's names without tables, and other files, are no plant.
  fs::create_directories(dir.path() / "madbf");
  keldtest::write_bytes(dir.path() / "notes.txt", "x");
  EXPECT_TRUE(keld::data::plant_contents(dir.path()).empty());
  // Names from DOS days, in any case.
  keldtest::write_bytes(dir.path() / "CONFIG.KEL", "1");
  // An empty file is enough: it counts as a table by its name, as there is no header to read.
  keldtest::write_bytes(dir.path() / "madbf" / "GER.DBF", "");
  const auto found = keld::data::plant_contents(dir.path());
  ASSERT_EQ(found.size(), 2u);
  // The order is part of the result: the station file first, then the folder with its number of
  // tables in brackets, both spelled as on disk.
  EXPECT_EQ(found[0], "CONFIG.KEL");
  EXPECT_EQ(found[1], "madbf (1 개 표)");
  keld::data::create_plant(dir.path(), false);
  EXPECT_GE(keld::data::plant_contents(dir.path()).size(), 5u);
}

TEST_F(PlantFolder, ConfigKelIsTheStationsHundredBytes) {
  keld::data::create_plant(dir.path(), false);
  const std::string c = keldtest::read_bytes(dir.path() / "config.kel");
  ASSERT_EQ(c.size(), 100u);
  // Turns positions counted from 1 into substr offsets: at(10, 5) reads bytes 10 to 14, offsets 9
  // to 13. The size is asserted first because substr throws when it starts past the end.
  auto at = [&c](int pos, int width) { return c.substr(pos - 1, width); };
  EXPECT_EQ(at(1, 1), "1");  // unit 1's port in use
  EXPECT_NE(at(2, 1), "1");  // unit 2's port not
  EXPECT_EQ(at(5, 1), "1");  // one unit
  EXPECT_EQ(at(9, 1), "1");
  // The serial control's settings text is made from bytes 10-17.
  EXPECT_EQ(xbase::trim(at(10, 5)) + "," + at(15, 1) + "," + at(16, 1) + "," + at(17, 1),
            "9600,N,8,1");
  EXPECT_EQ(at(32, 4), "KELD");
  EXPECT_EQ(xbase::trim(at(40, 60)), "");  // the working folder is the plant folder
}

TEST_F(PlantFolder, CreatingAgainReplacesRatherThanAdds) {
  keld::data::create_plant(dir.path(), true);
  // Taken from the first run, so the demo may grow without a change here. The table is a temporary
  // and is gone before the next create_plant rewrites its file.
  const std::uint32_t customers = open("MADBF\\GER").reccount();
  keld::data::create_plant(dir.path(), true);
  EXPECT_EQ(open("MADBF\\CH_IP1").reccount(), 5u);
  EXPECT_EQ(open("SODBF\\SONG_PRT").reccount(), 1u);
  EXPECT_EQ(open("MADBF\\GER").reccount(), customers);
  // Going from the demo back to a plain plant must clear the demo's rows. Creating only what is
  // missing would leave them in place.
  keld::data::create_plant(dir.path(), false);
  EXPECT_EQ(open("MADBF\\GER").reccount(), 0u);
}

TEST_F(PlantFolder, DemoMastersAreRealisticAndKorean) {
  keld::data::create_plant(dir.path(), true);

  Table ger = open("MADBF\\GER");
  EXPECT_GE(ger.reccount(), 6u);
  std::set<char> classes;
  std::set<std::string> codes;
  ger.scan([&](const Table& t) {
    const std::string code = t.trimmed("GCODE");
    // A fatal check inside the lambda ends only the call for this row; the scan itself is not
    // stopped by it.
    ASSERT_EQ(code.size(), 6u) << code;
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
    classes.insert(code[0]);
    EXPECT_TRUE(codes.insert(code).second) << "duplicate " << code;
    const std::string name = korean(t.text("GERAE"));
    EXPECT_EQ(xbase::cp949(name), xbase::trim(t.text("GERAE")));  // survives the round trip
    // In UTF-8 every Hangul syllable starts with a byte from EA to ED, 가 for example being EA B0
    // 80. Finding none of the four means the name has no Hangul.
    EXPECT_NE(name.find_first_of("\xEA\xEB\xEC\xED"), std::string::npos) << "no Hangul: " << name;
  });
  // The first digit of a customer code is its class. The demo must use all three classes and no
  // other.
  EXPECT_EQ(classes, (std::set<char>{'1', '2', '3'}));

  struct Master {
    const char* stored;
    const char* code;
    size_t width;
    const char* name;
    size_t min_rows;
  };
  for (const Master& m :
       {Master{"MADBF\\HYUN", "HCODE", 4, "HYUNJANG", 6},
        Master{"MADBF\\CARNO", "CNO", 4, "NAME", 8}, Master{"MADBF\\GOLJAE", "GNO", 1, "GOL", 3},
        Master{"MADBF\\SIMENT", "SNO", 1, "SIMENT", 2}}) {
    SCOPED_TRACE(m.stored);
    Table t = open(m.stored);
    EXPECT_GE(t.reccount(), m.min_rows);
    t.scan([&](const Table& row) {
      const std::string code = row.trimmed(m.code);
      // The code is trimmed, so it has to fill its width with digits: in a field of 4, "0001"
      // passes and "1" does not.
      EXPECT_EQ(code.size(), m.width) << code;
      EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
      EXPECT_FALSE(korean(row.text(m.name)).empty());
    });
  }

  // Every ordinary mix has its design in set 1, under the key the ticket issue looks it up by;
  // the mix text follows the size-strength-slump rule.
  Table mixes = open("MADBF\\BAEHAP");
  Table set1 = open(Paths::mdesign_set(1));
  // The seek below depends on both calls: one adds an order over CODE, the other makes it the
  // current one.
  set1.add_field_order("CODE", "CODE");
  set1.set_order("CODE");
  int ordinary = 0;
  mixes.scan([&](const Table& m) {
    const std::string code = m.trimmed("BCODE");
    // Left untrimmed because the rule fills the whole field: 25, 240 and 12 give "25-240-12", 2 +
    // 1 + 3 + 1 + 2 = 9 bytes. A one-digit slump ends in a blank, "25-240-8 ", which trimming
    // would lose.
    const std::string type = m.text("TYPE");
    ASSERT_EQ(code.size(), 4u);
    EXPECT_EQ(type, xbase::pad(m.trimmed("BGMAX"), 2) + "-" + m.text("BHCGD") + "-" +
                        xbase::pad(m.trimmed("BSLMP"), 2));
    // Leaves the lambda for this row only; a mortar is not looked up in set 1 and does not count
    // as ordinary.
    if (type.find(':') != std::string::npos) return;  // a mortar
    ++ordinary;
    // The first digit and the last three. For the four-digit codes asserted above this is the
    // whole code, while a five-digit 12345 would become 1345.
    const std::string key = code.substr(0, 1) + code.substr(code.size() - 3);
    // Numbers stand at the right of a dBase field, so the key is filled with blanks on the left to
    // the 4 places of CODE.
    EXPECT_TRUE(set1.seek(xbase::padl(key, 4))) << code;
    EXPECT_EQ(set1.integer("HCGD"), std::stoll(m.text("BHCGD"))) << code;
  });
  // If every mix were a mortar, the lookup above would never run and the test would still pass.
  EXPECT_GE(ordinary, 4);
  EXPECT_EQ(open(Paths::mdesign_set(2)).reccount(), 0u);

  Table hoching = open("MADBF\\HOCHING");
  hoching.go(1);
  EXPECT_EQ(korean(hoching.text(keld::data::hoching_field("출하자"))), "김영수");
}

// An independent dBase reader opens every table of the plant, Hangul field names included, and
// counts the rows we count.
TEST_F(PlantFolder, IndependentReaderReadsEveryTable) {
  constexpr const char* kPython = "/usr/bin/python3";
  // The shell's status is not 0 when either Python or the module is absent, and the test is then
  // skipped, not failed.
  if (std::system((std::string(kPython) + " -c 'import dbfread' >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "python3-dbfread is not installed";
  }
  keld::data::create_plant(dir.path(), true);
  // Strict decoding makes the script fail on a byte that is not valid in code page 949, and
  // load=True reads every row at once, so damage anywhere in a table ends in a non-zero exit
  // status. The clerk's field name is written as escapes that Python resolves, which keeps the
  // script plain ASCII.
  const std::string script =
      "import os, sys\n"
      "from dbfread import DBF\n"
      "for root, _, files in sorted(os.walk(sys.argv[1])):\n"
      "  for f in sorted(files):\n"
      "    if f.lower().endswith('.dbf'):\n"
      "      t = DBF(os.path.join(root, f), encoding='cp949', char_decode_errors='strict',\n"
      "              load=True)\n"
      "      print(os.path.relpath(os.path.join(root, f), sys.argv[1]), len(t.records))\n"
      "      if f == 'HOCHING.DBF': print('clerk', "
      "t.records[0]['\\ucd9c\\ud558\\uc790'].strip())\n";
  // The script travels in an environment variable, so its own quotes need no escaping for the
  // shell. The child inherits the environment when it starts, so both variables must be set before
  // popen.
  const std::string cmd =
      std::string(kPython) + " -c \"$KELD_SCRIPT\" '" + dir.path().string() + "'";
  ::setenv("KELD_SCRIPT", script.c_str(), 1);
  ::setenv("PYTHONIOENCODING", "utf-8", 1);
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  // The output is read to its end before pclose, which waits for the child; a child blocked on a
  // full pipe would never finish.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = ::pclose(p);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;

  std::istringstream lines(out);
  std::string name, count;
  int tables = 0;
  bool clerk = false;
  // Reads two words at a time, so a file name or count containing a blank would put every later
  // pair out of step.
  while (lines >> name >> count) {
    if (name == "clerk") {
      clerk = (count == "김영수");
      continue;
    }
    ++tables;
    Table t = Table::open(session, (dir.path() / name).string());
    // dbfread leaves deleted rows out of its records, so the counts agree only if a new plant has
    // none.
    EXPECT_EQ(std::to_string(t.reccount()), count) << name;
  }
  // Guards against a walk that finds few or no tables, for which the loop above would have little
  // to compare.
  EXPECT_GE(tables, 35);
  EXPECT_TRUE(clerk) << out;
}

}  // namespace
