#pragma once
// The issue of a delivery ticket for one queue slot: the load is booked on its schedule row, the
// ticket row appended to the day's tickets, the mix design logged, the unit's print buffer filled
// and printed, and the console recounted.
//
// An issue is all or nothing across a crash. Before anything is written, an issue journal
// (imsi\ISSUE<unit>.JNL) records what the issue is about to write: the ticket number it takes,
// the schedule row's booked values and the slot. The ticket row goes first, then the booking and
// the printed flag; the journal is removed at the end. A start that finds a journal completes the
// issue when its ticket row is in the file and discards the journal when it is not, so a ticket
// never stands without its booking and flag, and no booking without its ticket.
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
  MixLogged,
  BufferFilled,
  JournalRemoved,
};

struct IssueOptions {
  // Called after each step; tests kill the process here to prove the journal's promise.
  std::function<void(IssueStep)> after_step;
  // The recount and the console refresh at the end (off in tests that look at one issue alone).
  bool recount = true;
};

// song_prt (unit 1) / song2_prt (unit 2): issues the ticket of the unit's current slot
// (ip_pos / ip_pos2), or of `slot` when given.
IssueOutcome issue_ticket(Station& station, int unit, int slot = 0, const IssueOptions& opt = {});
IssueOutcome song_prt(Station& station);
IssueOutcome song2_prt(Station& station);

// The ticket time of a slot: blank counts as "-", and a time holding "-" becomes the clock's hhmm.
std::string ticket_time(const std::string& slot_time, const std::string& clock_hhmm);

// Completes or discards an issue that a crash interrupted (see above). Returns true when a
// journal was found.
bool recover_issue_journal(Station& station, int unit);

}  // namespace keld::plantlink
