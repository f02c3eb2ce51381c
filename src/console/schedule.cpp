/*
 * Edits the day's schedule in area 10, from single cells to moves of whole rows. Rows are
 * addressed by physical record number, and RECPOS with GRID3_REC names the current one, which most
 * actions work on. Cell events pass through schedule_cell_event, which acts on the row and hands
 * the grid an outcome to carry out; typed figures and remarks go through write_schedule_cell.
 * Moves rewrite raw records under locks, so a row's CODE travels with it while its record number
 * changes. Queued loads and tickets refer to a row by CODE, so deleting and renumbering check for
 * them first.
 */
#include "console/schedule.h"

#include <QString>
#include <algorithm>
#include <vector>

#include "core/areas.h"
#include "core/console_interface.h"
#include "core/error.h"
#include "core/station.h"
#include "plantlink/queues.h"
#include "records/ticket_journal.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::console {

namespace {

constexpr const char* kShippedChange = "출하량이 있는 것은 변경이 안됩니다.";
constexpr const char* kShippedDelete = "출하량이 있는 것은 삭제가 안됩니다.";
constexpr const char* kPanelBusy = "배치 신호를 처리하는 중입니다. 잠시 후 다시 하십시오.";

// One shown column. A null picture makes it a text cell; latin is what column_takes_latin reports.
struct ColumnDef {
  const char* field;
  const char* header;
  const char* picture;  // numbers only
  bool latin;
};

// Shown order; the last three are declared remark, km, interval and shown the other way round.
const ColumnDef kColumns[kScheduleColumns + 1] = {
    {"", "", nullptr, false},          {"CODE", "No", "99", true},
    {"SCODE", "CODE", nullptr, true},  {"SAHO", "거 래 처", nullptr, false},
    {"HCODE", "CODE", nullptr, true},  {"HYUN", "현 장 명", nullptr, false},
    {"GOL", "골", nullptr, false},     {"SIMEN", "시", nullptr, false},
    {"BCODE", "CODE", nullptr, true},  {"BHAP", "규격명", nullptr, true},
    {"YE", "예정량", "9999.99", true}, {"CH", "출하량", "9999.99", true},
    {"JAN", "잔량", "9999.99", true},  {"NUGE", "차수", "999", true},
    {"F_TIME", "막차", nullptr, true}, {"SPC_TIME", "간격", nullptr, true},
    {"HON", "km", "9", true},          {"REMK", "차량현황", nullptr, false},
};

// The upper bound is included because kColumns has one entry more than kScheduleColumns; entry 0
// has no field and no header.
bool valid_column(int c) { return c >= 0 && c <= kScheduleColumns; }

xbase::Table& schedule(Station& s) { return s.areas.at(area::kSchedule); }

// Area 10 on row recno (deleted rows too: the restore mode works on them).
xbase::Table& at_row(Station& s, std::uint32_t recno) {
  xbase::Table& y = schedule(s);
  // RECPOS is 0 when no row is left, so whatever goes through current_row on an empty schedule
  // ends in this error rather than on a wrong record.
  if (recno < 1 || recno > y.reccount()) throw Error("예정 자료가 없습니다.", "yejung");
  y.go(recno);
  return y;
}
xbase::Table& current_row(Station& s) { return at_row(s, s.state.picker_protocol.RECPOS); }

void say(Station& s, const QString& text) { s.status().set_text8(text); }
QString text_of(const std::string& cp949) { return QString::fromStdString(xbase::utf8(cp949)); }
void say_cp949(Station& s, const std::string& bytes) { say(s, text_of(bytes)); }
void refuse(Station& s, const char* text) { s.dialogs().ok(QString(), text, Dialogs::Icon::None); }

void run_recount(Station& s) {
  if (ConsoleInterface* c = s.console()) c->tot_yejung();
}

// Both positions are set together here, so the grid's cursor and the current row do not drift
// apart.
void set_current(Station& s, std::uint32_t recno) {
  s.state.picker_protocol.RECPOS = recno;
  s.state.grid_cursors.GRID3_REC = recno;
}

// The first visible row becomes current (0 when none is left).
void first_row_current(Station& s) {
  xbase::Table& y = schedule(s);
  // With no order active, the top is the lowest record number the session shows, matching the
  // physical order that moves work on.
  y.set_order("");
  y.go_top();
  set_current(s, y.eof() ? 0 : y.recno());
}

// One busy unit is enough. Moves put other contents under the same record numbers, so they wait
// until neither unit's flag is set.
bool panel_busy(const Station& s) {
  return s.state.unit_state.pbSangSan || s.state.unit_state.pbSangSan2;
}

// Held for a whole rewrite of rows from `first` on: the header lock keeps other stations' appends
// (and their new numbers) out, the row locks their writes to the rows being shifted.
struct RowsLock {
  xbase::Lock header;
  std::vector<xbase::Lock> rows;
  // The header is locked before the count is read, so no append can slip in between and leave a
  // row unlocked.
  RowsLock(xbase::Table& y, std::uint32_t first) : header(y.lock_header()) {
    const std::uint32_t n = y.reccount();
    // Record numbers start at 1; a RECPOS of 0 is lifted to that.
    for (std::uint32_t k = std::max<std::uint32_t>(first, 1); k <= n; ++k) {
      rows.push_back(y.lock_record(k));
    }
  }
};

// Element k - 1 holds record k, with the deletion flag as its first byte.
std::vector<std::string> read_rows(xbase::Table& y, std::uint32_t n) {
  std::vector<std::string> rows;
  rows.reserve(n);
  for (std::uint32_t k = 1; k <= n; ++k) {
    y.go(k);
    rows.push_back(y.raw_record());
  }
  return rows;
}

// Writes only the rows that differ from what was read.
void write_rows(xbase::Table& y, const std::vector<std::string>& before,
                const std::vector<std::string>& after) {
  // Both lists have the same length, as a rotation only reorders rows. Index i is record i + 1.
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    y.go(std::uint32_t(i + 1));
    y.write_raw_record(after[i]);
  }
}

