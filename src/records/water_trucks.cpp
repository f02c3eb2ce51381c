/*
 * Looks up, adds and checks rows of the water-truck register. The other table functions reach it
 * through water_table, which makes sure the code and name orders exist before a search selects
 * one. Registering a truck searches for the pair under a header lock and then goes through
 * add_water_row, so each added row gets its date from register_day. Judging a cell edit only
 * compares texts and leaves the writing to the caller.
 */
#include "records/water_trucks.h"

#include "core/areas.h"
#include "core/error.h"
#include "core/station.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::records {

xbase::Table& water_table(Station& station) {
  xbase::Table& t = station.areas.at(area::kWater);
  if (!t.has_field("CNO")) throw Error("the water-truck table has no CNO", t.path());
  // The flags record how far the try block got: a missing order makes set_order throw, and what is
  // still false is then built below.
  bool code = false, name = false;
  // Orders are added once per open table.
  try {
    const std::string was = t.order();
    t.set_order("T_CODE");
    code = true;
    t.set_order("T_NAME");
    name = true;
    t.set_order(was);
  } catch (const std::exception&) {
  }
  if (!code) t.add_field_order("T_CODE", "CNO");
  if (!name) t.add_field_order("T_NAME", "NAME");
  return t;
}

xbase::Date register_day(const Station& station) {
  const std::string& ymd = station.state.day_files.lcymd;
  // "250307" gives 7 March 2025. A text of another length, or six digits that form no real date,
  // falls back to the station's today.
  if (ymd.size() == 6) {
    const int y = 2000 + std::stoi(ymd.substr(0, 2));
    if (auto d = xbase::Date::make(y, std::stoi(ymd.substr(2, 2)), std::stoi(ymd.substr(4, 2)))) {
      return *d;
    }
  }
  return station.today();
}

std::uint32_t add_water_row(Station& station, const std::string& cno, const std::string& name) {
  xbase::Table& t = water_table(station);
  return t.append(xbase::Assignments{
      {"CNO", cno}, {"NAME", name}, {"WA_NUGE1", 0}, {"DATE", register_day(station)}});
}

std::pair<std::string, std::string> split_truck(const std::string& result) {
  // "0012 KIM" gives "0012" and "KIM". The fifth byte is dropped unread, and a result of five
  // bytes or fewer has an empty driver.
  return {xbase::left(result, 4), result.size() > 5 ? xbase::trim(result.substr(5)) : ""};
}

std::uint32_t register_water_truck(Station& station, const std::string& cno,
                                   const std::string& name) {
  xbase::Table& t = water_table(station);
  // Held until the function returns, so the search and the append happen under one header lock.
  xbase::Lock header = t.lock_header();
  bool there = false;
  t.scan([&](const xbase::Table& r) {
    if (xbase::trim(r.text("CNO")) == xbase::trim(cno) &&
        xbase::trim(r.text("NAME")) == xbase::trim(name)) {
      there = true;
    }
  });
  if (there) return 0;
  return add_water_row(station, cno, name);
}

namespace {

std::uint32_t first_in(xbase::Table& t, const char* order,
                       const std::function<bool(const xbase::Table&)>& pred) {
  t.set_order(order);
  // Recno 0 can mean "none" because table rows are numbered from 1.
  return t.locate(pred) ? t.recno() : 0;
}

}  // namespace

std::uint32_t find_water_number(Station& station, const std::string& digits) {
  xbase::Table& t = water_table(station);
  const std::string d = xbase::trim(digits);
  // "12" finds "0012" as well as "0112", whichever comes first by code. Empty digits match the
  // first row, since every text ends with an empty one.
  return first_in(t, "T_CODE",
                  [&](const xbase::Table& r) { return xbase::trim(r.text("CNO")).ends_with(d); });
}

std::uint32_t find_water_name(Station& station, const std::string& text) {
  xbase::Table& t = water_table(station);
  const std::string n = xbase::trim(text);
  return first_in(t, "T_NAME", [&](const xbase::Table& r) {
    return xbase::trim(r.text("NAME")).starts_with(n);
  });
}

bool valid_trips(long long n) { return n >= 0 && n <= 9999; }

WaterEdit judge_water_edit(const xbase::Table& row, std::string_view field,
                           const std::string& typed) {
  const std::string now = row.trimmed(field), wanted = xbase::trim(typed);
  // Tested before the blank check, so leaving an already blank code blank counts as Unchanged and
  // is not refused.
  if (wanted == now) return WaterEdit::Unchanged;
  if (field == "CNO" && wanted.empty()) return WaterEdit::EmptiedCode;
  return WaterEdit::Write;
}

}  // namespace keld::records
