/*
 * Builds the daily report's figures from the day files of tickets and water trips. The readers
 * gather the days' rows into vectors, and the views filter, group, sort and sum those into
 * ResultTables whose rows follow the order of their fields. The tickets passed to a view can reach
 * back to the first of the month, so period figures test the date while month figures take what
 * was passed. Results then go on to chart text, column totals or a DBF file. Groups point into the
 * caller's ticket vector, which must stay alive and unchanged while a view is built.
 */
#include "reports/daily_report.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iterator>
#include <map>
#include <system_error>
#include <tuple>

#include "core/error.h"
#include "core/station.h"
#include "core/tell_once.h"
#include "core/temp_files.h"
#include "xbase/codepage.h"
#include "xbase/parallel.h"
#include "xbase/text.h"

namespace keld::reports {

namespace {

using xbase::C;
using xbase::D;
using xbase::Decimal;
using xbase::N;
using xbase::Value;

// Source literals are UTF-8 while table names and texts are CP949, so Korean field names and
// stored titles pass through here.
std::string k(std::string_view utf8) { return xbase::cp949(utf8); }

// Starts sums at two decimals, the scale of the m3 fields.
Decimal zero() { return Decimal::from_units(0, 2); }

// Result field widths: the ticket's own widths for copied values, room for a month of m3.
xbase::FieldDef m3(std::string_view name) { return N(k(name), 10, 2); }
xbase::FieldDef count(std::string_view name) { return N(k(name), 6); }

const xbase::FieldDef kCode = N("CODE", 2);
const xbase::FieldDef kScode = C("SCODE", 6);
const xbase::FieldDef kSaho = C("SAHO", 40);
const xbase::FieldDef kHcode = C("HCODE", 4);
const xbase::FieldDef kHyun = C("HYUN", 40);
const xbase::FieldDef kBcode = C("BCODE", 5);
const xbase::FieldDef kBhap = C("BHAP", 10);
const xbase::FieldDef kHonhwa = C("HONHWA", 20);
const xbase::FieldDef kLube = N("LUBE", 7, 2);
const xbase::FieldDef kCono = N("CONO", 4);
const xbase::FieldDef kCno = C("CNO", 4);
const xbase::FieldDef kName = C("NAME", 10);
const xbase::FieldDef kTime = C("TIME", 4);

// Groups rows by a key in order of first appearance; the caller sorts afterwards.
template <typename Key, typename Acc>
class Grouper {
 public:
  // The reference holds only until the next call, because a new key can make the vector grow and
  // move its groups.
  Acc& at(const Key& key) {
    auto [it, added] = index_.try_emplace(key, groups_.size());
    if (added) groups_.emplace_back();
    return groups_[it->second];
  }
  std::vector<Acc>& groups() { return groups_; }

