// The table engine's own behaviour: record pointer, deleted rows, typed fields, orders and the
// commands over a table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"
#include "xbase/work_areas.h"

namespace fs = std::filesystem;
using xbase::Decimal;
using xbase::Error;
using xbase::Mode;
using xbase::Session;
using xbase::Table;

namespace {

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("xbase_table_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "T.DBF").string();
    Table::create(path_, {xbase::N("CODE", 2), xbase::C("SAHO", 10), xbase::N("YE", 6, 2),
                          xbase::D("DATE"), xbase::L("OK")});
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Rows with codes 1..n; those listed in `deleted` get the mark.
  Table filled(int n, std::vector<int> deleted = {}) {
    Table t = Table::open(s_, path_);
    for (int i = 1; i <= n; ++i) {
      t.append({{"CODE", i}, {"SAHO", "R" + std::to_string(i)}});
      for (int d : deleted)
        if (d == i) t.delete_();
    }
    return t;
  }

  std::vector<long long> walk(Table& t) {
    std::vector<long long> codes;
    for (t.go_top(); !t.eof(); t.skip()) codes.push_back(t.integer("CODE"));
    return codes;
  }

  Session s_;
  fs::path dir_;
  std::string path_;
};

TEST_F(TableTest, TypedValuesRoundTripThroughTheFile) {
  {
    Table t = Table::open(s_, path_);
    t.append({{"CODE", 7},
              {"SAHO", xbase::cp949("대한건설(주)")},
              {"YE", *Decimal::parse("12.345")},
              {"DATE", *xbase::Date::from_text("2014.10.17")},
              {"OK", true}});
  }
  Session other;
  Table t = Table::open(other, path_);
  ASSERT_EQ(t.reccount(), 1u);
  EXPECT_EQ(t.integer("code"), 7);
  // 12 bytes of Hangul and parentheses cut to the field's 10 bytes at a whole character: "주"
  // would be halved, so a blank takes its first byte.
  EXPECT_EQ(t.text("SAHO"), xbase::cp949("대한건설( "));
  EXPECT_EQ(t.num("YE").to_string(2), "12.35");  // half up on the decimal value
  EXPECT_EQ(t.date("DATE").text(), "2014.10.17");
  EXPECT_TRUE(t.logical("OK"));
}

TEST_F(TableTest, TooWideNumberIsStoredAsAsterisksAndReadsAsOverflow) {
  Table t = Table::open(s_, path_);
  t.append({{"CODE", 100}, {"YE", *Decimal::parse("-99.99")}});
  EXPECT_EQ(t.text("CODE"), "**");
  EXPECT_TRUE(t.num("CODE").is_overflow());
  EXPECT_EQ(t.num("YE").to_string(2), "-99.99");
  t.replace("YE", *Decimal::parse("-999.99"));  // 7 bytes for a 6-byte field
  EXPECT_EQ(t.text("YE"), "******");
  t.replace("YE", *Decimal::parse("1000.00"));
  EXPECT_EQ(t.text("YE"), "******");
}

// Rows written by other dBase programs may pad fields with NUL bytes instead of blanks.
TEST_F(TableTest, NulBytesInARowReadAsTheBlanksTheyStandFor) {
  Table t = filled(1);
  std::string raw = t.raw_record();
  // SAHO "AB" then NUL padding; CODE and YE NUL-padded numbers; DATE all NUL.
  const std::size_t saho = 1 + 2, ye = saho + 10, date = ye + 6;
  raw.replace(1, 2,
              std::string("\0"
                          "5",
                          2));
  raw.replace(saho, 10, std::string("AB") + std::string(8, '\0'));
  raw.replace(ye, 6, std::string(2, '\0') + "1.50");
  raw.replace(date, 8, std::string(8, '\0'));
  t.write_raw_record(raw);
  Session other;
  Table o = Table::open(other, path_);
  o.go(1);
  EXPECT_EQ(o.text("SAHO"), "AB        ");
  EXPECT_EQ(o.trimmed("SAHO"), "AB");
  EXPECT_EQ(o.integer("CODE"), 5);
  EXPECT_EQ(o.num("YE").to_string(2), "1.50");
  EXPECT_TRUE(o.date("DATE").empty());
  EXPECT_EQ(o.text("DATE"), std::string(8, ' '));
  // The prefix rule sees blanks too, so a look-up by the name finds the row.
  EXPECT_TRUE(xbase::xb_eq(o.text("SAHO"), "AB  "));
}

TEST_F(TableTest, WrongTypesAndUnknownFieldsAreRefusedWithoutWriting) {
  Table t = filled(1);
  EXPECT_THROW(t.replace("SAHO", 5), Error);
  EXPECT_THROW(t.replace("YE", "abc"), Error);
  EXPECT_THROW(t.replace({{"SAHO", "X"}, {"NOPE", 1}}), Error);
  t.refresh();
  EXPECT_EQ(t.trimmed("SAHO"), "R1");  // the valid half of the failed replace was not written
}

TEST_F(TableTest, DeletedSwitchGovernsMovesCountsAndSumsButNotGo) {
  Table t = filled(5, {2, 5});
  EXPECT_EQ(walk(t), (std::vector<long long>{1, 3, 4}));
  EXPECT_EQ(t.count(), 3u);
  EXPECT_EQ(t.sum("CODE").to_int(), 8);
  t.go_bottom();
  EXPECT_EQ(t.recno(), 4u);
  t.go(2);
  EXPECT_TRUE(t.deleted());
  EXPECT_FALSE(t.eof());
  {
    xbase::DeletedGuard show(s_, true);
    EXPECT_EQ(walk(t), (std::vector<long long>{1, 2, 3, 4, 5}));
    EXPECT_EQ(t.count(), 5u);
  }
  EXPECT_EQ(t.count(), 3u);
  EXPECT_EQ(t.reccount(), 5u);
  t.go(2);
  t.recall();
  EXPECT_EQ(walk(t), (std::vector<long long>{1, 2, 3, 4}));
}

TEST_F(TableTest, SkipStopsAtBothEnds) {
  Table t = filled(3, {1});
  t.go_top();
  EXPECT_EQ(t.recno(), 2u);
  t.skip(-1);
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.recno(), 2u);  // stays on the first visible row
  t.skip(5);
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.recno(), 4u);
  t.skip(-1);
  EXPECT_EQ(t.recno(), 3u);
  EXPECT_EQ(t.trimmed("SAHO"), "R3");
}

