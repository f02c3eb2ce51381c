// Damaged and foreign files. Each one is either refused with a Format error that names the file,
// or opened as a table whose rows are exactly the ones the file holds whole; never garbage rows,
// never a crash. The files are built byte by byte here, independently of the engine's writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "xbase/helpers/scratch.h"
#include "xbase/table.h"

namespace {

struct Field {
  const char* name;
  char type;
  int length;
  int decimals;
};

const std::vector<Field> kFields = {
    {"NAME", 'C', 10, 0}, {"QTY", 'N', 6, 1}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}};

struct RowData {
  const char* name;
  const char* qty;
  const char* day;
  char ok;
  bool deleted;
};

const std::vector<RowData> kRows = {{"ALPHA", "  12.5", "20240229", 'T', false},
                                    {"BETA", "  -0.5", "19991231", 'F', true},
                                    {"GAMMA", "9999.9", "        ", 'T', false}};

void put16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

constexpr std::size_t kHeaderLength = 32 + 32 * 4 + 1;
constexpr std::size_t kRecordLength = 1 + 10 + 6 + 8 + 1;

std::string pad(const char* s, std::size_t n) {
  std::string out(s);
  out.resize(n, ' ');
  return out;
}

// A valid dBase III table of kFields and kRows with the EOF marker.
std::string valid_table() {
  std::string b(32, '\0');
  b[0] = 0x03;
  b[1] = 124;
  b[2] = 2;
  b[3] = 29;
  put32(b, 4, static_cast<std::uint32_t>(kRows.size()));
  put16(b, 8, kHeaderLength);
  put16(b, 10, kRecordLength);
  b[29] = 0x79;
  for (const Field& f : kFields) {
    std::string d(32, '\0');
    std::copy(f.name, f.name + std::strlen(f.name), d.begin());
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    b += d;
  }
  b += '\x0d';
  for (const RowData& r : kRows) {
    b += r.deleted ? '*' : ' ';
    b += pad(r.name, 10) + r.qty + r.day + r.ok;
  }
  b += '\x1a';
  return b;
}

// What a case must give.
enum class Outcome {
  Format,         // refused at open with a Format error
  Whole,          // opens; exactly `rows` rows, each one as written
  FormatOrWhole,  // either of those; rows past the data may fail with Format but never read
};

struct Case {
  const char* name;
  std::function<std::string()> bytes;
  Outcome outcome;
  std::uint32_t rows = 0;  // for Whole: the rows the file holds whole
};

std::string with(const std::function<void(std::string&)>& change) {
  std::string b = valid_table();
  change(b);
  return b;
}

std::vector<Case> cases() {
  const std::string good = valid_table();
  const std::size_t data_end = kHeaderLength + kRows.size() * kRecordLength;
  return {
      {"zero_bytes", [] { return std::string(); }, Outcome::Format},
      {"header_cut_at_20_bytes", [=] { return good.substr(0, 20); }, Outcome::Format},
      {"descriptors_cut_midway", [=] { return good.substr(0, 32 + 32 + 17); }, Outcome::Format},
      {"header_length_past_end", [] { return with([](std::string& b) { put16(b, 8, 5000); }); },
       Outcome::Format},
      {"header_length_short_of_descriptors",
       [] { return with([](std::string& b) { put16(b, 8, 32 + 32 + 1); }); }, Outcome::Format},
      {"record_length_longer_than_fields",
       [] { return with([](std::string& b) { put16(b, 10, kRecordLength + 7); }); },
       Outcome::Format},
      {"record_length_shorter_than_fields",
       [] { return with([](std::string& b) { put16(b, 10, kRecordLength - 3); }); },
       Outcome::Format},
      // The record length agrees with the fields, so only the empty field is wrong.
      {"field_of_length_zero",
       [] {
         return with([](std::string& b) {
           b[32 + 16] = 0;
           put16(b, 10, kRecordLength - 10);
         });
       },
       Outcome::Format},
      // The terminator byte overwritten: the header length still says where the rows start.
      {"terminator_overwritten",
       [] { return with([](std::string& b) { b[kHeaderLength - 1] = 'X'; }); },
       Outcome::FormatOrWhole, 3},
      // No terminator at all and the rows right after the last descriptor.
      {"terminator_missing",
       [] {
         return with([](std::string& b) {
           b.erase(kHeaderLength - 1, 1);
           put16(b, 8, kHeaderLength - 1);
         });
       },
       Outcome::FormatOrWhole, 3},
      // Another station's append wrote the row but not yet the header.
      {"count_lags_the_rows", [] { return with([](std::string& b) { put32(b, 4, 1); }); },
       Outcome::Whole, 3},
      {"count_zero_rows_present", [] { return with([](std::string& b) { put32(b, 4, 0); }); },
       Outcome::Whole, 3},
      // Padding after the EOF marker (block-sized writers) is not rows; the count is right.
      {"padding_after_eof_marker",
       [] { return with([](std::string& b) { b += std::string(2 * kRecordLength + 5, '\0'); }); },
       Outcome::Whole, 3},
      {"no_eof_marker", [] { return with([](std::string& b) { b.pop_back(); }); }, Outcome::Whole,
       3},
      // Writers that keep extra bytes between the terminator and the first row.
      {"extra_bytes_after_terminator",
       [] {
         return with([](std::string& b) {
           b.insert(kHeaderLength, std::string(263, '\0'));
           put16(b, 8, kHeaderLength + 263);
         });
       },
       Outcome::Whole, 3},
      {"count_past_the_rows", [] { return with([](std::string& b) { put32(b, 4, 10); }); },
       Outcome::FormatOrWhole, 3},
      {"count_huge", [] { return with([](std::string& b) { put32(b, 4, 0xFFFFFFFFu); }); },
       Outcome::FormatOrWhole, 3},
      {"last_row_cut", [=] { return good.substr(0, data_end - kRecordLength / 2); },
       Outcome::FormatOrWhole, 2},
      // Two fields of one name (seen in a queue table): the second could never be read.
      {"two_fields_of_one_name",
       [] { return with([](std::string& b) { std::memcpy(&b[32 + 32 * 3], "QTY\0", 4); }); },
       Outcome::Format},
      {"garbage",
       [] {
         std::mt19937 gen(20240229);
         std::string b(4096, '\0');
         for (char& c : b) c = static_cast<char>(gen() & 0xFF);
         return b;
       },
       Outcome::Format},
      {"text_file",
       [] {
         std::string b;
         for (int i = 0; i < 40; ++i) b += "CONO,CODE,SAHO\n" + std::to_string(i) + ",1,abc\n";
         return b;
       },
       Outcome::Format},
  };
}

