/*
 * Gathers a range of daily schedule and ticket files into two review tables, totals them, and
 * serves the sorting, row copying, cell lookup and unit hand-off done on the result. plan_review
 * turns dates into paths, collect_review reads the day files on workers and appends them in day
 * order to ".new" files, and install_review renames those into place and opens them in the
 * station's work areas. The long steps (collect_review, build_ticket_order, write_dorvo) take
 * plain values and open their own sessions; the steps around them take the Station and change its
 * state. SO_POS, the record number of the current ticket, links the sort, the row copy and the
 * hand-off, each of which finds its row through it.
 */
#include "office/past_review.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <system_error>
#include <tuple>

#include "core/areas.h"
#include "core/error.h"
#include "core/station.h"
#include "core/tell_once.h"
#include "core/temp_files.h"
#include "data/layouts.h"
#include "xbase/parallel.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::office {

namespace {

namespace fs = std::filesystem;

// Field order counts as well as content: raw record bytes can be taken over only when every field
// sits at the same offset with the same width, so one moved or widened field sends the whole file
// through the field-by-field path.
bool same_structure(const xbase::Structure& a, const xbase::Structure& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].length != b[i].length ||
        a[i].decimals != b[i].decimals)
      return false;
  }
  return true;
}

// The records of `from` rebuilt for a copy of structure `to`: raw bytes when both share one
// structure (the plant's day files are made from the same templates), else each row rebuilt field
// by field by name.
struct CopyInto {
  // A reference, as is `pending`: both must outlive this object. One CopyInto serves one source
  // file, because `map` is built from that file's fields and kept for its later rows.
  const xbase::Structure& to;
  std::string& pending;
  std::vector<int> map;  // per field of `to`: the field of `from`, -1 none
  bool mapped = false;

  void row(const xbase::Table& from, bool same) {
    if (same) {
      pending += from.raw_record();
      return;
    }
    // Built on the first row that needs it and then reused, so names are looked up once per file
    // and not once per row. A field of the same name but another type is mapped to -1 and comes
    // out blank.
    if (!mapped) {
      for (const xbase::FieldDef& f : to) {
        const int i = from.field_index(f.name);
        map.push_back(i >= 0 && from.fields()[std::size_t(i)].type == f.type ? i : -1);
      }
      mapped = true;
    }
    // A DBF record begins with its deletion flag, and a blank means not deleted. Without this byte
    // every field of the rebuilt row would lie one position too early.
    pending += ' ';
    for (std::size_t k = 0; k < to.size(); ++k) {
      const xbase::FieldDef& f = to[k];
      const int i = map[k];
      // The blanks keep the record at its full length: rows are appended as one run of bytes, so a
      // short row would shift all rows behind it.
      if (i < 0) {
        pending.append(std::size_t(f.length), ' ');
        continue;
      }
      const xbase::FieldDef& g = from.fields()[std::size_t(i)];
      const std::string_view bytes = from.view(i);
      if (g.length == f.length && g.decimals == f.decimals) {
        pending += bytes;
      } else if (f.type == xbase::FieldType::Numeric) {
        // A number of the same decimals in a wider field is the same digits moved right, when
        // it is stored right-aligned as the templates store it; anything else is read and
        // written again.
        if (g.decimals == f.decimals && g.length < f.length && !bytes.empty() &&
            bytes.back() >= '0' && bytes.back() <= '9' && bytes.find('*') == bytes.npos) {
          // Example: "   12.50" from a field of 8,2 going into 10,2 gets two blanks in front and
          // keeps its digits. A last byte that is a digit shows the value is right-aligned, and a
          // '*' marks a number that did not fit its field.
          pending.append(std::size_t(f.length - g.length), ' ');
          pending += bytes;
        } else {
          pending += from.num(i).to_field(f.length, f.decimals);
        }
      } else if (f.type == xbase::FieldType::Character) {
        xbase::append_field(pending, bytes, f.length);
      } else {
        // Reached by types other than Numeric and Character whose width or decimals differ: no
        // conversion is tried, and the field is left blank at its new width.
        pending.append(std::size_t(f.length), ' ');
      }
    }
  }
};

// One day file read for the copy, on a worker: its records in the copy's structure, what they
// count, or why the file could not be read.
struct DayCopy {
  bool missing = false;
  std::string records;
  long long rows = 0;
  xbase::Decimal ye, ch;
  Unreadables unreadable;
  std::exception_ptr error;
};

