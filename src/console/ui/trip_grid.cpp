/*
 * Shows one row per truck of the day and paints the highlighted row and the sorted column through
 * the model, since the view's own selection is off. requery() loads the rows, restores the
 * highlight from the saved row number, then moves it to the truck in ccno if that is listed. A
 * move to another row and a call to highlight_truck() both end in row_changed(), which sets the
 * model's highlight and the shared NO_RECNO together. NO_RECNO counts from 1, model rows from 0.
 */
#include "console/ui/trip_grid.h"

#include <QColor>
#include <QContextMenuEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "console/ui/tarvo_form.h"
#include "core/station.h"
#include "xbase/codepage.h"

namespace keld::console {

namespace {
const QColor kHighlight(240, 208, 48);
const QColor kRow(40, 148, 255);
const QColor kSortedColumn(255, 255, 0);
constexpr int kButtonHeight = 22;
}  // namespace

// The reset drops the view's current index but not highlighted_, so requery() has to set the
// highlight again right afterwards.
void TripModel::set_rows(std::vector<TruckTrips> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void TripModel::set_highlighted(int row) {
  if (row == highlighted_) return;
  highlighted_ = row;
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kTripColumns - 1));
}

// Only columns 0 and 1 are repainted, because header_clicked() passes no other column.
void TripModel::set_sorted_column(int column) {
  sorted_ = column;
  emit headerDataChanged(Qt::Horizontal, 0, kTripColumns - 1);
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 1));
}

QVariant TripModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TruckTrips& r = rows_[std::size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(xbase::utf8(trip_cell_text(r, index.column())));
    case Qt::BackgroundRole:
      // The highlight outranks the sorted column: with row 2 highlighted and column 1 sorted, cell
      // (0, 1) is yellow, cell (2, 1) has the highlight colour and cell (0, 0) the plain row
      // colour.
      if (index.column() == sorted_ && index.row() != highlighted_) return kSortedColumn;
      return index.row() == highlighted_ ? kHighlight : kRow;
    case Qt::FontRole:
      if (index.column() == sorted_) {
        QFont f;
        f.setBold(true);
        return f;
      }
      return {};
    case Qt::TextAlignmentRole:
      return index.column() >= 2 ? int(Qt::AlignRight | Qt::AlignVCenter)
                                 : int(Qt::AlignLeft | Qt::AlignVCenter);
  }
  return {};
}

QVariant TripModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(trip_header(section));
  if (section == sorted_) {
    if (role == Qt::ForegroundRole) return QColor(Qt::red);
    if (role == Qt::FontRole) {
      QFont f;
      f.setBold(true);
      return f;
    }
  }
  return {};
}

// ------------------------------------------------------------------ grid

TripGrid::TripGrid(Station& station, QWidget* parent) : QWidget(parent), station_(station) {
  setObjectName("TripGrid");
  Grid2 = new QTableView(this);
  Grid2->setObjectName("Grid2");
  model = new TripModel(Grid2);
  Grid2->setModel(model);
  Grid2->setToolTip("헤더를 클릭하면 그 순으로 정렬됩니다.");
  Grid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid2->setSelectionMode(QAbstractItemView::NoSelection);
  Grid2->verticalHeader()->hide();
  Grid2->verticalHeader()->setDefaultSectionSize(18);
  Grid2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Grid2->horizontalHeader()->setSectionsClickable(true);
  static const int widths[kTripColumns] = {44, 74, 48, 58};
  for (int c = 0; c < kTripColumns; ++c) Grid2->setColumnWidth(c, widths[c]);
  // Mouse presses on cells arrive at the viewport, not at the view, so the filter has to sit
  // there.
  Grid2->viewport()->installEventFilter(this);
  // setModel() gives the view a new selection model, so this connection has to come after it.
  connect(Grid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& cur) { row_changed(cur.row()); });
  connect(Grid2, &QTableView::doubleClicked, this, [this](const QModelIndex&) { requery(); });
  connect(Grid2->horizontalHeader(), &QHeaderView::sectionClicked, this, &TripGrid::header_clicked);

  Command9 = new QPushButton("확대", this);
  Command9->setObjectName("Command9");
  Command9->setToolTip("자료를 많이 보이게함");
  connect(Command9, &QPushButton::clicked, this, &TripGrid::toggle_zoom);
  place();
}

// A widget 200 high gives the grid 178 and puts the button at y 178; below 22 the grid's height
// stops at 0.
void TripGrid::place() {
  // The button stands directly below the grid, at the grid's left edge.
  Grid2->setGeometry(0, 0, width(), std::max(0, height() - kButtonHeight));
  Command9->setGeometry(0, Grid2->height(), 60, kButtonHeight);
}

void TripGrid::resizeEvent(QResizeEvent*) { place(); }

