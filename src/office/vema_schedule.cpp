/*
 * Decides what the office console's schedule grid does: how cells are shown and coloured, what an
 * event or typed text leads to, and how rows are added, deleted and recovered. The caller passes a
 * ShownRow, the record number and order code it displayed, and gets back an outcome to act on.
 * Since the plant writes the same table, on_row finds the row again for reading and on_locked_row
 * before a write; both leave the table on that record, which shipped and queued then read. Picker
 * requests travel through the shared picker_protocol, filled before the picker opens.
 */
#include "office/vema_schedule.h"

#include <algorithm>

#include "console/schedule.h"
#include "core/areas.h"
#include "core/console_interface.h"
#include "core/services.h"
#include "core/station.h"
#include "plantlink/queues.h"
#include "records/picker.h"
#include "records/ticket_journal.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::office {

namespace {

constexpr const char* kShippedChange = "출하량이 있는 것은 변경이 안됩니다.";
constexpr const char* kShippedDelete = "출하량이 있는 것은 삭제가 안됩니다.";
constexpr const char* kShippedDeleteCheck = "출하량이 있는 것은 삭제 안됩니다.";
// Goes into FORM_chk with each picker request and has to stay the name under which the console
// registers with the pickers.
constexpr const char* kForm = "vema";

// The mask formats numeric cells for display only. The limits on typed numbers stand separately in
// write_grid_cell, so a wider mask here does not let longer input in.
struct ColumnDef {
  const char* field;
  const char* header;
  const char* mask;
  bool latin;
};

// Indexed directly by the gcol column numbers, so the order of the entries must follow them. Entry
// 0 has no field, header or mask.
const ColumnDef kColumns[kGridColumns + 1] = {
    {"", "", "", false},
    {"CODE", "No", "99", true},
    {"SCODE", "CODE", "999999", true},
    {"SAHO", "거 래 처", "", false},
    {"HCODE", "CODE", "XXXX", true},
    {"HYUN", "현 장 명", "", false},
    {"GOL", "골재", "", false},
    {"SNO", "시멘", "", true},
    {"BCODE", "CODE", "99999", true},
    {"BHAP", "규격명", "99-99.9-99XXX", true},
    {"YE", "예정량", "9999.99", true},
    {"CH", "출하량", "9999.99", true},
    {"JAN", "잔량", "9999.99", true},
    {"NUGE", "차수", "9999", true},
    {"REMK", "비     고", "", false},
    {"F_TIME", "막차", "9999", true},
    {"SPC_TIME", "간격", "999", true},
    {"PRT", "송 장 ", "9", true},
};

bool valid(int c) { return c >= 0 && c <= kGridColumns; }

// Columns whose stored field is a number: shown through their mask.
bool numeric(int c) {
  // The range test relies on YE, CH, JAN and NUGE standing next to each other in the column order.
  // Codes such as SCODE and BCODE have digit masks too but count as text, so they are shown as
  // stored.
  return c == gcol::kNo || (c >= gcol::kPlanned && c <= gcol::kTrucks) || c == gcol::kLayout;
}

xbase::Table& schedule(Station& s) { return s.areas.at(area::kSchedule); }

QString text_of(const std::string& cp949) { return QString::fromStdString(xbase::utf8(cp949)); }

void refuse(Station& s, const char* text) { s.dialogs().ok(QString(), text, Dialogs::Icon::None); }

// The totals belong to the console; with none attached to the station this does nothing.
void recount(Station& s) {
  if (ConsoleInterface* c = s.console()) c->tot_yejung();
}

// Area 10 on the shown row as it stands in the file now. False when the row holds another order
// (a plant move rewrote it, it was deleted while deleted rows are hidden, the file is shorter).
bool on_row(Station& s, const ShownRow& row) {
  // Moves the schedule's record pointer, and on success leaves it on the row for the caller's next
  // reads. The code is compared because a record number alone does not identify an order: a row
  // shown as record 5 with code 12 is refused once record 5 holds code 13.
  xbase::Table& y = schedule(s);
  if (row.recno < 1 || row.recno > y.reccount()) return false;
  y.go(row.recno);
  if (y.eof() || y.integer("CODE") != row.code) return false;
  return !y.deleted() || s.session.show_deleted();
}

// The same, holding the row's lock until `lock` goes: what is read now is what gets written. What
// a dead station left pending on the row lands first.
bool on_locked_row(Station& s, const ShownRow& row, xbase::Lock& lock) {
  // The range is tested before locking so that no lock is asked for on a record that does not
  // exist. The identity check comes after the lock, because the row may change while the lock is
  // awaited. On a false return the caller's lock object may still hold the row until it goes out
  // of scope.
  xbase::Table& y = schedule(s);
  if (row.recno < 1 || row.recno > y.reccount()) return false;
  lock = records::lock_settled(s, y, row.recno);
  return on_row(s, row);
}

// Reads the record the table stands on, so on_row or on_locked_row must have succeeded just
// before.
bool shipped(Station& s) { return console::row_shipped(schedule(s).num("CH")); }

// A load of the row waiting in a plant queue: the row stays, and the clerk is told where the load
// stands. Read while the caller holds the row, so a fill on the plant either shows here or finds
// the row deleted.
bool queued(Station& s) {
  // Looks the load up by the order code of the current record. A true return means the clerk has
  // already been told, so callers return Refused without a message of their own.
  const auto at = plantlink::queued_at(s, schedule(s).integer("CODE"));
  if (!at) return false;
  s.dialogs().ok(QString(), plantlink::queued_refusal(*at, "삭제가 안됩니다."),
                 Dialogs::Icon::None);
  return true;
}

// Both cursors are set together so that the picker protocol and the grid name the same record; 0
// stands for no row.
void set_current(Station& s, std::uint32_t recno) {
  s.state.picker_protocol.RECPOS = recno;
  s.state.grid_cursors.GRID3_REC = recno;
}

void open_picker(Station& s, Pickers* pickers, PickerKind kind, int head, std::string_view look,
                 std::uint32_t recno) {
  // HEAD is 0 for a pick started from a cell or a new row, 1 when a typed customer or site code
  // was not found, and 10 in the manager calls further down, which also set isEditing. RECPOS
  // names the schedule record the pick is for. With no pickers attached the protocol is still
  // filled, but nothing opens.
  PickerProtocol& p = s.state.picker_protocol;
  p.HEAD = head;
  p.LOOK_CODE = xbase::trim(look);
  p.FORM_chk = kForm;
  p.isEditing = false;
  p.ED_name = picker_form_name(kind);
  p.RECPOS = recno;
  if (pickers) pickers->open(kind);
}

bool all_digits(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number as its mask takes it: digits, at most one point, no sign; empty is 0.
bool parse_number(std::string_view text, int whole, int decimals, xbase::Decimal& out) {
  // With 4 whole and 2 decimal places, "45.5" passes, "12345" and "1.234" are too long, and "-3"
  // fails on its sign. "1.2.3" fails because the part after the first point still contains one,
  // and a lone "." because both parts are empty. `out` is set only when the result is true.
  const std::string t = xbase::trim(text);
  if (t.empty()) {
    out = xbase::Decimal::from_units(0, decimals);
    return true;
  }
  const std::size_t dot = t.find('.');
  const std::string w = t.substr(0, dot);
  const std::string f = dot == std::string::npos ? "" : t.substr(dot + 1);
  if (!all_digits(w) || !all_digits(f) || (w.empty() && f.empty())) return false;
  if (int(w.size()) > whole || int(f.size()) > decimals) return false;
  const auto d = xbase::Decimal::parse(t);
  if (!d) return false;
  out = *d;
  return true;
}

// The first row of the master, from the top in its current order, whose code begins with `code`.
bool find_master(xbase::Table& m, const char* field, const std::string& code) {
  // An empty code would begin every master code and so match the first row; it counts as not found
  // instead. Because a prefix is enough, "10" can land on "1001", so callers store the code of the
  // row found and not the typed one.
  if (code.empty()) return false;
  const int f = m.field_index(field);
  return m.locate([&](const xbase::Table& t) { return xbase::xb_eq(t.text(f), code); });
}

enum class RowWrite { Written, Moved, Shipped };

// Writes the master data `values` into the shown row while it still holds its order and nothing
// is shipped on it: both judged on the row as it stands under its lock, since the plant books
// loads between the office's look and its write.
RowWrite write_master_data(Station& s, const ShownRow& row, const xbase::Assignments& values) {
  // The lock lasts until return, so nothing can be booked between the shipped check and the write.
  // Moved is judged first because shipped is meaningful only once the table stands on the right
  // record.
  xbase::Lock lock;
  if (!on_locked_row(s, row, lock)) return RowWrite::Moved;
  if (shipped(s)) return RowWrite::Shipped;
  schedule(s).replace(values);
  return RowWrite::Written;
}

// Serves both Enter and leaving the cell. The typed text is never kept as it is: restore is set on
// each path, and the row changes only through a master row that was found. While an issue is under
// way, or on a shipped row, it ends without a message.
GridOutcome code_lookup(Station& s, Pickers* pickers, const ShownRow& row, bool customer,
                        const std::string& typed) {
  GridOutcome out;
  out.restore = true;
  if (console::issue_mode_active(s)) return out;
  if (!on_row(s, row)) {
    out.moved = true;
    return out;
  }
  if (shipped(s)) return out;
  const std::string code = xbase::trim(typed);
  s.state.picker_protocol.LOOK_CODE = code;
  xbase::Table& m = s.areas.at(customer ? area::kCustomer : area::kSite);
  // An empty or unknown code opens the picker with what was typed as its starting text. Here the
  // row itself stays as it was.
  if (!find_master(m, customer ? "GCODE" : "HCODE", code)) {
    open_picker(s, pickers, customer ? PickerKind::Customer : PickerKind::Site, 1, code, row.recno);
    return out;
  }
  // Only the code and the name: the telephone and remark copies are the pickers' to write.
  const xbase::Assignments values =
      customer ? xbase::Assignments{{"SCODE", m.text("GCODE")}, {"SAHO", m.text("GERAE")}}
               : xbase::Assignments{{"HCODE", m.text("HCODE")}, {"HYUN", m.text("HYUNJANG")}};
  switch (write_master_data(s, row, values)) {
    case RowWrite::Moved:
      out.moved = true;
      break;
    case RowWrite::Shipped:  // booked while the clerk typed: refused as if seen before
      break;
    case RowWrite::Written:
      out.changed = true;
      break;
  }
  return out;
}

// Reached from Enter in mix_code, where the row's identity, the shipped volume and a running issue
// have already been checked. The first two are judged again under the lock in write_master_data.
// Unlike code_lookup, a load booked in between is refused with a message.
GridOutcome mix_lookup(Station& s, Pickers* pickers, const ShownRow& row,
                       const std::string& typed) {
  GridOutcome out;
  out.restore = true;
  const std::string code = xbase::trim(typed);
  s.state.picker_protocol.LOOK_CODE = code;
  xbase::Table& m = s.areas.at(area::kMix);
  if (!find_master(m, "BCODE", code)) {
    open_picker(s, pickers, PickerKind::Mix, 0, code, row.recno);
    return out;
  }
  // Has to run before TYPE is read below, since that text is copied into the schedule row's BHAP.
  records::rewrite_mix_type(m);
  // The admixture fields stay: only the mix picker writes those.
  switch (write_master_data(s, row, {{"BCODE", m.text("BCODE")}, {"BHAP", m.text("TYPE")}})) {
    case RowWrite::Moved:
      out.moved = true;
      break;
    case RowWrite::Shipped:
      refuse(s, kShippedChange);
      break;
    case RowWrite::Written:
      out.changed = true;
      break;
  }
  return out;
}

}  // namespace

// ------------------------------------------------------------------ columns and colours

const char* grid_field(int column) { return valid(column) ? kColumns[column].field : ""; }
const char* grid_header(int column) { return valid(column) ? kColumns[column].header : ""; }
const char* grid_mask(int column) { return valid(column) ? kColumns[column].mask : ""; }

std::string grid_cell_text(int column, std::string_view bytes) {
  if (!valid(column) || column == gcol::kMark) return {};
  if (numeric(column)) {
    // A number too large for its field is stored as asterisks and has no value to format, so the
    // stored bytes are passed through.
    const xbase::Decimal d = xbase::Decimal::parse_field(bytes);
    if (d.is_overflow()) return std::string(bytes);  // asterisks as stored
    return xbase::transform(d, kColumns[column].mask);
  }
  return xbase::rtrim(bytes);
}

bool grid_column_shown(const Station& station, int column) {
  // The customer and site codes belong to the schedule work; the mix code's look-up is live in
  // monitoring too.
  const bool code = column == gcol::kCustomerCode || column == gcol::kSiteCode;
  return !code || station.state.work == 1;
}

// The default covers the columns that are not typed: the number, the shipped, remaining and truck
// figures, and the customer and mix names, which come from the masters. The site name becomes
// typed only while site_open is set.
bool grid_cell_typed(const Station& station, int column, bool site_open) {
  switch (column) {
    case gcol::kCustomerCode:
    case gcol::kSiteCode:
      return station.state.work == 1;
    case gcol::kMixCode:
      return true;
    case gcol::kSite:
      return site_open;
    case gcol::kAggregate:
    case gcol::kCement:
    case gcol::kPlanned:
    case gcol::kRemark:
    case gcol::kLastLoad:
    case gcol::kInterval:
    case gcol::kLayout:
      return true;
    default:
      return false;
  }
}

bool grid_column_latin(int column) { return valid(column) && kColumns[column].latin; }

CellColors grid_row_colors(const xbase::Decimal& jan, const xbase::Decimal& ch, bool current) {
  CellColors c;
  c.back = current ? Rgb{0, 0, 128} : Rgb{128, 128, 128};
  const xbase::Decimal zero = xbase::Decimal::from_int(0);
  // The order of the tests matters. With 30 planned, 30 shipped leaves 0 and gives green, 0
  // shipped gives yellow, and 12 shipped leaves 18 and gives white. A row with nothing planned and
  // nothing shipped also has 0 left and is green, not yellow.
  if (!jan.is_overflow() && jan <= zero)
    c.text = {0, 255, 128};
  else if (ch.is_zero())
    c.text = {255, 255, 0};
  else
    c.text = {255, 255, 255};
  return c;
}

bool grid_focus_marked(int column) {
  return column != gcol::kNo && column != gcol::kCustomerCode && column != gcol::kSiteCode &&
         column != gcol::kMark;
}

// ------------------------------------------------------------------ rows and cells

RowCheck grid_row_changed(Station& station, const ShownRow& row) {
  // Brings JAN back in line with YE minus CH when the grid moves to a row, under the lock so that
  // a booking cannot fall between reading and writing. If either figure has overflowed, JAN is
  // left alone. Same means that the row still holds its order, even when JAN was rewritten.
  xbase::Lock lock;
  if (!on_locked_row(station, row, lock)) return RowCheck::Moved;
  set_current(station, row.recno);
  xbase::Table& y = schedule(station);
  const xbase::Decimal ye = y.num("YE"), ch = y.num("CH");
  if (ye.is_overflow() || ch.is_overflow()) return RowCheck::Same;
  const xbase::Decimal jan = ye - ch;
  // The plant's live rows too: only a real difference is written.
  if (y.num("JAN") != jan) y.replace("JAN", jan);
  return RowCheck::Same;
}

WriteResult write_grid_cell(Station& station, const ShownRow& row, int column,
                            std::string_view text) {
  // The text is checked before the row is locked, so malformed input costs no lock. The result
  // tells the cases apart: a message for bad input, moved for a row that holds another order,
  // written for success, and none of these for a column that is not written here.
  WriteResult r;
  auto bad = [&](const char* mask) {
    r.message = QString("입력 형식이 맞지 않습니다: %1 (%2)")
                    .arg(QString::fromUtf8(grid_header(column)).trimmed(), QString::fromUtf8(mask));
    return r;
  };
  xbase::Assignments values;
  xbase::Decimal d;
  const std::string t = xbase::trim(text);
  switch (column) {
    case gcol::kPlanned:
      if (!parse_number(text, 4, 2, d)) return bad("9999.99");
      values = {{"YE", d}};
      break;
    case gcol::kAggregate:
    case gcol::kCement:
    case gcol::kSite:
    case gcol::kRemark:
      values = {{grid_field(column), std::string(text)}};
      break;
    case gcol::kLastLoad:
      // Digits only, up to four; an empty text passes and clears the field.
      if (t.size() > 4 || !all_digits(t)) return bad("9999");
      values = {{"F_TIME", t}};
      break;
    case gcol::kInterval:
      if (!parse_number(t, 3, 0, d)) return bad("999");
      // Right-aligned in three places, so the intervals line up.
      values = {{"SPC_TIME", t.empty() ? std::string() : xbase::str(d, 3)}};
      break;
    case gcol::kLayout:
      if (!parse_number(t, 1, 0, d)) return bad("9");
      values = {{"PRT", d}};
      break;
    default:
      return r;
  }
  xbase::Lock lock;
  if (!on_locked_row(station, row, lock)) {
    r.moved = true;
    return r;
  }
  xbase::Table& y = schedule(station);
  // JAN goes out in the same replace as YE, computed from the CH read under the lock: 45.50
  // planned with 12.00 shipped gives 33.50. If CH has overflowed, only YE is written.
  if (column == gcol::kPlanned) {
    const xbase::Decimal ch = y.num("CH");
    if (!ch.is_overflow()) values.emplace_back("JAN", d - ch);
  }
  y.replace(values);
  r.written = true;
  return r;
}

namespace {

// Leaving a cell: the codes are looked up, a typed mix code is dropped, the planned volume
// recounts.
GridOutcome leave_cell(Station& station, Pickers* pickers, const ShownRow& row, int column,
                       const GridInput& input) {
  GridOutcome out;
  // Look-ups and keys of the codes have their own reading; everything else starts from the row
  // as it is now.
  if (column == gcol::kCustomerCode || column == gcol::kSiteCode) {
    return code_lookup(station, pickers, row, column == gcol::kCustomerCode, input.typed);
  }
  if (column == gcol::kMixCode) {
    out.restore = true;  // only Enter takes a typed mix code
    return out;
  }
  out.recount = column == gcol::kPlanned;
  return out;
}

// One event on one cell of a schedule row the office console stands on.
struct OfficeCell {
  Station& station;
  Pickers* pickers;
  const ShownRow& row;
  GridEvent event;
  const GridInput& input;
  bool gated;  // an issue is under way
  xbase::Table& y;
  bool ship;
  GridOutcome out;