// Fills `out` and lets no exception from reading the table escape: the result is one of missing,
// error, or records with their counts, and take_day tells them apart later on the appending
// thread. Each worker writes only the DayCopy it was given, so no lock is needed.
void read_day_copy(xbase::Session& session, const std::string& path, bool tickets,
                   const xbase::Structure& layout, DayCopy& out) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    out.missing = true;
    return;
  }
  try {
    xbase::Table from = xbase::Table::open(session, path, xbase::Mode::Shared);
    // Compared once per file: the answer holds for each of its rows.
    const bool same = same_structure(from.fields(), layout);
    CopyInto into{layout, out.records, {}, false};
    if (tickets) {
      const int chek = from.field_index("CHEK"), lube = from.field_index("LUBE");
      from.scan([&](const xbase::Table& t) {
        // A file without a CHEK field counts as 0 throughout, so all its tickets are kept. Tickets
        // with 1 or 5 leave before the LUBE check, so a bad volume in a skipped ticket is not
        // reported.
        const long long c = chek < 0 ? 0 : t.integer(chek);
        if (c == 1 || c == 5) return;
        // The copy keeps the row as stored; what cannot be read is named where it lies.
        if (lube >= 0) counted_number(t, lube, &out.unreadable);
        into.row(t, same);
        ++out.rows;
      });
    } else {
      const int ye = from.field_index("YE"), ch = from.field_index("CH");
      from.scan([&](const xbase::Table& t) {
        // The totals are summed from the source row, before into.row rebuilds it, so a change of
        // field width in the copy cannot alter them.
        if (ye >= 0) out.ye += counted_number(t, ye, &out.unreadable);
        if (ch >= 0) out.ch += counted_number(t, ch, &out.unreadable);
        into.row(t, same);
        ++out.rows;
      });
    }
  } catch (...) {
    // A file that fails halfway must contribute nothing: rows, sums and value reports gathered so
    // far are dropped together, otherwise the totals would include rows the copy lacks. The
    // exception is kept as a pointer so that its text can be read on another thread.
    out.records.clear();
    out.rows = 0;
    out.ye = out.ch = xbase::Decimal();
    out.unreadable.clear();
    out.error = std::current_exception();
  }
}

std::string new_name(const std::string& copy) { return copy + ".new"; }

// With an error_code, fs::remove does not throw for a failed removal, and an absent file is no
// error. Callers can therefore name files that may never have been made.
void remove_quietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

ReviewRange today_range(const xbase::Date& today) {
  return {today.year, today.month, today.day, today.year, today.month, today.day};
}

// Any other box number changes nothing, so the end boxes can be left without touching the start.
void copy_start_to_end(ReviewRange& r, int box) {
  if (box == 0) r.YY2 = r.YY1;
  if (box == 1) r.MM2 = r.MM1;
  if (box == 2) r.DD2 = r.DD1;
}

std::optional<ReviewPlan> plan_review(Station& station, const ReviewRange& range) {
  const auto start = xbase::Date::make(range.YY1, range.MM1, range.DD1);
  const auto end = xbase::Date::make(range.YY2, range.MM2, range.DD2);
  // Both dates are checked before any state is written, so a refused range leaves START_DATE and
  // END_DATE as they were. A valid range whose end lies before its start still sets them and gives
  // a plan without days.
  if (!start || !end) return std::nullopt;
  DayFiles& f = station.state.day_files;
  ReviewPlan plan;
  plan.start = *start;
  plan.end = *end;
  f.START_DATE = start->yyyymmdd();
  f.END_DATE = end->yyyymmdd();
  for (xbase::Date d = *start; d <= *end; d = d.add_days(1)) {
    ReviewDay day;
    day.day = d;
    day.schedule_name = f.PATH_YEDBF + "YE" + d.yymmdd() + ".DBF";
    day.ticket_name = f.PATH_SODBF + "SO" + d.yymmdd() + ".DBF";
    day.schedule_path = station.resolve(day.schedule_name);
    day.ticket_path = station.resolve(day.ticket_name);
    plan.days.push_back(std::move(day));
  }
  plan.schedule_copy = station.resolve_table("YEDBF\\IM_YEJUNG");
  plan.ticket_copy = station.resolve_table("SODBF\\IM_SONG");
  return plan;
}

