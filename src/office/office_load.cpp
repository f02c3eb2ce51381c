/*
 * Builds the plant folder's name from the station configuration, explains in Korean why it cannot
 * be reached, and opens the shared tables in their work areas. office_load_step() fills day_files
 * first, because its later steps build the names of today's schedule and ticket files from them.
 * Each table opens in a step of its own.
 */
#include "office/office_load.h"

#include <filesystem>

#include "core/areas.h"
#include "core/paths.h"
#include "core/station.h"
#include "data/layouts.h"
#include "data/load_step.h"
#include "records/station_set.h"
#include "xbase/table.h"

namespace keld::office {

// Def_dir must bring its own trailing backslash: "G:" and "data\" give "G:\data\TARVO\". The
// result ends in one too, so callers append table names directly.
std::string plant_prefix(const Station& station) {
  const StationConfig& c = station.state.station_config;
  return c.SHA_D + "\\" + c.Def_dir + "TARVO\\";
}

std::string plant_folder_problem(const Station& station) {
  const std::string stored = plant_prefix(station);
  const StationConfig& c = station.state.station_config;
  const std::string letter = c.SHA_D.empty() ? std::string("G") : c.SHA_D.substr(0, 1);
  const auto settings = [&](const std::string& drive_folder) {
    return "\r이 폴더를 가리키는 설정: config.kel 의 공유 드라이브 " + c.SHA_D + " 와 폴더 \"" +
           c.Def_dir + "\", keld.ini 의 [drives] " + letter + "=" + drive_folder +
           " (그 폴더 안의 " + c.Def_dir + "TARVO 가 출하 자료 폴더이거나 그 링크여야 합니다).";
  };
  std::filesystem::path where;
  bool masters = false;
  std::error_code ec;
  try {
    where = station.paths().resolve(stored);
    masters = std::filesystem::exists(station.resolve_table(stored + "MADBF\\GER"), ec);
  } catch (const std::exception&) {
    // Without a drive mapping there is no folder to show, so the [drives] entry has nothing after
    // its equals sign.
    return "출하 자료 폴더 " + stored + " 의 드라이브가 설정되어 있지 않습니다." + settings("");
  }
  // The drive's folder: above TARVO and the folders of Def_dir.
  std::filesystem::path drive = where.parent_path();
  // One level up per backslash: "data\" climbs one folder more than an empty Def_dir.
  for (char ch : c.Def_dir) {
    if (ch == '\\') drive = drive.parent_path();
  }
  // The folder alone is not enough: an empty mount point would pass, so the GER table must be
  // there too.
  if (std::filesystem::is_directory(where, ec) && masters) return {};
  return "출하 자료 폴더 " + stored + " (" + where.string() + ") 를 찾을 수 없습니다." +
         settings(drive.string());
}

void office_load_step(Station& station, int& EXT_CNT) {
  AppState& s = station.state;
  // Read once, so lcymd and both file names agree even when the load runs past midnight.
  const xbase::Date today = station.today();
  s.reset_load(today);
  EXT_CNT = 3;
  const std::string plant = plant_prefix(station);
  s.day_files.PATH_YEDBF = plant + "yedbf\\";
  s.day_files.PATH_SODBF = plant + "sodbf\\";
  s.day_files.lcymd = today.yymmdd();
  // Names without folder: the schedule work forms day files as folder plus name.
  s.day_files.lcYJfname = "YE" + today.yymmdd() + ".DBF";
  s.day_files.lcSJfname = "SO" + today.yymmdd() + ".DBF";

  auto open = [&](int area, const std::string& name, const std::string& alias) {
    station.areas.close(area);
    station.areas.open(area, station.resolve_table(name), alias);
  };
  for (int area = 1; area <= 12; ++area) {
    // These two get today's day files further down instead of the plan's tables.
    if (area == area::kTicket || area == area::kSchedule) continue;
    const data::AreaPlan* p = data::find_area(area);
    if (!p) continue;
    station.step("office " + p->alias, [&] { open(area, plant + p->table, p->alias); });
  }
  // The file has to exist before it is opened, and the orders are added to the table already open
  // in that area.
  station.step("office VEMA_YEJUNG", [&] {
    create_day_file(station, plant + "YEDBF\\YEJUNG.DBF",
                    s.day_files.PATH_YEDBF + s.day_files.lcYJfname, true, false);
    open(area::kSchedule, s.day_files.PATH_YEDBF + s.day_files.lcYJfname, "VEMA_YEJUNG");
    add_schedule_orders(station, area::kSchedule);
  });
  // Same order as for the schedule, without orders to add.
  station.step("office VEMA_SONG", [&] {
    create_day_file(station, plant + "SODBF\\SONGJANG.DBF",
                    s.day_files.PATH_SODBF + s.day_files.lcSJfname, true, false);
    open(area::kTicket, s.day_files.PATH_SODBF + s.day_files.lcSJfname, "VEMA_SONG");
  });
  station.step("office SONG3_PRT",
               [&] { open(area::kTicketBuf3, "SODBF\\SONG3_PRT", "SONG3_PRT"); });
  // The station's own active set, as the plant console opens it.
  records::open_station_set(station);
}

}  // namespace keld::office
