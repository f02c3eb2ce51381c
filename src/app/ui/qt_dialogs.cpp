#include "app/ui/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace keld {

namespace {
QMessageBox::Icon to_qt(Dialogs::Icon i) {
  switch (i) {
    case Dialogs::Icon::Question:
      return QMessageBox::Question;
    case Dialogs::Icon::Exclamation:
      return QMessageBox::Warning;
    case Dialogs::Icon::Information:
      return QMessageBox::Information;
    case Dialogs::Icon::Stop:
      return QMessageBox::Critical;
    case Dialogs::Icon::None:
      break;
  }
  return QMessageBox::NoIcon;
}
QString lines(QString t) { return t.replace("\r\n", "\n").replace('\r', '\n'); }

// A question asked from a picker (which stays on top of the console) must not open under it,
// where the clerk can neither see nor answer it.
QWidget* owner(QWidget* fallback) {
  QWidget* active = QApplication::activeWindow();
  return active ? active : fallback;
}

void on_top(QMessageBox& box) { box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint); }

// A box without a title of its own carries the console's caption, never the program's name.
QString title_of(const QString& title) {
  return title.isEmpty() ? QString::fromUtf8("레미콘 출하관리 시스템.") : title;
}
}  // namespace

bool QtDialogs::yes_no(const QString& title, const QString& text, Icon icon) {
  QMessageBox box(to_qt(icon), title_of(title), lines(text), QMessageBox::Yes | QMessageBox::No,
                  owner(parent_));
  on_top(box);
  // A question with the stop icon deletes or issues something: a stray Enter must not say Yes.
  box.setDefaultButton(icon == Icon::Stop ? QMessageBox::No : QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

void QtDialogs::ok(const QString& title, const QString& text, Icon icon) {
  QMessageBox box(to_qt(icon), title_of(title), lines(text), QMessageBox::Ok, owner(parent_));
  on_top(box);
  // Texts from files (an update's notes, a driver's report) are shown as they stand.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void QtDialogs::ok_details(const QString& title, const QString& text, const QString& details,
                           Icon icon) {
  QMessageBox box(to_qt(icon), title_of(title), lines(text), QMessageBox::Ok, owner(parent_));
  on_top(box);
  box.setTextFormat(Qt::PlainText);
  box.setDetailedText(lines(details));
  box.exec();
}

void QtDialogs::form1(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, title_of(QString()), lines(text), QMessageBox::Ok, parent_);
  box.button(QMessageBox::Ok)->setText("확  인");
  box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
  box.exec();
}

}  // namespace keld
