#pragma once
// The load queues of the two batch units as tables: MADBF\CH_IP1 (work area 1) and MADBF\CH_IP2
// (work area 2), one row per slot, the record number being the slot. Slot 1 is the load the panel
// produces now; rows 1 to 5 are the queue and row 6, when present, is the return-load slot that is
// never sent to the panel nor shifted. What a queue does with its slots (fill, shift, mortar) is
// plantlink's (plantlink/queues.h); this is the access every floor above may read and write.
//
// Rules kept here for every module that touches a slot:
// - A slot is free when its CODE is 0. A slot that becomes free (cleared or shifted out) is
//   blanked entirely, so a mortar or return quantity of an old load never reaches a later one.
// - The printed flag belongs to the load and is stored in the slot's row (SJ1_PRT in unit 1's
//   queue, SJ2_PRT in unit 2's), so a restart never issues a second ticket for a load already
//   issued. UnitState::sj1_prt/sj2_prt mirror the stored flags: loaded at start, written together
//   with the row on every change.
// - Each slot write is one record write under the record lock, so the office station never reads
//   half a slot.
#include <array>
#include <string>

#include "xbase/decimal.h"
#include "xbase/table.h"

namespace keld {
class Station;
struct UnitState;
}  // namespace keld

namespace keld::data {

constexpr int kQueueRows = 5;   // slots 1 to 5: the queue proper
constexpr int kReturnSlot = 6;  // return-load slot

// Throw keld::Error for a unit other than 1 and 2, a slot outside 1 to 6.
void check_unit(int unit);
void check_slot(int slot);

// --- the selected unit and its queue

// 1 or 2: the unit whose BP1_SELE / BP2_SELE is 1.
int selected_unit(const UnitState& u);
// Makes `unit` the selected one (the two selection flags are always complements).
void select_unit(UnitState& u, int unit);
// Work area of a unit's queue (1 or 2). Throws keld::Error for another unit.
int queue_area(int unit);
int selected_queue_area(const UnitState& u);
xbase::Table& queue_table(Station& station, int unit);
xbase::Table& selected_queue(Station& station);
// The unit's current slot (ip_pos / ip_pos2).
int& current_slot(UnitState& u, int unit);
int current_slot(const UnitState& u, int unit);
// The unit's in-memory printed flags (sj1_prt / sj2_prt), index slot - 1.
std::array<bool, 6>& printed_flags(UnitState& u, int unit);

// --- one slot

struct Slot {
  int slot = 0;
  long long code = 0;  // schedule CODE; 0 = free
  std::string saho, hyun, bcode, type;
  long long chk = 0;
  xbase::Decimal lube, s_lube;
  std::string cno, name, cno1, time, bno;
  std::string moltal;
  xbase::Decimal mollube;
  std::string m_bcode, m_bhap;
  bool printed = false;

  bool free() const { return code == 0; }
  // A MOLTAL whose numeric value is not 0 means the next row is this load's mortar row.
  bool has_mortar() const;
};

// The slot `slot` as `t` stands on it now (a table at its end gives a free slot), the printed
// flag read from `printed_field`.
Slot slot_from_row(const xbase::Table& t, int slot, const std::string& printed_field);
// Reads a slot as stored now (a row past the table's end reads as a free slot). The queue's
// record pointer is put back where it stood, so a grid following it does not jump.
Slot read_slot(Station& station, int unit, int slot);
// Writes the given fields of a slot in one record write and leaves the queue on that slot. When
// the unit's printed field is among them, the in-memory flag follows.
void write_slot(Station& station, int unit, int slot, const xbase::Assignments& values);
// Frees a slot: every field blank, CODE 0, printed flag cleared, BNO the unit's digit.
void clear_slot(Station& station, int unit, int slot);

// --- printed flags

// The stored flag of a slot (false for a row that does not exist); the in-memory copy is
// refreshed from it.
bool is_printed(Station& station, int unit, int slot);
void set_printed(Station& station, int unit, int slot, bool printed);
// Loads sj1_prt/sj2_prt from the queues' rows; for the start, after areas 1 and 2 are open. A unit
// whose queue is not open keeps all flags false.
void load_printed_flags(Station& station);
// Gives every slot whose unit digit BNO is blank its queue's digit ("1" / "2"), so a load that is
// produced without a confirmation is still booked on its unit; for the start, as above.
void reset_blank_unit_digits(Station& station);

}  // namespace keld::data
