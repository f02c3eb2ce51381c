#pragma once
// The toolkit's keys translated into the console's key codes (core/keys.h).

namespace keld {

// Del 7, Ins 22, Enter 13, Esc 27, F2 -1 .. F6 -5, F11 133, F12 134; 0 for a key without a code.
int platform_key_code(int qt_key);

}  // namespace keld
