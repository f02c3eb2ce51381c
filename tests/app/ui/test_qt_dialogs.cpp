// The station's message boxes: the title they carry and the button a stray Enter presses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "app/ui/qt_dialogs.h"

namespace {

// Opens each kind of dialog in turn and compares its window title with the one given, or with the
// console caption when there is none. A helper queues a callback, starts the dialog and lets the
// callback read the title and end the box.
int argc_ = 1;
char arg0_[] = "test_app_ui";
char* argv_[] = {arg0_, nullptr};

// Runs `ask`, and once its box is up records the box's title and closes it with Enter.
QString shown_title(const std::function<void()>& ask) {
  // Stays as it is when no visible box is found, so a failed comparison shows that reason.
  QString title = "(no box)";
  // Queued before ask() so that it runs in the box's event loop; it writes to a local, so it must
  // fire before this function returns.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      title = box->windowTitle();
      box->done(QMessageBox::No);
    }
  });
  ask();
  return title;
}

TEST(QtDialogs, BoxesCarryTheirTitleOrTheConsoleCaption) {
  if (!QApplication::instance()) new QApplication(argc_, argv_);
  QApplication::setApplicationName("tarvo");
  keld::QtDialogs dialogs;
  const QString caption = QString::fromUtf8("레미콘 출하관리 시스템.");
  struct Case {
    const char* name;
    std::function<void()> ask;
    QString expected;
  } cases[] = {
      {"yes_no untitled", [&] { dialogs.yes_no("", "삭제합니까?", keld::Dialogs::Icon::Stop); },
       caption},
      {"yes_no titled",
       [&] { dialogs.yes_no("확인", "삭제합니까?", keld::Dialogs::Icon::Question); },
       QString::fromUtf8("확인")},
      {"ok untitled", [&] { dialogs.ok("", "자료가 없습니다", keld::Dialogs::Icon::None); },
       caption},
      {"ok titled", [&] { dialogs.ok("오류", "자료가 없습니다", keld::Dialogs::Icon::Stop); },
       QString::fromUtf8("오류")},
      {"form1", [&] { dialogs.form1("전송 완료"); }, caption},
  };
  for (const Case& c : cases) {
    const QString title = shown_title(c.ask);
    EXPECT_EQ(title, c.expected) << c.name;
    // Catches the application name set above if it is appended to an otherwise right caption.
    EXPECT_FALSE(title.contains("tarvo")) << c.name;
  }
}

// With no window active (right after another box closed), a box is not parented to the main
// window whose console is disabled under a form: the window manager would raise the console over
// the form. It goes to the form, the window the clerk works in.
TEST(QtDialogs, ABoxWithNoActiveWindowBelongsToTheFormNotTheHeldConsole) {
  if (!QApplication::instance()) new QApplication(argc_, argv_);
  QMainWindow main;
  auto* console = new QWidget;
  main.setCentralWidget(console);
  main.show();
  QWidget form;
  form.setWindowTitle("송장관리");
  form.show();
  console->setEnabled(false);
  QApplication::setActiveWindow(nullptr);
  keld::QtDialogs dialogs(&main);
  for (bool question : {false, true}) {
    QPointer<QWidget> owner;
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        owner = box->parentWidget();
        box->done(QMessageBox::No);
      }
    });
    if (question) {
      dialogs.yes_no("아니오 예", "삭제 하시겠습니까?", keld::Dialogs::Icon::Question);
    } else {
      dialogs.ok("송장관리", "삭제되거나 회차된 송장은 처리할 수 없습니다.",
                 keld::Dialogs::Icon::Exclamation);
    }
    EXPECT_EQ(owner.data(), &form) << question;
    QApplication::setActiveWindow(nullptr);
  }
}

}  // namespace
