#include "plantlink/queues.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "core/areas.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/station.h"
#include "data/layouts.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::plantlink {

namespace {

constexpr int kMortarSiteBytes = 10;  // the site name is cut here on a mortar row
constexpr int kAdmixtureBytes = 9;    // of HONHWA in the slot's mix text

xbase::Decimal load_limit() { return xbase::Decimal::from_int(kLoadLimitM3); }

}  // namespace

// ------------------------------------------------------------------ slot changes

namespace {

constexpr const char* kSlotKind = "QUEUE";
constexpr const char* kSlotMagic = "KELDQ1";

std::string hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out = "x";  // never an empty word
  for (unsigned char c : s) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

bool unhex(const std::string& s, std::string& out) {
  if (s.empty() || s[0] != 'x' || s.size() % 2 == 0) return false;
  auto v = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  for (std::size_t i = 1; i < s.size(); i += 2) {
    const int a = v(s[i]), b = v(s[i + 1]);
    if (a < 0 || b < 0) return false;
    out.push_back(char(a * 16 + b));
  }
  return true;
}

xbase::Assignments assignments_of(const std::vector<std::pair<std::string, std::string>>& v) {
  xbase::Assignments a;
  for (const auto& [field, text] : v) a.emplace_back(field, text);
  return a;
}

// Writes the slot while it holds the bytes the change was made on; the in-memory printed flag
// follows. The caller holds the slot's lock.
bool write_if_unchanged(Station& station, int unit, int slot, const std::string& before,
                        const std::vector<std::pair<std::string, std::string>>& values) {
  xbase::Table& q = queue_table(station, unit);
  if (std::uint32_t(slot) > q.reccount()) return false;
  q.go(std::uint32_t(slot));
  if (q.raw_record() != before) return false;
  q.replace(assignments_of(values));
  printed_flags(station.state.unit_state, unit)[slot - 1] =
      q.logical(data::ch_ip_printed_field(unit));
  return true;
}

}  // namespace

SlotChange::SlotChange(Station& station, int unit) : station_(station), unit_(unit) {
  check_unit(unit);
}

void SlotChange::set(int slot, std::vector<std::pair<std::string, std::string>> values) {
  check_slot(slot);
  xbase::Table& q = queue_table(station_, unit_);
  q.go(std::uint32_t(slot));
  if (q.eof()) throw keld::Error("no such queue slot: " + std::to_string(slot), "CH_IP");
  entries_.push_back({slot, q.raw_record(), std::move(values)});
}

void SlotChange::commit(const std::function<void(int)>& after_write) {
  if (entries_.empty()) return;
  std::optional<Journal> journal;
  if (entries_.size() > 1) {
    std::ostringstream o;
    o << kSlotMagic << ' ' << unit_ << ' ' << entries_.size() << '\n';
    for (const Entry& e : entries_) {
      o << e.slot << ' ' << hex(e.before) << ' ' << e.values.size();
      for (const auto& [field, text] : e.values) o << ' ' << hex(field) << ' ' << hex(text);
      o << '\n';
    }
    o << "END\n";
    journal = Journal::begin(station_, kSlotKind, o.str());
  }
  if (after_write) after_write(0);
  int n = 0;
  for (const Entry& e : entries_) {
    write_if_unchanged(station_, unit_, e.slot, e.before, e.values);
    if (after_write) after_write(++n);
  }
  if (journal) journal->finish();
  if (after_write) after_write(-1);
}

