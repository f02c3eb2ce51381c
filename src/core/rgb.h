#pragma once
// A colour as the forms' rules name it (logic says which colour, the ui paints it).
namespace keld {

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

}  // namespace keld
