// The engine's quick paths: the field view, the stored-number reader and the append of many rows
// in one write must give exactly what the general paths give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "xbase/codepage.h"
#include "xbase/decimal.h"
#include "xbase/table.h"

namespace fs = std::filesystem;
using xbase::Decimal;
using xbase::Error;
using xbase::Session;
using xbase::Table;

namespace {

std::string raw(const Decimal& d) {
  if (d.is_overflow()) return "overflow";
  return std::to_string(d.units()) + "e-" + std::to_string(d.scale());
}

// What a stored field means, by the general parser: blanks and NULs around the number are
// padding, all-padding is 0, and what parse() does not take is an overflow value.
std::string reference(const std::string& bytes) {
  std::size_t b = 0, e = bytes.size();
  const auto pad = [](char c) { return c == ' ' || c == '\0'; };
  while (b < e && pad(bytes[b])) ++b;
  while (e > b && pad(bytes[e - 1])) --e;
  if (b == e) return "0e-0";
  const std::optional<Decimal> d = Decimal::parse(bytes.substr(b, e - b));
  return d ? raw(*d) : "overflow";
}

TEST(StoredNumber, EdgesOfTheOnePassReader) {
  struct Case {
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"  6.00", "600e-2"},
      {"     6", "6e-0"},
      {"    6.", "6e-0"},
      {"   .50", "50e-2"},
      {"  -.5", "-5e-1"},
      {"  +12", "12e-0"},
      {"   -0", "0e-0"},
      {"******", "overflow"},  // too wide when it was written
      {"  1*.5", "overflow"},
      {" 1 2  ", "overflow"},
      {"  1-  ", "overflow"},
      {"  --1 ", "overflow"},
      {"  1.2.", "overflow"},
      {"     .", "overflow"},
      {"     -", "overflow"},
      {std::string("\0\0 12\0", 6), "12e-0"},
      {std::string(" 1\0002", 5), "overflow"},
      {"999999999999999999", "999999999999999999e-0"},      // 18 digits: the quick way
      {"9223372036854775807", "9223372036854775807e-0"},    // 19: the full parser
      {"-9223372036854775808", "-9223372036854775808e-0"},  // the smallest int64
      {"9223372036854775808", "overflow"},                  // one past
      {"99999999999999999999", "overflow"},                 // 20 digits
      {"0.1234567895", "123456790e-9"},                     // past nine places, rounded
      {"1.000000000", "1000000000e-9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raw(Decimal::parse_field(c.bytes)), c.expected) << '"' << c.bytes << '"';
  }
}

TEST(StoredNumber, AgreesWithTheGeneralParserOnRandomFields) {
  // Short fields over the bytes that matter: digits, the point, signs, padding and asterisks.
  const std::string alphabet = std::string("0123456789.+- *", 15) + std::string(1, '\0');
  std::mt19937 gen(12345);
  for (int i = 0; i < 200000; ++i) {
    std::string bytes(std::size_t(1 + gen() % 21), ' ');
    // Mostly well-formed shapes, so the quick path is taken often.
    const bool plain = gen() % 2 == 0;
    for (char& c : bytes) {
      c = plain ? "0123456789 ."[gen() % 12] : alphabet[gen() % alphabet.size()];
    }
    ASSERT_EQ(raw(Decimal::parse_field(bytes)), reference(bytes)) << '"' << bytes << '"';
  }
}

class BulkTable : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("xbase_bulk_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string make(const std::string& name) {
    const std::string p = (dir_ / name).string();
    Table::create(
        p, {xbase::N("CODE", 3), xbase::C("SAHO", 12), xbase::N("YE", 6, 2), xbase::D("DATE")});
    return p;
  }
  static std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  Session s_;
  fs::path dir_;
};

