#pragma once
// What other modules use of the running console ("tarvo"): its recount and its views.
namespace keld {

class ConsoleInterface {
 public:
  virtual ~ConsoleInterface() = default;
  // Rebuilds the ticket list, the pick-up copies and the totals, settles RECPOS and uploads the
  // working day. Not re-entrant: a call during a run is remembered and run once more at the end.
  virtual void tot_yejung() = 0;
  // Re-queries the per-truck trip grid after a ticket was issued.
  virtual void refresh_trips() {}
  // Puts the focus on the first column of the schedule grid (after a unit-1 issue) or on the
  // unit-2 input button (after a unit-2 issue).
  virtual void focus_after_issue(int /*unit*/) {}
};

// Uploads the working day's schedule and tickets (the recount's last step). The server exchange
// implements it; a station without a server link has none.
class DayUploader {
 public:
  virtual ~DayUploader() = default;
  virtual void upload_day() = 0;
};

}  // namespace keld
