#include "office/office_maintenance.h"

#include <QString>
#include <filesystem>
#include <system_error>

#include "core/config.h"
#include "core/services.h"
#include "core/station.h"
#include "office/office_load.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace keld::office {

namespace fs = std::filesystem;

namespace {

// work is 1 while the maintenance runs, also when it ends by an error; the table it opened is
// closed and the area selected before is selected again.
class MaintenanceScope {
 public:
  explicit MaintenanceScope(Station& s) : s_(s), selected_(s.areas.selected()) {
    s_.state.work = 1;
  }
  ~MaintenanceScope() {
    s_.areas.close(kMaintenanceArea);
    s_.areas.select(selected_);
    s_.state.work = 0;
  }
  MaintenanceScope(const MaintenanceScope&) = delete;
  MaintenanceScope& operator=(const MaintenanceScope&) = delete;
  int selected() const { return selected_; }

 private:
  Station& s_;
  int selected_;
};

fs::path real(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  if (ec) return {};
  // A folder named with a trailing separator ends in an empty component.
  if (!r.empty() && r.filename().empty()) r = r.parent_path();
  return r;
}

// Links are followed, so a link inside a folder that leads elsewhere does not count as inside.
bool inside(const fs::path& folder, const fs::path& file) {
  const fs::path root = real(folder), f = real(file);
  if (root.empty() || f.empty()) return false;
  auto r = root.begin();
  auto p = f.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == f.end() || *r != *p) return false;
  }
  return p != f.end();
}

QString shown(const std::string& file) { return QString::fromStdString(file); }

// The table opened exclusively in the maintenance area; nullptr when another station holds it,
// or this one in another work area, after telling the clerk.
xbase::Table* open_exclusive(Station& station, const std::string& file, const std::string& alias) {
  try {
    return &station.areas.open(kMaintenanceArea, file, alias, xbase::Mode::Exclusive);
  } catch (const xbase::Error& e) {
    if (e.kind() != xbase::Error::Kind::InUse) throw;
    station.dialogs().ok(QString(), shown(file) + "\r사용중인 화일이라 단독으로 열 수 없습니다.",
                         Dialogs::Icon::Exclamation);
    return nullptr;
  }
}

std::string alias_of(const std::string& file) { return fs::path(file).stem().string(); }

}  // namespace

bool settings_line_shown(bool shows_station_text, const std::string& station_text,
                         const std::string& settings_line) {
  return shows_station_text && station_text.compare(0, settings_line.size(), settings_line) == 0;
}

bool office_settings_maintenance(Station& station, const MaintenanceWindows& w) {
  MaintenanceScope scope(station);
  xbase::Table* etc =
      open_exclusive(station, station.resolve_table("madbf\\etc.dbf"), std::string("etc"));
  if (!etc) return false;
  if (w.browse) w.browse("etc");
  // The record as the clerk left it; the print mode and the controls it governs wait for the
  // next start.
  etc->go_top();
  read_etc_settings(*etc, station.state.station_config);
  return true;
}

std::string office_table_maintenance(Station& station, const MaintenanceWindows& w) {
  MaintenanceScope scope(station);
  station.dialogs().ok(QString(), QString::number(scope.selected()), Dialogs::Icon::None);
  const std::string file = w.choose_table ? w.choose_table() : std::string();
  if (file.empty()) return {};
  const fs::path plant = station.resolve(plant_prefix(station));
  if (!inside(station.working_folder(), file) && !inside(plant, file)) {
    station.dialogs().ok(QString(),
                         shown(file) + "\r작업 폴더와 공장 폴더 밖의 화일은 열 수 없습니다.",
                         Dialogs::Icon::Exclamation);
    return {};
  }
  xbase::Table* t = open_exclusive(station, file, alias_of(file));
  if (!t) return {};
  if (w.show_structure) w.show_structure(*t);
  t->go_top();
  if (w.browse) w.browse("maintenance");
  return file;
}

}  // namespace keld::office
