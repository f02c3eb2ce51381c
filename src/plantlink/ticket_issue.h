#pragma once
// The issue of a delivery ticket for one queue slot: the load is booked on its schedule row, the
// ticket row appended to the day's tickets, the mix design logged, the unit's print buffer filled
// and printed, and the console recounted.
//
// An issue is all or nothing across a crash, and exact with several stations issuing at once.
// The schedule row is locked from the moment its booking is read until it is written, so the
// booking is a read-modify-write of the row as it is then. Before anything is written, an issue
// journal of the issue's own (kind ISSUE<unit>, core/journal.h: named by its station and process,
// held under its lock while the issue runs; its content records/issue_journal.h) records the
// ticket number taken, the row, this ticket's volume and truck, and the row's values once booked. The ticket row goes first, then the booking (the journal then says
// so), the printed flag, the mix log, the buffer and the paper; the journal is removed last. A
// journal nobody holds belongs to an issue that died: when its ticket row is not in the file it
// is dropped; when it is, its booking is added once to the row as it stands then (a station about
// to book on that row does this first, so its own booking counts on top), the flag set, and the
// next start logs its mix design once, prints the ticket once and says so in the message line.
//
// An issue that takes its load out of the queue (off line, the entry line) does it inside the
// journal's keep: the journal says so from its first write, and records the queue's rows from the
// slot down just before they move. The recovery then finishes the move exactly once: from the
// recorded rows it tells a queue not yet moved, moved part way or moved whole, and one that was
// worked on since is left alone.
#include <functional>
#include <string>

#include "xbase/date.h"
#include "xbase/decimal.h"

namespace keld {
class Station;
}

namespace keld::plantlink {

enum class IssueOutcome {
  Issued,
  AlreadyIssued,   // "n 호기 이미 발행되었습니다."
  NothingToPrint,  // S_LUBE and MOLLUBE both 0: silently nothing
  NoScheduleRow,   // "n 호기 송장 발행실패.   확인요."
};

// The steps of an issue at which a test may stop the process, in the order they happen.
enum class IssueStep {
  JournalWritten = 1,
  TicketAppended,
  ScheduleBooked,
  FlagSet,
  QueueShifted,  // reported also when the issue moves no queue
  MixLogged,
  BufferFilled,
  JournalRemoved,
};

struct IssueOptions {
  // Called after each step; tests kill the process here to prove the journal's promise.
  std::function<void(IssueStep)> after_step;
  // The recount and the console refresh at the end (off in tests that look at one issue alone).
  bool recount = true;
  // The issued load leaves its queue (shift_out of its slot) as part of the issue.
  bool shift_out = false;
};

// song_prt (unit 1) / song2_prt (unit 2): issues the ticket of the unit's current slot
// (ip_pos / ip_pos2), or of `slot` when given.
IssueOutcome issue_ticket(Station& station, int unit, int slot = 0, const IssueOptions& opt = {});
IssueOutcome song_prt(Station& station);
IssueOutcome song2_prt(Station& station);

// The ticket time of a slot: blank counts as "-", and a time holding "-" becomes the clock's hhmm.
std::string ticket_time(const std::string& slot_time, const std::string& clock_hhmm);

// Completes or discards the issues of a unit that a crash interrupted (see above), printing each
// completed ticket in the mode it was issued in. Returns true when a journal was found.
bool recover_issue_journal(Station& station, int unit);

}  // namespace keld::plantlink
