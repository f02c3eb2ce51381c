/*
 * Turns each table row into one Qt widget: make picks the class and behaviour from the row's kind,
 * then build_controls names it, places it and passes it to the row's slot. The Qt parent owns the
 * widget; the slot only stores a plain pointer.
 */
#include "core/ui/control_table.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace keld {

namespace {

// The clicks are the form's: they go when the form goes, even from a control it placed elsewhere.
QWidget* make(const ControlRow& r, QWidget* form) {
  QWidget* parent = r.parent ? r.parent : form;
  switch (r.kind) {
    case ControlKind::Label:
    case ControlKind::MiddleLabel: {
      auto* l = new QLabel(r.caption, parent);
      if (r.kind == ControlKind::MiddleLabel) l->setAlignment(Qt::AlignCenter);
      return l;
    }
    case ControlKind::Button:
    case ControlKind::SpaceButton: {
      auto* b = new QPushButton(r.caption, parent);
      b->setAutoDefault(r.kind == ControlKind::Button);
      // The handler is copied into the lambda because the table's rows may be gone once
      // build_controls returns.
      if (r.on_click) QObject::connect(b, &QPushButton::clicked, form, [fn = r.on_click] { fn(); });
      return b;
    }
    case ControlKind::Box:
    case ControlKind::Shown:
    case ControlKind::Caption:
    case ControlKind::ReadOnly: {
      auto* e = new QLineEdit(r.caption, parent);
      if (r.kind == ControlKind::Shown || r.kind == ControlKind::Caption) e->setEnabled(false);
      if (r.kind == ControlKind::Caption) e->setAlignment(Qt::AlignCenter);
      if (r.kind == ControlKind::ReadOnly) {
        e->setReadOnly(true);
        // Read-only alone would still let Tab or a click bring the focus in.
        e->setFocusPolicy(Qt::NoFocus);
      }
      return e;
    }
    case ControlKind::Combo:
      return new QComboBox(parent);
    case ControlKind::Frame:
      return new QFrame(parent);
  }
  return nullptr;
}

}  // namespace

void build_controls(QWidget* form, std::initializer_list<ControlRow> rows) {
  for (const ControlRow& r : rows) {
    QWidget* w = make(r, form);
    if (r.name && *r.name) w->setObjectName(QString::fromUtf8(r.name));
    w->setGeometry(r.x, r.y, r.w, r.h);
    if (!r.tip.isEmpty()) w->setToolTip(r.tip);
    // The slot casts to its member's type, so a QLineEdit* member on a Button row would be set to
    // null.
    r.slot.keep(w);
  }
}

}  // namespace keld