void expect_row(const xbase::Table& t, std::uint32_t n) {
  const RowData& r = kRows.at(n - 1);
  EXPECT_EQ(t.text("NAME"), pad(r.name, 10)) << "row " << n;
  EXPECT_EQ(t.num("QTY"), *xbase::Decimal::parse(r.qty)) << "row " << n;
  EXPECT_EQ(t.date("DAY").dbf(), std::string(r.day)) << "row " << n;
  EXPECT_EQ(t.logical("OK"), r.ok == 'T') << "row " << n;
  EXPECT_EQ(t.deleted(), r.deleted) << "row " << n;
}

TEST(BadFiles, EachIsRefusedClearlyOrReadWhole) {
  xbtest::ScratchDir dir;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".dbf");
    xbtest::write_bytes(path, c.bytes());
    xbase::Session session;
    xbase::Table t;
    try {
      t = xbase::Table::open(session, path);
    } catch (const xbase::Error& e) {
      EXPECT_NE(c.outcome, Outcome::Whole) << "refused: " << e.what();
      EXPECT_EQ(e.kind(), xbase::Error::Kind::Format) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos)
          << "the error should name the file: " << e.what();
      continue;
    }
    ASSERT_NE(c.outcome, Outcome::Format) << "opened a file that should be refused";

    std::uint32_t count = 0;
    try {
      count = t.reccount();
    } catch (const xbase::Error& e) {
      ADD_FAILURE() << "reccount after a successful open: " << e.what();
      continue;
    }
    if (c.outcome == Outcome::Whole) {
      EXPECT_EQ(count, c.rows);
    }
    EXPECT_GE(count, c.rows) << "rows that are in the file whole went missing";
    for (std::uint32_t n = 1; n <= count && n <= c.rows + 2; ++n) {
      try {
        t.go(n);
      } catch (const xbase::Error& e) {
        EXPECT_GT(n, c.rows) << "a whole row was refused: " << e.what();
        EXPECT_EQ(e.kind(), xbase::Error::Kind::Format) << e.what();
        break;
      }
      if (n > c.rows) {
        ADD_FAILURE() << "row " << n << " is not in the file but was read as " << t.raw_record();
        break;
      }
      ASSERT_FALSE(t.eof()) << "row " << n;
      expect_row(t, n);
    }

    // A walk with deleted rows shown visits the whole rows in order, and no row past them.
    xbase::DeletedGuard all(session, true);
    std::vector<std::uint32_t> walked;
    try {
      for (t.go_top(); !t.eof() && walked.size() <= c.rows + 2; t.skip()) {
        walked.push_back(t.recno());
      }
    } catch (const xbase::Error& e) {
      EXPECT_EQ(e.kind(), xbase::Error::Kind::Format) << e.what();
      EXPECT_GE(walked.size(), c.rows) << "the walk failed inside the data: " << e.what();
    }
    std::vector<std::uint32_t> want;
    for (std::uint32_t n = 1; n <= c.rows; ++n) want.push_back(n);
    EXPECT_EQ(walked, want);
  }
}

}  // namespace

