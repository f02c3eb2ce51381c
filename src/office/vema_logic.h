#pragma once
// The office console's figures and its 30-second refresh, without widgets: the totals of the
// shown schedule, the trip list, and the order of what a refresh does. The form (office/ui)
// implements the hooks; tests call them headless.
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "xbase/decimal.h"
#include "xbase/table.h"

namespace keld {
class Station;
}

namespace keld::office {

struct OfficeTotals {
  xbase::Decimal TOT_YE, TOT_CH, TOT_JAN;
  long long trucks = 0;  // sum of NUGE
  QString rate;  // "출하율(%)": TOT_CH / TOT_YE x 100, two decimals; 0.00 with nothing planned
};
// Over the schedule rows the station's deleted switch lets through (the recovery mode shows the
// deleted ones too); the record pointer stays where it was.
OfficeTotals office_totals(xbase::Table& schedule);
// Writes them into report_totals, as the console's recount does.
OfficeTotals office_recount(Station& station);

struct TripRow {
  std::string cno;   // CP949
  std::string name;  // the driver, from the truck's last ticket
  int trips = 0;
};
// The tickets whose CHEK is not 1, grouped by truck code in ascending order: deleted tickets
// drop, return loads and 탕수 tickets count.
std::vector<TripRow> office_trip_list(xbase::Table& tickets);

// What the 30-second refresh asks of the form, in its order.
struct RefreshHooks {
  std::function<void()> refresh_queues;        // Grid1, and Grid5 with two units
  std::function<void(const QString&)> append;  // to the message line
  std::function<void()> recount;               // tot_yejung
  std::function<void()> message_blue;
  std::function<void()> rebuild_trips;     // Grid2
  std::function<void()> rebuild_schedule;  // Grid3: rebound, first row, colours, focus
  std::function<void()> refresh_form;
};
// One refresh (Timer1, or at once when the monitor sees the plant again).
void office_refresh(int work, int& EXT_CNT, const RefreshHooks& hooks);

// The 30-second refresh must never land under the clerk: while a cell is being edited or a box
// is open it waits and runs right after.
class DeferredRefresh {
 public:
  // busy: a cell is edited or a modal box is open. Returns whether it ran now.
  bool due(bool busy, const std::function<void()>& refresh);
  // The clerk finished: a refresh that waited runs now.
  void idle(const std::function<void()>& refresh);
  bool waiting() const { return waiting_; }

 private:
  bool waiting_ = false;
};

}  // namespace keld::office
