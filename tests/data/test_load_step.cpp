// The console's load step: the day's files made from their templates on the first start of a
// date, every table of the plan opened in its area, and the folder prefixes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/station_fixture.h"
#include "core/paths.h"
#include "core/station.h"
#include "data/layouts.h"
#include "data/load_step.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

namespace fs = std::filesystem;
using xbase::Table;

// The areas the load step opens, each under the alias of the plan.
const std::set<int> kLoadAreas = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 17, 18, 19, 26};

// Puts a date into a stored name of the plan: the placeholder is 8 characters long, so
// "YE<yymmdd>.DBF" with "261226" becomes "YE261226.DBF". A name without the placeholder comes back
// unchanged, so callers can pass the name of any table.
std::string day_table(std::string stored, const std::string& ymd) {
  const auto at = stored.find("<yymmdd>");
  if (at != std::string::npos) stored.replace(at, 8, ymd);
  return stored;
}

// Every file of a folder whose name is not one of the given ones (left-over temporary files).
std::vector<std::string> strays(const fs::path& folder, const std::set<std::string>& expected) {
  // Names are compared exactly, letter case included, so the expected set must spell them as they
  // stand on disk. An empty result means that the folder holds nothing unexpected; an expected
  // file that is absent is not reported here.
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (!expected.count(e.path().filename().string())) out.push_back(e.path().filename().string());
  }
  return out;
}

// Fixture for a station on a plant without demo rows. The base class supplies the station, its
// clock, dialogs and status line, which the tests set before the load step and read after it.
class LoadStep : public keldtest::StationTest {
 protected:
  // Collects CODE in the table's current order and leaves the table at its end, so a caller that
  // needs a record must position it again.
  std::vector<long long> codes(Table& t) {
    std::vector<long long> out;
    for (t.go_top(); !t.eof(); t.skip()) out.push_back(t.integer("CODE"));
    return out;
  }
};

TEST_F(LoadStep, FirstStartOfADateCreatesTheDayFiles) {
  // Rows left in the templates must not reach a new day.
  open("SODBF\\SONGJANG.DBF").append({{"CONO", 9}, {"SAHO", "old"}});
  open("YEDBF\\YEJUNG.DBF").append({{"CODE", 7}, {"SAHO", "old"}, {"YE", 6}});
  open("MDBF\\MDESIGN.DBF").append({{"CODE", 1001}});

  // Errors inside the load step are shown as dialogs and do not always reach the caller as an
  // exception. A quiet return therefore proves little by itself, and the tests also look at
  // dialogs.shown.
  keld::load_step(*station);
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();

  // The fixture's clock stands on 2026-12-26, which gives the six digits 261226 used in all the
  // names below.
  const keld::DayFiles& f = station->state.day_files;
  EXPECT_EQ(f.lcymd, "261226");
  EXPECT_EQ(f.lcYJfname, "yedbf\\YE261226.DBF");
  EXPECT_EQ(f.lcSJfname, "sodbf\\SO261226.DBF");
  EXPECT_EQ(f.lcSEfname, "sedbf\\SE261226.TXT");

  Table schedule = open("yedbf\\YE261226.DBF");
  // The only row is the seed row made for a new day: CODE 1 with the other checked fields blank or
  // zero. The template row with CODE 7 and YE 6 would show up here if the rows were copied along
  // with the structure.
  ASSERT_EQ(schedule.reccount(), 1u);
  schedule.go(1);
  EXPECT_FALSE(schedule.deleted());
  EXPECT_EQ(schedule.integer("CODE"), 1);
  EXPECT_EQ(xbase::trim(schedule.text("SAHO")), "");
  EXPECT_TRUE(schedule.num("YE").is_zero());
  EXPECT_EQ(schedule.fields().size(), keld::data::yejung_layout().size());

  // Only the schedule gets a seed row; the other day files start with no record at all.
  for (const char* empty : {"sodbf\\SO261226.DBF", "wadbf\\WA261226.DBF", "MDBF\\MD261226.DBF"}) {
    EXPECT_EQ(open(empty).reccount(), 0u) << empty;
  }
  // The templates stay as they were.
  EXPECT_EQ(open("SODBF\\SONGJANG.DBF").reccount(), 1u);
  EXPECT_EQ(open("YEDBF\\YEJUNG.DBF").reccount(), 1u);
  // No temporary file is left beside a day file.
  EXPECT_EQ(strays(plant / "yedbf",
                   {"YEJUNG.DBF", "YE261226.DBF", "IM_YEJUNG.DBF", "o_yejung.dbf", "wap_keld.dbf"}),
            std::vector<std::string>{});
}

