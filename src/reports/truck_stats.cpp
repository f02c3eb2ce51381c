/*
 * Adds up shipped volumes and trips per truck and driver in a single pass over the rows, then
 * offers the results as a total row and as numbered columns. Each row feeds the month figures
 * first and the day figures only if it carries the chosen day. The set is taken as it comes: no
 * row is dropped for lying outside the month, so the caller's choice of rows defines the month
 * figures.
 */
#include "reports/truck_stats.h"

#include <map>
#include <utility>

namespace keld::reports {

std::vector<TruckStat> truck_statistics(const std::vector<SetRow>& set, const xbase::Date& day) {
  // The map's key order gives the result its order, and a first access creates a group with zero
  // counts.
  std::map<std::pair<std::string, std::string>, TruckStat> groups;
  for (const SetRow& r : set) {
    TruckStat& s = groups[{r.cno, r.name}];
    const bool on_day = !r.date.empty() && r.date == day;
    if (r.kind == RowKind::Water) {
      // A trip count that overflowed adds nothing instead of a meaningless number.
      const long long trips = r.wa_nuge1.is_overflow() ? 0 : r.wa_nuge1.to_int();
      s.월물차 += trips;
      if (on_day) s.일물차 += trips;
      continue;
    }
    const bool deleted = r.chek == 1, returned = r.chek == 5;
    const bool far = r.hon == 1;
    // Month figures must come before the day filter below. A return load of 6 on the day adds 6 to
    // 월_출하량, 총출하량 and 회차량, but leaves 월_회전수 and 출하량 alone.
    if (!deleted) {
      s.월_출하량 += r.lube;
      if (!returned) {
        ++s.월_회전수;
        if (far) ++s.월Km이상;
      }
    }
    if (!on_day) continue;
    if (deleted) {
      s.삭제량 += r.lube;
      ++s.삭제수;
      continue;
    }
    s.총출하량 += r.lube;
    ++s.총회전수;
    if (returned) {
      s.회차량 += r.lube;
      ++s.회차수;
    } else {
      s.출하량 += r.lube;
      ++s.회전수;
      if (far) ++s.일Km이상;
    }
  }
  std::vector<TruckStat> out;
  out.reserve(groups.size());
  // The groups were filled without names, so code and name are copied from the key here.
  for (auto& [key, s] : groups) {
    s.cno = key.first;
    s.name = key.second;
    out.push_back(std::move(s));
  }
  return out;
}

TruckStat sum_statistics(const std::vector<TruckStat>& rows) {
  TruckStat t;
  for (const TruckStat& s : rows) {
    t.출하량 += s.출하량;
    t.회전수 += s.회전수;
    t.회차량 += s.회차량;
    t.회차수 += s.회차수;
    t.총출하량 += s.총출하량;
    t.총회전수 += s.총회전수;
    t.삭제량 += s.삭제량;
    t.삭제수 += s.삭제수;
    t.월_출하량 += s.월_출하량;
    t.월_회전수 += s.월_회전수;
    t.일Km이상 += s.일Km이상;
    t.월Km이상 += s.월Km이상;
    t.일물차 += s.일물차;
    t.월물차 += s.월물차;
  }
  return t;
}

xbase::Decimal statistics_value(const TruckStat& s, int column) {
  using xbase::Decimal;
  switch (column) {
    case 2:
      return s.출하량;
    case 3:
      return Decimal::from_int(s.회전수);
    case 4:
      return s.회차량;
    case 5:
      return Decimal::from_int(s.회차수);
    case 6:
      return s.총출하량;
    case 7:
      return Decimal::from_int(s.총회전수);
    case 8:
      return s.삭제량;
    case 9:
      return Decimal::from_int(s.삭제수);
    case 10:
      return s.월_출하량;
    case 11:
      return Decimal::from_int(s.월_회전수);
    case 12:
      return Decimal::from_int(s.일Km이상);
    case 13:
      return Decimal::from_int(s.월Km이상);
    case 14:
      return Decimal::from_int(s.일물차);
    case 15:
      return Decimal::from_int(s.월물차);
    // Columns 0 and 1 are texts and have no number; they get a default Decimal, as does an index
    // out of range.
    default:
      return {};
  }
}

}  // namespace keld::reports