// Works in whole hundredths to avoid floating point. Example: ye 300.00 and ch 200.00 give 30000
// and 20000; (20000 * 2000 + 30000) / 60000 is 667 tenths, shown as " 66.7".
std::string rate_text(const xbase::Decimal& ye, const xbase::Decimal& ch) {
  if (ye.is_overflow() || ch.is_overflow() || ye <= xbase::Decimal()) return "  0.0";
  // Both in hundredths, then tenths of a percent rounded half up.
  const auto cents = [](const xbase::Decimal& d) {
    const xbase::Decimal r = d.rounded(2);
    long long u = r.units();
    // Brings a value with fewer than two decimals up to hundredths: 12.5 held as 125 with scale 1
    // becomes 1250.
    for (int s = r.scale(); s < 2; ++s) u *= 10;
    return u;
  };
  const long long yc = cents(ye), cc = cents(ch);
  // Adding yc before dividing by 2 * yc adds one half to the quotient. Integer division cuts
  // toward zero, so for a negative cc the half is subtracted and the rounding mirrors that of
  // positive values.
  long long tenths = (cc * 2000 + (cc >= 0 ? yc : -yc)) / (2 * yc);
  return xbase::str(xbase::Decimal::from_units(tenths, 1), 5, 1);
}

namespace {

// An exception_ptr can be read only by throwing it again, so this throws and catches at once;
// something not derived from std::exception has no text and gives "?".
std::string what_of(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "?";
  }
}

// One day's copy taken into the result: its rows appended to the copy and its counts, or the
// missing file's note, or the damaged day named (it costs its own rows only).
void take_day(ReviewResult& result, const ReviewDay& day, DayCopy& d, bool tickets,
              xbase::Table& to) {
  if (d.error) {
    result.unreadable.push_back(
        {tickets ? day.ticket_path : day.schedule_path, 0, {}, what_of(d.error)});
    return;
  }
  if (d.missing) {
    // Each missing file overwrites the note, so the last one taken stays. Since the ticket pass
    // follows the schedule pass, a missing ticket file wins over any missing schedule.
    result.note = QString::fromStdString(tickets ? day.ticket_name : day.schedule_name) +
                  QString::fromUtf8(kMissingFile);
    return;
  }
  // A day's records go to the copy as they are, in one write.
  if (!d.records.empty()) to.append_rows(d.records);
  // Swapping with an empty string gives the memory back now; clear() could keep the buffer until
  // the whole batch goes.
  std::string().swap(d.records);
  (tickets ? result.ticket_rows : result.schedule_rows) += d.rows;
  result.unreadable.insert(result.unreadable.end(), d.unreadable.begin(), d.unreadable.end());
  result.totals.TOT_YE += d.ye;
  result.totals.TOT_CH += d.ch;
}

// The copy's order by `field`, built once here so the window opens on it.
std::shared_ptr<ReviewOrder> prepared_order(xbase::Session& session, const std::string& file,
                                            const char* field) {
  auto out = std::make_shared<ReviewOrder>();
  xbase::Table t = xbase::Table::open(session, file, xbase::Mode::Exclusive);
  // Without the field the order comes back empty, and install_review then sees no usable entries
  // and does not take it.
  if (!t.has_field(field)) return out;
  t.add_field_order("PREPARED", field);
  out->entries = t.order_entries("PREPARED");
  // The copies hold no rows marked deleted: every entry is listed.
  out->listing.reserve(out->entries.size());
  for (const auto& e : out->entries) out->listing.push_back(e.second);
  return out;
}

}  // namespace