 private:
  // Holds positions rather than pointers, which stay right when groups_ reallocates.
  std::map<Key, std::size_t> index_;
  std::vector<Acc> groups_;
};

// n counts the calls, not the volume: adding 6.00 and then 0.00 leaves m3 at 6.00 and n at 2.
struct Sum {
  Decimal m3 = zero();
  long long n = 0;
  void add(const Decimal& v) {
    m3 += v;
    ++n;
  }
};

// The fields of a group that are neither grouped nor summed: those of its last ticket.
struct Last {
  const ReportTicket* t = nullptr;
};

template <typename Acc, typename Less>
void sort_groups(std::vector<Acc>& groups, Less less) {
  // Stable, so groups that compare equal keep their order of first appearance and the output does
  // not vary between runs.
  std::stable_sort(groups.begin(), groups.end(), less);
}

// Returns pointers into `u` in its order, so `u` must outlive the result and must not be resized
// meanwhile.
std::vector<const ReportTicket*> period_shipped(const std::vector<ReportTicket>& u,
                                                const Period& p) {
  std::vector<const ReportTicket*> out;
  for (const ReportTicket& t : u) {
    if (t.shipped() && p.contains(t.date)) out.push_back(&t);
  }
  return out;
}

std::string upper_trim(std::string_view s) { return xbase::upper(xbase::trim(s)); }

}  // namespace

std::vector<xbase::Date> union_days(const xbase::Date& start, const xbase::Date& end) {
  if (start.empty() || end.empty() || !start.valid() || !end.valid()) return {};
  // The list reaches back to the first of the start's month so that month figures can be made: 15
  // to 20 March gives 20 days, 20 February to 5 March begins on 1 February.
  return period_days(*xbase::Date::make(start.year, start.month, 1), end);
}

std::vector<xbase::Date> period_days(const xbase::Date& start, const xbase::Date& end) {
  std::vector<xbase::Date> out;
  if (start.empty() || end.empty() || !start.valid() || !end.valid()) return out;
  // Both ends are included. A start after the end gives an empty list.
  for (xbase::Date d = start; d <= end; d = d.add_days(1)) out.push_back(d);
  return out;
}

namespace {

// Runs the read of one day file; a failure goes to `failed` (which may throw) or is thrown.
// The days' files of one kind read on the machine's cores: each file by one worker, in a session
// of its own with the deleted rows hidden and the caller's lock settings. The rows are joined and
// the failures reported in day order on the caller's thread afterwards, so the result and the
// messages are those of one reader going day by day.
template <typename Row, typename ReadFile>
std::vector<Row> read_days(xbase::Session& caller, const DayPathFn& day_path, keld::DayFile kind,
                           const std::vector<xbase::Date>& days, const FileFailed& failed,
                           keld::Unreadables* unreadable, ReadFile read_file) {
  // One slot per day in each of these vectors: a worker writes only to the slots of its own index,
  // so the workers need no lock between them.
  std::vector<std::vector<Row>> per_day(days.size());
  std::vector<std::exception_ptr> errors(days.size());
  std::vector<std::filesystem::path> files(days.size());
  std::vector<keld::Unreadables> lost(days.size());
  // Paths are worked out before the workers start, so the caller's day_path runs only on the
  // caller's thread.
  for (std::size_t i = 0; i < days.size(); ++i) files[i] = day_path(kind, days[i]);
  xbase::ParallelOptions opt;
  opt.setup = [&caller](xbase::Session& s) {
    s.lock_tries = caller.lock_tries;
    s.lock_pause = caller.lock_pause;
  };
  opt.notices_to = &caller;
  xbase::parallel_items(
      days.size(),
      [&](std::size_t i, xbase::Session& session) {
        std::error_code ec;
        // A day without a file adds no rows and is not a failure. The error_code form keeps the
        // test itself from throwing.
        if (!std::filesystem::is_regular_file(files[i], ec)) return;
        try {
          read_file(session, files[i], days[i], per_day[i], lost[i]);
        } catch (...) {
          per_day[i].clear();  // the rows of a file that fails half-way are left out whole
          lost[i].clear();
          // An exception must not leave the worker here; it is kept and raised again on the
          // caller's thread.
          errors[i] = std::current_exception();
        }
      },
      opt);
  // Passed on before the failures are reported, so the caller has the unreadable values even when
  // `failed` throws.
  if (unreadable) {
    for (const auto& l : lost) unreadable->insert(unreadable->end(), l.begin(), l.end());
  }
  std::vector<Row> out;
  std::size_t total = 0;
  for (const auto& d : per_day) total += d.size();
  out.reserve(total);
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (errors[i]) {
      // Without a handler the earliest failing day ends the read, whichever worker failed first.
      if (!failed) std::rethrow_exception(errors[i]);
      try {
        // Rethrown to get at the exception object. Types not derived from std::exception pass by
        // the handler and reach the caller.
        std::rethrow_exception(errors[i]);
      } catch (const std::exception& e) {
        failed(files[i], e);
      }
      continue;
    }
    // Joined by day index, so rows come out in the order of `days` however the workers finished.
    // The views rely on this when they take a group's last ticket.
    std::move(per_day[i].begin(), per_day[i].end(), std::back_inserter(out));
  }
  return out;
}

}  // namespace

