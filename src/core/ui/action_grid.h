#pragma once
// A grid whose keys and mouse actions are a table: {trigger, keys, columns, when, action}, read in
// order, the first entry that fits deciding. The view's own handlers stay thin; a grid describes
// what its cells do instead of testing keys and columns in code. An open cell editor sees its keys
// first (there are no shortcuts here): only what the editor leaves reaches the table, so Del in a
// typed cell deletes a character, never the row.
#include <QModelIndex>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class QKeyEvent;
class QMouseEvent;

namespace keld {

// A key as the tables name it: the key (or its twin, Return and Enter being one key to the clerk)
// and the modifiers it needs; other modifiers held with it do not matter.
struct GridKey {
  int key = 0;
  int twin = 0;
  Qt::KeyboardModifiers needs{};
  bool matches(const QKeyEvent& e) const;
};

// The grids' keys, each declared once.
namespace grid_key {
inline const GridKey kDel{Qt::Key_Delete}, kIns{Qt::Key_Insert},
    kEnter{Qt::Key_Return, Qt::Key_Enter}, kEsc{Qt::Key_Escape}, kF2{Qt::Key_F2}, kF3{Qt::Key_F3},
    kF4{Qt::Key_F4}, kF5{Qt::Key_F5}, kF6{Qt::Key_F6}, kF11{Qt::Key_F11}, kF12{Qt::Key_F12},
    kCtrlP{Qt::Key_P, 0, Qt::ControlModifier},
    // The menu key and Shift+F10 are a right click by keyboard.
    kMenu{Qt::Key_Menu}, kShiftF10{Qt::Key_F10, 0, Qt::ShiftModifier};
}  // namespace grid_key

// A set of a grid's columns (0 .. 63).
class ColumnSet {
 public:
  constexpr ColumnSet() = default;
  ColumnSet(std::initializer_list<int> columns);
  static ColumnSet all();
  ColumnSet without(std::initializer_list<int> columns) const;
  bool has(int column) const { return column >= 0 && column < 64 && (bits_ >> column) & 1u; }

 private:
  std::uint64_t bits_ = 0;
};

// Mouse triggers are the left button but for the right click; Blank* is the area below the rows.
enum class GridTrigger { Key, Click, RightClick, DoubleClick, BlankRightClick, BlankDoubleClick };
// NotEditing: not while a cell editor is open (the keys it leaves reach the grid then too).
enum class GridWhen { Always, NotEditing };

// What an action is given: the cell (the current one for a key, the one under the mouse
// otherwise; invalid below the rows) and the key.
struct GridHit {
  QModelIndex index;
  int column = 0;
  const QKeyEvent* key = nullptr;
};

struct GridAction {
  GridTrigger trigger;
  std::vector<GridKey> keys;  // for GridTrigger::Key
  ColumnSet columns;          // unused below the rows
  GridWhen when = GridWhen::Always;
  // true: the event is the grid's; false: the view's own handling goes on (for a key, a mouse
  // double click; a press is the view's before its Click action already).
  std::function<bool(const GridHit&)> act;
};

class ActionGridView : public QTableView {
 public:
  // `no_cell_column`: the column a key counts in while no cell is current.
  ActionGridView(int no_cell_column, QWidget* parent);
  void set_actions(std::vector<GridAction> actions) { actions_ = std::move(actions); }
  bool editing() const { return state() == EditingState; }
  // Opens the cell's editor when the cell takes typing; false when it does not.
  bool edit_if_typed(const QModelIndex& index);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  // The right button is the grid's alone: a right click puts the cursor on its cell and acts,
  // and is never the view's.
  void mousePressEvent(QMouseEvent* e) override;
  // A double click on a cell with an action puts the cursor on its row first.
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  // The key the view is moving the cursor with was Left (or Backtab): a code cell entered from the
  // right is passed over leftwards.
  bool came_left() const { return came_left_; }

 private:
  const GridAction* find(GridTrigger trigger, int column, const QKeyEvent* key) const;

  std::vector<GridAction> actions_;
  int no_cell_column_;
  bool came_left_ = false;
};

// The cells' events both schedule grids hand to their rules.
enum class CellAct { Enter, Click, DoubleClick, RightClick };

// The columns of a schedule grid that its shared actions need.
struct ScheduleColumns {
  ColumnSet enter_acts;         // Enter outside an edit is an action of the row there
  ColumnSet double_click_acts;  // a double click there is an action, not the start of an edit
  int mix_code;                 // its event carries the text the cell shows
  int mix;                      // a click there is an action too
};

// The actions the two schedule grids share: Enter on an action cell or into a typed one, the
// right click on any cell, the click on the mix, the double click on an action cell. `typed` is
// the mix code cell's text (CP949), empty for every other cell.
std::vector<GridAction> schedule_cell_actions(
    ActionGridView& view, const ScheduleColumns& columns,
    std::function<void(int column, CellAct act, const std::string& typed)> on_cell);

}  // namespace keld