bool recover_slot_changes(Station& station) {
  bool found = false;
  for (Journal& j : orphan_journals(station, kSlotKind)) {
    found = true;
    std::istringstream in(j.text());
    std::string magic;
    int unit = 0;
    std::size_t count = 0;
    std::vector<SlotChange::Entry> entries;
    bool ok = bool(in >> magic >> unit >> count) && magic == kSlotMagic &&
              (unit == 1 || unit == 2) && count <= std::size_t(kReturnSlot);
    for (std::size_t i = 0; ok && i < count; ++i) {
      SlotChange::Entry e;
      std::string before;
      std::size_t fields = 0;
      ok = bool(in >> e.slot >> before >> fields) && e.slot >= 1 && e.slot <= kReturnSlot &&
           fields < 64 && unhex(before, e.before);
      for (std::size_t f = 0; ok && f < fields; ++f) {
        std::string a, b, name, text;
        ok = bool(in >> a >> b) && unhex(a, name) && unhex(b, text);
        if (ok) e.values.emplace_back(name, text);
      }
      if (ok) entries.push_back(std::move(e));
    }
    std::string end;
    ok = ok && bool(in >> end) && end == "END";
    if (ok && station.areas.find(queue_area(unit)) == nullptr) continue;  // not open here
    // A journal is only ever renamed into place whole: one that does not read is not ours.
    if (ok) {
      xbase::Table& q = queue_table(station, unit);
      for (const SlotChange::Entry& e : entries) {
        xbase::Lock lock = q.lock_record(std::uint32_t(e.slot));
        write_if_unchanged(station, unit, e.slot, e.before, e.values);
      }
      q.go(1);
    }
    j.finish();
  }
  return found;
}

bool add_mortar(Station& station, int unit, int slot, const Mortar& mortar,
                const std::function<void(int)>& after_write) {
  check_slot(slot);
  if (slot >= kQueueRows) return false;
  SlotChange change(station, unit);
  change.set(slot, {{"MOLTAL", mortar.ratio},
                    {"M_BCODE", mortar.mix_code},
                    {"M_BHAP", mortar.mix_text},
                    {"MOLLUBE", mortar.m3.to_string(2)},
                    {"LUBE", (load_limit() - mortar.m3).to_string(2)}});
  change.set(slot + 1, {{"BCODE", mortar.mix_code},
                        {"TYPE", mortar.mix_text},
                        {"LUBE", mortar.m3.to_string(2)},
                        {data::ch_ip_printed_field(unit), "T"}});
  change.commit(after_write);
  queue_table(station, unit).go(std::uint32_t(slot));
  return true;
}

// Blanking the mortar fields is what turns MOLLUBE into a return quantity, since has_mortar looks
// at the ratio text.
void set_return_quantity(Station& station, int unit, int slot, const xbase::Decimal& m3) {
  write_slot(station, unit, slot,
             {{"MOLTAL", ""},
              {"M_BCODE", ""},
              {"M_BHAP", ""},
              {"MOLLUBE", m3},
              {"LUBE", load_limit() - m3}});
}

std::optional<QueuedAt> queued_at(Station& station, long long code) {
  if (code == 0) return std::nullopt;
  for (int unit : {1, 2}) {
    xbase::Table* q = station.areas.find(queue_area(unit));
    if (q == nullptr) continue;
    const std::uint32_t was = q->recno();
    std::optional<QueuedAt> found;
    {
      xbase::Lock lock = q->lock_file_shared();
      // The slot is the record number, whatever the deleted switch says.
      const std::uint32_t rows = std::min<std::uint32_t>(q->reccount(), kQueueRows);
      for (std::uint32_t r = 1; r <= rows && !found; ++r) {
        q->go(r);
        q->refresh();
        const xbase::Decimal c = q->num("CODE");
        if (!c.is_overflow() && c.to_int() == code) found = QueuedAt{unit, int(r)};
      }
    }
    if (was >= 1 && was <= q->reccount()) q->go(was);
    if (found) return found;
  }
  return std::nullopt;
}

std::optional<QueuedAt> waiting_without_ticket(Station& station) {
  for (int unit : {1, 2}) {
    if (station.areas.find(queue_area(unit)) == nullptr) continue;
    for (int slot = 1; slot <= kQueueRows; ++slot) {
      const Slot s = read_slot(station, unit, slot);
      if (!s.free() && !s.printed) return QueuedAt{unit, slot};
    }
  }
  return std::nullopt;
}