std::vector<ReportTicket> read_tickets(xbase::Session& session, const DayPathFn& day_path,
                                       const std::vector<xbase::Date>& days,
                                       const FileFailed& failed, keld::Unreadables* unreadable) {
  return read_days<ReportTicket>(
      session, day_path, keld::DayFile::Tickets, days, failed, unreadable,
      [](xbase::Session& session, const std::filesystem::path& file, const xbase::Date& day,
         std::vector<ReportTicket>& out, keld::Unreadables& lost) {
        xbase::Table t = xbase::Table::open(session, file.string(), xbase::Mode::Shared);
        // Fields are resolved once per file, not once per row. A missing one throws, which makes
        // the whole day a failed file.
        const auto f = [&t](const char* name) {
          const int i = t.field_index(name);
          if (i < 0)
            throw keld::Error(std::string("no field ") + name + " in " + t.path(), "rview");
          return i;
        };
        const int cono = f("CONO"), code = f("CODE"), scode = f("SCODE"), saho = f("SAHO"),
                  hcode = f("HCODE"), hyun = f("HYUN"), bcode = f("BCODE"), bhap = f("BHAP"),
                  honhwa = f("HONHWA"), date = f("DATE"), time = f("TIME"), cno = f("CNO"),
                  name = f("NAME"), lube = f("LUBE"), chek = f("CHEK");
        t.scan([&](const xbase::Table& r) {
          ReportTicket x;
          x.cono = int(r.integer(cono));
          x.code = int(r.integer(code));
          // Only trailing padding is cut; leading blanks stay and therefore count in the grouping
          // keys.
          x.scode = xbase::rtrim(r.text(scode));
          x.saho = xbase::rtrim(r.text(saho));
          x.hcode = xbase::rtrim(r.text(hcode));
          x.hyun = xbase::rtrim(r.text(hyun));
          x.bcode = xbase::rtrim(r.text(bcode));
          x.bhap = xbase::rtrim(r.text(bhap));
          x.honhwa = xbase::rtrim(r.text(honhwa));
          x.date = r.date(date);
          // A ticket without a readable date counts on its file's day in every figure (the
          // month's and the period's alike), and is named.
          if (x.date.empty()) {
            x.date = day;
            lost.push_back({r.path(), r.recno(), "DATE", {}});
          }
          x.time = xbase::rtrim(r.text(time));
          x.cno = xbase::rtrim(r.text(cno));
          x.name = xbase::rtrim(r.text(name));
          x.lube = keld::counted_number(r, lube, &lost);
          x.chek = int(r.integer(chek));
          out.push_back(std::move(x));
        });
      });
}

std::vector<WaterRow> read_water(xbase::Session& session, const DayPathFn& day_path,
                                 const std::vector<xbase::Date>& days, const FileFailed& failed,
                                 keld::Unreadables* unreadable) {
  return read_days<WaterRow>(
      session, day_path, keld::DayFile::Water, days, failed, unreadable,
      [](xbase::Session& session, const std::filesystem::path& file, const xbase::Date&,
         std::vector<WaterRow>& out, keld::Unreadables& lost) {
        xbase::Table t = xbase::Table::open(session, file.string(), xbase::Mode::Shared);
        // Unlike the ticket fields, a missing trip field is no failure: its rows are kept with 0
        // trips.
        const int trips = t.field_index("WA_NUGE1");
        t.scan([&](const xbase::Table& r) {
          const long long n = trips < 0 ? 0 : keld::counted_number(r, trips, &lost).to_int();
          out.push_back(WaterRow{r.trimmed("CNO"), r.trimmed("NAME"), n, r.date("DATE")});
        });
      });
}

