#pragma once
// The master-data forms as the console opens them: as a picker that writes the chosen row where
// picker_protocol says (HEAD, LOOK_CODE, FORM_chk, isEditing, RECPOS), or as the management screen
// of their table (HEAD 10). The caller sets the protocol first; the forms read it when they open.
#include <string>

namespace keld {

enum class PickerKind { Customer, Site, Mix, Aggregate, Cement, Truck };

// The form name each kind opens under (ED_name): "ger", "hyun", "bhap", "gol", "siment", "car".
inline const char* picker_form_name(PickerKind kind) {
  switch (kind) {
    case PickerKind::Customer:
      return "ger";
    case PickerKind::Site:
      return "hyun";
    case PickerKind::Mix:
      return "bhap";
    case PickerKind::Aggregate:
      return "gol";
    case PickerKind::Cement:
      return "siment";
    case PickerKind::Truck:
      return "car";
  }
  return "";
}

class Pickers {
 public:
  virtual ~Pickers() = default;
  // Opens the form of `kind`. The customer, site, mix, aggregate and cement forms open without
  // blocking and return "" at once: the choice is written later, when the clerk chooses. The truck
  // form is modal and returns "CNO NAME" of the chosen truck, or "" when it was closed with Esc.
  virtual std::string open(PickerKind kind) = 0;
};

}  // namespace keld
