#pragma once
// The office console's hidden maintenance, opened from the maker's label: the station settings
// edited in place, or any table of the plant or working folder shown and edited. `work` is 1
// while it runs, so the 30-second refresh leaves the console alone, and the selected work area is
// the same afterwards.
#include <functional>
#include <string>

namespace xbase {
class Table;
}

namespace keld {
class Station;
}

namespace keld::office {

// Where the maintenance keeps the table it works on.
constexpr int kMaintenanceArea = 62;

struct MaintenanceWindows {
  // The file chooser for a table: the chosen file, "" when cancelled.
  std::function<std::string()> choose_table;
  // The table's fields, read only.
  std::function<void(const xbase::Table&)> show_structure;
  // The editable browse over kMaintenanceArea; returns when the window closes. layout_key names
  // the browse's remembered layout.
  std::function<void(const std::string& layout_key)> browse;
};

// True when the right-click edits the station settings: the label shows the station text, and
// that text begins with the maker's line of the second telephone number (all UTF-8).
bool settings_line_shown(bool shows_station_text, const std::string& station_text,
                         const std::string& settings_line);

// madbf\etc.dbf opened exclusively and browsed; when the window closes the settings are read
// again from its first record (the print mode stays as the start read it). False when the table
// could not be had (the message was shown).
bool office_settings_maintenance(Station& station, const MaintenanceWindows& w);

// The selected work area's number shown, a table chosen, its structure shown, then browsed, all
// on the table opened exclusively. A file outside the plant and working folders is refused, as is
// a table another station holds. Returns the file worked on ("" when none).
std::string office_table_maintenance(Station& station, const MaintenanceWindows& w);

}  // namespace keld::office
