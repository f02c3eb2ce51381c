/*
 * Carries a change of several ticket and schedule rows through a crash by writing down what is to
 * be done before doing it. A commit locks the rows, notes what they hold, writes the journal,
 * applies the parts and drops the journal. A journal whose owner died is completed either by the
 * next station that locks one of its rows through lock_settled, or at a start by
 * recover_ticket_actions. All three go through apply_parts, which judges each row as it stands, so
 * a part that had already landed is not applied twice. The `done` flags, rewritten into the
 * journal, carry the progress from one helper to the next.
 */
#include "records/ticket_journal.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/areas.h"
#include "core/day_log.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/station.h"
#include "records/issue_journal.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/text.h"

namespace keld::records {

namespace fs = std::filesystem;

namespace {

// The first word of a journal; parse refuses a text that starts with another, so a change of the
// format needs a new word.
constexpr const char* kMagic = "KELDBOOK1";
// The kind under which the journals are created and looked for; file_kind expects it at the start
// of the file name.
constexpr const char* kKind = "TICKET";

// Journal texts are read back word by word, so a value with blanks or line breaks must become one
// word: "A " is written as x4120 and an empty text as x. The unsigned loop variable keeps CP949
// bytes above 127 from giving a negative index.
std::string hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 2 + 1);
  out.push_back('x');  // never an empty word
  for (unsigned char c : s) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

std::optional<std::string> unhex(const std::string& s) {
  // The x and two digits a byte always make an odd length, so an even one means a damaged word. A
  // lone x gives the empty text.
  if (s.empty() || s[0] != 'x' || s.size() % 2 == 0) return std::nullopt;
  auto v = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 1; i < s.size(); i += 2) {
    const int a = v(s[i]), b = v(s[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    out.push_back(char(a * 16 + b));
  }
  return out;
}

// Stations may name the same file by different paths, so unequal texts are followed by a question
// to the file system. A file that cannot be examined counts as a different one.
bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// The station's own work area over the file, so its in-memory orders follow the write; a table of
// our own when no area has it open. The area's record pointer is put back.
struct TableFor {
  // Points at a station's work area or at `own` in this very object, which is why the object must
  // not be copied.
  xbase::Table* t = nullptr;
  xbase::Table own;
  std::uint32_t saved = 0;
  TableFor(Station& station, const std::string& path) {
    for (int a = 1; a < 100; ++a) {
      xbase::Table* at = station.areas.find(a);
      if (at && at->is_open() && same_file(at->path(), path)) {
        t = at;
        saved = at->recno();
        return;
      }
    }
    own = xbase::Table::open(station.session, path);
    t = &own;
  }
  ~TableFor() {
    // Only a borrowed area needs its pointer back, and only while it is still open.
    if (t != &own && t->is_open()) t->go(saved);
  }
  TableFor(const TableFor&) = delete;
  TableFor& operator=(const TableFor&) = delete;
};

// Puts a table's record pointer back.
struct Back {
  xbase::Table& t;
  std::uint32_t at;
  explicit Back(xbase::Table& table) : t(table), at(table.recno()) {}
  ~Back() { t.go(at); }
  Back(const Back&) = delete;
  Back& operator=(const Back&) = delete;
};

// An overflowed number reads as 0. Where a CODE must be matched before a booking, the callers
// therefore test for overflow as well.
long long int_of(const xbase::Table& t, std::string_view field) {
  const xbase::Decimal d = t.num(field);
  return d.is_overflow() ? 0 : d.to_int();
}

xbase::Assignments assignments(const FieldTexts& f) {
  xbase::Assignments a;
  for (const auto& [name, value] : f) a.emplace_back(name, value);
  return a;
}

// Null when the table has no such field: row_holds passes over it and commit takes no earlier
// value for it.
const xbase::FieldDef* field_def(const xbase::Table& t, const std::string& name) {
  for (const auto& f : t.fields()) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// A text as the field stores it: cut at a whole CP949 character, trailing blanks off.
std::string stored_text(const std::string& v, int length) {
  // With a length of 5, three two-byte characters are cut to two (4 bytes), because the third
  // would be split. Comparing without this cut would take a stored, shortened name for a changed
  // one.
  std::size_t i = 0;
  while (i < v.size()) {
    const std::size_t n = static_cast<unsigned char>(v[i]) >= 0x81 && i + 1 < v.size() ? 2 : 1;
    if (i + n > std::size_t(length)) break;
    i += n;
  }
  return xbase::rtrim(v.substr(0, i));
}

// Whether field `f` holding `now` (as field_text gives it) holds the value `v`.
bool holds(const xbase::FieldDef& f, const std::string& now, const std::string& v) {
  switch (f.type) {
    case xbase::FieldType::Numeric: {
      // Numbers are compared by value, so "5" equals "5.00" and a blank field equals 0. What does
      // not parse, such as the asterisks of an overflow, is compared as text.
      auto num = [](const std::string& s) {
        const std::string t = xbase::trim(s);
        return t.empty() ? xbase::Decimal::parse("0") : xbase::Decimal::parse(t);
      };
      const auto a = num(now), b = num(v);
      if (!a || !b) return xbase::trim(now) == xbase::trim(v);
      return *a == *b;
    }
    case xbase::FieldType::Character:
      return stored_text(now, f.length) == stored_text(v, f.length);
    default:
      return xbase::trim(now) == xbase::trim(v);
  }
}

// Whether the current row of `t` holds every value of `values`.
bool row_holds(const xbase::Table& t, const FieldTexts& values) {
  // A field the table does not have counts as held, so it cannot hold up a recovery.
  for (const auto& [name, v] : values) {
    const xbase::FieldDef* f = field_def(t, name);
    if (f && !holds(*f, field_text(t, *f), v)) return false;
  }
  return true;
}

void log(Station& station, const std::string& utf8) {
  try {
    editlog(station, xbase::cp949(utf8));
  } catch (const std::exception&) {
    // The day log is a record of what happened, never a step the change depends on.
  }
}

using Part = BookingChange::Part;
using Kind = BookingChange::Part::Kind;

// The order fields by which a created row is known for its own.
constexpr const char* kOrderFields[] = {"SCODE", "HCODE", "BCODE", "SAHO", "HYUN", "BHAP"};

// A missing name gives the same empty text as an empty value.
std::string value_of(const FieldTexts& f, const std::string& name) {
  for (const auto& [n, v] : f) {
    if (n == name) return v;
  }
  return {};
}

void set_value(FieldTexts& f, const std::string& name, const std::string& value) {
  for (auto& [n, v] : f) {
    if (n == name) {
      v = value;
      return;
    }
  }
  f.emplace_back(name, value);
}

// --- the parts, each judged on the row as it stands (its lock held by the caller)

// A created row. Returns true when the change was renumbered (its journal must say so).
bool apply_append(Station& station, BookingChange& change, Part& p) {
  TableFor tf(station, p.table);
  xbase::Table& y = *tf.t;
  // Deleted rows are read too: their numbers count towards the highest CODE and are not given out
  // again.
  xbase::DeletedGuard all(station.session, true);
  // The header lock is held from the scan to the append, so no other station can add a row with
  // the same number in between.
  xbase::Lock header = y.lock_header();
  bool ours = false, taken = false;
  long long highest = 0;
  y.scan([&](const xbase::Table& r) {
    const long long c = int_of(r, "CODE");
    highest = std::max(highest, c);
    // Only a live row with this CODE can be the one this change created. A deleted row holding the
    // number makes it taken.
    if (c != p.key || r.deleted()) {
      if (c == p.key) taken = true;
      return;
    }
    bool same = true;
    for (const char* f : kOrderFields) {
      const xbase::FieldDef* d = field_def(r, f);
      if (d && !holds(*d, field_text(r, *d), value_of(p.after, f))) same = false;
    }
    (same ? ours : taken) = true;
  });
  p.done = true;
  // The row was already appended before the crash, so a second one would double the order.
  if (ours) return false;
  bool renumbered = false;
  if (taken) {
    // Another station took this CODE while the change waited: the row takes the next free one,
    // and the change's ticket follows it.
    if (highest >= 99) throw Error("no free schedule number for a recovered order", p.table);
    // With key 12 taken and 15 the highest number in the table, the row becomes 16; gaps below the
    // highest are not filled.
    const long long code = highest + 1;
    for (Part& q : change.parts()) {
      // Compared with the old key, so this loop must run before p.key is changed. Only tickets
      // whose new values set CODE to that number are moved along.
      if (q.kind == Kind::Ticket && value_of(q.after, "CODE") == std::to_string(p.key)) {
        set_value(q.after, "CODE", std::to_string(code));
      }
    }
    p.key = code;
    set_value(p.after, "CODE", std::to_string(code));
    renumbered = true;
  }
  y.append(assignments(p.after));
  return renumbered;
}

void apply_ticket(Station& station, Part& p) {
  TableFor tf(station, p.table);
  xbase::Table& so = *tf.t;
  // The lock comes before `done` is set: if it cannot be had, the error leaves the part pending
  // for a later try.
  xbase::Lock lock = so.lock_record(p.recno);
  so.go(p.recno);
  // Set before the checks on purpose: a ticket found changed by others is given up for good, with
  // a line in the day log, and is not tried again.
  p.done = true;
  if (so.eof() || int_of(so, "CONO") != p.key) {
    log(station, "송장 " + std::to_string(p.key) + " 복구 안함: 송장 번호가 다름");
    return;
  }
  // Three cases: the row holds the new values, so the write had landed; it holds the old ones, so
  // it is written now; it holds something else, so somebody has worked on it since and it is left
  // alone.
  if (row_holds(so, p.after)) return;
  if (!row_holds(so, p.before)) {
    log(station, "송장 " + std::to_string(p.key) + " 복구 안함: 그 사이 바뀜");
    return;
  }
  so.replace(assignments(p.after));
}

void apply_book(Station& station, Part& p) {
  TableFor tf(station, p.table);
  xbase::Table& y = *tf.t;
  xbase::Lock lock = y.lock_record(p.recno);
  y.go(p.recno);
  p.done = true;
  if (y.eof() || int_of(y, "CODE") != p.key || y.num("CODE").is_overflow()) {
    log(station, "예정 " + std::to_string(p.key) + " 복구 안함: 예정 번호가 다름");
    return;
  }
  const xbase::Decimal ch_now = y.num("CH");
  const long long nuge_now = int_of(y, "NUGE");
  // Tells a booking that landed from one that did not. With CH 24.00, NUGE 4 and a part of +6.00
  // and +1, a row at 30.00 and 5 is finished, while one at 24.00 and 4 is booked now. This relies
  // on other stations completing the pending part before they change the row, as lock_settled
  // does; otherwise the totals would no longer tell.
  if (ch_now == p.ch_after && nuge_now == p.nuge_after) return;
  const xbase::Decimal ch = ch_now + p.ch;
  // The difference is added to what the row holds, not a remembered total written over it. JAN is
  // worked out from the same new CH: YE 100 with CH 30 leaves 70.
  y.replace(xbase::Assignments{
      {"CH", ch}, {"NUGE", nuge_now + p.nuge}, {"JAN", y.num("YE") - ch}});
}

// Applies the parts of `change` that `which` picks and are not done yet: created rows first, since
// a ticket may name one. Returns true when the journal must be written again.
bool apply_parts(Station& station, BookingChange& change, const std::function<bool(Part&)>& which,
                 const std::function<void(int)>& after_write, int& n) {
  bool rewrite = false;
  for (Kind k : {Kind::Append, Kind::Ticket, Kind::Book}) {
    for (Part& p : change.parts()) {
      // Parts already done are passed over, so the function can be called again on the same change
      // with another choice of parts.
      if (p.kind != k || p.done || !which(p)) continue;
      const bool before = p.done;
      switch (k) {
        case Kind::Append:
          if (apply_append(station, change, p)) rewrite = true;
          break;
        case Kind::Ticket:
          apply_ticket(station, p);
          break;
        case Kind::Book:
          apply_book(station, p);
          break;
      }
      // The part was pending on entry, so this asks for a rewrite as soon as it is settled, even
      // if its row needed no write.
      rewrite = rewrite || p.done != before;
      // `n` belongs to the caller, so the step numbers run on over the kinds and over several
      // calls.
      if (after_write) after_write(++n);
    }
  }
  return rewrite;
}

// `shared` and the station's own imsi folder when it is another.
std::vector<fs::path> folders_of(Station& station, const fs::path& shared) {
  // Journals may lie in the day's shared folder or in the station's own. The second is added only
  // when it exists and is not the same folder, so that no journal is listed twice.
  std::vector<fs::path> out{shared};
  const fs::path own = station.paths().resolve("imsi");
  std::error_code ec;
  if (!fs::equivalent(own, shared, ec) && own != shared && fs::is_directory(own, ec)) {
    out.push_back(own);
  }
  return out;
}

// What a journal file in the folder is.
enum class FileKind { None, Ticket, Issue };
FileKind file_kind(const fs::path& p) {
  // Compared in capitals, as the case of a file name may differ between file systems.
  const std::string name = xbase::upper(p.filename().string());
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".JNL") != 0) return FileKind::None;
  if (name.rfind(std::string(kKind) + "-", 0) == 0) return FileKind::Ticket;
  if (name.rfind("ISSUE1-", 0) == 0 || name.rfind("ISSUE2-", 0) == 0) return FileKind::Issue;
  return FileKind::None;
}

// A file that cannot be opened gives an empty text, which BookingChange::parse refuses.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A created row has no record number yet, so Append parts are ruled out here and chosen by their
// tickets in settle_on.
bool on_row(const Part& p, const std::string& table, std::uint32_t recno) {
  return !p.done && p.kind != Kind::Append && p.recno == recno && same_file(p.table, table);
}

bool pending_issue_booking(const IssueJournal& j, const std::string& table, std::uint32_t recno) {
  // Phase 0 means the issue's schedule row may still lack its booking; settle_on sets 1 once it is
  // booked.
  return j.phase == 0 && j.schedule_recno == recno && same_file(j.schedule, table);
}

// Completes the dead stations' parts on row `recno` of `t`, whose lock the caller holds.
void settle_on(Station& station, xbase::Table& t, std::uint32_t recno) {
  std::vector<fs::path> names;
  for (const fs::path& folder : folders_of(station, day_journal_folder(station, t.path()))) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      // Journals of this process belong to changes still under way, not to a dead station.
      if (file_kind(e.path()) != FileKind::None && !journal_of_this_process(e.path())) {
        names.push_back(e.path());
      }
    }
  }
  // The usual case: no foreign journal, and the lock costs no more than a look into the folders.
  if (names.empty()) return;
  std::sort(names.begin(), names.end());
  Back back(t);
  for (const fs::path& path : names) {
    // A journal is always whole, so its text can be read before it is taken; only one with a
    // part still pending on this row is taken (its owner is gone: it held this row's lock).
    if (file_kind(path) == FileKind::Ticket) {
      // This first reading only decides whether the journal concerns the row, so that journals of
      // other rows are not taken.
      auto change = BookingChange::parse(read_text(path));
      if (!change || std::none_of(change->parts().begin(), change->parts().end(),
                                  [&](const Part& p) { return on_row(p, t.path(), recno); })) {
        continue;
      }
      std::optional<Journal> held =
          Journal::take(path, station.session.lock_tries, station.session.lock_pause);
      // Another station has the journal at the moment, so it is left to that one.
      if (!held) continue;
      // Read again once it is held, since another station may have completed parts between the
      // first reading and the taking.
      change = BookingChange::parse(held->text());
      if (!change) continue;
      int n = 0;
      // A ticket part may name a row the change creates: that comes first.
      bool rewrite = apply_parts(
          station, *change,
          [&](Part& p) {
            // An Append is applied here only if a pending ticket part of the same change stands on
            // this row; that ticket may have to take the CODE the new row gets.
            return p.kind == Kind::Append ? std::any_of(change->parts().begin(),
                                                        change->parts().end(),
                                                        [&](const Part& q) {
                                                          return q.kind == Kind::Ticket &&
                                                                 on_row(q, t.path(), recno);
                                                        })
                                          : on_row(p, t.path(), recno);
          },
          {}, n);
      const bool all = std::all_of(change->parts().begin(), change->parts().end(),
                                   [](const Part& p) { return p.done; });
      // A journal goes only when its last part is done. Otherwise it is rewritten with the new
      // flags, and the remaining parts wait for whoever locks their rows or for the next start.
      if (all) {
        held->finish();
      } else if (rewrite) {
        held->rewrite(change->serialize());
      }
      if (rewrite) log(station, "송장 처리 복구 (" + std::to_string(recno) + ")");
    } else {
      auto j = parse_issue_journal(read_text(path));
      if (!j || !pending_issue_booking(*j, t.path(), recno)) continue;
      std::optional<Journal> held =
          Journal::take(path, station.session.lock_tries, station.session.lock_pause);
      if (!held) continue;
      // The same second look as above: the booking may have been made meanwhile, and making it
      // again would count the load twice.
      j = parse_issue_journal(held->text());
      if (!j || !pending_issue_booking(*j, t.path(), recno)) continue;
      TableFor so(station, j->tickets);
      // Killed before its ticket row: that issue booked nothing, and the start drops it.
      if (!issue_ticket_there(*so.t, *j)) continue;
      complete_issue_booking(*j, t, *so.t);
      // The phase is moved on after the booking and the journal is kept, as only the schedule row
      // is settled here.
      j->phase = 1;
      held->rewrite(issue_journal_text(*j));
    }
  }
}