Totals union_totals(const std::vector<ReportTicket>& tickets, const xbase::Date& start,
                    const xbase::Date& end) {
  Totals t{zero(), zero(), zero(), zero(), zero()};
  const Period p{start, end};
  for (const ReportTicket& x : tickets) {
    if (!x.shipped()) continue;
    (x.government() ? t.TMG2 : t.TMG1) += x.lube;
    if (!p.contains(x.date)) continue;
    t.LUBE_TOTAL += x.lube;
    if (x.government()) t.GA_TOTAL += x.lube;
    // The totals overlap: a government ticket of 6.00 in the period whose SCODE starts with 3 adds
    // 6.00 to TMG2, LUBE_TOTAL, GA_TOTAL and PO_TOTAL.
    if (!x.scode.empty() && x.scode[0] == '3') t.PO_TOTAL += x.lube;
  }
  return t;
}

std::string month_caption(const std::string& START_DATE, const std::string& END_DATE) {
  // Keeps the first eight characters and puts 01 for the day, so "2024.03.15" becomes
  // "2024.03.01". This needs a date text with the day in its last two places.
  return "월계: " + START_DATE.substr(0, std::min<std::size_t>(8, START_DATE.size())) + "01 부터 " +
         END_DATE + "까지";
}

// Compares in CP949 and without regard to case. Returns -1 for an unknown name, which callers must
// test before indexing a row.
int ResultTable::index(std::string_view utf8_name) const {
  const std::string want = xbase::upper(k(utf8_name));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (xbase::upper(fields[i].name) == want) return int(i);
  }
  return -1;
}

namespace {

struct CustomerGroup {
  Sum sum;
  const ReportTicket* last = nullptr;
  long long tickets = 0;
};

using CustomerKey =
    std::tuple<int, std::string, std::string, std::string, std::string, std::string, std::string>;

// The key holds both the codes and their texts, so a customer whose name was changed during the
// period forms two groups. `last` follows input order and ends on the latest ticket read.
std::vector<CustomerGroup> customer_groups(const std::vector<const ReportTicket*>& rows) {
  Grouper<CustomerKey, CustomerGroup> g;
  for (const ReportTicket* p : rows) {
    const ReportTicket& t = *p;
    CustomerGroup& x = g.at({t.code, t.scode, t.saho, t.hcode, t.hyun, t.bcode, t.bhap});
    x.sum.add(t.lube);
    x.last = &t;
    ++x.tickets;
  }
  // The vector is moved out of the local grouper, which is not used again.
  return std::move(g.groups());
}

// Values must stand in the order of customer_fields. LUBE is the last ticket's own volume, while
// the closing value is the group's sum: tickets of 6.00 and 4.50 give 4.50 and 10.50.
std::vector<Value> customer_row(const CustomerGroup& x) {
  const ReportTicket& t = *x.last;
  return {t.code, t.scode, t.saho, t.hcode, t.hyun, t.bcode, t.bhap, t.lube, x.sum.m3};
}

xbase::Structure customer_fields() {
  return {kCode, kScode, kSaho, kHcode, kHyun, kBcode, kBhap, kLube, m3("출하량")};
}

}  // namespace

ResultTable view_customers(const std::vector<ReportTicket>& u, const Period& p) {
  const std::vector<const ReportTicket*> rows = period_shipped(u, p);
  std::vector<CustomerGroup> groups = customer_groups(rows);
  sort_groups(groups, [](const CustomerGroup& a, const CustomerGroup& b) {
    const ReportTicket &x = *a.last, &y = *b.last;
    // CODE is part of the group key but not of this order, so groups that differ in CODE alone
    // stay in order of first appearance.
    return std::tie(x.scode, x.saho, x.hcode, x.hyun, x.bcode, x.bhap) <
           std::tie(y.scode, y.saho, y.hcode, y.hyun, y.bcode, y.bhap);
  });
  ResultTable r{customer_fields(), {}};
  for (const CustomerGroup& g : groups) r.rows.push_back(customer_row(g));
  return r;
}