// In a DBF record the first byte is the deletion flag: '*' for deleted, a blank for live.
bool marked(const std::string& raw) { return !raw.empty() && raw[0] == '*'; }

// Row index i (0-based) to the end, live.
void rotate_down(std::vector<std::string>& rows, std::size_t i) {
  // With rows A B C D and i = 1 the result is A C D B; rows above i keep their places. The blanked
  // flag brings a deleted row back to live.
  std::string moved = rows[i];
  moved[0] = ' ';
  rows.erase(rows.begin() + std::ptrdiff_t(i));
  rows.push_back(std::move(moved));
}

// Every move ends with the deleted rows hidden again, even in the restore mode.
struct HideDeletedAfter {
  xbase::Session& s;
  ~HideDeletedAfter() { s.set_show_deleted(false); }
};

std::string master_code(const std::string& typed) { return xbase::trim(typed); }

// The first master row from the top, in its current order, whose code begins with code.
bool find_master(xbase::Table& m, const char* field, const std::string& code) {
  // Every text begins with the empty one, so without this test a blank code would take the first
  // master row.
  if (code.empty()) return false;
  const int f = m.field_index(field);
  // The first match wins, not the closest: "12" takes "120" when that row comes before "12".
  return m.locate([&](const xbase::Table& t) { return xbase::xb_eq(t.text(f), code); });
}

bool all_digits(std::string_view s) {
  // True for an empty text as well; a blank last-load time and a number such as ".5" rely on it.
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number typed into a cell with the picture: digits, at most one point, no sign.
bool parse_picture(std::string_view text, int whole_digits, int decimals, xbase::Decimal& out) {
  const std::string t = xbase::trim(text);
  // A blank cell counts as zero, with the column's number of decimals.
  if (t.empty()) {
    out = xbase::Decimal::from_units(0, decimals);
    return true;
  }
  const std::size_t dot = t.find('.');
  const std::string whole = t.substr(0, dot);
  const std::string frac = dot == std::string::npos ? "" : t.substr(dot + 1);
  // A sign or a second point fails the digit test, and a lone "." fails the last one. With four
  // whole digits and two decimals "12.5" passes this and the next test, while "12345" and "12.345"
  // fail on length.
  if (!all_digits(whole) || !all_digits(frac) || (whole.empty() && frac.empty())) return false;
  if (int(whole.size()) > whole_digits || int(frac.size()) > decimals) return false;
  auto d = xbase::Decimal::parse(t);
  if (!d) return false;
  out = *d;
  return true;
}

}  // namespace

// ------------------------------------------------------------------ columns and colours

const char* schedule_field(int column) {
  return valid_column(column) ? kColumns[column].field : "";
}

const char* schedule_header(int column) {
  return valid_column(column) ? kColumns[column].header : "";
}

std::string schedule_cell_text(int column, std::string_view bytes) {
  if (!valid_column(column) || column == col::kMark) return {};
  if (const char* pic = kColumns[column].picture) {
    // The stored bytes are parsed, so a field filled with asterisks can be told from a number and
    // shown as it is.
    const xbase::Decimal d = xbase::Decimal::parse_field(bytes);
    if (d.is_overflow()) return std::string(bytes);  // asterisks as stored
    return xbase::transform(d, pic);
  }
  return xbase::rtrim(bytes);
}

bool column_takes_latin(int column) { return valid_column(column) && kColumns[column].latin; }

