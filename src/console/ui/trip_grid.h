#pragma once
// The console's per-truck trip grid Grid2 ("차량별  현황") with its zoom button Command9: trips
// and m3 of every truck of the working day, the truck used last highlighted.
#include <QAbstractTableModel>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/truck_trips.h"

namespace keld {
class Station;
}  // namespace keld

namespace keld::console {

class tarvo;

class TripModel : public QAbstractTableModel {
 public:
  explicit TripModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  void set_rows(std::vector<TruckTrips> rows);
  const std::vector<TruckTrips>& rows() const { return rows_; }
  void set_highlighted(int row);  // -1: none
  int highlighted() const { return highlighted_; }
  void set_sorted_column(int column);  // 0 "코드", 1 "기사명", -1 none
  int sorted_column() const { return sorted_; }

  int rowCount(const QModelIndex& = {}) const override { return int(rows_.size()); }
  int columnCount(const QModelIndex& = {}) const override { return kTripColumns; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

 private:
  std::vector<TruckTrips> rows_;
  int highlighted_ = -1;
  int sorted_ = -1;
};

class TripGrid : public QWidget {
 public:
  TripGrid(Station& station, QWidget* parent = nullptr);

  // The re-query: the day's tickets counted again, the truck ccno made the current and
  // highlighted row when the list has it.
  void requery();
  // Highlights truck `ccno` when the list has it (the queue grids call this for a truck entered
  // into a slot); otherwise the highlight stays where it was.
  void highlight_truck(std::string_view ccno);
  // Command9: the grid taller by the zoom step with its frame, and back.
  void toggle_zoom();
  bool zoomed() const { return applied_step_ > 0; }

  // The per-truck ticket window for the truck of the grid's current row (right-click on a code).
  std::function<void(const std::string& cno)> open_truck_window;
  // The truck master's management screen (double-click on the area's caption).
  std::function<void()> open_truck_manager;

  QTableView* Grid2;
  TripModel* model;
  QPushButton* Command9;
  QFrame* Shape4 = nullptr;  // the caption bar over the grid, with Label10
  QLabel* Label10 = nullptr;
  int zoom_step = 390;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void row_changed(int row);
  void header_clicked(int section);
  void place();

  Station& station_;
  int applied_step_ = 0;
};

// Puts the trip grid into the console's Grid2 region (the frame it grows with) and queries it.
TripGrid* install_trip_grid(tarvo& console, Station& station);

}  // namespace keld::console
