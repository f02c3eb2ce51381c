#include "records/ui/form_requester.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTimer>

namespace keld::records {

namespace {

// The widget that takes the focus back for `w`: a grid's cell editor goes away with the picker's
// choice, its grid stays.
QWidget* focus_home(QWidget* w) {
  for (QWidget* p = w; p; p = p->parentWidget()) {
    if (auto* view = qobject_cast<QAbstractItemView*>(p)) return view;
  }
  return w;
}

}  // namespace

void FormRequester::set_enabled(bool enabled) {
  if (!form_) return;
  if (!enabled) {
    QWidget* f = QApplication::focusWidget();
    if (f && form_->isAncestorOf(f)) had_focus_ = focus_home(f);
    form_->setEnabled(false);
    return;
  }
  form_->setEnabled(true);
  QPointer<QWidget> to = had_focus_;
  had_focus_ = nullptr;
  if (!to || !to->isVisible() || !to->isEnabled()) return;
  to->setFocus(Qt::OtherFocusReason);
  // A picker that is still closing keeps the active window for a moment: the form takes it back
  // afterwards, unless another dialog has opened meanwhile.
  QPointer<QWidget> form = form_;
  QTimer::singleShot(0, form, [form, to] {
    if (!form || !to || QApplication::activeModalWidget()) return;
    if (!form->window()->isActiveWindow()) form->window()->activateWindow();
    if (form->isEnabled() && to->isVisible()) to->setFocus(Qt::OtherFocusReason);
  });
}

}  // namespace keld::records