TEST_F(LoadStep, DayNamesFollowTheClockDate) {
  // The clock is moved after the station was built, so this also shows that the date is read when
  // the load step runs and not when the station is constructed.
  clock.at = QDateTime(QDate(2027, 1, 5), QTime(6, 30));
  keld::load_step(*station);
  EXPECT_EQ(station->state.day_files.lcymd, "270105");
  EXPECT_EQ(station->state.day_files.lcYJfname, "yedbf\\YE270105.DBF");
  EXPECT_EQ(open("yedbf\\YE270105.DBF").reccount(), 1u);
  // No file may appear for the date the fixture's clock had before.
  EXPECT_FALSE(fs::exists(path_of("yedbf\\YE261226.DBF")));
}

// Forms the names alone, on a station built by hand, without opening a table. The cases cover a
// year end and the year 2000, where year, month and day all need their leading zeros: 2000-01-01
// gives "000101".
TEST(FormDayNames, NamesOfADate) {
  keldtest::TempFolder tmp;
  keld::SilentDialogs d;
  keld::MemoryStatusLine s;
  keldtest::FixedClock c;
  // The station is given pointers to the dialogs, status line and clock. They are declared before
  // it, so they are destroyed after it.
  keld::Station station(tmp.path(), {}, {&d, &s, &c});
  struct Case {
    xbase::Date date;
    const char *ymd, *ye, *so, *se;
  };
  for (const Case& k : {Case{{2014, 12, 31},
                             "141231",
                             "yedbf\\YE141231.DBF",
                             "sodbf\\SO141231.DBF",
                             "sedbf\\SE141231.TXT"},
                        Case{{2000, 1, 1},
                             "000101",
                             "yedbf\\YE000101.DBF",
                             "sodbf\\SO000101.DBF",
                             "sedbf\\SE000101.TXT"}}) {
    keld::form_day_names(station, k.date);
    EXPECT_EQ(station.state.day_files.lcymd, k.ymd);
    EXPECT_EQ(station.state.day_files.lcYJfname, k.ye);
    EXPECT_EQ(station.state.day_files.lcSJfname, k.so);
    EXPECT_EQ(station.state.day_files.lcSEfname, k.se);
  }
}

TEST_F(LoadStep, EveryTableOfThePlanIsOpenInItsArea) {
  keld::load_step(*station);
  // The plan's at_load entries are compared with the list written out in this test, so a change to
  // the plan must be made in both places.
  std::set<int> planned;
  for (const auto& p : keld::data::work_area_plan()) {
    if (p.at_load) planned.insert(p.area);
  }
  EXPECT_EQ(planned, kLoadAreas);
  for (int area : kLoadAreas) {
    SCOPED_TRACE(area);
    const keld::data::AreaPlan* p = keld::data::find_area(area);
    ASSERT_NE(p, nullptr);
    // This has to hold before the area is used below, so the test stops here if the table was not
    // opened.
    ASSERT_TRUE(station->areas.used(area));
    // Aliases are compared in upper case because their spelling may differ between the plan and
    // the open area; looking the area up by the plan's alias must lead back to the same number.
    EXPECT_EQ(xbase::upper(station->areas.alias_of(area)), xbase::upper(p->alias));
    EXPECT_EQ(station->areas.area_of(p->alias), area);
    Table& t = station->areas.at(area);
    EXPECT_EQ(t.mode(), xbase::Mode::Shared);
    // Compares the files themselves and not their path texts, so a different spelling of the same
    // path still matches.
    EXPECT_TRUE(fs::equivalent(t.path(), path_of(day_table(p->table, "261226")))) << t.path();
  }
  // The other direction: of the areas 1 to 99, none outside the list may be in use after the load.
  for (int area = 1; area <= 99; ++area) {
    EXPECT_EQ(station->areas.used(area), kLoadAreas.count(area) == 1) << area;
  }
  // The load step ends with the schedule's area selected, whatever it opened last.
  EXPECT_EQ(station->areas.selected(), 10);
  EXPECT_EQ(status.caption_, QString("레미콘 출하관리 시스템."));
}