std::optional<ReviewResult> collect_review(const ReviewPlan& plan, const ReviewProgress& progress) {
  xbase::Session session;  // the station's switch is off here: deleted rows stay out
  ReviewResult result;
  // Both names are fixed before the try block, so discard_review knows what to remove whenever a
  // cancel or an exception comes.
  result.schedule_file = new_name(plan.schedule_copy);
  result.ticket_file = new_name(plan.ticket_copy);
  // Each day is read twice, once as a schedule and once as tickets. `done` runs on through both
  // passes, so 31 days count up to 62.
  const int total = static_cast<int>(plan.days.size()) * 2;
  int done = 0;
  const auto cancelled = [&] { return progress.cancel && progress.cancel->load(); };
  // Copies retired by an earlier installation and left behind go here, off the window's thread.
  remove_quietly(retired_name(plan.schedule_copy));
  remove_quietly(retired_name(plan.ticket_copy));
  try {
    // The days are read a batch at a time on the machine's cores, each file in a session of its
    // own, and appended in day order here: the copy and its counts are those of one reader going
    // day by day, and no more than a batch of days is held in memory.
    const std::size_t n = plan.days.size();
    const unsigned workers = xbase::range_workers(n);
    // Example: 4 workers and 31 days give batches of 8, 8, 8 and 7 days, the last cut by the min
    // below.
    const std::size_t batch = std::size_t(workers) * 2;
    xbase::ParallelOptions opt;
    opt.workers = workers;
    opt.cancel = progress.cancel;
    const auto pass = [&](bool tickets) -> bool {
      const std::string& out = tickets ? result.ticket_file : result.schedule_file;
      const xbase::Structure layout = tickets ? data::songjang_layout() : data::yejung_layout();
      xbase::Table::create(out, layout);
      xbase::Table to = xbase::Table::open(session, out, xbase::Mode::Exclusive);
      // Taken from the table just made, so the workers compare and rebuild against the structure
      // the copy really has. They share it by reference and only read it.
      const xbase::Structure fields = to.fields();
      // One batch is appended to the copy while the workers read the next: false when the
      // collection was cancelled.
      const auto append = [&](std::vector<DayCopy>& part, std::size_t first) {
        for (std::size_t k = 0; k < part.size(); ++k) {
          if (cancelled()) return false;
          take_day(result, plan.days[first + k], part[k], tickets, to);
          if (progress.step) progress.step(++done, total);
        }
        return true;
      };
      std::vector<DayCopy> ready;
      std::size_t ready_first = 0;
      // Declared after `ready`, `append` and `to`, so it is destroyed first: the destructor of a
      // future from std::async waits for its task. An early return or an exception therefore
      // cannot pull these from under a running append.
      std::future<bool> appending;
      for (std::size_t first = 0; first < n; first += batch) {
        if (cancelled()) return false;
        const std::size_t count = std::min(batch, n - first);
        std::vector<DayCopy> part(count);
        xbase::parallel_items(
            count,
            [&](std::size_t k, xbase::Session& s) {
              const ReviewDay& day = plan.days[first + k];
              read_day_copy(s, tickets ? day.ticket_path : day.schedule_path, tickets, fields,
                            part[k]);
            },
            opt);
        // The previous append must be finished before `ready` and `ready_first` are overwritten,
        // because its task reads both by reference. Waiting here also keeps a single append
        // running at a time, which preserves day order and lets `result` and `done` go without a
        // lock.
        if (appending.valid() && !appending.get()) return false;
        // A cancel may have stopped the workers early, leaving entries of `part` unfilled; such an
        // entry would look like a day with no rows, so the batch is dropped here.
        if (cancelled()) return false;
        ready = std::move(part);
        ready_first = first;
        appending = std::async(std::launch::async, [&] { return append(ready, ready_first); });
      }
      // The last batch is still being appended when the loop ends. With no days no future was ever
      // started, and the pass succeeds with an empty copy.
      return !appending.valid() || appending.get();
    };
    // `to` is local to the pass, so each copy is closed by the time the files are discarded here
    // or opened exclusively by prepared_order.
    if (!pass(false) || !pass(true)) {
      discard_review(result);
      return std::nullopt;
    }
    result.schedule_order = prepared_order(session, result.schedule_file, "CODE");
    result.ticket_order =
        prepared_order(session, result.ticket_file, ticket_columns().front().field);
  } catch (...) {
    discard_review(result);
    throw;
  }
  // The remainder is taken once from the finished sums, not day by day.
  result.totals.TOT_JAN = result.totals.TOT_YE - result.totals.TOT_CH;
  return result;
}

void discard_review(const ReviewResult& result) {
  remove_quietly(result.schedule_file);
  remove_quietly(result.ticket_file);
}

std::vector<std::string> set_aside_review(const ReviewResult& result, int serial) {
  std::vector<std::string> aside;
  for (const std::string& file : {result.schedule_file, result.ticket_file}) {
    // With serial 3, "<copy>.new" becomes "<copy>.new.3.old". A file that cannot be renamed is
    // left out of the returned list, so the caller removes only what was really moved.
    const std::string to = retired_name(file + "." + std::to_string(serial));
    std::error_code ec;
    fs::rename(file, to, ec);
    if (!ec) aside.push_back(to);
  }
  return aside;
}

// The position in this list is a contract: index + 1 is the order number used by ticket_order_name
// and sort_tickets and matched by the cases of ticket_master. Moving or inserting a column means
// changing those cases too. CONO must stay first for order 1 to run by it.
const std::vector<TicketColumn>& ticket_columns() {
  static const std::vector<TicketColumn> columns = {
      {"CONO", "송장No"},    {"CODE", "예정코드"},    {"SCODE", "거래처코드"},
      {"SAHO", "거래처명"},  {"HCODE", "현장코드"},   {"HYUN", "현장명"},
      {"TIME", "시간"},      {"CNO", "차번호"},       {"NAME", "기사명"},
      {"NUGE1", "대수"},     {"LUBE", "출하량"},      {"NUGE2", "출하누계"},
      {"GOL", "골재"},       {"SIMEN", "시멘트"},     {"BCODE", "배합코드"},
      {"BHAP", "배합명"},    {"M_BCODE", "몰탈코드"}, {"M_BHAP", "몰탈배합"},
      {"MOLLUBE", "몰탈량"}, {"BNO", "호기"},
  };
  return columns;
}