RowColors schedule_row_colors(std::string_view scode, const xbase::Decimal& jan, bool highlighted) {
  RowColors c;
  c.back = highlighted ? Rgb{128, 0, 0} : Rgb{128, 128, 128};
  const bool government = !scode.empty() && scode[0] == '2';
  // Over-shipped rows, with a negative remainder, count as done too. A code starting with '2' and
  // 3.50 left gives yellow, with 0 left green; other codes give white and cyan.
  const bool done = jan <= xbase::Decimal::from_int(0);
  if (government)
    c.text = done ? Rgb{0, 255, 0} : Rgb{255, 255, 0};
  else
    c.text = done ? Rgb{0, 255, 255} : Rgb{255, 255, 255};
  return c;
}

bool row_shipped(const xbase::Decimal& ch) { return ch > xbase::Decimal::from_int(0); }

// One flag at 1 is enough. schedule_cell_event turns the answer into gated, which holds back mix
// look-ups and pickers while tickets are being issued or corrected.
bool issue_mode_active(const Station& station) {
  const IssueModes& m = station.state.issue_modes;
  return m.수정발행 == 1 || m.임의발행 == 1 || m.회차발행 == 1 || m.재발행 == 1 ||
         m.삭제복구 == 1 || m.송장입력수정 == 1;
}

// ------------------------------------------------------------------ current row

void refresh_remaining(Station& station, std::uint32_t recno) {
  xbase::Table& y = at_row(station, recno);
  const xbase::Decimal ye = y.num("YE"), ch = y.num("CH");
  // With either figure unreadable there is no difference to store, so JAN stays as it is.
  if (ye.is_overflow() || ch.is_overflow()) return;
  const xbase::Decimal jan = ye - ch;
  // Written only on a change, so merely selecting a row does not write to the shared file.
  if (y.num("JAN") != jan) y.replace("JAN", jan);
}

void schedule_row_changed(Station& station, std::uint32_t recno) {
  set_current(station, recno);
  refresh_remaining(station, recno);
}

// ------------------------------------------------------------------ new rows

std::uint32_t append_schedule_row(Station& station) {
  xbase::Table& y = schedule(station);
  y.set_order("");
  std::uint32_t recno = 0;
  bool full = false;
  {
    // Held from the search for the highest number to the append, so two stations cannot give out
    // the same one.
    xbase::Lock header = y.lock_header();
    // Deleted rows count too, or a restored row could meet a new one with its number: live 1 and 2
    // with a deleted 7 give 8.
    xbase::DeletedGuard all(station.session, true);
    const int code = y.field_index("CODE");
    long long highest = 0;
    y.scan([&](const xbase::Table& r) { highest = std::max(highest, r.integer(code)); });
    // Only the highest number counts; gaps below it are not filled.
    if (highest >= kMaxScheduleCode) {
      full = true;
    } else {
      recno = y.append({{"CODE", highest + 1}});
    }
  }
  // Comes after the guard has put the old setting back, so adding a row also ends the showing of
  // deleted rows.
  station.session.set_show_deleted(false);
  if (full) {
    // Shown once the header lock is released, so other stations can append while the box is open.
    station.dialogs().ok("예정 입력 확인",
                         "예정 번호가 99번까지 모두 사용되었습니다.\r더 이상 추가할 수 없습니다.",
                         Dialogs::Icon::Exclamation);
    return 0;
  }
  y.go(recno);
  set_current(station, recno);
  return recno;
}

// The row is in the file before the customer picker opens, so it stays, with only its number, if
// nothing is picked. The permission and mode checks therefore come first.
NewRowResult new_schedule_row(Station& station, Pickers* pickers) {
  if (station.state.station_config.YYEJUNG != "Y") {
    station.dialogs().ok("예정 입력 확인", "예정 입력은 영업부에서......", Dialogs::Icon::Question);
    return NewRowResult::NotAllowed;
  }
  // work is 0 while schedule editing is on; see set_schedule_edit_mode.
  if (station.state.work != 0) return NewRowResult::NotEditing;
  if (append_schedule_row(station) == 0) return NewRowResult::Full;
  open_schedule_picker(station, pickers, PickerKind::Customer, "");
  return NewRowResult::Added;
}

// ------------------------------------------------------------------ delete and restore

namespace {

// Whether the row area 10 stands on may be deleted: not shipped, and no load of it waiting in a
// queue. Says why not.
bool may_delete(Station& station, xbase::Table& y) {
  if (row_shipped(y.num("CH"))) {
    refuse(station, kShippedDelete);
    return false;
  }
  // The queue knows its load only by the schedule number, so that is what is looked up.
  if (const auto at = plantlink::queued_at(station, y.integer("CODE"))) {
    station.dialogs().ok(QString(), plantlink::queued_refusal(*at, "삭제가 안됩니다."),
                         Dialogs::Icon::None);
    return false;
  }
  return true;
}

// Marks row recno deleted once it is judged again under its lock, as it stands now: the answer
// to the question took a while, and a fill on the other console holds the row while it queues.
bool delete_locked(Station& station, std::uint32_t recno) {
  xbase::Table& y = at_row(station, recno);
  xbase::Lock lock = y.lock_record(recno);
  // Reads the record again now that the lock is held, so the checks below do not judge what was
  // read before the question.
  y.refresh();
  // Another station has deleted it meanwhile; the wish is met and nothing is written.
  if (y.deleted()) return true;
  if (!may_delete(station, y)) return false;
  y.delete_();
  return true;
}

}  // namespace

