#pragma once
// What the other areas call on the running console: its recount, its panel frame, its command
// keys, its grids and its focus. The plant console ("tarvo") and the office console implement it;
// a console without a part (the office one has no queue grids) leaves that part's calls doing
// nothing. Modules get the console as a `ConsoleInterface&`, or through Station::console() where
// a plain function must reach whichever console is open.
#include <string_view>

namespace keld {

class ConsoleInterface {
 public:
  virtual ~ConsoleInterface() = default;

  // --- the recount

  // Rebuilds the ticket list, the pick-up copies and the totals, settles RECPOS and uploads the
  // working day. Not re-entrant: a call during a run is remembered and run once more at the end
  // (console/recount.h keeps that rule for every console).
  virtual void tot_yejung() = 0;

  // --- the batch panel

  // The unit becomes the selected one and its order frame goes to its panel; nothing goes out
  // while the unit's link is off line.
  virtual void data_send(int unit) = 0;

  // --- the command keys

  // One key as a cell passes it on: mode "예정" from the schedule grid, "입력" from a queue grid's
  // code cell. 0 after a refused or declined deletion, 1 otherwise.
  virtual int key_chk(std::string_view mode, int key) = 0;
  int key_chk(int key) { return key_chk("입력", key); }
  // A click on a queue cell that checks: marks the queue the clerk works in, tells the slot.
  virtual void click_chk() {}

  // --- grids

  virtual void refresh_schedule() {}
  virtual void refresh_queue(int /*unit*/) {}
  // Re-queries the per-truck trip grid after a ticket was issued.
  virtual void refresh_trips() {}
  // The trip grid's row of a truck just entered into a queue slot made current, when it has one.
  virtual void highlight_truck(std::string_view /*cno*/) {}
  // The selected unit's queue grid green, the other cyan.
  virtual void colour_queues(int /*selected_unit*/) {}
  // The whole form drawn again after a change of state (links, print switch).
  virtual void refresh() {}

  // --- focus

  // After a ticket was issued or a queued load confirmed or cleared: the first column of the
  // schedule grid (unit 1) or the unit-2 input button (unit 2).
  virtual void focus_after_issue(int /*unit*/) {}
  // After a queued load was deleted from the command panel: the schedule grid's first column on
  // its current row (unit 1) or the unit-2 input button (unit 2).
  virtual void focus_after_delete(int /*unit*/) {}
  // After a manual issue from the command panel: the unit's input button.
  virtual void focus_after_manual_issue(int /*unit*/) {}
  // The m3 cell or the code cell of the unit's current slot; the message line keeps what it said.
  virtual void focus_queue_m3(int /*unit*/) {}
  virtual void focus_queue_code(int /*unit*/) {}
  // The code cell of a given slot made current and entered, as the clerk would.
  virtual void focus_queue_slot_code(int /*unit*/, int /*slot*/) {}
};

// Uploads the working day's schedule and tickets (the recount's last step). The server exchange
// implements it; a station without a server link has none.
class DayUploader {
 public:
  virtual ~DayUploader() = default;
  virtual void upload_day() = 0;
};

}  // namespace keld