// Does not check n: 1 gives 'A', 13 gives 'M', 20 gives 'T'.
std::string ticket_order_name(int n) {
  return std::string(1, static_cast<char>('A' + n - 1)) + "_IDX";
}

std::vector<std::string> install_review(Station& station, const ReviewResult& result) {
  std::vector<std::string> retired;
  const auto put = [&](int area, const std::string& file, const char* stored,
                       const char* alias) -> xbase::Table& {
    const std::string path = station.resolve_table(stored);
    // The area must let go of the old copy before that file is renamed and the new one opened in
    // its place.
    station.areas.close(area);
    std::error_code ec;
    // The old copy goes aside first, so the rename below replaces no file and frees nothing.
    if (fs::exists(path, ec)) {
      const std::string old = retired_name(path);
      remove_quietly(old);  // a leftover of a run that ended before its removal
      fs::rename(path, old, ec);
      if (ec) throw Error("지난일자 " + std::string(alias) + ": " + path + ": " + ec.message());
      retired.push_back(old);
    }
    fs::rename(file, path, ec);
    if (ec) throw Error("지난일자 " + std::string(alias) + ": " + path + ": " + ec.message());
    return station.areas.open(area, path, alias);
  };
  xbase::Table& schedule =
      put(area::kScheduleCopy, result.schedule_file, "YEDBF\\IM_YEJUNG", "IM_YEJUNG");
  // An order built on the worker is taken when it covers the copy as installed.
  const auto take = [](xbase::Table& t, const std::string& name, const char* field,
                       const std::shared_ptr<ReviewOrder>& prepared) {
    // The entries are moved out through the shared pointer although the result is const, so a
    // result's prepared orders serve one installation; its `listing` is left intact. A row count
    // that differs means the entries do not describe this table, and the order is built anew.
    if (prepared && prepared->entries.size() == t.reccount() && t.reccount() > 0)
      t.add_field_order(name, field, std::move(prepared->entries));
    else
      t.add_field_order(name, field);
  };
  take(schedule, "YE_IDX", "CODE", result.schedule_order);
  schedule.set_order("YE_IDX");
  schedule.go_top();

  xbase::Table& tickets = put(area::kTicketCopy, result.ticket_file, "SODBF\\IM_SONG", "IM_SONG");
  // Done before the orders are built so that they include the blank row. It also makes the count 1
  // against 0 prepared entries, which sends take to the rebuild.
  if (tickets.reccount() == 0) tickets.append_blank();
  for (std::size_t i = 0; i < ticket_columns().size(); ++i) {
    const TicketColumn& c = ticket_columns()[i];
    if (!tickets.has_field(c.field)) continue;
    if (i == 0)
      take(tickets, ticket_order_name(1), c.field, result.ticket_order);
    else
      tickets.add_field_order(ticket_order_name(static_cast<int>(i) + 1), c.field);
  }
  tickets.set_order(ticket_order_name(1));
  tickets.go_top();
  AppState& s = station.state;
  // Read after order 1 is set and go_top is done, so it is the first ticket by CONO and not
  // necessarily record 1.
  s.picker_protocol.SO_POS = tickets.recno();
  s.report_totals.TOT_YE = result.totals.TOT_YE;
  s.report_totals.TOT_CH = result.totals.TOT_CH;
  s.report_totals.TOT_JAN = result.totals.TOT_JAN;
  s.grid_cursors.old_colm = 1;
  name_unreadables(station, result.unreadable, QString::fromUtf8("0 으로 셉니다"));
  return retired;
}

std::string retired_name(const std::string& copy) { return copy + ".old"; }

void remove_retired(const std::vector<std::string>& files) {
  for (const std::string& f : files) remove_quietly(f);
}

QString run_review(Station& station, const ReviewRange& range) {
  const std::optional<ReviewPlan> plan = plan_review(station, range);
  if (!plan) return QString::fromUtf8(kBadDate);
  // No cancel flag is passed, so collect_review either returns a result or throws; the optional is
  // never empty here.
  const std::optional<ReviewResult> result = collect_review(*plan);
  remove_retired(install_review(station, *result));
  return result->note;
}

