#include "records/picker.h"

#include <utility>
#include <vector>

#include "core/areas.h"
#include "core/console_interface.h"
#include "core/station.h"
#include "xbase/text.h"

namespace keld::records {

namespace {

// One field assignment from the master row to the destination; `trimmed` selects the text without
// padding instead of the field's full text.
struct FieldCopy {
  const char* to;
  const char* from;
  bool trimmed;
};

// What a choice copies out of the master row into a schedule row, a queue slot or SONG3_PRT.
std::vector<FieldCopy> copies(MasterKind m, PickTarget::Kind kind) {
  using K = PickTarget::Kind;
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
    case MasterKind::Mix:
      // Mortar has its own M_ fields in the buffer, so choosing it leaves the main mix's BCODE and
      // BHAP alone.
      if (kind == K::MortarBuffer) return {{"M_BCODE", "BCODE", false}, {"M_BHAP", "TYPE", false}};
      return {{"BCODE", "BCODE", false},
              {"BHAP", "TYPE", false},
              {"HONHWA", "HONH", false},
              {"HONNAME", "HONNAME", true},
              {"HONQTY", "HONQTY", false}};
    case MasterKind::Aggregate:
      // The ticket editor's code box is bound to the buffer's GNO and takes the code itself.
      if (kind == K::TicketBuffer) return {{"GOL", "GOL", false}, {"AIR", "AIR", false}};
      return {{"GNO", "GNO", false}, {"GOL", "GOL", false}, {"AIR", "AIR", false}};
    case MasterKind::Cement:
      // The buffer gets only the cement's kind, while a schedule row also gets its code.
      if (kind == K::TicketBuffer) return {{"SIMEN", "SIMENT", false}};
      return {{"SNO", "SNO", false}, {"SIMEN", "SIMENT", false}};
  }
  return {};
}

// The requester's boxes a choice fills, and from which field; "" names the mortar ratio.
std::vector<std::pair<int, const char*>> boxes(MasterKind m, PickTarget::Kind kind) {
  using K = PickTarget::Kind;
  switch (m) {
    case MasterKind::Customer:
      return {{2, "GCODE"}, {3, "GERAE"}};
    case MasterKind::Site:
      return {{4, "HCODE"}, {5, "HYUNJANG"}};
    case MasterKind::Truck:
      return {{7, "CNO"}, {8, "NAME"}};
    case MasterKind::Mix:
      // The two mortar targets take the same three values but number their boxes differently, so
      // the target's kind must be passed correctly.
      if (kind == K::MortarBuffer) return {{23, "TYPE"}, {25, "BCODE"}, {18, ""}};
      if (kind == K::MortarBoxes) return {{3, "TYPE"}, {5, "BCODE"}, {2, ""}};
      return {{14, "BCODE"}, {15, "TYPE"}};
    case MasterKind::Aggregate:
      return {{12, "GNO"}, {13, "GOL"}, {29, "AIR"}};
    case MasterKind::Cement:
      return {{22, "SNO"}, {21, "SIMENT"}};
  }
  return {};
}

const char* code_field(MasterKind m) {
  switch (m) {
    case MasterKind::Customer:
      return "GCODE";
    case MasterKind::Site:
      return "HCODE";
    case MasterKind::Truck:
      return "CNO";
    case MasterKind::Mix:
      return "BCODE";
    case MasterKind::Aggregate:
      return "GNO";
    case MasterKind::Cement:
      return "SNO";
  }
  return "";
}

// Reads the values from the master's current row, so the caller must have positioned it, and for a
// mix must have refreshed TYPE first.
xbase::Assignments values_of(const xbase::Table& row, MasterKind m, PickTarget::Kind kind) {
  xbase::Assignments out;
  for (const FieldCopy& c : copies(m, kind)) {
    out.emplace_back(c.to, c.trimmed ? row.trimmed(c.from) : row.text(c.from));
  }
  // The ratio is no field of the master; it is derived from TYPE and joins the same replace as the
  // copied fields.
  if (m == MasterKind::Mix && kind == PickTarget::Kind::MortarBuffer) {
    out.emplace_back("MOLTAL", mortar_ratio(row.text("TYPE")));
  }
  return out;
}

// The same load as at open: a shift moves other loads into the slot, and the queue grid may have
// freed or refilled it.
bool same_load(const data::Slot& a, const data::Slot& b) {
  return a.code == b.code && a.saho == b.saho && a.hyun == b.hyun && a.bcode == b.bcode &&
         a.lube == b.lube && a.cno == b.cno && a.time == b.time && a.printed == b.printed;
}

// CNO, a blank and the driver's name, as the truck form hands them back.
std::string truck_text(const xbase::Table& row) {
  // The number is brought to four characters before the blank, so the driver's name starts at
  // offset 5 even for a short number.
  return xbase::pad(row.text("CNO"), 4) + " " + xbase::rtrim(row.text("NAME"));
}

constexpr const char* kTicketMismatch = "송장 번호가 맞지 않습니다. 송장관리를 다시 여십시오.";

// `close` is false where the user can simply pick another row, and true where the captured
// destination is no longer usable and the picker has to be opened again.
ChoiceResult refused(const char* utf8, bool close) {
  ChoiceResult r;
  r.outcome = ChoiceOutcome::Refused;
  r.message = QString::fromUtf8(utf8);
  r.close = close;
  return r;
}

void write_boxes(const PickTarget& t, const xbase::Table& row, const Requesters& forms) {
  // The stored pointer is compared with the current registration before it is used. A form that
  // was removed, or replaced by another under the same name, therefore gets no call through a
  // stale pointer.
  if (t.requester == nullptr || forms.find(t.form) != t.requester) return;
  if (!t.requester->takes_boxes()) return;
  for (const auto& [box, field] : boxes(t.master, t.kind)) {
    // An empty field name has nothing to read from the row, so the box gets the ratio worked out
    // from TYPE.
    t.requester->set_box(box, *field ? row.text(field) : mortar_ratio(row.text("TYPE")));
  }
}

// Writes the schedule row taken down at open, if it is still that order when read under its lock
// (another station's move or delete between the look and the write is seen); the schedule's
// record pointer (RECPOS's row for the console) is put back.
bool write_schedule_row(Station& station, const PickTarget& t, const xbase::Assignments& values) {
  xbase::Table* y = station.areas.find(area::kSchedule);
  if (y == nullptr || t.recno == 0 || t.recno > y->reccount()) return false;
  const std::uint32_t back = y->recno();
  bool same = false;
  {
    xbase::Lock lock = y->lock_record(t.recno);
    y->go(t.recno);
    same = !y->eof() && !y->deleted() && y->integer("CODE") == t.code;
    if (same) y->replace(values);
  }
  y->go(back);
  return same;
}

// Writes the queue slot taken down at open, if it still holds that load when read under its lock.
bool write_queue_slot(Station& station, const PickTarget& t, const xbase::Assignments& values) {
  xbase::Table& q = data::queue_table(station, t.unit);
  if (t.slot < 1 || std::uint32_t(t.slot) > q.reccount()) return false;
  xbase::Lock lock = q.lock_record(std::uint32_t(t.slot));
  if (!same_load(data::read_slot(station, t.unit, t.slot), t.load)) return false;
  data::write_slot(station, t.unit, t.slot, values);
  return true;
}

}  // namespace

