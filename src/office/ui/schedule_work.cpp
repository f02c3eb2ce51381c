/*
 * Puts the schedule-day buttons on the console's form and turns each click into a call on
 * ScheduleDays, which keeps the state of the day work. The actions go through run(), which makes
 * the call under guarded() and then redraws the label and the step frame from days_.view(), so the
 * controls follow the state even when an action did nothing. The console passes its own reactions
 * in as hooks, and reports an end of work that came from elsewhere through work_ended().
 */
#include "office/ui/schedule_work.h"

#include <QStyle>

#include "core/station.h"
#include "xbase/text.h"

namespace keld::office {

ScheduleWork::ScheduleWork(Station& station, QWidget* form, ScheduleDayHooks hooks)
    : QObject(form), station_(station), days_(station), hooks_(std::move(hooks)) {
  auto button = [&](const char* name, const QString& caption, int x, int w) {
    auto* b = new QPushButton(caption, form);
    b->setObjectName(name);
    b->setGeometry(x, 656, w, 26);
    return b;
  };
  Command4 = button("Command4", "익일예정", 318, 68);
  Command5 = button("Command5", "금일예정", 388, 68);
  Command6 = button("Command6", "예정입력끝", 458, 78);

  steps_frame = new QFrame(form);
  steps_frame->setObjectName("Frame_Command7");
  steps_frame->setFrameShape(QFrame::Box);
  steps_frame->setGeometry(538, 654, 62, 30);
  // Both step buttons are children of the frame: their positions count from its corner, and hiding
  // the frame in show_state() hides them too.
  Command8 = new QPushButton(steps_frame);
  Command8->setObjectName("Command8");
  Command8->setIcon(form->style()->standardIcon(QStyle::SP_ArrowLeft));
  Command8->setGeometry(3, 3, 27, 24);
  Command7 = new QPushButton(steps_frame);
  Command7->setObjectName("Command7");
  Command7->setIcon(form->style()->standardIcon(QStyle::SP_ArrowRight));
  Command7->setGeometry(32, 3, 27, 24);

  Label11 = new QLabel(form);
  Label11->setObjectName("Label11");
  Label11->setGeometry(180, 286, 250, 20);
  QFont bold = Label11->font();
  bold.setBold(true);
  Label11->setFont(bold);
  QPalette p = Label11->palette();
  p.setColor(QPalette::WindowText, Qt::red);
  Label11->setPalette(p);

  // Enter presses a button as Space does.
  for (QPushButton* b : {Command4, Command5, Command6, Command8, Command7}) b->setAutoDefault(true);

  // The setting hides only the three day buttons; the step buttons come and go with their frame in
  // show_state().
  const bool allowed = xbase::trim(station_.state.station_config.YYEJUNG) == "Y";
  for (QPushButton* b : {Command4, Command5, Command6}) b->setVisible(allowed);
  show_state();

  connect(Command4, &QPushButton::clicked, this, [this] { 익일예정(); });
  connect(Command5, &QPushButton::clicked, this, [this] { 금일예정(); });
  connect(Command6, &QPushButton::clicked, this, [this] { 예정입력끝(); });
  connect(Command7, &QPushButton::clicked, this, [this] { next_day(); });
  connect(Command8, &QPushButton::clicked, this, [this] { previous_day(); });
}

bool ScheduleWork::run(const char* where, const std::function<bool()>& fn) {
  // Stays false unless fn returns true, so an action that guarded() ends early is reported as not
  // done.
  bool done = false;
  guarded(station_, where, [&] { done = fn(); });
  show_state();
  return done;
}

void ScheduleWork::show_state() {
  const ScheduleDayView& v = days_.view();
  Label11->setText(v.label);
  Label11->setVisible(v.label_shown);
  steps_frame->setVisible(v.steps_shown);
}

void ScheduleWork::work_ended() {
  days_.work_ended();
  show_state();
}

bool ScheduleWork::익일예정() {
  return run("Command4", [&] { return days_.tomorrow(hooks_); });
}
bool ScheduleWork::금일예정() {
  return run("Command5", [&] { return days_.today(hooks_); });
}
bool ScheduleWork::예정입력끝() {
  return run("Command6", [&] { return days_.end(hooks_); });
}
bool ScheduleWork::next_day() {
  return run("Command7", [&] { return days_.step(+1, hooks_); });
}
bool ScheduleWork::previous_day() {
  return run("Command8", [&] { return days_.step(-1, hooks_); });
}

}  // namespace keld::office