std::uint32_t lock_live_schedule_row(Station& station, long long code, xbase::Lock& lock) {
  if (code == 0) return 0;
  xbase::Table& y = station.areas.at(area::kSchedule);
  y.set_order("");
  const std::uint32_t was = y.eof() ? 0 : y.recno();
  std::uint32_t found = 0;
  {
    xbase::DeletedGuard hidden(station.session, false);
    for (y.go_top(); !y.eof() && found == 0; y.skip()) {
      const xbase::Decimal c = y.num("CODE");
      if (!c.is_overflow() && c.to_int() == code) found = y.recno();
    }
  }
  if (found != 0) {
    y.go(found);
    lock = y.lock_record(found);
    y.refresh();
    const xbase::Decimal c = y.num("CODE");
    if (y.deleted() || c.is_overflow() || c.to_int() != code) {
      lock.release();
      found = 0;
    }
  }
  if (was != 0) y.go(was);
  return found;
}

QString queued_refusal(const QueuedAt& at, const char* rest) {
  return QString::number(at.unit) + QString::fromUtf8(" 호기 ") + QString::number(at.slot) +
         QString::fromUtf8(" 번에 출하 대기 중인 예정은 ") + QString::fromUtf8(rest);
}

namespace {

// What a fill copies from its schedule row.
struct OrderRow {
  xbase::Lock hold;    // the schedule row's, until the slot is written
  long long code = 0;  // 0: the row is deleted or gone
  std::string saho, hyun, bcode, type;
  xbase::Decimal jan;
};

OrderRow read_order(Station& station, std::uint32_t schedule_row) {
  xbase::Table& schedule = station.areas.at(area::kSchedule);
  schedule.go(schedule_row);
  if (schedule.eof()) {
    throw keld::Error("no schedule row " + std::to_string(schedule_row), "keld_ip");
  }
  // Held until the slot is written: a delete on another station, which holds the row while it
  // looks at the queues, either sees this load or has already marked the row, and then the fill
  // refuses it.
  OrderRow o;
  o.hold = schedule.lock_record(schedule_row);
  schedule.refresh();
  if (schedule.deleted() || schedule.integer("CODE") == 0) {
    o.hold.release();
    return o;
  }
  o.code = schedule.integer("CODE");
  o.saho = schedule.text("SAHO");
  o.hyun = schedule.text("HYUN");
  o.bcode = schedule.text("BCODE");
  o.type = schedule.text("BHAP") + xbase::left(schedule.text("HONHWA"), kAdmixtureBytes);
  o.jan = schedule.num("JAN");
  return o;
}

// A fill whose row is deleted or gone writes nothing and says so.
int refuse_gone(Station& station) {
  station.status().set_text8(QString::fromUtf8("예정 번호를 찾을수 없습니다. !!!"));
  return 0;
}

// Fills `target` of `unit`'s queue, whose record lock the caller holds and whose row is current
// as read under it.
int fill_locked(Station& station, int unit, int target, const OrderRow& o) {
  xbase::Table& q = queue_table(station, unit);
  const std::string printed = data::ch_ip_printed_field(unit);
  const Slot was = slot_from_row(q, target, printed);
  // An over-shipped row has nothing left to produce, not a negative amount.
  xbase::Decimal base = o.jan < load_limit() ? o.jan : load_limit();
  if (base < xbase::Decimal()) base = xbase::Decimal();
  if (base < was.mollube) {
    // The mortar or return quantity set on the slot is more than this order has left: the
    // slot keeps what it holds, so the clerk can correct the quantity or choose another row.
    const QString what =
        was.has_mortar() ? QString::fromUtf8("몰탈량") : QString::fromUtf8("회차량");
    station.status().set_text8(QString::number(unit) + QString::fromUtf8(" 호기 ") + what + "(" +
                               QString::fromStdString(xbase::str(was.mollube, 5, 2)) +
                               QString::fromUtf8(")이 잔량(") +
                               QString::fromStdString(xbase::str(base, 5, 2)) +
                               QString::fromUtf8(")보다 많아 입력할 수 없습니다."));
    q.go(std::uint32_t(target));
    return 0;
  }
  const xbase::Decimal lube = base - was.mollube;
  std::vector<std::pair<std::string, std::string>> a = {{"CODE", std::to_string(o.code)},
                                                        {"SAHO", o.saho},
                                                        {"HYUN", o.hyun},
                                                        {"TYPE", o.type},
                                                        {"BCODE", o.bcode},
                                                        {"CHK", "0"},
                                                        {"LUBE", lube.to_string(2)}};
  // A load typed into a free slot has no ticket yet, whatever a pending mortar row left there.
  if (was.free()) a.emplace_back(printed, "F");

  SlotChange change(station, unit);
  change.set(target, std::move(a));
  // Slot 5 and the return slot have no queue row behind them for a mortar row; nor has a slot
  // whose next one another load took meanwhile (judged under that slot's lock).
  xbase::Lock next;
  if (was.has_mortar() && target < kQueueRows) {
    next = q.lock_record(std::uint32_t(target + 1));
    q.go(std::uint32_t(target + 1));
    if (!q.eof() && q.integer("CODE") == 0) {
      const std::string site = xbase::left(o.hyun, kMortarSiteBytes) + xbase::cp949("(몰탈추가)");
      change.set(target + 1, {{"CODE", std::to_string(o.code)},
                              {"SAHO", o.saho},
                              {"HYUN", site},
                              {"BCODE", was.m_bcode},
                              {"TYPE", was.m_bhap},
                              {"CHK", "0"},
                              {printed, "T"}});
    }
  }
  change.commit();
  q.go(std::uint32_t(target));
  return target;
}

}  // namespace