TEST_F(LoadStep, ScheduleHasItsFiveOrdersAndNoneIsSet) {
  keld::load_step(*station);
  Table& schedule = station->areas.at(10);
  // Checked before the loop, since each set_order below changes the current order.
  EXPECT_EQ(schedule.order(), "");
  for (const char* order : {"A_IDX", "B_IDX", "C_IDX", "D_IDX", "E_IDX"}) {
    EXPECT_NO_THROW(schedule.set_order(order)) << order;
  }
  // An unknown order throws, which is what gives the loop above its meaning: an order that was not
  // built would fail there.
  EXPECT_THROW(schedule.set_order("F_IDX"), xbase::Error);
}

TEST_F(LoadStep, SecondStartKeepsTheDayAndAddsNoSeedRow) {
  keld::load_step(*station);
  // Each of the four day files gets one row, so a second start that made any of them anew would
  // lose it. The schedule already holds its seed row with CODE 1, hence the codes 1 and 2 below.
  station->areas.at(10).append({{"CODE", 2}, {"YE", 12}});
  station->areas.at(4).append({{"CONO", 1}, {"CODE", 2}});
  station->areas.at(19).append({{"CNO", "0101"}});
  station->areas.at(26).append({{"CODE", 1001}});

  // Another start on the same day, while the first station still runs.
  auto second = new_station();
  keld::load_step(*second);
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
  // A third row or a second 1 would mean that the seed row was added again; a lone 1 would mean
  // that the file was replaced.
  EXPECT_EQ(codes(second->areas.at(10)), (std::vector<long long>{1, 2}));
  EXPECT_EQ(second->areas.at(4).reccount(), 1u);
  EXPECT_EQ(second->areas.at(19).reccount(), 1u);
  EXPECT_EQ(second->areas.at(26).reccount(), 1u);
  // The console opens again in the same run.
  keld::load_step(*second);
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
  EXPECT_EQ(codes(second->areas.at(10)), (std::vector<long long>{1, 2}));

  // And a restart of the first one.
  station.reset();
  // The first station is destroyed by the reset before the new one is built. A plain assignment
  // would build the new one while the old one still had its tables open.
  station = new_station();
  keld::load_step(*station);
  EXPECT_EQ(codes(station->areas.at(10)), (std::vector<long long>{1, 2}));
}

TEST_F(LoadStep, WorkingCopyOfTheTicketsStartsEmpty) {
  {
    // The inner block closes the test's own handle before the load step has to empty this file.
    Table copy = open("SODBF\\IM_SONG.DBF");
    copy.append({{"CONO", 1}});
    copy.append({{"CONO", 2}});
  }
  keld::load_step(*station);
  Table copy = open("SODBF\\IM_SONG.DBF");
  EXPECT_EQ(copy.reccount(), 0u);
  // The rows are gone but the table still has the full ticket structure.
  EXPECT_EQ(copy.fields().size(), keld::data::songjang_layout().size());
  EXPECT_EQ(open("SEDBF\\IM_SONG.DBF").reccount(), 0u);
}

TEST_F(LoadStep, MissingTemplateShowsTheErrorAndYesGoesOn) {
  fs::remove(path_of("SODBF\\SONGJANG.DBF"));
  // The dialogs answer yes unless a test changes that, so the load goes on past the failed step.
  keld::load_step(*station);
  ASSERT_FALSE(dialogs.shown.isEmpty());
  // One failure may lead to several dialogs, so it is enough that one of them names the failing
  // step; each must still carry the error title before the bar.
  bool named = false;
  for (const QString& s : dialogs.shown) {
    EXPECT_TRUE(s.startsWith("에러 발생|")) << s.toStdString();
    named = named || s.contains("프로그램이름: load songjang\r");
  }
  EXPECT_TRUE(named) << dialogs.shown.join("\n").toStdString();
  EXPECT_FALSE(fs::exists(path_of("sodbf\\SO261226.DBF")));
  EXPECT_FALSE(station->areas.used(4));
  for (int area : kLoadAreas) {
    // Area 4 holds the day's tickets, whose file could not be made. Every other area of the load
    // must be open in spite of that.
    EXPECT_EQ(station->areas.used(area), area != 4) << area;
  }
  EXPECT_EQ(station->areas.selected(), 10);
}

