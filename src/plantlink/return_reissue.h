#pragma once
// The return-load re-issue (hoycar): a delivered load that the truck takes to another order is
// issued again on that order through the return-load slot 6 of a unit's queue, without
// production, and the old ticket becomes a returned load (5 "회차") booked off its order.
// Slot 6 serves that issue only: the unit's current slot is the clerk's again afterwards.
//
// Everything is checked before anything is written: the working copy's row names the day's ticket
// at SO_POS (same CONO), the ticket is neither deleted nor returned, the target order exists.
// The re-issue is all or nothing across a crash. A journal of its own (kind HOYCAR, core/journal.h)
// names the old ticket and the new load before the slot is filled; the new ticket is issued (its own journal keeps the
// issue whole), then the old ticket is marked and booked off (the ticket actions' journal keeps
// that whole), then the journal goes. A start that finds it marks the old ticket when the new
// ticket is in the file and drops it when not, so the old ticket is never booked off without its
// new ticket, nor a new ticket left beside an old one still booked.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "xbase/decimal.h"

namespace keld {
class Station;
}

namespace keld::plantlink {

// The refusal of an even unit digit on a plant of one unit.
inline constexpr const char* kNoSecondUnit =
    "2 호기가 없는 공장입니다. 호기는 1 또는 3 으로 입력하세요.";

// What the dialog shows of the ticket (the working copy's current row, UTF-8 for the boxes).
struct ReturnTicket {
  std::uint32_t so_pos = 0;
  QString code, saho, hyun, bcode, bhap, lube, cno, name, time, bno;
};
ReturnTicket return_ticket(Station& station);

// The unit of a new ticket from the digit typed in Text29: ((d - 1) mod 2) + 1, the modulo taking
// the divisor's sign, so odd digits give unit 1 and even digits, 0 and a blank box unit 2.
int return_unit(const std::string& digit_text);

struct ReturnInput {
  std::string target;  // Text27: the order to re-issue to
  std::string time;    // Text28: "-" takes the clock at issue
  std::string bno;     // Text29: the new ticket's unit digit
};

enum class ReturnOutcome { Issued, Refused, IssueFailed };

struct ReturnOptions {
  // Tests: called after each step: 1 journal written, 2 slot filled, 10 + IssueStep during the
  // issue, 20 + n during the mark (BookingChange::commit's n), 30 journal removed.
  std::function<void(int)> after_step;
  bool recount = true;
};

// Enter in Text29: the re-issue of the working copy's current row.
ReturnOutcome return_reissue(Station& station, const ReturnInput& in,
                             const ReturnOptions& opt = {});

// Finishes or drops a re-issue that a crash interrupted (see above); for the start, after the
// issue journals. True when a journal was found.
bool recover_return_reissue(Station& station);

}  // namespace keld::plantlink
