// The station's configuration: config.kel cut into its fields, madbf\etc.dbf read into the
// settings, and the error dialog that a failing step shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/station_fixture.h"
#include "core/config.h"
#include "core/error.h"
#include "core/station.h"
#include "data/plant_folder.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

namespace fs = std::filesystem;
using keld::StationConfig;

// 100 blanks with the given texts put at their 1-based positions.
std::string kel(std::initializer_list<std::pair<int, std::string>> puts, std::size_t size = 100) {
  // Positions are 1-based as in the file layout, so {37, "H"} lands at index 36. Replacing
  // text.size() bytes overwrites blanks in place, so the length stays at size as long as each text
  // ends inside the buffer; a longer text would make the file grow.
  std::string b(size, ' ');
  for (const auto& [pos, text] : puts) b.replace(std::size_t(pos - 1), text.size(), text);
  return b;
}

// Each call starts from a fresh StationConfig, so no field can carry over from an earlier parse. A
// test about leftovers must call parse_config_kel on a used config itself.
StationConfig parse(const std::string& bytes, bool found = true) {
  StationConfig c;
  keld::parse_config_kel(bytes, found, c);
  return c;
}

// Ties the bytes written for a new plant to the reader: if either side moves a field, the values
// here stop matching.
TEST(ConfigKel, TheDefaultFileOfANewPlant) {
  const StationConfig c = parse(keld::data::default_config_kel());
  EXPECT_TRUE(c.config_read);
  EXPECT_EQ(c.com1_use, "1");
  EXPECT_EQ(c.COM2_USE, "0");
  EXPECT_EQ(c.BPan, "1");
  EXPECT_EQ(c.units(), 1);
  EXPECT_EQ(c.com1_port, "1");
  EXPECT_EQ(c.com1_speed, "9600");
  EXPECT_EQ(c.com1_chk, "N");
  EXPECT_EQ(c.COM1_DATA, "8");
  EXPECT_EQ(c.com1_stop, "1");
  EXPECT_EQ(c.com2_port, "2");
  EXPECT_EQ(c.com2_speed, "9600");
  EXPECT_EQ(c.ch_vema, "KELD");
  EXPECT_EQ(c.SHA_D, "G:");
  EXPECT_EQ(c.Def_dir, "");
}

// Fields sit back to back with no separator, so a width that is off by one spills into its
// neighbour. For example, "19200" fills bytes 10 to 14 and the "E" at byte 15 is already com1_chk.
TEST(ConfigKel, EveryPositionLandsInItsField) {
  const StationConfig c =
      parse(kel({{1, "1"},      {2, "1"},  {3, "3"},   {4, "D"},    {5, "2"},  {9, "4"},
                 {10, "19200"}, {15, "E"}, {16, "7"},  {17, "2"},   {21, "5"}, {22, "38400"},
                 {27, "O"},     {28, "8"}, {29, "1"},  {30, "R"},   {31, "1"}, {32, "VEMA"},
                 {36, "A"},     {37, "H"}, {38, "12"}, {40, "DATA"}}));
  EXPECT_EQ(c.com1_use, "1");
  EXPECT_EQ(c.COM2_USE, "1");
  EXPECT_EQ(c.lpt, 3);
  EXPECT_EQ(c.drv, "D");
  EXPECT_EQ(c.BPan, "2");
  EXPECT_EQ(c.com1_port, "4");
  EXPECT_EQ(c.com1_speed, "19200");
  EXPECT_EQ(c.com1_chk, "E");
  EXPECT_EQ(c.COM1_DATA, "7");
  EXPECT_EQ(c.com1_stop, "2");
  EXPECT_EQ(c.com2_port, "5");
  EXPECT_EQ(c.com2_speed, "38400");
  EXPECT_EQ(c.com2_chk, "O");
  EXPECT_EQ(c.COM2_DATA, "8");
  EXPECT_EQ(c.com2_stop, "1");
  EXPECT_EQ(c.ram_d, "R");
  EXPECT_EQ(c.company, 1);
  EXPECT_EQ(c.ch_vema, "VEMA");
  EXPECT_EQ(c.as_re, "A");
  // The file holds only the drive letter; the colon is added while parsing, just as Def_dir below
  // gains its closing backslash.
  EXPECT_EQ(c.SHA_D, "H:");
  EXPECT_EQ(c.t_majin, 12);
  EXPECT_EQ(c.Def_dir, "DATA\\");
}