bool delete_schedule_row(Station& station) {
  xbase::Table& y = current_row(station);
  const std::uint32_t recno = y.recno();
  // This first check spares the clerk a pointless question; delete_locked repeats it under the
  // lock, and that answer decides.
  if (!may_delete(station, y)) return false;
  if (!station.dialogs().yes_no("아니오 예", "삭제 하시겠습니까?", Dialogs::Icon::Question)) {
    return false;
  }
  if (!delete_locked(station, recno)) return false;
  station.session.set_show_deleted(false);
  // The recount settles RECPOS in its own way, so the first row is made current only after it.
  run_recount(station);
  first_row_current(station);
  return true;
}

// Restoring needs no check, while deleting passes the same ones as delete_schedule_row, without
// the question. Totals are not touched here; leaving the restore mode recounts.
bool toggle_schedule_mark(Station& station, std::uint32_t recno) {
  xbase::Table& y = at_row(station, recno);
  if (y.deleted()) {
    y.recall();
    return true;
  }
  return delete_locked(station, recno);
}

// The sense is inverted: 0 means editing is on, 1 means it is off and the rows are held.
void set_schedule_edit_mode(Station& station, bool on) {
  station.state.work = on ? 0 : 1;
  say(station, on ? "예정 작업이 끝나면 예정작업을 다시눌러 주세요.(체크없어짐)"
                  : "예정 작업이 끝났습니다.");
}

void set_schedule_restore_mode(Station& station, bool on) {
  if (on) {
    say(station, "예정 복구 작업이 끝나면 예정복구를 다시눌러 주세요.(체크없어짐)");
    station.session.set_show_deleted(true);
  } else {
    say(station, "예정 복구 작업이 끝났습니다.");
    // Hidden again before the recount, as query_ticket_list follows the session's setting.
    station.session.set_show_deleted(false);
    run_recount(station);
  }
  first_row_current(station);
}

// ------------------------------------------------------------------ moving rows

namespace {

enum class Direction { Down, Up };

// Moves the current row to one end of the file by rotating the rows in memory and writing back
// those that changed. The moved row stays current at its new record number.
MoveResult move_current(Station& station, Direction dir) {
  if (panel_busy(station)) {
    say(station, kPanelBusy);
    return MoveResult::Busy;
  }
  xbase::Table& y = schedule(station);
  y.set_order("");
  // Set up after the busy test, so a refused move leaves the restore mode's view alone; every
  // return below hides the deleted rows.
  HideDeletedAfter hide{station.session};
  const std::uint32_t g = station.state.picker_protocol.RECPOS;
  // Moving down shifts nothing above g, so locking starts there. Moving up shifts rows 1 to g, so
  // locking starts at 1.
  RowsLock lock(y, dir == Direction::Down ? g : 1);
  // Read under the header lock, so n stays right until the rows are written.
  const std::uint32_t n = y.reccount();
  if (g < 1 || g > n) return MoveResult::Unchanged;
  const std::uint32_t target = dir == Direction::Down ? n : 1;
  if (g == target) {
    y.go(g);
    return MoveResult::Unchanged;
  }
  const std::vector<std::string> before = read_rows(y, n);
  std::vector<std::string> after = before;
  if (dir == Direction::Down) {
    rotate_down(after, g - 1);
  } else {
    // Rows A B C D E with g = 4 become D A B C E; row 5 is unchanged and write_rows skips it.
    // Moving down with g = 2 gives A C D E B.
    std::string moved = after[g - 1];
    moved[0] = ' ';
    after.erase(after.begin() + std::ptrdiff_t(g - 1));
    after.insert(after.begin(), std::move(moved));
  }
  write_rows(y, before, after);
  y.go(target);
  set_current(station, target);
  return MoveResult::Moved;
}

}  // namespace

MoveResult move_schedule_down(Station& station) { return move_current(station, Direction::Down); }
MoveResult move_schedule_up(Station& station) { return move_current(station, Direction::Up); }

