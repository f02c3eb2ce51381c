#pragma once
// The station's active mix-design set: one of the ten sets, stored in madbf\etc.dbf (PRT_INI) and
// opened in area 24 for the console's set box, the issue and the office's mix send.
#include <optional>
#include <string>

namespace keld {
class Station;
}  // namespace keld

namespace keld::records {

// The set box's item for set n: "n 번배합" (UTF-8).
std::string set_box_item(int n);
// The station's active set from madbf\etc.dbf: an empty prt_ini is stored as "1"; "DOS" (the old
// way of asking for text tickets) means set 1. nullopt when prt_ini names no set, with a message.
std::optional<int> station_set(Station& station);
// The set box at the console's creation: the active set opened shared in area 24 as "mdesign".
// Returns the set shown, nullopt when there is none to open.
std::optional<int> open_station_set(Station& station);
// The clerk's choice in the set box: the digit stored in prt_ini (and the station's settings). A
// digit outside 0-9 is refused with a message (false). The editor opens afterwards.
bool store_set_choice(Station& station, int digit);

}  // namespace keld::records
