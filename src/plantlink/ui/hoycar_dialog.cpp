/*
 * Shows the current return ticket in a row of disabled boxes and takes an order number, a time and
 * a unit digit in a second row. The constructor fills both rows from one return_ticket() snapshot.
 * The event filter then drives the dialog from the keyboard, and Enter in Text29 calls run(),
 * which passes the three typed texts to return_reissue(). A refusal keeps the dialog open on the
 * box to correct, while any other outcome closes it.
 */
#include "plantlink/ui/hoycar_dialog.h"

#include <QGridLayout>
#include <QKeyEvent>

#include "core/station.h"
#include "plantlink/return_reissue.h"

namespace keld::plantlink {

hoycar::hoycar(Station& station, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), station_(station) {
  setObjectName("hoycar");
  // Accepting or rejecting deletes the dialog, so it must be created with new and not used after
  // it closes.
  setAttribute(Qt::WA_DeleteOnClose);
  setStyleSheet("QDialog { border: 2px solid #2894ff; }");
  const ReturnTicket t = return_ticket(station_);
  auto* g = new QGridLayout(this);
  struct Box {
    const char* name;
    QString value;
    int width;
    bool editable;
    const char* message;  // Text8 on focus
  } defs[] = {
      {"Text16", t.code, 30, false, ""},
      {"Text17", t.saho, 150, false, ""},
      {"Text18", t.hyun, 150, false, ""},
      {"Text19", t.bcode, 50, false, ""},
      {"Text20", t.bhap, 100, false, ""},
      {"Text21", t.lube, 50, false, ""},
      {"Text23", t.cno, 44, false, ""},
      {"Text24", t.name, 70, false, ""},
      {"Text25", t.time, 44, false, ""},
      {"Text26", t.bno, 20, false, ""},
      {"Text27", t.code, 30, true, "회차할곳의 예정코드를 입력하세요"},
      {"Text28", "-", 44, true, "시간을 입력하세요 -- 『-』는 자동"},
      {"Text29", t.bno, 20, true, "『Enter』확인"},
  };
  int col = 0;
  for (const Box& b : defs) {
    auto* e = new QLineEdit(b.value, this);
    e->setObjectName(b.name);
    e->setMinimumWidth(b.width);
    e->setEnabled(b.editable);
    e->setProperty("message", QString::fromUtf8(b.message));
    if (b.editable) e->installEventFilter(this);
    boxes[b.name] = e;
    // The ten read-only boxes take columns 0 to 9 of the top row. Text27, Text28 and Text29 arrive
    // with col 10, 11 and 12 and so land in columns 1, 2 and 3 of the second row.
    g->addWidget(e, b.editable ? 1 : 0, b.editable ? col - 9 : col);
    ++col;
  }
  boxes["Text27"]->setMaxLength(2);
  boxes["Text28"]->setMaxLength(4);
  boxes["Text29"]->setMaxLength(1);
  boxes["Text27"]->setInputMask("");
  boxes["Text27"]->setFocus();
}

void hoycar::run() {
  ReturnInput in{boxes["Text27"]->text().toStdString(), boxes["Text28"]->text().toStdString(),
                 boxes["Text29"]->text().toStdString()};
  // Starting from Refused keeps the dialog open if the guarded call ends before it assigns an
  // outcome.
  ReturnOutcome r = ReturnOutcome::Refused;
  guarded(station_, "hoycar", [&] { r = return_reissue(station_, in); });
  if (r == ReturnOutcome::Refused) {
    // Nothing was written: the clerk corrects the order number, or the unit digit that a plant
    // of one unit refused (Esc gives up).
    QLineEdit* again = return_unit(in.bno) == 2 && station_.state.station_config.units() == 1
                           ? boxes["Text29"]
                           : boxes["Text27"];
    activateWindow();
    again->setFocus();
    again->selectAll();
    return;
  }
  accept();
}

bool hoycar::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QLineEdit*>(watched);
  if (box && event->type() == QEvent::FocusIn) {
    const QString m = box->property("message").toString();
    if (!m.isEmpty()) station_.status().set_text8(m);
  }
  if (box && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      if (box == boxes["Text29"]) {
        run();
      } else {
        focusNextChild();
      }
      // Consuming Enter here keeps it from also reaching the line edit and the dialog's own key
      // handling.
      return true;
    }
    if (k->key() == Qt::Key_Escape) {
      reject();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace keld::plantlink
