#pragma once
// The console's working-day switch (Text18 with Command14 "previous" and Command13 "next") and its
// mix-design set box Combo3 ("배합설정").
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "console/day_switch.h"

namespace keld {
class Station;
}  // namespace keld

namespace keld::console {

class tarvo;
class ScheduleGrid;
class TripGrid;

class DayPanel : public QWidget {
 public:
  DayPanel(Station& station, QWidget* parent = nullptr);

  // Text18 shows the working date again.
  void show_working_day();
  // The switches the three triggers run.
  void next_day();
  void previous_day();
  void step_day(const char* where, int days);
  void typed_day();
  // The set box's choice of item n.
  void choose_set(int n);

  // The console's part of a switch (its schedule grid let go and set up again).
  DaySwitchHooks hooks;
  // The focus back to the schedule grid after a choice.
  std::function<void()> focus_schedule;
  // The set editor; the plant console's mixbrow2 unless replaced.
  std::function<void(int digit)> open_set_editor;

  QLineEdit* Text18;
  QPushButton* Command13;
  QPushButton* Command14;
  QLabel* Label32;
  QComboBox* Combo3;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void after(const std::optional<DaySwitchResult>& r);
  Station& station_;
};

// Puts the day panel into the console's DayPanel region, wired to the schedule grid and the trip
// grid (either may be nullptr), and opens the station's set.
DayPanel* install_day_panel(tarvo& console, Station& station, ScheduleGrid* schedule,
                            TripGrid* trips);

}  // namespace keld::console
