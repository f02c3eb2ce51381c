/*
 * Shows one entry line as a row of boxes and carries it from the schedule to the queue. line_
 * holds the values and the boxes are its display: take_typed copies typed text into line_,
 * show_line writes line_ back, and the plantlink functions work on line_ alone. fill loads the
 * line, leaving the truck box starts the truck look-up, and Enter or Del in Text42 commits or
 * clears it. Look-ups are put off until the focus change is over, and looking_up_ keeps them from
 * nesting.
 */
#include "console/ui/entry_line.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "console/schedule.h"
#include "console/ui/schedule_grid.h"
#include "console/ui/tarvo_form.h"
#include "core/areas.h"
#include "core/picker_interface.h"
#include "core/station.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::console {

namespace {

// Table text is code page 949 and padded to the field's width; the padding goes before the
// conversion so that a box does not show trailing blanks.
QString from_table(const std::string& cp949) {
  return QString::fromStdString(xbase::utf8(xbase::rtrim(cp949)));
}

// A focus change the clerk did not make: a message box, the picker, a menu.
bool incidental(Qt::FocusReason r) {
  return r == Qt::PopupFocusReason || r == Qt::ActiveWindowFocusReason;
}

// A number too large for the decimal counts as a default Decimal, so an overflow never gets into
// line_.
xbase::Decimal volume(const QString& typed) {
  const xbase::Decimal v = xbase::val(typed.trimmed().toStdString());
  return v.is_overflow() ? xbase::Decimal() : v;
}

}  // namespace

EntryLineWidget::EntryLineWidget(tarvo& console, Station& station, Pickers* pickers,
                                 QWidget* parent)
    : QWidget(parent), console_(console), station_(station), pickers_(pickers) {
  setObjectName("EntryLineBoxes");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);
  // Each box is filed in boxes_ under its object name, which is how box() finds it, and reports
  // its events to eventFilter. The boxes made with false are disabled: they show the line and take
  // no typing.
  auto make = [&](const char* name, int width, bool editable) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setFixedWidth(width);
    e->setEnabled(editable);
    e->installEventFilter(this);
    row->addWidget(e);
    boxes_[name] = e;
    return e;
  };
  Text29 = make("Text29", 34, false);
  Text32 = make("Text32", 24, false);
  Text33 = make("Text33", 118, false);
  Text34 = make("Text34", 118, false);
  Text35 = make("Text35", 42, false);
  Text36 = make("Text36", 76, false);
  Text37 = make("Text37", 40, true);
  Text38 = make("Text38", 40, true);
  Text39 = make("Text39", 40, true);
  Text40 = make("Text40", 64, true);
  Text41 = make("Text41", 40, true);
  Text42 = make("Text42", 20, true);
  row->addStretch(1);
  // The volumes' mask "9.99": "550" typed over the box is 5.50, as in the other volume boxes.
  for (QLineEdit* v : {Text37, Text38}) v->setInputMask("9.99");
  Text39->setMaxLength(4);
  Text39->setAttribute(Qt::WA_InputMethodEnabled, false);
  Text41->setMaxLength(4);
  Text41->setAttribute(Qt::WA_InputMethodEnabled, false);
  Text42->setMaxLength(1);
  // One digit, blank, plus or minus, or nothing at all. Enter and Del are handled in eventFilter
  // before the box sees them.
  Text42->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9 +-]?"), Text42));
  setTabOrder(Text37, Text38);
  setTabOrder(Text38, Text39);
  setTabOrder(Text39, Text40);
  setTabOrder(Text40, Text41);
  setTabOrder(Text41, Text42);
  show_line();
}

// Overwrites every box, so typed text that take_typed has not yet copied into line_ is lost here.
void EntryLineWidget::show_line() {
  Text29->setText(from_table(line_.text29));
  Text32->setText(QString::number(line_.code));
  Text33->setText(from_table(line_.saho));
  Text34->setText(from_table(line_.hyun));
  Text35->setText(from_table(line_.bcode));
  Text36->setText(from_table(line_.bhap));
  Text37->setText(QString::fromStdString(line_.lube.to_string(2)));
  Text38->setText(QString::fromStdString(line_.s_lube.to_string(2)));
  Text39->setText(from_table(line_.cno));
  Text40->setText(from_table(line_.name));
  Text41->setText(from_table(line_.time));
  Text42->setText(QString::fromStdString(line_.commit));
}

// fill and commit call this first because the plantlink functions see line_ and not the boxes.
void EntryLineWidget::take_typed() {
  line_.lube = volume(Text37->text());
  line_.s_lube = volume(Text38->text());
  line_.cno = station_.stored_text(Text39->text());
  line_.name = station_.stored_text(Text40->text());
  line_.time = station_.stored_text(Text41->text());
}

