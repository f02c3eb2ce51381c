/*
 * Lets the clerk change the working day and choose the mix-design set. The arrow buttons go
 * through step_day and a typed date through typed_day; both run the switch inside station_.step
 * and hand the result to after, which rewrites Text18 from the station. The hooks carry the
 * schedule and trip grids into the switch, so install_day_panel fills them before it hands the
 * panel over. choose_set stores the set first, then opens the editor and returns the focus.
 */
#include "console/ui/day_panel.h"

#include <QKeyEvent>

#include "console/ui/schedule_grid.h"
#include "console/ui/tarvo_form.h"
#include "console/ui/trip_grid.h"
#include "core/station.h"
#include "records/station_set.h"
#include "records/ui/mdesign_editor.h"

namespace keld::console {

DayPanel::DayPanel(Station& station, QWidget* parent) : QWidget(parent), station_(station) {
  setObjectName("DayPanel");
  Command14 = new QPushButton("◀", this);
  Command14->setObjectName("Command14");
  Command14->setToolTip("전일");
  Command14->setGeometry(4, 6, 28, 26);
  Text18 = new QLineEdit(this);
  Text18->setObjectName("Text18");
  Text18->setGeometry(34, 6, 180, 26);
  Text18->installEventFilter(this);
  Command13 = new QPushButton("▶", this);
  Command13->setObjectName("Command13");
  Command13->setToolTip("익일");
  Command13->setGeometry(216, 6, 28, 26);

  Label32 = new QLabel("배합설정", this);
  Label32->setObjectName("Label32");
  Label32->setGeometry(4, 44, 70, 26);
  Combo3 = new QComboBox(this);
  Combo3->setObjectName("Combo3");
  Combo3->setGeometry(78, 44, 166, 26);
  for (int n = 0; n <= 9; ++n) Combo3->addItem(QString::fromStdString(records::set_box_item(n)));

  connect(Command13, &QPushButton::clicked, this, &DayPanel::next_day);
  connect(Command14, &QPushButton::clicked, this, &DayPanel::previous_day);
  // activated comes only from the clerk's own choice, even of the item already shown; the
  // setCurrentIndex below therefore stores nothing and opens no editor.
  connect(Combo3, &QComboBox::activated, this, &DayPanel::choose_set);
  open_set_editor = [this](int digit) { records::mixbrow2(station_, digit, window()); };

  show_working_day();
  std::optional<int> set;
  station.step("Combo3 init", [&] { set = records::open_station_set(station); });
  // With no set, or after a step that left it empty, index -1 shows the box blank instead of item
  // 0.
  Combo3->setCurrentIndex(set ? *set : -1);
}

void DayPanel::show_working_day() {
  const std::optional<xbase::Date> d = working_date(station_);
  Text18->setText(QString::fromStdString(working_day_text(d ? *d : station_.today())));
}

void DayPanel::after(const std::optional<DaySwitchResult>& r) {
  // Without a result the box keeps its text, so a typed date stays there to be corrected.
  if (r) show_working_day();
}

void DayPanel::step_day(const char* where, int days) {
  std::optional<DaySwitchResult> r;
  station_.step(where, [&] {
    // The buttons step from the date the box shows, which the clerk may have typed over without
    // Enter; a box that holds no date steps from the working day.
    const std::optional<xbase::Date> shown =
        typed_working_date(Text18->text().left(10).toStdString());
    // Example: the working day is the 3rd and the clerk has typed the 5th; Command13 switches to
    // the 6th, not the 4th.
    r = shown ? switch_working_day(station_, shown->add_days(days), hooks)
              : switch_working_day_by(station_, days, hooks);
  });
  after(r);
}

void DayPanel::next_day() { step_day("Command13", 1); }

void DayPanel::previous_day() { step_day("Command14", -1); }

void DayPanel::typed_day() {
  // The date is the box's first ten characters; what follows is the caption.
  const std::string typed = Text18->text().left(10).toStdString();
  std::optional<DaySwitchResult> r;
  station_.step("Text18", [&] { r = switch_to_typed_date(station_, typed, hooks); });
  after(r);
}

void DayPanel::choose_set(int n) {
  bool stored = false;
  station_.step("Combo3", [&] { stored = records::store_set_choice(station_, n); });
  if (stored && open_set_editor) open_set_editor(n);
  if (focus_schedule) focus_schedule();
}

bool DayPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Text18 && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      typed_day();
      // Taking the key here keeps Enter from also reaching the line edit.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

DayPanel* install_day_panel(tarvo& console, Station& station, ScheduleGrid* schedule,
                            TripGrid* trips) {
  QFrame* frame = console.region("DayPanel");
  auto* panel = new DayPanel(station, frame);
  panel->setGeometry(frame->contentsRect());
  panel->hooks.detach_schedule = [schedule] {
    if (schedule) schedule->pause_rereading();
  };
  // Re-reading resumes last, when setup has already listed the rows anew. Either grid may be
  // nullptr and is then passed over.
  panel->hooks.attach_schedule = [schedule, trips] {
    if (trips) trips->requery();
    if (schedule) {
      schedule->setup();
      schedule->resume_rereading();
    }
  };
  panel->focus_schedule = [schedule] {
    if (schedule) schedule->Grid3->setFocus();
  };
  return panel;
}

}  // namespace keld::console