TEST(ConfigKel, SharedDriveFolderAndUnits) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string sha_d, def_dir;
    int units;
  };
  // Sixty letters placed at byte 40 end at byte 99, the last byte of the folder field.
  const std::string long_dir(60, 'F');
  // A blank drive gives "G:", while a blank folder stays "" with no lone backslash added. Trimming
  // takes outer blanks only, so "KELD 1" keeps its inner one. Any unit byte other than "2" counts
  // as one unit. The last case is 303 bytes long, and neither the extra blanks nor "ZZZ" reach a
  // field.
  const std::vector<Case> cases = {
      {"all blank", kel({}), "G:", "", 1},
      {"drive H", kel({{37, "H"}}), "H:", "", 1},
      {"folder DATA", kel({{40, "DATA"}}), "G:", "DATA\\", 1},
      {"folder trimmed both sides", kel({{44, "KELD 1"}}), "G:", "KELD 1\\", 1},
      {"folder fills bytes 40-99", kel({{40, long_dir}}), "G:", long_dir + "\\", 1},
      {"byte 100 is not read", kel({{100, "X"}}), "G:", "", 1},
      {"two units", kel({{5, "2"}}), "G:", "", 2},
      {"one unit", kel({{5, "1"}}), "G:", "", 1},
      {"unknown unit count", kel({{5, "3"}}), "G:", "", 1},
      {"unit 2 count at the wrong byte", kel({{6, "2"}}), "G:", "", 1},
      {"longer file: bytes past 100 ignored", kel({{40, "DATA"}}, 300) + "ZZZ", "G:", "DATA\\", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const StationConfig c = parse(k.bytes);
    EXPECT_EQ(c.SHA_D, k.sha_d);
    EXPECT_EQ(c.Def_dir, k.def_dir);
    EXPECT_EQ(c.units(), k.units);
  }
}

// The mode is not trimmed: "LAN " keeps its trailing blank, so code comparing against it has to
// include that blank. Only an entirely blank field becomes the empty string.
TEST(ConfigKel, StationModeKeepsItsFourBytes) {
  EXPECT_EQ(parse(kel({{32, "LAN "}})).ch_vema, "LAN ");
  EXPECT_EQ(parse(kel({{32, "KELD"}})).ch_vema, "KELD");
  EXPECT_EQ(parse(kel({})).ch_vema, "");
}

TEST(ConfigKel, NumbersReadAsNumbers) {
  // Text that is no number gives 0 and raises no error; only lpt is checked on this line.
  EXPECT_EQ(parse(kel({{3, "x"}, {31, " "}, {38, "7 "}})).lpt, 0);
  EXPECT_EQ(parse(kel({{31, "9"}})).company, 9);
  EXPECT_EQ(parse(kel({{38, "7 "}})).t_majin, 7);
  EXPECT_EQ(parse(kel({{38, "99"}})).t_majin, 99);
}

// The first input is 42 bytes: 5, then 31 blanks, then "H" at byte 37 and "DAT" at bytes 40 to 42.
// The folder field is cut off after three letters, yet it still gets its backslash.
TEST(ConfigKel, AShortFileReadsEmptyPastItsEnd) {
  // Ends inside the folder name: what is there is taken, the rest reads as blanks.
  const StationConfig c = parse(std::string("12 D2") + std::string(31, ' ') + "HK" + " DAT");
  EXPECT_TRUE(c.config_read);
  EXPECT_EQ(c.com1_use, "1");
  EXPECT_EQ(c.COM2_USE, "2");
  EXPECT_EQ(c.BPan, "2");
  EXPECT_EQ(c.SHA_D, "H:");
  EXPECT_EQ(c.t_majin, 0);  // "K" and a byte past the end
  EXPECT_EQ(c.Def_dir, "DAT\\");

  // With a single byte, fields past the end come back empty, but the derived values keep their
  // fallbacks: drive "G:", no folder, one unit.
  const StationConfig one = parse("1");
  EXPECT_EQ(one.com1_use, "1");
  EXPECT_EQ(one.COM2_USE, "");
  EXPECT_EQ(one.com1_speed, "");
  EXPECT_EQ(one.ch_vema, "");
  EXPECT_EQ(one.SHA_D, "G:");
  EXPECT_EQ(one.Def_dir, "");
  EXPECT_EQ(one.units(), 1);

  // config_read follows the found flag and not the content, so a file of zero bytes still counts
  // as read.
  const StationConfig empty = parse("");
  EXPECT_TRUE(empty.config_read);
  EXPECT_EQ(empty.SHA_D, "G:");
}

