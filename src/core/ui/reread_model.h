#pragma once
// The model of a grid over a shared table. Other stations write the same table, so the rows the
// view shows are read again every kRereadMs; only rows that changed are signalled. By default
// nothing is re-read while the view has an editor open, so the clerk's typing is never
// overwritten; a model that leaves the typed cell alone itself re-reads on (`busy`). The derived
// model says how its rows are read again; the view owns colours and keys.
#include <QAbstractTableModel>
#include <QTimer>
#include <functional>

class QTableView;

namespace keld {

class RereadModel : public QAbstractTableModel {
 public:
  static constexpr int kRereadMs = 2000;

  explicit RereadModel(QObject* parent = nullptr);

  // The view whose visible rows are re-read (nullptr: every row). Starts the re-reading.
  void watch(QTableView* view);
  // The re-reading stops while the grid lets go of its table (a day switch) and starts again.
  void pause_rereading() { timer_.stop(); }
  void resume_rereading() { timer_.start(); }
  bool rereading() const { return timer_.isActive(); }
  QTimer* reread_timer() { return &timer_; }
  // One re-read now, as the timer does it; false when it waited for an open editor.
  bool reread_shown();

  // Runs after each re-read (a grid puts its cursor back on its current record).
  std::function<void()> after_reread;
  // Whether the view is busy; by default, whether a cell editor in it has the focus.
  std::function<bool()> busy;

 protected:
  // Reads rows first..last (0-based, within rowCount) again and signals those that changed. A
  // model whose rows themselves changed (a row added, deleted or recalled elsewhere) rebuilds.
  virtual void reread_rows(int first, int last) = 0;

 private:
  bool editor_open() const;
  QTableView* view_ = nullptr;
  QTimer timer_;
};

}  // namespace keld
