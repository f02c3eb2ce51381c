#pragma once
// What the queue grids of units 1 and 2 (Grid1 on CH_IP1, Grid5 on CH_IP2) do with the clerk's
// keys and clicks: the rules of each cell, the confirmation and what it sends, asks and issues.
// The grid widget only turns Qt events into these calls and puts the focus where the result says.
//
// Rules kept here:
// - A load leaves the queue only after its ticket was really issued. A refused issue (already
//   issued, nothing to print, no schedule row) keeps the load and says why in the message line.
// - The confirm digit belongs to the grid's unit: 1 and 3 (with mortar) in Grid1, 2 and 4 in
//   Grid5. Another digit is refused with a message, so a grid never books a ticket for the other
//   unit.
// - While a panel message of the unit is being handled, an edit of a slot waits until it ends (the
//   grid retries it), and it is dropped with a message when the load in the slot changed meanwhile.
//
// Texts are CP949 bytes where they come from or go to the tables.
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "plantlink/queues.h"
#include "plantlink/ticket_issue.h"

namespace keld {
class Station;
class ConsoleInterface;
class Pickers;
}  // namespace keld

namespace keld::plantlink {

// Columns of a queue grid, in the order shown; the slot number is column 0.
namespace qcol {
constexpr int kSlot = 0, kCode = 1, kSaho = 2, kHyun = 3, kBcode = 4, kType = 5, kLube = 6,
              kSLube = 7, kCno = 8, kName = 9, kTime = 10, kBno = 11;
constexpr int kCount = 12;
}  // namespace qcol

// The header of a column (UTF-8; the slot column has none).
const char* queue_header(int column);
// Columns that open an editor when typed into. The confirm column takes its digit as a key.
bool queue_column_typed(int column);
// Cells whose click runs the console's click check (confirm, m3, m3 printed, truck, time).
bool queue_column_checks_click(int column);
// The longest text an editor of the column takes.
int queue_column_width(int column);

// A mix code as the grids show it: "1001" -> "1-001".
std::string mix_code_text(const std::string& bcode);
// What a cell of a slot shows (CP949). Unit 2 labels its rows from 4 and shows the mix text
// without its admixture part.
std::string queue_cell_text(int unit, const Slot& s, int column);

// What the grids need of the plant console beyond its ConsoleInterface.
struct QueueHooks {
  std::function<void(int unit)> show_return_mortar;  // the 회차/몰탈 group under the unit's grid
};

// What the grid does after an event.
struct EntryResult {
  bool deferred = false;      // waits for the panel message; the grid retries it
  bool to_code_cell = false;  // the focus goes on to the code cell of the current slot
  int to_column = -1;         // the focus goes back to this cell of the slot
  int pause_ms = 0;           // the grid takes no input this long (a message to be read)
};

// A key in the confirm column.
struct ConfirmKey {
  enum class Kind { Digit, Enter, Del, Blank, Other };
  Kind kind = Kind::Other;
  int digit = 0;
  static ConfirmKey of_digit(int d) { return {Kind::Digit, d}; }
  static ConfirmKey of(Kind k) { return {k, 0}; }
};

class QueueEntry {
 public:
  QueueEntry(Station& station, int unit, ConsoleInterface& console, Pickers* pickers,
             QueueHooks hooks);

  int unit() const { return unit_; }
  QueueHooks& hooks() { return hooks_; }

  // A change of row or column: the grid's unit becomes the selected one, the row its current slot.
  void row_changed(int slot);
  // A click beside the cells: select the unit and colour the grids for it.
  void click_outside();
  // A click on a display cell: only the colours.
  void click_display();
  // A click on the confirm, m3, m3-printed, truck or time cell: the console's click check.
  void click_cell();

  // The cursor entered a cell of a slot.
  EntryResult focus(int slot, int column);
  // The cursor left a cell without typing into it (the truck cell runs its look-up on what it
  // holds, so a blank truck cell opens the picker).
  EntryResult leave(int slot, int column);
  // Text typed into a cell's editor, as the cell is left.
  EntryResult commit(int slot, int column, const std::string& typed);
  // A key in the code cell (the key dispatch), and its double click (Del).
  void code_key(int key_code);
  void code_double_click();
  // A key in the confirm cell.
  EntryResult confirm(int slot, ConfirmKey key);

  // Unit 2's slot 1 while the panel produces it: its truck, time and confirm cells take nothing.
  // The code cell of a load whose ticket is issued, or that unit 2 produces, takes no new order.
  bool locked(int slot, int column) const;
  // Whether a cell takes typing now.
  bool editable(int slot, int column) const;

  // A panel message of the unit is being handled.
  bool panel_busy() const;
  bool has_pending() const { return !pending_.empty(); }
  // Runs the edits that waited, once the panel message ended; their results in order.
  std::vector<EntryResult> run_pending();

 private:
  using Op = std::function<EntryResult()>;
  struct Pending {
    int slot;
    Slot load;
    Op op;
  };
  EntryResult edit(int slot, Op op);

  EntryResult code_commit(int slot, const std::string& typed);
  EntryResult volume_commit(int slot, const char* field, const std::string& typed);
  EntryResult truck_focus(int slot);
  EntryResult truck_lookup(int slot, const std::string& typed);
  EntryResult time_commit(int slot, const std::string& typed);
  EntryResult confirm_focus(int slot);
  EntryResult confirm_digit(int slot, const Slot& s, int digit);
  void clear_in_place(int slot, const Slot& s);
  void open_truck_picker(int slot, std::uint32_t on_truck);
  // After the truck look-up: a truck that came into the slot becomes the truck scratch ccno and
  // is highlighted in the trip grid.
  void truck_entered(int slot, const Slot& before);
  // Issues the ticket of a slot; when it was issued and `shift` is set, the slot leaves the queue.
  // Then recounts. Returns whether a ticket was issued; a refusal is explained in Text8.
  bool issue_and_recount(int slot, bool shift, EntryResult& r);
  void focus_after();
  void select_here(int slot);
  void text8(const QString& t);
  QString u(const char* rest) const;  // the unit's digit followed by rest
  bool step(const char* where, const std::function<void()>& fn);

  Station& station_;
  int unit_;
  ConsoleInterface& console_;
  Pickers* pickers_;
  QueueHooks hooks_;
  std::deque<Pending> pending_;
};

}  // namespace keld::plantlink
