#pragma once
// The office console's schedule grid Grid3 with its boxes "예정삭제" (Check4) and "예정복구"
// (Check1): the plant's schedule of the shown day, editable in place. The rules live in
// office/vema_schedule.h; this file turns keys and clicks into them and draws the result.
#include <QCheckBox>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/picker_interface.h"
#include "core/ui/action_grid.h"
#include "core/ui/enter_delegate.h"
#include "core/ui/shown_rows_model.h"
#include "office/vema_schedule.h"
#include "xbase/decimal.h"
#include "xbase/table.h"

namespace keld {
class Station;
}  // namespace keld

namespace keld::office {

// One shown row of the schedule.
struct OfficeGridRow {
  std::uint32_t recno = 0;
  long long code = 0;
  bool deleted = false;
  std::array<std::string, kGridColumns + 1> cells;  // as shown, CP949
  xbase::Decimal jan, ch;
  bool operator==(const OfficeGridRow& o) const {
    return recno == o.recno && code == o.code && deleted == o.deleted && cells == o.cells &&
           jan == o.jan && ch == o.ch;
  }
  static OfficeGridRow read(const xbase::Table& t);
};

// Model column c is the grid's column c (1 "No" .. 17 "송 장 "); column 0 is the deletion mark.
class OfficeGridModel : public ShownRowsModel<OfficeGridRow> {
 public:
  explicit OfficeGridModel(Station& station, QObject* parent = nullptr);

  // Reads the rows the deleted switch lets through; unchanged rows are not signalled, so an
  // open editor keeps what the clerk is typing.
  void reload() override;
  ShownRow shown(int row) const;
  std::uint32_t recno_at(int row) const { return shown(row).recno; }
  int row_of_code(long long code) const;  // -1 when not shown
  // The cell drawn white on dark red (the focused one).
  void set_focus_cell(const QModelIndex& index);
  bool site_open = false;  // the site name opened for typing by its double click

  int columnCount(const QModelIndex& = {}) const override { return kGridColumns + 1; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // What a write found: the row holds another order now, or a value did not fit.
  std::function<void(const QString& message)> on_message;
  std::function<void(const ShownRow& row)> on_moved;

 private:
  using Row = OfficeGridRow;
  std::vector<Row> read_rows(std::string& file, std::uint32_t& count);
  void reread_rows(int first, int last) override;

  QPersistentModelIndex focus_;
};

class OfficeGrid;

class OfficeGridDelegate : public EnterNotingDelegate {
 public:
  OfficeGridDelegate(OfficeGrid& grid, QObject* parent);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* editor, QEvent* event) override;

 private:
  OfficeGrid& grid_;
};

// Its keys and mouse actions are the grid's table (OfficeGrid::actions); the view keeps the
// cursor's rules and the focused cell's colours.
class OfficeGridView : public ActionGridView {
 public:
  OfficeGridView(OfficeGrid& grid, QWidget* parent);

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  OfficeGrid& grid_;
};

// What the grid asks of the console it stands on.
struct OfficeGridHooks {
  std::function<void(const QString&)> message;  // the message line Text5
  std::function<void(int row)> vehicle_status;  // the remark's right click on a shipped row
  std::function<void()> edit_ended;             // a refresh that waited for the clerk may run
};

class OfficeGrid : public QObject {
 public:
  OfficeGrid(Station& station, QWidget* form, OfficeGridHooks hooks);

  void set_pickers(Pickers* pickers) { pickers_ = pickers; }
  // Rebuild: no order, columns and widths by `work`, the first row current on its customer name
  // with the keys. Used by the day switches and the refresh that sees the plant again.
  void rebuild();
  // Re-reads the rows and keeps the cursor on RECPOS.
  void refresh();
  // Whether the clerk is typing into a cell.
  bool editing() const;
  // Ends the typing without storing it (Esc); the grid keeps the keys.
  void cancel_editing();
  // Puts the cursor on the row holding `code` (in `column`) and gives the grid the keys.
  void focus_code(long long code, int column);
  // `work` changed outside a rebuild: the code columns and widths follow it.
  void follow_work();

  // The actions, callable by tests (they act on the current row).
  void new_row();
  void delete_current();  // Del on the number
  void widths_box();      // Ctrl+P on the number

  OfficeGridView* Grid3;
  OfficeGridModel* model;
  QCheckBox* Check4;  // "예정삭제"
  QCheckBox* Check1;  // "예정복구"

 private:
  friend class OfficeGridDelegate;
  friend class OfficeGridView;

  // The grid's keys and mouse actions: Del, Ctrl+P and Ins, the menu key, the area below the
  // rows, and the cells' actions it shares with the console's grid.
  std::vector<GridAction> actions();
  bool run(const char* where, const std::function<void()>& fn);
  ShownRow current_row() const;
  void cell_event(int column, GridEvent ev, const GridInput& input = {});
  void code_committed(int column, const QString& text, bool via_enter);
  void row_moved(const ShownRow& row);
  void focus_cell(int column);
  void follow_recpos();
  void set_columns();
  void check_delete(bool on);
  void recovery(bool on);
  void say(const QString& text);

  Station& station_;
  Pickers* pickers_ = nullptr;
  OfficeGridHooks hooks_;
  // A code cell's edit was committed: that was its leaving, the cursor move after it is not.
  bool committed_ = false;
  QPointer<QWidget> editor_;  // the open cell editor
};

}  // namespace keld::office
