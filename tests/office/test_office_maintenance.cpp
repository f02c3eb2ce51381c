// The office console's hidden maintenance without windows: the station settings edited and read
// again, any table of the plant or working folder opened exclusively, the rest refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/areas.h"
#include "core/station.h"
#include "data/plant_folder.h"
#include "office/office_fixture.h"
#include "office/office_maintenance.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

namespace fs = std::filesystem;
using keld::office::kMaintenanceArea;

// Another station's hold on a file: its own session, so its locks are not ours.
struct OtherStation {
  // Declared before the table, so it is destroyed after it: the table closes while its session
  // still exists.
  xbase::Session session;
  // Optional because the table can only be opened in the constructor body, once the session has
  // been set up.
  std::optional<xbase::Table> table;
  explicit OtherStation(const fs::path& file) {
    session.lock_tries = 3;
    // The hold lasts exactly as long as this object. Tests end it by closing the scope the object
    // stands in, and an open that fails throws out of the constructor and fails the test.
    table.emplace(xbase::Table::open(session, file.string(), xbase::Mode::Exclusive));
  }
};

// What the windows saw while the maintenance ran.
struct Seen {
  // -1 means the browse callback never ran, which neither 0 nor 1, the values the tests compare,
  // could tell.
  int work = -1;
  int browses = 0;
  std::string layout;
  std::vector<std::string> structure;  // field names
  bool held_exclusively = false;
};

// Probes by trying a shared open from a session of its own. Only an InUse error counts as held;
// any other xbase error gives false, so a false answer alone does not prove that the file could be
// opened. A successful probe drops its table at once and leaves no hold behind.
bool exclusive_elsewhere(const std::string& file) {
  xbase::Session other;
  other.lock_tries = 3;
  try {
    xbase::Table::open(other, file, xbase::Mode::Shared);
    return false;
  } catch (const xbase::Error& e) {
    return e.kind() == xbase::Error::Kind::InUse;
  }
}

// Builds the callbacks that stand in for the windows. The station and the record of what was seen
// are captured by reference and must outlive the result. The chosen path and the typed values are
// copied, because the callbacks run after this function has returned and the default for typed is
// a temporary.
keld::office::MaintenanceWindows windows(keld::Station& station, Seen& seen, std::string chosen,
                                         const xbase::Assignments& typed = {}) {
  keld::office::MaintenanceWindows w;
  w.choose_table = [chosen] { return chosen; };
  w.show_structure = [&seen](const xbase::Table& t) {
    for (const xbase::FieldDef& f : t.fields()) seen.structure.push_back(f.name);
  };
  w.browse = [&station, &seen, typed](const std::string& key) {
    // Sampled here because the flag is back at 0 once the maintenance returns, so a check
    // afterwards could not see it raised.
    seen.work = station.state.work;
    ++seen.browses;
    seen.layout = key;
    xbase::Table& t = station.areas.at(kMaintenanceArea);
    // Probed while the maintenance area is still open. After the return the hold is gone again.
    seen.held_exclusively = exclusive_elsewhere(t.path());
    // The clerk types into the first record.
    if (!typed.empty()) {
      t.go_top();
      t.replace(typed);
    }
  };
  return w;
}

// The text has to begin with the whole line and the station text has to be the one shown. Words
// after the line do no harm, words before it do, and a text that differs only in its last digit is
// refused.
TEST(OfficeMaintenance, TheSettingsLineIsTheStationTextBeginningWithTheSecondNumber) {
  const std::string line = "별 솔 셈 틀   ☏ 02-000-0001";
  struct Case {
    bool station_text_shown;
    std::string text;
    bool settings;
  } cases[] = {
      {true, line, true},
      {true, line + " 본사", true},
      {false, line, false},                          // the label shows the maker's line
      {true, "별 솔 셈 틀   ☏ 02-000-0000", false},  // the first number
      {true, "한빛레미콘 " + line, false},           // not at the beginning
      {true, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keld::office::settings_line_shown(c.station_text_shown, c.text, line), c.settings)
        << c.text;
  }
}