namespace {

// A header count above the rows of a file cut inside its last row (a copy that stopped short):
// the next append takes the place of the cut row, right after the last whole one.
TEST(BadFiles, AppendToACutFileLandsRightAfterTheLastWholeRow) {
  xbtest::ScratchDir dir;
  const std::string path = dir.file("cut.dbf");
  std::string b = valid_table();
  const std::size_t data_end = kHeaderLength + kRows.size() * kRecordLength;
  b = b.substr(0, data_end - kRecordLength / 2);
  put32(b, 4, 10);
  xbtest::write_bytes(path, b);
  {
    xbase::Session session;
    xbase::Table t = xbase::Table::open(session, path);
    EXPECT_EQ(t.append({{"NAME", "DELTA"}, {"QTY", 1}}), 3u);
  }
  const std::string after = xbtest::read_bytes(path);
  ASSERT_EQ(after.size(), kHeaderLength + 3 * kRecordLength + 1);
  EXPECT_EQ(xbtest::le32(after, 4), 3u);
  EXPECT_EQ(after.substr(0, kHeaderLength + 2 * kRecordLength).substr(kHeaderLength),
            valid_table().substr(kHeaderLength, 2 * kRecordLength));
  EXPECT_EQ(after.substr(kHeaderLength + 2 * kRecordLength, 11), " DELTA     ");
  EXPECT_EQ(after.substr(kHeaderLength).find('\0'), std::string::npos) << "NUL bytes among rows";
  EXPECT_EQ(after.back(), '\x1a');
  xbase::Session session;
  xbase::Table t = xbase::Table::open(session, path);
  t.go(3);
  EXPECT_EQ(t.trimmed("NAME"), "DELTA");
  t.go(1);
  expect_row(t, 1);
}

TEST(BadFiles, DuplicateFieldNameIsRefusedNamingTheField) {
  xbtest::ScratchDir dir;
  const std::string path = dir.file("CH_IP1.DBF");
  xbtest::write_bytes(path, with([](std::string& b) { std::memcpy(&b[32 + 32 * 3], "QTY\0", 4); }));
  xbase::Session session;
  try {
    xbase::Table::open(session, path);
    FAIL() << "opened a table with two fields named QTY";
  } catch (const xbase::Error& e) {
    EXPECT_EQ(e.kind(), xbase::Error::Kind::Format);
    EXPECT_EQ(e.field(), "QTY");
    EXPECT_NE(std::string(e.what()).find("CH_IP1.DBF"), std::string::npos) << e.what();
  }
}

}  // namespace

namespace {

std::vector<xbase::Notice> notices_of(const std::string& path, int reads = 2) {
  xbase::Session session;
  std::vector<xbase::Notice> seen;
  session.on_notice = [&](const xbase::Notice& n) { seen.push_back(n); };
  xbase::Table t = xbase::Table::open(session, path);
  xbase::DeletedGuard all(session, true);
  // Every row read twice over: the notices come once per open of the file, not per read.
  for (int pass = 0; pass < reads; ++pass) {
    for (t.go_top(); !t.eof(); t.skip()) (void)t.date("DAY");
    (void)t.reccount();
  }
  return seen;
}

// Damage the engine reads past is named (file, row, field) to the session's sink; rows another
// station is appending past the header's count are not damage.
TEST(BadFiles, DamageReadPastIsNoticedOnceNamingTheRowAndField) {
  const std::size_t data_end = kHeaderLength + kRows.size() * kRecordLength;
  const std::size_t day_at = 1 + 10 + 6;  // DAY within a row
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> expected;  // kind|recno|field|words of the message
  } cases[] = {
      {"sound", valid_table(), {}},
      {"half_last_row_inside_the_count",
       valid_table().substr(0, data_end - kRecordLength / 2),
       {"short|3||헤더의 행 수 3, 파일에 온전한 행 2 (마지막 행이 잘림): 3번째 행부터"}},
      {"count_above_the_rows",
       with([](std::string& b) { put32(b, 4, 10); }),
       {"short|4||헤더의 행 수 10, 파일에 온전한 행 3: 4번째 행부터"}},
      {"row_being_appended_past_the_count", valid_table().substr(0, data_end) + " HALF ROW", {}},
      {"count_lagging_an_append", with([](std::string& b) { put32(b, 4, 1); }), {}},
      {"dates_that_are_no_dates",
       with([&](std::string& b) {
         b.replace(kHeaderLength + day_at, 8, "20271340");
         b.replace(kHeaderLength + kRecordLength + day_at, 8, "2027-1-2");
       }),
       {"date|1|DAY|값 '20271340'을 빈 날짜로 읽습니다"}},
  };
  xbtest::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".dbf");
    xbtest::write_bytes(path, c.bytes);
    std::vector<std::string> got;
    for (const xbase::Notice& n : notices_of(path)) {
      EXPECT_EQ(n.file, path);
      const char* kind = n.kind == xbase::Notice::Kind::ShortFile ? "short"
                         : n.kind == xbase::Notice::Kind::BadDate ? "date"
                                                                  : "codepage";
      got.push_back(std::string(kind) + "|" + std::to_string(n.recno) + "|" + n.field + "|" +
                    n.message);
    }
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].rfind(c.expected[i], 0), 0u) << got[i];
    }
  }
}

}  // namespace