TEST_F(LoadStep, NoInTheErrorDialogStopsTheLoad) {
  fs::remove(path_of("SODBF\\SONGJANG.DBF"));
  dialogs.answer = false;
  // The answer no leaves the load step through QuitNow at the first dialog. The areas show where
  // it stopped: the schedule in area 10 was already open, while area 5 comes after the tickets and
  // was never reached.
  EXPECT_THROW(keld::load_step(*station), keld::QuitNow);
  EXPECT_EQ(dialogs.shown.size(), 1);
  EXPECT_TRUE(station->areas.used(10));
  EXPECT_FALSE(station->areas.used(5));
}

TEST_F(LoadStep, DayFileHeldExclusivelyElsewhere) {
  // The day file is made first so that there is something to lock. With both flags true it starts
  // without the template's rows and with one seed row.
  keld::create_day_file(*station, "YEDBF\\YEJUNG.DBF", "yedbf\\YE261226.DBF", true, true);
  // The table must stay alive until the load step has returned, because its exclusive hold is what
  // makes the shared open of area 10 fail.
  Table held = open("yedbf\\YE261226.DBF", xbase::Mode::Exclusive);
  keld::load_step(*station);
  ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.shown.join("\n").toStdString();
  EXPECT_TRUE(dialogs.shown[0].startsWith("에러 발생|이 상  번 호: 108\r"));
  EXPECT_FALSE(station->areas.used(10));
  // The failure costs only the schedule's area; the load continues and opens the tickets.
  EXPECT_TRUE(station->areas.used(4));
}

TEST_F(LoadStep, SetsTheStartStateOfTheConsole) {
  keld::AppState& s = station->state;
  // Each value set here differs from the start value expected below, so every check proves that
  // the load step wrote the field. For example, batch goes from 3 to 1 and PRT_CHK from 0 to 1.
  s.unit_state.BP1_SELE = 0;
  s.unit_state.BP2_SELE = 1;
  s.unit_state.BP1_ON = 1;
  s.unit_state.batch_count1 = 4;
  s.unit_state.bInSong2 = true;
  s.unit_state.batch = 3;
  s.picker_protocol.HEAD = 2;
  s.picker_protocol.MOLTAL_IP = 1;
  s.issue_modes.재발행 = 1;
  s.issue_modes.송장입력수정 = 1;
  s.print_settings.송장인쇄 = 0;
  s.print_settings.PRT_CHK = 0;
  s.day_files.working_day_fresh = true;
  keld::load_step(*station);
  EXPECT_EQ(s.unit_state.BP1_SELE, 1);
  EXPECT_EQ(s.unit_state.BP2_SELE, 0);
  EXPECT_EQ(s.unit_state.BP1_ON, 0);
  EXPECT_EQ(s.unit_state.batch_count1, 0);
  EXPECT_FALSE(s.unit_state.bInSong2);
  EXPECT_EQ(s.unit_state.batch, 1);
  EXPECT_EQ(s.picker_protocol.HEAD, 0);
  EXPECT_EQ(s.picker_protocol.MOLTAL_IP, 0);
  EXPECT_EQ(s.issue_modes.재발행, 0);
  EXPECT_EQ(s.issue_modes.송장입력수정, 0);
  EXPECT_EQ(s.print_settings.송장인쇄, 1);
  EXPECT_EQ(s.print_settings.PRT_CHK, 1);
  EXPECT_FALSE(s.day_files.working_day_fresh);
  // Empty masters: the pickers stand on no row.
  EXPECT_EQ(s.grid_cursors.car_RECNO, 0u);
  EXPECT_EQ(s.grid_cursors.hyu_RECNO, 0u);
}

