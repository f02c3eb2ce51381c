/*
 * Opens one mix-design set as a browse window, holds the caller while it is edited, and closes the
 * set afterwards. The order is fixed: the set is opened before the window is built on it, exec
 * blocks until the window closes, and only then is the set closed.
 */
#include "records/ui/mdesign_editor.h"

#include "core/areas.h"
#include "core/station.h"
#include "records/mdesign_sets.h"

namespace keld::records {

std::unique_ptr<TableBrowse> make_set_editor(Station& station, int digit, bool plant,
                                             QWidget* parent) {
  const SetColumns cols = open_set_for_editing(station, digit, plant);
  std::vector<BrowseColumn> columns;
  for (const SetColumn& c : cols.columns) {
    columns.push_back({c.field, QString::fromStdString(c.header), c.width});
  }
  auto browse = std::make_unique<TableBrowse>(station, area::kSet,
                                              QString::fromStdString(set_editor_title(digit)),
                                              std::move(columns), "mdesign", parent);
  browse->setObjectName("mixbrow");
  // The plant shows the menu bar while its sets are edited; the office's editor has none.
  if (plant) browse->show_menu_bar();
  return browse;
}

namespace {
void run_editor(Station& station, int digit, bool plant, QWidget* parent) {
  std::unique_ptr<TableBrowse> browse;
  // Opening the set and building the window form one step, so a failure in either returns here
  // with no window to run.
  if (!station.step(plant ? "mixbrow2" : "mixbrow1",
                    [&] { browse = make_set_editor(station, digit, plant, parent); })) {
    return;
  }
  browse->exec();
  // Destroys the window before close_set_editing, so no browse is left on the area when its set
  // closes.
  browse.reset();
  station.step(plant ? "mixbrow2 close" : "mixbrow1 close", [&] { close_set_editing(station); });
}
}  // namespace

void mixbrow2(Station& station, int digit, QWidget* parent) {
  run_editor(station, digit, true, parent);
}

void mixbrow1(Station& station, int digit, QWidget* parent) {
  run_editor(station, digit, false, parent);
}

}  // namespace keld::records
