/*
 * Carries out the clerk's actions on an issued ticket and keeps the ticket, its order's schedule
 * row and the day copy in agreement. An action locks and reads the ticket, refuses by its status,
 * gathers its changes in one BookingChange, commits, and only then repeats the status in the copy.
 * Tickets are addressed by record number, which the copy shares with the day table. A correction
 * has two halves: the first marks the ticket and fills a one-row buffer, the second books the
 * edited buffer back. Where both are locked, the ticket's lock is taken before the schedule row's.
 */
#include "records/ticket_actions.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/areas.h"
#include "core/console_interface.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/station.h"
#include "core/tell_once.h"
#include "core/temp_files.h"
#include "records/mdesign_sets.h"
#include "reports/layout.h"
#include "reports/text_ticket.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::records {

const char* const kDeadTicket = "삭제되거나 회차된 송장은 처리할 수 없습니다.";
const char* const kOtherTicket = "송장 번호가 맞지 않습니다. 송장관리를 다시 여십시오.";
const char* const kNoScheduleRow = "예정 번호를 찾을수 없습니다. !!!";

namespace {

constexpr const char* kTitle = "송장관리";

// The literals here are UTF-8 and the tables hold code page 949, so a Korean text must pass
// through this before it is stored in a field or compared with one.
std::string cp(const char* utf8) { return xbase::cp949(utf8); }

// A number that cannot be read counts as 0, the same as a stored 0. Where that difference matters,
// as in schedule_row_of and design_extract, the caller tests is_overflow itself.
long long int_of(const xbase::Table& t, std::string_view field) {
  const xbase::Decimal d = t.num(field);
  return d.is_overflow() ? 0 : d.to_int();
}

std::string money(const xbase::Decimal& d) { return d.to_string(2); }

// The number and its text are written as a pair because booked() needs both to judge a kReturned
// ticket.
FieldTexts status_fields(int chek, const std::string& text_cp949) {
  return {{"CHEK", std::to_string(chek)}, {"CHEK_CONT", text_cp949}};
}

// The like-named fields of the current rows of `from` and `to`, as texts, leaving out `skip`.
FieldTexts like_named(const xbase::Table& from, const xbase::Table& to,
                      std::initializer_list<const char*> skip) {
  FieldTexts out;
  for (const auto& f : from.fields()) {
    if (!to.has_field(f.name)) continue;
    if (std::any_of(skip.begin(), skip.end(), [&](const char* s) { return f.name == s; })) continue;
    const std::string v = field_text(from, f);
    // A numeric stored as asterisks is left out, so the target does not receive a text that is no
    // number.
    if (f.type == xbase::FieldType::Numeric && !v.empty() && v[0] == '*') continue;
    out.emplace_back(f.name, v);
  }
  return out;
}

// Puts a table's record pointer back when an action is done, so the grids over it stay put.
struct KeepPlace {
  xbase::Table& t;
  // Not const on purpose of use: write_back changes it so that the schedule ends on the booked row
  // instead of the one it started from.
  std::uint32_t recno;
  explicit KeepPlace(xbase::Table& table) : t(table), recno(table.recno()) {}
  ~KeepPlace() { t.go(recno); }
  KeepPlace(const KeepPlace&) = delete;
  KeepPlace& operator=(const KeepPlace&) = delete;
};

// Overwrites the entry of that name where there is one, so a value copied by like_named is
// replaced and the list does not carry two values for the same field.
void set_field(FieldTexts& f, const std::string& name, const std::string& value) {
  for (auto& [n, v] : f) {
    if (n == name) {
      v = value;
      return;
    }
  }
  f.emplace_back(name, value);
}

// The CNO of the last of `code`'s live tickets with a NUGE1 below `nuge1`, in NUGE1 order.
std::string previous_by_count(xbase::Table& day, long long code, long long nuge1) {
  std::vector<std::pair<long long, std::string>> before;
  day.scan([&](const xbase::Table& r) {
    const long long n = int_of(r, "NUGE1");
    if (int_of(r, "CODE") == code && int_of(r, "CHEK") != chek::kDeleted && n < nuge1) {
      before.emplace_back(n, r.text("CNO"));
    }
  });
  // The sort is stable, so among equal counts the row scanned last wins: counts 3 (truck A), 4 (B)
  // and 4 (C) below a limit of 5 give C.
  std::stable_sort(before.begin(), before.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return before.empty() ? std::string() : before.back().second;
}

}  // namespace

// Whether the ticket's volume counts on its schedule row. kReturned alone does not decide it: with
// the text "회차" the ticket is off the row, with "탕수" it is still on it. Other statuses, except
// kDeleted, are on the row. The actions that change the booking rely on this answer to avoid
// booking a ticket off twice.
bool booked(int chek, std::string_view chek_cont) {
  if (chek == chek::kDeleted) return false;
  return chek != chek::kReturned || xbase::trim(chek_cont) == cp("탕수");
}

// Goes by the number alone, so a kReturned ticket whose stored text is "탕수" still gives "회차" here.
// A status not listed, kNormal among them, gives an empty string.
const char* chek_text(int chek) {
  switch (chek) {
    case chek::kDeleted:
      return "삭제";
    case chek::kReissued:
      return "재발";
    case chek::kCorrected:
      return "수정";
    case chek::kUnitChanged:
      return "호기";
    case chek::kReturned:
      return "회차";
    case chek::kTangsu:
      return "탕수";
    default:
      return "";
  }
}

// An empty string means that the key has no question. del_input takes that as a key to ignore, so
// a new action key needs its question here before it can do anything.
const char* ticket_question(int key) {
  switch (key) {
    case ticket_key::kDelete:
      return "삭제 하시겠습니까?";
    case ticket_key::kRestore:
      return "복구 하시겠습니까?";
    case ticket_key::kReturnLoad:
      return "회차발행 하시겠습니까?";
    case ticket_key::kReissue:
      return "재발행 하시겠습니까?";
    case ticket_key::kCorrect:
      return "수정발행 하시겠습니까?";
    case ticket_key::kUnitChange:
      return "호기 수정 하시겠습니까?";
    case ticket_key::kTangsu:
      return "탕수 수정 하시겠습니까?";
    default:
      return "";
  }
}

// What the ticket's row said once its lock was held. The lock lives in the same object, so the
// values and the right to act on them end together unless an action releases the lock earlier,
// after its commit.
struct TicketActions::Ticket {
  std::uint32_t recno = 0;
  long long cono = 0, code = 0;
  int chek = 0;
  std::string chek_cont;
  bool on_row() const { return booked(chek, chek_cont); }
  // Off the row through a return, not through a deletion. remove and restore need the distinction:
  // both refuse a returned ticket, while a deleted one is Unchanged for the first and the very
  // case of the second.
  bool returned() const { return chek == chek::kReturned && on_row() == false; }
  xbase::Decimal lube;
  bool lube_unreadable = false;  // stored as asterisks or letters: lube counts 0
  std::string bno, cno;
  xbase::Lock lock;  // held while the action computes and writes
};

TicketActions::TicketActions(Station& station, TicketActionHooks hooks)
    : station_(station), hooks_(std::move(hooks)) {}

// Rebuilds the copy row for row, deleted tickets included, so that record number n is the same
// ticket in both tables. read_ticket and write_copy reach the copy's row by the day table's number
// and depend on this.
void TicketActions::refill_copy() {
  xbase::Table& day = station_.areas.at(area::kTicket);
  const std::string path = station_.resolve_table("SODBF\\IM_SONG");
  station_.areas.close(area::kTicketCopy);
  // Opened exclusively first, as ever: another station's form holding the copy refuses the
  // refill. The copy is then written whole under a temporary name and renamed into place, so a
  // crash part way leaves the last copy whole rather than a torn file.
  xbase::Table& held =
      station_.areas.open(area::kTicketCopy, path, "IM_SONG", xbase::Mode::Exclusive);
  // Taken by value: `held` belongs to the area, which is closed before the new copy is opened.
  const xbase::Structure fields = held.fields();
  xbase::CreateOptions options;
  options.code_page = held.code_page();
  // Raw records can be moved as bytes only when names, types, lengths and decimals agree field by
  // field and in the same order. One difference and the rows are carried over by field name
  // instead.
  const bool same = fields.size() == day.fields().size() &&
                    std::equal(fields.begin(), fields.end(), day.fields().begin(),
                               [](const xbase::FieldDef& a, const xbase::FieldDef& b) {
                                 return a.name == b.name && a.type == b.type &&
                                        a.length == b.length && a.decimals == b.decimals;
                               });
  const std::uint32_t saved = day.recno();
  write_whole(path, [&](const std::filesystem::path& temp) {
    xbase::Table::create(temp.string(), fields, options);
    xbase::Table copy = xbase::Table::open(station_.session, temp.string(), xbase::Mode::Exclusive);
    // Raw rows are gathered here and appended in one go after the loop; it stays empty when the
    // structures differ.
    std::string block;
    const std::uint32_t n = day.reccount();
    for (std::uint32_t r = 1; r <= n; ++r) {
      day.go(r);
      if (day.eof()) break;
      if (same) {
        // The raw record brings its deletion flag with it. The other branch copies fields only and
        // therefore has to repeat the deletion itself.
        block += day.raw_record();
      } else {
        FieldTexts f = like_named(day, copy, {});
        xbase::Assignments a;
        for (auto& [k, v] : f) a.emplace_back(k, v);
        copy.append(a);
        if (day.deleted()) copy.delete_();
      }
    }
    if (!block.empty()) copy.append_rows(block);
    // The old copy is let go only after the new one is filled, yet before write_whole puts the new
    // file in its place: on Windows a file still held open can block the rename.
    station_.areas.close(area::kTicketCopy);
  });
  day.go(saved);
  xbase::Table& copy =
      station_.areas.open(area::kTicketCopy, path, "IM_SONG", xbase::Mode::Exclusive);
  copy.go_top();
}

// Returns Refused so that an action can show its message and leave in one statement.
ActionResult TicketActions::refuse(const char* message) {
  station_.dialogs().ok(kTitle, QString::fromUtf8(message), Dialogs::Icon::Exclamation);
  return ActionResult::Refused;
}

// An action that books the ticket's volume on or off its schedule row cannot do so with a volume
// that cannot be read: it says so, naming the field.
ActionResult TicketActions::refuse_unreadable(std::uint32_t so_pos) {
  const QString text = unreadable_text(station_, station_.areas.at(area::kTicket).path(), so_pos,
                                       "LUBE") +
                       QString::fromUtf8(". 출하량을 예정에 반영하는 처리는 할 수 없습니다.");
  station_.dialogs().ok(kTitle, text, Dialogs::Icon::Exclamation);
  return ActionResult::Refused;
}

// Locks the ticket at so_pos and then reads it. The result is empty for position 0, for one past
// the last record, and, when with_copy is set, for a copy whose row at that position bears another
// CONO; the last case means the copy no longer matches the day table. The actions report all of
// these as kOtherTicket.
std::optional<TicketActions::Ticket> TicketActions::read_ticket(std::uint32_t so_pos,
                                                                bool with_copy) {
  xbase::Table& day = station_.areas.at(area::kTicket);
  // Deleted rows must be reachable too, since positions count every record.
  xbase::DeletedGuard all(station_.session, true);
  if (so_pos == 0 || so_pos > day.reccount()) return std::nullopt;
  Ticket t;
  // The lock comes before the read. Read the other way round, the status could change between the
  // two and the action would decide on an old one.
  t.lock = lock_settled(station_, day, so_pos);
  day.go(so_pos);
  if (day.eof()) return std::nullopt;
  t.recno = so_pos;
  t.cono = int_of(day, "CONO");
  t.code = int_of(day, "CODE");
  t.chek = int(int_of(day, "CHEK"));
  t.chek_cont = day.text("CHEK_CONT");
  t.lube = day.num("LUBE");
  // An unreadable volume is kept as 0 with a flag rather than refused here, because an action that
  // only changes the status can go on without it. remove, restore, mark_returned and check_live
  // refuse on the flag.
  if (t.lube.is_overflow()) {
    t.lube = xbase::Decimal();
    t.lube_unreadable = true;
  }
  t.bno = day.text("BNO");
  t.cno = day.text("CNO");
  if (with_copy) {
    xbase::Table* copy = station_.areas.find(area::kTicketCopy);
    if (!copy) return std::nullopt;
    const std::uint32_t saved = copy->recno();
    copy->go(so_pos);
    // An empty CONO reads as 0 and would match a ticket numbered 0, so the text itself must not be
    // blank.
    const bool same =
        !copy->eof() && int_of(*copy, "CONO") == t.cono && !xbase::trim(copy->text("CONO")).empty();
    // The pointer goes back before the comparison is acted on, so a mismatch does not move the
    // copy either.
    copy->go(saved);
    if (!same) return std::nullopt;
  }
  return t;
}

// The first row with this code that is not deleted, or 0 when there is none. The row is not locked
// here; a caller that books on it locks it afterwards.
std::uint32_t TicketActions::schedule_row_of(long long code) {
  xbase::Table& y = station_.areas.at(area::kSchedule);
  std::uint32_t found = 0;
  xbase::DeletedGuard hidden(station_.session, false);
  y.scan([&](const xbase::Table& r) {
    // An unreadable CODE comes out of int_of as 0 and would be taken for the row of code 0 without
    // the overflow test.
    if (found == 0 && !r.num("CODE").is_overflow() && int_of(r, "CODE") == code) found = r.recno();
  });
  return found;
}

// Follows the day table after a commit and is no part of it. A copy that is not open, or has no
// such row, is passed over: the day table is the record, and refill_copy rebuilds the copy from
// it.
void TicketActions::write_copy(std::uint32_t so_pos, const FieldTexts& fields) {
  xbase::Table* copy = station_.areas.find(area::kTicketCopy);
  if (!copy) return;
  const std::uint32_t saved = copy->recno();
  copy->go(so_pos);
  if (!copy->eof()) {
    xbase::Assignments a;
    for (const auto& [k, v] : fields) a.emplace_back(k, v);
    copy->replace(a);
  }
  copy->go(saved);
}

// Does nothing when the hooks ask for no recount or the station has no console, so the actions can
// call it without testing either.
void TicketActions::recount() {
  if (!hooks_.recount) return;
  if (ConsoleInterface* c = station_.console()) c->tot_yejung();
}

void TicketActions::refresh_queues() {
  if (ConsoleInterface* c = station_.console()) c->refresh_queue(1);
}

// Runs one key of the ticket window: asks, takes the copy's current row, acts, refreshes the
// queues and answers which window the caller opens next. A refused action has already shown its
// own message, so it ends in FollowUp::None like a finished one.
FollowUp TicketActions::del_input(int key) {
  const char* q = ticket_question(key);
  // This key has no question and needs no ticket, so it is handled before the empty-question test,
  // which would drop it.
  if (key == ticket_key::kWaterTrucks) {
    refresh_queues();
    return FollowUp::WaterRegister;
  }
  if (*q == 0) return FollowUp::None;
  if (!station_.dialogs().yes_no("아니오 예", QString::fromUtf8(q), Dialogs::Icon::Question)) {
    return FollowUp::None;
  }
  xbase::Table* copy = station_.areas.find(area::kTicketCopy);
  if (!copy || copy->eof()) return FollowUp::None;
  // The copy's record number serves directly as the ticket's position in the day table;
  // read_ticket checks the pair by CONO before an action uses it.
  const std::uint32_t so_pos = copy->recno();
  station_.state.picker_protocol.SO_POS = so_pos;
  switch (key) {
    case ticket_key::kDelete:
      remove(so_pos);
      break;
    case ticket_key::kRestore:
      restore(so_pos);
      break;
    case ticket_key::kReturnLoad:
      // Only a check before the dialog opens; nothing is marked yet. The lock is gone again when
      // check_live returns, so mark_returned repeats the same tests when it does the work.
      if (check_live(so_pos) != ActionResult::Done) return FollowUp::None;
      station_.state.issue_modes.수정발행 = 0;
      station_.state.issue_modes.임의발행 = 0;
      return FollowUp::ReturnDialog;
    case ticket_key::kReissue:
      reissue(so_pos);
      break;
    case ticket_key::kCorrect:
      // The editor opens only when the ticket was marked and the buffer filled. A refusal leaves
      // the switch and takes the common refresh below.
      if (start_correction(so_pos) == ActionResult::Done) {
        refresh_queues();
        return FollowUp::Editor;
      }
      break;
    case ticket_key::kUnitChange:
      change_unit(so_pos);
      break;
    case ticket_key::kTangsu:
      mark_tangsu(so_pos);
      break;
    default:
      break;
  }
  refresh_queues();
  return FollowUp::None;
}

// Applies the tests of mark_returned without changing anything. Done is true for the moment of the
// call only, because the ticket's lock ends with this function.
ActionResult TicketActions::check_live(std::uint32_t so_pos, bool with_copy) {
  std::optional<Ticket> t = read_ticket(so_pos, with_copy);
  if (!t) return refuse(kOtherTicket);
  if (!t->on_row()) return refuse(kDeadTicket);
  if (t->lube_unreadable) return refuse_unreadable(so_pos);
  return ActionResult::Done;
}

ActionResult TicketActions::remove(std::uint32_t so_pos, bool with_copy) {
  KeepPlace keep_day(station_.areas.at(area::kTicket));
  KeepPlace keep_schedule(station_.areas.at(area::kSchedule));
  std::optional<Ticket> t = read_ticket(so_pos, with_copy);
  if (!t) return refuse(kOtherTicket);
  // Tested before anything is booked: a second delete would otherwise take the same volume off
  // again.
  if (t->chek == chek::kDeleted) return ActionResult::Unchanged;
  if (t->returned()) return refuse(kDeadTicket);
  if (t->lube_unreadable) return refuse_unreadable(so_pos);
  xbase::Table& y = station_.areas.at(area::kSchedule);
  BookingChange c;
  const FieldTexts status = status_fields(chek::kDeleted, cp("삭제"));
  c.ticket(station_.areas.at(area::kTicket).path(), so_pos, t->cono, status);
  // Declared outside the `if` so that the row stays locked until the commit is through.
  xbase::Lock row_lock;
  // A ticket whose order row is gone can still be deleted; there is just nothing to book off.
  // restore is stricter and refuses without the row.
  if (const std::uint32_t r = schedule_row_of(t->code)) {
    row_lock = lock_settled(station_, y, r);
    c.book(y.path(), r, t->code, xbase::Decimal() - t->lube, -1);
  }
  c.commit(station_, hooks_.after_write);
  if (with_copy) write_copy(so_pos, status);
  recount();
  return ActionResult::Done;
}

// The reverse of remove: a volume of 6.00 is booked as 6.00 and 1. Only a deleted ticket passes;
// one that is still live is Unchanged, because booking it again would count it twice.
ActionResult TicketActions::restore(std::uint32_t so_pos, bool with_copy) {
  KeepPlace keep_day(station_.areas.at(area::kTicket));
  KeepPlace keep_schedule(station_.areas.at(area::kSchedule));
  std::optional<Ticket> t = read_ticket(so_pos, with_copy);
  if (!t) return refuse(kOtherTicket);
  if (t->returned()) return refuse(kDeadTicket);
  if (t->chek != chek::kDeleted) return ActionResult::Unchanged;
  if (t->lube_unreadable) return refuse_unreadable(so_pos);
  const std::uint32_t r = schedule_row_of(t->code);
  // Without a row the volume would have nowhere to go, and the ticket would be live without being
  // counted.
  if (r == 0) return refuse(kNoScheduleRow);
  xbase::Table& y = station_.areas.at(area::kSchedule);
  xbase::Lock row_lock = lock_settled(station_, y, r);
  BookingChange c;
  c.ticket(station_.areas.at(area::kTicket).path(), so_pos, t->cono,
           status_fields(chek::kNormal, ""));
  c.book(y.path(), r, t->code, t->lube, 1);
  c.commit(station_, hooks_.after_write);
  // The copy shows "복구" while the day table's text is left empty. The next refill_copy brings the
  // empty text into the copy too.
  if (with_copy) write_copy(so_pos, status_fields(chek::kNormal, cp("복구")));
  recount();
  return ActionResult::Done;
}

// Changes the status only. Both statuses passed in here stay on the row by booked(), so there is
// no schedule row to lock or book, and an unreadable volume is no obstacle.
ActionResult TicketActions::mark(std::uint32_t so_pos, bool with_copy, int chek, bool unit_change) {
  KeepPlace keep_day(station_.areas.at(area::kTicket));
  KeepPlace keep_schedule(station_.areas.at(area::kSchedule));
  std::optional<Ticket> t = read_ticket(so_pos, with_copy);
  if (!t) return refuse(kOtherTicket);
  if (!t->on_row()) return refuse(kDeadTicket);
  FieldTexts f = status_fields(chek, cp(chek_text(chek)));
  if (unit_change) {
    const std::string d = xbase::trim(t->bno);
    if (d.size() != 1 || d[0] < '1' || d[0] > '4') {
      return refuse("호기는 1 ~ 4 일 때만 바꿀 수 있습니다.");
    }
    // The units swap in pairs: 1 becomes 2 and 2 becomes 1, 3 becomes 4 and 4 becomes 3. The test
    // above keeps the result within 1 to 4.
    const char other = (d[0] - '0') % 2 ? char(d[0] + 1) : char(d[0] - 1);
    f.emplace_back("BNO", std::string(1, other));
  }
  BookingChange c;
  c.ticket(station_.areas.at(area::kTicket).path(), so_pos, t->cono, f);
  c.commit(station_, hooks_.after_write);
  if (with_copy) write_copy(so_pos, f);
  return ActionResult::Done;
}

ActionResult TicketActions::change_unit(std::uint32_t so_pos, bool with_copy) {
  return mark(so_pos, with_copy, chek::kUnitChanged, true);
}

// Writes kTangsu, whereas toggle_tangsu writes kReturned with the same text "탕수". Either way the
// ticket stays booked on its row.
ActionResult TicketActions::mark_tangsu(std::uint32_t so_pos, bool with_copy) {
  return mark(so_pos, with_copy, chek::kTangsu, false);
}

// Books the ticket off just as remove does, but leaves it kReturned with the text "회차". With that
// pair booked() turns false, so the volume has to come off in the same commit. A missing schedule
// row does not stop the mark.
ActionResult TicketActions::mark_returned(std::uint32_t so_pos, bool with_copy) {
  KeepPlace keep_day(station_.areas.at(area::kTicket));
  KeepPlace keep_schedule(station_.areas.at(area::kSchedule));
  std::optional<Ticket> t = read_ticket(so_pos, with_copy);
  if (!t) return refuse(kOtherTicket);
  if (!t->on_row()) return refuse(kDeadTicket);
  if (t->lube_unreadable) return refuse_unreadable(so_pos);
  const FieldTexts status = status_fields(chek::kReturned, cp("회차"));
  BookingChange c;
  c.ticket(station_.areas.at(area::kTicket).path(), so_pos, t->cono, status);
  xbase::Table& y = station_.areas.at(area::kSchedule);
  xbase::Lock row_lock;
  if (const std::uint32_t r = schedule_row_of(t->code)) {
    row_lock = lock_settled(station_, y, r);
    c.book(y.path(), r, t->code, xbase::Decimal() - t->lube, -1);
  }
  c.commit(station_, hooks_.after_write);
  if (with_copy) write_copy(so_pos, status);
  return ActionResult::Done;
}

// Puts the ticket into row 1 of the buffer, the one row that the printing and write_back read.
// Buffer fields that the day table does not have keep their earlier content unless they are set
// here. f_carno is set last and replaces whatever the ticket itself carried under that name.
void TicketActions::fill_buffer(std::uint32_t so_pos, const std::string& f_carno,
                                bool registration) {
  xbase::Table& day = station_.areas.at(area::kTicket);
  xbase::Table& buf = station_.areas.at(area::kTicketBuf3);
  xbase::DeletedGuard all(station_.session, true);
  day.go(so_pos);
  buf.go(1);
  // An empty buffer gets its row here; the second go(1) then stands on it in either case.
  if (buf.eof()) buf.append_blank();
  buf.go(1);
  FieldTexts f = like_named(day, buf, {});
  if (registration) {
    // The truck's registration: the first truck whose code begins with the ticket's; a ticket
    // without a truck has none (the prefix rule would give the first truck of the master).
    std::string plate;
    const std::string cno = xbase::trim(day.text("CNO"));
    if (!cno.empty()) {
      if (xbase::Table* trucks = station_.areas.find(area::kTruck)) {
        // Deleted trucks are hidden, so a removed truck does not lend its registration to the
        // ticket.
        xbase::DeletedGuard hidden(station_.session, false);
        const std::uint32_t saved = trucks->recno();
        if (trucks->locate([&](const xbase::Table& r) {
              return xbase::trim(r.text("CNO")).starts_with(cno);
            })) {
          plate = xbase::trim(trucks->text("CNAME"));
        }
        trucks->go(saved);
      }
    }
    // An empty plate is written as well, to clear the one an earlier ticket left in the buffer.
    set_field(f, "CNO1", plate);
  }
  set_field(f, "F_CARNO", f_carno);
  xbase::Assignments a;
  for (const auto& [k, v] : f) a.emplace_back(k, v);
  buf.replace(a);
}

// Replaces mde_data3 with the rows of the active set whose CODE is the ticket's mix. Without an
// active set the earlier extract stays as it is. With one, a BCODE that gives no key selects no
// row, so the extract comes out empty rather than holding another ticket's mix.
void TicketActions::design_extract(const std::string& bcode) {
  if (!hooks_.active_set) return;
  const std::optional<int> digit = hooks_.active_set();
  if (!digit) return;
  const auto key = mdesign_key(xbase::trim(bcode));
  xbase::Table set =
      xbase::Table::open(station_.session, station_.resolve_table(Paths::mdesign_set(*digit)));
  write_whole(station_.resolve_table("mdbf\\mde_data3"), [&](const std::filesystem::path& temp) {
    set.copy_to(temp.string(), [&](const xbase::Table& r) {
      const xbase::Decimal c = r.num("CODE");
      return key && !c.is_overflow() && c.to_int() == *key;
    });
  });
}

void TicketActions::print_buffer() { print_song3(station_, false); }

// Prints row 1 of the buffer, so fill_buffer must have run. A layout_digit takes precedence over
// the buffer's PRT. Text tickets go out as text when printing is on or text_whatever_preview is
// set; otherwise the layout is used, with its last argument true while printing is off.
void print_song3(Station& station, bool text_whatever_preview, const char* layout_digit) {
  TicketPrinter* printer = station.printer();
  xbase::Table& buf = station.areas.at(area::kTicketBuf3);
  buf.go(1);
  std::string digit = layout_digit ? std::string(layout_digit) : xbase::str(buf.num("PRT"), 1);
  // Only a single digit can name a layout. A PRT of 3 leads to SONG33, while 12 does not fit one
  // character and falls back to "0", that is SONG30.
  if (digit.size() != 1 || digit[0] < '0' || digit[0] > '9') digit = "0";
  station.state.print_settings.pprt = digit;
  // The digit is already in the settings at this point, so it is kept up to date on a station
  // without a printer too.
  if (!printer) return;
  // The station's one print mode, as every ticket issue decides it (the installation's text
  // tickets included).
  const bool text = reports::text_tickets(station);
  const bool on = station.state.print_settings.송장인쇄 == 1;
  if (text && (on || text_whatever_preview)) {
    reports::print_data(station, "3");
    return;
  }
  printer->print_layout(reports::layout_path(station.paths(), "print\\SONG3" + digit),
                        reports::ticket_sources(station, area::kTicketBuf3), !on);
}

// Marks the ticket first, then prints it, and takes the mark back if the print fails. The volume
// stays on its row throughout. by_count chooses how the previous truck is found and fixes the
// layout to "0"; without it the highest lower CONO counts and PRT names the layout.
ActionResult TicketActions::reissue(std::uint32_t so_pos, bool with_copy, bool by_count) {
  KeepPlace keep_day(station_.areas.at(area::kTicket));
  KeepPlace keep_schedule(station_.areas.at(area::kSchedule));
  std::optional<Ticket> t = read_ticket(so_pos, with_copy);
  if (!t) return refuse(kOtherTicket);
  if (!t->on_row()) return refuse(kDeadTicket);
  const FieldTexts status = status_fields(chek::kReissued, cp("재발"));
  BookingChange c;
  xbase::Table& day = station_.areas.at(area::kTicket);
  // What the mark replaces, to put back when the ticket does not print.
  std::string day_text, copy_text;
  // The copy's status is saved apart from the day table's because the two can differ: after a
  // restore the copy says "복구" and the day table has an empty text. Each gets its own back.
  int copy_chek = t->chek;
  {
    xbase::DeletedGuard all(station_.session, true);
    day.go(so_pos);
    day_text = day.text("CHEK_CONT");
    if (xbase::Table* copy = with_copy ? station_.areas.find(area::kTicketCopy) : nullptr) {
      KeepPlace keep_copy(*copy);
      copy->go(so_pos);
      if (!copy->eof()) {
        copy_text = copy->text("CHEK_CONT");
        copy_chek = int(int_of(*copy, "CHEK"));
      }
    }
  }
  c.ticket(day.path(), so_pos, t->cono, status);
  c.commit(station_, hooks_.after_write);
  if (with_copy) write_copy(so_pos, status);
  // The print can take long, so other stations are not kept waiting on this ticket. The price is
  // that the undo below has to lock and read it afresh.
  t->lock.release();

  // The previous truck: the order's ticket with the highest lower CONO, whatever its status.
  std::string previous;
  long long best = -1;
  if (by_count) {
    day.go(so_pos);
    previous = previous_by_count(day, t->code, int_of(day, "NUGE1"));
  } else {
    xbase::DeletedGuard all(station_.session, true);
    // With tickets 11, 14 and 17 of one order, re-issuing 17 finds the truck of 14. Starting
    // `best` at -1 lets a ticket numbered 0 count as well; for the order's first ticket the result
    // stays empty.
    day.scan([&](const xbase::Table& r) {
      const long long c = int_of(r, "CONO");
      if (int_of(r, "CODE") == t->code && c < t->cono && c > best) {
        best = c;
        previous = r.text("CNO");
      }
    });
  }
  fill_buffer(so_pos, previous, true);
  day.go(so_pos);
  // The step's result is not looked at, so the print is tried even when the extract could not be
  // made.
  station_.step("mde_data3", [&] { design_extract(day.text("BCODE")); });
  bool printed = false;
  if (by_count) {
    station_.state.unit_state.pbSangSan = false;
    printed = station_.step("SONG3 print", [&] { print_song3(station_, false, "0"); });
  } else {
    printed = station_.step("SONG3 print", [&] { print_buffer(); });
  }
  if (!printed) {
    // The mark and the print go together: a ticket that was not printed again is no re-issue.
    // Only the mark this re-issue made goes back: another station's change since stays.
    xbase::Lock again = lock_settled(station_, day, so_pos);
    {
      xbase::DeletedGuard all(station_.session, true);
      day.go(so_pos);
    }
    if (int_of(day, "CONO") == t->cono && int_of(day, "CHEK") == chek::kReissued &&
        xbase::trim(day.text("CHEK_CONT")) == cp("재발")) {
      // The undo is a commit of its own and puts back the number and the text as they were read
      // before the mark.
      BookingChange undo;
      undo.ticket(day.path(), so_pos, t->cono, status_fields(t->chek, day_text));
      undo.commit(station_, hooks_.after_write);
    }
    if (with_copy) write_copy(so_pos, status_fields(copy_chek, copy_text));
    return ActionResult::Refused;
  }
  return ActionResult::Done;
}

// Makes the mix extract for a ticket without marking or printing it, deleted tickets included. A
// position past the end leaves the earlier extract in place.
void TicketActions::extract_design(std::uint32_t so_pos) {
  xbase::Table& day = station_.areas.at(area::kTicket);
  KeepPlace keep_day(day);
  xbase::DeletedGuard all(station_.session, true);
  day.go(so_pos);
  if (day.eof()) return;
  const std::string bcode = day.text("BCODE");
  station_.step("mde_data3", [&] { design_extract(bcode); });
}

// Sets or clears "탕수" on a live ticket. Both outcomes are on the row by booked(), so nothing is
// booked. The earlier status is not remembered: a "수정" ticket toggled twice ends as kNormal.
ActionResult TicketActions::toggle_tangsu(std::uint32_t so_pos, bool with_copy) {
  KeepPlace keep_day(station_.areas.at(area::kTicket));
  KeepPlace keep_schedule(station_.areas.at(area::kSchedule));
  std::optional<Ticket> t = read_ticket(so_pos, with_copy);
  if (!t) return refuse(kOtherTicket);
  // Deleted and returned tickets are off their row and stay so: a 5 "탕수" is always on it.
  if (!t->on_row()) return refuse(kDeadTicket);
  // Goes by the text, not the number, so a ticket marked by mark_tangsu is cleared here too.
  const bool marked = xbase::trim(t->chek_cont) == cp("탕수");
  const FieldTexts status =
      marked ? status_fields(chek::kNormal, "    ") : status_fields(chek::kReturned, cp("탕수"));
  BookingChange c;
  c.ticket(station_.areas.at(area::kTicket).path(), so_pos, t->cono, status);
  c.commit(station_, hooks_.after_write);
  if (with_copy) write_copy(so_pos, status);
  recount();
  return ActionResult::Done;
}

// The first half of a correction: marks the ticket, fills the buffer for the editor and sets the
// issue modes. The old volume stays booked meanwhile; write_back moves it once the editor is done,
// so an abandoned edit leaves the schedule as it was.
ActionResult TicketActions::start_correction(std::uint32_t so_pos, bool with_copy) {
  KeepPlace keep_day(station_.areas.at(area::kTicket));
  KeepPlace keep_schedule(station_.areas.at(area::kSchedule));
  std::optional<Ticket> t = read_ticket(so_pos, with_copy);
  if (!t) return refuse(kOtherTicket);
  if (!t->on_row()) return refuse(kDeadTicket);
  const FieldTexts status = status_fields(chek::kCorrected, cp("수정"));
  xbase::Table& day = station_.areas.at(area::kTicket);
  BookingChange c;
  c.ticket(day.path(), so_pos, t->cono, status);
  c.commit(station_, hooks_.after_write);
  if (with_copy) write_copy(so_pos, status);
  // The lock is not held while the clerk edits. write_back therefore locks and tests the ticket
  // again.
  t->lock.release();

  // The previous truck: of the order's live tickets with a lower truck count, the last in that
  // count's order.
  day.go(so_pos);
  const long long nuge1 = int_of(day, "NUGE1");
  std::vector<std::pair<long long, std::string>> before;
  day.scan([&](const xbase::Table& r) {
    const long long n = int_of(r, "NUGE1");
    if (int_of(r, "CODE") == t->code && int_of(r, "CHEK") != chek::kDeleted && n < nuge1) {
      before.emplace_back(n, r.text("CNO"));
    }
  });
  std::stable_sort(before.begin(), before.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // No registration is looked up here, so the buffer's CNO1 is set only if the ticket has a field
  // of that name.
  fill_buffer(so_pos, before.empty() ? std::string() : before.back().second, false);
  // Set last, after the buffer is filled, so that the correction mode does not stand with another
  // ticket's data in the buffer.
  station_.state.issue_modes.수정발행 = 1;
  station_.state.issue_modes.임의발행 = 0;
  station_.state.picker_protocol.SO_POS = so_pos;
  return ActionResult::Done;
}

namespace {

// Whether schedule row `row` still holds the buffer's order under `code` (read under its lock).
bool row_holds_order(xbase::Table& y, std::uint32_t row, long long code, const xbase::Table& buf) {
  // Row 0 or code 0 means there is no row to compare. Otherwise the code and all three of SCODE,
  // HCODE and BCODE must agree; a change to any of them makes it another order, and write_back
  // then opens a new row.
  if (row == 0 || code == 0) return false;
  y.go(row);
  return int_of(y, "CODE") == code && y.text("SCODE") == buf.text("SCODE") &&
         y.text("HCODE") == buf.text("HCODE") && y.text("BCODE") == buf.text("BCODE");
}

// The number of a new order row: above every row of the day, deleted ones too; 0 once 99 is
// taken. The caller holds the schedule's header lock.
long long next_order_code(Station& station, xbase::Table& y) {
  long long highest = 0;
  {
    xbase::DeletedGuard all(station.session, true);
    y.scan([&](const xbase::Table& r) { highest = std::max(highest, int_of(r, "CODE")); });
  }
  // A highest code of 14 gives 15, 98 gives 99, and 99 gives 0, which write_back refuses. An empty
  // schedule starts at 1. The header lock must last until the new row is written, or another
  // station could take the same number.
  return highest >= 99 ? 0 : highest + 1;
}

// The order row a corrected ticket makes from the buffer: it starts with this ticket on it.
FieldTexts new_order_row(xbase::Table& buf, const xbase::Table& y, long long code,
                         const xbase::Decimal& lube) {
  buf.go(1);
  // The fields left out are the ones set below, because the buffer's values for them do not
  // describe a fresh order. A volume of 6 gives YE and CH 6.00 with JAN 0.00, and F_CARNO is this
  // ticket's own truck, not the previous one the buffer holds there.
  FieldTexts row = like_named(buf, y, {"CODE", "YE", "CH", "JAN", "NUGE", "F_CARNO", "F_TIME"});
  row.emplace_back("CODE", std::to_string(code));
  row.emplace_back("YE", money(lube));
  row.emplace_back("CH", money(lube));
  row.emplace_back("JAN", "0.00");
  row.emplace_back("NUGE", "1");
  row.emplace_back("F_CARNO", buf.text("CNO"));
  row.emplace_back("F_TIME", buf.text("TIME"));
  return row;
}

// The ticket takes the buffer's fields, its date included; its number stays (the editor does
// not let it be typed: it could repeat another ticket's), and it stays "수정".
FieldTexts corrected_ticket(xbase::Table& buf, const xbase::Table& day, long long code) {
  buf.go(1);
  FieldTexts tf = like_named(buf, day, {"CONO", "CHEK", "CHEK_CONT"});
  // The booked code, which is not the buffer's when a new order row had to be made.
  set_field(tf, "CODE", std::to_string(code));
  set_field(tf, "CHEK", std::to_string(chek::kCorrected));
  set_field(tf, "CHEK_CONT", cp("수정"));
  return tf;
}

// The previous trucks printed on a ticket corrected onto an existing row (AIR, F_CARNO): the
// truck of the row's ticket before its last, and of the last live one with a lower truck count.
std::pair<std::string, std::string> previous_trucks(xbase::Table& day, std::uint32_t so_pos,
                                                    long long code) {
  // Called after the commit, so the corrected ticket already bears `code` and is itself among the
  // rows collected. `row` takes the tickets whatever their CHEK; `before` leaves out those marked
  // deleted.
  std::vector<std::pair<long long, std::string>> row;
  std::vector<std::pair<long long, std::string>> before;
  day.go(so_pos);
  const long long nuge1 = int_of(day, "NUGE1");
  day.scan([&](const xbase::Table& r) {
    if (int_of(r, "CODE") != code) return;
    row.emplace_back(int_of(r, "CONO"), r.text("CNO"));
    if (int_of(r, "CHEK") != chek::kDeleted && int_of(r, "NUGE1") < nuge1) {
      before.emplace_back(int_of(r, "NUGE1"), r.text("CNO"));
    }
  });
  std::stable_sort(row.begin(), row.end());
  std::stable_sort(before.begin(), before.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string air, f_carno;
  // A ticket alone on its row gives its own truck. With tickets 21, 22 and 23 the truck of 22 is
  // taken, the last but one.
  if (row.size() == 1) air = row[0].second;
  if (row.size() > 1) air = row[row.size() - 2].second;
  if (!before.empty()) f_carno = before.back().second;
  return {air, f_carno};
}

}  // namespace

// The second half of a correction: books the ticket off the row it held and onto the order the
// editor left in the buffer, or onto a new row when that order has none. Ticket, old row and
// target change in one commit. The result tells the caller the row and code booked and whether the
// row is new.
TicketActions::WriteBack TicketActions::write_back(std::uint32_t so_pos, bool with_copy) {
  KeepPlace keep_day(station_.areas.at(area::kTicket));
  KeepPlace keep_schedule(station_.areas.at(area::kSchedule));
  WriteBack out;
  std::optional<Ticket> t = read_ticket(so_pos, with_copy);
  if (!t) {
    out.result = refuse(kOtherTicket);
    return out;
  }
  if (!t->on_row()) {
    out.result = refuse(kDeadTicket);
    return out;
  }
  xbase::Table& day = station_.areas.at(area::kTicket);
  xbase::Table& y = station_.areas.at(area::kSchedule);
  xbase::Table& buf = station_.areas.at(area::kTicketBuf3);
  buf.go(1);
  if (buf.eof()) {
    out.result = ActionResult::Refused;
    return out;
  }
  // A code of 0 in the buffer finds no target row and so leads to a new order.
  const long long target_code = int_of(buf, "CODE");
  const xbase::Decimal new_lube = buf.num("LUBE");
  if (new_lube.is_overflow()) {
    out.result = refuse("출하량이 맞지 않습니다.");
    return out;
  }

  // Both rows locked before anything of them is read: the decision is taken on them as they are.
  std::vector<xbase::Lock> locks;
  const std::uint32_t old_row = schedule_row_of(t->code);
  const std::uint32_t target_row = target_code ? schedule_row_of(target_code) : 0;
  if (old_row != 0) locks.push_back(lock_settled(station_, y, old_row));
  // When the order's code did not change, both are the same row, and it is locked once.
  if (target_row != 0 && target_row != old_row) {
    locks.push_back(lock_settled(station_, y, target_row));
  }
  // The target row was looked up before it was locked, so its content is compared again now that
  // it can no longer change.
  const bool matches = row_holds_order(y, target_row, target_code, buf);
  long long booked_code = target_code;
  BookingChange c;
  xbase::Lock header;
  if (!matches) {
    // Held from choosing the number until after the commit, so no other station appends a row
    // under the same code in between.
    header = y.lock_header();
    booked_code = next_order_code(station_, y);
    if (booked_code == 0) {
      out.result = refuse("예정번호가 99를 넘어 새 예정을 만들 수 없습니다.");
      return out;
    }
    // The row made here starts with this ticket on it: its append is its booking.
    c.append_unique(y.path(), booked_code, new_order_row(buf, y, booked_code, new_lube));
  }
  // Book-back: off the row of the code the ticket held before, onto the target.
  if (old_row != 0) c.book(y.path(), old_row, t->code, xbase::Decimal() - t->lube, -1);
  // On an unchanged order both bookings fall on one row: a ticket corrected from 6.00 to 7.00
  // books -6.00 and -1, then 7.00 and 1, which leaves the volume 1.00 higher and the count as it
  // was.
  if (matches) c.book(y.path(), target_row, target_code, new_lube, 1);
  const FieldTexts tf = corrected_ticket(buf, day, booked_code);
  c.ticket(day.path(), so_pos, t->cono, tf);
  c.commit(station_, hooks_.after_write);
  // The locks go only after the commit, and before the copy and the buffer are brought up to date.
  locks.clear();
  header.release();
  t->lock.release();
  if (with_copy) write_copy(so_pos, tf);

  // The place of a new row is known only once it is appended, so it is looked up by its code.
  out.booked_row = matches ? target_row : schedule_row_of(booked_code);
  out.code = booked_code;
  out.new_row = !matches;
  const auto [air, f_carno] =
      matches ? previous_trucks(day, so_pos, booked_code) : std::pair<std::string, std::string>{};
  buf.go(1);
  // A new row has no earlier trucks, so both fields are emptied; this also removes the previous
  // truck that start_correction put into F_CARNO.
  buf.replace(xbase::Assignments{{"AIR", air}, {"F_CARNO", f_carno}});
  if (out.booked_row) {
    // The recount settles RECPOS on the schedule's pointer: it must find the booked row there,
    // or the console and the schedule-row window stay on the row the ticket left.
    station_.state.picker_protocol.RECPOS = out.booked_row;
    y.go(out.booked_row);
    // Without this the KeepPlace would move the schedule back to its old row on return and undo
    // the go above.
    keep_schedule.recno = out.booked_row;
  }
  recount();
  out.result = ActionResult::Done;
  return out;
}

}  // namespace keld::records