// Sends the finished rows, those with JAN exactly zero, to the end of the file and makes the last
// row current. All reordering happens in memory under the locks; the file is written once at the
// end.
MoveResult complete_schedule(Station& station) {
  if (panel_busy(station)) {
    say(station, kPanelBusy);
    return MoveResult::Busy;
  }
  xbase::Table& y = schedule(station);
  y.set_order("");
  // Taken as the clerk has it now; it decides whether the first pass may pick a deleted row.
  bool show = station.session.show_deleted();
  HideDeletedAfter hide{station.session};
  RowsLock lock(y, 1);
  const std::uint32_t n = y.reccount();
  const std::vector<std::string> before = read_rows(y, n);
  std::vector<std::string> after = before;

  // Raw records are the flag byte followed by the fields in order, so fields of 2 and 5 bytes
  // before JAN put it at offset 8.
  int offset = 1;  // JAN's place in the raw row (after the deletion flag)
  int width = 0;
  for (const xbase::FieldDef& f : y.fields()) {
    if (f.name == "JAN") {
      width = f.length;
      break;
    }
    offset += f.length;
  }
  auto finished = [&](const std::string& raw) {
    const xbase::Decimal jan =
        xbase::Decimal::parse_field(std::string_view(raw).substr(std::size_t(offset), width));
    // A negative remainder is not finished here, although schedule_row_colors paints it as done.
    return jan.is_zero();
  };
  bool moved = false;
  // Each pass takes the first finished row from the top, the ones already pushed down included;
  // the first pass sees what the clerk sees, the later ones only live rows, as a move hides the
  // deleted rows again.
  for (std::uint32_t pass = 0; pass < n; ++pass) {
    // With n passes finished rows may be moved more than once, which settles their final order: A
    // done, B open, C done goes B C A, then B A C, then B C A.
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (!show && marked(after[i])) continue;
      if (!finished(after[i])) continue;
      rotate_down(after, i);
      moved = true;
      // From here on deleted rows are passed over; one taken by the first pass has already become
      // live through rotate_down.
      show = false;
      break;
    }
  }
  write_rows(y, before, after);
  // With nothing finished the current row stays as it was.
  if (!moved) return MoveResult::Unchanged;
  y.go(n);
  set_current(station, n);
  return MoveResult::Moved;
}

// ------------------------------------------------------------------ look-ups and pickers

void open_schedule_picker(Station& station, Pickers* pickers, PickerKind kind,
                          std::string_view look_code) {
  // The protocol is shared by all pickers, so each field is set before opening, or values from the
  // last picker would carry over. With no pickers the fields are still set and nothing opens.
  PickerProtocol& p = station.state.picker_protocol;
  p.HEAD = 0;
  p.LOOK_CODE = xbase::trim(look_code);
  p.FORM_chk = "tarvo";
  p.isEditing = false;
  p.ED_name = picker_form_name(kind);
  if (pickers) pickers->open(kind);
}

void open_schedule_manager(Station& station, Pickers* pickers, int column) {
  PickerKind kind;
  std::string look;
  // Only aggregate and cement start from the row's stored text; the others start empty. A column
  // without a manager returns before the shared protocol is touched.
  switch (column) {
    case col::kCustomer:
      kind = PickerKind::Customer;
      break;
    case col::kSite:
      kind = PickerKind::Site;
      break;
    case col::kMixCode:
    case col::kMix:
      kind = PickerKind::Mix;
      break;
    case col::kAggregate:
      kind = PickerKind::Aggregate;
      look = current_row(station).trimmed("GOL");
      break;
    case col::kCement:
      kind = PickerKind::Cement;
      look = current_row(station).trimmed("SIMEN");
      break;
    default:
      return;
  }
  PickerProtocol& p = station.state.picker_protocol;
  p.HEAD = 10;
  p.LOOK_CODE = look;
  p.FORM_chk = "tarvo";
  p.isEditing = true;
  p.ED_name = picker_form_name(kind);
  if (pickers) pickers->open(kind);
}

// Works without a current schedule row, so it can be opened on an empty schedule. Unlike
// open_schedule_manager it leaves isEditing off.
void open_truck_manager(Station& station, Pickers* pickers) {
  PickerProtocol& p = station.state.picker_protocol;
  p.HEAD = 10;
  p.LOOK_CODE.clear();
  p.FORM_chk = "tarvo";
  p.isEditing = false;
  p.ED_name = picker_form_name(PickerKind::Truck);
  if (pickers) pickers->open(PickerKind::Truck);
}

LookupResult lookup_customer(Station& station, Pickers* pickers, std::string_view typed) {
  const std::string code = master_code(std::string(typed));
  station.state.picker_protocol.LOOK_CODE = code;
  xbase::Table& m = station.areas.at(7);
  // A miss, blank text included, opens the picker on what was typed and leaves the schedule row
  // untouched.
  if (!find_master(m, "GCODE", code)) {
    open_schedule_picker(station, pickers, PickerKind::Customer, code);
    return LookupResult::PickerOpened;
  }
  // Stores the master's full code, not the typed beginning of it, and the name in the same write,
  // so code and name stay a pair.
  current_row(station).replace({{"SCODE", m.text("GCODE")}, {"SAHO", m.text("GERAE")}});
  return LookupResult::Found;
}

