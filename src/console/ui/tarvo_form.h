#pragma once
// The console "tarvo": the shipping clerk's main window. This frame holds the message line, the
// ticket list, the totals boxes and the regions the schedule, queues, command panel and trip grid
// fill in.
#include <QAbstractTableModel>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "console/key_dispatch.h"
#include "console/recount.h"
#include "console/ui/command_panel.h"
#include "core/console_interface.h"
#include "core/services.h"

namespace keld {
class Station;
class Pickers;
namespace plantlink {
class QueueGrids;
}
}  // namespace keld

namespace keld::console {

class ScheduleGrid;
class TripGrid;
class DayPanel;
class EntryLineWidget;

class TicketListModel : public QAbstractTableModel {
 public:
  explicit TicketListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  void set_list(TicketList list);
  const TicketList& list() const { return list_; }
  int rowCount(const QModelIndex& = {}) const override { return int(list_.rows.size()); }
  int columnCount(const QModelIndex& = {}) const override { return TicketList::kColumns; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

 private:
  TicketList list_;
};

// The application's main window: 1024 x 715, not closable by its close box, its caption telling
// the state of the start-up.
class MainWindow : public QMainWindow, public StatusLine {
 public:
  MainWindow();
  void set_text8(const QString& t) override;
  QString text8() const override;
  void set_label27(const QString& t) override;
  void set_caption(const QString& t) override { setWindowTitle(t); }
  // The console routes its message line here while it is open; what the start said before it
  // opened (an update check given up) shows in it.
  void attach(StatusLine* console);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;  // centred on the screen the first time

 private:
  bool centred_ = false;
  StatusLine* console_ = nullptr;
  QString pending_text8_, pending_label27_;
};

class tarvo : public QWidget, public ConsoleInterface, public StatusLine {
 public:
  tarvo(Station& station, DayUploader* uploader, QWidget* parent = nullptr);

  // Puts the console's panels into their regions and joins them through the key dispatch. Run
  // once, after the load step and before setup().
  void assemble(Pickers* pickers, ConsoleControls controls, CommandPanelHooks panel = {});
  // The set-up after the load step: unit controls by configuration, the first recount, focus.
  void setup();
  // The console interface: each call goes to the part of the form it concerns.
  void tot_yejung() override;
  void data_send(int unit) override;
  int key_chk(std::string_view mode, int key) override;
  using ConsoleInterface::key_chk;
  void click_chk() override;
  void refresh_schedule() override;
  void refresh_queue(int unit) override;
  void refresh_trips() override;
  void highlight_truck(std::string_view cno) override;
  void colour_queues(int selected_unit) override;
  void refresh() override { update(); }
  void focus_after_issue(int unit) override;
  void focus_after_delete(int unit) override;
  void focus_after_manual_issue(int unit) override;
  void focus_queue_m3(int unit) override;
  void focus_queue_code(int unit) override;
  void focus_queue_slot_code(int unit, int slot) override;

  KeyDispatch* dispatch() { return dispatch_.get(); }
  ScheduleGrid* schedule() { return schedule_; }
  TripGrid* trips() { return trips_; }
  plantlink::QueueGrids* queues() { return queues_; }
  CommandPanel* command_panel() { return command_panel_; }
  EntryLineWidget* entry_line() { return entry_line_; }

  void set_text8(const QString& t) override { Text8->setText(t); }
  QString text8() const override { return Text8->text(); }
  void set_label27(const QString& t) override { Label27->setText(t); }
  void set_caption(const QString&) override {}

  // The unit's order frame out on its panel line, the unit already selected (the serial link's
  // data_send); set by the program. Without it nothing goes out.
  std::function<void(int unit)> send_frame;
  // What Esc's No starts (the panel key simulator); set by the serial link.
  std::function<void()> bp_test;
  // Runs when the clerk confirms the quit.
  std::function<void()> on_quit;

  // The regions later parts of the console fill, by their control names.
  QFrame* region(const QString& name) const;

  QPushButton* Command5;
  QLineEdit* Text8;
  QLineEdit* Text17;
  QLabel* Label27;
  QTableView* Grid6;
  TicketListModel* ticket_model;
  std::map<QString, QLineEdit*> totals;  // Text1 .. Text5, Text16, Text30, Text31

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void fill_totals();
  QLineEdit* total_box(const QString& name, const QString& caption, int x, int y);
  QFrame* make_region(const QString& name, const QString& title, int x, int y, int w, int h);

  Station& station_;
  DayUploader* uploader_;
  std::unique_ptr<KeyDispatch> dispatch_;
  ScheduleGrid* schedule_ = nullptr;
  TripGrid* trips_ = nullptr;
  EntryLineWidget* entry_line_ = nullptr;
  DayPanel* day_panel_ = nullptr;
  plantlink::QueueGrids* queues_ = nullptr;
  CommandPanel* command_panel_ = nullptr;
  RecountRun recount_run_;
};

}  // namespace keld::console
