/*
 * Condenses the day's tickets in one pass into a list with one row per truck, which the grid
 * helpers then search and turn into cell text. The list is a snapshot owned by the caller, so
 * later ticket changes show only after another query. Ordering the truck master is independent of
 * that list.
 */
#include "console/truck_trips.h"

#include <map>

#include "core/areas.h"
#include "core/error.h"
#include "core/station.h"
#include "core/tell_once.h"
#include "xbase/text.h"

namespace keld::console {

namespace {}  // namespace

std::vector<TruckTrips> query_truck_trips(Station& station) {
  xbase::Table& t = station.areas.at(area::kTicket);
  const int cno = t.field_index("CNO");
  const int name = t.field_index("NAME");
  const int chek = t.field_index("CHEK");
  const int lube = t.field_index("LUBE");
  const int cono = t.field_index("CONO");
  // NAME and CONO may be absent: without NAME the driver stays empty.
  if (cno < 0 || chek < 0 || lube < 0) {
    throw Error("the day's ticket file has no CNO, CHEK or LUBE", t.path());
  }
  struct Group {
    TruckTrips row;
    long long latest = -1;
  };
  // Stored codes sort like the query's ORDER BY on the text field.
  std::map<std::string, Group> groups;
  Unreadables lost;
  t.scan([&](const xbase::Table& r) {
    const xbase::Decimal c = r.num(chek);
    // A CHEK that overflows is not taken as deleted, so its ticket still counts.
    if (!c.is_overflow() && c.to_int() == 1) return;
    Group& g = groups[r.text(cno)];
    // Zero trips marks a group the map has just created; m3 must start at two decimals before the
    // first addition.
    if (g.row.trips == 0) {
      g.row.cno = xbase::trim(r.text(cno));
      g.row.m3 = xbase::Decimal::from_units(0, 2);
    }
    ++g.row.trips;
    g.row.m3 += counted_number(r, lube, &lost);
    const xbase::Decimal n = cono >= 0 ? r.num(cono) : xbase::Decimal();
    // An overflowing CONO ranks as 0, which still beats the starting -1. Ties go to the ticket
    // scanned later: with 7, 9, 9 the third one names the driver.
    const long long number = n.is_overflow() ? 0 : n.to_int();
    // Several drivers on one truck in a day: the one who drove it last is the one to show.
    if (number >= g.latest) {
      g.latest = number;
      g.row.name = name >= 0 ? xbase::trim(r.text(name)) : std::string();
    }
  });
  name_unreadables(station, lost, QString::fromUtf8("0 으로 셉니다"));
  std::vector<TruckTrips> rows;
  rows.reserve(groups.size());
  // Walking the map keeps the rows in key order.
  for (auto& [key, g] : groups) rows.push_back(std::move(g.row));
  return rows;
}

int find_truck_row(const std::vector<TruckTrips>& rows, std::string_view ccno) {
  const std::string want = xbase::trim(ccno);
  // A blank code matches nothing, even if a row has a blank code itself.
  if (want.empty()) return -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].cno == want) return int(i);
  }
  return -1;
}

const char* trip_header(int column) {
  static const char* const kHeaders[kTripColumns] = {"코드", "기사명", "회전수", "㎥"};
  return column >= 0 && column < kTripColumns ? kHeaders[column] : "";
}

std::string trip_cell_text(const TruckTrips& row, int column) {
  switch (column) {
    case 0:
      return row.cno;
    case 1:
      return row.name;
    case 2:
      return xbase::transform(xbase::Decimal::from_int(row.trips), "999");
    case 3:
      return xbase::transform(row.m3, "999.99");
  }
  return {};
}

void order_truck_master(Station& station, TruckOrder order) {
  xbase::Table& t = station.areas.at(area::kTruck);
  const char* tag = order == TruckOrder::Code ? "T_CODE" : "T_NAME";
  const char* field = order == TruckOrder::Code ? "CNO" : "NAME";
  // set_order leaves the record pointer where it was.
  try {
    t.set_order(tag);
  } catch (const xbase::Error& e) {
    // A usage error is taken as a missing tag, which is built before one retry; other errors, or a
    // failed retry, leave before area 5 is selected.
    if (e.kind() != xbase::Error::Kind::Usage) throw;
    t.add_field_order(tag, field);
    t.set_order(tag);
  }
  station.areas.select(area::kTruck);
}

}  // namespace keld::console