TEST(ConfigKel, AFileNotFoundLeavesEverySettingEmpty) {
  // Whatever was read before is cleared: the settings are those of an empty file.
  StationConfig c = parse(kel({{1, "1"}, {5, "2"}, {32, "KELD"}, {37, "H"}, {40, "DATA"}}));
  // Reuses the filled config on purpose and passes usable bytes with found set to false. Both the
  // old values and the new bytes must be ignored, or units() would give 2 and SHA_D "H:".
  keld::parse_config_kel(kel({{1, "1"}, {5, "2"}, {37, "H"}}), false, c);
  EXPECT_FALSE(c.config_read);
  EXPECT_EQ(c.com1_use, "");
  EXPECT_EQ(c.BPan, "");
  EXPECT_EQ(c.units(), 1);
  EXPECT_EQ(c.ch_vema, "");
  EXPECT_EQ(c.lpt, 0);
  EXPECT_EQ(c.SHA_D, "G:");
  EXPECT_EQ(c.Def_dir, "");
}

// Outer blanks are dropped first, then exactly one character must remain and it must be a digit.
// So " 7 " gives "7", while "12" and "DOS" give "".
TEST(SetDigit, OnlyASingleDigitNamesASet) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& k : {Case{"0", "0"}, Case{"1", "1"}, Case{"9", "9"}, Case{"1  ", "1"},
                        Case{" 7 ", "7"}, Case{"DOS", ""}, Case{"", ""}, Case{"   ", ""},
                        Case{"12", ""}, Case{"a", ""}, Case{"-", ""}}) {
    // The brackets make blank inputs visible in a failure message.
    EXPECT_EQ(keld::set_digit(k.in), k.out) << "[" << k.in << "]";
  }
}

// Tests change the plant's files or settings first and then run Com_Ini, which fills the station
// state that config() exposes.
class ComIni : public keldtest::StationTest {
 protected:
  // Rewrites the one record of madbf\etc.dbf.
  void set_etc(std::initializer_list<std::pair<std::string_view, xbase::Value>> values) {
    // The table is a local, so it is gone before the caller runs Com_Ini. replace works on the
    // current record, hence the go(1) before it.
    xbase::Table etc = open("madbf\\etc.dbf");
    etc.go(1);
    etc.replace(values);
  }
  keld::StationConfig& config() { return station->state.station_config; }
};

TEST_F(ComIni, ReadsConfigKelAndTheSettingsOfANewPlant) {
  keld::Com_Ini(*station);
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
  const keld::StationConfig& c = config();
  EXPECT_TRUE(c.config_read);
  EXPECT_EQ(c.ch_vema, "KELD");
  EXPECT_EQ(c.com1_use, "1");
  EXPECT_EQ(c.nname_tel, "");  // a plant made without a name keeps it blank
  EXPECT_EQ(c.YYEJUNG, "Y");
  EXPECT_EQ(c.dDONG, "N");
  EXPECT_EQ(c.ccom_name, xbase::cp949("출하"));
  EXPECT_EQ(c.ssha_name, "C");
  // PRT_INI ends up in two places, station_config.prt_ini and print_settings.prt_use. Both are
  // compared without regard to padding blanks.
  EXPECT_EQ(keld::set_digit(c.prt_ini), "1");
  EXPECT_EQ(xbase::trim(station->state.print_settings.prt_use), "1");
  EXPECT_FALSE(c.text_tickets);
}

