#pragma once
// The recount: ticket list, pick-up copies, unit and schedule totals, the current schedule row.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xbase/decimal.h"

namespace keld {
class Station;
class DayUploader;
}  // namespace keld

namespace keld::console {

// The ticket list: the day's tickets that are neither deleted nor return loads, by CONO. Cells
// are the stored CP949 bytes; the grid converts what it shows.
struct TicketList {
  static constexpr int kColumns = 22;
  static const char* const kFields[kColumns];
  static const char* const kHeaders[kColumns];  // UTF-8
  std::vector<std::array<std::string, kColumns>> rows;
  int current = -1;  // the row the list stands on: the last but one (the only one when alone)
};

TicketList query_ticket_list(Station& station);

// Writes imsi\KELD\ye<lcymd>, so<lcymd>, ch_ip1, ch_ip2, each to a temporary name first and then
// renamed over the old copy, so a reader at another plant never sees half a copy.
void write_pickup_copies(Station& station);

// Steps 4 to 8: unit totals from area 4, RECPOS settled on area 10, schedule totals.
void recount_totals(Station& station);

// Runs every step of the recount in order, each through Station::step, and then the upload.
// Leaves the caller's selected area selected.
TicketList recount(Station& station, DayUploader* uploader);

// The rule every console's tot_yejung keeps: a recount is not re-entrant. A call made while a
// recount runs (a grid's redraw, a dialog's event loop) only asks for one more pass, run when the
// current one ends; any number of such calls make one pass. A pass that fails ends the run and
// drops what was asked meanwhile, so the next call starts afresh.
class RecountRun {
 public:
  // Runs `pass` now, repeated while calls came in during it; from inside a pass it only asks.
  void run(const std::function<void()>& pass);
  bool running() const { return running_; }

 private:
  bool running_ = false;
  bool again_ = false;
};

}  // namespace keld::console