ResultTable view_receipts(const std::vector<ReportTicket>& u, const Period& p,
                          long long* count_total) {
  const std::vector<const ReportTicket*> rows = period_shipped(u, p);
  // Counts tickets before grouping, so it equals the sum of CNT1 over the rows.
  if (count_total) *count_total = static_cast<long long>(rows.size());
  std::vector<CustomerGroup> groups = customer_groups(rows);
  sort_groups(groups, [](const CustomerGroup& a, const CustomerGroup& b) {
    return std::tie(a.last->scode, a.last->code) < std::tie(b.last->scode, b.last->code);
  });
  ResultTable r{customer_fields(), {}};
  // Added last to the fields, just as the loop below adds the count last to each row; the two must
  // stay in step.
  r.fields.push_back(count("CNT1"));
  for (const CustomerGroup& g : groups) {
    std::vector<Value> row = customer_row(g);
    row.emplace_back(g.tickets);
    r.rows.push_back(std::move(row));
  }
  return r;
}

ResultTable view_specs(const std::vector<ReportTicket>& u, const Period& p) {
  const std::vector<const ReportTicket*> rows = period_shipped(u, p);
  Grouper<std::string, CustomerGroup> g;
  for (const ReportTicket* p : rows) {
    const ReportTicket& t = *p;
    // Only BCODE separates the groups. If one code carries different BHAP or HONHWA texts, the row
    // shows those of its last ticket.
    CustomerGroup& x = g.at(t.bcode);
    x.sum.add(t.lube);
    x.last = &t;
  }
  std::vector<CustomerGroup>& groups = g.groups();
  sort_groups(groups, [](const CustomerGroup& a, const CustomerGroup& b) {
    return a.last->bcode < b.last->bcode;
  });
  ResultTable r{{kBcode, kBhap, kHonhwa, kLube, m3("출하량")}, {}};
  for (const CustomerGroup& x : groups) {
    const ReportTicket& t = *x.last;
    r.rows.push_back({t.bcode, t.bhap, t.honhwa, t.lube, x.sum.m3});
  }
  return r;
}

ResultTable view_trucks(const std::vector<ReportTicket>& u, const std::vector<WaterRow>& water,
                        const Period& p, TruckDay* day) {
  // Zero-volume tickets stay out of this view's rows only; the union keeps them for the others.
  auto counted = [](const ReportTicket& t) { return !t.lube.is_zero(); };
  TruckDay d{zero(), 0};
  for (const ReportTicket& t : u) {
    // The day's figures are for the period's last day alone, even when the period is longer.
    if (!counted(t) || !t.shipped() || t.date != p.end || t.date.empty()) continue;
    d.LUBE_TOTAL += t.lube;
    // Only a positive volume counts as a trip; a negative one still lowers the m3 total.
    if (t.lube > zero()) ++d.총회전수;
  }
  if (day) *day = d;

  struct Truck {
    std::string cno, name;
    Decimal lube = zero();
    Sum shipped, returned, total, deleted;
    long long month = 0, da_nuge = 0, mo_nuge = 0;
  };
  // The key includes the driver, so one truck with two drivers has two rows from its tickets.
  Grouper<std::pair<std::string, std::string>, Truck> g;
  for (const ReportTicket& t : u) {
    if (!counted(t)) continue;
    Truck& x = g.at({t.cno, t.name});
    x.cno = t.cno;
    x.name = t.name;
    x.lube = t.lube;
    // Counted before the period test, so it covers the shipped tickets of the whole union.
    if (t.shipped()) ++x.month;
    if (!p.contains(t.date)) continue;
    if (t.shipped()) x.shipped.add(t.lube);
    if (t.chek == 5) x.returned.add(t.lube);
    // Takes everything except chek 1, returned tickets included: with 6.00 at chek 5 and 4.00 at
    // chek 1, total is 6.00, returned 6.00 and deleted 4.00.
    if (t.chek != 1) x.total.add(t.lube);
    if (t.chek == 1) x.deleted.add(t.lube);
  }
  std::vector<Truck>& trucks = g.groups();
  // Sorted before the register is joined, so the search below meets a truck's rows in a fixed
  // order and picks the first of them.
  sort_groups(trucks, [](const Truck& a, const Truck& b) { return a.cno < b.cno; });

  // The register's groups by truck and driver; each one adds into the truck's row, so a truck
  // with two drivers keeps every trip.
  std::map<std::pair<std::string, std::string>, std::pair<long long, long long>> registers;
  for (const WaterRow& w : water) {
    // A new key starts at zero for both counts, and the references write straight into the map.
    auto& [da, mo] = registers[{w.cno, w.name}];
    // Undated water rows count in neither figure; dated ones go to the month, and those of the
    // period's last day to the day as well.
    if (!w.date.empty() && w.date == p.end) da += w.trips;
    if (!w.date.empty()) mo += w.trips;
  }
  for (const auto& [key, trips] : registers) {
    // Matches on the truck number alone. Register rows of 3 trips for one driver and 2 for another
    // put 5 on the truck's first row, so no trip is counted twice.
    auto it = std::find_if(trucks.begin(), trucks.end(),
                           [&](const Truck& t) { return t.cno == key.first; });
    // A truck with water trips but no counted ticket gets a row with zero volumes. A second driver
    // of it then finds this row instead of adding another.
    if (it == trucks.end()) {
      Truck t;
      t.cno = key.first;
      t.name = key.second;
      trucks.push_back(t);
      // push_back may have moved the vector, so the iterator is taken afresh.
      it = trucks.end() - 1;
    }
    it->da_nuge += trips.first;
    it->mo_nuge += trips.second;
  }
  // Brings the trucks appended from the register into their place by number.
  sort_groups(trucks, [](const Truck& a, const Truck& b) { return a.cno < b.cno; });

  ResultTable r{{kCno, kName, kLube, m3("출하량"), count("회전수"), m3("회차량"), count("회차수"),
                 m3("총출하량"), count("총_회전수"), m3("삭제량"), count("삭제수"),
                 count("월_회전수"), N("DA_NUGE", 4), N("MO_NUGE", 5)},
                {}};
  for (const Truck& t : trucks) {
    r.rows.push_back({t.cno, t.name, t.lube, t.shipped.m3, t.shipped.n, t.returned.m3, t.returned.n,
                      t.total.m3, t.total.n, t.deleted.m3, t.deleted.n, t.month, t.da_nuge,
                      t.mo_nuge});
  }
  return r;
}

