#pragma once
// A form that places many controls at fixed places describes them in a table, one row a control
// in the order they are made (which is the order Tab visits them), and builds them with one call.
// What is a form's own (colours, filters, the order of a few controls across the form) stays in
// the form, after its table.
#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>

class QWidget;

namespace keld {

enum class ControlKind {
  Label,        // a caption
  MiddleLabel,  // a caption centred in its place
  Button,       // Enter presses it as Space does
  SpaceButton,  // pressed by Space or a click only
  Box,          // a box the clerk types in
  Shown,        // a disabled box: a value shown, never typed
  Caption,      // a disabled box with its caption centred
  ReadOnly,     // a read-only box the focus never enters
  Combo,
  Frame,
};

// Where a built control is kept: a member of the kind's class (QPushButton* for a button...).
class ControlSlot {
 public:
  ControlSlot() = default;
  template <class T>
  ControlSlot(T** member)  // NOLINT(google-explicit-constructor): a table's column
      : keep_([member](QWidget* w) { *member = qobject_cast<T*>(w); }) {}
  void keep(QWidget* w) const {
    if (keep_) keep_(w);
  }

 private:
  std::function<void(QWidget*)> keep_;
};

struct ControlRow {
  const char* name;  // the control's objectName; a caption nobody looks up has none ("")
  ControlKind kind;
  int x, y, w, h;
  QString caption;
  ControlSlot slot = {};
  std::function<void()> on_click = {};  // a button's click
  QString tip = {};
  QWidget* parent = nullptr;  // the form itself when none
};

// Makes the rows' controls under `form` (or a row's own parent), in the table's order.
void build_controls(QWidget* form, std::initializer_list<ControlRow> rows);

}  // namespace keld
