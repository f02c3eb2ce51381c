#pragma once
// The application the office's form tests run their windows in (offscreen), made once.
#include <QApplication>

namespace keldtest {

inline QApplication& office_gui() {
  static int argc = 1;
  static char name[] = "test_office_ui";
  static char* argv[] = {name, nullptr};
  static QApplication* a = qobject_cast<QApplication*>(QCoreApplication::instance())
                               ? nullptr
                               : new QApplication(argc, argv);
  return a ? *a : *qobject_cast<QApplication*>(QCoreApplication::instance());
}

}  // namespace keldtest
