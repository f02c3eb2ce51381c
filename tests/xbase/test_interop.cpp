// Our tables against independent dBase code: dbfread must read what we write, value for value,
// and we must read what the dbf package writes. Both run under Debian's own interpreter, which
// is the one that has the Debian modules (the first python3 on PATH may not).
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <cstdio>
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

}  // namespace