ResultTable view_detail(const std::vector<ReportTicket>& u, const Period& p) {
  // One row per ticket: ticket numbers start again every day, so the day is part of the key.
  std::vector<const ReportTicket*> rows = period_shipped(u, p);
  std::stable_sort(rows.begin(), rows.end(), [](const ReportTicket* a, const ReportTicket* b) {
    // The same number from two days ties here, and the stable sort leaves such tickets in the
    // order they were read.
    return std::tie(a->scode, a->hcode, a->cono) < std::tie(b->scode, b->hcode, b->cono);
  });
  ResultTable r{
      {kScode, kSaho, kHcode, kHyun, kBcode, kBhap, kCono, kCno, kName, kTime, kLube, m3("출하량")},
      {}};
  r.rows.reserve(rows.size());
  for (const ReportTicket* p : rows) {
    const ReportTicket& t = *p;
    // The ticket's volume fills both LUBE and the shipped column, as each row stands for one
    // ticket.
    r.rows.push_back({t.scode, t.saho, t.hcode, t.hyun, t.bcode, t.bhap, t.cono, t.cno, t.name,
                      t.time, t.lube, t.lube});
  }
  return r;
}

ResultTable view_truck_detail(const std::vector<ReportTicket>& u, const Period& p) {
  struct Group {
    const ReportTicket* last = nullptr;
    Sum period, month;
  };
  Grouper<std::tuple<std::string, std::string, std::string, std::string, std::string>, Group> g;
  for (const ReportTicket& t : u) {
    Group& x = g.at({t.cno, t.name, t.scode, t.hcode, t.bcode});
    // Set before the shipped test, so a group with no shipped ticket still appears with zero sums,
    // and its texts and LUBE can come from a ticket that was not shipped.
    x.last = &t;
    if (!t.shipped()) continue;
    x.month.add(t.lube);
    if (p.contains(t.date)) x.period.add(t.lube);
  }
  std::vector<Group>& groups = g.groups();
  sort_groups(groups, [](const Group& a, const Group& b) {
    return std::tie(a.last->cno, a.last->scode, a.last->hcode, a.last->bcode) <
           std::tie(b.last->cno, b.last->scode, b.last->hcode, b.last->bcode);
  });
  ResultTable r{{kCno, kName, kScode, kSaho, kHcode, kHyun, kBcode, kBhap, m3("출하량"),
                 count("회전수"), m3("월_출하량"), count("월_회전수"), kLube},
                {}};
  for (const Group& x : groups) {
    const ReportTicket& t = *x.last;
    r.rows.push_back({t.cno, t.name, t.scode, t.saho, t.hcode, t.hyun, t.bcode, t.bhap, x.period.m3,
                      x.period.n, x.month.m3, x.month.n, t.lube});
  }
  return r;
}

