// The working-day switch: the day's file names and files, what a switch leaves on the start-up
// day, typed dates.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/station_fixture.h"
#include "console/day_switch.h"
#include "console/schedule.h"
#include "core/config.h"
#include "core/console_interface.h"
#include "core/paths.h"
#include "core/station.h"
#include "data/load_step.h"
#include "plantlink/queues.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;
using xbase::Date;
using xbase::Table;

// Records recounts in a log owned by the test, so their place among other logged events can be
// checked. Sends are dropped, and every key check is answered with 1.
class EventConsole : public keld::ConsoleInterface {
 public:
  // The log is held by reference and must outlive the console; hooks can write to the same vector,
  // which gives one common order of events.
  explicit EventConsole(std::vector<std::string>& log) : log_(log) {}
  void tot_yejung() override { log_.push_back("recount"); }
  void data_send(int) override {}
  int key_chk(std::string_view, int) override { return 1; }

 private:
  std::vector<std::string>& log_;
};

class DaySwitch : public keldtest::StationTest {
 protected:
  // The clock is set before today() is read, so pass and load step both start on 2014-12-31 at
  // 9:00 unless a test gives another date. Dialogs from this setup are cleared last, so a test
  // counts only its own.
  explicit DaySwitch(QDate start = QDate(2014, 12, 31)) {
    clock.at = QDateTime(start, QTime(9, 0));
    const Date today = station->today();
    station->state.reset_pass(today, "", "");
    keld::load_step(*station);
    dialogs.shown.clear();
  }

  keld::DayFiles& files() { return station->state.day_files; }
  // Gives the bare file name, so expectations don't depend on where the test plant's folder lies.
  // The area must be open.
  std::string area_file(int area) {
    return fs::path(station->areas.at(area).path()).filename().string();
  }
  bool exists(const std::string& stored) { return fs::exists(station->paths().resolve(stored)); }
  // A day file made beforehand by another station, with rows in it.
  void make_day(const Date& d, int tickets, int schedule_rows) {
    // copy_file throws if the target exists, so this works only for a day that has no files yet,
    // not for the start-up day.
    fs::copy_file(station->paths().resolve("sodbf\\SONGJANG.DBF"),
                  station->paths().resolve(keld::Paths::day_file(keld::DayFile::Tickets, d)));
    fs::copy_file(station->paths().resolve("yedbf\\YEJUNG.DBF"),
                  station->paths().resolve(keld::Paths::day_file(keld::DayFile::Schedule, d)));
    Table so = open(keld::Paths::day_file(keld::DayFile::Tickets, d));
    // Tickets are numbered from 1, so with tickets = 3 the last row has CONO 3.
    for (int i = 1; i <= tickets; ++i) so.append({{"CONO", i}, {"CNO", "0101"}});
    Table ye = open(keld::Paths::day_file(keld::DayFile::Schedule, d));
    for (int i = 1; i <= schedule_rows; ++i) ye.append({{"CODE", i}});
  }
};

TEST_F(DaySwitch, NextOnTheLastDayOfTheYearNamesTheNewYearsFilesAndPreviousComesBack) {
  // One step from 2014-12-31 changes day, month and year together; the names carry only two year
  // digits, hence 150101.
  const keld::console::DaySwitchResult r = keld::console::switch_working_day_by(*station, 1);
  EXPECT_EQ(files().yydate, "2015.01.01");
  EXPECT_EQ(files().lcYJfname, "yedbf\\YE150101.DBF");
  EXPECT_EQ(files().lcSJfname, "sodbf\\SO150101.DBF");
  EXPECT_TRUE(r.tickets_created && r.schedule_created);
  EXPECT_EQ(area_file(10), "YE150101.DBF");
  EXPECT_EQ(area_file(4), "SO150101.DBF");

  keld::console::switch_working_day_by(*station, -1);
  EXPECT_EQ(files().yydate, "2014.12.31");
  EXPECT_EQ(area_file(10), "YE141231.DBF");
  EXPECT_FALSE(files().working_day_fresh);  // the start-up day's files existed
}

