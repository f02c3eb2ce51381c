// The day log: one line per entry, appended and closed at once, never in the caller's way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/station_fixture.h"
#include "core/day_log.h"
#include "core/station.h"
#include "core/tell_once.h"
#include "data/load_step.h"
#include "xbase/codepage.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Covers the day log at two levels: how a time and a text become one line, and how editlog appends
// such lines to a file for a station. The fixture names the day's files once, then each test moves
// the clock, removes the folder or clears the name before it logs again. Files are compared as raw
// bytes, so slashes and the CR LF ending count. A failure shows only through day_log_failed and
// the status text.
TEST(DayLogLine, Bytes) {
  struct Case {
    const char* name;
    std::string time, text, line;
  };
  // Literals are split after \x02 because a hex escape takes in every hex digit that follows, here
  // A1. The s suffix keeps the text behind the NUL.
  const Case cases[] = {
      {"plain text", "10:00:00", "1호기 연결", ""},
      {"empty text", "23:59:59", "", "//23:59:59//\r\n"},
      {"ascii", "07:05:09", "START 1", "//07:05:09START 1//\r\n"},
      {"panel frame", "10:00:00",
       "\x02"
       "A1\x03\r\n",
       "//10:00:00<02>A1<03><0D><0A>//\r\n"},
      {"nul and tab", "10:00:00", "a\0b\tc"s, "//10:00:00a<00>b<09>c//\r\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // An empty expected line marks the case whose bytes are built at run time.
    if (k.line.empty()) {
      // Hangul stays as its CP949 bytes, trail bytes included.
      const std::string text = xbase::cp949(k.text);
      EXPECT_EQ(keld::day_log_line(k.time, text), "//" + k.time + text + "//\r\n");
    } else {
      EXPECT_EQ(keld::day_log_line(k.time, k.text), k.line);
    }
  }
}

// One panel message of 30 KB made one line of 30 KB: what one line logs is bounded.
TEST(DayLogLine, ALongTextIsCutAtAWholeCharacterAndSaysHowMuchWasLeftOut) {
  const std::string a(30000, 'A');
  const std::string line = keld::day_log_line("10:00:00", a);
  EXPECT_EQ(line, "//10:00:00" + std::string(keld::kDayLogTextLimit, 'A') +
                      xbase::cp949("...(29488 바이트 줄임)") + "//\r\n");
  // A Hangul syllable across the limit is not split.
  std::string mixed = "B";
  while (mixed.size() < 600) mixed += xbase::cp949("가");
  const std::string cut = keld::day_log_line("10:00:00", mixed);
  const std::string kept = "B" + [] {
    std::string s;
    for (int i = 0; i < 255; ++i) s += xbase::cp949("가");
    return s;
  }();
  EXPECT_EQ(cut, "//10:00:00" + kept +
                     xbase::cp949("...(" + std::to_string(mixed.size() - kept.size()) +
                                  " 바이트 줄임)") +
                     "//\r\n");
  EXPECT_EQ(keld::day_log_line("10:00:00", std::string(keld::kDayLogTextLimit, 'C')),
            "//10:00:00" + std::string(keld::kDayLogTextLimit, 'C') + "//\r\n");
}

TEST(DayLogLine, EveryHighByteIsKept) {
  std::string text;
  // Covers 127 byte values; none may turn into the <XX> form that control bytes get.
  for (int c = 0x80; c <= 0xFE; ++c) text.push_back(char(c));
  EXPECT_EQ(keld::day_log_line("00:00:00", text), "//00:00:00" + text + "//\r\n");
}

class DayLog : public keldtest::StationTest {
 protected:
  // Without this call editlog has no file name to write to.
  DayLog() { keld::form_day_names(*station, station->today()); }
  fs::path log() const { return plant / "sedbf" / "SE261226.TXT"; }
};

TEST_F(DayLog, AppendsOneLinePerEntry) {
  ASSERT_FALSE(fs::exists(log()));
  keld::editlog(*station, xbase::cp949("출하 시작"));
  EXPECT_EQ(keldtest::read_bytes(log()), "//10:00:00" + xbase::cp949("출하 시작") + "//\r\n");

  clock.at = QDateTime(QDate(2026, 12, 26), QTime(14, 3, 7));
  keld::editlog(*station,
                "R\x02"
                "B1\r");
  EXPECT_EQ(keldtest::read_bytes(log()),
            "//10:00:00" + xbase::cp949("출하 시작") + "//\r\n//14:03:07R<02>B1<0D>//\r\n");
  EXPECT_FALSE(station->state.day_log_failed);
  EXPECT_EQ(status.text8_, QString());
}

TEST_F(DayLog, KeepsTheStartUpDayPastMidnight) {
  keld::editlog(*station, "a");
  // Only the clock moves and the names are not formed again, so the line stamped 00:00:05 still
  // goes to the file of the 26th.
  clock.at = QDateTime(QDate(2026, 12, 27), QTime(0, 0, 5));
  keld::editlog(*station, "b");
  EXPECT_EQ(keldtest::read_bytes(log()), "//10:00:00a//\r\n//00:00:05b//\r\n");
  EXPECT_FALSE(fs::exists(plant / "sedbf" / "SE261227.TXT"));
}

TEST_F(DayLog, AnExistingLogOnlyGrows) {
  keldtest::write_bytes(log(), "//09:00:00earlier//\r\n");
  keld::editlog(*station, "later");
  EXPECT_EQ(keldtest::read_bytes(log()), "//09:00:00earlier//\r\n//10:00:00later//\r\n");
}

TEST_F(DayLog, AFailureIsReportedOnceAndNeverThrows) {
  fs::remove_all(plant / "sedbf");
  EXPECT_NO_THROW(keld::editlog(*station, "first"));
  EXPECT_TRUE(station->state.day_log_failed);
  EXPECT_FALSE(status.text8_.isEmpty());
  EXPECT_TRUE(dialogs.shown.isEmpty());

  // A marker text: a second report would overwrite it.
  status.text8_ = "a later message";
  EXPECT_NO_THROW(keld::editlog(*station, "second"));
  EXPECT_EQ(status.text8_, QString("a later message"));

  // Once the log can be written again, the next failure is reported again.
  fs::create_directories(plant / "sedbf");
  keld::editlog(*station, "third");
  EXPECT_FALSE(station->state.day_log_failed);
  EXPECT_EQ(keldtest::read_bytes(log()), "//10:00:00third//\r\n");
  // The good write of "third" has cleared the flag, so "fourth" counts as a first failure.
  fs::remove_all(plant / "sedbf");
  status.text8_.clear();
  keld::editlog(*station, "fourth");
  EXPECT_FALSE(status.text8_.isEmpty());
}

TEST_F(DayLog, NoDayNamedYetDoesNotThrow) {
  station->state.day_files.lcSEfname.clear();
  EXPECT_NO_THROW(keld::editlog(*station, "x"));
  EXPECT_TRUE(station->state.day_log_failed);
  EXPECT_FALSE(status.text8_.isEmpty());
}

// An unreadable value is named once a working day, with its file, record and field, in the
// message line and the day log, however often a recount or a re-read meets it.
TEST_F(DayLog, AnUnreadableValueIsNamedOncePerWorkingDay) {
  const std::string file = (plant / "sodbf" / "SO261226.DBF").string();
  const QString consequence = QString::fromUtf8("0 으로 셉니다");
  EXPECT_TRUE(keld::name_unreadable(*station, file, 7, "LUBE", consequence));
  const QString told = QString::fromUtf8(
      "sodbf/SO261226.DBF 레코드 7 필드 LUBE 의 값을 읽을 수 없습니다: 0 으로 셉니다");
  EXPECT_EQ(status.text8_, told);
  status.text8_.clear();
  EXPECT_FALSE(keld::name_unreadable(*station, file, 7, "LUBE", consequence));
  EXPECT_TRUE(status.text8_.isEmpty());
  EXPECT_TRUE(keld::name_unreadable(*station, file, 7, "JAN", consequence));
  EXPECT_TRUE(keld::name_unreadable(*station, file, 0, "", QString()));
  EXPECT_EQ(status.text8_, QString::fromUtf8("sodbf/SO261226.DBF 을 읽을 수 없습니다"));
  EXPECT_EQ(
      keldtest::read_bytes(log()),
      "//10:00:00" + xbase::cp949(told.toStdString()) + "//\r\n//10:00:00" +
          xbase::cp949(
              "sodbf/SO261226.DBF 레코드 7 필드 JAN 의 값을 읽을 수 없습니다: 0 으로 셉니다") +
          "//\r\n//10:00:00" + xbase::cp949("sodbf/SO261226.DBF 을 읽을 수 없습니다") +
          "//\r\n");
  // A file outside the working folder is named by its whole path.
  EXPECT_TRUE(keld::name_unreadable(*station, "/elsewhere/X.DBF", 1, "A", QString()));
  EXPECT_TRUE(status.text8_.startsWith("/elsewhere/X.DBF 레코드 1"));
  // The next working day names it again.
  station->state.day_files.yydate = "2026.12.27";
  EXPECT_TRUE(keld::name_unreadable(*station, file, 7, "LUBE", consequence));
}

// What the engine reads past in a damaged table is named as every unreadable value, once a
// working day, however often the table is opened and read.
TEST_F(DayLog, DamagedTablesAreNamedOncePerFileAndDay) {
  const std::string path = (plant / "yedbf" / "YE261226.DBF").string();
  xbase::Table::create(path, {xbase::C("NAME", 4), xbase::D("DATE")});
  {
    xbase::Table t = xbase::Table::open(session, path);
    t.append({{"NAME", "A"}, {"DATE", *xbase::Date::make(2026, 12, 26)}});
    t.append({{"NAME", "B"}, {"DATE", *xbase::Date::make(2026, 12, 26)}});
  }
  std::string b = keldtest::read_bytes(path);
  const std::size_t header = std::uint8_t(b[8]) | std::uint8_t(b[9]) << 8;
  b[4] = 7;                                  // the header counts rows the file lacks
  b.replace(header + 1 + 4, 8, "20271340");  // and row 1 holds no date
  keldtest::write_bytes(path, b);

  auto read_twice = [&] {
    for (int i = 0; i < 2; ++i) {
      xbase::Table t = xbase::Table::open(station->session, path);
      for (t.go_top(); !t.eof(); t.skip()) (void)t.date("DATE");
    }
  };
  read_twice();
  const std::string first =
      "//10:00:00" + xbase::cp949("yedbf/YE261226.DBF 레코드 3 의 값을 읽을 수 없습니다: ") +
      xbase::cp949("헤더의 행 수 7, 파일에 온전한 행 2: 3번째 행부터 읽지 않습니다") + "//\r\n" +
      "//10:00:00" +
      xbase::cp949("yedbf/YE261226.DBF 레코드 1 필드 DATE 의 값을 읽을 수 없습니다: ") +
      xbase::cp949("값 '20271340'을 빈 날짜로 읽습니다") + "//\r\n";
  EXPECT_EQ(keldtest::read_bytes(log()), first);

  // The next working day names them again (in the start-up day's log, as every entry).
  clock.at = QDateTime(QDate(2026, 12, 27), QTime(8, 0, 0));
  station->state.day_files.yydate = "2026.12.27";
  read_twice();
  const std::string again = keldtest::read_bytes(log()).substr(first.size());
  EXPECT_EQ(again.find("//08:00:00"), 0u);
  EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 2);
}

