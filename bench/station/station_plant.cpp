/*
 * Builds the folder that a station benchmark runs in and reuses it on later runs.
 * make_station_plant compares a stamp file with the date and year count asked for; on a mismatch
 * it deletes the folder, creates plant, settings and server tables, writes yesterday, copies that
 * day backwards and fills today separately. The stamp is written last, so a build that threw part
 * way is made again next time. PanelLine opens a pseudo-terminal pair, and set_serial_device can
 * store its device path in the settings; that has to come after make_station_plant, because a
 * rebuild writes fresh settings.
 */
#include "station_plant.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/install_settings.h"
#include "core/paths.h"
#include "data/layouts.h"
#include "data/plant_folder.h"
#include "exchange/server_links.h"
#include "exchange/server_tables.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace keld::bench {

namespace fs = std::filesystem;

namespace {

void fill_day(const std::string& ye, const std::string& so, const xbase::Date& day, int rows,
              int tickets) {
  const std::string saho = xbase::cp949("대한건설(주)"), hyun = xbase::cp949("세종시 행복로 현장");
  xbase::Table::create(ye, data::yejung_layout());
  xbase::Table::create(so, data::songjang_layout());
  xbase::Session s;
  xbase::Table y = xbase::Table::open(s, ye, xbase::Mode::Exclusive);
  // CODE runs through 1 to 99 and repeats: row 1 gets 2, row 98 gets 99, row 99 gets 1 again.
  for (int i = 1; i <= rows; ++i) {
    y.append({{"CODE", i % 99 + 1},
              {"SCODE", "1000" + std::to_string(10 + i % 80)},
              {"SAHO", saho},
              {"HCODE", std::to_string(1000 + i)},
              {"HYUN", hyun},
              {"BCODE", "25210"},
              {"YE", 120},
              {"CH", 30},
              {"JAN", 90},
              {"NUGE", 5}});
  }
  xbase::Table t = xbase::Table::open(s, so, xbase::Mode::Exclusive);
  // Tickets use the same CODE formula as the rows above. Every 50th has CHEK 1, so 200 tickets
  // hold 4 of them and 1,500 hold 30.
  for (int i = 1; i <= tickets; ++i) {
    t.append({{"CONO", i},
              {"CODE", i % 99 + 1},
              {"SAHO", saho},
              {"HYUN", hyun},
              {"DATE", day},
              {"LUBE", xbase::Decimal::from_units(600, 2)},
              {"BNO", std::to_string(1 + i % 4)},
              {"CHEK", i % 50 == 0 ? 1 : 0},
              {"CNO", std::to_string(1000 + i % 60)},
              {"TIME", "0930"}});
  }
}

}  // namespace

StationPlant make_station_plant(const fs::path& dir, const xbase::Date& today, int years) {
  StationPlant plant{dir, today};
  const fs::path stamp = dir / "bench.stamp";
  std::ostringstream want;
  // The date is part of the stamp, so a run on another day rebuilds the folder. Any change to this
  // text does the same.
  want << "v2 " << today.dbf() << ' ' << years << '\n';
  {
    // A missing stamp reads as an empty string, which cannot equal the wanted text, so the build
    // goes ahead.
    std::ifstream in(stamp);
    std::stringstream have;
    have << in.rdbuf();
    if (have.str() == want.str()) return plant;
  }
  // Everything under dir goes, so the caller must pass a folder that holds nothing else worth
  // keeping.
  fs::remove_all(dir);
  data::create_plant(dir, true);
  InstallSettings settings;
  settings.server = exchange::embedded_defaults(QString::fromStdString(dir.string()));
  settings.pdf_folder = QString::fromStdString((dir / "pdf").string());
  fs::create_directories(dir / "pdf");
  write_install_settings(dir, settings);
  {
    exchange::ServerLinks links(settings.server);
    if (!exchange::sql_연결(links).ok) throw std::runtime_error("embedded server not available");
    exchange::create_server_tables(links);
  }
  std::ofstream(dir / "test.txt") << "";  // no update check

  Paths paths(dir);
  // History: one ordinary day written through the engine, copied to every earlier day.
  const xbase::Date first = today.add_days(-1);
  const fs::path ye0 = paths.day_path(DayFile::Schedule, first);
  const fs::path so0 = paths.day_path(DayFile::Tickets, first);
  fill_day(ye0.string(), so0.string(), first, 40, 200);
  // Starts at 2 because yesterday was written just above. With years = 1 the copies cover days 2
  // to 365 back, and their rows keep yesterday's DATE value.
  for (int back = 2; back <= 365 * years; ++back) {
    const xbase::Date day = today.add_days(-back);
    fs::copy_file(ye0, paths.day_path(DayFile::Schedule, day),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(so0, paths.day_path(DayFile::Tickets, day), fs::copy_options::overwrite_existing);
  }
  fill_day(paths.day_path(DayFile::Schedule, today).string(),
           paths.day_path(DayFile::Tickets, today).string(), today, plant.busy_schedule_rows,
           plant.busy_tickets);
  std::ofstream(stamp) << want.str();
  return plant;
}

PanelLine::PanelLine() {
  // O_NOCTTY keeps the terminal from becoming the process's controlling one, and O_CLOEXEC keeps
  // it out of programs the benchmark starts. The other end can be opened only after grantpt and
  // unlockpt.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  // ptsname returns a static buffer that a later call overwrites, so the name is copied into the
  // string.
  device_ = ::ptsname(master_);
}

PanelLine::~PanelLine() {
  if (master_ >= 0) ::close(master_);
}

// Reads all the settings and writes them back, so the entries other than port 1 keep their values.
void set_serial_device(const fs::path& plant, const std::string& device) {
  InstallSettings s = read_install_settings(plant);
  s.serial_devices[1] = QString::fromStdString(device);
  write_install_settings(plant, s);
}

}  // namespace keld::bench