// An n outside the columns changes nothing and returns the column already highlighted.
int sort_tickets(Station& station, int n) {
  if (n < 1 || n > static_cast<int>(ticket_columns().size()))
    return station.state.grid_cursors.old_colm;
  xbase::Table& t = station.areas.at(area::kTicketCopy);
  const int before = station.state.grid_cursors.old_colm;
  const std::uint32_t current = station.state.picker_protocol.SO_POS;
  t.set_order(ticket_order_name(n));
  // SO_POS is a physical record number, so it still points at the same ticket after the order
  // changes; the check against reccount guards a position left over from a longer copy.
  if (n == 1 && current > 0 && current <= t.reccount()) {
    t.go(current);
  } else {
    t.go_top();
  }
  // 0 stands for no current ticket; the other functions here test for a position above 0 before
  // they go to it.
  station.state.picker_protocol.SO_POS = t.eof() ? 0 : t.recno();
  station.state.grid_cursors.old_colm = n;
  return before;
}

// Answers true also for a number outside the columns and for a field the copy lacks: there is
// nothing to build, so the caller starts no worker.
bool ticket_order_ready(Station& station, int n) {
  xbase::Table& t = station.areas.at(area::kTicketCopy);
  if (n < 1 || n > static_cast<int>(ticket_columns().size())) return true;
  return !t.has_field(ticket_columns()[std::size_t(n - 1)].field) ||
         t.order_current(ticket_order_name(n));
}

// Opens the file in shared mode in a session of its own, so the station's table object is not
// touched from the worker. The entries are returned by value for take_ticket_order to place; an n
// outside the columns throws from at().
xbase::Table::OrderEntries build_ticket_order(const std::string& copy, int n) {
  xbase::Session session;  // the copies hold no rows marked deleted
  xbase::Table t = xbase::Table::open(session, copy, xbase::Mode::Shared);
  const std::string name = ticket_order_name(n);
  t.add_field_order(name, ticket_columns().at(std::size_t(n - 1)).field);
  return t.order_entries(name);
}

void take_ticket_order(Station& station, int n, xbase::Table::OrderEntries entries) {
  xbase::Table& t = station.areas.at(area::kTicketCopy);
  // Entries of another row count (the copy changed meanwhile) are left for the sort to rebuild.
  if (entries.size() != t.reccount()) return;
  t.add_field_order(ticket_order_name(n), ticket_columns().at(std::size_t(n - 1)).field,
                    std::move(entries));
}

std::vector<std::uint32_t> copy_listing(xbase::Table& copy) {
  std::vector<std::uint32_t> out;
  // With no order in force the rows are listed by record number: a copy of 3 rows gives 1, 2, 3.
  if (copy.order().empty()) {
    const std::uint32_t n = copy.reccount();
    out.reserve(n);
    for (std::uint32_t r = 1; r <= n; ++r) out.push_back(r);
    return out;
  }
  return copy.order_recnos(copy.order());
}

QString copy_ticket_row(Station& station) {
  xbase::Table& t = station.areas.at(area::kTicketCopy);
  const std::uint32_t from = station.state.picker_protocol.SO_POS;
  // When SO_POS names no row, the table's own position decides which ticket is copied, and the end
  // of the table is refused with an error.
  if (from > 0 && from <= t.reccount()) t.go(from);
  if (t.eof()) throw Error("지난일자 IM_SONG: 복사할 자료가 없습니다.");
  // Held in a string of its own before the append, since the append works on the same table the
  // row is read from.
  const std::string row = t.raw_record();
  const std::uint32_t added = t.append_raw(row);
  t.go(added);
  station.state.picker_protocol.SO_POS = added;
  const std::string count =
      xbase::trim(xbase::transform(xbase::Decimal::from_int(t.reccount()), "999,999"));
  return QString::fromUtf8("총 ") + QString::fromStdString(count) + QString::fromUtf8(" 건");
}

// The cases here are the grid's 0-based columns, unlike ticket_master, whose cases are order
// numbers. Only the site cell tells the two buttons apart.
std::optional<PickerKind> schedule_master(int column, bool right_click) {
  switch (column) {
    case 3:  // HCODE
      if (right_click) return std::nullopt;
      return PickerKind::Site;
    case 5:  // GOL
      return PickerKind::Aggregate;
    case 6:  // SIMEN
      return PickerKind::Cement;
    case 7:  // BCODE
      return PickerKind::Mix;
    default:
      return std::nullopt;
  }
}