TEST_F(ComIni, MissingConfigKelShowsTheMessageAndGoesOn) {
  fs::remove(plant / "config.kel");
  keld::Com_Ini(*station);
  ASSERT_EQ(dialogs.shown.size(), 1);
  // Nothing stands before the bar here, unlike the dialog of a failed step, which puts its heading
  // there. A missing config.kel therefore does not go through the numbered error dialog.
  EXPECT_EQ(dialogs.shown[0], QString("| 환경 화일 열기 실패 "));
  const keld::StationConfig& c = config();
  EXPECT_FALSE(c.config_read);
  EXPECT_EQ(c.SHA_D, "G:");
  EXPECT_EQ(c.Def_dir, "");
  EXPECT_EQ(c.units(), 1);
  EXPECT_EQ(c.com1_use, "");
  EXPECT_EQ(c.ch_vema, "");
  // The settings table is still read.
  EXPECT_EQ(c.YYEJUNG, "Y");
}

TEST_F(ComIni, UnreadableConfigKelIsTreatedAsMissing) {
  // A name that opens but cannot be read (here a folder; on a share, a read error).
  fs::remove(plant / "config.kel");
  fs::create_directory(plant / "config.kel");
  EXPECT_NO_THROW(keld::Com_Ini(*station));
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_EQ(dialogs.shown[0], QString("| 환경 화일 열기 실패 "));
  EXPECT_FALSE(config().config_read);
  EXPECT_EQ(config().SHA_D, "G:");
  EXPECT_EQ(config().YYEJUNG, "Y");
}

TEST_F(ComIni, ConfigKelIsReadFromTheWorkingFolder) {
  // The values differ from the fallbacks (one unit, "G:", no folder), so the checks below cannot
  // pass unless this very file was read.
  keldtest::write_bytes(plant / "config.kel", kel({{5, "2"}, {37, "K"}, {40, "  PLANT  "}}));
  keld::Com_Ini(*station);
  EXPECT_EQ(config().units(), 2);
  EXPECT_EQ(config().SHA_D, "K:");
  EXPECT_EQ(config().Def_dir, "PLANT\\");
}

TEST_F(ComIni, SettingsTableFields) {
  set_etc({{"NAME_TEL", "  2 plant  "},
           {"EDIT1", "e1"},
           {"YEJUNG", "N"},
           {"DONG", "Y"},
           {"FDRV_NAME", "F"},
           {"SDRV_NAME", "S"},
           {"F_DIR", "fd"},
           {"S_DIR", "sd"},
           {"COM_NAME", "  PLANT-PC "},
           {"SHA_NAME", " D "},
           {"PRT_INI", "3"}});
  keld::Com_Ini(*station);
  const keld::StationConfig& c = config();
  // NAME_TEL, COM_NAME and SHA_NAME must arrive already trimmed, so they are compared exactly.
  // Fields wrapped in trim here may still carry padding, and their users have to allow for it.
  EXPECT_EQ(c.nname_tel, "2 plant");
  EXPECT_EQ(xbase::trim(c.eedit1), "e1");
  EXPECT_EQ(c.YYEJUNG, "N");
  EXPECT_EQ(c.dDONG, "Y");
  EXPECT_EQ(xbase::trim(c.ffdrv_name), "F");
  EXPECT_EQ(xbase::trim(c.ssdrv_name), "S");
  EXPECT_EQ(xbase::trim(c.ff_dir), "fd");
  EXPECT_EQ(xbase::trim(c.ss_dir), "sd");
  EXPECT_EQ(c.ccom_name, "PLANT-PC");
  EXPECT_EQ(c.ssha_name, "D");
  EXPECT_EQ(keld::set_digit(c.prt_ini), "3");
  EXPECT_EQ(xbase::trim(station->state.print_settings.prt_use), "3");
  EXPECT_FALSE(c.text_tickets);
}

TEST_F(ComIni, BlankNamesGetTheirDefaults) {
  set_etc({{"COM_NAME", "   "}, {"SHA_NAME", ""}});
  keld::Com_Ini(*station);
  EXPECT_EQ(config().ccom_name, xbase::cp949("출하"));
  EXPECT_EQ(config().ssha_name, "C");
}