// A second form under the same name replaces the first; an empty name or a null form is ignored.
void Requesters::add(const std::string& name, PickRequester* form) {
  if (!name.empty() && form != nullptr) forms_[name] = form;
}

void Requesters::remove(const std::string& name, const PickRequester* form) {
  auto it = forms_.find(name);
  // Erases only the entry that still points to this form. When a new form has registered under the
  // name before the old one leaves, the new registration survives.
  if (it != forms_.end() && it->second == form) forms_.erase(it);
}

PickRequester* Requesters::find(const std::string& name) const {
  auto it = forms_.find(name);
  return it == forms_.end() ? nullptr : it->second;
}

int master_area(MasterKind m) {
  switch (m) {
    case MasterKind::Customer:
      return area::kCustomer;
    case MasterKind::Site:
      return area::kSite;
    case MasterKind::Truck:
      return area::kTruck;
    case MasterKind::Mix:
      return area::kMix;
    case MasterKind::Aggregate:
      return area::kAggregate;
    case MasterKind::Cement:
      return area::kCement;
  }
  return 0;
}

const char* master_form_name(MasterKind m) {
  switch (m) {
    case MasterKind::Customer:
      return "ger";
    case MasterKind::Site:
      return "hyun";
    case MasterKind::Truck:
      return "car";
    case MasterKind::Mix:
      return "bhap";
    case MasterKind::Aggregate:
      return "gol";
    case MasterKind::Cement:
      return "siment";
  }
  return "";
}

