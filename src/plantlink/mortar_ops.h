#pragma once
// What the mortar dialog "mol" and the return-load dialog "hoy" do to the selected unit's current
// slot, without their widgets: the ratio box's search for a mortar mix, the mortar addition and
// the returned quantity. The schedule number typed afterwards into the queue grid fills the slot
// (keld_ip), taking these quantities into account.
//
// Rules kept here:
// - A quantity is refused when it would leave the slot's volume below zero once its load is known:
//   more than the 6 m3 of a load, or than what the slot's schedule row still has to ship.
// - A mortar row never covers another load: a slot behind that holds one refuses the addition,
//   and slot 5 has no queue row behind it at all.
//
// Texts are CP949 bytes where they come from or go to the tables.
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "xbase/decimal.h"

namespace keld {
class Station;
}

namespace keld::plantlink {

class MortarOps {
 public:
  explicit MortarOps(Station& station) : station_(station) {}

  // The ratio box left with ratio r (trimmed).
  struct RatioLookup {
    enum class Kind {
      Cancel,  // "0": nothing is written, the dialog closes
      Keep,    // "9": an ordinary mix, the boxes stay as they are
      Found,   // a mortar mix of that ratio: its grade text and code
      Picker,  // empty or no such mix: the mix picker opens
    };
    Kind kind = Kind::Picker;
    std::string type, bcode;
  };
  RatioLookup ratio_left(std::string_view ratio);
  // The first mix whose strength begins with "1:" and the ratio; Found or Picker.
  RatioLookup find_mortar_mix(std::string_view ratio);
  // The mortar flag down and the queue on its current slot; nothing written.
  void cancel();

  struct Result {
    bool done = false;
    QString message;  // why it was refused (also shown in Text8)
  };
  // The mortar confirm: quantity q of mix c (grade text s) at ratio r on the selected unit's
  // current slot p; slot p+1 becomes its mortar row, flagged printed.
  Result set_mortar(const xbase::Decimal& q, std::string_view ratio, std::string_view spec,
                    std::string_view mix_code);
  // The return-load confirm: quantity q brought back on the current slot.
  Result set_return(const xbase::Decimal& q);

  // Tests: called at each write of the mortar's two slots (SlotChange::commit).
  std::function<void(int)> after_write;

 private:
  // The most the slot can take off its load: 6 m3, or the remaining volume of the slot's
  // schedule row when it holds a load and that is less.
  xbase::Decimal load_of(int unit, int slot);
  Result refuse(const char* utf8);

  Station& station_;
};

}  // namespace keld::plantlink