LookupResult lookup_site(Station& station, Pickers* pickers, std::string_view typed) {
  const std::string code = master_code(std::string(typed));
  station.state.picker_protocol.LOOK_CODE = code;
  xbase::Table& m = station.areas.at(8);
  if (!find_master(m, "HCODE", code)) {
    open_schedule_picker(station, pickers, PickerKind::Site, code);
    return LookupResult::PickerOpened;
  }
  current_row(station).replace({{"HCODE", m.text("HCODE")}, {"HYUN", m.text("HYUNJANG")}});
  return LookupResult::Found;
}

LookupResult lookup_mix(Station& station, Pickers* pickers, std::string_view typed) {
  const std::string code = master_code(std::string(typed));
  station.state.picker_protocol.LOOK_CODE = code;
  xbase::Table& m = station.areas.at(6);
  if (!find_master(m, "BCODE", code)) {
    open_schedule_picker(station, pickers, PickerKind::Mix, code);
    return LookupResult::PickerOpened;
  }
  // Values 25, 24 and 15 give "25-24-15". The comparison below pads this to the field's width,
  // because the stored text comes with its trailing blanks and would otherwise seem changed each
  // time.
  const std::string type = m.text("BGMAX") + "-" + m.text("BHCGD") + "-" + m.text("BSLMP");
  // The master is shared by every station: write it only when the text really changes.
  if (m.text("TYPE") != xbase::pad(type, int(m.text("TYPE").size()))) m.replace("TYPE", type);
  // The row gets its own copy of the mix text and admixture value; a later change in the master
  // reaches it only through another look-up.
  current_row(station).replace(
      {{"BCODE", m.text("BCODE")}, {"BHAP", type}, {"HONHWA", m.text("HONH")}});
  return LookupResult::Found;
}

// ------------------------------------------------------------------ cells

namespace {

// One event on one cell of the current schedule row, with what every cell's handling reads.
struct ScheduleCell {
  Station& station;
  Pickers* pickers;
  CellEvent event;
  const CellInput& input;
  bool via_enter;
  bool locked;  // the schedule work holds the rows
  bool gated;   // an issue is under way
  xbase::Table& y;
  // Read once when the event starts, so all tests within one event agree.
  bool shipped;
  CellOutcome out;