TEST_F(BulkTable, ViewShowsTheStoredBytesOfTheCurrentRow) {
  Table t = Table::open(s_, make("V.DBF"));
  t.append({{"CODE", 7}, {"SAHO", xbase::cp949("대한건설")}, {"YE", 12}});
  t.append({{"CODE", 8}, {"SAHO", "B"}});
  t.go(1);
  EXPECT_EQ(t.view(0), "  7");
  EXPECT_EQ(t.view(1), xbase::cp949("대한건설") + "    ");
  EXPECT_EQ(t.view(2), " 12.00");
  EXPECT_EQ(t.view(3), "        ");
  t.skip();
  EXPECT_EQ(t.view(1), "B           ");
  t.skip();
  ASSERT_TRUE(t.eof());
  EXPECT_EQ(t.view(0), "   ");  // blank at the end, like every read there
  EXPECT_THROW((void)t.view(4), Error);
  EXPECT_THROW((void)t.view(-1), Error);
}

TEST_F(BulkTable, ViewDuringAScanIsTheRowBeingVisited) {
  Table t = Table::open(s_, make("S.DBF"));
  for (int i = 1; i <= 2000; ++i) t.append({{"CODE", i % 1000}, {"YE", Decimal::from_units(i, 2)}});
  long long codes = 0, units = 0;
  int rows = 0;
  t.scan([&](const Table& r) {
    codes += r.num(0).units();
    units += r.num(2).units();
    EXPECT_EQ(r.view(0), r.text(0));
    ++rows;
  });
  EXPECT_EQ(rows, 2000);
  EXPECT_EQ(codes, 2 * (999 * 1000 / 2));  // 1..999, 0, twice
  EXPECT_EQ(units, 2000LL * 2001 / 2);
}

TEST_F(BulkTable, RowsAppendedInOneWriteReadLikeRowsAppendedOneByOne) {
  const std::string one = make("ONE.DBF"), block = make("BLOCK.DBF");
  Table a = Table::open(s_, one);
  Table b = Table::open(s_, block);
  a.append({{"CODE", 1}, {"SAHO", "seed"}});
  b.append({{"CODE", 1}, {"SAHO", "seed"}});
  std::string rows;
  for (int i = 2; i <= 301; ++i) {
    const xbase::Assignments v{{"CODE", i},
                               {"SAHO", "row " + std::to_string(i)},
                               {"YE", Decimal::from_units(i * 7, 2)},
                               {"DATE", xbase::Date{2026, 12, 1 + i % 28}}};
    a.append(v);
    Table scratch = Table::open(s_, make("SCRATCH.DBF"));
    scratch.append(v);
    rows += scratch.raw_record();
  }
  EXPECT_EQ(b.append_rows(rows), 2u);
  EXPECT_EQ(b.recno(), 301u);  // the last one is current
  EXPECT_EQ(b.integer("CODE"), 301);
  EXPECT_EQ(b.reccount(), 301u);
  // Byte for byte the same file (the header's date is today's in both).
  EXPECT_EQ(bytes_of(block), bytes_of(one));

  // Another station sees every row at once, and appends after them.
  Session other;
  Table c = Table::open(other, block);
  EXPECT_EQ(c.reccount(), 301u);
  c.append({{"CODE", 302}});
  EXPECT_EQ(b.append_rows(rows.substr(0, std::size_t(b.record_length()))), 303u);
}

TEST_F(BulkTable, AppendRowsRefusesPartRowsAndIgnoresNothing) {
  Table t = Table::open(s_, make("P.DBF"));
  t.append({{"CODE", 1}});
  const std::string row = t.raw_record();
  EXPECT_THROW(t.append_rows(row + "x"), Error);
  EXPECT_THROW(t.append_rows(row.substr(1)), Error);
  EXPECT_EQ(t.reccount(), 1u);  // nothing written by a refused call
  EXPECT_EQ(t.append_rows(""), 0u);
  EXPECT_EQ(t.reccount(), 1u);
  EXPECT_EQ(t.recno(), 1u);
}

}  // namespace
