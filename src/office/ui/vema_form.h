#pragma once
// The office console "레미콘 출하 현황": the plant's queues read only, the shown schedule with its
// totals and shipping rate, the trips per truck, and the message line that says every 2 seconds
// whether the shipping program runs. A second console over the same logic as the plant's: it
// implements the console interface the shared modules call.
#include <QAbstractTableModel>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/recount.h"
#include "core/console_interface.h"
#include "core/picker_interface.h"
#include "office/office_maintenance.h"
#include "office/plant_monitor.h"
#include "office/ui/office_grid.h"
#include "office/ui/schedule_work.h"
#include "office/vema_logic.h"

namespace keld {
class Station;
}
namespace keld::records {
class Requesters;
class FormRequester;
}  // namespace keld::records

namespace keld::office {

// A read-only grid over a table's rows: the given fields with their display masks.
struct ColumnSpec {
  const char* header;
  const char* field;
  const char* mask;  // "" text; "99.99" etc. numbers
  int width;
};

class RowsModel : public QAbstractTableModel {
 public:
  RowsModel(Station& station, int area, std::vector<ColumnSpec> columns, QObject* parent);
  // Reads the rows the deleted switch lets through again.
  void reload();
  int rowCount(const QModelIndex& = {}) const override { return int(rows_.size()); }
  int columnCount(const QModelIndex& = {}) const override { return int(columns_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  const std::vector<ColumnSpec>& columns() const { return columns_; }
  std::uint32_t recno_at(int row) const {
    return row >= 0 && row < int(recnos_.size()) ? recnos_[std::size_t(row)] : 0;
  }

 private:
  Station& station_;
  int area_;
  std::vector<ColumnSpec> columns_;
  std::vector<QStringList> rows_;
  std::vector<std::uint32_t> recnos_;
};

class TripsModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void set_rows(std::vector<TripRow> rows);
  // The column the truck master is ordered by (0 code, 1 driver, -1 none): marked yellow and bold,
  // its header caption red and bold.
  void set_sorted_column(int column);
  int sorted_column() const { return sorted_; }
  int rowCount(const QModelIndex& = {}) const override { return int(rows_.size()); }
  int columnCount(const QModelIndex& = {}) const override { return 3; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  const std::vector<TripRow>& rows() const { return rows_; }

 private:
  std::vector<TripRow> rows_;
  int sorted_ = -1;
};

class vema : public QWidget, public ConsoleInterface {
 public:
  // EXT_CNT: the monitor state the office start declared (3).
  vema(Station& station, int& EXT_CNT, QWidget* parent = nullptr);
  ~vema() override;

  // --- the console interface
  void tot_yejung() override;
  void data_send(int) override {}  // the office has no serial link
  int key_chk(std::string_view, int) override { return 1; }
  void refresh_schedule() override;
  void refresh_queue(int unit) override;
  void refresh_trips() override;
  void refresh() override;

  // The timers' handlers, callable by tests.
  void tick_monitor();  // Timer2, every 2 seconds
  void tick_refresh();  // Timer1, every 30 seconds
  // The quit (Command1 asks the long question, Esc the short one). True when it ended.
  bool quit(bool long_question);

  std::function<void()> on_quit;
  // The installation's outside programs of the review's unit hand-offs, by unit.
  std::map<int, QString> dorvo_programs;

  // The station's master pickers. The console registers with them under its FORM_chk name
  // "vema": disabled while a picker works for it, the focus back on the requesting cell after.
  void set_pickers(Pickers* pickers, records::Requesters* requesters);
  Pickers* pickers() const { return pickers_; }
  records::Requesters* requesters() const { return requesters_; }

  // The truck window of the trip list's row `row` (its truck-code cell's right-click).
  QWidget* open_truck_window(int row);
  // A click on the trip list's header "코드" (0) or "기사명" (1): the truck master's order.
  void order_trucks(int column);
  // Label10's double click: the truck form as its management screen.
  void open_truck_manager();
  // The schedule-row window of Grid3's row `row` when it has shipped (its remark's right-click).
  QWidget* open_schedule_window(int row);

  // Combo3: the set of the chosen item opened in the set editor, held until it closes; then the
  // schedule grid has the keys again.
  void choose_set(int index);
  std::function<void(int digit)> open_set_editor;  // mixbrow1 unless replaced
  // Label12's right-click: the station settings while the label shows the maker's settings line,
  // any table of the plant or working folder otherwise.
  void maintenance();
  MaintenanceWindows maintenance_windows;  // the real windows unless replaced

  QTableView *Grid1 = nullptr, *Grid5 = nullptr, *Grid3 = nullptr, *Grid2 = nullptr;
  QLineEdit *Text3 = nullptr, *Text4 = nullptr, *Text6 = nullptr, *Text7 = nullptr,
            *Text1 = nullptr, *Text5 = nullptr, *Text20 = nullptr;
  QLabel *Label12 = nullptr, *Label_Combo3 = nullptr, *Label10 = nullptr;
  QLineEdit* ClockTime = nullptr;  // the time of day
  QComboBox* Combo3 = nullptr;
  QPushButton *Command1 = nullptr, *Command9 = nullptr, *Command3 = nullptr;
  QTimer *Timer1 = nullptr, *Timer2 = nullptr;
  // "익일예정", "금일예정", "예정입력끝", the day steps and Label11.
  ScheduleWork* schedule_work = nullptr;
  // Grid3 with its boxes "예정삭제" and "예정복구".
  OfficeGrid* office_grid = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void set_message(const QString& text, MonitorColour colour);
  void run_refresh();
  void refresh_when_idle();  // now, or once the typing or the box is done
  void show_time();
  void review_closed();
  // The constructor's steps, in their order.
  void build_queues_and_clock();
  void build_schedule();
  void build_trips();
  void build_figures_and_message();
  void build_bottom_row();
  void build_schedule_work();
  void start_timers();
  void zoom_trips();    // Command9
  void open_review();   // Command2, the past days' review
  QPushButton* Command2 = nullptr;

  Station& station_;
  int& EXT_CNT_;
  RowsModel *queue1_ = nullptr, *queue2_ = nullptr;
  TripsModel* trips_ = nullptr;
  PlantMonitor monitor_;
  std::unique_ptr<ShareLook> look_;
  DeferredRefresh deferred_;
  console::RecountRun recount_;
  bool maker_line_ = true;
  Pickers* pickers_ = nullptr;
  records::Requesters* requesters_ = nullptr;
  std::unique_ptr<records::FormRequester> requester_;
};

// The maker's line of Label12, with the maker's telephone number (a build setting).
QString maker_line();
// The same with the second telephone number: a station text beginning with it opens the
// settings from the label.
QString settings_line();

}  // namespace keld::office
