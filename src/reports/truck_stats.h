#pragma once
// The per-truck figures of a day and of its month up to that day, over the past-day viewer's
// working set (the month's tickets and its water-truck rows).
#include <string>
#include <vector>

#include "xbase/date.h"
#include "xbase/decimal.h"

namespace keld::reports {

// Where a row of the working set came from. Water-truck rows are known by their kind, not by
// their empty codes and names, so a ticket whose codes are blank still counts as a ticket.
enum class RowKind { Ticket, Water };

// One row of the viewer's ticket set: a ticket of a day file, or a water-truck row (which brings
// CNO, NAME, DATE and WA_NUGE1 and leaves the rest empty). Texts CP949, right-trimmed.
struct SetRow {
  RowKind kind = RowKind::Ticket;
  xbase::Decimal cono, code, lube, nuge2, nuge1, mollube, wa_nuge1;
  int chek = 0;  // the ticket status: 1 deleted, 5 return load ...
  int hon = 0;   // the schedule row's distance mark copied onto the ticket
  xbase::Date date;
  std::string scode, saho, hcode, hyun, bcode, bhap, time, cno, name, bno, gol, simen, moltal,
      m_bcode, m_bhap, chek_cont;
};

struct TruckStat {
  std::string cno, name;
  xbase::Decimal 출하량;  // tickets of the day without CHEK 1 and 5
  long long 회전수 = 0;
  xbase::Decimal 회차량;  // return loads of the day (CHEK 5)
  long long 회차수 = 0;
  xbase::Decimal 총출하량;  // tickets of the day without CHEK 1, return loads included
  long long 총회전수 = 0;
  xbase::Decimal 삭제량;  // deleted tickets of the day (CHEK 1)
  long long 삭제수 = 0;
  xbase::Decimal 월_출하량;  // every ticket of the set without CHEK 1, return loads included
  long long 월_회전수 = 0;   // every ticket of the set without CHEK 1 and 5
  long long 일Km이상 = 0;    // the day's 회전수 tickets with HON 1
  long long 월Km이상 = 0;    // the set's 월_회전수 tickets with HON 1
  long long 일물차 = 0;      // water-truck trips of rows dated on the day
  long long 월물차 = 0;      // water-truck trips of every row of the set
};

// One row per truck code and driver name of the set, ordered by code (then name); `day` is the
// viewer's date.
std::vector<TruckStat> truck_statistics(const std::vector<SetRow>& set, const xbase::Date& day);
// The column sums (cno and name empty).
TruckStat sum_statistics(const std::vector<TruckStat>& rows);

// The value of statistics column c (0-based; 2 to 15 the figures) as a number.
xbase::Decimal statistics_value(const TruckStat& row, int column);

}  // namespace keld::reports
