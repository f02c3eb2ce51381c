/*
 * Moves a delivered load onto another order by issuing a second ticket for it, then marks the
 * first ticket as returned. return_ticket fills the dialog from the working copy, and
 * return_reissue does the work in a fixed order: checks, journal, return slot, issue, mark,
 * journal removed. The journal text carries enough of the new load to recognise its ticket later.
 * recover_return_reissue uses it after a crash to decide whether the old ticket still has to be
 * marked. Both routes end in TicketActions::mark_returned, and the old ticket is touched nowhere
 * else.
 */
#include "plantlink/return_reissue.h"


#include <filesystem>
#include <sstream>

#include "core/areas.h"
#include "core/console_interface.h"
#include "core/day_log.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/station.h"
#include "plantlink/queues.h"
#include "plantlink/ticket_issue.h"
#include "records/ticket_actions.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::plantlink {

namespace fs = std::filesystem;

namespace {

QString box(const std::string& cp949) { return QString::fromStdString(xbase::utf8(cp949)); }

constexpr const char* kKind = "HOYCAR";

// What the journal promises: the old ticket, and the new load by which its ticket is recognised.
struct Journal {
  // Record number of the old ticket in the ticket table; cono is kept beside it so that recovery
  // can tell that the record still holds the same ticket.
  std::uint32_t so_pos = 0;
  long long cono = 0;
  // Number of ticket records before the issue. With 120 here, only record 121 and later can be the
  // new ticket.
  std::uint32_t count_before = 0;
  long long target = 0;
  std::string cno, bno;
  std::string lube;
};

// The journal is read back word by word, so a value that is empty or holds blanks would shift the
// words after it. The leading x keeps the word present: "A1" becomes "x4131" and an empty value
// becomes "x".
std::string hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out = "x";
  for (unsigned char c : s) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

// Reverses hex. A valid word has an odd length, the x plus two digits for each byte, which is also
// what keeps s[i + 1] inside the string. Lower-case digits are refused because hex writes
// capitals.
bool unhex(const std::string& s, std::string& out) {
  if (s.empty() || s[0] != 'x' || s.size() % 2 == 0) return false;
  out.clear();
  for (std::size_t i = 1; i < s.size(); i += 2) {
    int v = 0;
    for (char c : {s[i], s[i + 1]}) {
      v *= 16;
      if (c >= '0' && c <= '9') {
        v += c - '0';
      } else if (c >= 'A' && c <= 'F') {
        v += c - 'A' + 10;
      } else {
        return false;
      }
    }
    out.push_back(char(v));
  }
  return true;
}

std::string journal_text(const Journal& j) {
  std::ostringstream o;
  o << "KELDHOY1 " << j.so_pos << ' ' << j.cono << ' ' << j.count_before << ' ' << j.target << ' '
    << hex(j.cno) << ' ' << hex(j.bno) << ' ' << hex(j.lube) << " END\n";
  return o.str();
}

// A text cut short lacks the closing END and is refused, so recovery does not act on half a
// record. The numbers may already be stored in j when this returns false; use j only after true.
bool parse_journal(const std::string& text, Journal& j) {
  std::istringstream in(text);
  std::string magic, cno, bno, lube, end;
  if (!(in >> magic >> j.so_pos >> j.cono >> j.count_before >> j.target >> cno >> bno >> lube >>
        end))
    return false;
  return magic == "KELDHOY1" && end == "END" && unhex(cno, j.cno) && unhex(bno, j.bno) &&
         unhex(lube, j.lube);
}

// The new ticket of the journal: issued after it was written, for the target order, truck, unit
// digit and volume of the load.
bool new_ticket_there(Station& station, const Journal& j) {
  // The old ticket can agree in truck, digit and volume, so the record number limit does the real
  // separating. The character fields are compared trimmed, and LUBE as a number, so padding does
  // not matter. A volume that cannot be parsed counts as no new ticket.
  xbase::Table& so = station.areas.at(area::kTicket);
  const auto lube = xbase::Decimal::parse(j.lube);
  if (!lube) return false;
  bool found = false;
  xbase::DeletedGuard all(station.session, true);
  so.scan([&](const xbase::Table& r) {
    if (r.recno() <= j.count_before || found) return;
    found = r.integer("CODE") == j.target && xbase::trim(r.text("CNO")) == xbase::trim(j.cno) &&
            xbase::trim(r.text("BNO")) == xbase::trim(j.bno) && r.num("LUBE") == *lube;
  });
  return found;
}

}  // namespace

