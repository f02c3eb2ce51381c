#pragma once
// A form that opens pickers, as the pickers see it: disabled while its picker is open, and, when
// it is enabled again, the keyboard focus back where the clerk was (the requesting cell's grid),
// never on whatever control the toolkit would pick first.
#include <QPointer>
#include <QWidget>

#include "records/picker.h"

namespace keld::records {

class FormRequester : public PickRequester {
 public:
  explicit FormRequester(QWidget* form) : form_(form) {}
  void set_enabled(bool enabled) override;

 private:
  QPointer<QWidget> form_;
  QPointer<QWidget> had_focus_;
};

}  // namespace keld::records
