/*
 * Brings the station to its working state for the day: it names the day's files, creates those
 * that do not exist from their templates, and opens the tables in their fixed work areas.
 * load_step() runs the whole sequence and shares its results through station.state and
 * station.areas. Names come first, then each day file is created before its area is opened.
 * day_files_problem() reads the same state afterwards to tell whether the schedule and ticket
 * files can be written.
 */
#include "data/load_step.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/areas.h"
#include "core/paths.h"
#include "core/station.h"
#include "core/temp_files.h"
#include "data/layouts.h"
#include "data/queue_slots.h"
#include "xbase/table.h"

namespace keld {

namespace fs = std::filesystem;

// Gives a prefix only when the working folder contains "C:" in either case; otherwise it is empty.
// Def_dir runs straight into "TARVO\", so a separator between the two has to be part of Def_dir.
std::string folder_prefix(const std::string& working, const std::string& SHA_D,
                          const std::string& Def_dir) {
  std::string upper;
  for (char c : working) upper.push_back(char(std::toupper(static_cast<unsigned char>(c))));
  if (upper.find("C:") == std::string::npos) return {};
  return SHA_D + "\\" + Def_dir + "TARVO\\";
}

// Only fills in names and touches no file. load_step() and day_files_problem() both rely on them,
// so it must run before the day files are created or opened.
void form_day_names(Station& station, const xbase::Date& day) {
  auto& f = station.state.day_files;
  f.lcymd = day.yymmdd();
  f.lcYJfname = Paths::day_file(DayFile::Schedule, day);
  f.lcSJfname = Paths::day_file(DayFile::Tickets, day);
  f.lcSEfname = Paths::day_file(DayFile::DayLog, day);
}

// Returns true only when this call put the file in place, and false when the day's file already
// exists, which is then left untouched. seed has an effect only together with empty: it appends
// one row with CODE 1.
bool create_day_file(Station& station, const std::string& template_name,
                     const std::string& day_name, bool empty, bool seed) {
  const fs::path target = station.paths().resolve(day_name);
  if (fs::exists(target)) return false;
  const fs::path tmpl = station.paths().resolve(template_name);
  // The copy is prepared under another name so that no station can open a half-made day file. It
  // has to be on the target's file system, because neither a hard link nor a rename crosses one.
  const fs::path temp = temp_beside(target);
  fs::copy_file(tmpl, temp, fs::copy_options::overwrite_existing);
  try {
    if (empty) {
      // The table lives only in this block, so it is gone before the file is linked under its
      // final name.
      xbase::Table t = xbase::Table::open(station.session, temp.string(), xbase::Mode::Exclusive);
      t.zap();
      if (seed) t.append({{"CODE", 1}});
    }
    // The finished file is put in place only when no other station got there first: a hard
    // link, or on a share that cannot link, a rename that refuses to replace.
    std::error_code ec;
    bool created = false;
    fs::create_hard_link(temp, target, ec);
    if (!ec) {
      created = true;
    } else if (ec != std::errc::file_exists) {
      if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        // Neither branch taken means the target appeared meanwhile: created stays false and the
        // other station's file stands.
        created = true;
      } else if (errno != EEXIST) {
        // errno is saved first because removing the temporary file may change it.
        const int err = errno;
        fs::remove(temp, ec);
        throw Error("cannot put the day file in place: " + std::string(std::strerror(err)),
                    target.string());
      }
    }
    // After a link this removes the second name of the same file; after a rename there is nothing
    // left to remove, which is no error.
    fs::remove(temp, ec);
    return created;
  } catch (...) {
    std::error_code ec;
    fs::remove(temp, ec);
    throw;
  }
}

// The area must already be open, so load_step() calls this right after opening area 10.
void add_schedule_orders(Station& station, int area) {
  xbase::Table& t = station.areas.at(area);
  t.add_field_order("A_IDX", "CODE");
  t.add_field_order("B_IDX", "SCODE");
  t.add_field_order("C_IDX", "SAHO");
  t.add_field_order("D_IDX", "BCODE");
  t.add_field_order("E_IDX", "BHAP");
  t.set_order("");
}