TEST(OfficeMaintenance, TheSettingsAreReadAgainFromTheEditedRecordButThePrintMode) {
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  keld::StationConfig& c = station.state.station_config;
  // Together with the PRT_INI value typed below, this would reveal a print mode taken over from
  // the edited record.
  station.state.print_settings.prt_use = "1";
  // A copy, since c refers to the live settings that the call is about to change.
  const std::string prt_ini = c.prt_ini;
  // An area other than the maintenance one is selected, so the check at the end can show that the
  // selection was put back.
  station.areas.select(keld::area::kSchedule);
  Seen seen;
  // The blanks around NAME_TEL test the trimming, and the inner blank has to survive. COM_NAME and
  // SHA_NAME are typed empty to bring out their default values.
  const xbase::Assignments typed = {{"NAME_TEL", xbase::cp949("  새마을레미콘 02-777-1234  ")},
                                    {"EDIT1", std::string("E1")},
                                    {"YEJUNG", std::string("N")},
                                    {"DONG", std::string("Y")},
                                    {"FDRV_NAME", std::string("F")},
                                    {"SDRV_NAME", std::string("S")},
                                    {"F_DIR", std::string("FD")},
                                    {"S_DIR", std::string("SD")},
                                    {"COM_NAME", std::string("")},
                                    {"SHA_NAME", std::string("")},
                                    {"PRT_INI", std::string("DOS")}};
  EXPECT_TRUE(
      keld::office::office_settings_maintenance(station, windows(station, seen, "", typed)));

  EXPECT_EQ(seen.browses, 1);
  EXPECT_EQ(seen.layout, "etc");
  EXPECT_EQ(seen.work, 1);
  EXPECT_TRUE(seen.held_exclusively);
  EXPECT_EQ(c.nname_tel, xbase::cp949("새마을레미콘 02-777-1234"));
  EXPECT_EQ(xbase::trim(c.eedit1), "E1");
  EXPECT_EQ(c.YYEJUNG, "N");
  EXPECT_EQ(c.dDONG, "Y");
  EXPECT_EQ(xbase::trim(c.ffdrv_name), "F");
  EXPECT_EQ(xbase::trim(c.ssdrv_name), "S");
  EXPECT_EQ(xbase::trim(c.ff_dir), "FD");
  EXPECT_EQ(xbase::trim(c.ss_dir), "SD");
  // An empty COM_NAME or SHA_NAME does not reach the settings as empty: these fixed values take
  // its place.
  EXPECT_EQ(c.ccom_name, xbase::cp949("출하"));
  EXPECT_EQ(c.ssha_name, "C");
  // The print mode and the active set stay as the start read them.
  EXPECT_EQ(station.state.print_settings.prt_use, "1");
  EXPECT_EQ(c.prt_ini, prt_ini);

  EXPECT_EQ(station.state.work, 0);
  EXPECT_FALSE(station.areas.used(kMaintenanceArea));
  EXPECT_EQ(station.areas.selected(), keld::area::kSchedule);
  // Another session can open the settings table again, so the exclusive hold ended with the call.
  EXPECT_FALSE(exclusive_elsewhere(station.resolve_table("madbf\\etc.dbf")));
}

// The typed "X" would show up in nname_tel if the edit went ahead in spite of the other station's
// hold.
TEST(OfficeMaintenance, SettingsHeldByAnotherStationAreToldAndLeftAsTheyWere) {
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  const std::string before = station.state.station_config.nname_tel;
  OtherStation other(station.resolve_table("madbf\\etc.dbf"));
  Seen seen;
  EXPECT_FALSE(keld::office::office_settings_maintenance(
      station, windows(station, seen, "", {{"NAME_TEL", std::string("X")}})));
  EXPECT_EQ(seen.browses, 0);
  // Fatal on failure, because last() must not be called on an empty list.
  ASSERT_FALSE(o.dialogs.shown.isEmpty());
  EXPECT_TRUE(o.dialogs.shown.last().contains("사용중인 화일이라 단독으로 열 수 없습니다."));
  EXPECT_TRUE(o.dialogs.shown.last().contains("etc.dbf", Qt::CaseInsensitive));
  EXPECT_EQ(station.state.station_config.nname_tel, before);
  EXPECT_EQ(station.state.work, 0);
}

