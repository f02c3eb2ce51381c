#pragma once
// What happens to a delivery ticket after its issue: delete, restore, re-issue, corrected issue
// and its write-back, unit change, the 탕수 mark and the mark of a returned load. Tickets are never
// removed; each action changes the ticket's status pair (CHEK, CHEK_CONT) and, where the volume
// moves, its schedule row.
//
// The rule every action keeps. A ticket is booked (on its schedule row's CH and NUGE) unless it is
// 1 "삭제" or 5 "회차"; the 탕수 marks, 5 and 6 "탕수", stay on the row. For each live
// schedule row (the first row not marked deleted with its CODE) CH minus the LUBE sum of its
// booked tickets, and NUGE minus their count, stay what they were; JAN = YE - CH is written with
// every CH; a booked ticket is never left on a CODE without a live row (such an action is refused
// before anything is written). CONO never changes. Deleted and returned tickets take no action but
// the restore of a deleted one. The readers (the console's totals, the vehicle windows, the
// reports) sum volumes over CHEK neither 1 nor 5 all the same (summed()).
//
// Each action works on the ticket and schedule rows read afresh under their record locks, and its
// writes land together across a crash (records/ticket_journal.h). The day's ticket at SO_POS is
// written only while the working copy's row at SO_POS names the same CONO.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/ticket_journal.h"

namespace keld {
class Station;
}

namespace keld::records {

// chek_code
namespace chek {
constexpr int kNormal = 0, kDeleted = 1, kReissued = 2, kCorrected = 3, kUnitChanged = 4,
              kReturned = 5, kTangsu = 6;
}
// The text of a status (UTF-8): "", "삭제", "재발", "수정", "호기", "회차", "탕수".
const char* chek_text(int chek);
// Whether a ticket with this status pair (CHEK_CONT as stored, CP949) is on its schedule row.
bool booked(int chek, std::string_view chek_cont);
// Whether the readers sum the ticket's volume: CHEK neither 1 nor 5.
inline bool summed(int chek) { return chek != chek::kDeleted && chek != chek::kReturned; }

// The codes of the ticket management form's dispatcher.
namespace ticket_key {
constexpr int kDelete = 7, kRestore = 22, kReturnLoad = -1, kReissue = -2, kCorrect = -3,
              kUnitChange = -4, kTangsu = -5, kWaterTrucks = 77;
}
// The question asked before the action of `key` (UTF-8); "" for a key without one.
const char* ticket_question(int key);

enum class ActionResult {
  Done,
  Unchanged,  // nothing to do, nothing said (second delete, restore of a live ticket)
  Refused,    // a message told the clerk why; nothing written
  Declined,   // the clerk answered No
};

// What the form opens after the dispatcher.
enum class FollowUp { None, ReturnDialog, Editor, WaterRegister };

// Messages (UTF-8).
extern const char* const kDeadTicket;  // "삭제되거나 회차된 송장은 처리할 수 없습니다."
extern const char* const kOtherTicket;  // "송장 번호가 맞지 않습니다. 송장관리를 다시 여십시오."
extern const char* const kNoScheduleRow;  // "예정 번호를 찾을수 없습니다. !!!"

struct TicketActionHooks {
  // The active mix-design set's digit for the re-issue's design extract; none: no extract.
  std::function<std::optional<int>()> active_set;
  // Tests: called at each step of a commit (see BookingChange::commit).
  std::function<void(int)> after_write;
  // The recount after delete, restore and write-back (off in tests of one step).
  bool recount = true;
};

class TicketActions {
 public:
  explicit TicketActions(Station& station, TicketActionHooks hooks = {});

  // Empties the working copy IM_SONG (area 13, opened exclusively) and refills it from the day's
  // tickets open in area 4, deleted rows included, so record n is record n of both.
  void refill_copy();

  // The dispatcher del_input: the working copy's current row, the question, the action. Returns
  // what the form opens next.
  FollowUp del_input(int key);

  // The actions at record `so_pos` without a question. with_copy: the working copy's row at
  // so_pos is written too and must name the same CONO (false for callers without a working copy).
  ActionResult remove(std::uint32_t so_pos, bool with_copy = true);
  ActionResult restore(std::uint32_t so_pos, bool with_copy = true);
  // Marks 2 "재발", fills SONG3_PRT from the ticket and prints it. by_count: the vehicle window's
  // re-print: the previous truck is the last of the order's live tickets with a lower NUGE1 in
  // NUGE1 order, and the own-company layout 0 prints whatever the ticket's PRT.
  ActionResult reissue(std::uint32_t so_pos, bool with_copy = true, bool by_count = false);
  // Marks 3 "수정", fills SONG3_PRT and sets the correction mode with SO_POS (the editor follows).
  ActionResult start_correction(std::uint32_t so_pos, bool with_copy = true);
  ActionResult change_unit(std::uint32_t so_pos, bool with_copy = true);
  ActionResult mark_tangsu(std::uint32_t so_pos, bool with_copy = true);
  // The vehicle window's 탕수 toggle: a ticket marked "탕수" goes back to 0 with four blanks, any
  // other ticket on its row gets 5 "탕수". The schedule row is not touched.
  ActionResult toggle_tangsu(std::uint32_t so_pos, bool with_copy = false);
  // mdbf\mde_data3 from the active set for the design key of the ticket at so_pos.
  void extract_design(std::uint32_t so_pos);

  // The return load's checks, before anything is written: same CONO, a live ticket.
  ActionResult check_live(std::uint32_t so_pos, bool with_copy = true);
  // The return load's mark 5 "회차" and the book-off of its schedule row.
  ActionResult mark_returned(std::uint32_t so_pos, bool with_copy = true);

  // The corrected ticket written back from SONG3_PRT record 1 (see the editor). On Done,
  // `booked_row` is the schedule row the ticket now stands on.
  struct WriteBack {
    ActionResult result = ActionResult::Refused;
    std::uint32_t booked_row = 0;
    long long code = 0;
    bool new_row = false;
  };
  WriteBack write_back(std::uint32_t so_pos, bool with_copy = true);

  // The first live schedule row (physical order) with `code`; 0 when there is none.
  std::uint32_t schedule_row_of(long long code);

 private:
  struct Ticket;
  std::optional<Ticket> read_ticket(std::uint32_t so_pos, bool with_copy);
  ActionResult refuse(const char* message);
  ActionResult refuse_unreadable(std::uint32_t so_pos);
  ActionResult mark(std::uint32_t so_pos, bool with_copy, int chek, bool unit_change);
  void write_copy(std::uint32_t so_pos, const FieldTexts& fields);
  void fill_buffer(std::uint32_t so_pos, const std::string& f_carno, bool registration);
  void print_buffer();
  void design_extract(const std::string& bcode);
  void recount();
  void refresh_queues();

  Station& station_;
  TicketActionHooks hooks_;
};

// Prints record 1 of SONG3_PRT: the text page when printing is on and the station prints text
// tickets (always in text when `text_whatever_preview`, as the editor does), else the layout
// print\SONG3<PRT> (or <layout_digit>), previewed when printing is off.
void print_song3(Station& station, bool text_whatever_preview, const char* layout_digit = nullptr);

// Completes the ticket action that a crash interrupted (see above); true when there was one. For
// the start, after the issue journals.
bool recover_ticket_actions(Station& station);

}  // namespace keld::records
