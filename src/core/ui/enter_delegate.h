#pragma once
// A grid's delegate that knows whether the edit it commits ended with Enter (a code cell's
// look-up goes on to the next cell only then).
#include <QEvent>
#include <QKeyEvent>
#include <QStyledItemDelegate>

namespace keld {

class EnterNotingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  bool eventFilter(QObject* editor, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      via_enter_ = key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    return QStyledItemDelegate::eventFilter(editor, event);
  }

  // The last key in the editor was Enter; cleared as an editor opens and as its edit commits.
  mutable bool via_enter_ = false;
};

}  // namespace keld