const char* marker_name(MasterKind m) {
  switch (m) {
    case MasterKind::Customer:
      return "GER.$$$";
    case MasterKind::Site:
      return "HYUN.$$$";
    case MasterKind::Truck:
      return "CAR.$$$";
    case MasterKind::Mix:
      return "BAEHAP.$$$";
    case MasterKind::Aggregate:
    case MasterKind::Cement:
      return "";  // these two forms write no marker
  }
  return "";
}

// Blank parts keep their width so that the dashes stay in place: "25", "240", "12" gives
// "25-240-12", and a blank first part gives "  -240-12".
std::string mix_type(std::string_view bgmax, std::string_view bhcgd, std::string_view bslmp) {
  auto blank_or = [](std::string_view v, int width) {
    return xbase::trim(v).empty() ? std::string(std::size_t(width), ' ')
                                  : xbase::pad(std::string(v), width);
  };
  return blank_or(bgmax, 2) + "-" + xbase::pad(std::string(bhcgd), 3) + "-" + blank_or(bslmp, 2);
}

// Takes the single character after the first colon: "1:3" gives "3". With no colon, or with the
// colon at the very end, the result is "9".
std::string mortar_ratio(std::string_view type) {
  const std::size_t colon = type.find(':');
  if (colon == std::string_view::npos || colon + 1 >= type.size()) return "9";
  return std::string(1, type[colon + 1]);
}

void rewrite_mix_type(xbase::Table& mix) {
  if (mix.eof()) return;
  const std::string type = mix_type(mix.text("BGMAX"), mix.text("BHCGD"), mix.text("BSLMP"));
  // The master is shared by every station: write it only when the text really changes.
  if (mix.text("TYPE") != xbase::pad(type, int(mix.text("TYPE").size()))) mix.replace("TYPE", type);
}

