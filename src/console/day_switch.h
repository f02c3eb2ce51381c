#pragma once
// The console's working day. The working-day switch moves the schedule (area 10) and the tickets
// (area 4) to another date, making that day's files from the templates when they do not exist
// yet; everything else (queues, water trucks, mix log, day log, pick-up names) stays on the
// start-up day. The station's mix-design set is records/station_set.h.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/date.h"

namespace keld {
class Station;
}  // namespace keld

namespace keld::console {

// Text18's text for a working date: "yyyy.mm.dd 예정작업중" (UTF-8).
std::string working_day_text(const xbase::Date& day);
// The working date yydate; nullopt when it holds no valid date.
std::optional<xbase::Date> working_date(const Station& station);
// The date typed in Text18: its first ten characters as yyyy.mm.dd, strictly (a real calendar
// date, digits and dots only). nullopt for anything else, the empty text included.
std::optional<xbase::Date> typed_working_date(std::string_view box_text);

// What the console does around the reopening of the schedule: its grid lets go of area 10 before
// and is set up on it again after (and the trip grid re-queried).
struct DaySwitchHooks {
  std::function<void()> detach_schedule;
  std::function<void()> attach_schedule;
};

struct DaySwitchResult {
  bool refused = false;  // a queued load still waits for its ticket: nothing changed
  bool tickets_created = false;
  bool schedule_created = false;
};

// Switches to `day`: yydate, lcSJfname and lcYJfname follow it; the day's ticket and schedule files
// are made from the templates when missing (copied as they are: no seed row); areas 4 and 10 are
// reopened on them with SO_POS on the last ticket; the console recounts and uploads the day.
// working_day_fresh tells the upload that a file was made by this switch. Each step runs through
// the error dialog. An invalid date is refused (keld::Error) before anything changes. While a
// queued load waits for its ticket the switch is refused with a message: that ticket is booked on
// the working day's row with the load's code, which on another day is another order or none.
DaySwitchResult switch_working_day(Station& station, const xbase::Date& day,
                                   const DaySwitchHooks& hooks = {});
// The buttons: the day after or before the working date.
DaySwitchResult switch_working_day_by(Station& station, int days, const DaySwitchHooks& hooks = {});
// Enter in Text18: a date that is not valid is refused with a message and nothing changes.
std::optional<DaySwitchResult> switch_to_typed_date(Station& station, std::string_view box_text,
                                                    const DaySwitchHooks& hooks = {});

}  // namespace keld::console
