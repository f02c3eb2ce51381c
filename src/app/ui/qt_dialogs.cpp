#include "app/ui/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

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
// where the clerk can neither see nor answer it. Between two boxes (a question, then its refusal) no window is active for a moment: the box
// then belongs to the window the last one was asked from, or to an enabled window on screen,
// never to a console disabled under a form, which the window manager would raise over that form.
QWidget* owner(QWidget* fallback, QWidget* last) {
  // A main window whose console is disabled under a form is no owner either.
  auto usable = [](QWidget* w) {
    if (!w || !w->isVisible() || !w->isEnabled()) return false;
    auto* main = qobject_cast<QMainWindow*>(w->window());
    return !main || !main->centralWidget() || main->centralWidget()->isEnabled();
  };
  if (QWidget* active = QApplication::activeWindow(); usable(active)) return active;
  if (usable(last)) return last->window();
  if (usable(fallback)) return fallback;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (usable(w) && w->isWindow() && w->windowType() != Qt::Popup &&
        qobject_cast<QMessageBox*>(w) == nullptr) {
      return w;
    }
  }
  return fallback;
}

void on_top(QMessageBox& box) { box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint); }

// After the box, the window it was asked from is on top again with the keys: the window manager
// would otherwise raise the box's whole group, the disabled console with it.
void back_to(QWidget* owner) {
  if (!owner) return;
  QWidget* w = owner->window();
  w->raise();
  w->activateWindow();
}

// A box without a title of its own carries the console's caption, never the program's name.
QString title_of(const QString& title) {
  return title.isEmpty() ? QString::fromUtf8("레미콘 출하관리 시스템.") : title;
}
}  // namespace

bool QtDialogs::yes_no(const QString& title, const QString& text, Icon icon) {
  QPointer<QWidget> from = owner(parent_, last_);
  last_ = from;
  QMessageBox box(to_qt(icon), title_of(title), lines(text), QMessageBox::Yes | QMessageBox::No,
                  from);
  on_top(box);
  // A question with the stop icon deletes or issues something: a stray Enter must not say Yes.
  box.setDefaultButton(icon == Icon::Stop ? QMessageBox::No : QMessageBox::Yes);
  const bool yes = box.exec() == QMessageBox::Yes;
  back_to(from);
  return yes;
}

void QtDialogs::ok(const QString& title, const QString& text, Icon icon) {
  QPointer<QWidget> from = owner(parent_, last_);
  last_ = from;
  QMessageBox box(to_qt(icon), title_of(title), lines(text), QMessageBox::Ok, from);
  on_top(box);
  // Texts from files (an update's notes, a driver's report) are shown as they stand.
  box.setTextFormat(Qt::PlainText);
  box.exec();
  back_to(from);
}

void QtDialogs::ok_details(const QString& title, const QString& text, const QString& details,
                           Icon icon) {
  QPointer<QWidget> from = owner(parent_, last_);
  last_ = from;
  QMessageBox box(to_qt(icon), title_of(title), lines(text), QMessageBox::Ok, from);
  on_top(box);
  box.setTextFormat(Qt::PlainText);
  box.setDetailedText(lines(details));
  box.exec();
  back_to(from);
}

void QtDialogs::form1(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, title_of(QString()), lines(text), QMessageBox::Ok, parent_);
  box.button(QMessageBox::Ok)->setText("확  인");
  box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
  box.exec();
}

}  // namespace keld