std::vector<std::string> truck_totals(const ResultTable& r) {
  const ViewSpec& spec = view_spec(5);
  std::vector<std::string> out;
  // Starts at the third column, so the first entry of the result belongs to column index 2.
  for (std::size_t c = 2; c < spec.columns.size(); ++c) {
    const int i = r.index(spec.columns[c].field);
    Decimal sum = zero();
    for (const auto& row : r.rows) {
      // std::get throws on a value of another type, so the columns summed here must be numeric. A
      // column the table lacks adds nothing and totals zero.
      if (i >= 0) sum += std::get<Decimal>(row[std::size_t(i)].get());
    }
    const std::string& mask = spec.columns[c].mask;
    // A sum can outgrow the mask of a single row: 12 trucks with 90 trips make 1080, which needs a
    // fourth digit.
    out.push_back(xbase::trim(xbase::transform(sum, mask == "999" ? "9999" : mask)));
  }
  return out;
}

namespace {

std::string value_text(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v.get())) return xbase::utf8(xbase::trim(*s));
  return {};
}

// Anything that is not a number becomes zero, as value_text turns anything but text into an empty
// string, so each row still yields one label and one value.
Decimal value_num(const Value& v) {
  if (const auto* d = std::get_if<Decimal>(&v.get())) return *d;
  return zero();
}

std::string chart_text(const ResultTable& r, std::string_view label, std::string_view value,
                       int width, int decimals) {
  const int li = r.index(label), vi = r.index(value);
  std::string labels, values;
  for (const auto& row : r.rows) {
    labels += "\t" + (li >= 0 ? value_text(row[std::size_t(li)]) : std::string());
    values +=
        "\t" + xbase::str(vi >= 0 ? value_num(row[std::size_t(vi)]) : zero(), width, decimals);
  }
  return labels + "\r\n" + values + "\r\n";
}

}  // namespace

std::string spec_chart_text(const ResultTable& view4) {
  return chart_text(view4, "BHAP", "출하량", 7, 2);
}

std::string truck_chart_text(const ResultTable& view5) {
  return chart_text(view5, "CNO", "회전수", 3, 0);
}

// Reads back what chart_text writes, pairing labels and values by position.
ChartData parse_chart_text(const std::string& text) {
  // Each line: a TAB before every item.
  auto items = [](std::string_view line) {
    std::vector<std::string> out;
    std::size_t pos = line.find('\t');
    while (pos != std::string_view::npos) {
      const std::size_t next = line.find('\t', pos + 1);
      // For "\tA\tB" the TABs are at 0 and 2, so the first item has length 1; the last runs to the
      // end of the line. Two TABs in a row give an empty item, and text before the first TAB is
      // ignored.
      out.emplace_back(line.substr(pos + 1, next == line.npos ? line.npos : next - pos - 1));
      pos = next;
    }
    return out;
  };
  ChartData d;
  const std::string_view all(text);
  const std::size_t eol = all.find("\r\n");
  // Without a line end there is no values line, so the chart stays empty.
  if (eol == all.npos) return d;
  d.labels = items(all.substr(0, eol));
  const std::string_view rest = all.substr(eol + 2);
  // A missing line end after the values is accepted: substr then takes the rest of the text.
  for (const std::string& v : items(rest.substr(0, rest.find("\r\n")))) {
    // The padding from the fixed width is trimmed first. strtod gives 0 for text that is not a
    // number.
    d.values.push_back(std::strtod(xbase::trim(v).c_str(), nullptr));
  }
  // Makes both lists equally long: surplus values are dropped and missing ones become 0, so one
  // index serves both.
  d.values.resize(d.labels.size(), 0.0);
  return d;
}

