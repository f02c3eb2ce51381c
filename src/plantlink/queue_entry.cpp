#include "plantlink/queue_entry.h"

#include <algorithm>
#include <cctype>

#include "core/areas.h"
#include "core/console_interface.h"
#include "core/keys.h"
#include "core/picker_interface.h"
#include "core/station.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::plantlink {

namespace {

constexpr int kUnit2RowOffset = 3;  // unit 2's rows are labelled from 4
constexpr int kUnit2TypeBytes = 9;  // "99-999-99": the mix text without the admixture part
constexpr int kReadPauseMs = 2000;  // a refusal the clerk must read before going on

bool all_digits(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The fields that tell one load from another; a waiting edit is dropped when they changed.
bool same_load(const Slot& a, const Slot& b) {
  return a.code == b.code && a.saho == b.saho && a.hyun == b.hyun && a.bcode == b.bcode &&
         a.type == b.type && a.cno == b.cno && a.bno == b.bno && a.moltal == b.moltal &&
         a.mollube == b.mollube;
}

// The largest and smallest value an N(5,2) volume field holds.
const xbase::Decimal& volume_max() {
  static const xbase::Decimal d = *xbase::Decimal::parse("99.99");
  return d;
}
const xbase::Decimal& volume_min() {
  static const xbase::Decimal d = *xbase::Decimal::parse("-9.99");
  return d;
}

}  // namespace

const char* queue_header(int column) {
  static const char* const headers[qcol::kCount] = {"",       "No",     "거 래 처", "현 장 명",
                                                    "규격No", "규  격", "m3",       "인쇄량",
                                                    "차번",   "기사명", "시간",     "확인"};
  return column >= 0 && column < qcol::kCount ? headers[column] : "";
}

bool queue_column_typed(int column) {
  return column == qcol::kCode || column == qcol::kLube || column == qcol::kSLube ||
         column == qcol::kCno || column == qcol::kTime;
}

bool queue_column_checks_click(int column) {
  return column == qcol::kBno || column == qcol::kLube || column == qcol::kSLube ||
         column == qcol::kCno || column == qcol::kTime;
}

int queue_column_width(int column) {
  switch (column) {
    case qcol::kCode:
      return 2;
    case qcol::kLube:
    case qcol::kSLube:
      return 6;  // "-9.99", "99.99" and a slip of the finger that gets its message
    case qcol::kCno:
    case qcol::kTime:
      return 4;
    case qcol::kBno:
      return 1;
    default:
      return 0;
  }
}

std::string mix_code_text(const std::string& bcode) {
  const std::string t = xbase::trim(bcode);
  if (t.size() != 4) return t;
  return t.substr(0, 1) + "-" + t.substr(1);
}

std::string queue_cell_text(int unit, const Slot& s, int column) {
  auto volume = [&](const xbase::Decimal& d) {
    // A free row shows no zeros; a pending mortar or return quantity still shows.
    return s.free() && d.is_zero() ? std::string() : d.to_string(2);
  };
  switch (column) {
    case qcol::kSlot:
      return std::to_string(s.slot + (unit == 2 ? kUnit2RowOffset : 0));
    case qcol::kCode:
      return std::to_string(s.code);
    case qcol::kSaho:
      return xbase::trim(s.saho);
    case qcol::kHyun:
      return xbase::trim(s.hyun);
    case qcol::kBcode:
      return mix_code_text(s.bcode);
    case qcol::kType:
      return xbase::rtrim(unit == 2 ? xbase::left(s.type, kUnit2TypeBytes) : s.type);
    case qcol::kLube:
      return volume(s.lube);
    case qcol::kSLube:
      return volume(s.s_lube);
    case qcol::kCno:
      return xbase::trim(s.cno);
    case qcol::kName:
      return xbase::trim(s.name);
    case qcol::kTime:
      return xbase::trim(s.time);
    case qcol::kBno:
      return xbase::trim(s.bno);
    default:
      return {};
  }
}

// ------------------------------------------------------------------ the entry of one unit

QueueEntry::QueueEntry(Station& station, int unit, ConsoleInterface& console, Pickers* pickers,
                       QueueHooks hooks)
    : station_(station),
      unit_(unit),
      console_(console),
      pickers_(pickers),
      hooks_(std::move(hooks)) {}

QString QueueEntry::u(const char* rest) const {
  return QString::number(unit_) + QString::fromUtf8(rest);
}

void QueueEntry::text8(const QString& t) { station_.status().set_text8(t); }

bool QueueEntry::step(const char* where, const std::function<void()>& fn) {
  return station_.step(where, fn);
}

void QueueEntry::select_here(int slot) {
  UnitState& us = station_.state.unit_state;
  select_unit(us, unit_);
  current_slot(us, unit_) = slot;
}

void QueueEntry::focus_after() { console_.focus_after_issue(unit_); }

bool QueueEntry::panel_busy() const {
  const UnitState& us = station_.state.unit_state;
  return unit_ == 1 ? us.pbSangSan : us.pbSangSan2;
}

bool QueueEntry::locked(int slot, int column) const {
  if (column == qcol::kCode) {
    // A load whose ticket is out is on its way or being produced: another order typed over it
    // would leave the queue unseen with the next N. The return slot is refilled for every re-issue.
    if (slot < 1 || slot >= kReturnSlot) return false;
    if (unit_ == 2 && slot == 1 && station_.state.unit_state.BATCH_COUNT2 >= 1) return true;
    const UnitState& us = station_.state.unit_state;
    if (!(unit_ == 1 ? us.sj1_prt : us.sj2_prt)[std::size_t(slot - 1)]) return false;
    try {
      return !read_slot(station_, unit_, slot).free();
    } catch (const std::exception&) {
      return false;  // the cell's own step reports an unreadable slot
    }
  }
  if (unit_ != 2 || slot != 1) return false;
  if (column != qcol::kCno && column != qcol::kTime && column != qcol::kBno) return false;
  return station_.state.unit_state.BATCH_COUNT2 >= 1;
}

bool QueueEntry::editable(int slot, int column) const {
  return queue_column_typed(column) && !locked(slot, column);
}

EntryResult QueueEntry::edit(int slot, Op op) {
  if (!panel_busy()) return op();
  // The panel message may move the loads up; the edit must reach the load the clerk saw.
  Slot load;
  step("queue wait", [&] { load = read_slot(station_, unit_, slot); });
  pending_.push_back({slot, load, std::move(op)});
  EntryResult r;
  r.deferred = true;
  return r;
}

std::vector<EntryResult> QueueEntry::run_pending() {
  std::vector<EntryResult> out;
  while (!pending_.empty() && !panel_busy()) {
    Pending p = std::move(pending_.front());
    pending_.pop_front();
    Slot now;
    if (!step("queue wait", [&] { now = read_slot(station_, unit_, p.slot); })) continue;
    if (!same_load(now, p.load)) {
      text8(u(" 호기 생산 중에 배차 자료가 바뀌었습니다. 다시 입력하세요."));
      continue;
    }
    out.push_back(p.op());
  }
  return out;
}

// --- clicks and row changes

void QueueEntry::row_changed(int slot) { select_here(slot); }

void QueueEntry::click_outside() {
  select_unit(station_.state.unit_state, unit_);
  console_.colour_queues(unit_);
}

void QueueEntry::click_display() { console_.colour_queues(unit_); }

void QueueEntry::click_cell() { console_.click_chk(); }

// --- focus

EntryResult QueueEntry::focus(int slot, int column) {
  select_here(slot);
  EntryResult r;
  Slot s;
  if (!step("queue focus", [&] { s = read_slot(station_, unit_, slot); })) return r;
  switch (column) {
    case qcol::kCode:
      if (locked(slot, qcol::kCode)) {
        text8(u(" 호기 이미 발행된 송장임니다.   !!!!!!!!!!"));
        break;
      }
      if (hooks_.show_return_mortar) hooks_.show_return_mortar(unit_);
      text8(u("호기『회차(F3)』『몰탈(F4)』『예정』 중 택일"));
      break;
    case qcol::kLube: {
      const QString m = QString::fromStdString(xbase::str(s.mollube, 4, 2));
      if (s.has_mortar()) {
        text8(u(" 호기 몰탈(") + m + ")추가임 생산량을 입력하세요.");
      } else if (!s.mollube.is_zero()) {
        text8(u(" 호기 회차량(") + m + ")있음 생산량을 입력하세요.");
      } else {
        text8(u(" 호기 생산량을 입력하세요."));
      }
      break;
    }
    case qcol::kSLube:
      // Entering the cell always starts from what the truck carries: the load and its mortar.
      r = edit(slot, [this, slot] {
        step("S_LUBE", [&] {
          const Slot now = read_slot(station_, unit_, slot);
          write_slot(station_, unit_, slot, {{"S_LUBE", now.lube + now.mollube}});
        });
        text8(QString(" ") + u(" 호기 송장에 인쇄할량을 입력하세요."));
        return EntryResult{};
      });
      break;
    case qcol::kCno:
      r = truck_focus(slot);
      break;
    case qcol::kTime:
      console_.colour_queues(unit_);
      if (s.free() || locked(slot, column)) break;
      if (xbase::trim(s.time).empty()) {
        // A blank time shows the dash; leaving it so keeps the clock time at issue.
        r = edit(slot, [this, slot] {
          step("TIME", [&] { write_slot(station_, unit_, slot, {{"TIME", "-"}}); });
          return EntryResult{};
        });
      }
      text8(u(" 호기 시간을 입력하세요. (『-』는 자동)"));
      break;
    case qcol::kBno:
      console_.colour_queues(unit_);
      r = confirm_focus(slot);
      break;
    default:
      break;
  }
  return r;
}

EntryResult QueueEntry::truck_focus(int slot) {
  station_.state.picker_protocol.HEAD1 = 0;  // the truck picker writes into this slot
  Slot s;
  if (!step("CNO", [&] { s = read_slot(station_, unit_, slot); })) return {};
  if (locked(slot, qcol::kCno)) {
    text8(u(" 호기 이미 발행된 송장임니다.   !!!!!!!!!!"));
  } else if (s.free()) {
    text8(u(" 호기 예정번호 확인해 주세요.   !!!!!!!!!!"));
  } else {
    text8(
        u(" 호기 차번호(뒤에서 두자리 이상)를 입력하세요. -- 『공백』이면 차량예정에서 "
          "가져옴 --"));
  }
  return {};
}

EntryResult QueueEntry::confirm_focus(int slot) {
  Slot s;
  if (!step("BNO", [&] { s = read_slot(station_, unit_, slot); })) return {};
  EntryResult r;
  if (s.free()) {
    // Unit 1 sends the clerk on to the code; unit 2 leaves the cursor where it is.
    r.to_code_cell = unit_ == 1;
    return r;
  }
  QString prompt = unit_ == 1 ? "『0』수정 『1』확인 " : "『0』수정 『2』확인 ";
  if (xbase::val(s.moltal) >= xbase::Decimal::from_int(1)) {
    prompt += unit_ == 1 ? "『3』몰탈추가" : "『4』몰탈추가";
  }
  prompt += "  『 』취소 ";
  text8(prompt);
  return r;
}

// --- leaving and typing

EntryResult QueueEntry::leave(int slot, int column) {
  if (column != qcol::kCno) return {};
  Slot s;
  if (!step("CNO", [&] { s = read_slot(station_, unit_, slot); })) return {};
  return truck_lookup(slot, xbase::trim(s.cno));
}

EntryResult QueueEntry::commit(int slot, int column, const std::string& typed) {
  switch (column) {
    case qcol::kCode:
      return code_commit(slot, typed);
    case qcol::kLube:
      return volume_commit(slot, "LUBE", typed);
    case qcol::kSLube:
      return volume_commit(slot, "S_LUBE", typed);
    case qcol::kCno:
      return truck_lookup(slot, xbase::trim(typed));
    case qcol::kTime:
      return time_commit(slot, typed);
    default:
      return {};
  }
}

EntryResult QueueEntry::code_commit(int slot, const std::string& typed) {
  if (locked(slot, qcol::kCode)) {
    text8(u(" 호기 이미 발행된 송장임니다.   !!!!!!!!!!"));
    return {};
  }
  const std::string t = xbase::trim(typed);
  if (!t.empty() && !all_digits(t)) {
    text8("예정 번호는 숫자로 입력하세요.");
    return {};
  }
  // An empty code box left over an empty slot is no look-up: the mortar and return dialogs take
  // the focus from it and hand it back, and nothing was typed.
  if (t.empty()) {
    plantlink::Slot now;
    if (step("CODE", [&] { now = read_slot(station_, unit_, slot); }) && now.code == 0) return {};
  }
  return edit(slot, [this, slot, t] {
    select_here(slot);
    // A number wider than the code field cannot be a schedule code: the look-up refuses 0.
    const long long code = t.empty() || t.size() > 2 ? 0 : std::stoll(t);
    if (!step("CODE", [&] { write_slot(station_, unit_, slot, {{"CODE", code}}); }))
      return EntryResult{};
    console_.key_chk(keys::Ins);
    return EntryResult{};
  });
}

EntryResult QueueEntry::volume_commit(int slot, const char* field, const std::string& typed) {
  const std::string t = xbase::trim(typed);
  const std::optional<xbase::Decimal> v = xbase::Decimal::parse(t);
  const char* what = std::string_view(field) == "LUBE" ? " 호기 생산량" : " 호기 인쇄량";
  if (!v) {
    text8(u(what) + "은 숫자로 입력하세요. (99.99)");
    return {};
  }
  const xbase::Decimal d = v->rounded(2);
  if (d > volume_max() || d < volume_min()) {
    text8(u(what) + "이 너무 큽니다. (99.99까지)");
    return {};
  }
  return edit(slot, [this, slot, field, d] {
    select_here(slot);
    step(field, [&] { write_slot(station_, unit_, slot, {{field, d}}); });
    return EntryResult{};
  });
}

EntryResult QueueEntry::truck_lookup(int slot, const std::string& typed) {
  if (locked(slot, qcol::kCno)) {
    text8(u(" 호기 이미 발행된 송장임니다.   !!!!!!!!!!"));
    return {};
  }
  Slot s;
  if (!step("CNO", [&] { s = read_slot(station_, unit_, slot); })) return {};
  if (s.free()) {
    text8(u(" 호기 예정번호 확인하세요.   !!!!!!!!!!"));
    return {};
  }
  if (!typed.empty() && !all_digits(typed)) {
    text8(u(" 호기 차번호는 숫자로 입력하세요."));
    return {};
  }
  return edit(slot, [this, slot, typed] {
    select_here(slot);
    struct Truck {
      std::uint32_t recno;
      std::string cno, name, plate;
    };
    std::vector<Truck> matches;
    std::uint32_t first = 0;
    if (!step("IM_CAR", [&] {
          xbase::Table& car = station_.areas.at(area::kTruck);
          car.scan([&](const xbase::Table& r) {
            if (first == 0) first = r.recno();
            const std::string code = xbase::trim(r.text("CNO"));
            if (!typed.empty() && ends_with(code, typed)) {
              matches.push_back(
                  {r.recno(), r.text("CNO"), r.text("NAME"), xbase::trim(r.text("CNAME"))});
            }
          });
        })) {
      return EntryResult{};
    }
    Slot before;
    step("CNO", [&] { before = read_slot(station_, unit_, slot); });
    auto take = [&](const Truck& t) {
      xbase::Assignments a = {{"CNO", t.cno}, {"NAME", t.name}};
      if (unit_ == 1) a.emplace_back("CNO1", t.plate);
      step("CNO", [&] { write_slot(station_, unit_, slot, a); });
    };
    if (typed.empty()) {
      open_truck_picker(slot, first);
    } else if (unit_ == 2) {
      // Unit 2 takes the first truck whose code ends with the typed digits.
      if (matches.empty()) {
        text8(u(" 호기 차번호 ") + QString::fromStdString(typed) +
              "(으)로 끝나는 차량이 없습니다. 차량을 선택하세요.");
        open_truck_picker(slot, first);
      } else {
        take(matches.front());
      }
    } else if (matches.size() >= 2) {
      open_truck_picker(slot, matches.front().recno);
    } else if (matches.size() == 1) {
      take(matches.front());
    } else if (typed.size() == 4) {
      step("CNO", [&] {
        write_slot(station_, unit_, slot, {{"CNO", typed}, {"NAME", ""}, {"CNO1", ""}});
      });
      text8(u(" 호기 차량 등록에 없는 차번호입니다: ") + QString::fromStdString(typed) +
            " (기사명 없음)");
    } else {
      text8(u(" 호기 차번호 ") + QString::fromStdString(typed) +
            "(으)로 끝나는 차량이 없습니다. 차량을 선택하세요.");
      open_truck_picker(slot, first);
    }
    // The trip grid shows the truck entered (typed, or chosen in the picker) as its current row.
    truck_entered(slot, before);
    return EntryResult{};
  });
}

void QueueEntry::truck_entered(int slot, const Slot& before) {
  Slot now;
  if (!step("CNO", [&] { now = read_slot(station_, unit_, slot); })) return;
  const std::string cno = xbase::trim(now.cno);
  // A picker closed without a choice leaves the slot's truck as it was: nothing was entered.
  if (cno.empty() || (cno == xbase::trim(before.cno) && now.name == before.name)) return;
  station_.state.unit_state.ccno = cno;
  console_.highlight_truck(cno);
}

void QueueEntry::open_truck_picker(int slot, std::uint32_t on_truck) {
  AppState& st = station_.state;
  select_here(slot);
  PickerProtocol& p = st.picker_protocol;
  p.HEAD = 0;
  p.HEAD1 = 0;
  p.FORM_chk = "tarvo";
  p.isEditing = false;
  // The form starts on the truck named here; a code left by an earlier look-up must not keep Esc
  // from closing it.
  p.LOOK_CODE.clear();
  st.grid_cursors.car_RECNO = on_truck;
  if (!pickers_) {
    text8("차량 선택 화면을 열 수 없습니다.");
    return;
  }
  Slot before;
  if (!step("car", [&] { before = read_slot(station_, unit_, slot); })) return;
  const std::string chosen = pickers_->open(PickerKind::Truck);
  const std::string cno = xbase::trim(xbase::left(chosen, 4));
  if (cno.empty()) return;
  // The picker writes the truck into the slot; a picker that only answered gets it written here,
  // as long as the slot still holds the load it was opened for.
  step("car", [&] {
    const Slot now = read_slot(station_, unit_, slot);
    if (now.code != before.code || xbase::trim(now.cno) == cno) return;
    xbase::Table& car = station_.areas.at(area::kTruck);
    const std::uint32_t back = car.recno();
    if (car.locate([&](const xbase::Table& r) { return xbase::trim(r.text("CNO")) == cno; })) {
      xbase::Assignments a = {{"CNO", car.text("CNO")}, {"NAME", car.text("NAME")}};
      if (unit_ == 1) a.emplace_back("CNO1", xbase::trim(car.text("CNAME")));
      write_slot(station_, unit_, slot, a);
    }
    car.go(back);
  });
}

EntryResult QueueEntry::time_commit(int slot, const std::string& typed) {
  if (locked(slot, qcol::kTime)) return {};
  Slot s;
  if (!step("TIME", [&] { s = read_slot(station_, unit_, slot); })) return {};
  if (s.free()) return {};
  const std::string t = xbase::trim(typed);
  std::string stored;
  if (t.empty() || t.find('-') != std::string::npos) {
    stored = "-";  // the clock's time at issue
  } else if (t.size() == 4 && all_digits(t) && std::stoi(t.substr(0, 2)) < 24 &&
             std::stoi(t.substr(2)) < 60) {
    stored = t;
  } else {
    text8(u(" 호기 시간은 『시분』 네 자리로 입력하세요. (예: 0930, 『-』는 자동)"));
    return {};
  }
  return edit(slot, [this, slot, stored] {
    select_here(slot);
    step("TIME", [&] { write_slot(station_, unit_, slot, {{"TIME", stored}}); });
    return EntryResult{};
  });
}

// --- the code cell

void QueueEntry::code_key(int key_code) { console_.key_chk(key_code); }

void QueueEntry::code_double_click() { console_.key_chk(keys::Del); }

// --- the confirm cell

EntryResult QueueEntry::confirm(int slot, ConfirmKey key) {
  if (locked(slot, qcol::kBno)) return {};
  Slot s;
  if (!step("BNO", [&] { s = read_slot(station_, unit_, slot); })) return {};
  if (s.free()) return {};
  return edit(slot, [this, slot, key] {
    Slot now;
    if (!step("BNO", [&] { now = read_slot(station_, unit_, slot); })) return EntryResult{};
    select_here(slot);
    if (key.kind == ConfirmKey::Kind::Del) {
      clear_in_place(slot, now);
      focus_after();
      return EntryResult{};
    }
    int digit = 0;
    if (key.kind == ConfirmKey::Kind::Digit) {
      digit = key.digit;
    } else if (key.kind != ConfirmKey::Kind::Blank) {
      // Enter and any other key stand for the digit the slot holds; none means editing.
      const std::string b = xbase::trim(now.bno);
      digit = all_digits(b) ? b[0] - '0' : 0;
    }
    return confirm_digit(slot, now, digit);
  });
}

void QueueEntry::clear_in_place(int slot, const Slot& s) {
  step("BNO Del", [&] {
    // The slot is blank whole, so a later load never inherits this one's printed volume, plate,
    // time or mortar; only the printed flag stays, so a load put here is not issued twice.
    const bool printed = read_slot(station_, unit_, slot).printed;
    clear_slot(station_, unit_, slot);
    if (printed) set_printed(station_, unit_, slot, true);
    if (s.has_mortar() && slot < kQueueRows) {
      write_slot(
          station_, unit_, slot + 1,
          {{"CODE", 0}, {"SAHO", ""}, {"HYUN", ""}, {"BCODE", ""}, {"TYPE", ""}, {"CHK", 0}});
    }
    queue_table(station_, unit_).go(std::uint32_t(slot));
  });
}

EntryResult QueueEntry::confirm_digit(int slot, const Slot& s, int digit) {
  EntryResult r;
  UnitState& us = station_.state.unit_state;
  if (digit == 0) {
    step("BNO", [&] {
      write_slot(station_, unit_, slot, {{"CHK", 0}, {"BNO", std::to_string(unit_)}});
    });
    if (unit_ == 2) {
      r.to_code_cell = true;
    } else {
      focus_after();
    }
    return r;
  }
  const bool own = unit_ == 1 ? (digit == 1 || digit == 3) : (digit == 2 || digit == 4);
  if (!own) {
    text8(unit_ == 1
              ? "1 호기는 『1』확인 『3』몰탈추가 만 됩니다. (입력: " + QString::number(digit) + ")"
              : "2 호기는 『2』확인 『4』몰탈추가 만 됩니다. (입력: " + QString::number(digit) +
                    ")");
    return r;
  }
  const bool on_line = (unit_ == 1 ? us.BP1_ON : us.BP2_ON) == 1;
  // The printed volume is filled only when the cursor passes its cell: a load confirmed at once
  // would be produced and leave without a ticket, which the panel's first batch then refuses.
  // The clerk hears it now, before the truck is loaded, and goes back to the cell unless he
  // means it.
  if (on_line && !xbase::trim(s.cno).empty() && s.code != 0 && !s.lube.is_zero() &&
      s.s_lube.is_zero() && s.mollube.is_zero()) {
    if (station_.dialogs().yes_no("아니오 예",
                                  u(" 호기 인쇄량이 0 입니다. 이대로 보내면 송장 없이 "
                                    "출하됩니다.\r인쇄량을 입력 하시겠습니까?"),
                                  Dialogs::Icon::Question)) {
      r.to_column = qcol::kSLube;
      return r;
    }
  }
  auto write_digit = [&](const std::string& bno, int chk) {
    return step("BNO", [&] { write_slot(station_, unit_, slot, {{"BNO", bno}, {"CHK", chk}}); });
  };
  // Unit 2 off line keeps the slot as it was until its ticket is really issued.
  if ((unit_ == 1 || on_line) && !write_digit(std::to_string(digit), digit)) return r;

  const bool truck = !xbase::trim(s.cno).empty();
  const bool code = s.code != 0;
  if (on_line && truck && code && !s.lube.is_zero()) {
    console_.data_send(unit_);
    focus_after();
    if (unit_ == 2) return r;  // unit 2's panel gets no frame and no question follows
    if (us.batch_count1 == 0) station_.status().set_label27("  1호기 생산 대기중!! ");
    if (!station_.dialogs().yes_no("아니오 예", "송장을 인쇄 합니까?", Dialogs::Icon::Question)) {
      text8(u(" 호기 송장인쇄안함!"));
      return r;
    }
    // The send left the queue on its head: the question is about slot 1's ticket.
    bool printed = false;
    if (!step("sj1_prt", [&] { printed = is_printed(station_, unit_, 1); })) return r;
    if (printed) {
      text8(u(" 호기 이미 인쇄 하였슴"));
      r.pause_ms = kReadPauseMs;
      return r;
    }
    current_slot(us, unit_) = 1;
    if (issue_and_recount(1, false, r)) text8(u(" 호기 송장인쇄"));
    current_slot(us, unit_) = 1;
    return r;
  }
  if (on_line && truck && code && s.lube.is_zero() && !s.s_lube.is_zero()) {
    // A load only to be printed: nothing for the panel to produce.
    if (issue_and_recount(slot, true, r)) text8(u(" 호기 송장인쇄"));
    focus_after();
    return r;
  }
  if (on_line) {
    text8(u(" 호기 차번호와 생산량을 확인하세요."));
    focus_after();
    return r;
  }
  if (!station_.dialogs().yes_no("아니오 예", "송장을 인쇄 합니까?", Dialogs::Icon::Question)) {
    text8(u(" 호기 송장인쇄안함!"));
    focus_after();
    return r;
  }
  if (unit_ == 1) {
    if (issue_and_recount(slot, true, r)) text8(u(" 호기 송장인쇄"));
    focus_after();
    return r;
  }
  // The ticket carries the digit the clerk typed (4: with mortar); a refused issue leaves the
  // slot's own digit in place.
  if (!write_digit(std::to_string(digit), digit)) return r;
  if (issue_and_recount(slot, true, r)) {
    text8(u(" 호기 송장인쇄!"));
  } else {
    write_digit(s.bno, s.chk);
  }
  focus_after();
  return r;
}

bool QueueEntry::issue_and_recount(int slot, bool shift, EntryResult& r) {
  IssueOutcome out = IssueOutcome::NothingToPrint;
  IssueOptions opt;
  opt.recount = false;    // once, below, after the queue moved
  opt.shift_out = shift;  // within the issue, so a crash never leaves the issued load queued
  if (!step(unit_ == 1 ? "song_prt" : "song2_prt",
            [&] { out = issue_ticket(station_, unit_, slot, opt); })) {
    return false;
  }
  switch (out) {
    case IssueOutcome::Issued:
      break;
    case IssueOutcome::AlreadyIssued:
      // The issue said so; the load stays until the panel or the clerk moves it.
      r.pause_ms = kReadPauseMs;
      return false;
    case IssueOutcome::NoScheduleRow:
      return false;
    case IssueOutcome::NothingToPrint:
      text8(u(" 호기 송장에 인쇄할량이 없습니다. 인쇄량을 확인하세요."));
      return false;
  }
  if (shift) current_slot(station_.state.unit_state, unit_) = slot;
  step("tot_yejung", [&] {
    console_.tot_yejung();
    console_.refresh_trips();
  });
  return true;
}

}  // namespace keld::plantlink
