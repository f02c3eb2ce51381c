#pragma once
// What other modules use of the running console ("tarvo"): its recount and its views.
namespace keld {

class ConsoleInterface {
 public:
  virtual ~ConsoleInterface() = default;
  // Rebuilds the ticket list, the pick-up copies and the totals, settles RECPOS and uploads the
  // working day. Not re-entrant: a call during a run is remembered and run once more at the end.
  virtual void tot_yejung() = 0;
};

// Uploads the working day's schedule and tickets (the recount's last step). The server exchange
// implements it; a station without a server link has none.
class DayUploader {
 public:
  virtual ~DayUploader() = default;
  virtual void upload_day() = 0;
};

}  // namespace keld