void load_step(Station& station) {
  AppState& s = station.state;
  StatusLine& status = station.status();
  // The date is taken once, so all the day names agree even if midnight passes during the load.
  const xbase::Date today = station.today();
  s.reset_load(today);

  const std::string working = station.working_folder().string();
  s.day_files.PATH_YEDBF = folder_prefix(working, s.station_config.SHA_D, s.station_config.Def_dir);
  s.day_files.PATH_SODBF = s.day_files.PATH_YEDBF;
  form_day_names(station, today);
  const std::string ymd = s.day_files.lcymd;
  const std::string water = Paths::day_file(DayFile::Water, today);
  const std::string mixlog = Paths::day_file(DayFile::MixLog, today);

  // Closing the area first lets the load step run again on a station whose tables are already
  // open.
  auto open = [&](int area, const std::string& name, const std::string& alias) {
    station.areas.close(area);
    station.areas.open(area, station.resolve_table(name), alias);
  };
  // The caption is set before the work starts, so it names the step in progress.
  auto stage = [&](const char* caption, const char* where, const std::function<void()>& fn) {
    status.set_caption(QString::fromUtf8(caption));
    station.step(where, fn);
  };

  stage("1호기입력 초기화 작업중", "load CH_IP1", [&] { open(1, "MADBF\\CH_IP1", "CH_IP1"); });
  stage("2호기입력 초기화 작업중", "load CH_IP2", [&] { open(2, "MADBF\\CH_IP2", "CH_IP2"); });
  // This and the next step work on the load queues, so they come after areas 1 and 2 are opened.
  station.step("load printed flags", [&] { data::load_printed_flags(station); });
  station.step("queue unit digits", [&] { data::reset_blank_unit_digits(station); });
  // The schedule is the one day file that starts with a seeded row; tickets, water and mix log
  // start empty.
  stage("예정 자료 초기화 작업중", "load yejung",
        [&] { create_day_file(station, "YEDBF\\YEJUNG.DBF", s.day_files.lcYJfname, true, true); });
  stage("금일 예정 자료 초기화 작업중", "load KELD_YEJUNG", [&] {
    open(10, s.day_files.lcYJfname, "KELD_YEJUNG");
    add_schedule_orders(station, 10);
  });
  stage("송장 자료 초기화 작업중", "load songjang", [&] {
    create_day_file(station, "SODBF\\SONGJANG.DBF", s.day_files.lcSJfname, true, false);
  });
  stage("금일 송장 자료 초기화 작업중", "load KELD_SONG",
        [&] { open(4, s.day_files.lcSJfname, "KELD_SONG"); });
  stage("물차 자료 초기화 작업중", "load wator",
        [&] { create_day_file(station, "WADBF\\WATOR.DBF", water, true, false); });
  stage("배합 자료 초기화 작업중", "load mj_data", [&] {
    create_day_file(station, "MDBF\\MDESIGN.DBF", mixlog, true, false);
    open(26, mixlog, "mj_data");
  });
  stage("금일 물차 자료 초기화 작업중", "load KELD_WATOR", [&] { open(19, water, "KELD_WATOR"); });
  stage("차량 자료 초기화 작업중", "load IM_CAR", [&] {
    open(5, "MADBF\\CARNO", "IM_CAR");
    // An empty table is at its end right after opening, and 0 then stands for no current record.
    // The mix and site cursors below follow the same rule.
    s.grid_cursors.car_RECNO = station.areas.at(5).eof() ? 0 : station.areas.at(5).recno();
  });
  stage("규격 자료 초기화 작업중", "load IM_BAEHAP", [&] {
    open(6, "MADBF\\BAEHAP", "IM_BAEHAP");
    s.grid_cursors.b_RECNO = station.areas.at(6).eof() ? 0 : station.areas.at(6).recno();
  });
  stage("거래처 자료 초기화 작업중", "load IM_GER", [&] { open(7, "MADBF\\GER", "IM_GER"); });
  stage("현장 자료 초기화 작업중", "load IM_HYUN", [&] {
    open(8, "MADBF\\HYUN", "IM_HYUN");
    s.grid_cursors.hyu_RECNO = station.areas.at(8).eof() ? 0 : station.areas.at(8).recno();
  });
  stage("기초 자료 초기화 작업중", "load HOCHING", [&] { open(9, "MADBF\\HOCHING", "HOCHING"); });
  stage("골재 자료 초기화 작업중", "load GOL", [&] { open(11, "MADBF\\GOLJAE", "GOL"); });
  stage("시멘트 자료 초기화 작업중", "load SIMENT", [&] { open(12, "MADBF\\SIMENT", "SIMENT"); });
  stage("1호기 송장인쇄 자료 초기화 작업중", "load SONG_PRT",
        [&] { open(14, "SODBF\\SONG_PRT", "SONG_PRT"); });
  stage("2호기 송장인쇄 자료 초기화 작업중", "load SONG2_PRT",
        [&] { open(17, "SODBF\\SONG2_PRT", "SONG2_PRT"); });
  stage("임의 송장인쇄 자료 초기화 작업중", "load SONG3_PRT",
        [&] { open(18, "SODBF\\SONG3_PRT", "SONG3_PRT"); });
  // Unlike a day file, this scratch table is replaced on every load. The rename swaps in the
  // complete copy in one move.
  station.step("load IM_SONG", [&] {
    const fs::path from = station.paths().resolve_table("SEDBF\\IM_SONG.DBF");
    const fs::path to = station.paths().resolve_table("SODBF\\IM_SONG.DBF");
    const fs::path temp = temp_beside(to);
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing);
    fs::rename(temp, to);
  });
  status.set_caption("레미콘 출하관리 시스템.");
  // Opening the other tables came after the schedule, so it is selected explicitly as the current
  // area at the end.
  station.areas.select(10);
  (void)ymd;
}

// Returns the message for the first problem found, schedule before tickets, or an empty string
// when both are open and writable. A table that is not open has no path to show, so the stored
// name is used instead.
std::string day_files_problem(Station& station) {
  const auto& f = station.state.day_files;
  const std::pair<int, std::string> days[] = {{area::kSchedule, f.lcYJfname},
                                              {area::kTicket, f.lcSJfname}};
  for (const auto& [area, name] : days) {
    const xbase::Table* t = station.areas.find(area);
    if (!t) return name + ": 금일 자료 파일을 열지 못했습니다";
    if (t->read_only()) return t->path() + ": 읽기 전용이라 금일 자료를 쓸 수 없습니다";
  }
  return {};
}

}  // namespace keld