int keld_ip_first_free(Station& station, std::uint32_t schedule_row, int last_free) {
  const OrderRow o = read_order(station, schedule_row);
  if (o.code == 0) return refuse_gone(station);
  const int unit = selected_unit(station.state.unit_state);
  xbase::Table& q = queue_table(station, unit);
  // Each slot is judged free on its row as read under its lock, and filled under that lock, so
  // two stations filling at once never take the same slot.
  for (int r = 1; r <= std::min(last_free, kReturnSlot); ++r) {
    if (std::uint32_t(r) > q.reccount()) break;
    xbase::Lock lock = q.lock_record(std::uint32_t(r));
    q.go(std::uint32_t(r));
    if (!q.eof() && q.integer("CODE") == 0) return fill_locked(station, unit, r, o);
  }
  q.go(1);
  return kNoFreeSlot;
}

int keld_ip(Station& station, std::uint32_t schedule_row, int slot) {
  if (slot == 0) {
    const int filled = keld_ip_first_free(station, schedule_row, kFillSlots);
    return filled == kNoFreeSlot ? 0 : filled;
  }
  check_slot(slot);
  const OrderRow o = read_order(station, schedule_row);
  if (o.code == 0) return refuse_gone(station);
  const int unit = selected_unit(station.state.unit_state);
  xbase::Table& q = queue_table(station, unit);
  // Read and write under one lock, so the mortar quantity the volume is based on is the one the
  // slot holds at the write.
  q.go(std::uint32_t(slot));
  xbase::Lock lock = q.lock_record(std::uint32_t(slot));
  q.refresh();
  return fill_locked(station, unit, slot, o);
}

void shift_out(Station& station, int unit, int p) {
  check_slot(p);
  xbase::Table& q = queue_table(station, unit);
  if (p >= kQueueRows) {
    q.go(std::uint32_t(p));
    return;
  }
  xbase::Lock whole = q.lock_header();
  const int last = std::min<int>(kQueueRows, int(q.reccount()));
  for (int r = p; r < last; ++r) {
    q.go(std::uint32_t(r + 1));
    const std::string below = q.raw_record();
    q.go(std::uint32_t(r));
    q.write_raw_record(below);
  }
  // The last queue row was moved up, not left standing twice (a mortar row would repeat).
  if (last >= p) clear_slot(station, unit, last);
  std::array<bool, 6>& flags = printed_flags(station.state.unit_state, unit);
  const std::string printed = data::ch_ip_printed_field(unit);
  for (int r = p; r <= last; ++r) {
    q.go(std::uint32_t(r));
    flags[r - 1] = q.logical(printed);
  }
  q.go(std::uint32_t(p));
}

// Works on the unit's current slot, not the selected unit's; a position outside the slots throws
// in shift_out.
void up_data(Station& station) { shift_out(station, 1, station.state.unit_state.ip_pos); }

void up2_data(Station& station) { shift_out(station, 2, station.state.unit_state.ip_pos2); }

}  // namespace keld::plantlink