TEST_F(DaySwitch, ADayWithoutFilesStartsEmptyAndItsFirstRowIsNumberOne) {
  keld::console::switch_working_day(*station, Date{2015, 3, 2});
  EXPECT_TRUE(exists("yedbf\\YE150302.DBF"));
  EXPECT_TRUE(exists("sodbf\\SO150302.DBF"));
  // The reference is taken after the switch, once area 10 holds the new day's table, and is used
  // again below to read the appended row.
  Table& ye = station->areas.at(10);
  EXPECT_EQ(ye.reccount(), 0u);  // no seed row
  EXPECT_EQ(station->areas.at(4).reccount(), 0u);
  EXPECT_EQ(station->areas.alias_of(10), "KELD_YEJUNG");
  EXPECT_EQ(station->areas.alias_of(4), "KELD_SONG");
  // An empty ticket file gives position 1, not 0.
  EXPECT_EQ(station->state.picker_protocol.SO_POS, 1u);
  EXPECT_TRUE(files().working_day_fresh);
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();

  station->state.station_config.YYEJUNG = "Y";
  station->state.work = 0;
  const std::uint32_t rec = keld::console::append_schedule_row(*station);
  // Stops the test here on 0, since go() below needs a real record number.
  ASSERT_NE(rec, 0u);
  ye.go(rec);
  EXPECT_EQ(ye.integer("CODE"), 1);
}

TEST_F(DaySwitch, ADayWhoseFilesExistIsOpenedAsItIs) {
  make_day(Date{2014, 12, 20}, 3, 2);
  const keld::console::DaySwitchResult r =
      keld::console::switch_working_day(*station, Date{2014, 12, 20});
  EXPECT_FALSE(r.tickets_created || r.schedule_created);
  EXPECT_FALSE(files().working_day_fresh);
  EXPECT_EQ(station->areas.at(10).reccount(), 2u);
  EXPECT_EQ(station->state.picker_protocol.SO_POS, 3u);  // the last ticket
  // The schedule's orders are there, none in force.
  Table& ye = station->areas.at(10);
  EXPECT_EQ(ye.order(), "");
  EXPECT_NO_THROW(ye.set_order("A_IDX"));
}

TEST_F(DaySwitch, TheStartUpDayKeepsItsLogWaterMixLogAndPickUpNames) {
  // A copy, not a reference: files() refers to the live state, which the switch overwrites.
  const keld::DayFiles before = files();
  const std::string water = area_file(19), mixlog = area_file(26);
  keld::console::switch_working_day(*station, Date{2015, 1, 5});
  EXPECT_EQ(files().lcymd, before.lcymd);
  EXPECT_EQ(files().lcSEfname, before.lcSEfname);
  EXPECT_EQ(area_file(19), water);
  EXPECT_EQ(area_file(26), mixlog);
  // The recount wrote the pick-up copies under the start-up day's names.
  EXPECT_TRUE(exists("imsi\\KELD\\so141231.DBF"));
  EXPECT_FALSE(exists("imsi\\KELD\\so150105.DBF"));

  // Back to the start-up day by typing: the same files as before the first switch.
  ASSERT_TRUE(keld::console::switch_to_typed_date(*station, "2014.12.31 예정작업중"));
  // The text typed after the ten characters of the date did not prevent the switch.
  EXPECT_EQ(files().lcYJfname, before.lcYJfname);
  EXPECT_EQ(files().lcSJfname, before.lcSJfname);
  EXPECT_EQ(area_file(10), "YE141231.DBF");
  EXPECT_EQ(area_file(4), "SO141231.DBF");
}

// A queued load finds its row by its code in the working day's schedule when it is issued: on
// another day that code is another order or none, so the day stays while such a load waits.
TEST_F(DaySwitch, TheDayStaysWhileAQueuedLoadWaitsForItsTicket) {
  namespace pl = keld::plantlink;
  // Each pass ends back on 2014.12.31 with its slot cleared, so unit 2 starts under the same
  // conditions as unit 1.
  for (int unit : {1, 2}) {
    SCOPED_TRACE(unit);
    pl::write_slot(*station, unit, 3, {{"CODE", 1}, {"CNO", "0106"}, {"LUBE", 6}});
    dialogs.shown.clear();
    const keld::console::DaySwitchResult r = keld::console::switch_working_day_by(*station, 1);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(files().yydate, "2014.12.31");
    EXPECT_EQ(area_file(10), "YE141231.DBF");
    EXPECT_EQ(area_file(4), "SO141231.DBF");
    // Can be checked only in the first pass: the permitted switch further down creates this file,
    // so it is already there for unit 2.
    if (unit == 1) {
      EXPECT_FALSE(exists("yedbf\\YE150101.DBF"));  // nothing made either
    }
    ASSERT_EQ(dialogs.shown.size(), 1);
    // The message names the unit and slot that hold the day, for example "2 호기 3 번" in the second
    // pass.
    EXPECT_EQ(dialogs.shown[0], "작업일자|" + QString::number(unit) +
                                    " 호기 3 번 생산 자료의 송장이 아직 발행되지 않았습니다.\r"
                                    "송장을 발행하거나 생산 자료를 삭제한 뒤 작업일자를 바꾸세요.");
    // Once its ticket is issued the load holds the day no longer.
    pl::set_printed(*station, unit, 3, true);
    EXPECT_FALSE(keld::console::switch_working_day_by(*station, 1).refused);
    EXPECT_EQ(files().yydate, "2015.01.01");
    // Steps back so that the next pass again tries to leave the start-up day.
    EXPECT_FALSE(keld::console::switch_working_day_by(*station, -1).refused);
    pl::clear_slot(*station, unit, 3);
  }
}

