/*
 * Maps a Qt key to the console's key code through one switch; Return and the keypad's Enter share
 * a code, and a key outside the list gives 0, F7 to F10 among them.
 */
#include "core/ui/platform_keys.h"

#include <Qt>

#include "core/keys.h"

namespace keld {

int platform_key_code(int qt_key) {
  switch (qt_key) {
    case Qt::Key_Delete:
      return keys::Del;
    case Qt::Key_Insert:
      return keys::Ins;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return keys::Enter;
    case Qt::Key_Escape:
      return keys::Esc;
    case Qt::Key_F2:
      return keys::F2;
    case Qt::Key_F3:
      return keys::F3;
    case Qt::Key_F4:
      return keys::F4;
    case Qt::Key_F5:
      return keys::F5;
    case Qt::Key_F6:
      return keys::F6;
    case Qt::Key_F11:
      return keys::F11;
    case Qt::Key_F12:
      return keys::F12;
    default:
      return 0;
  }
}

}  // namespace keld
