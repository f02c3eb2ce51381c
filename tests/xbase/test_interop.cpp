// Our tables against independent dBase code: dbfread must read what we write, value for value,
// and we must read what the dbf package writes. Both run under Debian's own interpreter, which
// is the one that has the Debian modules (the first python3 on PATH may not).
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "xbase/codepage.h"
#include "xbase/helpers/scratch.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

std::string script(const char* name) {
  return std::string(KELD_SOURCE_DIR) + "/tests/xbase/py/" + name;
}

bool python_has(const char* module) {
  std::string cmd = std::string(kPython) + " -c 'import " + module + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Runs a command and returns its standard output; the exit status must be 0.
std::vector<std::string> run_lines(const std::string& cmd) {
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) throw std::runtime_error("popen failed: " + cmd);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = ::pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd << "\n" << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string join(const std::vector<std::string>& parts) {
  std::string s;
  for (std::size_t i = 0; i < parts.size(); ++i) s += (i ? "\t" : "") + parts[i];
  return s;
}

std::string iso(const xbase::Date& d) {
  if (d.empty()) return "";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

// One row as our side writes it. Numbers are written from text and the text a correct reader
// shows afterwards is given beside it, so rounding to the field's decimals is checked too.
struct Row {
  const char* name;  // UTF-8; empty leaves the field blank
  const char* site;
  const char* qty_in;  // nullptr leaves the number blank
  const char* qty_out;
  const char* cnt_in;
  const char* cnt_out;
  const char* rate_in;
  const char* rate_out;
  int y, m, d;  // y == 0 leaves the date blank
  bool ok;
  bool deleted;
};

TEST(Interop, DbfreadReadsEveryValueWeWrite) {
  if (!python_has("dbfread")) GTEST_SKIP() << kPython << " has no dbfread (python3-dbfread)";
  xbtest::ScratchDir dir;
  const std::string path = dir.file("SO240229.DBF");

  const xbase::Structure fields = {
      xbase::C("NAME", 20),    xbase::C("SITE", 30), xbase::N("QTY", 9, 2), xbase::N("CNT", 6),
      xbase::N("RATE", 12, 4), xbase::D("DAY"),      xbase::L("OK")};
  const std::vector<Row> rows = {
      {"동양레미콘", "서울 강남구 역삼동 현장", "6.00", "6.00", "12", "12", "0.1234", "0.1234",
       2024, 2, 29, true, false},
      // Ten syllables fill the 20 bytes of NAME exactly.
      {"가나다라마바사아자차", "mixed 현장 B-2", "-12.5", "-12.50", "-3", "-3", "-0.00005",
       "-0.0001", 1999, 12, 31, false, false},
      {"삭제된 송장", "취소", "2.345", "2.35", "0", "0", "1000000.5", "1000000.5000", 2000, 1, 1,
       true, true},
      {"blank numbers", "", nullptr, "", nullptr, "", nullptr, "", 0, 0, 0, false, false},
      {"반올림", "-2.345 rounds away from zero", "-2.345", "-2.35", "999999", "999999",
       "-9999.99995", "-10000.0000", 2014, 10, 17, true, false},
  };

  xbase::Table::create(path, fields);
  {
    xbase::Session session;
    xbase::Table t = xbase::Table::open(session, path);
    for (const Row& r : rows) {
      xbase::Assignments a = {
          {"NAME", xbase::cp949(r.name)}, {"SITE", xbase::cp949(r.site)}, {"OK", r.ok}};
      if (r.qty_in) a.emplace_back("QTY", *xbase::Decimal::parse(r.qty_in));
      if (r.cnt_in) a.emplace_back("CNT", *xbase::Decimal::parse(r.cnt_in));
      if (r.rate_in) a.emplace_back("RATE", *xbase::Decimal::parse(r.rate_in));
      if (r.y) a.emplace_back("DAY", *xbase::Date::make(r.y, r.m, r.d));
      t.append(a);
      if (r.deleted) t.delete_();
    }
  }

  std::vector<std::string> expected = {"header\t5\t79",         "field\tNAME\tC\t20\t0",
                                       "field\tSITE\tC\t30\t0", "field\tQTY\tN\t9\t2",
                                       "field\tCNT\tN\t6\t0",   "field\tRATE\tN\t12\t4",
                                       "field\tDAY\tD\t8\t0",   "field\tOK\tL\t1\t0"};
  for (bool want_deleted : {false, true}) {
    for (const Row& r : rows) {
      if (r.deleted != want_deleted) continue;
      std::string day = r.y ? iso(*xbase::Date::make(r.y, r.m, r.d)) : "";
      expected.push_back(
          join({r.deleted ? "deleted" : "live", xbase::rtrim(r.name), xbase::rtrim(r.site),
                r.qty_out, r.cnt_out, r.rate_out, day, r.ok ? "T" : "F"}));
    }
  }
  EXPECT_EQ(run_lines(std::string(kPython) + " " + script("read_dbfread.py") + " " + path),
            expected);
  if (python_has("dbf")) {
    EXPECT_EQ(run_lines(std::string(kPython) + " " + script("read_pydbf.py") + " " + path),
              expected);
  }

  // The file ends with the EOF marker right after the last row.
  const std::string bytes = xbtest::read_bytes(path);
  const std::uint32_t header = xbtest::le16(bytes, 8), reclen = xbtest::le16(bytes, 10);
  EXPECT_EQ(bytes.size(), header + rows.size() * reclen + 1);
  EXPECT_EQ(bytes.back(), '\x1a');
}

TEST(Interop, WeReadWhatThePythonDbfPackageWrites) {
  if (!python_has("dbf")) GTEST_SKIP() << kPython << " has no dbf module (python3-dbf)";
  xbtest::ScratchDir dir;
  const std::string path = dir.file("pydbf.dbf");
  const std::vector<std::string> written =
      run_lines(std::string(kPython) + " " + script("write_pydbf.py") + " " + path);
  ASSERT_EQ(written.size(), 4u);

  xbase::Session session;
  xbase::Table t = xbase::Table::open(session, path);
  EXPECT_EQ(t.code_page(), 0x4E);  // the package's byte for CP949
  ASSERT_EQ(t.field_count(), 5);
  EXPECT_EQ(t.fields()[1].type, xbase::FieldType::Numeric);
  EXPECT_EQ(t.fields()[1].length, 9);
  EXPECT_EQ(t.fields()[1].decimals, 2);
  EXPECT_EQ(t.reccount(), 4u);

  std::vector<std::string> seen;
  {
    xbase::DeletedGuard all(session, true);
    for (t.go_top(); !t.eof(); t.skip()) {
      seen.push_back(join({t.deleted() ? "deleted" : "live", xbase::utf8(xbase::rtrim(t.text(0))),
                           t.num("QTY").to_string(2), t.num("CNT").to_string(0), iso(t.date("DAY")),
                           t.logical("OK") ? "T" : "F"}));
    }
  }
  EXPECT_EQ(seen, written);

  // With deleted rows hidden, the walk and the count leave out the one the package deleted.
  std::vector<std::uint32_t> visible;
  for (t.go_top(); !t.eof(); t.skip()) visible.push_back(t.recno());
  EXPECT_EQ(visible, (std::vector<std::uint32_t>{1, 2, 4}));
  EXPECT_EQ(t.count(), 3u);
}

// A text longer than its field ends at the last whole character that fits, blank-padded, at
// every width: both readers decode every field strictly. A text already cut in the middle of a
// character before it reaches the engine loses the half character to a blank.
TEST(Interop, TextsCutAtEveryWidthDecodeInBothReaders) {
  const bool dbfread = python_has("dbfread"), pydbf = python_has("dbf");
  if (!dbfread && !pydbf) {
    GTEST_SKIP() << kPython << " has neither dbfread nor dbf (python3-dbfread, python3-dbf)";
  }
  constexpr int kWidest = 13;
  xbtest::ScratchDir dir;
  const std::string path = dir.file("CUT.DBF");
  xbase::Structure fields;
  for (int w = 1; w <= kWidest; ++w) fields.push_back(xbase::C("W" + std::to_string(w), w));
  xbase::Table::create(path, fields);

  // UTF-8 texts of Hangul (two bytes in CP949) and ASCII (one) at odd and even places.
  const std::vector<std::string> texts = {"가나다라마바사", "A가B나다C라마", "레미콘(주)동양",
                                          "ab가"};
  // The characters of a UTF-8 text with their CP949 widths.
  auto chars = [](const std::string& u) {
    std::vector<std::pair<std::string, int>> out;
    for (std::size_t i = 0; i < u.size();) {
      const std::size_t n = static_cast<unsigned char>(u[i]) < 0x80 ? 1 : 3;
      out.emplace_back(u.substr(i, n), n == 1 ? 1 : 2);
      i += n;
    }
    return out;
  };
  std::vector<std::string> expected = {"header\t" + std::to_string(texts.size() + 1) + "\t79"};
  for (int w = 1; w <= kWidest; ++w) {
    expected.push_back("field\tW" + std::to_string(w) + "\tC\t" + std::to_string(w) + "\t0");
  }
  {
    xbase::Session session;
    xbase::Table t = xbase::Table::open(session, path);
    for (std::size_t k = 0; k < texts.size(); ++k) {
      const std::string& text = texts[k];
      xbase::Assignments a;
      std::vector<std::string> line = {"live"};
      for (int w = 1; w <= kWidest; ++w) {
        a.emplace_back("W" + std::to_string(w), xbase::cp949(text));
        std::string fits;
        int used = 0;
        for (const auto& [c, n] : chars(text)) {
          if (used + n > w) break;
          fits += c;
          used += n;
        }
        line.push_back(fits);
      }
      // The first rows by append, the last by replace over a row that held other texts.
      if (k + 1 < texts.size()) {
        t.append(a);
      } else {
        t.append({{"W13", "0123456789ABC"}});
        t.replace(a);
      }
      expected.push_back(join(line));
    }
    // Half a syllable left by a byte cut of the program ("가" and the lead byte of "나"), then a
    // byte that cannot end a character (an ASCII letter could: UHC's trail bytes include them).
    xbase::Assignments a;
    std::vector<std::string> line = {"live"};
    const std::string half = xbase::left(xbase::cp949("가나"), 3) + "1";
    for (int w = 1; w <= kWidest; ++w) {
      a.emplace_back("W" + std::to_string(w), half);
      line.push_back(w == 1 ? "" : w <= 3 ? "가" : "가 1");
    }
    t.append(a);
    expected.push_back(join(line));
  }
  if (dbfread) {
    EXPECT_EQ(run_lines(std::string(kPython) + " " + script("read_dbfread.py") + " " + path),
              expected);
  }
  if (pydbf) {
    EXPECT_EQ(run_lines(std::string(kPython) + " " + script("read_pydbf.py") + " " + path),
              expected);
  }
  if (!dbfread || !pydbf) {
    GTEST_SKIP() << kPython << " lacks "
                 << (dbfread ? "dbf (python3-dbf)" : "dbfread (python3-dbfread)")
                 << "; checked with the other reader only";
  }
}

std::string open_failure(const std::string& path, std::string* field = nullptr) {
  xbase::Session session;
  try {
    xbase::Table::open(session, path);
  } catch (const xbase::Error& e) {
    EXPECT_EQ(e.kind(), xbase::Error::Kind::Format) << e.what();
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << "names the file";
    if (field) *field = e.field();
    return e.message();
  }
  return "opened";
}

// Tables of other kinds, written by the dbf package or byte by byte: each is refused at open with
// a message saying what it is, before a byte of it is misread or written over.
TEST(Interop, ForeignTablesAreRefusedSayingWhatTheyAre) {
  if (!python_has("dbf")) GTEST_SKIP() << kPython << " has no dbf module (python3-dbf)";
  xbtest::ScratchDir dir;
  run_lines(std::string(kPython) + " " + script("write_foreign.py") + " " + dir.file(""));

  std::string field;
  EXPECT_EQ(xbtest::read_bytes(dir.file("memo3.dbf"))[0], '\x83');
  EXPECT_EQ(
      open_failure(dir.file("memo3.dbf"), &field),
      "메모 필드가 있는 테이블은 열 수 없습니다: 필드 NOTE의 내용은 메모 파일(.DBT)에 있습니다");
  EXPECT_EQ(field, "NOTE");
  EXPECT_EQ(open_failure(dir.file("vfp.dbf")),
            "dBase III 테이블이 아닙니다: Visual FoxPro 테이블 (버전 바이트 0x30)");

  // Our own table with its version byte changed.
  const std::string own = dir.file("own.dbf");
  xbase::Table::create(own, {xbase::C("NAME", 10), xbase::N("QTY", 5)});
  {
    xbase::Session session;
    xbase::Table t = xbase::Table::open(session, own);
    t.append({{"NAME", "A"}, {"QTY", 1}});
  }
  const std::pair<char, const char*> versions[] = {
      {'\x04', "dBase III 테이블이 아닙니다: dBase 7 테이블 (버전 바이트 0x04)"},
      {'\x00', "dBase III 테이블이 아닙니다: 알 수 없는 형식 (버전 바이트 0x00)"},
      {'\xF5', "dBase III 테이블이 아닙니다: FoxPro 메모 테이블 (버전 바이트 0xF5)"},
  };
  for (const auto& [version, message] : versions) {
    std::string b = xbtest::read_bytes(own);
    b[0] = version;
    const std::string changed =
        dir.file("v" + std::to_string(int(static_cast<unsigned char>(version))) + ".dbf");
    xbtest::write_bytes(changed, b);
    EXPECT_EQ(open_failure(changed), message);
  }

  // A dBase 7 table: a 68-byte header with its language-driver name where dBase III has its
  // first field, then 48-byte descriptors.
  std::string b7(68, '\0');
  b7[0] = 0x04;
  b7[8] = char(68 + 48 + 1);
  b7[10] = 1 + 10;
  std::memcpy(&b7[32], "DBWINUS0", 8);
  std::string d7(48, '\0');
  std::memcpy(&d7[0], "NAME", 4);
  d7[32] = 'C';
  d7[33] = 10;
  b7 += d7 + "\x0d" + "\x1a";
  xbtest::write_bytes(dir.file("db7.dbf"), b7);
  field = "?";
  EXPECT_EQ(open_failure(dir.file("db7.dbf"), &field),
            "dBase III 테이블이 아닙니다: dBase 7 테이블 (버전 바이트 0x04)");
  EXPECT_EQ(field, "");
}

// A table marked with another code page is read as CP949, as before, but not in silence.
TEST(Interop, AForeignCodePageIsNamedOnceAtOpen) {
  if (!python_has("dbf")) GTEST_SKIP() << kPython << " has no dbf module (python3-dbf)";
  xbtest::ScratchDir dir;
  run_lines(std::string(kPython) + " " + script("write_foreign.py") + " " + dir.file(""));
  xbase::Session session;
  std::vector<xbase::Notice> seen;
  session.on_notice = [&](const xbase::Notice& n) { seen.push_back(n); };
  xbase::Table t = xbase::Table::open(session, dir.file("cp1252.dbf"));
  EXPECT_EQ(t.code_page(), 0x03);
  t.go_top();
  EXPECT_EQ(t.trimmed("NAME"),
            "M\xFCller Gr\xF6\xDF"
            "e");  // the file's bytes, unchanged
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, xbase::Notice::Kind::CodePage);
  EXPECT_EQ(seen[0].file, dir.file("cp1252.dbf"));
  EXPECT_EQ(seen[0].message, "코드 페이지 0x03(cp1252)의 테이블을 CP949로 읽습니다");

  // The plant's own bytes say nothing.
  for (unsigned char cp : {0x79, 0x4E, 0x00}) {
    xbase::CreateOptions opt;
    opt.code_page = cp;
    const std::string own = dir.file("cp" + std::to_string(cp) + ".dbf");
    xbase::Table::create(own, {xbase::C("NAME", 4)}, opt);
    xbase::Table::open(session, own);
  }
  EXPECT_EQ(seen.size(), 1u);
}

// The engine makes no memo field: a table it made must be one that every reader opens.
TEST(Interop, NoMemoFieldIsMade) {
  xbtest::ScratchDir dir;
  const xbase::FieldDef memo{"NOTE", static_cast<xbase::FieldType>('M'), 10, 0};
  EXPECT_THROW(xbase::Table::create(dir.file("m.dbf"), {xbase::C("NAME", 4), memo}), xbase::Error);
}

}  // namespace