void EntryLineWidget::fill() {
  take_typed();
  // On failure the boxes and the focus stay as they are; line_ already holds what was typed.
  if (!guarded(station_, "1호기입력", [&] { plantlink::fill_entry_line(station_, line_); })) return;
  show_line();
  Text37->setFocus(Qt::OtherFocusReason);
  Text37->selectAll();
}

void EntryLineWidget::set_truck(const std::string& cno, const std::string& name) {
  Text39->setText(from_table(cno));
  Text40->setText(from_table(name));
}

void EntryLineWidget::truck_left() {
  // The picker runs its own event loop, in which another put-off look-up can arrive; the flag
  // makes that one return at once.
  if (looking_up_) return;
  looking_up_ = true;
  plantlink::TruckLookup r;
  const std::string typed = station_.stored_text(Text39->text());
  const bool ran =
      guarded(station_, "truck", [&] { r = plantlink::lookup_truck(station_, typed); });
  if (ran) {
    switch (r.kind) {
      case plantlink::TruckLookup::Kind::Found:
        set_truck(r.cno, r.name);
        break;
      case plantlink::TruckLookup::Kind::Keep:
        // The number stays as typed, but the driver's name may belong to the truck entered before,
        // so it goes.
        Text40->clear();
        break;
      case plantlink::TruckLookup::Kind::Picker: {
        PickerProtocol& p = station_.state.picker_protocol;
        // HEAD 5 marks the choice as one for this line; it comes back through set_truck.
        p.HEAD = 5;
        p.FORM_chk = "tarvo";
        p.isEditing = false;
        // The form starts on the truck found here; a code left by an earlier look-up must not
        // keep Esc from closing it.
        p.LOOK_CODE.clear();
        station_.state.grid_cursors.car_RECNO = r.start_row;
        QWidget* back = Text40;
        if (pickers_) guarded(station_, "car", [&] { pickers_->open(PickerKind::Truck); });
        // The picker is modal; the clerk goes on in the driver box.
        back->activateWindow();
        back->setFocus(Qt::OtherFocusReason);
        break;
      }
    }
  }
  // Read from the box again and not from typed: the look-up or the picker may have put another
  // number there. This runs after a failed look-up too.
  station_.state.unit_state.ccno = station_.stored_text(Text39->text());
  looking_up_ = false;
}

void EntryLineWidget::focus_schedule() {
  ScheduleGrid* s = console_.schedule();
  if (!s) return;
  // Without a current cell row() is -1, and the first row is taken.
  const int row = std::max(0, s->Grid3->currentIndex().row());
  s->Grid3->setCurrentIndex(s->model->index(row, col::kNo));
  s->Grid3->setFocus(Qt::OtherFocusReason);
}

void EntryLineWidget::clear() {
  if (!line_.filled()) return;
  plantlink::clear_entry_line(line_);
  show_line();
  // The line's prompts go with the line: no "시간을 입력하세요" over an empty line.
  station_.status().set_text8(QString());
  focus_schedule();
  console_.refresh();
}

void EntryLineWidget::commit() {
  if (!line_.filled()) return;
  take_typed();
  plantlink::CommitResult r;
  guarded(station_, "1호기 입력", [&] { r = plantlink::commit_entry_line(station_, line_); });
  // The line goes back to the clerk with Text38 selected. Returning here leaves bInSong1, the
  // queue and the focus on the schedule alone, since the line is still being worked on.
  if (r.outcome == plantlink::CommitOutcome::BackToPrinted) {
    Text38->setFocus(Qt::OtherFocusReason);
    Text38->selectAll();
    return;
  }
  station_.state.unit_state.bInSong1 = false;
  console_.refresh_queue(1);
  focus_schedule();
}

bool EntryLineWidget::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
      // Only a real entry puts "-" in the box. Coming back from a message box or another window
      // must not wipe out a time already typed.
      if (watched == Text41 && !incidental(static_cast<QFocusEvent*>(event)->reason())) {
        Text41->setText("-");
        station_.status().set_text8(QString::fromUtf8("1 호기 시간을 입력하세요. (『-』는 자동)"));
      }
      break;
    case QEvent::FocusOut:
      if (watched == Text39 && !incidental(static_cast<QFocusEvent*>(event)->reason())) {
        // After the focus change has settled: the picker is a modal dialog.
        QTimer::singleShot(0, this, [this] { truck_left(); });
      }
      break;
    case QEvent::KeyPress:
      if (watched == Text42) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both keys are taken here even when the line is empty and clear or commit does nothing.
        if (key == Qt::Key_Delete) {
          clear();
          return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
          commit();
          return true;
        }
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

EntryLineWidget* install_entry_line(tarvo& console, Station& station, Pickers* pickers) {
  QFrame* frame = console.region("EntryLine");
  if (!frame) return nullptr;
  // The frame is the parent and owns the widget; the layout below keeps it at the frame's full
  // size.
  auto* line = new EntryLineWidget(console, station, pickers, frame);
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(line);
  return line;
}

}  // namespace keld::console
