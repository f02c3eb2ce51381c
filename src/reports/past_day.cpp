/*
 * Binds day-file field names to members of the schedule and ticket rows, so one set of templates
 * reads a table, shows a cell and takes an edit for both row types. PastDay builds on that:
 * choose_date loads the schedule and calls month_load, which fills the ticket set and the
 * statistics. Entering a row or choosing a view then replaces the ticket set from the chosen day's
 * cached file, while the statistics stay with the month. A new set has to be in tickets_ before
 * show_set runs, since that picks the current ticket and counts the units. Read failures surface
 * inside step_, and notes of unreadable numbers gather in pending_ until tell() hands them on.
 */
#include "reports/past_day.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <system_error>

#include "core/services.h"
#include "reports/grid_columns.h"
#include "xbase/parallel.h"
#include "xbase/text.h"

namespace keld::reports {

namespace {

using xbase::Decimal;

// A field of a row type bound by its name: a text, a number with its shown decimals, an integer
// or a date.
template <class Row>
struct Binding {
  // One of the four member pointers below is set; the others stay null, and that is how shown,
  // edit and read_rows tell the field's kind. decimals has a meaning for a number only.
  const char* name;
  std::string Row::*text = nullptr;
  Decimal Row::*number = nullptr;
  int decimals = 0;
  int Row::*integer = nullptr;
  xbase::Date Row::*date = nullptr;
};

template <class Row>
Binding<Row> T(const char* n, std::string Row::*m) {
  Binding<Row> b{n};
  b.text = m;
  return b;
}
template <class Row>
Binding<Row> N(const char* n, Decimal Row::*m, int decimals) {
  Binding<Row> b{n};
  b.number = m;
  b.decimals = decimals;
  return b;
}
template <class Row>
Binding<Row> I(const char* n, int Row::*m) {
  Binding<Row> b{n};
  b.integer = m;
  return b;
}

// Built once, on the first call, and kept for the life of the program, so the pointers
// find_binding returns into it stay valid.
const std::vector<Binding<ScheduleRow>>& schedule_bindings() {
  using R = ScheduleRow;
  static const std::vector<Binding<R>> b = {
      N<R>("CODE", &R::code, 0),  T<R>("SCODE", &R::scode),       T<R>("SAHO", &R::saho),
      T<R>("HYUN", &R::hyun),     T<R>("GOL", &R::gol),           T<R>("SIMEN", &R::simen),
      T<R>("BCODE", &R::bcode),   T<R>("BHAP", &R::bhap),         N<R>("YE", &R::ye, 2),
      N<R>("CH", &R::ch, 2),      N<R>("JAN", &R::jan, 2),        N<R>("NUGE", &R::nuge, 0),
      T<R>("F_TIME", &R::f_time), T<R>("SPC_TIME", &R::spc_time), T<R>("REMK", &R::remk),
      I<R>("PRT", &R::prt),
  };
  return b;
}

const std::vector<Binding<SetRow>>& set_bindings() {
  using R = SetRow;
  // A date has no helper like T, N or I, so the lambda adds DATE by hand before the table becomes
  // const.
  static const std::vector<Binding<R>> b = [] {
    std::vector<Binding<R>> v = {
        N<R>("CONO", &R::cono, 0),
        N<R>("CODE", &R::code, 0),
        T<R>("SCODE", &R::scode),
        T<R>("SAHO", &R::saho),
        T<R>("HCODE", &R::hcode),
        T<R>("HYUN", &R::hyun),
        T<R>("BCODE", &R::bcode),
        T<R>("BHAP", &R::bhap),
        N<R>("LUBE", &R::lube, 2),
        N<R>("NUGE2", &R::nuge2, 2),
        T<R>("TIME", &R::time),
        T<R>("CNO", &R::cno),
        T<R>("NAME", &R::name),
        N<R>("NUGE1", &R::nuge1, 0),
        T<R>("BNO", &R::bno),
        T<R>("GOL", &R::gol),
        T<R>("SIMEN", &R::simen),
        T<R>("MOLTAL", &R::moltal),
        T<R>("M_BCODE", &R::m_bcode),
        T<R>("M_BHAP", &R::m_bhap),
        N<R>("MOLLUBE", &R::mollube, 2),
        T<R>("CHEK_CONT", &R::chek_cont),
        I<R>("CHEK", &R::chek),
        I<R>("HON", &R::hon),
        N<R>("WA_NUGE1", &R::wa_nuge1, 0),
    };
    Binding<R> d{"DATE"};
    d.date = &R::date;
    v.push_back(d);
    return v;
  }();
  return b;
}

// Names compare without regard to case. An unknown field gives null, which shown and edit both
// accept, so callers pass the result on unchecked.
template <class Row>
const Binding<Row>* find_binding(const std::vector<Binding<Row>>& bindings,
                                 std::string_view field) {
  for (const Binding<Row>& b : bindings) {
    if (xbase::upper(b.name) == xbase::upper(field)) return &b;
  }
  return nullptr;
}

// Numbers and integers are trimmed after masking, so padding from the picture does not reach the
// cell. A date ignores the mask.
template <class Row>
std::string shown(const Row& row, const Binding<Row>* b, std::string_view mask) {
  if (!b) return {};
  if (b->text) return masked_text(row.*(b->text), mask);
  if (b->number) return xbase::trim(masked_number(row.*(b->number), mask, b->decimals));
  if (b->integer) {
    return xbase::trim(masked_number(Decimal::from_int(row.*(b->integer)), mask, 0));
  }
  if (b->date) return (row.*(b->date)).text();
  return {};
}

// A DATE binding matches none of the branches, so typing into a date cell changes nothing.
template <class Row>
void edit(Row& row, const Binding<Row>* b, std::string_view typed) {
  if (!b) return;
  if (b->text) {
    row.*(b->text) = xbase::rtrim(typed);
  } else if (b->number) {
    row.*(b->number) = xbase::val(typed);
  } else if (b->integer) {
    // Integer cells hold one digit with a sign: typing 12 stores 9, and -20 stores -9.
    const Decimal d = xbase::val(typed);
    row.*(b->integer) = static_cast<int>(std::clamp<std::int64_t>(d.to_int(), -9, 9));
  }
}

// Reads every visible row of a table into Row through the bindings, by field index. A file
// field that is text where the row keeps a number (or the other way round) is converted.
template <class Row>
std::vector<Row> read_rows(xbase::Session& session, const std::string& path,
                           const std::vector<Binding<Row>>& bindings, Unreadables* lost) {
  std::vector<Row> out;
  std::error_code ec;
  // Tested before the open, so a missing file gives no rows instead of an exception. The
  // error_code form keeps the test itself from throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return out;
  xbase::Table t = xbase::Table::open(session, path, xbase::Mode::Shared);
  struct Bound {
    const Binding<Row>* b;
    int index;
    bool numeric;
  };
  // Field positions are looked up once per file, not once per record. A binding whose field the
  // file lacks is dropped here, so that member keeps the row type's default.
  std::vector<Bound> bound;
  for (const Binding<Row>& b : bindings) {
    const int i = t.field_index(b.name);
    if (i < 0) continue;
    bound.push_back({&b, i, t.fields()[std::size_t(i)].type == xbase::FieldType::Numeric});
  }
  out.reserve(t.reccount());
  t.scan([&](const xbase::Table& r) {
    Row row;
    for (const Bound& f : bound) {
      if (f.b->text) {
        row.*(f.b->text) = xbase::rtrim(r.text(f.index));
      } else if (f.b->number) {
        // An unreadable number counts as 0 in every total and is named by the caller.
        row.*(f.b->number) =
            f.numeric ? counted_number(r, f.index, lost) : xbase::val(r.text(f.index));
      } else if (f.b->integer) {
        const Decimal d =
            f.numeric ? counted_number(r, f.index, lost) : xbase::val(r.text(f.index));
        // An overflowed value becomes 0 before the cast to int.
        row.*(f.b->integer) = d.is_overflow() ? 0 : static_cast<int>(d.to_int());
      } else if (f.b->date) {
        row.*(f.b->date) = r.date(f.index);
      }
    }
    out.push_back(std::move(row));
  });
  return out;
}

}  // namespace

// 0, 1 and 2 share the full form; whether it holds all tickets or just the row's is decided in
// fill_for_choice. Any other value, such as a 7 typed into PRT, asks for no tickets.
TicketView view_of_choice(int prt) {
  switch (prt) {
    case 0:
    case 1:
    case 2:
      return TicketView::Full;
    case 3:
      return TicketView::TruckList;
    default:
      return TicketView::None;
  }
}

// The order is tied to view_of_choice and fill_for_choice: the third item is stored as 3, which
// selects the truck list. Moving an item means changing both.
const std::vector<std::string>& view_choice_items() {
  static const std::vector<std::string> items = {"전체보기", "거래처별", "차량현황"};
  return items;
}

std::string cell_text(const ScheduleRow& row, std::string_view field, std::string_view mask) {
  return shown(row, find_binding(schedule_bindings(), field), mask);
}

std::string cell_text(const SetRow& row, std::string_view field, std::string_view mask) {
  return shown(row, find_binding(set_bindings(), field), mask);
}

// Field names found in both tables, such as CODE and GOL, have the same kind in each, so the order
// of the two lookups does not affect the answer.
bool cell_is_number(std::string_view field) {
  if (const auto* b = find_binding(set_bindings(), field)) return b->number || b->integer;
  if (const auto* b = find_binding(schedule_bindings(), field)) return b->number || b->integer;
  return false;
}

// Changes that one member only. After an edit of YE or CH, JAN follows when enter_row next runs on
// the row.
void edit_cell(ScheduleRow& row, std::string_view field, std::string_view typed) {
  edit(row, find_binding(schedule_bindings(), field), typed);
}

void edit_cell(SetRow& row, std::string_view field, std::string_view typed) {
  edit(row, find_binding(set_bindings(), field), typed);
}

std::vector<ScheduleRow> read_schedule(xbase::Session& session, const std::string& path,
                                       Unreadables* lost) {
  return read_rows(session, path, schedule_bindings(), lost);
}

std::vector<SetRow> read_tickets(xbase::Session& session, const std::string& path,
                                 Unreadables* lost) {
  return read_rows(session, path, set_bindings(), lost);
}

// Binds just the four fields used from a water file. The kind is no field of the file, so it is
// set after the read; unit_totals relies on it to pass over these rows.
std::vector<SetRow> read_water(xbase::Session& session, const std::string& path,
                               Unreadables* lost) {
  using R = SetRow;
  static const std::vector<Binding<R>> water = [] {
    std::vector<Binding<R>> v = {T<R>("CNO", &R::cno), T<R>("NAME", &R::name),
                                 N<R>("WA_NUGE1", &R::wa_nuge1, 0)};
    Binding<R> d{"DATE"};
    d.date = &R::date;
    v.push_back(d);
    return v;
  }();
  std::vector<SetRow> rows = read_rows(session, path, water, lost);
  for (SetRow& r : rows) r.kind = RowKind::Water;
  return rows;
}

// The returned reference points into the cache and its contents change when a later call reads
// again, so callers copy the rows they keep.
const std::vector<SetRow>& TicketFileCache::tickets(const std::string& path) {
  std::error_code size_ec, time_ec;
  // Size and time are taken before the read. If the file is written during the read and either one
  // changes, the next call sees the difference and reads again.
  const auto size = std::filesystem::file_size(path, size_ec);
  const auto time = std::filesystem::last_write_time(path, time_ec);
  if (size_ec || time_ec) {
    // No file (or none that can be looked at): no tickets, and nothing kept.
    path_.clear();
    rows_.clear();
    return rows_;
  }
  if (path != path_ || size != size_ || time != time_) {
    path_.clear();  // a failed read keeps nothing
    lost_.clear();
    rows_ = read_tickets(session_, path, &lost_);
    ++reads_;
    path_ = path;
    size_ = size;
    time_ = time;
  }
  return rows_;
}

UnitTotals unit_totals(const std::vector<SetRow>& rows) {
  UnitTotals u;
  for (const SetRow& r : rows) {
    if (r.kind != RowKind::Ticket) continue;
    const Decimal bno = xbase::val(r.bno);
    // Testing against 0 instead of 1 also takes a negative odd number as odd, since -3 % 2 is -1.
    // An overflowed BNO goes to unit 2.
    const bool unit1 = !bno.is_overflow() && bno.to_int() % 2 != 0;
    if (r.chek != 1) ++(unit1 ? u.tickets_1 : u.tickets_2);
    // A ticket with CHEK 5, BNO 1 and LUBE 6.00 adds one to tickets_1 and nothing to m3_1.
    if (r.chek != 1 && r.chek != 5) (unit1 ? u.m3_1 : u.m3_2) += r.lube;
  }
  return u;
}

DayTotals day_totals(const std::vector<ScheduleRow>& rows) {
  DayTotals t;
  for (const ScheduleRow& r : rows) {
    t.planned += r.ye;
    t.shipped += r.ch;
    t.trucks += r.nuge;
  }
  // Taken from the two sums, not from the rows' JAN, which may not have been brought up to date
  // yet.
  t.remaining = t.planned - t.shipped;
  return t;
}

// The paths, session and dialogs are held by reference and must outlive this object. Today is
// fixed here, so choose_date goes on refusing the same day if the object lives past midnight.
PastDay::PastDay(const Paths& paths, xbase::Session& session, Dialogs& dialogs, xbase::Date today,
                 StepFn step)
    : paths_(paths),
      session_(session),
      dialogs_(dialogs),
      today_(today),
      step_(step ? std::move(step) : StepFn([](std::string_view, const std::function<void()>& fn) {
        fn();
        return true;
      })),
      cache_(session) {
  // A single row with code 1 stands in until a date is chosen, so there is a current row from the
  // start.
  ScheduleRow first;
  first.code = Decimal::from_int(1);
  schedule_.push_back(first);
  current_row_ = 0;
  compute();
}

std::string PastDay::day_path(DayFile kind, const xbase::Date& d) const {
  return paths_.day_path(kind, d).string();
}

PastDay::DateResult PastDay::choose_date(const xbase::Date& d) {
  // Refused before any member is touched, so the day shown earlier stays whole.
  if (d == today_) {
    dialogs_.ok("날짜 확인", "금일작업은 안됩니다", Dialogs::Icon::Stop);
    return DateResult::Refused;
  }
  // Set before the loads, because month_load and the later fills take their day from date_.
  date_ = d;
  schedule_.clear();
  const std::string ye = day_path(DayFile::Schedule, d);
  // If the read throws and step_ reports it, the assignment does not happen and the schedule stays
  // empty, which leads to the single row below.
  step_(ye, [&] { schedule_ = read_schedule(session_, ye, &pending_); });
  if (schedule_.empty()) {
    ScheduleRow first;
    first.code = Decimal::from_int(1);
    schedule_.push_back(first);
  }
  // The grid's build makes the last row current.
  current_row_ = int(schedule_.size()) - 1;
  // Its closing tell() also hands on the notes the schedule read left in pending_, so they are
  // told together with the month's.
  month_load();
  totals_ = day_totals(schedule_);
  tell();
  return DateResult::Loaded;
}

// Loads day 1 up to the chosen day, not the whole month: for the 15th, fifteen days. The set ends
// up with the tickets in day order, followed by the water rows in day order.
void PastDay::month_load() {
  tickets_.clear();
  // Without a date nothing is read, but the layout, current ticket, units and statistics below are
  // still reset to an empty set.
  if (!date_.empty()) {
    // The month's files are read on the machine's cores (the day itself comes from the cache,
    // here); what each read brought or threw is then taken in day order on this thread, so the
    // error dialogs come one at a time as a reader going day by day would show them.
    const int days = date_.day;
    struct Read {
      std::string path;
      std::vector<SetRow> rows;
      Unreadables lost;
      std::exception_ptr error;
    };
    const auto n = static_cast<std::size_t>(days);
    // Both vectors get their full size before the workers start. Each worker writes to its own
    // element and none grows a vector, so no lock is needed.
    std::vector<Read> so(n), wa(n);
    for (int i = 1; i <= days; ++i) {
      const xbase::Date day{date_.year, date_.month, i};
      so[std::size_t(i - 1)].path = day_path(DayFile::Tickets, day);
      wa[std::size_t(i - 1)].path = day_path(DayFile::Water, day);
    }
    xbase::ParallelOptions opt;
    // The workers read through sessions of their own. They get this session's deleted switch and
    // lock settings so that they see the same rows and wait for locks in the same way.
    opt.show_deleted = session_.show_deleted();
    opt.setup = [this](xbase::Session& s) {
      s.lock_tries = session_.lock_tries;
      s.lock_pause = session_.lock_pause;
    };
    opt.notices_to = &session_;
    xbase::parallel_items(
        std::size_t(days) * 2 - 1,  // the day's own tickets come from the cache
        [&](std::size_t k, xbase::Session& session) {
          // The first items are water files, the rest ticket files. For the 15th there are 29
          // items: k 0 to 14 are the water of days 1 to 15, k 15 to 28 the tickets of days 1 to
          // 14.
          Read& r = k < std::size_t(days) ? wa[k] : so[k - std::size_t(days)];
          try {
            r.rows = k < std::size_t(days) ? read_water(session, r.path, &r.lost)
                                           : read_tickets(session, r.path, &r.lost);
          } catch (...) {
            // Drops whatever was gathered before the failure, so a file counts either whole or not
            // at all.
            r.rows.clear();
            r.lost.clear();
            r.error = std::current_exception();
          }
        },
        opt);
    std::vector<SetRow> water;
    const auto take = [this](Read& r, std::vector<SetRow>& into) {
      // Rethrown inside step_, so a worker's failure is reported as if the file were read at this
      // point, and its rows and notes are not added.
      if (r.error) std::rethrow_exception(r.error);
      pending_.insert(pending_.end(), r.lost.begin(), r.lost.end());
      into.insert(into.end(), std::make_move_iterator(r.rows.begin()),
                  std::make_move_iterator(r.rows.end()));
    };
    for (int i = 1; i <= days; ++i) {
      Read& t = so[std::size_t(i - 1)];
      // A damaged file is reported and left out; the other days still load.
      step_(t.path, [&] {
        // Going through the cache keeps this file at hand, so entering a row or choosing a view
        // next filters it without another read. The rows are copied, so edits to the set do not
        // alter the cache.
        if (i == days) {
          const auto& rows = cache_.tickets(t.path);
          tickets_.insert(tickets_.end(), rows.begin(), rows.end());
          pending_.insert(pending_.end(), cache_.lost().begin(), cache_.lost().end());
        } else {
          take(t, tickets_);
        }
      });
      Read& w = wa[std::size_t(i - 1)];
      step_(w.path, [&] { take(w, water); });
    }
    tickets_.insert(tickets_.end(), water.begin(), water.end());
  }
  show_set(Layout::Full);
  compute();
  tell();
}

// pending_ is emptied before the callback runs, so a step started from inside it does not tell the
// same notes again. With no callback set, the notes are dropped.
void PastDay::tell() {
  if (pending_.empty()) return;
  Unreadables told;
  told.swap(pending_);
  if (on_unreadable) on_unreadable(told);
}

// Runs from the constructor and month_load only. The fills for a row, a view or a truck replace
// tickets_ without it, which keeps the statistics on the month.
void PastDay::compute() {
  statistics_ = truck_statistics(tickets_, date_);
  sums_ = sum_statistics(statistics_);
}

// Call it after tickets_ is filled. With five tickets the current one becomes 4, or 0 in the
// one-truck list; with none it is -1. Any earlier CONO order is forgotten.
void PastDay::show_set(Layout layout) {
  layout_ = layout;
  ordered_by_cono_ = false;
  // The full form and the truck list start on the last row, the one-truck list on the first.
  if (tickets_.empty()) {
    current_ticket_ = -1;
  } else {
    current_ticket_ = layout == Layout::OneTruck ? 0 : int(tickets_.size()) - 1;
  }
  recount_units();
}

// With code 7, prt 0 or 1 takes the day's whole file, 2 the tickets of code 7, and 3 the same
// tickets as a truck list. Another prt leaves the set empty in the full form.
void PastDay::fill_for_choice(int code, int prt) {
  tickets_.clear();
  const TicketView view = view_of_choice(prt);
  if (view != TicketView::None && !date_.empty()) {
    const std::string so = day_path(DayFile::Tickets, date_);
    step_(so, [&] {
      const bool all = prt == 0 || prt == 1;
      for (const SetRow& r : cache_.tickets(so)) {
        if (all || r.code == Decimal::from_int(code)) tickets_.push_back(r);
      }
      pending_.insert(pending_.end(), cache_.lost().begin(), cache_.lost().end());
    });
  }
  show_set(view == TicketView::TruckList ? Layout::TruckList : Layout::Full);
  tell();
}

void PastDay::enter_row(int row) {
  if (row < 0 || row >= int(schedule_.size())) return;
  ScheduleRow& r = schedule_[std::size_t(row)];
  // Recomputed on entry so that edits to YE or CH show up: YE 50 and CH 32 give JAN 18.
  r.jan = r.ye - r.ch;
  current_row_ = row;
  fill_for_choice(r.code.is_overflow() ? 0 : int(r.code.to_int()), r.prt);
}

void PastDay::choose_view(int choice) {
  if (current_row_ < 0) return;
  ScheduleRow& r = schedule_[std::size_t(current_row_)];
  // Anything outside 1 to 3 leaves PRT alone, and the refill below uses the stored value.
  if (choice >= 1 && choice <= 3) r.prt = choice;
  fill_for_choice(r.code.is_overflow() ? 0 : int(r.code.to_int()), r.prt);
}

void PastDay::row_tickets_only() {
  if (current_row_ < 0) return;
  const ScheduleRow& r = schedule_[std::size_t(current_row_)];
  // Passes 2 directly, without storing it in PRT, so the next entry of the row goes back to its
  // own choice.
  fill_for_choice(r.code.is_overflow() ? 0 : int(r.code.to_int()), 2);
}

void PastDay::one_truck(const std::string& cno) {
  tickets_.clear();
  if (!date_.empty()) {
    const std::string so = day_path(DayFile::Tickets, date_);
    step_(so, [&] {
      for (const SetRow& r : cache_.tickets(so)) {
        // CNO was right-trimmed when the file was read, so the argument is trimmed the same way;
        // otherwise a padded code would match nothing.
        if (r.cno == xbase::rtrim(cno)) tickets_.push_back(r);
      }
    });
  }
  show_set(Layout::OneTruck);
}

void PastDay::order_by_cono() {
  const SetRow* current = current_ticket_ >= 0 && current_ticket_ < int(tickets_.size())
                              ? &tickets_[std::size_t(current_ticket_)]
                              : nullptr;
  // Sorts positions, not rows, so the pointer to the current ticket stays valid until the new
  // order is built.
  std::vector<std::size_t> idx(tickets_.size());
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  // Stable, so tickets with the same CONO keep their order. For CONO 3, 1, 2 with ticket 0
  // current, the positions become 1, 2, 0 and the current ticket moves to 2.
  std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
    return tickets_[a].cono < tickets_[b].cono;
  });
  std::vector<SetRow> sorted;
  sorted.reserve(tickets_.size());
  int new_current = -1;
  for (std::size_t i = 0; i < idx.size(); ++i) {
    if (current == &tickets_[idx[i]]) new_current = int(i);
    sorted.push_back(tickets_[idx[i]]);
  }
  tickets_ = std::move(sorted);
  // Stays -1 if there was no valid current ticket before. The units need no recount, since the
  // rows are the same.
  current_ticket_ = new_current;
  ordered_by_cono_ = true;
}

}  // namespace keld::reports
