#include "plantlink/ticket_issue.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "console/day_switch.h"
#include "core/areas.h"
#include "core/console_interface.h"
#include "core/day_log.h"
#include "core/station.h"
#include "plantlink/queues.h"
#include "plantlink/text_ticket.h"
#include "records/mdesign_sets.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::plantlink {

namespace fs = std::filesystem;

namespace {

int buffer_area(int unit) { return unit == 1 ? 14 : 17; }

QString unit_message(int unit, const char* rest) {
  return QString::number(unit) + QString::fromUtf8(rest);
}

// What the journal promises: enough to finish the issue without reading anything the crash may
// have left half done.
struct Journal {
  int unit = 0;
  int slot = 0;
  long long cono = 0;
  std::uint32_t ticket_recno = 0;
  std::uint32_t schedule_recno = 0;
  std::string nuge, ch, jan;  // booked values as stored text
  std::string f_time, f_carno;
  long long code = 0;  // the ticket row must carry the slot's load, not another station's
};

fs::path journal_path(Station& station, int unit) {
  return station.paths().resolve("imsi\\ISSUE" + std::to_string(unit) + ".JNL");
}

std::string hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

std::optional<std::string> unhex(const std::string& s) {
  if (s.size() % 2) return std::nullopt;
  std::string out;
  auto v = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); i += 2) {
    int a = v(s[i]), b = v(s[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    out.push_back(char(a * 16 + b));
  }
  return out;
}

std::string journal_text(const Journal& j) {
  std::ostringstream o;
  o << "KELDJNL1 " << j.unit << ' ' << j.slot << ' ' << j.cono << ' ' << j.ticket_recno << ' '
    << j.schedule_recno << ' ' << hex(j.nuge) << ' ' << hex(j.ch) << ' ' << hex(j.jan) << ' '
    << hex(j.f_time) << ' ' << hex(j.f_carno) << ' ' << j.code << " END\n";
  return o.str();
}

std::optional<Journal> parse_journal(const std::string& text) {
  std::istringstream in(text);
  std::string magic, end;
  Journal j;
  std::string nuge, ch, jan, ft, fc;
  if (!(in >> magic >> j.unit >> j.slot >> j.cono >> j.ticket_recno >> j.schedule_recno >> nuge >>
        ch >> jan >> ft >> fc >> j.code >> end))
    return std::nullopt;
  if (magic != "KELDJNL1" || end != "END") return std::nullopt;
  auto a = unhex(nuge), b = unhex(ch), c = unhex(jan), d = unhex(ft), e = unhex(fc);
  if (!a || !b || !c || !d || !e) return std::nullopt;
  j.nuge = *a;
  j.ch = *b;
  j.jan = *c;
  j.f_time = *d;
  j.f_carno = *e;
  return j;
}

void write_journal(Station& station, const Journal& j) {
  const fs::path p = journal_path(station, j.unit);
  const fs::path temp = p.string() + ".new";
  const std::string text = journal_text(j);
  {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw Error("cannot write the issue journal", temp.string());
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok) throw Error("cannot write the issue journal", temp.string());
  }
  fs::rename(temp, p);
}

// The booking of the journal, written as absolute values so doing it twice is doing it once.
void apply_booking(Station& station, const Journal& j) {
  xbase::Table& y = station.areas.at(area::kSchedule);
  y.go(j.schedule_recno);
  if (y.eof()) throw Error("the schedule row of an issue is gone");
  y.replace(xbase::Assignments{{"NUGE", j.nuge},
                               {"CH", j.ch},
                               {"JAN", j.jan},
                               {"F_TIME", j.f_time},
                               {"F_CARNO", j.f_carno}});
}

// The field names a ticket copies from another table, when both have them.
void copy_fields(const xbase::Table& from, xbase::Assignments& into,
                 std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (from.has_field(n)) into.emplace_back(n, from.text(n));
  }
}

// Writes the design row of a ticket's mix into the unit's extract and the day's log.
void log_mix_design(Station& station, int unit, const std::string& bcode, long long cono,
                    const xbase::Date& today) {
  const auto key = records::mdesign_key(bcode);
  if (!key) return;
  auto is_key = [&](const xbase::Table& r) {
    const xbase::Decimal c = r.num("CODE");
    return !c.is_overflow() && c.to_int() == *key;
  };
  // Unit 1 reads the station's set afresh; unit 2 the set the console's set box holds open.
  std::optional<xbase::Table> own;
  xbase::Table* set = nullptr;
  if (unit == 1) {
    const std::optional<int> digit = console::station_set(station);
    if (!digit) return;
    own = xbase::Table::open(station.session, station.resolve_table(Paths::mdesign_set(*digit)));
    set = &*own;
  } else {
    set = station.areas.find(area::kSet);
    if (!set) return;
  }
  set->copy_to(station.resolve_table(unit == 1 ? "mdbf\\mde_data" : "mdbf\\mde_data2"), is_key);
  if (!records::locate_design(*set, bcode)) return;
  xbase::Table& log = station.areas.at(area::kMixLog);
  xbase::Assignments row;
  for (const auto& f : set->fields()) {
    if (log.has_field(f.name)) row.emplace_back(f.name, set->text(f.name));
  }
  row.emplace_back("CONO", xbase::Decimal::from_int(cono));
  row.emplace_back("DATE", today);
  log.append(row);
}

}  // namespace