// The lock tries of a start: a row another station holds is left to it.
struct FewTries {
  xbase::Session& s;
  int tries;
  explicit FewTries(xbase::Session& session) : s(session), tries(session.lock_tries) {
    // Lowers the number of tries and never raises it: 200 becomes 25, 10 stays 10. The destructor
    // restores the old number on an exception too.
    s.lock_tries = std::min(tries, 25);
  }
  ~FewTries() { s.lock_tries = tries; }
};

}  // namespace

std::string field_text(const xbase::Table& t, const xbase::FieldDef& f) {
  switch (f.type) {
    case xbase::FieldType::Numeric: {
      const xbase::Decimal d = t.num(f.name);
      // An overflowed number becomes a row of asterisks as wide as the field, so it does not pass
      // for a real value.
      if (d.is_overflow()) return std::string(std::size_t(f.length), '*');
      // A blank number is kept apart from a stored 0, so the noted text shows what stood there;
      // holds() treats the two as equal.
      if (xbase::trim(t.text(f.name)).empty()) return "";
      return d.to_string(f.decimals);
    }
    case xbase::FieldType::Date: {
      const xbase::Date d = t.date(f.name);
      return d.empty() ? "" : d.dbf();
    }
    default:
      return t.text(f.name);
  }
}

// Notes only the new values. What the ticket held before is filled in by commit, under the record
// lock.
void BookingChange::ticket(std::string table, std::uint32_t recno, long long cono,
                           FieldTexts after) {
  Part p;
  p.kind = Kind::Ticket;
  p.table = std::move(table);
  p.recno = recno;
  p.key = cono;
  p.after = std::move(after);
  parts_.push_back(std::move(p));
}