// Without a current row in the working copy the result keeps its defaults, so so_pos 0 tells the
// caller that there is no ticket to show.
ReturnTicket return_ticket(Station& station) {
  ReturnTicket t;
  xbase::Table* copy = station.areas.find(area::kTicketCopy);
  if (!copy || copy->eof()) return t;
  t.so_pos = copy->recno();
  t.code = QString::number(copy->integer("CODE"));
  t.saho = box(xbase::trim(copy->text("SAHO")));
  t.hyun = box(xbase::trim(copy->text("HYUN")));
  t.bcode = box(xbase::trim(copy->text("BCODE")));
  t.bhap = box(xbase::trim(copy->text("BHAP")));
  t.lube = QString::fromStdString(copy->num("LUBE").to_string(2));
  t.cno = box(xbase::trim(copy->text("CNO")));
  t.name = box(xbase::trim(copy->text("NAME")));
  t.time = box(xbase::trim(copy->text("TIME")));
  t.bno = box(xbase::trim(copy->text("BNO")));
  return t;
}

// A text that is not all digits, or has ten or more, counts as 0. The C++ remainder takes the sign
// of the dividend, so it is lifted into 0..1 first: "3" gives 2 % 2 = 0 and unit 1, while a blank
// gives -1 % 2 = -1, lifted to 1, and unit 2.
int return_unit(const std::string& digit_text) {
  const std::string t = xbase::trim(digit_text);
  long long d = 0;
  if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos && t.size() < 10) {
    d = std::stoll(t);
  }
  long long m = (d - 1) % 2;
  if (m < 0) m += 2;
  return m + 1 == 1 ? 1 : 2;
}

namespace {

// The order the load goes back to: one or two digits, 0 when the box holds anything else.
long long return_target(const std::string& typed) {
  // "7" and "07" both give 7, while "123" and "1a" give 0. An entry of "0" gives 0 as well, and
  // the caller refuses 0 without looking for a schedule row.
  const std::string text = xbase::trim(typed);
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
      text.size() <= 2) {
    return std::stoll(text);
  }
  return 0;
}

// True means that the clerk has been told and nothing may be written. It must run before the
// journal is begun, since a refusal here has nothing to undo.
bool unit_refused(Station& station, int unit, const std::string& bno) {
  if (unit == 2 && station.state.station_config.units() == 1) {
    // A plant of one unit has no unit-2 ticket to issue: an even digit is a slip of the key.
    station.dialogs().ok("회차발행",
                         QString::fromUtf8(kNoSecondUnit) + " (" + QString::fromStdString(bno) + ")",
                         Dialogs::Icon::Exclamation);
    return true;
  }
  if (unit == 2 && station.areas.find(area::kQueue2) == nullptr) {
    station.status().set_text8("2 호기 송장 발행실패.   확인요.");
    return true;
  }
  return false;
}

// The returned load on the unit's return slot, on the new order's row.
void put_on_return_slot(Station& station, int unit, std::uint32_t target_row,
                        const xbase::Assignments& load) {
  // The slot is a record number, so a shorter queue is first extended until that record exists.
  // The load is written last, so its own volume, truck and time are what the slot ends with.
  xbase::Table& q = queue_table(station, unit);
  while (q.reccount() < std::uint32_t(kReturnSlot)) q.append_blank();
  clear_slot(station, unit, kReturnSlot);
  keld_ip(station, target_row, kReturnSlot);
  write_slot(station, unit, kReturnSlot, load);
}

}  // namespace

