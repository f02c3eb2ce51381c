#pragma once
// The office's past-days review "송장관리": six range boxes, the range's totals, the collected
// schedule (read only, coloured by the state of each order) and the collected tickets (editable
// copy, sorted by a header click, a row copied by a right click in its first column). The day
// files are read on a worker thread; the grids stay on the previous copies until the new ones are
// complete.
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

class QHBoxLayout;

#include "core/ui/table_browse.h"
#include "office/dorvo_program.h"
#include "office/past_review.h"

class QProgressDialog;

namespace keld {
class Pickers;
class Station;
namespace records {
class Requesters;
class FormRequester;
}  // namespace records
}  // namespace keld

namespace keld::office {

// Grid3's model: the schedule copy with the state colours.
class ReviewScheduleModel : public TableBrowseModel {
 public:
  using TableBrowseModel::TableBrowseModel;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
};

// Grid1's model: the ticket copy with the sorted column highlighted.
class ReviewTicketModel : public TableBrowseModel {
 public:
  using TableBrowseModel::TableBrowseModel;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  int highlighted = 0;  // 0-based column, -1 none
};

class o_vema : public QWidget {
 public:
  // console: the office console, disabled while the review is open.
  o_vema(Station& station, QWidget* console, QWidget* parent = nullptr);
  ~o_vema() override;

  // Leaving the end boxes: the range collected anew (on the worker). Returns false when the
  // range was refused.
  bool collect();
  bool collecting() const { return worker_.joinable(); }
  bool busy() const { return collecting() || sorting() || handing(); }
  // Waits for a running collection and installs it (tests, and the form's own close).
  void wait_collected();
  // The quit button (long question) and Esc (short one). True when the review closed.
  bool quit(bool long_question);
  // Header click, 1..20. An order not yet built over a copy of sort_on_worker_rows rows or more
  // is built on a worker first; the grid stays as it is, and takes no edits, meanwhile.
  void sort_column(int n);
  bool sorting() const { return sorter_.joinable(); }
  void wait_sorted();
  std::uint32_t sort_on_worker_rows = 20000;
  void copy_row();     // right click in column 1
  void open_report();  // "일보 인쇄"
  // "동하중(1)관리", "동하중(2)관리". A copy of sort_on_worker_rows rows or more is read on a
  // worker; the message line names the files once they are written.
  void hand_off(int unit);
  bool handing() const { return handing_.joinable(); }
  void wait_handed();
  // "송장임의발행": the ticket editor for an ad-hoc ticket; the review waits while it is open.
  QWidget* open_ticket_editor();
  // A double click (right_click: a right click) on a cell of Grid3 or Grid1: the column's master
  // form as a management screen, the review disabled while it is open. False for a cell that
  // opens nothing.
  bool open_master(QTableView* grid, const QModelIndex& index, bool right_click = false);

  // The editor's pickers and their targets (none: its codes are typed only).
  Pickers* pickers = nullptr;
  records::Requesters* requesters = nullptr;

  std::function<void()> on_closed;
  // The outside program of each unit's hand-off (none: the hand-off is only written).
  std::map<int, QString> dorvo_programs;
  ProgramStarter start_program = start_detached;

  QLineEdit *Text24, *Text25, *Text26, *Text8, *Text7, *Text6;
  QLineEdit *Text2, *Text3, *Text4, *Text5, *Text1;
  QTableView *Grid3, *Grid1;
  QPushButton *Command1, *Command2, *Command5, *Command3, *Command6;
  QProgressDialog* progress = nullptr;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  // The constructor's steps, in their order.
  QHBoxLayout* build_range_row();
  QHBoxLayout* build_totals_row();
  void build_grids();
  void chain_range_boxes();
  void connect_actions();
  ReviewRange boxes() const;
  void show_range(const ReviewRange& r);
  void start(const ReviewPlan& plan, bool show_note);
  void finished(std::optional<ReviewResult> result, QString error, bool show_note);
  void bind(const ReviewResult* prepared = nullptr);
  void follow_ticket();
  // The ticket grid lists the copy again from its order in force (a year's rows walked one by
  // one would hold the window for a second).
  void relist();
  void start_sort(int n);
  // Runs `work` on `worker` with Grid1 closed to edits; back on the form, `done` runs unless the
  // form was closed meanwhile or the work failed (its error shown).
  void on_worker(std::thread& worker, std::function<void()> work, std::function<void()> done);
  void handed(int unit, const DorvoPlan& plan, const DorvoWritten& written);
  void apply_sort(int n);
  // The replaced copies removed on a thread of their own (freeing a year's blocks takes long).
  void sweep(std::vector<std::string> files);

  Station& station_;
  QWidget* console_;
  ReviewScheduleModel* schedule_ = nullptr;
  ReviewTicketModel* tickets_ = nullptr;
  std::thread worker_;
  std::thread sweeper_;
  std::thread sorter_;
  std::thread handing_;
  std::unique_ptr<records::FormRequester> requester_;  // under kReviewForm while it asks
  records::Requesters* registered_ = nullptr;
  int installs_ = 0;   // collections put in place
  int set_aside_ = 0;  // collections dropped for a newer range
  QAbstractItemView::EditTriggers edit_triggers_;
  std::atomic<bool> cancel_{false};
  bool again_ = false;  // a range was left while a collection ran
  bool closed_ = false;
};

}  // namespace keld::office