void TripGrid::requery() {
  std::vector<TruckTrips> rows;
  // A failed query leaves the old rows, highlight and cursor as they were.
  if (!station_.step("Grid2 requery", [&] { rows = query_truck_trips(station_); })) return;
  model->set_rows(std::move(rows));
  // NO_RECNO 3 gives row 2; 0 gives -1, no highlight, as does a number past the end of a list that
  // became shorter.
  const int keep = int(station_.state.grid_cursors.NO_RECNO) - 1;
  model->set_highlighted(keep < model->rowCount() ? keep : -1);
  highlight_truck(station_.state.unit_state.ccno);
}

void TripGrid::highlight_truck(std::string_view ccno) {
  const int row = find_truck_row(model->rows(), ccno);
  if (row < 0) return;
  Grid2->setCurrentIndex(model->index(row, 0));
  // setCurrentIndex() signals only when the row changes, so this direct call is what sets the
  // highlight and NO_RECNO when the truck's row was current already.
  row_changed(row);
  Grid2->scrollTo(model->index(row, 0));
}

void TripGrid::row_changed(int row) {
  if (row < 0) return;
  station_.state.grid_cursors.NO_RECNO = std::uint32_t(row + 1);
  model->set_highlighted(row);
  const QModelIndex cur = Grid2->currentIndex();
  // A move within the same row raises no currentRowChanged, so going back to column 0 does not
  // call row_changed() again.
  if (cur.isValid() && cur.column() != 0) Grid2->setCurrentIndex(model->index(row, 0));
}

void TripGrid::header_clicked(int section) {
  if (section > 1) return;
  // A failed reorder leaves the previous header mark in place.
  if (!station_.step("Grid2 header", [&] {
        order_truck_master(station_, section == 0 ? TruckOrder::Code : TruckOrder::Name);
      })) {
    return;
  }
  model->set_sorted_column(section);
}

void TripGrid::toggle_zoom() {
  QWidget* frame = parentWidget();  // Container6: the region the grid stands in
  if (applied_step_ == 0) {
    int step = zoom_step;
    // The console is of a fixed size: the frame grows only as far as its window reaches.
    if (frame && frame->parentWidget()) {
      // For a frame at y 100 with height 200 in a parent 600 high, room is 300 and a zoom_step of
      // 390 is cut to 300; without room the click does nothing.
      const int room = frame->parentWidget()->height() - (frame->y() + frame->height());
      step = std::max(0, std::min(step, room));
    }
    if (step == 0) return;
    // The step really applied is kept, because shrinking has to take back that amount and not
    // zoom_step.
    applied_step_ = step;
    if (frame) {
      frame->resize(frame->width(), frame->height() + step);
      // Grown, it covers the controls below it whole, also beside the button.
      frame->setAutoFillBackground(true);
      frame->raise();
    }
    // A frame with a layout resizes the grid by itself, so the grid is resized by hand only
    // without one.
    if (!frame || frame->layout() == nullptr) resize(width(), height() + step);
    Command9->setText("축소");
  } else {
    const int step = applied_step_;
    applied_step_ = 0;
    if (frame) {
      frame->resize(frame->width(), frame->height() - step);
      // Back at its place, the buttons beside this one show through again.
      frame->setAutoFillBackground(false);
      frame->lower();
    }
    if (!frame || frame->layout() == nullptr) resize(width(), height() - step);
    Command9->setText("확대");
  }
}

bool TripGrid::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == Shape4 || watched == Label10) && event->type() == QEvent::MouseButtonDblClick) {
    if (open_truck_manager) open_truck_manager();
    return true;
  }
  if (watched == Grid2->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::RightButton) {
      const QModelIndex at = Grid2->indexAt(me->position().toPoint());
      if (at.isValid() && at.column() == 0) {
        // The row is made current before the window opens, so the highlight and NO_RECNO already
        // stand on this truck when the callback runs.
        Grid2->setCurrentIndex(model->index(at.row(), 0));
        if (open_truck_window) open_truck_window(model->rows()[std::size_t(at.row())].cno);
      }
      // Right presses on other columns or on empty space are swallowed too, so they do not move
      // the current cell.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

TripGrid* install_trip_grid(tarvo& console, Station& station) {
  QFrame* frame = console.region("Grid2");
  auto* grid = new TripGrid(station, frame);
  // The grid follows its frame when the zoom grows it.
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  grid->Shape4 = new QFrame(frame);
  grid->Shape4->setObjectName("Shape4");
  grid->Shape4->setFrameShape(QFrame::StyledPanel);
  grid->Shape4->setFixedHeight(20);
  grid->Label10 = new QLabel("차량별  현황", grid->Shape4);
  grid->Label10->setObjectName("Label10");
  grid->Label10->setAlignment(Qt::AlignCenter);
  auto* bar = new QHBoxLayout(grid->Shape4);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->addWidget(grid->Label10);
  // The label fills the bar, so double-clicks land on it; the filter is on both to cover the bar's
  // border as well.
  grid->Shape4->installEventFilter(grid);
  grid->Label10->installEventFilter(grid);
  layout->addWidget(grid->Shape4);
  layout->addWidget(grid);
  grid->requery();
  return grid;
}

}  // namespace keld::console