TEST_F(DaySwitch, ABadTypedDateIsRefusedAndChangesNothing) {
  // Covers an empty text, days and months that don't exist, missing zero padding, wrong or absent
  // separators, letters and a leading blank. 2114.12.31 would be named YE141231.DBF, the file
  // already open for the start-up day.
  const std::vector<std::string> bad = {"", "2015.02.30", "2015.2.3", "2015-01-01", "20150101",
                                        "abcd.ef.gh", "0000.01.01", "2015.13.01", " 2015.01.01",
                                        // the names' two year digits would give 2014 and 2099
                                        "2114.12.31", "1914.12.31", "1999.12.31", "2100.01.01"};
  for (const std::string& typed : bad) {
    dialogs.shown.clear();
    EXPECT_FALSE(keld::console::switch_to_typed_date(*station, typed)) << typed;
    EXPECT_EQ(dialogs.shown.size(), 1) << typed;
    EXPECT_EQ(files().yydate, "2014.12.31") << typed;
    EXPECT_EQ(area_file(10), "YE141231.DBF") << typed;
  }
  int day_files = 0;
  for (const auto& e : fs::directory_iterator(plant / "yedbf")) {
    // rfind with position 0 tests for a prefix, and the comparison adds 0 or 1. YEJUNG.DBF is not
    // counted, while a stray YE150101.DBF would be.
    day_files += e.path().filename().string().rfind("YE1", 0) == 0;
  }
  EXPECT_EQ(day_files, 1);  // only the start-up day's
}

TEST_F(DaySwitch, TheFirstAndLastYearsTheNamesHoldAreTaken) {
  // The order matters: the loop must end on 2099.12.31, because the step past the last year starts
  // from there.
  for (const char* typed : {"2000.01.01", "2099.12.31"}) {
    dialogs.shown.clear();
    EXPECT_TRUE(keld::console::switch_to_typed_date(*station, typed)) << typed;
    EXPECT_TRUE(dialogs.shown.isEmpty()) << typed;
    EXPECT_EQ(files().yydate, typed);
  }
  EXPECT_EQ(area_file(10), "YE991231.DBF");
  // A step past the last year is refused before anything changes.
  EXPECT_THROW(keld::console::switch_working_day_by(*station, 1), keld::Error);
  // The exception leaves both the date and the open schedule as they were.
  EXPECT_EQ(files().yydate, "2099.12.31");
  EXPECT_EQ(area_file(10), "YE991231.DBF");
}

TEST_F(DaySwitch, TheConsoleRecountsBetweenLettingGoOfTheGridAndSettingItUpAgain) {
  std::vector<std::string> log;
  EventConsole console(log);
  station->set_console(&console);
  keld::console::DaySwitchHooks hooks;
  hooks.detach_schedule = [&] {
    // The file name is read when the hook runs, so the log shows which day was open at that
    // moment. The used() test keeps at() from being called on a closed area.
    log.push_back("detach " + std::string(station->areas.used(10) ? area_file(10) : ""));
  };
  hooks.attach_schedule = [&] { log.push_back("attach " + area_file(10)); };
  keld::console::switch_working_day(*station, Date{2015, 1, 2}, hooks);
  // The console is local to this test while the station belongs to the fixture, so the pointer is
  // withdrawn before the console goes out of scope.
  station->set_console(nullptr);
  // Comparing the whole log also catches a second recount or a repeated hook. The old day is still
  // open at detach, and the new one is already open at attach.
  EXPECT_EQ(log,
            (std::vector<std::string>{"detach YE141231.DBF", "recount", "attach YE150102.DBF"}));
}

}  // namespace