std::optional<PickerKind> ticket_master(int column) {
  // Column 2 becomes 3, which is SCODE in ticket_columns. Cases 15 and 17 are BCODE and M_BCODE,
  // both looked up in the mix master.
  switch (column + 1) {  // the order numbers
    case 3:
      return PickerKind::Customer;
    case 5:
      return PickerKind::Site;
    case 8:
      return PickerKind::Truck;
    case 13:
      return PickerKind::Aggregate;
    case 14:
      return PickerKind::Cement;
    case 15:
    case 17:
      return PickerKind::Mix;
    default:
      return std::nullopt;
  }
}

void review_master_protocol(Station& station, PickerKind kind, const std::string& look_code) {
  PickerProtocol& p = station.state.picker_protocol;
  p.HEAD = 10;
  p.isEditing = true;
  p.FORM_chk = kReviewForm;
  p.LOOK_CODE = look_code;
  p.ED_name = picker_form_name(kind);
}

std::string ticket_cell(Station& station, std::uint32_t recno, int column) {
  if (column < 0 || column >= static_cast<int>(ticket_columns().size())) return {};
  xbase::Table& t = station.areas.at(area::kTicketCopy);
  const char* field = ticket_columns()[std::size_t(column)].field;
  if (!t.has_field(field) || recno == 0 || recno > t.reccount()) return {};
  // Reading the cell moves the table's current row, so the row is remembered and put back;
  // otherwise drawing a grid would change which ticket is current. A table standing past its end
  // has no row to return to.
  const bool at_row = !t.eof();
  const std::uint32_t keep = t.recno();
  t.go(recno);
  std::string value = t.trimmed(field);
  if (at_row && keep != recno) t.go(keep);
  return value;
}

DorvoButtons dorvo_buttons(const Station& station) {
  const StationConfig& c = station.state.station_config;
  DorvoButtons b;
  b.unit1 = c.dDONG == "Y";
  // Depends on unit1, so the second button never shows without the first, whatever the number of
  // units.
  b.unit2 = b.unit1 && c.units() == 2;
  return b;
}

void close_review(Station& station) {
  AppState& s = station.state;
  s.work = 0;
  const std::string ymd = station.today().yymmdd();
  s.day_files.lcymd = ymd;
  s.day_files.lcYJfname = "YE" + ymd + ".DBF";
  s.day_files.lcSJfname = "SO" + ymd + ".DBF";
}

ReviewRange open_review(Station& station) {
  const xbase::Date today = station.today();
  station.state.day_files.START_DATE = today.yyyymmdd();
  station.state.day_files.END_DATE = today.yyyymmdd();
  station.state.grid_cursors.old_colm = 1;
  return today_range(today);
}

}  // namespace keld::office

