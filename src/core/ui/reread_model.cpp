/*
 * Refreshes a grid's visible rows on a timer: each tick stops short if the view is busy, works out
 * the row range, hands it to the derived model and then runs the after-read hook.
 */
#include "core/ui/reread_model.h"

#include <QApplication>
#include <QTableView>
#include <algorithm>

namespace keld {

RereadModel::RereadModel(QObject* parent) : QAbstractTableModel(parent) {
  timer_.setInterval(kRereadMs);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { reread_shown(); });
}

void RereadModel::watch(QTableView* view) {
  view_ = view;
  timer_.start();
}

bool RereadModel::editor_open() const {
  // A cell editor is a child of the view that has the focus.
  QWidget* focus = QApplication::focusWidget();
  return view_ && focus && focus != view_ && view_->isAncestorOf(focus);
}

bool RereadModel::reread_shown() {
  if (busy ? busy() : editor_open()) return false;
  const int rows = rowCount();
  int first = 0, last = rows - 1;
  if (view_ && rows > 0) {
    first = std::max(0, view_->rowAt(0));
    // rowAt gives -1 below the last row, so five rows in a tall viewport end at row 4.
    const int bottom = view_->rowAt(view_->viewport()->height() - 1);
    last = bottom < 0 ? rows - 1 : std::min(bottom, rows - 1);
  }
  reread_rows(first, last);
  if (after_reread) after_reread();
  return true;
}

}  // namespace keld
