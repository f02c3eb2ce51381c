#pragma once
// What the load queues of the two batch units do with their slots: the mortar and return
// quantities, the loads standing in them, the fill from a schedule row, the shift. The slots
// themselves (their rows, their printed flags and the rules kept for them) are read and written
// through data/queue_slots.h.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/queue_slots.h"
#include "xbase/decimal.h"
#include "xbase/table.h"

namespace keld {
class Station;
struct UnitState;
}  // namespace keld

namespace keld::plantlink {

// The slot access under the names the queue's operations and their callers use.
using data::check_slot;
using data::check_unit;
using data::clear_slot;
using data::current_slot;
using data::is_printed;
using data::kQueueRows;
using data::kReturnSlot;
using data::load_printed_flags;
using data::printed_flags;
using data::queue_area;
using data::queue_table;
using data::read_slot;
using data::reset_blank_unit_digits;
using data::select_unit;
using data::selected_queue;
using data::selected_queue_area;
using data::selected_unit;
using data::set_printed;
using data::Slot;
using data::slot_from_row;
using data::write_slot;

constexpr int kFillSlots = 4;    // the first-free search stops here, so row 5 stays free
constexpr int kLoadLimitM3 = 6;  // a queued load is at most 6 m3

// --- quantities set on a slot before its schedule row is typed (mortar and return dialogs)

struct Mortar {
  std::string ratio;     // one digit: 1:n, "9" for a mix chosen without a ratio
  std::string mix_code;  // M_BCODE (CP949)
  std::string mix_text;  // M_BHAP (CP949)
  xbase::Decimal m3;
};
// Mortar on a slot: the slot produces 6 m3 less the mortar and the next row becomes its mortar
// row, flagged printed so the panel's first batch of it issues no ticket of its own. Refused
// (false, nothing written) on slot 5 and the return slot, which have no queue row behind them.
// The two slots are written as one SlotChange (`after_write` as its commit's); the caller holds
// both slots' locks.
bool add_mortar(Station& station, int unit, int slot, const Mortar& mortar,
                const std::function<void(int)>& after_write = {});
// A returned quantity taken back into the load: the slot produces 6 m3 less it, no mortar.
void set_return_quantity(Station& station, int unit, int slot, const xbase::Decimal& m3);

// --- loads standing in the queues
//
// A schedule row whose code stands in a slot 1 to 5 of either unit is a load on its way: it is
// neither deleted nor renumbered while it stands there, or the panel would produce a load whose
// ticket has no row to be booked on. Both sides decide under their locks, taken in one order: the
// schedule row first, then the queue. A delete reads the queues under their lock while it holds
// the row; a fill holds the row while it writes the slot, and refuses a row deleted or gone.

struct QueuedAt {
  int unit = 0;
  int slot = 0;
};
// The first slot 1 to 5 of unit 1, then of unit 2, holding schedule code `code`, read under each
// queue's lock so a shift made by another station is seen whole. The return slot keeps the last
// re-issue's code and does not count. Nothing for code 0, a queue not open or no such slot.
std::optional<QueuedAt> queued_at(Station& station, long long code);
// The first slot 1 to 5 of unit 1, then of unit 2, holding a load whose ticket is not issued yet.
// Such a load finds its schedule row by its code in the working day's schedule when it is issued,
// so the working day does not change under it.
std::optional<QueuedAt> waiting_without_ticket(Station& station);
// The first live schedule row (area 10, physical order) holding `code`, locked into `lock` and
// read fresh, for a fill that copies its order from elsewhere than the row (the entry line). 0,
// with no lock, when there is none: deleted rows never count, whatever the switch shows.
std::uint32_t lock_live_schedule_row(Station& station, long long code, xbase::Lock& lock);
// The refusal for a row that stands queued: "1 호기 2 번에 출하 대기 중인 예정은 " + rest.
QString queued_refusal(const QueuedAt& at, const char* rest);

// --- changes over several slots

// Writes to several slots of one queue that land together across a kill (the mortar and its
// mortar row, a fill and its mortar row). The caller holds every slot's lock and adds each
// slot's field values (texts as replace() takes them) with the slot row as it stands under that
// lock; commit() journals the change (kind QUEUE, owned by this station and process) with each
// row's bytes before, writes the slots in order and removes the journal. A change whose station
// died is completed at the next start, slot by slot under the slot's lock: a slot still holding
// its bytes before gets its values, one that holds anything else (the change is on it, or the
// slot was worked on since) is left as it stands.
class SlotChange {
 public:
  SlotChange(Station& station, int unit);
  void set(int slot, std::vector<std::pair<std::string, std::string>> values);
  // `after_write` (tests): 0 once the journal is written, 1, 2... after each slot, -1 at the end.
  void commit(const std::function<void(int)>& after_write = {});

 private:
  struct Entry {
    int slot = 0;
    std::string before;
    std::vector<std::pair<std::string, std::string>> values;
  };
  Station& station_;
  int unit_;
  std::vector<Entry> entries_;
  friend bool recover_slot_changes(Station& station);
};
// Completes the slot changes of stations that died (see above); for the start, once the queues
// are open. True when one was found.
bool recover_slot_changes(Station& station);

// --- fill and shift

// Copies the schedule row `schedule_row` of work area 10 (the schedule is left standing on it)
// into a slot of the selected unit's queue: into `slot` when given (1 to 6, free or not),
// otherwise into the first free slot 1 to 4. A retyped occupied slot keeps its truck, time,
// printed volume, unit digit, mortar quantities and printed flag; a load put into a free slot is
// not yet issued. With mortar set, the next row becomes the mortar row. LUBE becomes the smaller
// of 6 and the remaining volume (a negative remainder counts as 0), less MOLLUBE. Returns the slot
// filled, or 0 when slots 1 to 4 are all taken (then nothing is written and the queue stands on
// slot 1) or when the slot's MOLLUBE is more than that volume: then the slot is left as it was,
// Text8 says why and the queue stands on the slot. The schedule row is held under its lock from
// its read to the slot's write; a row deleted meanwhile (or shown deleted in the restore mode) is
// refused the same way, with "예정 번호를 찾을수 없습니다. !!!".
int keld_ip(Station& station, std::uint32_t schedule_row, int slot = 0);
// The same into the first slot 1 to `last_free` that is free, each judged on its row as read
// under its lock. kNoFreeSlot when none is (nothing written, the queue on slot 1); 0 when the
// slot's MOLLUBE is more than the volume or the row is deleted or gone (as keld_ip).
constexpr int kNoFreeSlot = -1;
int keld_ip_first_free(Station& station, std::uint32_t schedule_row, int last_free);

// Removes slot p of a unit: rows p+1..5 move up one place with their printed flags, row 5 is freed
// and the queue stands on slot p. Slot 5 and the return slot are not shifted (nothing changes).
// The rows move under the queue's header lock, so a reader under that lock (queued_at) never
// sees a load half moved, in two slots or in none.
void shift_out(Station& station, int unit, int p);
// The system's entry points: remove the current slot of unit 1 (ip_pos) or unit 2 (ip_pos2).
void up_data(Station& station);
void up2_data(Station& station);

}  // namespace keld::plantlink