void BookingChange::book(std::string table, std::uint32_t recno, long long code,
                         xbase::Decimal ch, long long nuge) {
  // Bookings on the same row are merged because each part is checked against one final total.
  // Taking 6 off a CH of 30 and adding 7 becomes a single +1 with the total 31; as two parts, both
  // worked out from 30, they would expect 24 and 37, and neither is the end result.
  for (Part& p : parts_) {
    if (p.kind == Kind::Book && p.recno == recno && same_file(p.table, table)) {
      // One record cannot carry two schedule numbers, so the caller has mixed up its rows; this
      // stops before anything is written.
      if (p.key != code) throw Error("one schedule row named with two numbers", table);
      p.ch += ch;
      p.nuge += nuge;
      return;
    }
  }
  Part p;
  p.kind = Kind::Book;
  p.table = std::move(table);
  p.recno = recno;
  p.key = code;
  p.ch = ch;
  p.nuge = nuge;
  parts_.push_back(std::move(p));
}

// No record number is known yet. Whether the CODE is still free is decided in apply_append, under
// the header lock.
void BookingChange::append_unique(std::string table, long long code, FieldTexts fields) {
  Part p;
  p.kind = Kind::Append;
  p.table = std::move(table);
  p.key = code;
  p.after = std::move(fields);
  parts_.push_back(std::move(p));
}