// A number too wide for its field is stored as asterisks; the station says so at once, when the
// value first does not fit, naming the row: the 1,000th truck of an order in NUGE, a remainder
// below -999.99 in JAN, a schedule code of 100 in CODE.
TEST_F(DayLog, ANumberThatDoesNotFitItsFieldIsSaidAtOnceNamingTheRow) {
  const std::string path = (plant / "yedbf" / "YE261226.DBF").string();
  xbase::Table::create(path, {xbase::N("CODE", 2), xbase::N("NUGE", 3), xbase::N("JAN", 7, 2)});
  xbase::Table t = xbase::Table::open(station->session, path);
  t.append({{"CODE", 99}, {"NUGE", 999}, {"JAN", *xbase::Decimal::parse("-999.99")}});
  EXPECT_TRUE(status.text8_.isEmpty()) << status.text8_.toStdString();
  t.append({{"CODE", 100}});
  EXPECT_EQ(status.text8_, QString::fromUtf8(
                               "yedbf/YE261226.DBF 레코드 2 필드 CODE: 값 100 이(가) 자리(2)에 "
                               "들어가지 않아 별표로 저장했습니다"));
  t.go(1);
  t.replace({{"NUGE", 1000}, {"JAN", *xbase::Decimal::parse("-1000.00")}});
  const std::string said = xbase::utf8(keldtest::read_bytes(log()));
  EXPECT_NE(said.find("레코드 1 필드 NUGE: 값 1000 이(가) 자리(3)에"), std::string::npos) << said;
  EXPECT_NE(said.find("레코드 1 필드 JAN: 값 -1000.00 이(가) 자리(7,2)에"), std::string::npos)
      << said;
  // Once: the same field of the same row again says nothing more.
  t.replace({{"NUGE", 1001}});
  EXPECT_EQ(xbase::utf8(keldtest::read_bytes(log())), said);
  EXPECT_EQ(t.trimmed("NUGE"), "***");
}

}  // namespace
