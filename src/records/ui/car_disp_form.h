#pragma once
// The vehicle windows "차량관리": car_disp (현장별 차량 현황), one schedule row's tickets with the
// row's corrections, and car_disp1 (차량별 현장 현황), one truck's tickets, read only. The rules
// are records/vehicle_status.h; these forms turn keys and buttons into them.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QVBoxLayout;

#include "records/vehicle_status.h"

namespace keld {
class Station;
}

namespace keld::records {

struct CarDispHooks {
  // The ticket editor in correction mode over this window (it disables neither the window nor the
  // console); the returned widget is destroyed when the editor closes.
  std::function<QWidget*(QWidget* window)> open_editor;
  // The return-load dialog on the working copy's current row.
  std::function<void(QWidget* window)> open_return_dialog;
  // The active mix-design set for the re-print's design extract.
  std::function<std::optional<int>()> active_set;
  // After the close button: the console on the window's schedule row, column 15.
  std::function<void(long long code)> after_close;
};

class car_disp : public QWidget {
 public:
  // Opens on the schedule's current row over `console` (disabled while open).
  car_disp(Station& station, QWidget* console, CarDispHooks hooks);
  ~car_disp() override;

  void refresh();                // header, list, totals and range boxes from the logic
  int current_position() const;  // 1-based list position, 0 without rows
  CarDisp& logic() { return logic_; }

  QTableWidget* Grid1 = nullptr;
  QComboBox* Combo1 = nullptr;
  QLineEdit *from_box = nullptr, *to_box = nullptr;
  QLabel *count_label = nullptr, *total_label = nullptr;
  std::map<std::string, QLineEdit*> header_boxes;  // by field name
  std::map<std::string, QPushButton*> buttons;     // by caption (UTF-8)
  QPushButton* close_button = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  // The constructor's steps.
  void build_header(QVBoxLayout* top);
  void build_totals(QVBoxLayout* top);
  void build_actions(QVBoxLayout* top);
  void open_correction();
  void run(const char* what, const std::function<void()>& fn);
  void close_window(bool by_button);

  Station& station_;
  QWidget* console_;
  CarDispHooks hooks_;
  CarDisp logic_;
  bool by_button_ = false;
};

class car_disp1 : public QWidget {
 public:
  car_disp1(Station& station, QWidget* console, const std::string& cno, const std::string& name);
  ~car_disp1() override;

  QTableWidget* Grid1 = nullptr;
  QLabel *trips_label = nullptr, *truck_label = nullptr, *total_label = nullptr;
  QPushButton* close_button = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Station& station_;
  QWidget* console_;
};

}  // namespace keld::records