TEST(OfficeMaintenance, ATableOfThePlantOrTheOfficeIsShownAndBrowsedTheRestRefused) {
  keldtest::OfficePlant o("plant-a");  // the plant reached through the office's link
  keld::Station& station = o.station();
  const fs::path outside = o.root / "elsewhere";
  fs::create_directories(outside);
  xbase::Table::create((outside / "SECRET.DBF").string(), {xbase::C("NAME", 10)});
  // The link lies inside the office's folder but leads out of it, so a check of the path's
  // spelling alone would accept the table behind it. The case with two ".." steps tests the same
  // rule without a link.
  fs::create_directory_symlink(outside, o.office / "madbf" / "away");
  const std::string schedule = station.areas.at(keld::area::kSchedule).path();

  const std::string refused = "작업 폴더와 공장 폴더 밖의 화일은 열 수 없습니다.";
  const std::string in_use = "사용중인 화일이라 단독으로 열 수 없습니다.";
  struct Case {
    std::string chosen;
    bool opened;
    std::string message;  // "" when none but the area number
  } cases[] = {
      {(o.plant / "sdbf" / "PP.DBF").string(), true, ""},
      {(o.office / "share" / "TARVO" / "mdbf" / "mdesign5.dbf").string(), true, ""},
      {(o.office / "madbf" / "GOLJAE.DBF").string(), true, ""},
      {(outside / "SECRET.DBF").string(), false, refused},
      {(o.office / "madbf" / ".." / ".." / "elsewhere" / "SECRET.DBF").string(), false, refused},
      {(o.office / "madbf" / "away" / "SECRET.DBF").string(), false, refused},
      // Tables the console itself holds shared: the day's schedule, the truck master.
      {schedule, false, in_use},
      {(o.plant / "madbf" / "CARNO.DBF").string(), false, in_use},
      {"", false, ""},  // chooser cancelled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // Cleared for each case, so that first() and the count concern this call only.
    o.dialogs.shown.clear();
    station.areas.select(keld::area::kTicket);
    Seen seen;
    const std::string worked =
        keld::office::office_table_maintenance(station, windows(station, seen, c.chosen));
    // The selected area's number comes first.
    ASSERT_FALSE(o.dialogs.shown.isEmpty());
    EXPECT_EQ(o.dialogs.shown.first(), "|" + QString::number(keld::area::kTicket));
    if (c.opened) {
      EXPECT_EQ(worked, c.chosen);
      EXPECT_EQ(seen.browses, 1);
      EXPECT_EQ(seen.layout, "maintenance");
      EXPECT_EQ(seen.work, 1);
      EXPECT_TRUE(seen.held_exclusively);
      EXPECT_FALSE(seen.structure.empty());
      EXPECT_EQ(o.dialogs.shown.size(), 1);
    } else {
      // Refused, in use and cancelled all return the empty string. Only the message tells them
      // apart, and a cancelled chooser adds none.
      EXPECT_EQ(worked, "");
      EXPECT_EQ(seen.browses, 0);
      EXPECT_TRUE(seen.structure.empty());
      if (c.message.empty()) {
        EXPECT_EQ(o.dialogs.shown.size(), 1);
      } else {
        EXPECT_TRUE(o.dialogs.shown.last().contains(QString::fromStdString(c.message)))
            << o.dialogs.shown.last().toStdString();
      }
    }
    EXPECT_EQ(station.state.work, 0);
    EXPECT_FALSE(station.areas.used(kMaintenanceArea));
    EXPECT_EQ(station.areas.selected(), keld::area::kTicket);
  }
  // The console's own tables are as they were.
  EXPECT_EQ(station.areas.at(keld::area::kSchedule).path(), schedule);
}

TEST(OfficeMaintenance, ATableAnotherStationHoldsIsToldAndTheConsoleGoesOn) {
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  const fs::path carno = o.office / "madbf" / "CARNO.DBF";
  {
    // The block closes this table before OtherStation asks for the same file exclusively; a shared
    // hold left open here would make that fail.
    xbase::Session s;
    xbase::Table t = xbase::Table::open(s, carno.string(), xbase::Mode::Shared);
    t.append({{"CNO", std::string("0012")}, {"NAME", xbase::cp949("김기사")}});
  }
  Seen seen;
  {
    OtherStation other(carno);
    EXPECT_EQ(
        keld::office::office_table_maintenance(station, windows(station, seen, carno.string())),
        "");
    EXPECT_EQ(seen.browses, 0);
    ASSERT_FALSE(o.dialogs.shown.isEmpty());
    EXPECT_TRUE(o.dialogs.shown.last().contains("사용중인 화일이라 단독으로 열 수 없습니다."));
    EXPECT_EQ(station.state.work, 0);
  }
  // Once the other station lets go, the clerk's edit is written to the file.
  EXPECT_EQ(
      keld::office::office_table_maintenance(
          station, windows(station, seen, carno.string(), {{"NAME", xbase::cp949("박기사")}})),
      carno.string());
  // Read through a fresh session, so the name comes from the file and not from anything the
  // console keeps. The open also needs the console's exclusive hold to be gone.
  xbase::Session s;
  xbase::Table t = xbase::Table::open(s, carno.string(), xbase::Mode::Shared);
  t.go_top();
  EXPECT_EQ(xbase::utf8(xbase::trim(t.text("NAME"))), "박기사");
}

}  // namespace
