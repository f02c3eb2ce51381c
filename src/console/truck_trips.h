#pragma once
// The per-truck trips of the working day (the console's Grid2): one row per truck that carried a
// ticket of the day, with its driver, its trips and its m3, and the truck master's order that the
// grid's header clicks choose.
#include <string>
#include <string_view>
#include <vector>

#include "xbase/decimal.h"

namespace keld {
class Station;
}  // namespace keld

namespace keld::console {

struct TruckTrips {
  std::string cno;   // truck code as stored (CP949)
  std::string name;  // driver of the truck's latest ticket by CONO
  long long trips = 0;
  xbase::Decimal m3;
};

// From the day's tickets (work area 4): every ticket but the deleted ones (CHEK 1) counts, return
// loads included; rows by truck code.
std::vector<TruckTrips> query_truck_trips(Station& station);

// The row of truck `ccno` (trimmed codes compared whole), -1 when the list has none.
int find_truck_row(const std::vector<TruckTrips>& rows, std::string_view ccno);

// The cell texts of Grid2's four columns ("코드", "기사명", "회전수", "㎥"), CP949.
constexpr int kTripColumns = 4;
const char* trip_header(int column);  // 0-based, UTF-8
std::string trip_cell_text(const TruckTrips& row, int column);

// The header clicks put the truck master (work area 5) in code or driver order, keeping its
// current record; area 5 is left selected.
enum class TruckOrder { Code, Name };
void order_truck_master(Station& station, TruckOrder order);

}  // namespace keld::console
