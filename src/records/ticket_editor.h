#pragma once
// The ticket editor's rules over the one-record buffer SONG3_PRT (work area 18): its boxes and
// their fields, the look-ups of typed codes in the masters, the mortar ratio, and the print with,
// for a corrected ticket, the write-back onto the day's ticket and schedule (ticket actions).
// Texts are CP949 bytes as stored; messages UTF-8.
#include <QString>
#include <string>
#include <vector>

#include "records/ticket_actions.h"

namespace keld {
class Station;
}

namespace keld::records {

// One box of the editor: its number (Text<n>), caption, bound field, mask.
struct EditorBox {
  int text;
  const char* label;  // UTF-8; "" for a name box shown beside its code
  const char* field;
  const char* mask;
  bool shown_only;
};
const std::vector<EditorBox>& editor_boxes();

// What a look-up of a typed code did.
enum class Lookup {
  Found,   // the buffer took the master's code and name
  Kept,    // a truck code of four characters not in the master: kept, driver emptied
  Picker,  // nothing found (or an empty text): the picker opens
  Nothing  // the mortar ratio "9": nothing looked up
};

enum class EditorLookup { Customer, Site, Truck, Aggregate, Mix, Cement, MortarRatio };

// Looks `typed` up as the box `which` does when left and writes what it finds into the buffer.
// The mortar ratio "0" clears the mortar fields (Found).
Lookup editor_lookup(Station& station, EditorLookup which, const std::string& typed);

// "송장 인쇄" after its question: ad-hoc (nothing booked) or the correction's write-back, then the
// print by the print settings. `preview` is the check box "미리보기". Returns false when nothing
// was printed (a refused write-back).
struct EditorPrint {
  bool printed = false;
  bool close = false;  // a correction closes after its print
  TicketActions::WriteBack write_back;
};
EditorPrint editor_print(Station& station, bool preview, bool with_copy,
                         const TicketActionHooks& hooks);

// The layout maintenance's copy of one ticket layout over another ("print\\song30" over
// "print\\song10"): written to a temporary file and renamed, the file it replaces kept as .bak.
// keld::Error naming the file when the source is missing or the copy cannot be written.
void copy_ticket_layout(Station& station, const std::string& from, const std::string& to);

}  // namespace keld::records
