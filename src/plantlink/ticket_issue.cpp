#include "plantlink/ticket_issue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "core/areas.h"
#include "core/console_interface.h"
#include "core/day_log.h"
#include "core/journal.h"
#include "core/station.h"
#include "core/temp_files.h"
#include "data/layouts.h"
#include "plantlink/queues.h"
#include "records/issue_journal.h"
#include "records/mdesign_sets.h"
#include "records/set_send.h"
#include "records/station_set.h"
#include "records/ticket_journal.h"
#include "reports/text_ticket.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/text.h"

namespace keld::plantlink {

namespace fs = std::filesystem;

namespace {

int buffer_area(int unit) { return unit == 1 ? 14 : 17; }

QString unit_message(int unit, const char* rest) {
  return QString::number(unit) + QString::fromUtf8(rest);
}

using records::IssueJournal;

// A journal left by an issue whose process is gone, held under its lock while it is dealt with.
struct DeadJournal {
  keld::Journal held;
  std::optional<IssueJournal> j;
  void remove() { held.finish(); }
  // Rewrites it in place of the old one (same name), still held.
  void rewrite() { held.rewrite(records::issue_journal_text(*j)); }
};

// The journals of a unit whose issues have died (a live station's journal is held and left alone).
std::vector<DeadJournal> dead_journals(Station& station, int unit) {
  std::vector<DeadJournal> out;
  for (const fs::path& folder : records::journal_folders(station)) {
    for (keld::Journal& held : orphan_journals(folder, records::issue_journal_kind(unit))) {
      DeadJournal d;
      d.j = records::parse_issue_journal(held.text());
      d.held = std::move(held);
      out.push_back(std::move(d));
    }
  }
  return out;
}

// The table at `path`: the station's own work area when it has that file open, else opened here.
xbase::Table& table_at(Station& station, int area, const std::string& path,
                       std::optional<xbase::Table>& own) {
  if (xbase::Table* t = station.areas.find(area)) {
    std::error_code ec;
    if (fs::equivalent(t->path(), path, ec)) return *t;
  }
  own = xbase::Table::open(station.session, path);
  return *own;
}

// The last row a shift of the unit's queue moves.
int last_queue_row(xbase::Table& q) { return std::min<int>(kQueueRows, int(q.reccount())); }

// The queue's rows from `slot` to the last queue row, as they stand, one after the other.
std::string queue_rows_from(xbase::Table& q, int slot) {
  std::string out;
  for (int r = slot; r <= last_queue_row(q); ++r) {
    q.go(std::uint32_t(r));
    out += q.raw_record();
  }
  return out;
}

// Finishes taking a dead issue's load out of its queue, once. The rows recorded before the move
// tell where a kill left it: as recorded, moved up to some row (rows slot..m-1 hold the rows
// below them, the rest still stand), or moved whole (the last row freed). Any other queue was
// worked on since the crash and stays as it is.
void finish_shift(Station& station, DeadJournal& d) {
  IssueJournal& j = *d.j;
  xbase::Table& q = queue_table(station, j.unit);
  const std::uint32_t remembered = q.recno();
  struct Back {
    xbase::Table& q;
    std::uint32_t at;
    ~Back() {
      if (at >= 1 && at <= q.reccount()) q.go(at);
    }
  } back{q, remembered};
  const int p = j.slot;
  auto left_alone = [&](const char* why) {
    editlog(station, xbase::cp949("송장 " + std::to_string(j.cono) + " " + std::to_string(j.unit) +
                                  "호기 대기열 복구 안함: " + why));
  };
  if (p < 1 || p >= kQueueRows) return;
  // As the shift itself: the rows are judged and moved under the queue's header lock, so a
  // station looking for a queued load sees the move whole.
  xbase::Lock whole = q.lock_header();
  if (j.queue_rows.empty()) {
    // Killed before the move began: the load is still in its slot, or somebody moved it.
    const Slot s = read_slot(station, j.unit, p);
    if (s.code != j.code || xbase::trim(s.cno) != xbase::trim(j.f_carno)) {
      left_alone("slot changed");
      return;
    }
    j.queue_rows = queue_rows_from(q, p);
    d.rewrite();
  }
  q.go(std::uint32_t(p));
  const std::size_t width = q.raw_record().size();
  const int last = last_queue_row(q);
  const std::size_t n = std::size_t(last - p + 1);
  if (width == 0 || j.queue_rows.size() != n * width) {
    left_alone("queue rows differ");
    return;
  }
  std::vector<std::string> was(n), now(n);
  for (std::size_t i = 0; i < n; ++i) {
    was[i] = j.queue_rows.substr(i * width, width);
    q.go(std::uint32_t(p + int(i)));
    now[i] = q.raw_record();
  }
  // Moved whole: every row holds the one recorded below it and the last row is free.
  bool moved = true;
  for (std::size_t i = 0; i + 1 < n; ++i) moved = moved && now[i] == was[i + 1];
  if (moved && read_slot(station, j.unit, last).free()) return;
  bool part_way = false;
  for (std::size_t m = 0; m < n && !part_way; ++m) {
    bool fits = true;
    for (std::size_t i = 0; i < n && fits; ++i) fits = now[i] == (i < m ? was[i + 1] : was[i]);
    part_way = fits;
  }
  if (!part_way) {
    left_alone("queue changed");
    return;
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    q.go(std::uint32_t(p + int(i)));
    q.write_raw_record(was[i + 1]);
  }
  clear_slot(station, j.unit, last);
  std::array<bool, 6>& flags = printed_flags(station.state.unit_state, j.unit);
  const std::string printed = data::ch_ip_printed_field(j.unit);
  for (int r = p; r <= last; ++r) {
    q.go(std::uint32_t(r));
    flags[std::size_t(r - 1)] = q.logical(printed);
  }
  editlog(station, xbase::cp949("송장 " + std::to_string(j.cono) + " " + std::to_string(j.unit) +
                                "호기 대기열 이동 복구"));
}

// The field names a ticket copies from another table, when both have them.
void copy_fields(const xbase::Table& from, xbase::Assignments& into,
                 std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (from.has_field(n)) into.emplace_back(n, from.text(n));
  }
}

// Whether the day's mix-design log has the row of ticket `cono`.
bool mix_logged(Station& station, long long cono) {
  xbase::Table* log = station.areas.find(area::kMixLog);
  if (!log || !log->has_field("CONO")) return false;
  const std::uint32_t saved = log->recno();
  const bool found = log->locate([&](const xbase::Table& r) {
    const xbase::Decimal c = r.num("CONO");
    return !c.is_overflow() && c.to_int() == cono;
  });
  log->go(saved);
  return found;
}

// Writes the design row of a ticket's mix into the unit's extract and, unless `extract_only`, the
// day's log.
void log_mix_design(Station& station, int unit, const std::string& bcode, long long cono,
                    const xbase::Date& today, bool extract_only = false) {
  const auto key = records::mdesign_key(bcode);
  // A ticket without a design key has no design row: the extract is emptied, so the layouts never
  // print the previous ticket's design under this one.
  auto is_key = [&](const xbase::Table& r) {
    if (!key) return false;
    const xbase::Decimal c = r.num("CODE");
    return !c.is_overflow() && c.to_int() == *key;
  };
  // Unit 1 reads the station's set afresh; unit 2 the set the console's set box holds open.
  std::optional<xbase::Table> own;
  xbase::Table* set = nullptr;
  if (unit == 1) {
    const std::optional<int> digit = records::station_set(station);
    if (!digit) return;
    own = xbase::Table::open(station.session, station.resolve_table(Paths::mdesign_set(*digit)));
    set = &*own;
  } else {
    set = station.areas.find(area::kSet);
    if (!set) return;
  }
  xbase::Table& log = station.areas.at(area::kMixLog);
  xbase::Assignments row;
  {
    // The office's send replaces a set's rows under its header lock: read under it too, so the
    // design is found among either the old rows or the new ones, never in between; a send that
    // died part way is completed first.
    xbase::Lock sending = set->lock_header();
    records::complete_set_sends(*set, station.paths().resolve("imsi"));
    // The layouts of any station may be reading the extract: it is replaced whole.
    write_whole(station.resolve_table(unit == 1 ? "mdbf\\mde_data" : "mdbf\\mde_data2"),
                [&](const fs::path& temp) { set->copy_to(temp.string(), is_key); });
    if (!key || !records::locate_design(*set, bcode)) return;
    for (const auto& f : set->fields()) {
      if (log.has_field(f.name)) row.emplace_back(f.name, set->text(f.name));
    }
  }
  if (extract_only) return;
  row.emplace_back("CONO", xbase::Decimal::from_int(cono));
  row.emplace_back("DATE", today);
  log.append(row);
}

// 12: record 1 of the unit's print buffer takes the ticket row, plus the previous truck. Unit 2's
// ticket has no plate, second-previous truck nor admixture master fields: the buffer keeps its own.
void fill_buffer(Station& station, int unit, xbase::Table& so, std::uint32_t ticket_recno,
                 const std::string& previous_truck) {
  xbase::Table& buf = station.areas.at(buffer_area(unit));
  buf.go(1);
  if (buf.eof()) buf.append_blank();
  buf.go(1);
  so.go(ticket_recno);
  static const char* const kNotUnit2[] = {"CNO1", "AIR", "HON", "HONNAME", "HONQTY"};
  xbase::Assignments fill;
  for (const auto& f : so.fields()) {
    if (!buf.has_field(f.name)) continue;
    if (unit == 2 &&
        std::find(std::begin(kNotUnit2), std::end(kNotUnit2), f.name) != std::end(kNotUnit2)) {
      continue;
    }
    fill.emplace_back(f.name, so.text(f.name));
  }
  fill.emplace_back("F_CARNO", previous_truck);
  buf.replace(fill);
}

// ------------------------------------------------------------------ the issue's steps

// The first visible schedule row holding `code`, in physical order; 0 when there is none (or the
// load has no code).
std::uint32_t find_schedule_row(Station& station, xbase::Table& y, long long code) {
  y.set_order("");
  bool found = false;
  {
    xbase::DeletedGuard hidden(station.session, false);
    for (y.go_top(); !y.eof(); y.skip()) {
      const xbase::Decimal c = y.num("CODE");
      if (!c.is_overflow() && c.to_int() == code) {
        found = true;
        break;
      }
    }
  }
  if (!found || code == 0) return 0;
  return y.recno();
}

// What unit 1's ticket takes from the mix master of its mix code.
struct MixExtract {
  std::string honqty = "0", honname, flyname, honh;
  xbase::Decimal fly_use;
};

MixExtract read_mix_master(Station& station, int unit, const std::string& bcode) {
  MixExtract m;
  if (unit != 1) return m;
  xbase::Table* mix = station.areas.find(area::kMix);
  if (mix == nullptr) return m;
  if (mix->locate([&](const xbase::Table& r) { return r.text("BCODE") == bcode; })) {
    m.honqty = mix->text("HONQTY");
    m.honname = xbase::trim(mix->text("HONNAME"));
    m.flyname = xbase::trim(mix->text("FLYNAME"));
    m.fly_use = xbase::val(mix->text("REMK"));
    m.honh = xbase::trim(mix->text("HONH"));
  }
  return m;
}

// Unit 1's AIR: the truck of this order's ticket before the last one, before this one is added.
std::string earlier_truck(xbase::Table& so, int unit, long long code) {
  std::vector<std::pair<long long, std::string>> earlier;
  so.scan([&](const xbase::Table& r) {
    const xbase::Decimal c = r.num("CODE"), n = r.num("CONO");
    if (!c.is_overflow() && c.to_int() == code) {
      earlier.emplace_back(n.is_overflow() ? 0 : n.to_int(), r.text("CNO"));
    }
  });
  std::stable_sort(earlier.begin(), earlier.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  if (unit != 1 || earlier.empty()) return {};
  return earlier.size() == 1 ? earlier[0].second : earlier[earlier.size() - 2].second;
}

// The schedule row's booking of the load: computed on the row as it stands under its lock.
struct Booking {
  xbase::Decimal nuge, ch, jan;
};

Booking booking_of(const xbase::Table& y, const xbase::Decimal& volume) {
  Booking b;
  b.nuge = y.num("NUGE") + xbase::Decimal::from_int(1);
  b.ch = y.num("CH") + volume;
  b.jan = y.num("YE") - b.ch;
  return b;
}

// What the journal promises before anything is written: the booking, the ticket and the load.
IssueJournal journal_of(Station& station, int unit, int slot, const Slot& q, const xbase::Table& so,
                        const xbase::Table& y, std::uint32_t schedule_recno, const Booking& b,
                        const std::string& when, bool shift_out) {
  IssueJournal j;
  j.unit = unit;
  j.slot = slot;
  j.schedule_recno = schedule_recno;
  j.tickets = so.path();
  j.schedule = y.path();
  j.nuge = b.nuge.to_string(0);
  j.ch = b.ch.to_string(2);
  j.volume = q.s_lube.to_string(2);
  j.f_time = when;
  j.f_carno = q.cno;
  j.code = q.code;
  j.previous_truck = y.text("F_CARNO");
  j.print_mode = station.state.print_settings.송장인쇄;
  j.shift = shift_out && slot < kQueueRows ? 1 : 0;
  return j;
}

// The ticket row but its number: the order from the schedule row, the load from the slot.
xbase::Assignments ticket_row(const xbase::Table& y, int unit, const Slot& q, const MixExtract& mix,
                              const std::string& air, const Booking& b, const xbase::Date& today,
                              const std::string& when) {
  xbase::Assignments row;
  copy_fields(y, row,
              {"SCODE", "SAHO", "HCODE", "HYUN", "S_TEL", "S_GER", "H_TEL", "S_HYUN", "BCODE",
               "BHAP", "GOL", "SIMEN", "SI_USE", "PRT"});
  if (unit == 1) {
    copy_fields(y, row, {"HON"});
    row.emplace_back("HONHWA", mix.honh);
    row.emplace_back("HONNAME", mix.honname);
    row.emplace_back("HONQTY", mix.honqty);
    row.emplace_back("SIMEN1", mix.flyname);
    row.emplace_back("SI_USE1", mix.fly_use);
    row.emplace_back("CNO1", q.cno1);
    row.emplace_back("AIR", air);
  } else {
    copy_fields(y, row, {"HONHWA", "SIMEN1", "SI_USE1"});
  }
  // A load never leaves without its unit: a slot that lost its digit is its queue's unit.
  const std::string bno = xbase::trim(q.bno).empty() ? std::to_string(unit) : q.bno;
  row.emplace_back("CODE", xbase::Decimal::from_int(q.code));
  row.emplace_back("DATE", today);
  row.emplace_back("TIME", when);
  row.emplace_back("CNO", q.cno);
  row.emplace_back("NAME", q.name);
  row.emplace_back("NUGE1", b.nuge);
  row.emplace_back("NUGE2", b.ch);
  row.emplace_back("LUBE", q.s_lube);
  row.emplace_back("MOLTAL", q.moltal);
  row.emplace_back("M_BCODE", q.m_bcode);
  row.emplace_back("M_BHAP", q.m_bhap);
  row.emplace_back("MOLLUBE", q.mollube);
  row.emplace_back("BNO", bno);
  row.emplace_back("CHEK", xbase::Decimal::from_int(0));
  return row;
}

// The next ticket number and the record the ticket will take, under the tickets' header lock
// (which the caller holds), so two stations never share one.
void take_ticket_number(xbase::Table& so, IssueJournal& j) {
  const std::uint32_t count = so.reccount();
  long long cono = 1;
  if (count > 0) {
    so.go(count);
    const xbase::Decimal last = so.num("CONO");
    cono = (last.is_overflow() ? count : last.to_int()) + 1;
  }
  j.cono = cono;
  j.ticket_recno = count + 1;
}

keld::Journal write_journal(Station& station, const xbase::Table& so, const IssueJournal& j) {
  return keld::Journal::begin(records::day_journal_folder(station, so.path()),
                              records::issue_journal_kind(j.unit), records::issue_journal_text(j));
}

void append_ticket(xbase::Table& so, xbase::Assignments row, long long cono) {
  row.emplace_back("CONO", xbase::Decimal::from_int(cono));
  so.append(row);
}

void book_schedule_row(xbase::Table& y, std::uint32_t schedule_recno, const Booking& b,
                       const std::string& when, const std::string& truck) {
  y.go(schedule_recno);
  y.replace(xbase::Assignments{
      {"NUGE", b.nuge}, {"CH", b.ch}, {"JAN", b.jan}, {"F_TIME", when}, {"F_CARNO", truck}});
}

// The load leaves its queue: the rows are recorded first, so a kill during the move is finished
// by the recovery from where it stopped.
void shift_queue(Station& station, IssueJournal& j, keld::Journal& journal) {
  xbase::Table& qt = queue_table(station, j.unit);
  j.queue_rows = queue_rows_from(qt, j.slot);
  journal.rewrite(records::issue_journal_text(j));
  station.step(j.unit == 1 ? "up_data" : "up2_data", [&] { shift_out(station, j.unit, j.slot); });
}

// The recount, the trips and the focus after an issue; the work area the clerk was on again.
void recount_after_issue(Station& station, int unit, int selected, bool recount) {
  if (recount) {
    if (ConsoleInterface* c = station.console()) {
      c->tot_yejung();
      c->refresh_trips();
      station.areas.select(selected);
      c->focus_after_issue(unit);
    }
  }
  station.areas.select(selected);
}

}  // namespace

std::string ticket_time(const std::string& slot_time, const std::string& clock_hhmm) {
  std::string t = slot_time;
  if (xbase::trim(t).empty()) t = "-";
  if (t.find('-') != std::string::npos) return clock_hhmm;
  return t;
}

IssueOutcome issue_ticket(Station& station, int unit, int slot, const IssueOptions& opt) {
  auto step = [&](IssueStep k) {
    if (opt.after_step) opt.after_step(k);
  };
  const int selected = station.areas.selected();
  if (slot <= 0) slot = current_slot(station.state.unit_state, unit);

  // The slot as it stands now.
  const Slot q = read_slot(station, unit, slot);
  if (is_printed(station, unit, slot)) {
    station.status().set_text8(unit_message(unit, " 호기 이미 발행되었습니다."));
    return IssueOutcome::AlreadyIssued;
  }
  if (q.s_lube.is_zero() && q.mollube.is_zero()) return IssueOutcome::NothingToPrint;

  const QDateTime now = station.clock().now();
  const std::string when = ticket_time(q.time, now.toString("hhmm").toStdString());
  const xbase::Date today{now.date().year(), now.date().month(), now.date().day()};

  xbase::Table& y = station.areas.at(area::kSchedule);
  const std::uint32_t schedule_recno = find_schedule_row(station, y, q.code);
  if (schedule_recno == 0) {
    station.status().set_text8(unit_message(unit, " 호기 송장 발행실패.   확인요."));
    station.areas.select(selected);
    return IssueOutcome::NoScheduleRow;
  }
  const MixExtract mix = read_mix_master(station, unit, y.text("BCODE"));

  // The booking is a read-modify-write of the schedule row: from here to the booking the row is
  // locked, so another station booking the same order waits and then counts on top of this one.
  xbase::Table& so = station.areas.at(area::kTicket);
  xbase::Lock row_lock = records::lock_settled(station, y, schedule_recno);
  y.go(schedule_recno);
  const std::string air = earlier_truck(so, unit, q.code);
  const Booking booking = booking_of(y, q.s_lube);
  IssueJournal j =
      journal_of(station, unit, slot, q, so, y, schedule_recno, booking, when, opt.shift_out);
  const xbase::Assignments row = ticket_row(y, unit, q, mix, air, booking, today, when);

  keld::Journal journal;
  {
    xbase::Lock header = so.lock_header();
    take_ticket_number(so, j);
    journal = write_journal(station, so, j);
    step(IssueStep::JournalWritten);
    append_ticket(so, row, j.cono);
  }
  step(IssueStep::TicketAppended);

  book_schedule_row(y, schedule_recno, booking, when, q.cno);
  j.phase = 1;
  journal.rewrite(records::issue_journal_text(j));
  row_lock.release();
  step(IssueStep::ScheduleBooked);

  set_printed(station, unit, slot, true);
  step(IssueStep::FlagSet);
  if (j.shift == 1) shift_queue(station, j, journal);
  step(IssueStep::QueueShifted);

  // The mix design used; a failure here leaves the issue itself whole.
  station.step("mj_data", [&] { log_mix_design(station, unit, y.text("BCODE"), j.cono, today); });
  step(IssueStep::MixLogged);
  station.step("song_prt buffer",
               [&] { fill_buffer(station, unit, so, j.ticket_recno, j.previous_truck); });
  step(IssueStep::BufferFilled);
  // The day total printed is the recount's before this ticket. The journal stays until the paper
  // is out, so a crash before it prints the ticket at the next start.
  station.step(unit == 1 ? "song_prt print" : "song2_prt print",
               [&] { reports::print_ticket(station, unit); });
  journal.finish();
  step(IssueStep::JournalRemoved);

  // The trip grid shows the truck of the last ticket as its current row.
  station.state.unit_state.ccno = q.cno;
  recount_after_issue(station, unit, selected, opt.recount);
  return IssueOutcome::Issued;
}

IssueOutcome song_prt(Station& station) { return issue_ticket(station, 1); }
IssueOutcome song2_prt(Station& station) { return issue_ticket(station, 2); }

namespace {

// The schedule row's lock for a recovery, tried for a short while only: a station that holds the
// row now is waiting for this very journal, and completes it itself. False (logged) then.
bool lock_row_briefly(Station& station, xbase::Table& y, const IssueJournal& j,
                      xbase::Lock& row_lock) {
  const int tries = station.session.lock_tries;
  station.session.lock_tries = std::min(tries, 25);
  try {
    row_lock = y.lock_record(j.schedule_recno);
  } catch (const xbase::Error& e) {
    station.session.lock_tries = tries;
    if (e.kind() != xbase::Error::Kind::Locked) throw;
    editlog(station, xbase::cp949("송장 " + std::to_string(j.cono) +
                                  " 발행 복구 보류: 다른 스테이션이 사용 중"));
    return false;
  }
  station.session.lock_tries = tries;
  return true;
}

// The load left, or is about to, without its paper: the ticket printed once, as it was issued.
void reprint_recovered(Station& station, int unit, xbase::Table& so, const IssueJournal& j) {
  const QString which = QString::number(unit) + QString::fromUtf8(" 호기 송장 ") +
                        QString::number(j.cono) + QString::fromUtf8(" 번");
  try {
    fill_buffer(station, unit, so, j.ticket_recno, j.previous_truck);
    const int mode = station.state.print_settings.송장인쇄;
    station.state.print_settings.송장인쇄 = j.print_mode;
    struct Restore {
      int& v;
      int old;
      ~Restore() { v = old; }
    } restore{station.state.print_settings.송장인쇄, mode};
    reports::print_ticket(station, unit);
    station.status().set_text8(which + QString::fromUtf8(" 발행 복구, 인쇄하였습니다."));
  } catch (const std::exception& e) {
    station.status().set_text8(which + QString::fromUtf8(" 발행 복구, 인쇄 실패: ") +
                               QString::fromUtf8(e.what()));
    editlog(station, xbase::cp949("송장 " + std::to_string(j.cono) + " 복구 인쇄 실패"));
  }
}

}  // namespace

// An issue's journal, as issue_ticket leaves it and the recovery reads it:
//
//   state the issue died in                      what the recovery does
//   written, no ticket row at its record yet     drops it: nothing of the issue reached a file
//   phase 0, the ticket row appended             books the row under its lock (unless it holds
//                                                the booking), then as phase 1
//   phase 1, the schedule row booked             sets the slot's printed flag if the slot still
//                                                holds the load (no shift, or none recorded yet)
//   queue_rows recorded (shift under way)        finishes the move from where it stopped
//   removed, once the paper is out               (nothing left to do)
//
// Every journal found past its ticket row then logs the mix design once and prints the ticket
// once more, in the print mode it was issued in.
bool recover_issue_journal(Station& station, int unit) {
  bool found = false;
  for (DeadJournal& d : dead_journals(station, unit)) {
    found = true;
    if (!d.j || d.j->unit != unit) {
      // Not a journal of ours (a journal is only ever renamed into place whole).
      editlog(station, xbase::cp949("발행 기록 읽을수 없음: " + d.held.path().filename().string()));
      d.remove();
      continue;
    }
    IssueJournal& j = *d.j;
    std::optional<xbase::Table> own_so, own_y;
    xbase::Table& so = table_at(station, area::kTicket, j.tickets, own_so);
    if (!records::issue_ticket_there(so, j)) {
      d.remove();
      continue;
    }
    // Killed between the row and the header, the file says one ticket less than it holds: the
    // header lock brings the count to the rows, so readers that trust it see this ticket too.
    if (!so.read_only()) xbase::Lock header = so.lock_header();
    xbase::Table& y = table_at(station, area::kSchedule, j.schedule, own_y);
    if (j.phase == 0) {
      // Nobody booked on the row since the death: a station about to do so completes this first.
      xbase::Lock row_lock;
      if (!lock_row_briefly(station, y, j, row_lock)) continue;  // the next start finishes it
      records::complete_issue_booking(j, y, so);
      j.phase = 1;
      d.rewrite();
    }
    // Once the queue's rows are recorded the flag is set and the slot may hold the next load.
    if (j.shift == 0 || j.queue_rows.empty()) {
      const Slot q = read_slot(station, unit, j.slot);
      if (q.code == j.code && xbase::trim(q.cno) == xbase::trim(j.f_carno)) {
        set_printed(station, unit, j.slot, true);
      }
    }
    if (j.shift == 1) finish_shift(station, d);
    editlog(station, xbase::cp949("송장 " + std::to_string(j.cono) + " 발행 복구"));
    // The ticket's row in the day's mix-design log, once; the extract the ticket prints with.
    station.step("mj_data", [&] {
      so.go(j.ticket_recno);
      log_mix_design(station, unit, so.text("BCODE"), j.cono, so.date("DATE"),
                     mix_logged(station, j.cono));
    });
    reprint_recovered(station, unit, so, j);
    d.remove();
  }
  return found;
}

}  // namespace keld::plantlink