ReturnOutcome return_reissue(Station& station, const ReturnInput& in, const ReturnOptions& opt) {
  auto step = [&](int k) {
    if (opt.after_step) opt.after_step(k);
  };
  xbase::Table* copy = station.areas.find(area::kTicketCopy);
  if (!copy || copy->eof()) return ReturnOutcome::Refused;
  const std::uint32_t so_pos = copy->recno();
  station.state.picker_protocol.SO_POS = so_pos;

  records::TicketActionHooks hooks;
  // The recount is left to the end of return_reissue, where it runs once for the issue and the
  // mark together and can be switched off by the options.
  hooks.recount = false;
  hooks.after_write = [&](int k) { step(20 + k); };
  records::TicketActions actions(station, hooks);
  // The working copy may be older than the day's table, so the ticket is checked again before its
  // record is used.
  if (actions.check_live(so_pos) != records::ActionResult::Done) return ReturnOutcome::Refused;

  const long long target = return_target(in.target);
  const std::uint32_t target_row = target ? actions.schedule_row_of(target) : 0;
  if (target_row == 0) {
    station.status().set_text8(QString::fromUtf8(records::kNoScheduleRow));
    return ReturnOutcome::Refused;
  }

  // The load as the day's ticket holds it.
  xbase::Table& so = station.areas.at(area::kTicket);
  so.go(so_pos);
  // The values are copied out now because the issue that follows works on the ticket table and
  // need not leave it on this record.
  const xbase::Decimal lube = so.num("LUBE");
  const std::string cno = so.text("CNO"), name = so.text("NAME");
  const std::string bno = xbase::left(xbase::trim(in.bno), 1);
  const int unit = return_unit(in.bno);
  if (unit_refused(station, unit, bno)) return ReturnOutcome::Refused;

  Journal j;
  j.so_pos = so_pos;
  j.cono = so.integer("CONO");
  j.count_before = so.reccount();
  j.target = target;
  j.cno = cno;
  j.bno = bno;
  j.lube = lube.to_string(2);
  // From here a crash leaves a trace. The count in the text was taken before the issue, so the
  // journal must be written before the new ticket is.
  keld::Journal journal =
      keld::Journal::begin(records::day_journal_folder(station, so.path()), kKind, journal_text(j));
  step(1);

  select_unit(station.state.unit_state, unit);
  xbase::Table& q = queue_table(station, unit);
  const std::uint32_t remembered = q.recno();
  // The slot the clerk works on comes back once slot 6 has served: a mortar or a returned
  // quantity typed next belongs to a queued load, and slot 6 takes neither.
  int& current = current_slot(station.state.unit_state, unit);
  // A stored slot outside the normal queue rows, such as the return slot itself, falls back to
  // slot 1.
  const int clerk_slot = current >= 1 && current <= kQueueRows ? current : 1;
  put_on_return_slot(station, unit, target_row, {{"LUBE", lube},
                                                 {"S_LUBE", lube},
                                                 {"CNO", cno},
                                                 {"NAME", name},
                                                 {"TIME", in.time},
                                                 {"BNO", bno}});
  current = kReturnSlot;
  set_printed(station, unit, kReturnSlot, false);
  step(2);

  IssueOptions io;
  io.recount = false;
  io.after_step = [&](IssueStep s) { step(10 + int(s)); };
  const IssueOutcome issued = issue_ticket(station, unit, kReturnSlot, io);
  // Restored before the outcome is looked at, so the success and the failure path both give the
  // clerk's slot back.
  current = clerk_slot;
  if (issued != IssueOutcome::Issued) {
    // The old ticket stays as it was: no load is left on no order.
    journal.finish();
    q.go(remembered);
    return ReturnOutcome::IssueFailed;
  }
  // The mark comes before the journal is removed. In the other order a crash between the two would
  // leave both tickets booked, with nothing for the next start to find.
  actions.mark_returned(so_pos);
  journal.finish();
  step(30);

  station.status().set_text8(QString::number(unit) + " 호기 송장인쇄");
  if (opt.recount) {
    if (ConsoleInterface* c = station.console()) {
      c->tot_yejung();
      c->refresh_trips();
    }
  }
  q.go(remembered);
  if (ConsoleInterface* c = station.console()) c->refresh_queue(unit);
  return ReturnOutcome::Issued;
}

bool recover_return_reissue(Station& station) {
  bool found = false;
  std::vector<keld::Journal> dead;
  for (const fs::path& folder : records::journal_folders(station)) {
    // The journals of all folders are gathered first and moved into one list, which owns them
    // until each is finished below.
    for (keld::Journal& held : orphan_journals(folder, kKind)) dead.push_back(std::move(held));
  }
  for (keld::Journal& held : dead) {
    found = true;
    Journal j;
    // An unreadable journal, or one without its new ticket, changes no ticket: the old one simply
    // stays booked.
    if (parse_journal(held.text(), j) && new_ticket_there(station, j)) {
      records::TicketActions actions(station, {{}, {}, false});
      xbase::Table& so = station.areas.at(area::kTicket);
      // The ticket's own state, under its lock, tells whether it was marked: mark_returned
      // refuses nothing here, it only finds it off its row already.
      so.go(j.so_pos);
      // The record number alone is not enough, so the ticket number must agree too. A ticket no
      // longer booked was already marked before the crash and is left alone.
      if (!so.eof() && so.integer("CONO") == j.cono &&
          records::booked(int(so.integer("CHEK")), so.text("CHEK_CONT"))) {
        actions.mark_returned(j.so_pos, false);
        editlog(station, xbase::cp949("송장 " + std::to_string(j.cono) + " 회차 복구"));
      }
    }
    // Finished on every path, whether repaired or dropped, so the next start does not meet the
    // same journal again.
    held.finish();
  }
  return found;
}

}  // namespace keld::plantlink