  void pick(PickerKind kind, std::string_view look) {
    open_schedule_picker(station, pickers, kind, look);
  }
  // Skipping a code cell of a shipped row: back with Left, on otherwise.
  void skip(int before, int after) {
    // An unshipped row leaves focus_to alone, so the cell keeps the focus.
    if (shipped) out.focus_to = input.from_left ? before : after;
  }
};

void customer_or_site_code(ScheduleCell& c, bool customer) {
  if (c.event == CellEvent::FocusIn) {
    if (customer) {
      c.skip(col::kNo, col::kCustomer);
    } else {
      c.skip(col::kCustomer, col::kSite);
    }
  }
  if (c.event == CellEvent::Commit) {
    // Set whatever the outcome, so the grid drops the typed text and shows what the row holds.
    c.out.restore = true;
    if (!c.shipped) {
      const LookupResult r = customer ? lookup_customer(c.station, c.pickers, c.input.typed)
                                      : lookup_site(c.station, c.pickers, c.input.typed);
      c.out.changed = r == LookupResult::Found;
    }
  }
}

void mix_code(ScheduleCell& c) {
  if (c.event == CellEvent::FocusIn) c.skip(col::kCement, col::kMix);
  if (c.event == CellEvent::Commit) {
    c.out.restore = true;
    // Only Enter takes a typed mix code; leaving the cell drops it.
    if (!c.via_enter || c.gated) return;
    if (c.shipped) {
      refuse(c.station, kShippedChange);
      return;
    }
    c.out.changed = lookup_mix(c.station, c.pickers, c.input.typed) == LookupResult::Found;
  }
  // Enter without new text looks the stored code up again, which brings the row's mix text up to
  // date with the master.
  if (c.event == CellEvent::Enter && !c.gated) {
    if (c.shipped)
      refuse(c.station, kShippedChange);
    else
      c.out.changed = lookup_mix(c.station, c.pickers, c.y.text("BCODE")) == LookupResult::Found;
  }
  if (c.event == CellEvent::DoubleClick && !c.locked && !c.gated) {
    if (c.shipped)
      refuse(c.station, kShippedChange);
    else
      c.pick(PickerKind::Mix, c.input.typed.empty() ? c.y.text("BCODE") : c.input.typed);
  }
}

void customer_or_site(ScheduleCell& c, bool customer) {
  xbase::Table& y = c.y;
  const PickerKind kind = customer ? PickerKind::Customer : PickerKind::Site;
  const char* code = customer ? "SCODE" : "HCODE";
  // Enter picks only when the row has no code yet; otherwise it just shows the name and telephone
  // in the status line.
  if (c.event == CellEvent::Enter) {
    if (y.trimmed(code).empty()) {
      c.pick(kind, "");
    } else if (customer) {
      say_cp949(c.station, y.trimmed("SAHO") + "-" + y.trimmed("S_GER") + "(" + y.text("SCODE") +
                               "  Tel :" + y.trimmed("S_TEL") + ")");
    } else {
      say_cp949(c.station, y.trimmed("HYUN") + "-" + y.trimmed("S_HYUN") + "(" + y.text("HCODE") +
                               "  Tel :" + y.trimmed("H_TEL") + ")");
    }
  }
  if (c.event == CellEvent::DoubleClick && !c.locked && !c.gated) {
    if (c.shipped)
      refuse(c.station, kShippedChange);
    else
      c.pick(kind, y.text(code));
  }
}

void aggregate_or_cement(ScheduleCell& c, bool aggregate) {
  xbase::Table& y = c.y;
  const PickerKind kind = aggregate ? PickerKind::Aggregate : PickerKind::Cement;
  const char* code = aggregate ? "GNO" : "SNO";
  const char* name = aggregate ? "GOL" : "SIMEN";
  // The picker opens only while the code is blank, so it starts from the stored name; a double
  // click starts from the code.
  if (c.event == CellEvent::Enter && !c.gated) {
    if (c.shipped)
      refuse(c.station, kShippedChange);
    else if (y.trimmed(code).empty())
      c.pick(kind, y.text(name));
    else
      say_cp949(c.station, y.trimmed(name));
  }
  if (c.event == CellEvent::DoubleClick && !c.locked && !c.gated) c.pick(kind, y.text(code));
  if (c.event == CellEvent::RightClick && aggregate) {
    say(c.station, "골재:=" + text_of(y.trimmed("GOL")) + "  공기량:=" + text_of(y.text("AIR")));
  }
}

void mix(ScheduleCell& c) {
  // The mix name cannot be typed; a click leads to the code cell, which can.
  if (c.event == CellEvent::Click) c.out.focus_to = col::kMixCode;
  if ((c.event == CellEvent::Enter || c.event == CellEvent::DoubleClick) && !c.gated) {
    if (c.shipped)
      refuse(c.station, kShippedChange);
    else
      c.pick(PickerKind::Mix, c.y.text("BCODE"));
  }
  if (c.event == CellEvent::RightClick) {
    say(c.station, "혼화재:=" + text_of(c.y.trimmed("HONNAME")) + "  사용량:=" +
                       QString::fromStdString(xbase::str(c.y.num("HONQTY"), 10, 2)));
  }
}

void remark(ScheduleCell& c) {
  // Only asks the grid to show the vehicle status; a row with nothing shipped has none to ask for.
  if (c.event == CellEvent::RightClick && c.shipped) c.out.vehicle_status = true;
  if (c.event == CellEvent::DoubleClick) say_cp949(c.station, c.y.trimmed("REMK"));
}

}  // namespace

CellOutcome schedule_cell_event(Station& station, Pickers* pickers, int column, CellEvent event,
                                const CellInput& input, bool via_enter) {
  // Throws when no row is current, so the grid must not pass on events while the schedule is
  // empty.
  xbase::Table& y = current_row(station);
  // Filled by position: the values must stay in the order of ScheduleCell's members.
  ScheduleCell c{station,
                 pickers,
                 event,
                 input,
                 via_enter,
                 station.state.work == 1,
                 issue_mode_active(station),
                 y,
                 row_shipped(y.num("CH")),
                 {}};
  switch (column) {
    case col::kCustomerCode:
    case col::kSiteCode:
      customer_or_site_code(c, column == col::kCustomerCode);
      break;
    case col::kMixCode:
      mix_code(c);
      break;
    case col::kCustomer:
    case col::kSite:
      customer_or_site(c, column == col::kCustomer);
      break;
    case col::kAggregate:
    case col::kCement:
      aggregate_or_cement(c, column == col::kAggregate);
      break;
    case col::kMix:
      mix(c);
      break;
    case col::kRemark:
      remark(c);
      break;
    default:
      break;
  }
  return c.out;
}

// Says whether a cell accepts typing at all. Code cells depend on the edit mode and are taken up
// by a Commit event; the columns that are always open are the ones write_schedule_cell stores.
bool schedule_cell_typed(const Station& station, int column) {
  switch (column) {
    case col::kCustomerCode:
    case col::kSiteCode:
      return station.state.work != 1;
    case col::kMixCode:
      return station.state.work == 0;
    case col::kPlanned:
    case col::kShipped:
    case col::kTrucks:
    case col::kLastLoad:
    case col::kInterval:
    case col::kKm:
    case col::kRemark:
      return true;
    default:
      return false;
  }
}