class LoadStepDemo : public keldtest::StationTest {
 protected:
  // The flag asks for the demo masters. With rows in them the pickers start on record 1, where the
  // empty masters of LoadStep leave them on 0.
  LoadStepDemo() : StationTest(true) {}
};

TEST_F(LoadStepDemo, PickersStartOnTheFirstRecordOfTheirMasters) {
  keld::load_step(*station);
  EXPECT_EQ(station->state.grid_cursors.car_RECNO, 1u);
  EXPECT_EQ(station->state.grid_cursors.b_RECNO, 1u);
  EXPECT_EQ(station->state.grid_cursors.hyu_RECNO, 1u);
}

TEST(FolderPrefix, LocalDiskLooksAtTheSharedDrive) {
  struct Case {
    const char *working, *sha_d, *def_dir, *prefix;
  };
  // The prefix is the shared drive, a backslash, the default folder and "TARVO\", so "G:" with
  // "DATA\" gives "G:\DATA\TARVO\". The default folder must bring its own closing backslash. The
  // prefix applies when "C:" stands anywhere in the working path, as in "/mnt/C:/plant"; a folder
  // called C without the colon gives an empty prefix.
  for (const Case& k :
       {Case{"C:\\KELD", "G:", "", "G:\\TARVO\\"},
        Case{"C:\\KELD", "G:", "DATA\\", "G:\\DATA\\TARVO\\"},
        Case{"/mnt/C:/plant", "H:", "A\\B\\", "H:\\A\\B\\TARVO\\"},
        Case{"D:\\TARVO", "G:", "DATA\\", ""}, Case{"/srv/plant", "G:", "DATA\\", ""},
        Case{"/srv/C/plant", "G:", "", ""}}) {
    EXPECT_EQ(keld::folder_prefix(k.working, k.sha_d, k.def_dir), k.prefix) << k.working;
  }
}

TEST_F(LoadStep, PrefixesAreEmptyOutsideTheLocalDisk) {
  // A shared drive is configured on purpose: the prefixes must stay empty because of the working
  // folder, not for want of settings.
  station->state.station_config.SHA_D = "H:";
  station->state.station_config.Def_dir = "DATA\\";
  keld::load_step(*station);
  EXPECT_EQ(station->state.day_files.PATH_YEDBF, "");
  EXPECT_EQ(station->state.day_files.PATH_SODBF, "");
}

class LoadStepOnDriveC : public keldtest::StationTest {
 protected:
  // The second argument is the working folder the station reports. The files still live in the
  // temporary plant folder, as the last check of the test shows.
  LoadStepOnDriveC() : StationTest(false, "C:/KELD") {}
};

TEST_F(LoadStepOnDriveC, PrefixesPointAtThePlantFolderOfTheSharedDrive) {
  station->state.station_config.SHA_D = "H:";
  station->state.station_config.Def_dir = "DATA\\";
  keld::load_step(*station);
  EXPECT_EQ(station->state.day_files.PATH_YEDBF, "H:\\DATA\\TARVO\\");
  EXPECT_EQ(station->state.day_files.PATH_SODBF, "H:\\DATA\\TARVO\\");
  // The day files themselves stay in the working folder.
  EXPECT_TRUE(fs::exists(plant / "yedbf" / "YE261226.DBF"));
}

class CreateDayFile : public keldtest::StationTest {};

TEST_F(CreateDayFile, CreatesOnceAndThenLeavesTheFileAlone) {
  EXPECT_TRUE(
      keld::create_day_file(*station, "YEDBF\\YEJUNG.DBF", "yedbf\\YE261226.DBF", true, true));
  // The temporary table closes at the end of this statement, before the second call looks at the
  // file.
  open("yedbf\\YE261226.DBF").append({{"CODE", 5}});
  EXPECT_FALSE(
      keld::create_day_file(*station, "YEDBF\\YEJUNG.DBF", "yedbf\\YE261226.DBF", true, true));
  Table t = open("yedbf\\YE261226.DBF");
  // The seed row and the appended one. The second call returned false and neither emptied the file
  // nor added another seed row.
  EXPECT_EQ(t.reccount(), 2u);
}