std::string BookingChange::serialize() const {
  std::ostringstream o;
  // The number of parts goes first and END last, so a text that was cut off can be told from a
  // whole one.
  o << kMagic << ' ' << parts_.size() << '\n';
  auto texts = [&](const FieldTexts& f) {
    o << ' ' << f.size();
    for (const auto& [n, v] : f) o << ' ' << hex(n) << ' ' << hex(v);
  };
  for (const Part& p : parts_) {
    // Order and number of these words must match the reading in parse exactly, as no word carries
    // a name.
    o << (p.kind == Kind::Append ? 'A' : p.kind == Kind::Ticket ? 'T' : 'B') << ' '
      << (p.done ? 1 : 0) << ' ' << hex(p.table) << ' ' << p.recno << ' ' << p.key << ' '
      << p.ch.to_string(2) << ' ' << p.nuge << ' ' << p.ch_after.to_string(2) << ' '
      << p.nuge_after;
    texts(p.before);
    texts(p.after);
    o << '\n';
  }
  o << "END\n";
  return o.str();
}

std::optional<BookingChange> BookingChange::parse(const std::string& text) {
  std::istringstream in(text);
  std::string magic;
  std::size_t n = 0;
  // The limits on the number of parts, and below on the fields of each, keep a damaged count from
  // driving a huge loop.
  if (!(in >> magic >> n) || magic != kMagic || n > 100000) return std::nullopt;
  BookingChange out;
  auto texts = [&](FieldTexts& f) {
    std::size_t count = 0;
    if (!(in >> count) || count > 1000) return false;
    for (std::size_t j = 0; j < count; ++j) {
      std::string a, b;
      if (!(in >> a >> b)) return false;
      auto x = unhex(a), y = unhex(b);
      if (!x || !y) return false;
      f.emplace_back(*x, *y);
    }
    return true;
  };
  for (std::size_t i = 0; i < n; ++i) {
    std::string kind, table, ch, ch_after;
    int done = 0;
    Part p;
    if (!(in >> kind >> done >> table >> p.recno >> p.key >> ch >> p.nuge >> ch_after >>
          p.nuge_after)) {
      return std::nullopt;
    }
    if (kind == "A") {
      p.kind = Kind::Append;
    } else if (kind == "T") {
      p.kind = Kind::Ticket;
    } else if (kind == "B") {
      p.kind = Kind::Book;
    } else {
      return std::nullopt;
    }
    p.done = done == 1;
    auto t = unhex(table);
    auto c = xbase::Decimal::parse(ch), ca = xbase::Decimal::parse(ch_after);
    if (!t || !c || !ca || !texts(p.before) || !texts(p.after)) return std::nullopt;
    p.table = *t;
    p.ch = *c;
    p.ch_after = *ca;
    out.parts_.push_back(std::move(p));
  }
  std::string end;
  // A change is read whole or not at all: without END nothing is returned, even if every part
  // could be read.
  if (!(in >> end) || end != "END") return std::nullopt;
  return out;
}

