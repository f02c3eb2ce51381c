#pragma once
// The office console's schedule-work controls: "익일예정", "금일예정", "예정입력끝", the day steps
// (picture buttons on their frame) and the day label Label11. They stand on the console's form;
// what they switch is office/schedule_days.
#include <QFrame>
#include <QLabel>
#include <QObject>
#include <QPushButton>

#include "office/schedule_days.h"

namespace keld {
class Station;
}

namespace keld::office {

class ScheduleWork : public QObject {
 public:
  // form: the console the controls stand on; hooks: what a switch asks of it.
  ScheduleWork(Station& station, QWidget* form, ScheduleDayHooks hooks);

  // The buttons' actions, callable by tests.
  bool 익일예정();
  bool 금일예정();
  bool 예정입력끝();
  bool next_day();
  bool previous_day();
  // `work` went to 0 without "예정입력끝": the controls show monitoring.
  void work_ended();

  const ScheduleDays& days() const { return days_; }

  QPushButton *Command4 = nullptr, *Command5 = nullptr, *Command6 = nullptr, *Command7 = nullptr,
              *Command8 = nullptr;
  QFrame* steps_frame = nullptr;  // behind Command7 and Command8
  QLabel* Label11 = nullptr;

 private:
  bool run(const char* where, const std::function<bool()>& fn);
  void show_state();

  Station& station_;
  ScheduleDays days_;
  ScheduleDayHooks hooks_;
};

}  // namespace keld::office
