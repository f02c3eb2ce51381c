#pragma once
// The queue grids of the console: Grid1 over unit 1's queue CH_IP1 and Grid5 over unit 2's
// CH_IP2, one row per slot in record order. The rules live in plantlink/queue_entry.h; this file
// turns keys, clicks and cursor moves into them and draws the queue as it is stored.
#include <QAbstractTableModel>
#include <QColor>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/station.h"
#include "core/ui/reread_model.h"
#include "plantlink/queue_entry.h"

namespace keld {
class Station;
class ConsoleInterface;
class Pickers;
}  // namespace keld

namespace keld::plantlink {

class QueueGrid;

class QueueModel : public RereadModel {
 public:
  QueueModel(Station& station, QueueEntry& entry, QObject* parent = nullptr);

  // Re-reads every slot. Rows that did not change are not signalled, and the cell being edited is
  // left alone, so an open editor keeps what the clerk is typing.
  void reload();
  void set_editing(const QModelIndex& index) { editing_ = index; }
  void end_editing();

  int rowCount(const QModelIndex& = {}) const override { return int(rows_.size()); }
  int columnCount(const QModelIndex& = {}) const override { return qcol::kCount; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  using Cells = std::vector<std::string>;  // as shown, CP949
  void changed_row(int row);
  void reread_rows(int first, int last) override;

  Station& station_;
  RepeatGuard reread_guard_;  // a table that keeps failing shows its dialog once
  QueueEntry& entry_;
  struct Row {
    Cells cells;
    bool free = true;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows_;
  QPersistentModelIndex editing_;
};

// Hands what was typed into a cell to the grid's rules instead of the model.
class QueueDelegate : public QStyledItemDelegate {
 public:
  QueueDelegate(QueueGrid& grid, QObject* parent);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 private:
  QueueGrid& grid_;
};

class QueueView : public QTableView {
 public:
  QueueView(QueueGrid& grid, QWidget* parent);
  // An editor is open in a cell.
  bool editing() const { return state() == EditingState; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void focusOutEvent(QFocusEvent* e) override;
  // Tab from the code cell goes to the m3 cell past the order's display cells, Backtab back.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  // Letters typed into a cell that takes none stay there: the cursor never jumps to another load.
  void keyboardSearch(const QString& search) override;

 private:
  QueueGrid& grid_;
};

class QueueGrid : public QWidget {
 public:
  static constexpr int kRowHeight = 21;

  QueueGrid(Station& station, int unit, ConsoleInterface& console, Pickers* pickers,
            QueueHooks hooks, QWidget* parent = nullptr);

  int unit() const { return entry_->unit(); }
  QueueEntry& entry() { return *entry_; }

  // Re-reads the queue and puts the cursor on the unit's current slot (after the console changed
  // the queue: a fill, a removal, an issue, the ticket management form).
  void refresh();
  // Puts the cursor into a cell as the clerk would, with what entering that cell does.
  void focus_cell(int slot, int column);
  void focus_code() { focus_cell(current_slot_of_unit(), qcol::kCode); }
  void focus_m3() { focus_cell(current_slot_of_unit(), qcol::kLube); }
  // The code column's second box, used after the mortar and return dialogs: the code cell of the
  // current slot opens for typing the schedule number, which is loaded when it is left.
  void open_code_entry();
  // The selected unit's grid is light green, the other light cyan.
  void set_selected(bool selected);
  QColor background() const { return background_; }
  // Runs the edits that waited for a panel message to end (panel_wait's tick).
  void retry_waiting();
  // The grid takes no keys or clicks for a while after a refusal the clerk must read.
  bool holding() const { return holding_; }

  QueueView* view;
  QueueModel* model;
  QTimer* reread;      // the model's: other stations' changes appear within 2 s
  QTimer* panel_wait;  // retries the edits waiting for a panel message

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  friend class QueueView;
  friend class QueueDelegate;

  int current_slot_of_unit() const;
  // Runs a rule from an event handler through the error dialog.
  bool run(const char* where, const std::function<void()>& fn);
  void apply(const EntryResult& r);
  void enter_cell(const QModelIndex& index);
  // Typed text as the editor closes. The truck look-up runs after the editor has gone, since it
  // may open the modal picker.
  void commit_typed(int slot, int column, const QString& text);
  void leave_later(int slot, int column);
  void after_posted(const std::function<EntryResult()>& op);
  void keep_selection(const std::function<void()>& fn);
  void lay_out_columns();
  void move_cursor(int slot, int column);

  Station& station_;
  std::unique_ptr<QueueEntry> entry_;
  QColor background_;
  bool following_ = false;        // the cursor is being moved by the program, not the clerk
  bool truck_committed_ = false;  // the truck cell's editor ran the look-up on this visit
  bool holding_ = false;
};

// Both grids, as the console shows them.
class QueueGrids : public QObject {
 public:
  QueueGrids(Station& station, QObject* parent);
  QueueGrid* Grid1 = nullptr;
  QueueGrid* Grid5 = nullptr;
  QueueGrid* grid(int unit) const { return unit == 2 ? Grid5 : Grid1; }
  // The grid of the selected unit green, the other cyan.
  void colour(int selected_unit);
  // Runs fn once no panel message of either unit is being handled: at once when none is, else
  // from a timer, so the event loop (and the panel message) goes on meanwhile.
  void when_panel_idle(std::function<void()> fn);
  // The timer's tick: runs what waited, when the panel is idle.
  void run_when_idle();
  QTimer* idle_wait;

 private:
  Station& station_;
  std::vector<std::function<void()>> waiting_;
};

// Fills the console form's regions "Grid1" and "Grid5" (frames that are its direct children) with
// the queue grids, which call the console through its interface. The console points its queue
// refreshes, colours and focus moves at the grids returned.
QueueGrids* install_queue_grids(QWidget& form, ConsoleInterface& console, Station& station,
                                Pickers* pickers, QueueHooks hooks = {});

}  // namespace keld::plantlink