// "DOS" is not a set digit, so prt_ini is replaced by "1" to keep a usable set, and text_tickets
// records the request. prt_use still holds the original "DOS", so the two copies of PRT_INI differ
// in this case.
TEST_F(ComIni, DosAsksForTextTicketsAndKeepsSetOne) {
  set_etc({{"PRT_INI", "DOS"}});
  keld::Com_Ini(*station);
  EXPECT_TRUE(config().text_tickets);
  EXPECT_EQ(config().prt_ini, "1");
  EXPECT_EQ(keld::set_digit(config().prt_ini), "1");
  EXPECT_EQ(xbase::trim(station->state.print_settings.prt_use), "DOS");
}

TEST_F(ComIni, SettingsTableIsClosedAfterReading) {
  keld::Com_Ini(*station);
  // An exclusive open from elsewhere succeeds: the station keeps nothing open.
  EXPECT_NO_THROW(open("madbf\\etc.dbf", xbase::Mode::Exclusive));
}

TEST_F(ComIni, MissingSettingsTableShowsTheErrorDialog) {
  fs::remove(path_of("madbf\\etc.dbf"));
  keld::Com_Ini(*station);
  ASSERT_EQ(dialogs.shown.size(), 1);
  // The \r after the number is part of the check: without it the prefix would also match 108, 109
  // or 1098.
  EXPECT_TRUE(dialogs.shown[0].startsWith("에러 발생|이 상  번 호: 1\r"))
      << dialogs.shown[0].toStdString();
  EXPECT_TRUE(dialogs.shown[0].contains("프로그램이름: Com_Ini\r"));
  // What failed, in Korean: the missing file and the reason.
  EXPECT_TRUE(
      dialogs.shown[0].contains("이 상  내 용: 파일을 열 수 없습니다: 파일이나 폴더가 없습니다\r"))
      << dialogs.shown[0].toStdString();
  // config.kel was read all the same.
  EXPECT_EQ(config().ch_vema, "KELD");
  // The default computer name is not filled in when the table cannot be opened, so the field stays
  // empty. Blank fields get their defaults only from a table that was read.
  EXPECT_EQ(config().ccom_name, "");
}

TEST_F(ComIni, SettingsTableInUseShowsTheErrorDialog) {
  // held has to outlive the Com_Ini call, since the exclusive open is what makes the table
  // unavailable. The result is 108, a table in use, and not 109, a locked record.
  xbase::Table held = open("madbf\\etc.dbf", xbase::Mode::Exclusive);
  keld::Com_Ini(*station);
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_TRUE(dialogs.shown[0].startsWith("에러 발생|이 상  번 호: 108\r"))
      << dialogs.shown[0].toStdString();
}

TEST_F(ComIni, NoInTheErrorDialogQuits) {
  fs::remove(path_of("madbf\\etc.dbf"));
  dialogs.answer = false;
  // Answering no leaves Com_Ini as a QuitNow exception, so callers must let it pass.
  EXPECT_THROW(keld::Com_Ini(*station), keld::QuitNow);
}

class ErrorDialog : public keldtest::StationTest {};

TEST_F(ErrorDialog, TextLinesOfAnEngineFailure) {
  // step returns true when the callable finishes, and false when it throws and the user chooses to
  // go on. The error carries its kind, message, file, row and field.
  const bool went_on = station->step("tot_yejung", [] {
    throw xbase::Error(xbase::Error::Kind::Locked, "record is locked", "sodbf/SO261226.DBF", 7,
                       "LUBE");
  });
  EXPECT_FALSE(went_on);
  ASSERT_EQ(dialogs.shown.size(), 1);
  const QString shown = dialogs.shown[0];
  ASSERT_TRUE(shown.startsWith("에러 발생|"));
  const QStringList lines = shown.mid(QString("에러 발생|").size()).split('\r');
  ASSERT_EQ(lines.size(), 7) << shown.toStdString();
  EXPECT_EQ(lines[0], "이 상  번 호: 109");
  // The wording follows the error's kind; the English message given to the exception does not
  // appear in this line.
  EXPECT_EQ(lines[1], "이 상  내 용: 다른 곳에서 사용 중인 자료라 잠글 수 없습니다");
  EXPECT_TRUE(lines[2].startsWith("발 생  라 인: ")) << lines[2].toStdString();
  EXPECT_TRUE(lines[2].contains("SO261226.DBF"));
  EXPECT_TRUE(lines[3].startsWith("행   번   호: ")) << lines[3].toStdString();
  EXPECT_TRUE(lines[3].contains("7"));
  EXPECT_EQ(lines[4], "프로그램이름: tot_yejung");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "계속 하시겠습니까?");
}

