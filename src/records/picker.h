#pragma once
// Where the choice of a customer, site or truck picker goes. The caller sets picker_protocol
// (HEAD, FORM_chk, RECPOS, the issue modes) and opens the picker; the picker takes down its
// target at that moment (the schedule row by record number and CODE, the queue slot with the load
// in it, the requesting form) and writes the choice only there. RECPOS moving meanwhile (a ticket
// issue puts the console on another row) does not redirect the choice; a row that holds another
// order by then (rows moved or deleted) or a slot that holds another load (the queue shifted)
// refuses it with a message, so a choice never lands on another order or load.
//
// Texts are CP949 bytes as the tables hold them.
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "data/queue_slots.h"

namespace keld {
class Station;
}
namespace xbase {
class Table;
}

namespace keld::records {

enum class MasterKind { Customer, Site, Truck, Mix, Aggregate, Cement };

// A form that opens pickers; FORM_chk holds its name. It is disabled while its picker is open.
// Only a form that takes boxes (the ticket editor) receives the choice into its numbered text
// boxes; the consoles do not, their Text boxes being totals and messages.
class PickRequester {
 public:
  virtual ~PickRequester() = default;
  virtual void set_enabled(bool enabled) = 0;
  virtual bool takes_boxes() const { return false; }
  virtual void set_box(int /*text_box*/, const std::string& /*cp949*/) {}
};

// The console's unit-1 entry line: the truck code box Text39 and the driver box Text40.
class EntryLine {
 public:
  virtual ~EntryLine() = default;
  virtual void set_truck(const std::string& cno, const std::string& name) = 0;
};

// The forms that may request a pick, by the name FORM_chk gives them. A form registers while it
// is open and removes itself when it closes, so a stale FORM_chk names nobody.
class Requesters {
 public:
  void add(const std::string& name, PickRequester* form);
  void remove(const std::string& name, const PickRequester* form);  // only when still this form
  PickRequester* find(const std::string& name) const;

 private:
  std::map<std::string, PickRequester*> forms_;
};

struct PickTarget {
  enum class Kind {
    Manage,        // HEAD 10: the management screen; choosing only closes
    ScheduleRow,   // the schedule row `recno` that held CODE `code` at open
    QueueSlot,     // slot `slot` of unit `unit` holding `load` at open
    EntryLine,     // HEAD 5 on the truck form
    TicketBuffer,  // SONG3_PRT, and the requester's boxes when it takes boxes
    Boxes,         // the requester's boxes only (office station)
    MortarBuffer,  // a mortar mix into SONG3_PRT's mortar fields, and the requester's boxes
    MortarBoxes,   // a mortar mix into the mortar dialog's boxes only
    Nothing,       // the choice is written nowhere
  };
  MasterKind master = MasterKind::Customer;
  Kind kind = Kind::Nothing;
  std::uint32_t recno = 0;
  long long code = 0;
  int unit = 0, slot = 0;
  data::Slot load;
  std::string form;                    // FORM_chk at open
  PickRequester* requester = nullptr;  // the registered form it named, if any
  // The issue modes at open (the cement form's double-click has rules of its own for them).
  bool correcting = false, adhoc = false;
};

// The office station heeds only the management screen and, for trucks, the entry line.
bool office_station(const Station& station);

// Takes down where the choice of `master` will go, from picker_protocol as it stands now.
PickTarget capture_target(Station& station, MasterKind master, const Requesters& forms);

enum class ChoiceOutcome {
  Closed,   // management screen: nothing written
  Written,  // written where the target says
  Nothing,  // the target takes nothing
  Refused,  // the target changed, or the row cannot be chosen; `message` says why
};
struct ChoiceResult {
  ChoiceOutcome outcome = ChoiceOutcome::Nothing;
  QString message;
  // The truck form's result: CNO (4 bytes), a blank and NAME without trailing blanks, of the
  // chosen truck; "" when refused.
  std::string truck;
  // The picker closes after the choice; a refused row (deleted, no code) keeps it open.
  bool close = true;
};

// Writes master row `row` (a record number of the master's work area) where `target` says. The
// requester's boxes are written only when `forms` still holds the form that was named at open.
ChoiceResult apply_choice(Station& station, const PickTarget& target, std::uint32_t row,
                          const Requesters& forms, EntryLine* entry_line);

// The cement form's double-click on a code cell: the kind into the corrected ticket (the working
// copy's row SO_POS and the day's ticket of the same CONO, then the recount), into SONG3_PRT for
// an ad-hoc ticket, or SNO and SIMEN into the schedule row; nothing on a management screen. No box
// of the caller is written.
ChoiceResult cement_double_click(Station& station, const PickTarget& target, std::uint32_t row);

// The master's work area (7, 8, 5, 6, 11, 12), the name the form opens under ("ger", "hyun",
// "car", "bhap", "gol", "siment") and its marker file in the working folder ("" for none).
int master_area(MasterKind m);
const char* master_form_name(MasterKind m);
const char* marker_name(MasterKind m);

// A mix design's grade text TYPE (규격): size (two blanks when empty), "-", strength as stored
// (three bytes), "-", slump (two blanks when empty); nine bytes.
std::string mix_type(std::string_view bgmax, std::string_view bhcgd, std::string_view bslmp);
// The mortar ratio of a grade text: the byte after its first ":", "9" (an ordinary design)
// without one.
std::string mortar_ratio(std::string_view type);
// Rewrites TYPE of the mix master's current row from its three fields (only when it changes).
void rewrite_mix_type(xbase::Table& mix);

}  // namespace keld::records
