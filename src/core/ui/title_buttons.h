#pragma once
// Title-bar buttons on X11. Qt writes "all functions" into a window's Motif hints when its flags
// ask for no minimise, maximise or close button, and a window manager such as openbox then shows
// every button, close box included. We write the hints the flags mean instead.

#include <qnamespace.h>

#include <cstdint>

class QApplication;

namespace keld::ui {

struct MotifHints {
  std::uint32_t flags = 0, functions = 0, decorations = 0;
  std::int32_t input_mode = 0;
  std::uint32_t status = 0;
};

// The hints for a customised, framed window; move and resize always stay allowed.
MotifHints motif_hints(Qt::WindowFlags flags);

// Rewrites the hints of every customised top-level window each time it is shown (X11 only).
void keep_title_buttons(QApplication& app);

}  // namespace keld::ui
