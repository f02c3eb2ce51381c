#pragma once
// Helpers of the schedule tests: the table's physical order as text, and a picker that opens
// nothing and keeps what each open saw of the protocol, as the forms will read it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/picker_interface.h"
#include "core/station.h"
#include "xbase/table.h"

namespace keldtest {

// The table in physical order: codes, "*" after a deleted one.
inline std::string physical_order(xbase::Table& y) {
  std::string s;
  for (std::uint32_t n = 1; n <= y.reccount(); ++n) {
    y.go(n);
    if (!s.empty()) s += ' ';
    s += std::to_string(y.integer("CODE")) + (y.deleted() ? "*" : "");
  }
  return s;
}

// Seen: what a test keeps of one open, made by Seen::of(kind, protocol).
template <class Seen>
class RecordingPickers : public keld::Pickers {
 public:
  explicit RecordingPickers(keld::Station& s) : s_(s) {}
  std::string open(keld::PickerKind kind) override {
    opened.push_back(Seen::of(kind, s_.state.picker_protocol));
    return {};
  }
  std::vector<Seen> opened;

 private:
  keld::Station& s_;
};

}  // namespace keldtest
