#pragma once
// Key codes as the cells report them to the console's key dispatch. The platform's key events are
// translated into these at the forms' edge (core/ui/platform_keys.h), so the rules stay testable
// without a window.

namespace keld::keys {
constexpr int Del = 7, Enter = 13, Ins = 22, Esc = 27;
constexpr int F2 = -1, F3 = -2, F4 = -3, F5 = -4, F6 = -5, F11 = 133, F12 = 134;
}  // namespace keld::keys