TEST_F(CreateDayFile, WithoutEmptyingTheTemplateRowsAreKept) {
  // With both flags false the day file is a plain copy of the template: this row arrives and no
  // seed row is added.
  open("YEDBF\\YEJUNG.DBF").append({{"CODE", 3}});
  EXPECT_TRUE(
      keld::create_day_file(*station, "YEDBF\\YEJUNG.DBF", "yedbf\\YE261227.DBF", false, false));
  Table t = open("yedbf\\YE261227.DBF");
  ASSERT_EQ(t.reccount(), 1u);
  t.go(1);
  EXPECT_EQ(t.integer("CODE"), 3);
}

TEST_F(CreateDayFile, MissingTemplateThrowsAndLeavesNothing) {
  fs::remove(path_of("WADBF\\WATOR.DBF"));
  EXPECT_ANY_THROW(
      keld::create_day_file(*station, "WADBF\\WATOR.DBF", "wadbf\\WA261226.DBF", true, false));
  // The exception reaches the caller here, and a half-made or temporary file must not stay behind.
  EXPECT_EQ(strays(plant / "wadbf", {"IM_WATOR.DBF"}), std::vector<std::string>{});
}

// Two stations starting on a new date at the same moment: both go on, one of them made the
// file, and the schedule holds one seed row.
TEST_F(CreateDayFile, TwoProcessesOnTheSameNewDate) {
  // The two processes may miss each other in a single try, so the race is run twelve times, each
  // round on a date of its own, 2027-03-01 to 2027-03-12, whose file does not exist yet.
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const xbase::Date day = xbase::Date{2027, 3, 1}.add_days(round);
    const std::string name = keld::Paths::day_file(keld::DayFile::Schedule, day);
    // The pipe is a starting gate. Both children block in read until every write end is closed, so
    // each child must close the write end it inherited, and the parent closes its own only after
    // both forks.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t kids[2];
    for (pid_t& kid : kids) {
      kid = ::fork();
      ASSERT_GE(kid, 0);
      if (kid == 0) {
        ::close(gate[1]);
        char c;
        (void)::read(gate[0], &c, 1);  // released when the parent closes its end
        // The exit code carries the result to the parent: 1 made the file, 0 found it made, 2
        // threw an exception.
        int code = 3;
        try {
          // The child builds its own station rather than using the one inherited through fork. It
          // leaves by _exit, so it never runs the fixture's cleanup, which belongs to the parent.
          auto own = new_station();
          code = keld::create_day_file(*own, "YEDBF\\YEJUNG.DBF", name, true, true) ? 1 : 0;
        } catch (...) {
          code = 2;
        }
        ::_exit(code);
      }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    int created = 0;
    for (pid_t kid : kids) {
      int status_code = 0;
      ASSERT_EQ(::waitpid(kid, &status_code, 0), kid);
      ASSERT_TRUE(WIFEXITED(status_code));
      const int code = WEXITSTATUS(status_code);
      EXPECT_TRUE(code == 0 || code == 1) << "child failed with " << code;
      created += code == 1;
    }
    EXPECT_EQ(created, 1) << "exactly one station made " << name;
    Table t = open(name);
    // Exactly one row: the process that lost the race must not add a second seed row.
    ASSERT_EQ(t.reccount(), 1u);
    t.go(1);
    EXPECT_EQ(t.integer("CODE"), 1);
  }
  std::set<std::string> expected = {"YEJUNG.DBF", "IM_YEJUNG.DBF", "o_yejung.dbf", "wap_keld.dbf"};
  // The day files of all rounds are allowed beside the templates; anything else in the folder is a
  // left-over of the race.
  for (int round = 0; round < kRounds; ++round) {
    expected.insert(fs::path(station->resolve_table(keld::Paths::day_file(
                                 keld::DayFile::Schedule, xbase::Date{2027, 3, 1}.add_days(round))))
                        .filename()
                        .string());
  }
  EXPECT_EQ(strays(plant / "yedbf", expected), std::vector<std::string>{});
}

}  // namespace