TEST_F(TableTest, EmptyTableIsAtBothEndsAndRefusesRowWrites) {
  Table t = Table::open(s_, path_);
  EXPECT_TRUE(t.eof());
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.recno(), 1u);
  EXPECT_EQ(t.text("SAHO"), std::string(10, ' '));
  EXPECT_THROW(t.replace("CODE", 1), Error);
  EXPECT_THROW(t.delete_(), Error);
}

TEST_F(TableTest, TwoAreasOverOneFileHaveOwnPointersAndSeeWritesAtOnce) {
  Table a = filled(3);
  Table b = Table::open(s_, path_);
  a.go(3);
  b.go(1);
  b.replace("SAHO", "CHANGED");
  EXPECT_EQ(a.recno(), 3u);
  a.go(1);
  EXPECT_EQ(a.trimmed("SAHO"), "CHANGED");
  // A record lock held through one area does not block a write through the other.
  xbase::Lock held = a.lock_record(1);
  EXPECT_NO_THROW(b.replace("SAHO", "AGAIN"));
  b.append({{"CODE", 4}});
  a.go_bottom();
  EXPECT_EQ(a.integer("CODE"), 4);
}

TEST_F(TableTest, ExclusiveOpenIsRefusedWhileAnotherHolderHasTheFile) {
  Table shared = Table::open(s_, path_);
  EXPECT_THROW(Table::open(s_, path_, Mode::Exclusive), Error);
  Session other;
  other.lock_tries = 3;
  other.lock_pause = std::chrono::microseconds(100);
  try {
    Table::open(other, path_, Mode::Exclusive);
    FAIL() << "exclusive open succeeded while the file is open";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::InUse);
  }
  shared.close();
  Table ex = Table::open(other, path_, Mode::Exclusive);
  EXPECT_THROW(Table::open(s_, path_), Error);
  ex.append_blank();
  ex.zap();
  EXPECT_EQ(ex.reccount(), 0u);
}