TEST_F(ErrorDialog, OwnRuleFailure) {
  station->step("load IM_SONG", [] { throw keld::Error("no such folder"); });
  ASSERT_EQ(dialogs.shown.size(), 1);
  // The heading is not cut off this time, so it is still joined to the first line.
  const QStringList lines = dialogs.shown[0].split('\r');
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines[0], "에러 발생|이 상  번 호: 1098");
  // A message of our own not yet worded in Korean is still introduced in Korean; a Korean one
  // stands as it is.
  EXPECT_EQ(lines[1], "이 상  내 용: 처리할 수 없습니다 (no such folder)");
  station->step("load IM_SONG", [] { throw keld::Error("폴더가 없습니다"); });
  ASSERT_EQ(dialogs.shown.size(), 2);
  EXPECT_TRUE(dialogs.shown[1].contains("이 상  내 용: 폴더가 없습니다\r"));
  // lines still holds the first dialog, although a second has been shown since.
  EXPECT_EQ(lines[4], "프로그램이름: load IM_SONG");
  // Without a file or a row the place is what failed, and no field is left empty.
  EXPECT_EQ(lines[2], "발 생  라 인: load IM_SONG");
  EXPECT_EQ(lines[3], "행   번   호: -");
  // The second argument of keld::Error names the place and takes precedence over the step name.
  station->step("KELD.$$$", [] { throw keld::Error("x", "create_marker"); });
  EXPECT_TRUE(dialogs.shown[2].contains("발 생  라 인: create_marker\r"))
      << dialogs.shown[2].toStdString();
}

TEST_F(ErrorDialog, YesGoesOnNoQuits) {
  int after = 0;
  EXPECT_TRUE(station->step("ok", [&] { ++after; }));
  EXPECT_TRUE(dialogs.shown.isEmpty());
  EXPECT_FALSE(station->step("first", [] { throw std::runtime_error("x"); }));
  EXPECT_TRUE(station->step("second", [&] { ++after; }));
  // Two steps completed, "ok" and "second": the failure between them did not stop the later one.
  EXPECT_EQ(after, 2);

  dialogs.answer = false;
  EXPECT_THROW(station->step("third", [] { throw std::runtime_error("x"); }), keld::QuitNow);
  // A quit from an inner step passes through an outer one without a second dialog.
  const int before = int(dialogs.shown.size());
  // step must not treat QuitNow as an ordinary failure, or each enclosing step would ask the user
  // again.
  EXPECT_THROW(station->step("outer", [&] { throw keld::QuitNow{}; }), keld::QuitNow);
  EXPECT_EQ(dialogs.shown.size(), before);
}

TEST(ErrorNumber, TheNumbersClerksKnow) {
  using K = xbase::Error::Kind;
  struct Case {
    K kind;
    int number;
  };
  for (const Case& k :
       {Case{K::Io, 1}, Case{K::Format, 15}, Case{K::Locked, 109}, Case{K::InUse, 108},
        Case{K::NoField, 47}, Case{K::BadValue, 9}, Case{K::Usage, 1098}}) {
    EXPECT_EQ(keld::error_number(xbase::Error(k.kind, "m")), k.number) << int(k.kind);
  }
  // Errors that do not come from the table engine share 1098 with the engine's Usage kind.
  EXPECT_EQ(keld::error_number(keld::Error("m")), 1098);
  EXPECT_EQ(keld::error_number(std::runtime_error("m")), 1098);
}

}  // namespace
