#pragma once
// The unit-1 entry line of the console: one load composed outside the queue grid and committed
// into the first free slot 1 to 3 of unit 1's queue. The widget holds the boxes; this file keeps
// what the fill copies, how a typed truck is looked up and what a commit writes, sends, asks and
// issues.
//
// Rules kept here:
// - A load leaves the queue only after its ticket was really issued; a refused issue keeps the
//   slot and its reason stays in the message line.
// - A commit never writes its mortar row over another load: when the slot behind the found one
//   holds a load, nothing is written.
// - The slot is read and written under its record lock, so another station's load that took the
//   slot meanwhile is never overwritten.
//
// Texts are CP949 bytes as the tables hold them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "plantlink/ticket_issue.h"
#include "xbase/decimal.h"

namespace keld {
class Station;
}

namespace keld::plantlink {

struct EntryLineBoxes {
  std::string text29;                   // "입력" from the first fill on
  long long code = 0;                   // Text32; the line is filled while it is not 0
  std::string saho, hyun, bcode, bhap;  // Text33 .. Text36
  xbase::Decimal lube = xbase::Decimal::from_int(6);    // Text37, produced m3
  xbase::Decimal s_lube = xbase::Decimal::from_int(6);  // Text38, printed m3
  std::string cno, name, time;                          // Text39 .. Text41
  std::string commit = "1";                             // Text42, never read

  bool filled() const { return code != 0; }
};

// Command2 / F5: the current schedule row RECPOS into the line (schedule number, customer, site,
// mix code and text); volumes, truck, driver and time keep what they held. Checks nothing.
void fill_entry_line(Station& station, EntryLineBoxes& line);
// Del in the commit box: the line emptied as at start (Text29 keeps "입력").
void clear_entry_line(EntryLineBoxes& line);

// Leaving the truck box: the typed text matched against the trailing characters of the trimmed
// truck codes.
struct TruckLookup {
  enum class Kind {
    Picker,  // open the truck picker on `start_row`
    Keep,    // four characters no truck ends with: they stay, the driver is emptied
    Found,   // exactly one truck: its code and driver
  };
  Kind kind = Kind::Picker;
  std::uint32_t start_row = 0;
  std::string cno, name;
};
TruckLookup lookup_truck(Station& station, std::string_view typed);

enum class CommitOutcome {
  Empty,         // the line is not filled: nothing happens
  Full,          // no free slot among 1 to 3, or the mortar row would cover a load
  Sent,          // on line: the order frame went out
  Printed,       // the ticket was issued and the slot removed
  IssueRefused,  // the issue refused (its reason is in Text8); the load stays
  NotPrinted,    // off line, the clerk said No; the load stays
  Queued,        // on line without what a send needs; the load stays, nothing said
  NoScheduleRow,  // the line's order is no longer on the schedule: nothing written, Text8 says so
  BackToPrinted,  // on line with nothing to print, the clerk chose to type it: nothing written
};

struct CommitResult {
  CommitOutcome outcome = CommitOutcome::Empty;
  int slot = 0;  // the slot written
};

// The console's parts a commit uses. Missing ones default to the station's console (frame,
// recount) and to the ticket issue of unit 1's current slot.
struct EntryLineHooks {
  std::function<void(int unit)> data_send;
  std::function<IssueOutcome()> issue;
  std::function<void()> tot_yejung;
};

// Enter in the commit box. Unit 1 becomes the selected unit; the load goes into the first free slot
// 1 to 3 (its mortar row, when the slot carries a mortar quantity, into the slot behind it); then
// sent on line, or printed after the question off line. The focus move and bInSong1 are the
// caller's last step.
CommitResult commit_entry_line(Station& station, const EntryLineBoxes& line,
                               const EntryLineHooks& hooks = {});

}  // namespace keld::plantlink