TEST_F(TableTest, ZapNeedsExclusiveOpen) {
  Table t = filled(2);
  EXPECT_THROW(t.zap(), Error);
  EXPECT_EQ(t.reccount(), 2u);
}

TEST_F(TableTest, SeekFollowsThePrefixRuleInTheOrder) {
  Table t = Table::open(s_, path_);
  for (const char* name : {"BETA", "ALPHA", "ALPINE", "GAMMA", "AL"}) t.append({{"SAHO", name}});
  t.go(2);
  t.delete_();  // ALPHA
  t.add_field_order("SAHO", "SAHO");
  t.set_order("SAHO");
  struct Case {
    const char* key;
    bool found;
    const char* row;
  } cases[] = {{"AL", true, "AL"},      {"ALP", true, "ALPINE"}, {"ALPH", false, ""},
               {"G", true, "GAMMA"},    {"", true, "AL"},        {"Z", false, ""},
               {"BETA  ", true, "BETA"}};
  for (const auto& c : cases) {
    EXPECT_EQ(t.seek(c.key), c.found) << c.key;
    if (c.found)
      EXPECT_EQ(t.trimmed("SAHO"), c.row) << c.key;
    else
      EXPECT_TRUE(t.eof()) << c.key;
  }
  // Walking in the order; a new row and a changed key take their places.
  t.append({{"SAHO", "AAA"}});
  t.go(1);
  t.replace("SAHO", "ZULU");
  std::vector<std::string> names;
  for (t.go_top(); !t.eof(); t.skip()) names.push_back(t.trimmed("SAHO"));
  EXPECT_EQ(names, (std::vector<std::string>{"AAA", "AL", "ALPINE", "GAMMA", "ZULU"}));
  t.set_order("");
  t.go_top();
  EXPECT_EQ(t.trimmed("SAHO"), "ZULU");
}