  void pick(PickerKind kind, std::string_view look) {
    if (!gated) open_picker(station, pickers, kind, 0, look, row.recno);
  }
  // The issue check comes first, so during an issue neither the refusal nor the picker appears.
  void refused_or_pick(PickerKind kind, std::string_view look) {
    if (gated) return;
    if (ship)
      refuse(station, kShippedChange);
    else
      pick(kind, look);
  }
};

GridOutcome customer_or_site_code(OfficeCell& c, bool customer) {
  // The code cells of a shipped row do not keep the focus: focus_to names a neighbouring cell, and
  // from_left chooses which one.
  if (c.event == GridEvent::FocusIn && c.ship) {
    if (customer) {
      c.out.focus_to = c.input.from_left ? gcol::kNo : gcol::kCustomer;
    } else {
      c.out.focus_to = c.input.from_left ? gcol::kCustomer : gcol::kSite;
    }
  }
  if (c.event == GridEvent::Enter) {
    return code_lookup(c.station, c.pickers, c.row, customer, c.input.typed);
  }
  return c.out;
}

void customer(OfficeCell& c) {
  if (c.event == GridEvent::DoubleClick) c.pick(PickerKind::Customer, c.y.text("SCODE"));
  if (c.event == GridEvent::Enter) {
    c.out.message = text_of(c.y.trimmed("SAHO") + "(" + c.y.trimmed("SCODE") + ")");
  }
}

void site(OfficeCell& c) {
  if (c.event == GridEvent::DoubleClick) {
    // Set apart from the pick: it is reported even when an issue under way keeps the picker from
    // opening.
    c.out.open_site = true;
    c.pick(PickerKind::Site, c.y.text("HCODE"));
  }
  if (c.event == GridEvent::Enter) {
    if (c.y.trimmed("HCODE").empty()) {
      c.out.open_site = true;
      c.pick(PickerKind::Site, "");
    } else {
      c.out.message = text_of(c.y.trimmed("HYUN") + "(" + c.y.trimmed("HCODE") + ")");
    }
  }
}

void aggregate_or_cement(OfficeCell& c, bool aggregate) {
  const PickerKind kind = aggregate ? PickerKind::Aggregate : PickerKind::Cement;
  // The picker starts from the stored code, which for the aggregate is GNO and not the GOL text
  // that the grid shows.
  const char* code = aggregate ? "GNO" : "SNO";
  if (c.event == GridEvent::Enter) c.refused_or_pick(kind, c.y.text(code));
  if (c.event == GridEvent::DoubleClick) c.pick(kind, c.y.text(code));
  if (c.event == GridEvent::RightClick && aggregate) {
    c.out.message =
        "골재:=" + text_of(c.y.trimmed("GOL")) + "  공기량:=" + text_of(c.y.trimmed("AIR"));
  }
}

GridOutcome mix_code(OfficeCell& c) {
  // During an issue Enter falls through and returns an empty outcome, without even asking for the
  // stored text back.
  if (c.event == GridEvent::Enter && !c.gated) {
    c.out.restore = true;
    if (c.ship) {
      refuse(c.station, kShippedChange);
      return c.out;
    }
    return mix_lookup(c.station, c.pickers, c.row, c.input.typed);
  }
  if (c.event == GridEvent::DoubleClick) {
    c.refused_or_pick(PickerKind::Mix, c.input.typed.empty() ? c.y.text("BCODE") : c.input.typed);
  }
  return c.out;
}

void mix(OfficeCell& c) {
  if (c.event == GridEvent::Click) c.out.focus_to = gcol::kMixCode;
  if (c.event == GridEvent::DoubleClick || c.event == GridEvent::Enter) {
    c.refused_or_pick(PickerKind::Mix, c.y.text("BCODE"));
  }
  if (c.event == GridEvent::RightClick) {
    c.out.message = "규격:=" + text_of(c.y.trimmed("BHAP")) +
                    "  혼화재:=" + text_of(c.y.trimmed("HONNAME")) +
                    "  사용량:=" + QString::fromStdString(xbase::str(c.y.num("HONQTY"), 6, 2));
  }
}

void remark(OfficeCell& c) {
  if (c.event == GridEvent::DoubleClick) c.out.message = text_of(c.y.trimmed("REMK"));
  if (c.event == GridEvent::RightClick && c.ship) c.out.vehicle_status = true;
}

}  // namespace

GridOutcome grid_cell_event(Station& station, Pickers* pickers, const ShownRow& row, int column,
                            GridEvent event, const GridInput& input) {
  // Leave is handled before the row check because code_lookup makes its own and the other columns
  // do not touch the table on leaving.
  if (event == GridEvent::Leave) return leave_cell(station, pickers, row, column, input);
  if (!on_row(station, row)) {
    GridOutcome out;
    out.moved = true;
    return out;
  }
  // Built only after on_row has succeeded, since shipped reads the record that call left current.
  OfficeCell c{station, pickers, row, event, input, console::issue_mode_active(station),
               schedule(station), shipped(station), {}};
  switch (column) {
    case gcol::kCustomerCode:
    case gcol::kSiteCode:
      return customer_or_site_code(c, column == gcol::kCustomerCode);
    case gcol::kCustomer:
      customer(c);
      break;
    case gcol::kSite:
      site(c);
      break;
    case gcol::kAggregate:
    case gcol::kCement:
      aggregate_or_cement(c, column == gcol::kAggregate);
      break;
    case gcol::kMixCode:
      return mix_code(c);
    case gcol::kMix:
      mix(c);
      break;
    case gcol::kRemark:
      remark(c);
      break;
    default:
      break;
  }
  return c.out;
}

bool open_grid_manager(Station& station, Pickers* pickers, int column) {
  // Opens the master behind a column for upkeep, not for a pick: the look-up code is cleared, and
  // RECPOS is left as it was because no schedule row is being filled. A column without a master
  // returns false before the protocol is touched.
  PickerKind kind;
  switch (column) {
    case gcol::kCustomer:
      kind = PickerKind::Customer;
      break;
    case gcol::kSite:
      kind = PickerKind::Site;
      break;
    case gcol::kAggregate:
      kind = PickerKind::Aggregate;
      break;
    case gcol::kCement:
      kind = PickerKind::Cement;
      break;
    case gcol::kMixCode:
    case gcol::kMix:
      kind = PickerKind::Mix;
      break;
    default:
      return false;
  }
  PickerProtocol& p = station.state.picker_protocol;
  p.LOOK_CODE.clear();
  p.FORM_chk = kForm;
  p.isEditing = true;
  p.HEAD = 10;
  p.ED_name = picker_form_name(kind);
  if (pickers) pickers->open(kind);
  return true;
}

void open_truck_manager(Station& station, Pickers* pickers) {
  PickerProtocol& p = station.state.picker_protocol;
  p.LOOK_CODE.clear();
  p.FORM_chk = kForm;
  p.isEditing = true;
  p.HEAD = 10;
  p.ED_name = picker_form_name(PickerKind::Truck);
  if (pickers) pickers->open(PickerKind::Truck);
}

QString column_widths_text(const std::vector<int>& widths) {
  QStringList lines;
  // The widths start at index 0 for column 1, and at most 16 are listed. Widths 30 and 120 give "
  // 1 :   30" and " 2 :  120", parted by a carriage return.
  for (int c = 1; c <= 16 && c <= int(widths.size()); ++c) {
    lines << QString("%1 : %2").arg(c, 2).arg(widths[std::size_t(c - 1)], 4);
  }
  return lines.join("\r");
}

// ------------------------------------------------------------------ new rows and deletes

void first_row_current(Station& station) {
  xbase::Table& y = schedule(station);
  y.set_order("");
  y.go_top();
  // With no row to show, the cursors get 0, a record number that on_row refuses.
  set_current(station, y.eof() ? 0 : y.recno());
}

std::uint32_t office_new_row(Station& station, Pickers* pickers) {
  if (station.state.work == 0) return 0;  // new rows only during schedule work
  // The row exists before the customer picker opens, because the picker is given its record
  // number. 0 is returned both outside schedule work and when no row could be appended.
  const std::uint32_t recno = console::append_schedule_row(station);
  if (recno == 0) return 0;
  open_picker(station, pickers, PickerKind::Customer, 0, "", recno);
  return recno;
}

DeleteResult delete_with_del(Station& station, const ShownRow& row) {
  // This first look takes no lock, so the plant is not held up while the question is open.
  if (!on_row(station, row)) return DeleteResult::Moved;
  if (shipped(station)) {
    refuse(station, kShippedDelete);
    return DeleteResult::Refused;
  }
  if (queued(station)) return DeleteResult::Refused;
  if (!station.dialogs().yes_no("아니오 예", "삭제 하시겠습니까?", Dialogs::Icon::Question)) {
    return DeleteResult::Declined;
  }
  {
    // The answer took a while: the row is judged again as it is now.
    xbase::Lock lock;
    if (!on_locked_row(station, row, lock)) return DeleteResult::Moved;
    if (shipped(station)) {
      refuse(station, kShippedDelete);
      return DeleteResult::Refused;
    }
    if (queued(station)) return DeleteResult::Refused;
    xbase::Table& y = schedule(station);
    // With the code at 0, a request still carrying the old order code no longer matches in on_row
    // and ends as Moved.
    y.replace("CODE", 0);
    y.delete_();
  }
  // Deleted rows are hidden before the recount, since the totals run over the rows this switch
  // lets through and would otherwise include the one just deleted. The lock has already been
  // released by the end of the block above.
  station.session.set_show_deleted(false);
  recount(station);
  first_row_current(station);
  return DeleteResult::Deleted;
}

DeleteResult delete_with_check(Station& station, const ShownRow& row, QString& message) {
  if (!on_row(station, row)) return DeleteResult::Moved;
  // Taken before the question so that the question and the closing message name the same order.
  // `message` is set only when the row was deleted.
  const QString code = QString::fromStdString(xbase::str(schedule(station).num("CODE"), 2));
  if (shipped(station)) {
    refuse(station, kShippedDeleteCheck);
    return DeleteResult::Refused;
  }
  if (queued(station)) return DeleteResult::Refused;
  if (!station.dialogs().yes_no("예정삭제확인",
                                "예정(" + code + ")을 삭제합니까?\r\r예정 번호를 필히 확인하세요.",
                                Dialogs::Icon::Stop)) {
    return DeleteResult::Declined;
  }
  {
    xbase::Lock lock;
    if (!on_locked_row(station, row, lock)) return DeleteResult::Moved;
    if (shipped(station)) {
      refuse(station, kShippedDeleteCheck);
      return DeleteResult::Refused;
    }
    if (queued(station)) return DeleteResult::Refused;
    // CODE stays on the deleted row here, while delete_with_del sets it to 0, so a row recalled
    // later still has its order number.
    schedule(station).delete_();
  }
  station.session.set_show_deleted(false);
  recount(station);
  first_row_current(station);
  message = "예정(" + code + ")을 삭제 했습니다.";
  return DeleteResult::Deleted;
}

QString set_recovery_mode(Station& station, bool on) {
  station.session.set_show_deleted(on);
  // Recounts only on leaving recovery, after the switch is off, so that recalled rows enter the
  // totals and those still deleted do not.
  if (!on) recount(station);
  first_row_current(station);
  return on ? "예정 복구 작업이 끝나면 예정복구를 다시눌러 주세요.(체크없어짐)"
            : "예정 복구 작업이 끝났습니다.";
}

DeleteResult toggle_grid_mark(Station& station, const ShownRow& row) {
  // Without this switch on_row would answer Moved for a deleted row, and it could not be recalled.
  xbase::DeletedGuard shown(station.session, true);  // the mark is clicked on deleted rows
  xbase::Lock lock;
  if (!on_locked_row(station, row, lock)) return DeleteResult::Moved;
  xbase::Table& y = schedule(station);
  // Recalling needs no shipped or queue check; only marking for deletion does. Deleted is returned
  // both ways and means that the mark was changed. No question is asked, and the totals and the
  // current row are left to the caller.
  if (y.deleted()) {
    y.recall();
    return DeleteResult::Deleted;
  }
  if (shipped(station)) {
    refuse(station, kShippedDelete);
    return DeleteResult::Refused;
  }
  if (queued(station)) return DeleteResult::Refused;
  y.delete_();
  return DeleteResult::Deleted;
}

}  // namespace keld::office