std::string ticket_time(const std::string& slot_time, const std::string& clock_hhmm) {
  std::string t = slot_time;
  if (xbase::trim(t).empty()) t = "-";
  if (t.find('-') != std::string::npos) return clock_hhmm;
  return t;
}

IssueOutcome issue_ticket(Station& station, int unit, int slot, const IssueOptions& opt) {
  AppState& s = station.state;
  auto step = [&](IssueStep k) {
    if (opt.after_step) opt.after_step(k);
  };
  const int selected = station.areas.selected();
  if (slot <= 0) slot = current_slot(s.unit_state, unit);

  // 1-3: the slot as it stands now.
  const Slot q = read_slot(station, unit, slot);
  if (is_printed(station, unit, slot)) {
    station.status().set_text8(unit_message(unit, " 호기 이미 발행되었습니다."));
    return IssueOutcome::AlreadyIssued;
  }
  if (q.s_lube.is_zero() && q.mollube.is_zero()) return IssueOutcome::NothingToPrint;

  const QDateTime now = station.clock().now();
  const std::string when = ticket_time(q.time, now.toString("hhmm").toStdString());
  const xbase::Date today{now.date().year(), now.date().month(), now.date().day()};

  // 6: the schedule row, the first visible row with the slot's code, in physical order.
  xbase::Table& y = station.areas.at(area::kSchedule);
  y.set_order("");
  bool found = false;
  {
    xbase::DeletedGuard hidden(station.session, false);
    for (y.go_top(); !y.eof(); y.skip()) {
      const xbase::Decimal c = y.num("CODE");
      if (!c.is_overflow() && c.to_int() == q.code) {
        found = true;
        break;
      }
    }
  }
  if (!found || q.code == 0) {
    station.status().set_text8(unit_message(unit, " 호기 송장 발행실패.   확인요."));
    station.areas.select(selected);
    return IssueOutcome::NoScheduleRow;
  }
  const std::uint32_t schedule_recno = y.recno();

  // 8: the trucks of this order's earlier tickets, before this one is added.
  xbase::Table& so = station.areas.at(area::kTicket);
  std::vector<std::pair<long long, std::string>> earlier;
  so.scan([&](const xbase::Table& r) {
    const xbase::Decimal c = r.num("CODE"), n = r.num("CONO");
    if (!c.is_overflow() && c.to_int() == q.code) {
      earlier.emplace_back(n.is_overflow() ? 0 : n.to_int(), r.text("CNO"));
    }
  });
  std::stable_sort(earlier.begin(), earlier.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string air;
  if (unit == 1 && !earlier.empty()) {
    air = earlier.size() == 1 ? earlier[0].second : earlier[earlier.size() - 2].second;
  }

  // 9: the mix master (unit 1 only).
  std::string honqty = "0", honname, flyname, honh;
  xbase::Decimal fly_use;
  if (unit == 1) {
    if (xbase::Table* mix = station.areas.find(area::kMix)) {
      const std::string bcode = y.text("BCODE");
      if (mix->locate([&](const xbase::Table& r) { return r.text("BCODE") == bcode; })) {
        honqty = mix->text("HONQTY");
        honname = xbase::trim(mix->text("HONNAME"));
        flyname = xbase::trim(mix->text("FLYNAME"));
        fly_use = xbase::val(mix->text("REMK"));
        honh = xbase::trim(mix->text("HONH"));
      }
    }
  }

  // 7 (computed): the booking, then the journal before anything is written.
  Journal j;
  j.unit = unit;
  j.slot = slot;
  y.go(schedule_recno);
  const std::string previous_truck = y.text("F_CARNO");
  const xbase::Decimal nuge = y.num("NUGE") + xbase::Decimal::from_int(1);
  const xbase::Decimal ch = y.num("CH") + q.s_lube;
  const xbase::Decimal jan = y.num("YE") - ch;
  j.schedule_recno = schedule_recno;
  j.nuge = nuge.to_string(0);
  j.ch = ch.to_string(2);
  j.jan = jan.to_string(2);
  j.f_time = when;
  j.f_carno = q.cno;
  j.code = q.code;

  // 10: the ticket row, its number taken under the header lock so two stations never share one.
  xbase::Assignments row;
  copy_fields(y, row,
              {"SCODE", "SAHO", "HCODE", "HYUN", "S_TEL", "S_GER", "H_TEL", "S_HYUN", "BCODE",
               "BHAP", "GOL", "SIMEN", "SI_USE", "PRT"});
  if (unit == 1) {
    copy_fields(y, row, {"HON"});
    row.emplace_back("HONHWA", honh);
    row.emplace_back("HONNAME", honname);
    row.emplace_back("HONQTY", honqty);
    row.emplace_back("SIMEN1", flyname);
    row.emplace_back("SI_USE1", fly_use);
    row.emplace_back("CNO1", q.cno1);
    row.emplace_back("AIR", air);
  } else {
    copy_fields(y, row, {"HONHWA", "SIMEN1", "SI_USE1"});
  }
  row.emplace_back("CODE", xbase::Decimal::from_int(q.code));
  row.emplace_back("DATE", today);
  row.emplace_back("TIME", when);
  row.emplace_back("CNO", q.cno);
  row.emplace_back("NAME", q.name);
  row.emplace_back("NUGE1", nuge);
  row.emplace_back("NUGE2", ch);
  row.emplace_back("LUBE", q.s_lube);
  row.emplace_back("MOLTAL", q.moltal);
  row.emplace_back("M_BCODE", q.m_bcode);
  row.emplace_back("M_BHAP", q.m_bhap);
  row.emplace_back("MOLLUBE", q.mollube);
  row.emplace_back("BNO", q.bno);
  row.emplace_back("CHEK", xbase::Decimal::from_int(0));

  long long cono = 0;
  {
    xbase::Lock header = so.lock_header();
    const std::uint32_t count = so.reccount();
    if (count > 0) {
      so.go(count);
      const xbase::Decimal last = so.num("CONO");
      cono = (last.is_overflow() ? count : last.to_int()) + 1;
    } else {
      cono = 1;
    }
    j.cono = cono;
    j.ticket_recno = count + 1;
    write_journal(station, j);
    step(IssueStep::JournalWritten);
    row.emplace_back("CONO", xbase::Decimal::from_int(cono));
    so.append(row);
  }
  step(IssueStep::TicketAppended);

  apply_booking(station, j);
  step(IssueStep::ScheduleBooked);
  set_printed(station, unit, slot, true);
  step(IssueStep::FlagSet);

  // 11: the mix design used; a failure here leaves the issue itself whole.
  station.step("mj_data", [&] { log_mix_design(station, unit, y.text("BCODE"), cono, today); });
  step(IssueStep::MixLogged);

  // 12: the print buffer, record 1, overwritten field by field.
  station.step("song_prt buffer", [&] {
    xbase::Table& buf = station.areas.at(buffer_area(unit));
    buf.go(1);
    if (buf.eof()) buf.append_blank();
    buf.go(1);
    so.go(j.ticket_recno);
    xbase::Assignments fill;
    for (const auto& f : so.fields()) {
      if (buf.has_field(f.name)) fill.emplace_back(f.name, so.text(f.name));
    }
    fill.emplace_back("F_CARNO", previous_truck);
    buf.replace(fill);
  });
  step(IssueStep::BufferFilled);

  std::error_code ec;
  fs::remove(journal_path(station, unit), ec);
  step(IssueStep::JournalRemoved);

  // 14: print, with the day total of the recount before this ticket.
  station.step(unit == 1 ? "song_prt print" : "song2_prt print",
               [&] { print_ticket(station, unit); });

  // 15: recount, trips, focus.
  if (opt.recount) {
    if (ConsoleInterface* c = station.console()) {
      c->tot_yejung();
      c->refresh_trips();
      station.areas.select(selected);
      c->focus_after_issue(unit);
    }
  }
  station.areas.select(selected);
  return IssueOutcome::Issued;
}

IssueOutcome song_prt(Station& station) { return issue_ticket(station, 1); }
IssueOutcome song2_prt(Station& station) { return issue_ticket(station, 2); }

bool recover_issue_journal(Station& station, int unit) {
  const fs::path p = journal_path(station, unit);
  if (!fs::exists(p)) return false;
  std::ifstream in(p, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  in.close();
  const std::optional<Journal> j = parse_journal(text);
  std::error_code ec;
  if (!j || j->unit != unit) {
    // A journal cut short by the crash: it was written before the ticket row, so nothing else
    // of its issue reached the files.
    fs::remove(p, ec);
    return true;
  }
  xbase::Table& so = station.areas.at(area::kTicket);
  bool ticket_there = false;
  if (so.reccount() >= j->ticket_recno) {
    so.go(j->ticket_recno);
    const xbase::Decimal c = so.num("CONO"), code = so.num("CODE");
    ticket_there = !c.is_overflow() && c.to_int() == j->cono && !code.is_overflow() &&
                   code.to_int() == j->code && so.text("CNO") == xbase::pad(j->f_carno, 4);
  }
  if (ticket_there) {
    apply_booking(station, *j);
    set_printed(station, unit, j->slot, true);
    editlog(station, xbase::cp949("송장 " + std::to_string(j->cono) + " 발행 복구"));
  }
  fs::remove(p, ec);
  return true;
}

}  // namespace keld::plantlink