TEST_F(TableTest, AnOrderBuiltByAnotherSessionIsTakenUntilTheFileChanges) {
  {
    Table w = Table::open(s_, path_);
    for (const char* name : {"DELTA", "ALPHA", "CHARLIE", "BRAVO"}) w.append({{"SAHO", name}});
  }
  Session worker;
  Table built = Table::open(worker, path_);
  built.add_field_order("BY", "SAHO");
  Table::OrderEntries entries = built.order_entries("BY");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries.front().second, 2u);  // ALPHA
  EXPECT_THROW(built.order_entries("NONE"), Error);

  Table t = Table::open(s_, path_);
  const auto walk = [&] {
    std::vector<std::string> names;
    for (t.go_top(); !t.eof(); t.skip()) names.push_back(t.trimmed("SAHO"));
    return names;
  };
  // Entries handed over are used as they are (a made-up order shows it was not rebuilt) ...
  std::swap(entries[0], entries[3]);
  t.add_field_order("BY", "SAHO", entries);
  t.set_order("BY");
  EXPECT_EQ(walk(), (std::vector<std::string>{"DELTA", "BRAVO", "CHARLIE", "ALPHA"}));
  // ... until this session writes, or another one appends: then the order is built anew.
  t.go(1);
  t.replace("SAHO", "ECHO");
  EXPECT_EQ(walk(), (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE", "ECHO"}));
  t.add_field_order("BY", "SAHO", entries);
  t.set_order("BY");
  built.append({{"SAHO", "AAA"}});
  EXPECT_EQ(walk(), (std::vector<std::string>{"AAA", "ALPHA", "BRAVO", "CHARLIE", "ECHO"}));
}

TEST_F(TableTest, AnOrderFollowsThisTablesWritesWithoutReadingEveryRowAgain) {
  Table t = filled(200);
  int keys = 0;  // calls of the key function: a rebuild makes one per row
  t.add_order("BY", [&keys](const Table& r) {
    ++keys;
    return r.text("SAHO");
  });
  t.set_order("BY");
  ASSERT_EQ(keys, 201);                  // every row, and the current row's place
  Table other = Table::open(s_, path_);  // a second area over the file, as the windows have
  struct Case {
    const char* what;
    std::function<void()> write;
    int most_keys;  // key calls the write may take (a go finds the row's place by its key)
  };
  const std::string raw_row = [&] {
    t.go(7);
    std::string r = t.raw_record();
    r.replace(1 + 2, 10, xbase::pad("R0", 10));
    return r;
  }();
  const Case cases[] = {
      {"a key changed", [&] { t.go(150), t.replace("SAHO", "A"); }, 4},
      {"another field", [&] { t.go(3), t.replace("YE", Decimal::from_int(5)); }, 4},
      {"a whole row", [&] { t.go(7), t.write_raw_record(raw_row); }, 4},
      {"one row added",
       [&] {
         t.append({{"CODE", 1}, {"SAHO", "R15"}});
       },
       3},
      {"a few rows at once", [&] { t.append_rows(raw_row + raw_row); }, 4},
      {"deleted and recalled", [&] { t.go(9), t.delete_(), t.recall(); }, 7},
  };
  for (const Case& c : cases) {
    keys = 0;
    c.write();
    std::vector<std::uint32_t> kept;
    {
      xbase::DeletedGuard all(s_, true);
      for (t.go_top(); !t.eof(); t.skip()) kept.push_back(t.recno());
    }
    EXPECT_LE(keys, c.most_keys) << c.what;
    t.reindex();
    std::vector<std::uint32_t> rebuilt;
    {
      xbase::DeletedGuard all(s_, true);
      for (t.go_top(); !t.eof(); t.skip()) rebuilt.push_back(t.recno());
    }
    EXPECT_EQ(kept, rebuilt) << c.what;
  }
  // A row gone to by number stands at its place in the order: the next one follows it.
  const std::vector<std::uint32_t> listed = t.order_recnos("BY");
  ASSERT_EQ(listed.size(), t.reccount());
  for (std::size_t i = 0; i + 1 < listed.size(); i += 17) {
    t.go(listed[i]);
    t.skip();
    EXPECT_EQ(t.recno(), listed[i + 1]) << i;
  }
  // A write through another area, or another station's append, still has the order built anew.
  EXPECT_TRUE(t.order_current("BY"));
  keys = 0;
  other.go(1);
  other.replace("SAHO", "ZZZ");
  EXPECT_FALSE(t.order_current("BY"));
  t.go_bottom();
  EXPECT_EQ(t.trimmed("SAHO"), "ZZZ");
  EXPECT_GT(keys, 200);
  EXPECT_THROW(t.order_current("NONE"), Error);
}

TEST_F(TableTest, LocateAndContinueWalkTheVisibleRows) {
  Table t = filled(6, {4});
  auto even = [](const Table& r) { return r.integer("CODE") % 2 == 0; };
  ASSERT_TRUE(t.locate(even));
  EXPECT_EQ(t.integer("CODE"), 2);
  ASSERT_TRUE(t.continue_locate());
  EXPECT_EQ(t.integer("CODE"), 6);
  EXPECT_FALSE(t.continue_locate());
  EXPECT_TRUE(t.eof());
}

TEST_F(TableTest, CopyToKeepsRecordNumbersWhenEveryRowIsCopied) {
  Table t = filled(4, {2});
  t.go(3);
  const std::string all = (dir_ / "ALL.DBF").string();
  const std::string some = (dir_ / "SOME.DBF").string();
  {
    xbase::DeletedGuard show(s_, true);
    t.copy_to(all);
  }
  t.copy_to(some, [](const Table& r) { return r.integer("CODE") > 1; }, {"CODE", "SAHO"});
  EXPECT_EQ(t.recno(), 3u);  // the command leaves the pointer where it was

  Table a = Table::open(s_, all);
  EXPECT_EQ(a.reccount(), 4u);
  a.go(2);
  EXPECT_TRUE(a.deleted());
  EXPECT_EQ(a.integer("CODE"), 2);
  Table b = Table::open(s_, some);
  EXPECT_EQ(b.field_count(), 2);
  EXPECT_EQ(walk(b), (std::vector<long long>{3, 4}));
}

TEST_F(TableTest, FileEndsWithTheEofMarkerAndHeaderCountsRows) {
  filled(3);
  std::ifstream in(path_, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\x1A');
  EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 3);
  EXPECT_EQ(static_cast<unsigned char>(bytes[29]), 0x79);
}

// A writer that died between a row and its header leaves the count behind the rows on disk;
// whoever next holds the header lock or the file exclusively brings the count up to them.
TEST_F(TableTest, CountLeftBehindByADeadWriterIsSettledByTheNextHeaderLockOrExclusiveOpen) {
  auto stored_count = [&] {
    std::ifstream in(path_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return static_cast<unsigned char>(bytes.at(4));
  };
  auto fake_crash = [&] {
    std::fstream f(path_, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(4);
    f.put('\x01');  // two rows on disk, the header says one
  };
  struct Case {
    const char* name;
    std::function<void()> settle;
  } cases[] = {
      {"header lock", [&] { Table::open(s_, path_).lock_header(); }},
      {"exclusive open", [&] { Table::open(s_, path_, Mode::Exclusive); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    Table::create(path_, {xbase::N("CODE", 2), xbase::C("SAHO", 10)});
    filled(2).close();
    fake_crash();
    ASSERT_EQ(stored_count(), 1);
    {
      Table reader = Table::open(s_, path_);  // a reader copes with the lag and writes nothing
      EXPECT_EQ(reader.reccount(), 2u);
    }
    EXPECT_EQ(stored_count(), 1);
    c.settle();
    EXPECT_EQ(stored_count(), 2);
    Table t = Table::open(s_, path_);
    EXPECT_EQ(walk(t), (std::vector<long long>{1, 2}));
  }
}

TEST_F(TableTest, CodePageByteIsKept) {
  const std::string p = (dir_ / "OLD.DBF").string();
  xbase::CreateOptions opt;
  opt.code_page = 0x4E;
  Table::create(p, {xbase::C("A", 4)}, opt);
  Table t = Table::open(s_, p);
  t.append({{"A", "x"}});
  const std::string copy = (dir_ / "COPY.DBF").string();
  t.copy_to(copy);
  EXPECT_EQ(Table::open(s_, copy).code_page(), 0x4E);
}

TEST(WorkAreasTest, AreasAliasesAndSelection) {
  const fs::path dir = fs::temp_directory_path() / ("xbase_wa_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string p = (dir / "Q.DBF").string();
  Table::create(p, {xbase::N("CODE", 2)});
  Session s;
  xbase::WorkAreas areas(s);
  areas.open(10, p, "KELD_YEJUNG");
  areas.open(4, p, "KELD_SONG");
  EXPECT_EQ(areas.area_of("keld_yejung"), 10);
  EXPECT_EQ(&areas.alias("KELD_SONG"), &areas.at(4));
  EXPECT_EQ(areas.next_free(4), 5);
  {
    xbase::SelectGuard g(areas, 4);
    EXPECT_EQ(areas.selected(), 4);
  }
  EXPECT_EQ(areas.selected(), 1);
  areas.close(10);
  EXPECT_FALSE(areas.used(10));
  EXPECT_THROW(areas.at(10), Error);
  fs::remove_all(dir);
}

}  // namespace
