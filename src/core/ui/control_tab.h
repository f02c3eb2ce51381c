#pragma once
// A grid that moves between its cells with Tab keeps the keyboard to itself: Ctrl+Tab and
// Ctrl+Shift+Tab take the focus to the next or previous control of the form instead, from the
// grid and from a cell being edited (the edit is kept, as when the clerk clicks elsewhere).
class QAbstractItemView;
class QKeyEvent;
class QWidget;

namespace keld {

void leave_by_control_tab(QAbstractItemView* view);
// Every item view under `form`.
void leave_by_control_tab_all(QWidget* form);

// The menu key or Shift+F10: a right click by keyboard.
bool is_menu_key(const QKeyEvent& k);

}  // namespace keld
