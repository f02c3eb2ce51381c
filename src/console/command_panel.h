#pragma once
// The console's command panel without its widgets: the panel-link switches, the ticket print
// switch, the unit-2 fill (F6), the quit, the two combo boxes that delete a queued load or issue
// its ticket by hand, and the plant-constants record HOCHING the panel edits.
//
// The combo items name queue slots: 1 to 3 are unit 1's slots, 4 to 6 unit 2's slots 1 to 3.
// Anything a panel message may change (the queues, the batch counts) is only touched once no
// receive handler runs; the wait lets the event loop go on meanwhile.
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/rgb.h"
#include "plantlink/ticket_issue.h"

namespace keld {
class Station;
class ConsoleInterface;
struct StationConfig;
}  // namespace keld

namespace keld::console {

// --- the quit question (the quit button and Esc ask the same)
bool ask_quit(Station& station);

// --- combo items

struct ComboSlot {
  int unit = 0;
  int slot = 0;
  bool operator==(const ComboSlot&) const = default;
};
// The unit and slot an item names, or nothing when the item is outside the station's units
// (one unit: 1 to 3; two units: 1 to 6).
std::optional<ComboSlot> combo_slot(int item, const StationConfig& config);
// What the status line says while a combo box has the focus.
QString combo_hint();

// --- waiting for a panel message in progress

// Runs actions once neither unit's receive handler runs. The owner ticks it from a timer; while
// it waits, the status line tells which handler is still busy.
class PanelWait {
 public:
  // A handler stuck in its own error dialog must not keep the clerk's action waiting for ever:
  // after this many ticks the waiting actions are dropped with a message.
  static constexpr int kMaxTicks = 300;
  static constexpr int kTickMs = 100;

  explicit PanelWait(Station& station) : station_(station) {}

  // At once when no handler runs and nothing waits; otherwise after the handlers have ended.
  void run(std::function<void()> fn);
  // One look at the busy flags: the progress text, or the waiting actions when both are clear.
  void tick();
  bool waiting() const { return !waiting_.empty(); }

  // Starts (true) or stops (false) the owner's timer.
  std::function<void(bool)> set_ticking;

 private:
  bool busy() const;
  Station& station_;
  std::vector<std::function<void()>> waiting_;
  int ticks_ = 0;
};

// --- the panel

// What the panel needs beyond the console's interface (whose recount, panel frame, refreshes and
// focus moves it calls).
struct CommandHooks {
  // The panel link of a unit on line or off line (the serial link's set_link). Without it only
  // the state changes: there is no line to tell.
  std::function<void(int unit, bool on_line)> set_link;
  // What keeps unit 1's line from working (its port is in use but not open), in Korean; empty
  // when nothing does. Without it the line counts as working.
  std::function<QString()> line_problem;
  // Issues the ticket of the unit's current slot without recounting. Defaults to the ticket
  // issue.
  std::function<plantlink::IssueOutcome(int unit)> issue;
  // The pause after a refusal the clerk must read; defaults to delay_time.
  std::function<void(double seconds)> delay;
  // The production label as it stands (kept across a deletion).
  std::function<QString()> label27;
  // The console's own end, after the quit was confirmed.
  std::function<void()> on_quit;
};

// What the message line says when unit 1 is refused on line for a port that did not open.
QString line_refused_text();

class CommandPanelLogic {
 public:
  CommandPanelLogic(Station& station, ConsoleInterface& console, CommandHooks hooks);

  CommandHooks& hooks() { return hooks_; }
  PanelWait& wait() { return wait_; }

  // "판넬연결" (true) / "연결끊음" (false) of unit 1 or 2. False when unit 1 was refused on line
  // because its port is not open: it stays off line and the message line says why.
  bool link_changed(int unit, bool on_line);
  // "인쇄 함" (true) / "인쇄안함" (false).
  void print_changed(bool print);

  // Command3 (F6): the current schedule row into the first free unit-2 slot 1 to 3. Returns the
  // slot filled, 0 when refused.
  int fill_unit2();

  // Command1: asks, then ends the run with unit 1's link off. Returns whether it quit.
  bool quit();

  // The combo boxes' action for an item: delete the slot's load (mda_Cbo), issue its ticket
  // (Combo1). An item outside the station's units does nothing.
  void delete_item(int item);
  void issue_item(int item);

 private:
  void select(const ComboSlot& at);
  void status(const QString& text);

  Station& station_;
  ConsoleInterface& console_;
  CommandHooks hooks_;
  PanelWait wait_;
  // The last issue took its load out of the queue itself (off line, the station's own issue).
  bool issue_left_queue_ = false;
};

// --- plant constants (HOCHING, work area 9)

struct PlantConstant {
  const char* box;    // Text7, Text6, Text12, and the hidden Text9 .. Text15
  const char* field;  // UTF-8 field name
  bool number;
  bool shown = true;                   // the six other boxes are bound but never shown
  const char* caption = "";            // the caption beside the box (UTF-8)
  const char* what = "배치당 루베량";  // the value's name in a refusal (UTF-8)
};
// The constants the console holds in boxes, in the order of their boxes.
const std::vector<PlantConstant>& console_constants();
// The field's value as its box shows it ("" when the table has no record yet).
QString read_constant(Station& station, const PlantConstant& c);
// Stores what was typed into a box. A number that is not one, negative or too wide for its field
// is refused with a message in the status line and nothing is written. When `shown` (what the box
// showed before the clerk typed) equals what was typed, the box was left unchanged and nothing is
// written, so another station's newer value stays. Only the box's own field is written, into the
// row as it stands under its lock. Returns false when refused.
bool write_constant(Station& station, const PlantConstant& c, const QString& typed,
                    const std::optional<QString>& shown = std::nullopt);

// --- the arrow keys' focus chain over the panel's controls

enum class ChainStop {
  Command2,
  Command3,
  MdaCbo,
  Check4,
  Combo1,
  Check5,
  Command4,
  Schedule,
  Queue1
};
struct ChainLink {
  ChainStop at;
  ChainStop next;      // Right and Down
  ChainStop previous;  // Left and Up
  bool red_focus;      // its text is red while it has the focus
  Rgb text;            // its text once the focus left
};
// One row per control of the chain; the schedule grid and the unit-1 queue grid (their first
// columns) end it.
const std::vector<ChainLink>& focus_chain();
const ChainLink* chain_link(ChainStop at);
// Where an arrow key pressed in `at` sends the focus. A stop not shown (Command3 with one unit)
// is passed over in the same direction.
ChainStop chain_target(ChainStop at, bool forward, bool two_units);

}  // namespace keld::console
