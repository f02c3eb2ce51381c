/*
 * Turns a unit and a slot number into a work area and a record number, and moves slot contents
 * between that record and memory. Reads go through slot_from_row; clear_slot and set_printed go
 * through write_slot, which also keeps the in-memory printed flags in step with the row. At the
 * start, load_printed_flags fills those flags from the tables and reset_blank_unit_digits
 * completes blank unit digits; both pass over a queue that is not open.
 */
#include "data/queue_slots.h"

#include <algorithm>

#include "core/error.h"
#include "core/station.h"
#include "data/layouts.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::data {

void check_unit(int unit) {
  if (unit != 1 && unit != 2) {
    throw keld::Error("no such plant unit: " + std::to_string(unit), "CH_IP");
  }
}

void check_slot(int slot) {
  // The return slot is a valid number here: 6 passes, 0 and 7 throw. Callers rely on this before
  // they index the six flags with slot - 1.
  if (slot < 1 || slot > kReturnSlot) {
    throw keld::Error("no such queue slot: " + std::to_string(slot), "CH_IP");
  }
}

Slot slot_from_row(const xbase::Table& t, int slot, const std::string& printed_field) {
  Slot s;
  s.slot = slot;
  // At the table's end the defaults stand: code 0, so the slot counts as free, and printed false.
  if (t.eof()) return s;
  s.code = t.integer("CODE");
  s.saho = t.text("SAHO");
  s.hyun = t.text("HYUN");
  s.bcode = t.text("BCODE");
  s.type = t.text("TYPE");
  s.chk = t.integer("CHK");
  s.lube = t.num("LUBE");
  s.s_lube = t.num("S_LUBE");
  s.cno = t.text("CNO");
  s.name = t.text("NAME");
  s.cno1 = t.text("CNO1");
  s.time = t.text("TIME");
  s.bno = t.text("BNO");
  s.moltal = t.text("MOLTAL");
  s.mollube = t.num("MOLLUBE");
  s.m_bcode = t.text("M_BCODE");
  s.m_bhap = t.text("M_BHAP");
  s.printed = t.logical(printed_field);
  return s;
}

namespace {

// Every field of a free slot: blank texts, zero numbers, CODE 0, both printed flags false.
xbase::Assignments blank_slot(const xbase::Table& t) {
  xbase::Assignments a;
  // Walks the table's own field list, so a field added to the queue layout is cleared without a
  // change here.
  for (const xbase::FieldDef& f : t.fields()) {
    switch (f.type) {
      case xbase::FieldType::Numeric:
        a.emplace_back(f.name, 0);
        break;
      case xbase::FieldType::Logical:
        a.emplace_back(f.name, false);
        break;
      default:
        a.emplace_back(f.name, std::string());
        break;
    }
  }
  return a;
}

}  // namespace

bool Slot::has_mortar() const { return !xbase::val(moltal).is_zero(); }

// Unit 1 is the fallback: with both selection flags at 0 the answer is still 1.
int selected_unit(const UnitState& u) { return u.BP2_SELE == 1 ? 2 : 1; }

void select_unit(UnitState& u, int unit) {
  // Checked before either flag changes, so a bad unit leaves the selection as it was.
  check_unit(unit);
  u.BP1_SELE = unit == 1 ? 1 : 0;
  u.BP2_SELE = unit == 2 ? 1 : 0;
}

int queue_area(int unit) {
  check_unit(unit);
  return unit;  // the plan puts CH_IP1 in area 1 and CH_IP2 in area 2
}

int selected_queue_area(const UnitState& u) { return queue_area(selected_unit(u)); }

xbase::Table& queue_table(Station& station, int unit) { return station.areas.at(queue_area(unit)); }

xbase::Table& selected_queue(Station& station) {
  return queue_table(station, selected_unit(station.state.unit_state));
}

int& current_slot(UnitState& u, int unit) {
  check_unit(unit);
  return unit == 1 ? u.ip_pos : u.ip_pos2;
}

int current_slot(const UnitState& u, int unit) {
  check_unit(unit);
  return unit == 1 ? u.ip_pos : u.ip_pos2;
}

std::array<bool, 6>& printed_flags(UnitState& u, int unit) {
  check_unit(unit);
  return unit == 1 ? u.sj1_prt : u.sj2_prt;
}

Slot read_slot(Station& station, int unit, int slot) {
  check_slot(slot);
  xbase::Table& t = queue_table(station, unit);
  const std::uint32_t was = t.recno();
  t.go(std::uint32_t(slot));
  Slot s = slot_from_row(t, slot, ch_ip_printed_field(unit));
  // Record numbers start at 1, so a position of 0 is nothing to go back to.
  if (was >= 1) t.go(was);
  return s;
}

void write_slot(Station& station, int unit, int slot, const xbase::Assignments& values) {
  check_slot(slot);
  xbase::Table& t = queue_table(station, unit);
  t.go(std::uint32_t(slot));
  t.replace(values);
  const std::string printed = ch_ip_printed_field(unit);
  // clear_slot comes through here too, and its list names every field, so freeing a slot also
  // resets the flag in memory.
  const bool touches_flag = std::any_of(values.begin(), values.end(), [&](const auto& kv) {
    return xbase::upper(kv.first) == printed;
  });
  // Reads the flag back from the row just written; slot 3 lands at index 2.
  if (touches_flag) printed_flags(station.state.unit_state, unit)[slot - 1] = t.logical(printed);
}

void clear_slot(Station& station, int unit, int slot) {
  xbase::Assignments a = blank_slot(queue_table(station, unit));
  // The list already holds a blank BNO from blank_slot, so the digit has to come after it.
  a.emplace_back("BNO", std::to_string(unit));  // a free slot is its unit's
  write_slot(station, unit, slot, a);
}

bool is_printed(Station& station, int unit, int slot) {
  const bool printed = read_slot(station, unit, slot).printed;
  printed_flags(station.state.unit_state, unit)[slot - 1] = printed;
  return printed;
}

void set_printed(Station& station, int unit, int slot, bool printed) {
  write_slot(station, unit, slot, {{ch_ip_printed_field(unit), printed}});
}

void load_printed_flags(Station& station) {
  for (int unit : {1, 2}) {
    std::array<bool, 6>& flags = printed_flags(station.state.unit_state, unit);
    // Cleared first, so slots without a row, or a queue that is not open, end up false.
    flags.fill(false);
    xbase::Table* t = station.areas.find(queue_area(unit));
    if (t == nullptr) continue;
    const std::string field = ch_ip_printed_field(unit);
    // The slot is the record number, deleted or not.
    xbase::DeletedGuard all(station.session, true);
    // The bound keeps a seventh or later row from writing past the six flags.
    t->scan([&](const xbase::Table& row) {
      if (row.recno() <= flags.size()) flags[row.recno() - 1] = row.logical(field);
    });
  }
}

void reset_blank_unit_digits(Station& station) {
  for (int unit : {1, 2}) {
    xbase::Table* t = station.areas.find(queue_area(unit));
    if (t == nullptr) continue;
    xbase::DeletedGuard all(station.session, true);
    const std::uint32_t rows = std::min<std::uint32_t>(t->reccount(), kReturnSlot);
    for (std::uint32_t r = 1; r <= rows; ++r) {
      t->go(r);
      xbase::Lock lock = t->lock_record(r);
      // Read again under the lock, so the test below sees a digit another station may have stored
      // meanwhile and does not overwrite it.
      t->refresh();
      if (xbase::trim(t->text("BNO")).empty()) t->replace("BNO", std::to_string(unit));
    }
    t->go_top();
  }
}

}  // namespace keld::data
