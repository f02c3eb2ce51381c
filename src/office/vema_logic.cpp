/*
 * Turns the schedule and ticket tables into the console's figures and fixes the order of a
 * refresh, with no widget involved. Totals come from one scan, the rate is derived from them in
 * integers, and office_recount copies the sums into the station's shared report_totals.
 * office_refresh reaches the form through hooks that may be unset, and DeferredRefresh remembers
 * one refresh that arrived while the clerk was busy.
 */
#include "office/vema_logic.h"

#include <map>

#include "core/areas.h"
#include "core/station.h"
#include "xbase/text.h"

namespace keld::office {

namespace {
std::int64_t units_at(const xbase::Decimal& d, int scale) {
  const xbase::Decimal r = d.rounded(scale);
  std::int64_t u = r.units();
  // Covers a value whose own scale is smaller: 12.5 held as 125 units at scale 1 becomes 1250 at
  // scale 2.
  for (int s = r.scale(); s < scale; ++s) u *= 10;
  return u;
}
}  // namespace

OfficeTotals office_totals(xbase::Table& schedule) {
  OfficeTotals t;
  schedule.scan([&](const xbase::Table& r) {
    t.TOT_YE += r.num("YE");
    t.TOT_CH += r.num("CH");
    t.trucks += r.integer("NUGE");
  });
  t.TOT_JAN = t.TOT_YE - t.TOT_CH;
  if (t.TOT_YE > xbase::Decimal{}) {
    // CH x 100 / YE with two decimals, rounded half up, without a double. Both sides at the
    // scale of the schedule's fields (two places): the quotient at three places, then rounded.
    const std::int64_t ch = units_at(t.TOT_CH, 2);
    const std::int64_t ye = units_at(t.TOT_YE, 2);
    // CH 30.00 of YE 70.00: 3000 * 100000 / 7000 = 42857, then (42857 + 5) / 10 = 4286, shown as
    // 42.86.
    const std::int64_t q = (ch * 100000) / ye;              // scale 3
    const std::int64_t r2 = (q >= 0 ? q + 5 : q - 5) / 10;  // scale 2
    t.rate = QString::fromStdString(xbase::Decimal::from_units(r2, 2).to_string(2));
  } else {
    t.rate = "0.00";
  }
  return t;
}

OfficeTotals office_recount(Station& station) {
  xbase::Table* schedule = station.areas.find(area::kSchedule);
  OfficeTotals t;
  // Without a schedule the default totals are still written below, so no old figures stay behind;
  // rate is then empty, not 0.00.
  if (schedule) t = office_totals(*schedule);
  auto& rt = station.state.report_totals;
  rt.TOT_YE = t.TOT_YE;
  rt.TOT_CH = t.TOT_CH;
  rt.TOT_JAN = t.TOT_JAN;
  return t;
}

std::vector<TripRow> office_trip_list(xbase::Table& tickets) {
  std::map<std::string, TripRow> by_truck;
  tickets.scan(
      [&](const xbase::Table& r) {
        const std::string cno = xbase::trim(r.text("CNO"));
        // A truck's first ticket creates its row with zero trips; later ones overwrite the name,
        // so the last one scanned wins.
        TripRow& row = by_truck[cno];
        row.cno = cno;
        row.name = xbase::trim(r.text("NAME"));
        ++row.trips;
      },
      [](const xbase::Table& r) { return r.integer("CHEK") != 1; });
  std::vector<TripRow> out;
  out.reserve(by_truck.size());
  for (auto& [k, v] : by_truck) out.push_back(std::move(v));
  return out;
}

void office_refresh(int work, int& EXT_CNT, const RefreshHooks& h) {
  const auto call = [](const std::function<void()>& f) {
    if (f) f();
  };
  call(h.refresh_queues);
  if (work == 1) {
    if (h.append) h.append(" --- 예정 작업중--- ");
    return;
  }
  if (h.append) h.append("!!! ");
  call(h.recount);
  call(h.message_blue);
  call(h.rebuild_trips);
  if (EXT_CNT == 1) {
    call(h.rebuild_schedule);
    EXT_CNT = 0;
    return;
  }
  call(h.refresh_form);
}

bool DeferredRefresh::due(bool busy, const std::function<void()>& refresh) {
  if (busy) {
    waiting_ = true;
    return false;
  }
  // Cleared before the call, so an idle() reached from inside the refresh does not run it again.
  waiting_ = false;
  refresh();
  return true;
}

void DeferredRefresh::idle(const std::function<void()>& refresh) {
  if (!waiting_) return;
  waiting_ = false;
  refresh();
}

}  // namespace keld::office