namespace keld::office {

// Any unit other than 2 is treated as unit 1. plan.end_date is END_DATE as the state holds it at
// this moment, so the range must have been planned or opened before.
DorvoPlan plan_dorvo(Station& station, int unit) {
  xbase::Table& t = station.areas.at(area::kTicketCopy);
  t.set_order(ticket_order_name(1));
  DorvoPlan plan;
  plan.copy = t.path();
  plan.hogi = unit == 2 ? "2" : "1";
  plan.table = station.resolve("imsi\\DORVO" + plan.hogi + ".DBF");
  plan.ini = station.resolve("imsi\\DORVO" + plan.hogi + ".ini");
  plan.start_date = station.today().add_days(-1).text();
  plan.end_date = station.state.day_files.END_DATE;
  return plan;
}

// Uses only the plan and the copy's file, so it can run away from the station. The totals travel
// back in the result and reach the station through apply_dorvo.
DorvoWritten write_dorvo(const DorvoPlan& plan) {
  xbase::Session session;  // the copies hold no rows marked deleted
  xbase::Table t = xbase::Table::open(session, plan.copy, xbase::Mode::Shared);
  const auto counted = [](const xbase::Table& r) {
    const long long c = r.integer("CHEK");
    return c != 1 && c != 5;
  };
  DorvoWritten out;

  static const char* const kTaken[] = {"SCODE",  "SAHO", "HCODE", "HYUN", "BCODE", "BHAP",
                                       "HONHWA", "LUBE", "CNO",   "NAME", "TIME"};
  xbase::Structure fields;
  for (const char* name : kTaken) {
    const int i = t.field_index(name);
    // A field the copy lacks is left out of the table instead of failing the hand-off; the others
    // keep the order of kTaken.
    if (i >= 0) fields.push_back(t.fields()[std::size_t(i)]);
  }
  // Holds the group's sum and is filled after the scan, which is why the loop over `fields` below
  // skips it.
  fields.push_back(xbase::N("CHLUBE", 12, 2));
  struct Group {
    xbase::Assignments values;
    xbase::Decimal m3;
  };
  // A std::map keeps its keys sorted, and that alone gives the written rows their order by
  // customer, site and truck.
  std::map<std::tuple<std::string, std::string, std::string>, Group> groups;
  // One pass: both totals and the groups.
  const int lube_field = t.field_index("LUBE");
  t.scan(
      [&](const xbase::Table& r) {
        const xbase::Decimal lube =
            lube_field < 0 ? xbase::Decimal() : counted_number(r, lube_field, &out.unreadable);
        out.LUBE_TOTAL += lube;
        // Tests the number in the first two characters of the trimmed code: "01234" gives 1 and
        // counts, "10234" gives 10 and does not.
        if (xbase::val(xbase::left(xbase::trim(r.text("SCODE")), 2)) == xbase::Decimal::from_int(1))
          out.GA_TOTAL += lube;
        auto [it, fresh] = groups.try_emplace({r.text("SCODE"), r.text("HCODE"), r.text("CNO")});
        // The first ticket of a group supplies its descriptive fields and LUBE; later ones only
        // add to the sum. Two tickets of 6.00 and 5.50 give one row with LUBE 6.00 and CHLUBE
        // 11.50.
        if (fresh) {
          for (const xbase::FieldDef& f : fields) {
            if (f.name == "CHLUBE") continue;
            if (f.name == "LUBE")
              it->second.values.emplace_back(f.name, lube);
            else if (f.type == xbase::FieldType::Numeric)
              it->second.values.emplace_back(f.name, r.num(f.name));
            else
              it->second.values.emplace_back(f.name, r.text(f.name));
          }
        }
        it->second.m3 += lube;
      },
      counted);

  out.files.table = plan.table;
  out.files.ini = plan.ini;
  fs::create_directories(fs::path(plan.table).parent_path());
  const fs::path table_tmp = temp_beside(plan.table);
  xbase::Table::create(table_tmp.string(), fields);
  {
    // The inner block closes the table before the rename: an open file may not be renamable, and
    // its last writes must be out first.
    xbase::Table r = xbase::Table::open(session, table_tmp.string(), xbase::Mode::Exclusive);
    for (auto& [key, g] : groups) {
      g.values.emplace_back("CHLUBE", g.m3);
      r.append(g.values);
      ++out.files.groups;
    }
  }
  fs::rename(table_tmp, plan.table);

  const fs::path ini_tmp = temp_beside(plan.ini);
  {
    // Binary mode keeps the "\r\n" as written; text mode on Windows would add a second carriage
    // return.
    std::ofstream ini(ini_tmp, std::ios::binary | std::ios::trunc);
    ini << "[dorvo]\r\n"
        << "LUBE_TOTAL=" << out.LUBE_TOTAL.to_string(2) << "\r\n"
        << "GA_TOTAL=" << out.GA_TOTAL.to_string(2) << "\r\n"
        << "START_DATE=" << plan.start_date << "\r\n"
        << "END_DATE=" << plan.end_date << "\r\n"
        << "HOGI=" << plan.hogi << "\r\n";
    // Flushing first makes a full disk show in the stream's state, so an incomplete file throws
    // here and is never renamed over the previous one.
    ini.flush();
    if (!ini) throw Error("동하중 " + ini_tmp.string() + ": 쓰기 실패");
  }
  // Comes after the table's rename, so a new .ini appears only once its table is in place.
  fs::rename(ini_tmp, plan.ini);
  return out;
}

// Runs on the station after write_dorvo has succeeded; if the writing throws, the totals and
// START_DATE keep their earlier values.
DorvoHandoff apply_dorvo(Station& station, const DorvoPlan& plan, const DorvoWritten& written) {
  AppState& s = station.state;
  name_unreadables(station, written.unreadable, QString::fromUtf8("0 으로 셉니다"));
  s.report_totals.LUBE_TOTAL = written.LUBE_TOTAL;
  s.report_totals.GA_TOTAL = written.GA_TOTAL;
  s.day_files.START_DATE = plan.start_date;
  // The clerk stays on the ticket he was on.
  xbase::Table& t = station.areas.at(area::kTicketCopy);
  const std::uint32_t current = s.picker_protocol.SO_POS;
  if (current > 0 && current <= t.reccount())
    t.go(current);
  else
    t.go_top();
  return written.files;
}

DorvoHandoff dorvo_handoff(Station& station, int unit) {
  const DorvoPlan plan = plan_dorvo(station, unit);
  return apply_dorvo(station, plan, write_dorvo(plan));
}

}  // namespace keld::office