namespace {

// Creates the empty table from the fields, then builds the records as raw bytes. Each field must
// give exactly its own width, or every later field and record in the block would shift.
void write_result_into(const std::filesystem::path& path, const ResultTable& r) {
  xbase::Table::create(path.string(), r.fields);
  xbase::Session session;
  xbase::Table t = xbase::Table::open(session, path.string(), xbase::Mode::Exclusive);
  // The rows are encoded here and written in one go: a month's detail view has tens of thousands.
  std::string bytes;
  bytes.reserve(r.rows.size() * std::size_t(t.record_length()));
  for (const auto& values : r.rows) {
    // A DBF record opens with its deletion flag; a blank means not deleted.
    bytes += ' ';
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
      const xbase::FieldDef& f = r.fields[i];
      // A row with fewer values than fields leaves the rest blank, and so does a value whose type
      // does not fit the field.
      const Value::Variant* v = i < values.size() ? &values[i].get() : nullptr;
      switch (f.type) {
        case xbase::FieldType::Numeric: {
          const Decimal* d = v ? std::get_if<Decimal>(v) : nullptr;
          bytes += d ? d->to_field(f.length, f.decimals) : std::string(std::size_t(f.length), ' ');
          break;
        }
        case xbase::FieldType::Date: {
          const xbase::Date* d = v ? std::get_if<xbase::Date>(v) : nullptr;
          bytes += d ? d->dbf() : std::string(8, ' ');
          break;
        }
        default: {
          const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
          bytes += xbase::pad_field(s ? *s : std::string(), f.length);
          break;
        }
      }
    }
  }
  // An empty result leaves a valid table with fields and no records.
  if (!bytes.empty()) t.append_rows(bytes);
}

}  // namespace

void write_result(const std::string& path, const ResultTable& r) {
  // The layouts (and another station's report) read the result: it is replaced whole.
  keld::write_whole(path, [&](const std::filesystem::path& temp) { write_result_into(temp, r); });
}

// Puts the approval box titles of the report FINAME into the station's state. A report without a
// row gets one with three default titles, and the reads below then use the row the table stands
// on, found or new.
void gul(xbase::Table& seo, const std::string& FINAME, keld::Station& station) {
  const std::string want = upper_trim(FINAME);
  bool found = seo.locate([&](const xbase::Table& t) { return upper_trim(t.text("SEO")) == want; });
  if (!found) {
    seo.append({{"SEO", FINAME},
                {"NO1", 3},
                {"MAN1", k("담  당")},
                {"MAN2", k("대  리")},
                {"MAN3", k("실  장")}});
  }
  ApprovalBoxes& a = station.state.approval_boxes;
  const long long stored = seo.integer("NO1");
  // Clamped to 0 to 6 before it is used as a loop bound and an index; a stored 9 is treated as 6,
  // and 0 fills no box.
  const int n = int(std::clamp<long long>(stored, 0, 6));
  a.결재칸수 = n;
  for (int i = 1; i <= n; ++i) {
    // Titles go into 결재 in reverse: with n = 3, MAN1 lands in position 3 and MAN3 in position 1 of
    // the row for three boxes, while `man` keeps the stored order.
    const int k_pos = n - i + 1;
    const std::string title = xbase::trim(seo.text("MAN" + std::to_string(i)));
    a.man[std::size_t(i - 1)] = title;
    a.결재[std::size_t(n - 1)][std::size_t(k_pos - 1)] = title;
  }
}

}  // namespace keld::reports
