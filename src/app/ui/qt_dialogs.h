#pragma once
// Message boxes of the station, as Qt dialogs.
#include <QPointer>
#include <QWidget>

#include "core/services.h"

namespace keld {

class QtDialogs : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void set_parent(QWidget* p) { parent_ = p; }
  bool yes_no(const QString& title, const QString& text, Icon icon) override;
  void ok(const QString& title, const QString& text, Icon icon) override;
  void form1(const QString& text) override;
  void ok_details(const QString& title, const QString& text, const QString& details,
                  Icon icon) override;

 private:
  QWidget* parent_;
  QPointer<QWidget> last_;  // the window the last box was asked from
};

}  // namespace keld
