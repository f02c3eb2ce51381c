/*
 * Rebuilds what the console shows and shares after a change to the day's tickets or schedule.
 * recount runs the parts in a fixed order: ticket list, pick-up copies, totals, then the upload,
 * which must come last to send settled figures. The parts read the open areas by number and leave
 * their results in station.state, except the ticket list, which is returned. RecountRun stands
 * apart: it folds calls made during a pass into one more pass.
 */
#include "console/recount.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/console_interface.h"
#include "core/station.h"
#include "core/tell_once.h"
#include "core/temp_files.h"
#include "xbase/text.h"

namespace keld::console {

namespace fs = std::filesystem;

// kFields and kHeaders are matched by index, so a column is added, moved or removed in both, with
// kColumns.
const char* const TicketList::kFields[kColumns] = {
    "CONO",  "CODE",   "SCODE",   "SAHO",   "HCODE",   "HYUN",     "BCODE", "BHAP",
    "LUBE",  "NUGE2",  "TIME",    "CNO",    "NAME",    "NUGE1",    "BNO",   "GOL",
    "SIMEN", "MOLTAL", "M_BCODE", "M_BHAP", "MOLLUBE", "CHEK_CONT"};

const char* const TicketList::kHeaders[kColumns] = {
    "송장No",   "예정No",   "거래처No", "거래처명", "현장No", "현장명", "배합No", "배합명",
    "출하량",   "출하누계", "시간",     "차번",     "기사명", "대수",   "호기",   "골 재",
    "시 멘 트", "몰탈",     "몰탈No",   "몰탈배합", "몰탈량", "구 분"};

namespace {
bool is_deleted_or_return(long long chek) { return chek == 1 || chek == 5; }
}  // namespace

// A field the table lacks has a negative index; its cells stay empty and the rest of the list is
// still built.
TicketList query_ticket_list(Station& station) {
  TicketList list;
  xbase::Table& t = station.areas.at(4);
  int idx[TicketList::kColumns];
  for (int i = 0; i < TicketList::kColumns; ++i) idx[i] = t.field_index(TicketList::kFields[i]);
  const int chek = t.field_index("CHEK");
  const int cono = t.field_index("CONO");
  std::vector<long long> keys;
  // Keeps the session's own setting during the scan, so records marked deleted are listed exactly
  // when the session shows them.
  xbase::DeletedGuard hidden(station.session, station.session.show_deleted());
  t.scan([&](const xbase::Table& r) {
    const xbase::Decimal c = chek >= 0 ? r.num(chek) : xbase::Decimal();
    // A CHEK that cannot be read does not hide its ticket.
    if (!c.is_overflow() && is_deleted_or_return(c.to_int())) return;
    std::array<std::string, TicketList::kColumns>& cells = list.rows.emplace_back();
    for (int i = 0; i < TicketList::kColumns; ++i) {
      if (idx[i] >= 0) cells[std::size_t(i)] = r.text(idx[i]);
    }
    const xbase::Decimal n = cono >= 0 ? r.num(cono) : xbase::Decimal();
    // An unreadable CONO counts as 0 and so sorts to the top.
    keys.push_back(n.is_overflow() ? 0 : n.to_int());
  });
  // Tickets are appended in CONO order, so the file is nearly always sorted already; otherwise
  // the rows move once, by a sorted order of their numbers.
  if (!std::is_sorted(keys.begin(), keys.end())) {
    // Sorts indices, not rows: keys 3, 1, 2 give the order 1, 2, 0. Being stable, the sort keeps
    // tickets with equal numbers in file order.
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::array<std::string, TicketList::kColumns>> sorted;
    sorted.reserve(order.size());
    for (std::size_t i : order) sorted.push_back(std::move(list.rows[i]));
    list.rows = std::move(sorted);
  }
  const int n = int(list.rows.size());
  // No rows give -1, one row gives 0, five rows give 3.
  list.current = n == 0 ? -1 : (n == 1 ? 0 : n - 2);
  return list;
}

namespace {
void replace_copy(Station& station, int area, const std::string& stored,
                  const xbase::Table::Pred& pred) {
  xbase::Table& t = station.areas.at(area);
  // Made again at every recount, the start's among them: the rename keeps the office from a torn
  // copy, and a sync at every load would be what the clerk waits for.
  write_whole(
      station.paths().resolve_table(stored),
      [&](const fs::path& temp) { t.copy_to(temp.string(), pred); }, /*sync=*/false);
}
// Only a readable zero drops a row from the copy; an unreadable CODE is kept.
bool code_not_zero(const xbase::Table& r) {
  const xbase::Decimal c = r.num("CODE");
  return c.is_overflow() || !c.is_zero();
}
}  // namespace

// switch_working_day leaves lcymd alone, so after a switch the files keep their names but hold the
// rows of the day now open.
void write_pickup_copies(Station& station) {
  const std::string ymd = station.state.day_files.lcymd;
  station.step("tot_yejung ye",
               [&] { replace_copy(station, 10, "imsi\\KELD\\ye" + ymd, code_not_zero); });
  station.step("tot_yejung so", [&] { replace_copy(station, 4, "imsi\\KELD\\so" + ymd, {}); });
  station.step("tot_yejung ch_ip1",
               [&] { replace_copy(station, 1, "imsi\\KELD\\ch_ip1", code_not_zero); });
  if (station.areas.used(2)) {
    station.step("tot_yejung ch_ip2",
                 [&] { replace_copy(station, 2, "imsi\\KELD\\ch_ip2", code_not_zero); });
  }
}

void recount_totals(Station& station) {
  AppState& s = station.state;
  ReportTotals& tot = s.report_totals;
  station.step("tot_yejung units", [&] {
    xbase::Table& t = station.areas.at(4);
    const int lube = t.field_index("LUBE");
    const int chek = t.field_index("CHEK");
    const int bno = t.field_index("BNO");
    xbase::Decimal m1 = xbase::Decimal::from_units(0, 2), m2 = m1;
    long long c1 = 0, c2 = 0;
    Unreadables lost;
    t.scan([&](const xbase::Table& r) {
      const xbase::Decimal cd = r.num(chek);
      // An unreadable CHEK becomes -1, neither 1 nor 5, so the ticket counts in trucks and in
      // volume.
      const long long c = cd.is_overflow() ? -1 : cd.to_int();
      // BNO read as a number: odd is unit 1 (3 with mortar), even unit 2; blank reads as 0.
      const xbase::Decimal b = xbase::val(r.text(bno));
      const bool unit1 = !b.is_overflow() && (b.to_int() % 2 != 0);
      // A return load is a truck run without volume: two unit 1 tickets of 6.00, one with CHEK 0
      // and one with CHEK 5, make 2 trucks and 6.00. CHEK 1 adds to neither.
      if (c != 1) (unit1 ? c1 : c2) += 1;
      if (c != 1 && c != 5) (unit1 ? m1 : m2) += counted_number(r, lube, &lost);
    });
    name_unreadables(station, lost, QString::fromUtf8("0 으로 셉니다"));
    // Stored only after the whole scan, so a failure halfway leaves the previous totals standing.
    tot.unit1_m3 = m1;
    tot.unit2_m3 = m2;
    tot.unit1_trucks = c1;
    tot.unit2_trucks = c2;
  });
  station.step("tot_yejung yejung", [&] {
    xbase::Table& y = station.areas.at(10);
    xbase::DeletedGuard hidden(station.session, false);
    if (s.picker_protocol.RECPOS > y.reccount()) y.go_bottom();
    // RECPOS follows the record area 10 stands on; its old value only decides whether the area is
    // first sent to the last row.
    s.picker_protocol.RECPOS = y.recno();
    xbase::Decimal ye = xbase::Decimal::from_units(0, 2), ch = ye;
    long long trucks = 0;
    const int fye = y.field_index("YE"), fch = y.field_index("CH"), fnu = y.field_index("NUGE");
    Unreadables lost;
    y.scan([&](const xbase::Table& r) {
      ye += counted_number(r, fye, &lost);
      ch += counted_number(r, fch, &lost);
      trucks += counted_number(r, fnu, &lost).to_int();
    });
    name_unreadables(station, lost, QString::fromUtf8("0 으로 셉니다"));
    tot.TOT_YE = ye;
    tot.TOT_CH = ch;
    tot.TOT_JAN = ye - ch;
    tot.schedule_trucks = trucks;
    // An area at eof stands one past the end, for example 13 of 12 records; RECPOS then moves to
    // the last visible row, if there is one.
    if (s.picker_protocol.RECPOS > y.reccount()) {
      y.go_bottom();
      if (!y.eof()) s.picker_protocol.RECPOS = y.recno();
    }
    // The scan moved the area, so it is put back on the current row.
    y.go(s.picker_protocol.RECPOS);
  });
}

TicketList recount(Station& station, DayUploader* uploader) {
  const int selected = station.areas.selected();
  TicketList list;
  station.step("tot_yejung im_song1", [&] { list = query_ticket_list(station); });
  write_pickup_copies(station);
  recount_totals(station);
  if (uploader) uploader->upload_day();
  station.areas.select(selected);
  return list;
}

// The flags are plain bools, so every call must come from the same thread. A nested call returns
// before its pass has run; its caller cannot count on fresh totals yet.
void RecountRun::run(const std::function<void()>& pass) {
  if (running_) {
    again_ = true;
    return;
  }
  running_ = true;
  try {
    do {
      // Cleared before the pass, not after it, or a request made during the pass would be lost.
      again_ = false;
      pass();
    } while (again_);
  } catch (...) {
    // If running_ stayed true, every later call would only ask and no pass would run again.
    running_ = again_ = false;
    throw;
  }
  running_ = false;
}

}  // namespace keld::console
