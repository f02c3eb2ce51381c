#pragma once
// The journal of one ticket issue (the issue itself is plantlink/ticket_issue.h): what it
// promises, so that a station about to book on a schedule row can first complete the booking of
// an issue that died on that row, and the start can finish the rest.
//
// Kind "ISSUE<unit>" (core/journal.h). Phase 0: the ticket row may be in the file without its
// booking; phase 1: booked. The booking is judged from the ticket's own state (its row stands in
// the file with this number, order and truck) and from the row's values once booked, which no
// other station can have changed since: every booking on a row first completes the dead ones on
// it, under the row's lock.
#include <cstdint>
#include <optional>
#include <string>

namespace xbase {
class Table;
}

namespace keld::records {

struct IssueJournal {
  int unit = 0;
  int slot = 0;
  int phase = 0;  // 0 the ticket may be there without its booking, 1 booked
  long long cono = 0;
  std::uint32_t ticket_recno = 0;
  std::uint32_t schedule_recno = 0;
  long long code = 0;  // the ticket row must carry the slot's load, not another station's
  std::string tickets, schedule;  // the day's files, as opened
  std::string f_time, f_carno;    // this ticket's time and truck
  std::string volume;             // this ticket's m3 (CH grows by it)
  std::string nuge, ch;           // the row's values once booked: tells whether it was
  std::string previous_truck;     // the print buffer's F_CARNO
  int print_mode = 1;             // 송장인쇄 when the ticket was issued
  int shift = 0;                  // 1: the issue takes its load out of the queue
  std::string queue_rows;         // the queue's rows slot..last just before they moved, or empty
};

std::string issue_journal_kind(int unit);
std::string issue_journal_text(const IssueJournal& j);
std::optional<IssueJournal> parse_issue_journal(const std::string& text);

// Whether the journal's ticket row stands in its ticket file.
bool issue_ticket_there(xbase::Table& so, const IssueJournal& j);

// Books the journal's ticket on its schedule row unless the row already holds that booking: on
// the row as it stands now, under its lock (held by the caller), so another station's bookings
// made since stay. The previous-truck fields follow only when this is the order's last ticket.
void complete_issue_booking(const IssueJournal& j, xbase::Table& y, xbase::Table& so);

}  // namespace keld::records
