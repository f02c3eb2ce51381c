#pragma once
// Changes of the day's tickets and schedule rows that must land whole across a kill, completed
// after a crash without undoing what other stations did meanwhile.
//
// A change is recorded as what it does, never as values to write back: each ticket it changes
// (its record, its CONO, the changed fields' values before and after), each schedule row whose
// booking it moves (record, CODE, the m3 and the count put on or taken off, and the row's CH and
// NUGE once moved) and each schedule row it creates (CODE and fields). The journal (kind
// "TICKET", core/journal.h: owned by this station and process, held under its lock) is written
// with every ticket and row of the change locked, before the first write, and removed after the
// last.
//
// A dead station's change is completed part by part, each once, on the row as it stands then and
// under that row's lock:
// - a new row is there when a row with its CODE and its order stands; when another station took
//   the CODE meanwhile, the change takes the next free CODE, its ticket following;
// - a ticket still in its state before gets the state after; one already after, or one that was
//   changed otherwise since, is left as it is: the ticket's own state tells whether the change is
//   on it;
// - a booking is on its row when the row's CH and NUGE are the recorded values once moved;
//   otherwise the m3 and count are put on (or taken off) the row as it stands, JAN = YE - CH.
//   That judgement is exact because no station changes a row's booking between the owner's death
//   and the completion: every read-modify-write of a ticket or of a schedule row's booking takes
//   the row's lock through lock_settled(), which first completes what dead stations left pending
//   on that row (these changes, and the bookings of dead issues, records/issue_journal.h).
// A part whose row no longer carries the recorded CODE (a ticket: its CONO) is never written.
// The start completes the rest (recover_ticket_actions): a part on a row that a live station
// holds is left to that station, which completes it as it takes the row.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "xbase/decimal.h"
#include "xbase/table.h"

namespace keld {
class Station;
class Journal;
}  // namespace keld

namespace keld::records {

// Field values as the journal keeps them: the text the table's replace() takes back.
using FieldTexts = std::vector<std::pair<std::string, std::string>>;

// The value of field `f` in the current row of `t`, as text replace() takes back: numbers to their
// decimals (blank stays blank), dates as yyyymmdd. An overflowing number gives its asterisks,
// which callers copying rows leave out.
std::string field_text(const xbase::Table& t, const xbase::FieldDef& f);

class BookingChange {
 public:
  // The ticket `recno` of the ticket file `table` (Table::path()), number `cono`, gets `after`.
  void ticket(std::string table, std::uint32_t recno, long long cono, FieldTexts after);
  // The booking of schedule row `recno` (CODE `code`) moves by `ch` m3 and `nuge` tickets; JAN
  // follows. Two moves of one row add up.
  void book(std::string table, std::uint32_t recno, long long code, xbase::Decimal ch,
            long long nuge);
  // Appends a schedule row with CODE `code` (the caller took it under the header lock, which it
  // holds) unless the file has that order's row with that CODE.
  void append_unique(std::string table, long long code, FieldTexts fields);
  bool empty() const { return parts_.empty(); }

  // Takes every ticket's and row's lock through lock_settled() (the caller may already hold
  // them), reads what stands there, writes the journal, applies each part, removes the journal.
  // A ticket whose CONO or a row whose CODE is not the one named throws before anything is
  // written. `after_write` (tests) is called with 0 after the journal is written, then with 1,
  // 2... after each write, and with -1 after the journal is removed.
  void commit(Station& station, const std::function<void(int)>& after_write = {});

  std::string serialize() const;
  static std::optional<BookingChange> parse(const std::string& text);

  struct Part {
    enum class Kind { Append, Ticket, Book };
    Kind kind = Kind::Ticket;
    bool done = false;
    std::string table;
    std::uint32_t recno = 0;  // Append: 0
    long long key = 0;        // CONO of a ticket, CODE of a row
    FieldTexts before, after;
    xbase::Decimal ch;  // Book: the move, and the row's values once moved
    long long nuge = 0;
    xbase::Decimal ch_after;
    long long nuge_after = 0;
  };
  std::vector<Part>& parts() { return parts_; }

 private:
  std::vector<Part> parts_;
};

// The folder of the journals of changes to the day's tickets and schedule: the imsi folder of the
// plant folder that holds the file `table` (the day's tickets when none is named), which every
// station working on those files reaches, also one that works from a folder of its own.
std::filesystem::path day_journal_folder(Station& station, const std::string& table = {});
// Where a start looks for journals: that folder, and the station's own imsi folder when it is
// another one (journals written there by older versions).
std::vector<std::filesystem::path> journal_folders(Station& station);

// Locks row `recno` of `t` (its record lock) after completing, under that lock, what dead
// stations left pending on the row. Every read-modify-write of a ticket, and of a schedule row's
// CH and NUGE, takes its lock this way.
xbase::Lock lock_settled(Station& station, xbase::Table& t, std::uint32_t recno);

// Completes the ticket actions that crashes interrupted (see above); true when one was found. For
// the start, after the issue journals.
bool recover_ticket_actions(Station& station);

}  // namespace keld::records
