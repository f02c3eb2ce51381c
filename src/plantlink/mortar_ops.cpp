/*
 * Carries out the mortar and return-load dialogs' actions on the selected unit's current slot. A
 * typed quantity is first held against load_of, and only one that passes is handed on to the queue
 * functions. A failed check leaves through refuse, so the reason reaches both the caller and the
 * status text. The look-ups move the cursors of the station's shared tables and put them back
 * before returning.
 */
#include "plantlink/mortar_ops.h"

#include "core/areas.h"
#include "core/station.h"
#include "plantlink/queues.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::plantlink {

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }
QString from_table(const std::string& cp949) { return QString::fromStdString(xbase::utf8(cp949)); }

// "25-240-15": size, strength and slump as the master stores them.
std::string spec_of(const xbase::Table& mix) {
  return mix.text("BGMAX") + "-" + mix.text("BHCGD") + "-" + mix.text("BSLMP");
}

}  // namespace

MortarOps::RatioLookup MortarOps::find_mortar_mix(std::string_view ratio) {
  RatioLookup r;
  const std::string digit = xbase::trim(ratio);
  // A blank ratio returns the default kind, Picker, without touching the table.
  if (digit.empty()) return r;
  xbase::Table& mix = station_.areas.at(area::kMix);
  const std::uint32_t back = mix.recno();
  // Ratio " 3 " is searched as "1:3"; a longer stored strength that begins so matches too.
  const std::string wanted = "1:" + digit;
  if (mix.locate([&](const xbase::Table& t) { return xbase::xb_eq(t.text("BHCGD"), wanted); })) {
    r.kind = RatioLookup::Kind::Found;
    r.type = spec_of(mix);
    r.bcode = mix.text("BCODE");
  }
  // Grade text and code are copied out above, because going back leaves the found row.
  mix.go(back);
  return r;
}

MortarOps::RatioLookup MortarOps::ratio_left(std::string_view ratio) {
  const std::string r = xbase::trim(ratio);
  // "0" and "9" are answers rather than ratios, so they must be caught before the search, which
  // would look for "1:0" or "1:9".
  if (r == "0") return {RatioLookup::Kind::Cancel, {}, {}};
  if (r == "9") return {RatioLookup::Kind::Keep, {}, {}};
  return find_mortar_mix(r);
}

void MortarOps::cancel() {
  station_.state.picker_protocol.MOLTAL1 = 0;
  UnitState& u = station_.state.unit_state;
  const int unit = selected_unit(u);
  queue_table(station_, unit).go(std::uint32_t(current_slot(u, unit)));
}

xbase::Decimal MortarOps::load_of(int unit, int slot) {
  const xbase::Decimal limit = xbase::Decimal::from_int(kLoadLimitM3);
  const Slot s = read_slot(station_, unit, slot);
  // Without a load there is no schedule row to ask, so only the fixed limit applies.
  if (s.free()) return limit;
  xbase::Table& y = station_.areas.at(area::kSchedule);
  const std::uint32_t back = y.recno();
  xbase::Decimal load = limit;
  if (y.locate([&](const xbase::Table& t) { return t.integer("CODE") == s.code; })) {
    const xbase::Decimal jan = y.num("JAN");
    // With JAN at 4.50 the result is 4.50; with 12.00, or when no row has the code, it stays 6.
    if (jan < load) load = jan;
  }
  y.go(back);
  return load;
}

MortarOps::Result MortarOps::refuse(const char* utf8) {
  Result r;
  r.message = q(utf8);
  station_.status().set_text8(r.message);
  return r;
}

MortarOps::Result MortarOps::set_mortar(const xbase::Decimal& m3, std::string_view ratio,
                                        std::string_view spec, std::string_view mix_code) {
  // Goes down before the checks, so a refused addition leaves it down as well.
  station_.state.picker_protocol.MOLTAL1 = 0;
  UnitState& u = station_.state.unit_state;
  const int unit = selected_unit(u);
  const int p = current_slot(u, unit);
  // The mortar needs row p + 1, so the last row is refused before that row would be locked.
  if (p >= kQueueRows) return refuse("5 번 이후에는 몰탈을 추가할 수 없습니다.");
  // Both slots are judged as they stand under their locks (in slot order, as every fill takes
  // them) and written before either lock goes: a load put behind meanwhile is never covered.
  xbase::Table& queue = queue_table(station_, unit);
  const xbase::Lock slot_lock = queue.lock_record(std::uint32_t(p));
  const xbase::Lock next_lock = queue.lock_record(std::uint32_t(p + 1));
  // Zero and the exact load pass: with 2.00 left, 2.00 is accepted and 2.01 refused.
  if (m3.is_overflow() || m3 < xbase::Decimal() || load_of(unit, p) < m3) {
    return refuse("몰탈량이 생산량보다 많습니다. 몰탈량을 다시 입력하세요.");
  }
  if (!read_slot(station_, unit, p + 1).free()) {
    return refuse("몰탈을 넣을 다음 자리에 생산 자료가 있습니다.");
  }
  station_.status().set_text8(QString::number(unit) + q(" 호기입력중  예정(몰탈량 : ") +
                              QString::fromStdString(xbase::str(m3, 4, 2)) + "(" +
                              from_table(xbase::trim(spec)) + ")" + q(")을 선택하세요."));
  add_mortar(station_, unit, p, {xbase::trim(ratio), std::string(mix_code), std::string(spec), m3},
             after_write);
  Result r;
  r.done = true;
  return r;
}

// A return needs no row behind the load, so the last queue row is accepted here.
MortarOps::Result MortarOps::set_return(const xbase::Decimal& m3) {
  UnitState& u = station_.state.unit_state;
  const int unit = selected_unit(u);
  const int p = current_slot(u, unit);
  if (m3.is_overflow() || m3 < xbase::Decimal() || load_of(unit, p) < m3) {
    return refuse("회차량이 생산량보다 많습니다. 회차량을 다시 입력하세요.");
  }
  station_.status().set_text8(q(" 예정(회차량 : ") + QString::fromStdString(xbase::str(m3, 4, 2)) +
                              q(")을 선택하세요."));
  set_return_quantity(station_, unit, p, m3);
  Result r;
  r.done = true;
  return r;
}

}  // namespace keld::plantlink