void BookingChange::commit(Station& station, const std::function<void(int)>& after_write) {
  if (parts_.empty()) return;
  // Every ticket and row locked, dead stations' parts on them completed, and what stands there
  // read under the lock, before the journal says anything.
  std::vector<xbase::Lock> locks;
  // Held by pointer because a TableFor can be neither copied nor moved, which a growing vector
  // would ask of it.
  std::vector<std::unique_ptr<TableFor>> tables;
  for (Part& p : parts_) {
    // There is no record to lock yet; apply_append locks the header itself when the row is made.
    if (p.kind == Kind::Append) continue;
    tables.push_back(std::make_unique<TableFor>(station, p.table));
    xbase::Table& t = *tables.back()->t;
    // Settling comes with the lock and before the reading, so the totals worked out below already
    // contain what a dead station still owed this row.
    locks.push_back(lock_settled(station, t, p.recno));
    xbase::DeletedGuard all(station.session, true);
    t.go(p.recno);
    if (p.kind == Kind::Ticket) {
      // A wrong number stops the commit while there is no journal yet, so none of this change's
      // parts has been written and none will be recovered later.
      if (t.eof() || int_of(t, "CONO") != p.key) throw Error("the ticket changed", p.table);
      p.before.clear();
      for (const auto& [name, v] : p.after) {
        if (const xbase::FieldDef* f = field_def(t, name)) {
          p.before.emplace_back(name, field_text(t, *f));
        }
      }
    } else {
      if (t.eof() || t.num("CODE").is_overflow() || int_of(t, "CODE") != p.key) {
        throw Error("the schedule row changed", p.table);
      }
      // The expected totals go into the journal, and apply_book later recognises a finished
      // booking by them.
      p.ch_after = t.num("CH") + p.ch;
      p.nuge_after = int_of(t, "NUGE") + p.nuge;
    }
  }
  // The turning point: once the journal is there, an interrupted change is carried forward to its
  // end, not rolled back. It lies in the folder of the first part's table, where other stations
  // look for it.
  Journal journal = Journal::begin(day_journal_folder(station, parts_.front().table), kKind,
                                   serialize());
  // The test hook gets 0 when the journal is written, then 1, 2 and so on after each part, and -1
  // when the journal is gone.
  if (after_write) after_write(0);
  int n = 0;
  apply_parts(
      station, *this, [](Part&) { return true; }, after_write, n);
  journal.finish();
  if (after_write) after_write(-1);
}

