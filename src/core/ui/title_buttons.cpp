/*
 * Watches the application's events and, when a customised framed top-level window is shown,
 * replaces its Motif hints with ones derived from its Qt flags. keep_title_buttons installs the
 * filter, the filter picks the windows, and write_hints sends the result of motif_hints to the X
 * server.
 */
#include "core/ui/title_buttons.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>

namespace keld::ui {

namespace {

// These values are fixed by the Motif hints convention that window managers read, so they cannot
// be renumbered.
enum : std::uint32_t {
  kHintFunctions = 1,
  kHintDecorations = 2,
  kFuncResize = 2,
  kFuncMove = 4,
  kFuncMinimize = 8,
  kFuncMaximize = 16,
  kFuncClose = 32,
  kDecorBorder = 2,
  kDecorResize = 4,
  kDecorTitle = 8,
  kDecorMenu = 16,
  kDecorMinimize = 32,
  kDecorMaximize = 64,
};

bool customised(Qt::WindowFlags f) {
  return (f & Qt::CustomizeWindowHint) && !(f & Qt::FramelessWindowHint) &&
         (f & Qt::WindowTitleHint);
}

void write_hints(QWidget* w) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  const MotifHints h = motif_hints(w->windowFlags());
  static const char name[] = "_MOTIF_WM_HINTS";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  if (!atom) return;
  const auto id = static_cast<xcb_window_t>(w->winId());
  // The structure goes out as it lies in memory: five 32-bit items. Adding or reordering a
  // MotifHints field breaks the property.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom->atom, atom->atom, 32, 5, &h);
  xcb_flush(c);
  free(atom);
}

class Keeper : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && o->isWidgetType()) {
      auto* w = static_cast<QWidget*>(o);
      if (w->isWindow() && customised(w->windowFlags())) write_hints(w);
    }
    // False lets the show event travel on to the widget.
    return false;
  }
};

}  // namespace

MotifHints motif_hints(Qt::WindowFlags f) {
  MotifHints h;
  // Title and close box only gives functions 4+2+32 = 38 and decorations 2+4+8 = 14.
  h.flags = kHintFunctions | kHintDecorations;
  h.functions = kFuncMove | kFuncResize;
  h.decorations = kDecorBorder | kDecorResize | kDecorTitle;
  if (f & Qt::WindowSystemMenuHint) h.decorations |= kDecorMenu;
  if (f & Qt::WindowMinimizeButtonHint) {
    h.decorations |= kDecorMinimize;
    h.functions |= kFuncMinimize;
  }
  if (f & Qt::WindowMaximizeButtonHint) {
    h.decorations |= kDecorMaximize;
    h.functions |= kFuncMaximize;
  }
  if (f & Qt::WindowCloseButtonHint) h.functions |= kFuncClose;
  return h;
}

void keep_title_buttons(QApplication& app) {
  if (QGuiApplication::platformName() != "xcb") return;
  app.installEventFilter(new Keeper(&app));
}

}  // namespace keld::ui
