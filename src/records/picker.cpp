#include "records/picker.h"

#include <utility>
#include <vector>

#include "core/areas.h"
#include "core/station.h"
#include "xbase/text.h"

namespace keld::records {

namespace {

struct FieldCopy {
  const char* to;
  const char* from;
  bool trimmed;
};

// What a choice copies out of the master row into a schedule row, a queue slot or SONG3_PRT.
std::vector<FieldCopy> copies(MasterKind m) {
  switch (m) {
    case MasterKind::Customer:
      return {{"SCODE", "GCODE", false},
              {"SAHO", "GERAE", false},
              {"S_TEL", "TEL", false},
              {"S_GER", "REMK", false}};
    case MasterKind::Site:
      return {{"HCODE", "HCODE", false},
              {"HYUN", "HYUNJANG", false},
              {"H_TEL", "TEL", false},
              {"S_HYUN", "REMK", false}};
    case MasterKind::Truck:
      return {{"CNO", "CNO", false}, {"NAME", "NAME", false}, {"CNO1", "CNAME", true}};
  }
  return {};
}

// The requester's boxes: code and name.
std::pair<int, int> boxes(MasterKind m) {
  switch (m) {
    case MasterKind::Customer:
      return {2, 3};
    case MasterKind::Site:
      return {4, 5};
    case MasterKind::Truck:
      return {7, 8};
  }
  return {0, 0};
}

const char* code_field(MasterKind m) {
  return m == MasterKind::Customer ? "GCODE" : m == MasterKind::Site ? "HCODE" : "CNO";
}
const char* name_field(MasterKind m) {
  return m == MasterKind::Customer ? "GERAE" : m == MasterKind::Site ? "HYUNJANG" : "NAME";
}

xbase::Assignments values_of(const xbase::Table& row, MasterKind m) {
  xbase::Assignments out;
  for (const FieldCopy& c : copies(m)) {
    out.emplace_back(c.to, c.trimmed ? row.trimmed(c.from) : row.text(c.from));
  }
  return out;
}

// The same load as at open: a shift moves other loads into the slot, and the queue grid may have
// freed or refilled it.
bool same_load(const plantlink::Slot& a, const plantlink::Slot& b) {
  return a.code == b.code && a.saho == b.saho && a.hyun == b.hyun && a.bcode == b.bcode &&
         a.lube == b.lube && a.cno == b.cno && a.time == b.time && a.printed == b.printed;
}

// CNO, a blank and the driver's name, as the truck form hands them back.
std::string truck_text(const xbase::Table& row) {
  return xbase::pad(row.text("CNO"), 4) + " " + xbase::rtrim(row.text("NAME"));
}

ChoiceResult refused(const char* utf8, bool close) {
  ChoiceResult r;
  r.outcome = ChoiceOutcome::Refused;
  r.message = QString::fromUtf8(utf8);
  r.close = close;
  return r;
}

void write_boxes(const PickTarget& t, const xbase::Table& row, const Requesters& forms) {
  if (t.requester == nullptr || forms.find(t.form) != t.requester) return;
  if (!t.requester->takes_boxes()) return;
  const auto [code_box, name_box] = boxes(t.master);
  t.requester->set_box(code_box, row.text(code_field(t.master)));
  t.requester->set_box(name_box, row.text(name_field(t.master)));
}

// Writes the schedule row taken down at open, if it is still that order; the schedule's record
// pointer (RECPOS's row for the console) is put back.
bool write_schedule_row(Station& station, const PickTarget& t, const xbase::Assignments& values) {
  xbase::Table* y = station.areas.find(area::kSchedule);
  if (y == nullptr || t.recno == 0) return false;
  const std::uint32_t back = y->recno();
  y->go(t.recno);
  const bool same = !y->eof() && !y->deleted() && y->integer("CODE") == t.code;
  if (same) y->replace(values);
  y->go(back);
  return same;
}

}  // namespace

void Requesters::add(const std::string& name, PickRequester* form) {
  if (!name.empty() && form != nullptr) forms_[name] = form;
}

void Requesters::remove(const std::string& name, const PickRequester* form) {
  auto it = forms_.find(name);
  if (it != forms_.end() && it->second == form) forms_.erase(it);
}

PickRequester* Requesters::find(const std::string& name) const {
  auto it = forms_.find(name);
  return it == forms_.end() ? nullptr : it->second;
}

int master_area(MasterKind m) {
  return m == MasterKind::Customer ? 7 : m == MasterKind::Site ? 8 : 5;
}

const char* master_form_name(MasterKind m) {
  return m == MasterKind::Customer ? "ger" : m == MasterKind::Site ? "hyun" : "car";
}

const char* marker_name(MasterKind m) {
  return m == MasterKind::Customer ? "GER.$$$" : m == MasterKind::Site ? "HYUN.$$$" : "CAR.$$$";
}

bool office_station(const Station& station) {
  return xbase::upper(xbase::trim(station.state.station_config.ch_vema)) == "VEMA";
}

PickTarget capture_target(Station& station, MasterKind master, const Requesters& forms) {
  const PickerProtocol& p = station.state.picker_protocol;
  const IssueModes& modes = station.state.issue_modes;
  PickTarget t;
  t.master = master;
  t.form = p.FORM_chk;
  t.requester = forms.find(p.FORM_chk);
  using K = PickTarget::Kind;
  const bool office = office_station(station);

  if (p.HEAD == 10) {
    t.kind = K::Manage;
  } else if (master == MasterKind::Truck && p.HEAD == 5) {
    t.kind = K::EntryLine;
  } else if (office) {
    t.kind = (modes.임의발행 == 1 || master == MasterKind::Truck) ? K::Boxes : K::ScheduleRow;
  } else if (modes.수정발행 == 1 || modes.임의발행 == 1) {
    t.kind = K::TicketBuffer;
  } else if (master == MasterKind::Truck) {
    // HEAD1 is 0 throughout; another value keeps the truck out of the queue.
    t.kind = p.HEAD1 == 0 ? K::QueueSlot : K::Nothing;
  } else {
    t.kind = p.HEAD == 0 ? K::ScheduleRow : K::Nothing;
  }

  if (t.kind == K::ScheduleRow) {
    t.recno = p.RECPOS;
    xbase::Table* y = station.areas.find(area::kSchedule);
    if (y != nullptr && t.recno != 0) {
      const std::uint32_t back = y->recno();
      y->go(t.recno);
      if (y->eof() || y->deleted()) {
        t.recno = 0;  // no row to write: the choice is refused
      } else {
        t.code = y->integer("CODE");
      }
      y->go(back);
    } else {
      t.recno = 0;
    }
  } else if (t.kind == K::QueueSlot) {
    UnitState& u = station.state.unit_state;
    t.unit = plantlink::selected_unit(u);
    t.slot = plantlink::current_slot(u, t.unit);
    t.load = plantlink::read_slot(station, t.unit, t.slot);
  }
  return t;
}

ChoiceResult apply_choice(Station& station, const PickTarget& t, std::uint32_t row,
                          const Requesters& forms, EntryLine* entry_line) {
  using K = PickTarget::Kind;
  xbase::Table& m = station.areas.at(master_area(t.master));
  const std::uint32_t back = m.recno();
  m.go(row);
  const bool usable =
      !m.eof() && !m.deleted() && !xbase::trim(m.text(code_field(t.master))).empty();
  if (t.kind == K::Manage) {
    // The management screen writes nothing; the truck form still hands back its current truck.
    ChoiceResult r{ChoiceOutcome::Closed, {}, {}, true};
    if (t.master == MasterKind::Truck && usable) {
      r.truck = truck_text(m);
    }
    if (m.eof()) m.go(back);
    return r;
  }
  if (m.eof()) {
    m.go(back);
    return refused("선택한 자료가 없습니다.", false);
  }
  if (m.deleted()) return refused("지운 자료는 선택할 수 없습니다.", false);
  if (xbase::trim(m.text(code_field(t.master))).empty()) {
    return refused("코드가 없는 자료는 선택할 수 없습니다.", false);
  }

  ChoiceResult r;
  r.outcome = ChoiceOutcome::Written;
  const xbase::Assignments values = values_of(m, t.master);
  switch (t.kind) {
    case K::Manage:  // handled above
      break;
    case K::EntryLine:
      if (entry_line == nullptr) return refused("입력줄이 열려 있지 않습니다.", true);
      entry_line->set_truck(m.text("CNO"), m.text("NAME"));
      break;
    case K::TicketBuffer: {
      xbase::Table& buf = station.areas.at(area::kTicketBuf3);
      buf.go(1);
      if (buf.eof()) buf.append_blank();
      buf.replace(values);
      write_boxes(t, m, forms);
      break;
    }
    case K::Boxes:
      write_boxes(t, m, forms);
      break;
    case K::ScheduleRow:
      if (t.recno == 0)
        return refused("선택된 예정 자료가 없습니다. 예정을 먼저 선택하세요.", true);
      if (!write_schedule_row(station, t, values)) {
        return refused("선택하는 동안 예정 자료가 바뀌었습니다. 예정을 다시 선택하세요.", true);
      }
      break;
    case K::QueueSlot:
      if (!same_load(plantlink::read_slot(station, t.unit, t.slot), t.load)) {
        return refused("선택하는 동안 배차 자료가 바뀌었습니다. 차량을 다시 입력하세요.", true);
      }
      plantlink::write_slot(station, t.unit, t.slot, values);
      break;
    case K::Nothing:
      r.outcome = ChoiceOutcome::Nothing;
      break;
  }
  if (t.master == MasterKind::Truck) r.truck = truck_text(m);
  return r;
}

}  // namespace keld::records