bool office_station(const Station& station) {
  // Trimming and upper-casing let a padded or lower-case setting count as the office too.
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

  t.correcting = modes.수정발행 == 1;
  t.adhoc = modes.임의발행 == 1;
  const bool issuing = t.correcting || t.adhoc;
  const bool material =
      master == MasterKind::Mix || master == MasterKind::Aggregate || master == MasterKind::Cement;
  const bool mortar = master == MasterKind::Mix && p.MOLTAL1 == 1;

  if (p.HEAD == 10) {
    t.kind = K::Manage;
  } else if (master == MasterKind::Truck && p.HEAD == 5) {
    t.kind = K::EntryLine;
  } else if (office && material) {
    // The office writes the cement into the ad-hoc buffer, the other two only into the boxes.
    t.kind = !t.adhoc ? K::ScheduleRow : master == MasterKind::Cement ? K::TicketBuffer : K::Boxes;
  } else if (office) {
    t.kind = (modes.임의발행 == 1 || master == MasterKind::Truck) ? K::Boxes : K::ScheduleRow;
  } else if (issuing) {
    t.kind = mortar ? K::MortarBuffer : K::TicketBuffer;
  } else if (mortar) {
    t.kind = K::MortarBoxes;
  } else if (master == MasterKind::Truck) {
    // HEAD1 is 0 throughout; another value keeps the truck out of the queue.
    t.kind = p.HEAD1 == 0 ? K::QueueSlot : K::Nothing;
  } else {
    t.kind = p.HEAD == 0 ? K::ScheduleRow : K::Nothing;
  }

  // The cement form's double-click writes the schedule row for any HEAD but 10.
  if (t.kind == K::ScheduleRow || (master == MasterKind::Cement && t.kind != K::Manage)) {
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
    t.unit = data::selected_unit(u);
    t.slot = data::current_slot(u, t.unit);
    t.load = data::read_slot(station, t.unit, t.slot);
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

  if (t.master == MasterKind::Mix) rewrite_mix_type(m);

  ChoiceResult r;
  r.outcome = ChoiceOutcome::Written;
  const xbase::Assignments values = values_of(m, t.master, t.kind);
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
    case K::MortarBuffer: {
      xbase::Table& buf = station.areas.at(area::kTicketBuf3);
      buf.go(1);
      if (buf.eof()) buf.append_blank();
      buf.replace(values);
      write_boxes(t, m, forms);
      break;
    }
    case K::Boxes:
    case K::MortarBoxes:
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
      if (!write_queue_slot(station, t, values)) {
        return refused("선택하는 동안 배차 자료가 바뀌었습니다. 차량을 다시 입력하세요.", true);
      }
      break;
    case K::Nothing:
      r.outcome = ChoiceOutcome::Nothing;
      break;
  }
  if (t.master == MasterKind::Truck) r.truck = truck_text(m);
  return r;
}

ChoiceResult cement_double_click(Station& station, const PickTarget& t, std::uint32_t row) {
  ChoiceResult r{ChoiceOutcome::Closed, {}, {}, true};
  if (t.kind == PickTarget::Kind::Manage) return r;
  xbase::Table& m = station.areas.at(area::kCement);
  m.go(row);
  if (m.eof() || m.deleted()) return refused("선택한 자료가 없습니다.", false);
  const std::string kind = m.text("SIMENT");
  r.outcome = ChoiceOutcome::Written;
  if (t.correcting) {
    // The ticket management form keeps its working copy in the day's record order; a copy that
    // no longer matches the day (another station issued meanwhile, the day switched) must not
    // send the cement to another ticket.
    xbase::Table* copy = station.areas.find(area::kTicketCopy);
    xbase::Table* day = station.areas.find(area::kTicket);
    const std::uint32_t at = station.state.picker_protocol.SO_POS;
    if (copy == nullptr || day == nullptr || at == 0 || at > day->reccount()) {
      return refused(kTicketMismatch, true);
    }
    xbase::Lock ticket = day->lock_record(at);  // the match is judged on the row as written
    copy->go(at);
    day->go(at);
    if (copy->eof() || day->eof() || copy->integer("CONO") != day->integer("CONO")) {
      return refused(kTicketMismatch, true);
    }
    copy->replace("SIMEN", kind);
    day->replace("SIMEN", kind);
    ticket.release();
    if (ConsoleInterface* c = station.console()) c->tot_yejung();
    return r;
  }
  if (t.adhoc) {
    xbase::Table& buf = station.areas.at(area::kTicketBuf3);
    buf.go(1);
    if (buf.eof()) buf.append_blank();
    buf.replace("SIMEN", kind);
    return r;
  }
  if (t.recno == 0) return refused("선택된 예정 자료가 없습니다. 예정을 먼저 선택하세요.", true);
  if (!write_schedule_row(station, t, {{"SNO", m.text("SNO")}, {"SIMEN", kind}})) {
    return refused("선택하는 동안 예정 자료가 바뀌었습니다. 예정을 다시 선택하세요.", true);
  }
  return r;
}

}  // namespace keld::records
