#include "core/ui/action_grid.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "xbase/codepage.h"

namespace keld {

bool GridKey::matches(const QKeyEvent& e) const {
  const bool key_fits = e.key() == key || (twin != 0 && e.key() == twin);
  return key_fits && (e.modifiers() & needs) == needs;
}

ColumnSet::ColumnSet(std::initializer_list<int> columns) {
  for (int c : columns) bits_ |= std::uint64_t(1) << c;
}

ColumnSet ColumnSet::all() {
  ColumnSet s;
  s.bits_ = ~std::uint64_t(0);
  return s;
}

ColumnSet ColumnSet::without(std::initializer_list<int> columns) const {
  ColumnSet s = *this;
  for (int c : columns) s.bits_ &= ~(std::uint64_t(1) << c);
  return s;
}

ActionGridView::ActionGridView(int no_cell_column, QWidget* parent)
    : QTableView(parent), no_cell_column_(no_cell_column) {}

const GridAction* ActionGridView::find(GridTrigger trigger, int column,
                                       const QKeyEvent* key) const {
  const bool below =
      trigger == GridTrigger::BlankRightClick || trigger == GridTrigger::BlankDoubleClick;
  for (const GridAction& a : actions_) {
    if (a.trigger != trigger) continue;
    if (!below && !a.columns.has(column)) continue;
    if (a.when == GridWhen::NotEditing && editing()) continue;
    if (key) {
      bool fits = false;
      for (const GridKey& k : a.keys) fits = fits || k.matches(*key);
      if (!fits) continue;
    }
    return &a;
  }
  return nullptr;
}

bool ActionGridView::edit_if_typed(const QModelIndex& index) {
  if (!(model()->flags(index) & Qt::ItemIsEditable)) return false;
  edit(index);
  return true;
}

void ActionGridView::keyPressEvent(QKeyEvent* e) {
  const QModelIndex cur = currentIndex();
  const int c = cur.isValid() ? cur.column() : no_cell_column_;
  if (const GridAction* a = find(GridTrigger::Key, c, e)) {
    if (a->act({cur, c, e})) return;
  }
  came_left_ = e->key() == Qt::Key_Left || e->key() == Qt::Key_Backtab;
  QTableView::keyPressEvent(e);
  came_left_ = false;
}

void ActionGridView::mousePressEvent(QMouseEvent* e) {
  const QModelIndex idx = indexAt(e->position().toPoint());
  if (e->button() == Qt::RightButton) {
    if (!idx.isValid()) {
      if (const GridAction* a = find(GridTrigger::BlankRightClick, 0, nullptr)) a->act({idx, 0});
      return;
    }
    if (idx != currentIndex()) setCurrentIndex(idx);
    if (const GridAction* a = find(GridTrigger::RightClick, idx.column(), nullptr)) {
      a->act({idx, idx.column()});
    }
    return;
  }
  QTableView::mousePressEvent(e);
  if (e->button() == Qt::LeftButton && idx.isValid()) {
    if (const GridAction* a = find(GridTrigger::Click, idx.column(), nullptr)) {
      a->act({idx, idx.column()});
    }
  }
}

void ActionGridView::mouseDoubleClickEvent(QMouseEvent* e) {
  const QModelIndex idx = indexAt(e->position().toPoint());
  if (!idx.isValid()) {
    if (e->button() == Qt::LeftButton) {
      if (const GridAction* a = find(GridTrigger::BlankDoubleClick, 0, nullptr)) a->act({idx, 0});
    }
    return;
  }
  if (e->button() == Qt::LeftButton) {
    if (const GridAction* a = find(GridTrigger::DoubleClick, idx.column(), nullptr)) {
      if (idx.row() != currentIndex().row()) setCurrentIndex(idx);
      if (a->act({idx, idx.column()})) return;
    }
  }
  QTableView::mouseDoubleClickEvent(e);
}

std::vector<GridAction> schedule_cell_actions(
    ActionGridView& view, const ScheduleColumns& columns,
    std::function<void(int column, CellAct act, const std::string& typed)> on_cell) {
  const int mix_code = columns.mix_code;
  const auto typed = [mix_code](const QModelIndex& index) {
    if (index.column() != mix_code) return std::string();
    return xbase::cp949(index.data(Qt::EditRole).toString().toStdString());
  };
  const auto cell = [on_cell, typed](CellAct act) {
    return [on_cell, typed, act](const GridHit& hit) {
      on_cell(
          hit.column, act,
          act == CellAct::RightClick || act == CellAct::Click ? std::string() : typed(hit.index));
      return true;
    };
  };
  using grid_key::kEnter;
  return {
      {GridTrigger::Key, {kEnter}, columns.enter_acts, GridWhen::NotEditing, cell(CellAct::Enter)},
      {GridTrigger::Key,
       {kEnter},
       ColumnSet::all(),
       GridWhen::NotEditing,
       [&view](const GridHit& hit) { return view.edit_if_typed(hit.index); }},
      {GridTrigger::RightClick, {}, ColumnSet::all(), GridWhen::Always, cell(CellAct::RightClick)},
      {GridTrigger::Click, {}, {columns.mix}, GridWhen::Always, cell(CellAct::Click)},
      {GridTrigger::DoubleClick,
       {},
       columns.double_click_acts,
       GridWhen::Always,
       cell(CellAct::DoubleClick)},
  };
}

}  // namespace keld
