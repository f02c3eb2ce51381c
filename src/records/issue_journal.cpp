/*
 * Turns an issue journal into one line of space-separated text, reads it back, and uses it to
 * finish the schedule booking it promises. Text fields travel as hex, so blanks or line breaks in
 * them cannot upset the splitting. The parser refuses a journal whose volume, NUGE or CH is no
 * decimal, and complete_issue_booking relies on that: it dereferences those parses unchecked.
 */
#include "records/issue_journal.h"

#include <sstream>
#include <vector>

#include "core/error.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::records {

namespace {

constexpr const char* kMagic = "KELDJNL3";
// Journals of stations that took no load out of the queue within the issue: read as shift 0.
constexpr const char* kMagicNoShift = "KELDJNL2";

// Two digits per byte after the x: "1A" becomes "x3141" and an empty string becomes "x".
std::string hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out = "x";  // never empty, so the fields always split
  for (unsigned char c : s) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

std::optional<std::string> unhex(const std::string& s) {
  // The x plus whole pairs always makes an odd length, so an even one means a digit was lost.
  if (s.empty() || s[0] != 'x' || s.size() % 2 != 1) return std::nullopt;
  std::string out;
  auto v = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 1; i < s.size(); i += 2) {
    int a = v(s[i]), b = v(s[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    out.push_back(char(a * 16 + b));
  }
  return out;
}

}  // namespace

std::string issue_journal_kind(int unit) { return "ISSUE" + std::to_string(unit); }

std::string issue_journal_text(const IssueJournal& j) {
  std::ostringstream o;
  o << kMagic << ' ' << j.unit << ' ' << j.slot << ' ' << j.phase << ' ' << j.cono << ' '
    << j.ticket_recno << ' ' << j.schedule_recno << ' ' << j.code << ' ' << j.print_mode << ' '
    << j.shift;
  // The parser reads the fields back by position, so its list must keep this order. The queue rows
  // stay last because the older format ends before them.
  for (const std::string* t : {&j.tickets, &j.schedule, &j.f_time, &j.f_carno, &j.volume, &j.nuge,
                               &j.ch, &j.previous_truck, &j.queue_rows}) {
    o << ' ' << hex(*t);
  }
  o << " END\n";
  return o.str();
}

std::optional<IssueJournal> parse_issue_journal(const std::string& text) {
  std::istringstream in(text);
  std::string magic, end;
  IssueJournal j;
  if (!(in >> magic >> j.unit >> j.slot >> j.phase >> j.cono >> j.ticket_recno >>
        j.schedule_recno >> j.code >> j.print_mode) ||
      (magic != kMagic && magic != kMagicNoShift)) {
    return std::nullopt;
  }
  // For the older format, shift and queue_rows keep their defaults, 0 and empty.
  const bool with_shift = magic == kMagic;
  if (with_shift && !(in >> j.shift)) return std::nullopt;
  std::vector<std::string*> texts{&j.tickets, &j.schedule, &j.f_time, &j.f_carno,
                                  &j.volume,  &j.nuge,     &j.ch,     &j.previous_truck};
  if (with_shift) texts.push_back(&j.queue_rows);
  for (std::string* t : texts) {
    std::string h;
    if (!(in >> h)) return std::nullopt;
    const auto v = unhex(h);
    if (!v) return std::nullopt;
    *t = *v;
  }
  // Without the end mark, text cut between two hex pairs of the last field would still parse.
  if (!(in >> end) || end != "END") return std::nullopt;
  if (!xbase::Decimal::parse(j.volume) || !xbase::Decimal::parse(j.nuge) ||
      !xbase::Decimal::parse(j.ch)) {
    return std::nullopt;
  }
  return j;
}

bool issue_ticket_there(xbase::Table& so, const IssueJournal& j) {
  // Record numbers start at 1, and a file shorter than the recorded number cannot hold the ticket.
  if (so.reccount() < j.ticket_recno || j.ticket_recno == 0) return false;
  so.go(j.ticket_recno);
  const xbase::Decimal c = so.num("CONO"), code = so.num("CODE");
  return !c.is_overflow() && c.to_int() == j.cono && !code.is_overflow() &&
         code.to_int() == j.code && so.text("CNO") == xbase::pad(j.f_carno, 4);
}

void complete_issue_booking(const IssueJournal& j, xbase::Table& y, xbase::Table& so) {
  y.go(j.schedule_recno);
  if (y.eof()) throw Error("the schedule row of an issue is gone", j.schedule);
  const xbase::Decimal code = y.num("CODE");
  // The row was renumbered since: it is another order's now and takes nothing of this ticket.
  if (code.is_overflow() || code.to_int() != j.code) return;
  // With volume 6, a row at NUGE 3, CH 18 and YE 60 becomes 4, 24 and JAN 36. If the journal holds
  // 4 and 24 and the truck matches, a second call returns here instead of counting the ticket
  // twice.
  const xbase::Decimal nuge_now = y.num("NUGE"), ch_now = y.num("CH");
  const bool booked = nuge_now == *xbase::Decimal::parse(j.nuge) &&
                      ch_now == *xbase::Decimal::parse(j.ch) &&
                      xbase::trim(y.text("F_CARNO")) == xbase::trim(j.f_carno);
  if (booked) return;
  const xbase::Decimal ch = ch_now + *xbase::Decimal::parse(j.volume);
  xbase::Assignments a{
      {"NUGE", nuge_now + xbase::Decimal::from_int(1)}, {"CH", ch}, {"JAN", y.num("YE") - ch}};
  bool last = true;
  // A higher CONO on the same order means a later ticket, whose time and truck must not be
  // overwritten. This ticket's own row does not count, as its number is equal.
  so.scan([&](const xbase::Table& r) {
    const xbase::Decimal c = r.num("CODE"), n = r.num("CONO");
    if (!c.is_overflow() && c.to_int() == j.code && !n.is_overflow() && n.to_int() > j.cono)
      last = false;
  });
  if (last) {
    a.emplace_back("F_TIME", j.f_time);
    a.emplace_back("F_CARNO", j.f_carno);
  }
  y.replace(a);
}

}  // namespace keld::records