// Writes to the given record, which need not be the current row. False means nothing was stored,
// either for a bad format or for a column not handled here.
bool write_schedule_cell(Station& station, std::uint32_t recno, int column, std::string_view text) {
  xbase::Table& y = at_row(station, recno);
  auto bad = [&](const char* picture) {
    say(station, QString("입력 형식이 맞지 않습니다: %1 (%2)")
                     .arg(QString::fromUtf8(schedule_header(column)), QString::fromUtf8(picture)));
    return false;
  };
  xbase::Decimal d;
  switch (column) {
    case col::kPlanned:
    case col::kShipped: {
      // Checked before the lock is taken, so a typing mistake never makes another station wait.
      if (!parse_picture(text, 4, 2, d)) return bad("9999.99");
      // What a dead station left pending on the row lands first, so the typed figure is the
      // last word and JAN comes from the row as it stands.
      xbase::Lock row = records::lock_settled(station, y, recno);
      y.go(recno);
      const xbase::Decimal other = y.num(column == col::kPlanned ? "CH" : "YE");
      xbase::Assignments a{{column == col::kPlanned ? "YE" : "CH", d}};
      // JAN is planned minus shipped whichever was typed: 50.00 planned against 12.00 shipped
      // stores 38.00, then 20.00 shipped stores 30.00. If the other figure is unreadable JAN is
      // left out of the write.
      if (!other.is_overflow()) {
        a.emplace_back("JAN", column == col::kPlanned ? d - other : other - d);
      }
      y.replace(a);
      return true;
    }
    case col::kTrucks: {
      if (!parse_picture(text, 3, 0, d)) return bad("999");
      xbase::Lock row = records::lock_settled(station, y, recno);
      y.go(recno);
      y.replace("NUGE", d);
      return true;
    }
    case col::kKm:
      if (!parse_picture(text, 1, 0, d)) return bad("9");
      y.replace("HON", d);
      return true;
    case col::kLastLoad: {
      const std::string t = xbase::trim(text);
      // Up to four digits kept as text, so "0930" keeps its leading zero and a blank clears the
      // field. It is not checked as a time of day.
      if (t.size() > 4 || !all_digits(t)) return bad("9999");
      y.replace("F_TIME", t);
      return true;
    }
    case col::kInterval: {
      const std::string t = xbase::trim(text);
      // "5" is stored as two blanks and a 5; an empty cell is stored empty, not as a zero.
      if (!parse_picture(t, 3, 0, d)) return bad("999");
      // Stored as the number right-aligned in three places, so the intervals line up.
      y.replace("SPC_TIME", t.empty() ? std::string() : xbase::str(d, 3));
      return true;
    }
    case col::kRemark:
      // The bytes are stored as given, so the caller must pass them in the table's own code page.
      y.replace("REMK", std::string(text));
      return true;
    default:
      return false;
  }
}

// Runs every refusal before the single write at the end, so a refused number leaves the row
// unchanged.
bool renumber_schedule_row(Station& station, int code) {
  if (code < 1 || code > kMaxScheduleCode) {
    refuse(station, "예정 번호는 1에서 99까지입니다.");
    return false;
  }
  xbase::Table& y = current_row(station);
  const std::uint32_t recno = y.recno();
  const long long old = y.integer("CODE");
  // Keeping the number is a success without a write, even for a row with tickets or queued loads.
  if (old == code) return true;
  bool taken = false;
  {
    xbase::DeletedGuard hidden(station.session, false);
    const int f = y.field_index("CODE");
    y.scan([&](const xbase::Table& r) {
      // The row itself is left out of the comparison by record number.
      taken = taken || (r.recno() != recno && r.integer(f) == code);
    });
  }
  if (taken) {
    refuse(station, "같은 예정 번호가 이미 있습니다.");
    return false;
  }
  // Tickets and queue slots find their row by its number; the issued tickets would keep the old
  // one, and a queued load would reach the panel without its row.
  if (const auto at = plantlink::queued_at(station, old)) {
    station.dialogs().ok(QString(), plantlink::queued_refusal(*at, "번호를 바꿀 수 없습니다."),
                         Dialogs::Icon::None);
    return false;
  }
  // The ticket test needs area 4; while that is not open it is skipped.
  if (xbase::Table* t = station.areas.find(4)) {
    const int f = t->field_index("CODE");
    // Deleted tickets count too, as they still carry the old number.
    xbase::DeletedGuard all(station.session, true);
    if (t->count([&](const xbase::Table& r) { return r.integer(f) == old; }) > 0) {
      refuse(station, "송장이 발행된 예정은 번호를 바꿀 수 없습니다.");
      return false;
    }
  }
  // The scan for duplicates moved area 10, so it must go back to the row before the write, or
  // another record would get the number.
  y.go(recno);
  y.replace("CODE", code);
  return true;
}

}  // namespace keld::console