fs::path day_journal_folder(Station& station, const std::string& table) {
  std::string path = table;
  if (path.empty()) {
    if (xbase::Table* t = station.areas.find(area::kTicket); t && t->is_open()) path = t->path();
  }
  if (path.empty()) return station.paths().resolve("imsi");
  // Two levels up from the table: for plant/data/day.dbf the folder is plant/imsi. An existing
  // folder is found whatever the case of its name; if there is none, the lower-case path is
  // returned without being created.
  const fs::path plant = fs::path(path).parent_path().parent_path();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(plant, ec)) {
    if (xbase::upper(e.path().filename().string()) == "IMSI" && e.is_directory(ec)) return e.path();
  }
  return plant / "imsi";
}

std::vector<fs::path> journal_folders(Station& station) {
  return folders_of(station, day_journal_folder(station));
}

xbase::Lock lock_settled(Station& station, xbase::Table& t, std::uint32_t recno) {
  // The lock must come first: under it no second station can complete the same part at the same
  // time. Code that changes a ticket or schedule row should lock it through here, or it may build
  // on a row that still lacks a dead station's booking.
  xbase::Lock lock = t.lock_record(recno);
  settle_on(station, t, recno);
  return lock;
}

bool recover_ticket_actions(Station& station) {
  bool found = false;
  // All journals are gathered before the first is worked on, so files are not removed from a
  // folder while it is still being searched.
  std::vector<Journal> dead;
  for (const fs::path& folder : journal_folders(station)) {
    for (Journal& j : orphan_journals(folder, kKind)) dead.push_back(std::move(j));
    // Journals of the former layout held the rows' values to write back, which would undo other
    // stations' work since: they are named in the day log and dropped.
    for (Journal& j : orphan_journals(folder, "CARDISP")) {
      found = true;
      log(station, "송장 처리 기록 버림 (" + j.path().filename().string() + ")");
      j.finish();
    }
  }
  for (Journal& j : dead) {
    found = true;
    std::optional<BookingChange> change = BookingChange::parse(j.text());
    // An unreadable journal is logged and dropped, since keeping it would only bring the same
    // failure at each start.
    if (!change) {
      log(station, "송장 처리 기록 읽을수 없음 (" + j.path().filename().string() + ")");
      j.finish();
      continue;
    }
    bool left = false;
    int n = 0;
    {
      FewTries few(station.session);
      for (Kind k : {Kind::Append, Kind::Ticket, Kind::Book}) {
        // A ticket never names a row that is not there yet.
        if (k == Kind::Ticket && left) break;
        for (Part& p : change->parts()) {
          if (p.kind != k || p.done) continue;
          try {
            // Each part is applied by itself, so a locked row holds up only that part and not the
            // others of its kind. It is picked by its address, which works because the parts
            // change in place and the list does not grow.
            apply_parts(
                station, *change, [&](Part& q) { return &q == &p; }, {}, n);
          } catch (const xbase::Error& e) {
            // Only a locked row is expected here; other table errors end the recovery and go up to
            // the caller.
            if (e.kind() != xbase::Error::Kind::Locked) throw;
            left = true;  // its holder completes it as it takes the row
          }
        }
      }
    }
    if (left) {
      // The flags of the finished parts are saved, so whoever completes the rest does not apply
      // them again.
      j.rewrite(change->serialize());
      log(station, "송장 처리 일부 복구: 다른 스테이션이 사용 중");
    } else {
      j.finish();
      log(station, "송장 처리 복구");
    }
  }
  return found;
}

}  // namespace keld::records
