#include "core/ui/control_tab.h"

#include <QAbstractItemView>
#include <QChildEvent>
#include <QKeyEvent>

#include "core/ui/action_grid.h"

namespace keld {

namespace {

bool control_tab(const QKeyEvent* k, bool& forward) {
  if (!(k->modifiers() & Qt::ControlModifier)) return false;
  if (k->key() == Qt::Key_Backtab ||
      (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier))) {
    forward = false;
    return true;
  }
  if (k->key() == Qt::Key_Tab) {
    forward = true;
    return true;
  }
  return false;
}

// The next control in the form's tab order that takes the focus by Tab, outside the grid.
QWidget* next_control(QWidget* view, bool forward) {
  QWidget* w = view;
  for (int guard = 0; guard < 10000; ++guard) {
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == view) return nullptr;
    if (view->isAncestorOf(w) || w->window() != view->window()) continue;
    if (w->focusProxy() || !(w->focusPolicy() & Qt::TabFocus)) continue;
    if (!w->isVisible() || !w->isEnabled()) continue;
    return w;
  }
  return nullptr;
}

class ControlTab : public QObject {
 public:
  explicit ControlTab(QAbstractItemView* view)
      : QObject(view), view_(view), viewport_(view->viewport()) {
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The viewport is compared as it was when the filter was set: while the view is being
    // destroyed its children still send events here, and the view can no longer be asked.
    if (watched == viewport_) {
      // A cell's editor: ahead of the delegate's own filter, which takes every Tab as a move
      // to the next cell. Polished is after the view has given the editor that filter.
      if (event->type() == QEvent::ChildPolished) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child && child->isWidgetType()) child->installEventFilter(this);
      }
      return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
      return false;
    }
    auto* k = static_cast<QKeyEvent*>(event);
    bool forward = true;
    if (!control_tab(k, forward)) return false;
    if (event->type() == QEvent::ShortcutOverride) {
      k->accept();  // the key is ours, not a shortcut's
      return true;
    }
    if (QWidget* next = next_control(view_, forward)) {
      next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    return true;
  }

 private:
  QAbstractItemView* view_;
  const QObject* viewport_;
};

}  // namespace

bool is_menu_key(const QKeyEvent& k) {
  return grid_key::kMenu.matches(k) || grid_key::kShiftF10.matches(k);
}

void leave_by_control_tab(QAbstractItemView* view) {
  if (!view || view->property("keld_control_tab").toBool()) return;
  view->setProperty("keld_control_tab", true);
  new ControlTab(view);
}

void leave_by_control_tab_all(QWidget* form) {
  if (!form) return;
  for (QAbstractItemView* v : form->findChildren<QAbstractItemView*>()) leave_by_control_tab(v);
}

}  // namespace keld
