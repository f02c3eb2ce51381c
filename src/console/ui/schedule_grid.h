#pragma once
// The console's schedule grid Grid3: the day's schedule (work area 10) in its physical order, the
// edit and restore boxes, the move buttons and the hidden renumbering box. The rules live in
// console/schedule.h; this file turns keys and clicks into them and draws the result.
#include <QAbstractTableModel>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/schedule.h"
#include "core/picker_interface.h"
#include "core/station.h"
#include "core/ui/action_grid.h"
#include "core/ui/enter_delegate.h"
#include "core/ui/shown_rows_model.h"
#include "xbase/decimal.h"
#include "xbase/table.h"

namespace keld {
class Station;
}  // namespace keld

namespace keld::console {

class tarvo;

// One shown row of the schedule.
struct ScheduleRow {
  std::uint32_t recno = 0;
  bool deleted = false;
  std::array<std::string, kScheduleColumns + 1> cells;  // as shown, CP949
  std::string scode;
  xbase::Decimal jan;
  bool operator==(const ScheduleRow& o) const {
    return recno == o.recno && deleted == o.deleted && cells == o.cells && scode == o.scode &&
           jan == o.jan;
  }
  static ScheduleRow read(const xbase::Table& t);
};

// Model column c is the grid's column c (1 "No" .. 17 "차량현황"); column 0 is the deletion mark.
class ScheduleModel : public ShownRowsModel<ScheduleRow> {
 public:
  ScheduleModel(Station& station, QObject* parent = nullptr);

  // Re-reads the rows the deleted switch lets through. Rows that did not change are not signalled,
  // so an open editor keeps what the clerk is typing.
  void reload() override;
  std::uint32_t recno_at(int row) const;

  int columnCount(const QModelIndex& = {}) const override { return kScheduleColumns + 1; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  using Row = ScheduleRow;
  std::vector<Row> read_rows() const;
  // Only the rows shown are read again, through the model's own handle.
  void reread_rows(int first, int last) override;

  RepeatGuard reread_guard_;  // a table that keeps failing shows its dialog once
};

class ScheduleGrid;

// Hands the committed text of the code cells to the grid's rules instead of the model, and knows
// whether an edit ended with Enter.
class ScheduleDelegate : public EnterNotingDelegate {
 public:
  ScheduleDelegate(ScheduleGrid& grid, QObject* parent);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 private:
  ScheduleGrid& grid_;
};

// Its keys and mouse actions are the grid's table (ScheduleGrid::actions); the view keeps the
// cursor's rules.
class ScheduleView : public ActionGridView {
 public:
  ScheduleView(ScheduleGrid& grid, QWidget* parent);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  friend class ScheduleGrid;
  ScheduleGrid& grid_;
};

class ScheduleGrid : public QWidget {
 public:
  ScheduleGrid(Station& station, Pickers* pickers, QWidget* parent = nullptr);

  // The grid's set-up: physical order, code columns while the edit mode is on, the mark column by
  // the restore mode, focus on the first column. Run again after the edit mode changes or the day
  // switches, and after every issue.
  void setup();
  // Re-reads the rows and puts the cursor on RECPOS.
  void refresh();
  // The re-reading of the shown rows stops while a day switch lets go of the schedule, and
  // starts again with the new day's.
  void pause_rereading() { model->pause_rereading(); }
  void resume_rereading() { model->resume_rereading(); }
  // Right-click on the ticket-management button: the renumbering box with the row's CODE.
  void begin_renumber();
  // The new-row and delete operations with the grid's part (focus, redraw); the default key_chk
  // calls them for Ins and Del, and the console's own dispatch can do the same.
  void add_row();
  void delete_current_row();

  // The console's key dispatch for the schedule (mode "예정"). Until the console installs its
  // own, Ins adds a row and Del deletes the current one.
  std::function<void(int key_code)> key_chk;
  // The vehicle status window of the current row (remark right-click on a shipped row).
  std::function<void()> open_vehicle_status;

  ScheduleView* Grid3;
  ScheduleModel* model;
  QCheckBox* Check4;  // "예정작업": edit mode
  QCheckBox* Check5;  // "예정복구": restore mode
  QPushButton* move_down;
  QPushButton* move_up;
  QPushButton* complete;
  QLineEdit* Text43;
  QTimer* reread;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class ScheduleDelegate;
  friend class ScheduleView;

  // The grid's keys and mouse actions: the console's dispatch, the area outside the rows, and
  // the cells' actions it shares with the office's grid.
  std::vector<GridAction> actions();
  // Runs one rule through the error dialog; false when it failed.
  bool run(const char* where, const std::function<void()>& fn);
  void cell_event(int column, CellEvent ev, const CellInput& input = {}, bool via_enter = false);
  void code_committed(int column, const QString& text, bool via_enter);
  void dispatch(int key_code);
  void blank_double_click();
  void focus_cell(int column);
  void after_move(MoveResult r);
  void follow_recpos();
  void finish_renumber();

  Station& station_;
  Pickers* pickers_;
  bool renumbering_ = false;
  int reset_column_ = col::kNo;  // the cursor's column when the list was last built again
};

// Puts the schedule grid into the console's Grid3 region and returns it.
ScheduleGrid* install_schedule_grid(tarvo& console, Station& station, Pickers* pickers);

}  // namespace keld::console
