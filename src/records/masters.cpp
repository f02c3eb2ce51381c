/*
 * Finds rows, proposes codes and runs one open screen for six master tables, driven by a table of
 * specs that is indexed by MasterKind. The free functions work on the station's shared work area,
 * so the order and, after a hit, the row a search leaves are what the next step starts from. A
 * MasterScreen lives from open to close; in between it keeps the captured target, the list of rows
 * it appended and its own deleted view. The current row and the select or manage mode are held in
 * the station's state, not in the screen. Proposing and adding a code both run under the table's
 * header lock and count deleted rows.
 */
#include "records/masters.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/station.h"
#include "records/master_helpers.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::records {

namespace {

// The entries must stand in the numeric order of MasterKind: master_spec uses the enum as the
// index and does not compare the kind field, so a misplaced entry would give one master another's
// fields and orders.
const MasterSpec kSpecs[] = {
    {MasterKind::Customer,
     "GER",
     "GCODE",
     "GERAE",
     6,
     "T_CODE",
     "T_SAHO",
     "거래처관리",
     "거래처 선택",
     "거래처 관리",
     {{"코 드", "GCODE"}, {"거 래 처 명", "GERAE"}, {"전화번호", "TEL"}, {"비고", "REMK"}}},
    {MasterKind::Site,
     "HYUN",
     "HCODE",
     "HYUNJANG",
     4,
     "T_HCODE",
     "T_HSAHO",
     "현장관리",
     "현  장 선택",
     "현  장 관리",
     {{"코드", "HCODE"}, {"현 장  명", "HYUNJANG"}, {"전화번호", "TEL"}, {"비고", "REMK"}}},
    {MasterKind::Truck,
     "",
     "CNO",
     "NAME",
     4,
     "T_CODE",
     "T_NAME",
     "차량관리",
     "차량 관리",
     "차량 관리",
     {{"코드", "CNO"}, {"기 사 명", "NAME"}, {"차  번  호", "CNAME"}}},
    {MasterKind::Mix,
     "BHAP",
     "BCODE",
     "TYPE",
     4,
     "T_CODE",
     "T_SAHO",
     "배합관리",
     "배  합 선택",
     "배  합 관리",
     {{"코드", "BCODE"},
      {"골재", "BGMAX"},
      {"강도", "BHCGD"},
      {"슬럼프", "BSLMP"},
      {"플라이/이름", "FLYNAME"},
      {"플라이사용량", "REMK"},
      {"혼화제", "HONH"},
      {"혼화재명", "HONNAME"},
      {"혼화재사용량", "HONQTY"}}},
    {MasterKind::Aggregate,
     "",
     "GNO",
     "GOL",
     1,
     "T_CODE",
     "T_SAHO",
     "골재관리",
     "골재관리",
     "골재관리",
     {{"코드", "GNO"}, {"골 재 종 류", "GOL"}, {"공기량", "AIR"}}},
    {MasterKind::Cement,
     "",
     "SNO",
     "SIMENT",
     1,
     "T_CODE",
     "T_SAHO",
     "시멘트관리",
     "시멘트관리",
     "시멘트관리",
     {{"코드", "SNO"}, {"시멘트종류", "SIMENT"}}},
};

// An empty text is not digits, so a caller that accepts an empty box tests for that first, as
// propose_code does. Comparing with '0' to '9' needs no locale and is harmless for CP949 bytes
// above 127.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An empty tail matches every text, so both callers rule out an empty search text before they come
// here.
bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// 57 with width 4 becomes "0057". A number longer than the width is not cut, so the caller checks
// the range first.
std::string zero_pad_left(long long n, int width) {
  std::string s = std::to_string(n);
  if (int(s.size()) < width) s.insert(0, std::size_t(width) - s.size(), '0');
  return s;
}

// Zero gives 1, which one-digit codes need: a block is then a single code.
long long power10(int n) {
  long long p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

xbase::Table& master_table(Station& station, MasterKind m) {
  return station.areas.at(master_area(m));
}

// Puts the master back where it stood when a search finds nothing.
std::uint32_t found_or_back(xbase::Table& t, bool found, std::uint32_t back) {
  // A hit leaves the table on the found row; a miss returns to `back` and answers 0, which is no
  // record number. The order the search has set stays in force in both cases.
  if (found && !t.eof()) return t.recno();
  t.go(back);
  return 0;
}

// Shared by propose_code and MasterScreen::add: the first digit of a customer code is its class, 1
// to 9, so neither accepts a code that begins with 0.
const QString kClassMessage = QString::fromUtf8(
    "거래처 코드 첫자리를 입력 하십시요!!\n     1 : 민수,  2 : 관수, 3 : 수의 4~9 : 기타");

}  // namespace

const MasterSpec& master_spec(MasterKind m) { return kSpecs[int(m)]; }

// open calls this before start_row, because start_row and the searches select these orders by
// name.
void add_master_orders(xbase::Table& t, MasterKind m) {
  const MasterSpec& s = master_spec(m);
  t.add_field_order(s.code_order, s.code_field);
  t.add_field_order(s.name_order, s.name_field);
}

std::uint32_t start_row(Station& station, MasterKind m, bool show_deleted) {
  const MasterSpec& s = master_spec(m);
  xbase::Table& t = master_table(station, m);
  xbase::DeletedGuard view(station.session, show_deleted);
  if (m == MasterKind::Truck) {
    // The trucks are listed in the order the trip list's headers chose; code order while none
    // was chosen (the master is opened without one).
    if (t.order() != s.name_order) t.set_order(s.code_order);
    // A remembered record 250 in a master of 200 records becomes 200. The row is used only if it
    // is visible in this deleted view; otherwise the list starts at the top.
    const std::uint32_t wanted = station.state.grid_cursors.car_RECNO;
    if (!station.state.picker_protocol.isEditing && wanted > 0) {
      t.go(std::min(wanted, t.reccount()));
      if (!t.eof() && (show_deleted || !t.deleted())) return t.recno();
    }
    t.go_top();
    return t.eof() ? 0 : t.recno();
  }
  t.set_order(s.code_order);
  const std::string look = xbase::trim(station.state.picker_protocol.LOOK_CODE);
  // The locate below is part of the condition: it is skipped for aggregate, cement and an empty
  // LOOK_CODE, and after a match it leaves the table on that row, so go_top runs only when there
  // is nothing to stand on. It looks for the text anywhere in the code: "12" can stop at "0125".
  const int f = t.field_index(s.code_field);
  if (m == MasterKind::Aggregate || m == MasterKind::Cement || look.empty() ||
      !t.locate([&](const xbase::Table& r) { return r.text(f).find(look) != std::string::npos; })) {
    t.go_top();
  }
  return t.eof() ? 0 : t.recno();
}

std::uint32_t number_search(Station& station, MasterKind m, std::string_view digits,
                            bool show_deleted) {
  const MasterSpec& s = master_spec(m);
  xbase::Table& t = master_table(station, m);
  xbase::DeletedGuard view(station.session, show_deleted);
  const std::uint32_t back = t.recno();
  const std::string typed = xbase::trim(digits);
  t.set_order(s.code_order);
  bool found;
  // An empty box is no miss: it goes to the first row in code order and fails only when the view
  // has no rows.
  if (typed.empty()) {
    t.go_top();
    found = !t.eof();
  } else if (m == MasterKind::Truck) {
    const int f = t.field_index(s.code_field);
    // Typing "34" finds truck "1234".
    found = t.locate([&](const xbase::Table& r) { return ends_with(r.trimmed(f), typed); });
  } else if (m == MasterKind::Mix) {
    // An entry without a digit, such as "-", gives an empty key. That counts as a miss and must
    // not reach the comparison.
    const std::string key = mix_number_key(typed);
    const int f = t.field_index(s.code_field);
    found = !key.empty() &&
            t.locate([&](const xbase::Table& r) { return xbase::xb_eq(r.trimmed(f), key); });
  } else {
    found = t.seek(typed);
  }
  return found_or_back(t, found, back);
}

std::uint32_t name_search(Station& station, MasterKind m, std::string_view text,
                          bool show_deleted) {
  xbase::Table& t = master_table(station, m);
  xbase::DeletedGuard view(station.session, show_deleted);
  const std::uint32_t back = t.recno();
  // Only trailing blanks go; leading ones stay part of the name sought. For a mix, "25-21 -12" is
  // cut to "25-21", and when there is no blank find returns npos, so min keeps the whole text.
  std::string typed = xbase::rtrim(text);
  // The spec box is masked 99-999-99: what was typed ends at its first blank.
  if (m == MasterKind::Mix) typed = typed.substr(0, std::min(typed.find(' '), typed.size()));
  t.set_order(master_spec(m).name_order);
  bool found;
  if (typed.empty()) {
    t.go_top();
    found = !t.eof();
  } else {
    found = t.seek(typed);
  }
  return found_or_back(t, found, back);
}

bool esc_closes(Station& station, MasterKind m) {
  const std::string look = xbase::trim(station.state.picker_protocol.LOOK_CODE);
  if (look.empty()) return true;
  // A ticket being corrected or issued ad hoc keeps its own code when nothing is chosen: the
  // picker there is an offer, and holding it open would force a choice into the ticket.
  const IssueModes& modes = station.state.issue_modes;
  if (modes.수정발행 == 1 || modes.임의발행 == 1) return true;
  xbase::Table& t = master_table(station, m);
  const int f = t.field_index(master_spec(m).code_field);
  // With LOOK_CODE "34" a truck "1234" lets Esc close, while the other masters need a code that
  // begins with "34". If no row fits, Esc is refused.
  return t.count([&](const xbase::Table& r) {
    const std::string code = r.trimmed(f);
    return xbase::xb_eq(code, look) || (m == MasterKind::Truck && ends_with(code, look));
  }) > 0;
}

std::vector<std::uint32_t> master_rows(Station& station, MasterKind m, bool show_deleted) {
  xbase::Table& t = master_table(station, m);
  xbase::DeletedGuard view(station.session, show_deleted);
  // The walk moves the shared record pointer, so the position is kept and restored; the order is
  // left as it is.
  const std::uint32_t back = t.recno();
  std::vector<std::uint32_t> rows;
  for (t.go_top(); !t.eof(); t.skip()) rows.push_back(t.recno());
  t.go(back);
  return rows;
}

// The codes are compared whole after trimming, so "100" does not clash with "1000". Record 0 does
// not exist, so the default for `except` leaves no row out.
bool code_taken(Station& station, MasterKind m, std::string_view code, std::uint32_t except) {
  const std::string wanted = xbase::trim(code);
  // A blank code is never taken; leave_code_cell deals with blank codes itself.
  if (wanted.empty()) return false;
  xbase::Table& t = master_table(station, m);
  const int f = t.field_index(master_spec(m).code_field);
  // Makes deleted rows count whatever view the station or the screen uses.
  xbase::DeletedGuard all(station.session, true);
  return t.count([&](const xbase::Table& r) {
    return r.recno() != except && r.trimmed(f) == wanted;
  }) > 0;
}

// For customers, box "2" with 200015 as the highest code of that class gives "200016". Only the
// first digit picks the class, so "2" and "25" scan the same rows.
Proposal propose_code(Station& station, MasterKind m, std::string_view box) {
  const MasterSpec& s = master_spec(m);
  const int width = s.code_width;
  const std::string typed = xbase::trim(box);
  Proposal p;
  // Trucks get neither a code nor a message.
  if (m == MasterKind::Truck) return p;
  if (typed.empty() && m == MasterKind::Customer) {
    p.message = kClassMessage;
    return p;
  }
  if (!typed.empty() && !all_digits(typed)) {
    p.message = QString::fromUtf8("코드는 숫자로 입력 하십시요!!");
    return p;
  }
  if (m == MasterKind::Customer && typed[0] == '0') {
    p.message = kClassMessage;
    return p;
  }

  xbase::Table& t = master_table(station, m);
  const int f = t.field_index(s.code_field);
  // Keeps other stations from appending during the scan. The proposal itself reserves nothing,
  // which is why add tests the code again under its own lock.
  xbase::Lock header = t.lock_header();
  // Starts below zero because "0000" is a possible highest site code and must differ from finding
  // none.
  long long highest = -1;
  {
    xbase::DeletedGuard all(station.session, true);
    t.scan([&](const xbase::Table& r) {
      const std::string code = r.trimmed(f);
      // Codes of another length or with other characters are passed over, so stoll sees digits
      // only and the maximum compares codes of equal width.
      if (int(code.size()) != width || !all_digits(code)) return;
      if (!typed.empty() && code[0] != typed[0]) return;
      highest = std::max(highest, std::stoll(code));
    });
  }
  long long next;
  if (highest >= 0) {
    next = highest + 1;
  } else {
    // Customer box "2" gives 200000 and so 200001; site box "12" gives 1200 and so 1201; an empty
    // site box gives 0001. Cutting to the width first keeps the unsigned pad count below from
    // wrapping round on a longer text.
    std::string base = xbase::left(typed, width);
    base.append(std::size_t(width) - base.size(), '0');
    next = std::stoll(base) + 1;
  }
  // For customer box "2" the block is 100000 and the last code 299999, so 300000 is refused
  // instead of running into class 3. An empty site box may go up to 9999.
  const long long block = power10(width - 1);
  const long long last = typed.empty() ? power10(width) - 1 : (typed[0] - '0') * block + block - 1;
  if (next > last) {
    p.message =
        typed.empty()
            ? QString::fromUtf8("남은 코드 번호가 없습니다.")
            : QString::fromUtf8("%1 번대 코드를 모두 사용 하였습니다.").arg(QChar(typed[0]));
    return p;
  }
  p.code = zero_pad_left(next, width);
  if (code_taken(station, m, p.code)) p.message = QString::fromUtf8("이미 등록된 코드입니다");
  return p;
}

std::string mix_number_key(std::string_view typed) {
  std::string digits;
  for (char c : typed) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // Beyond four digits the middle ones are dropped: "25-001" has the digits 25001 and gives
  // "2001".
  if (digits.size() <= 4) return digits;
  return digits.substr(0, 1) + digits.substr(digits.size() - 3);
}

bool cement_protected(std::string_view sno) {
  const std::string code = xbase::trim(sno);
  // Only a single character up to "2" is protected, so a two-character "12" is not.
  return code.empty() || (code.size() == 1 && code[0] <= '2');
}

int remove_mix_code_dashes(Station& station) {
  xbase::Table& t = station.areas.at(master_area(MasterKind::Mix));
  const std::uint32_t back = t.recno();
  // One pass under the header lock: no station appends or renumbers meanwhile.
  xbase::Lock header = t.lock_header();
  int changed = 0;
  xbase::DeletedGuard live(station.session, false);
  // Goes by record number and not by the order in force, since changing BCODE can move a row
  // within the code order and a walk along that order could skip or repeat rows.
  const std::uint32_t n = t.reccount();
  for (std::uint32_t r = 1; r <= n; ++r) {
    t.go(r);
    if (t.eof() || t.deleted()) continue;
    const std::string code = t.text("BCODE");
    std::string bare;
    for (char c : code) {
      if (c != '-') bare += c;
    }
    // Rows without a dash are neither written nor counted, so a second run returns 0.
    if (bare == code) continue;
    t.replace("BCODE", bare);
    ++changed;
  }
  header.release();
  t.go(back);
  return changed;
}

// The master is unnamed because both forms take the same keys. F3 and F4 fall to None here, while
// truck_key maps them to the searches.
KeyAction material_key(MasterKind, int key, bool editing, int column) {
  if (column != 1 && column != 2) return KeyAction::None;
  switch (key) {
    case keys::kEnter:
      return editing ? KeyAction::None : KeyAction::Choose;
    case keys::kF2:
      return KeyAction::ToggleMode;
    case keys::kIns:
      // The cement form adds its rows by Ins as the aggregate form does; without it a new plant
      // could not enter its first cement.
      return KeyAction::AddRow;
    case keys::kDel:
      return KeyAction::Delete;
    default:
      return KeyAction::None;
  }
}

KeyAction truck_key(int key, bool editing, int column) {
  if (column != 1 && column != 2) return KeyAction::None;
  switch (key) {
    case keys::kEnter:
      return editing ? KeyAction::None : KeyAction::Choose;
    case keys::kF2:
      return KeyAction::ToggleMode;
    case keys::kIns:
      return KeyAction::AddRow;
    case keys::kF3:
      return KeyAction::NumberSearch;
    case keys::kF4:
      return KeyAction::NameSearch;
    case keys::kDel:
      return KeyAction::Delete;
    default:
      return KeyAction::None;
  }
}

// ------------------------------------------------------------------ markers

bool write_marker(Station& station, MasterKind m) {
  // A master with an empty marker name has no marker, which counts as success.
  if (!*marker_name(m)) return true;
  const std::filesystem::path p = station.working_folder() / marker_name(m);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << "Ye_R";
  // Closed before the test because buffered bytes may be written only now, so a full disk can show
  // up as late as this.
  out.close();
  if (out) return true;
  station.status().set_text8(QString::fromUtf8("%1 을 만들 수 없습니다.").arg(marker_name(m)));
  return false;
}

void erase_marker(Station& station, MasterKind m) {
  if (!*marker_name(m)) return;
  // With an error_code, remove does not throw on a failure, so close goes on to the appended rows.
  std::error_code ec;
  std::filesystem::remove(station.working_folder() / marker_name(m), ec);
}

// ------------------------------------------------------------------ MasterScreen

MasterScreen::MasterScreen(Station& station, MasterKind m, Requesters& forms)
    : station_(station), kind_(m), forms_(forms) {}

// Unlike close, this leaves the marker, the appended rows and the mode as they are.
MasterScreen::~MasterScreen() {
  // The form closes its screen through the error dialog; this only keeps the requester usable
  // when it could not.
  if (open_ && !closed_ && target_.requester != nullptr &&
      forms_.find(target_.form) == target_.requester) {
    // Reached only while the registry still gives the same pointer for that form, so a requester
    // that has gone meanwhile is not called through.
    target_.requester->set_enabled(true);
  }
}

xbase::Table& MasterScreen::table() { return master_table(station_, kind_); }

// Returns a reference into the station's state, so the value outlives the screen: start_row reads
// car_RECNO again at the next truck selection. Aggregate and cement share NOW_RECNO, which open
// sets anew.
std::uint32_t& MasterScreen::cursor() {
  GridCursors& g = station_.state.grid_cursors;
  switch (kind_) {
    case MasterKind::Customer:
      return g.ger_RECNO;
    case MasterKind::Site:
      return g.hyu_RECNO;
    case MasterKind::Mix:
      return g.b_RECNO;
    case MasterKind::Aggregate:
    case MasterKind::Cement:
      return g.NOW_RECNO;
    case MasterKind::Truck:
      break;
  }
  return g.car_RECNO;
}

std::uint32_t MasterScreen::cursor() const { return const_cast<MasterScreen*>(this)->cursor(); }

bool MasterScreen::editing() const { return station_.state.picker_protocol.isEditing; }
void MasterScreen::set_editing(bool editing) { station_.state.picker_protocol.isEditing = editing; }

std::uint32_t MasterScreen::current() const { return cursor(); }

// Zero means no current row: it is recorded, and the table stays where it is.
void MasterScreen::set_current(std::uint32_t recno) {
  cursor() = recno;
  if (recno != 0) table().go(recno);
}

void MasterScreen::open() {
  target_ = capture_target(station_, kind_, forms_);
  if (target_.requester != nullptr) target_.requester->set_enabled(false);
  // Set before the steps that touch files and tables, so that if one of them throws, the requester
  // disabled above can still be enabled again.
  open_ = true;
  if (!office_station(station_)) write_marker(station_, kind_);
  add_master_orders(table(), kind_);
  set_current(start_row(station_, kind_, show_deleted_));
}

void MasterScreen::close() {
  if (!open_ || closed_) return;
  // Set before any work, so a nested call returns at once. open does not clear it, so one screen
  // object serves one opening.
  closed_ = true;
  // Its destructor does the closing steps on every way out below, the early returns and an
  // exception included, so the requester is not left disabled by a failing table step.
  struct Finish {
    MasterScreen& s;
    ~Finish() {
      s.open_ = false;
      s.set_editing(false);
      PickerProtocol& p = s.station_.state.picker_protocol;
      if (s.target_.kind == PickTarget::Kind::Manage || s.chose_entry_line_) p.HEAD = 0;
      if (s.target_.requester != nullptr && s.forms_.find(s.target_.form) == s.target_.requester) {
        s.target_.requester->set_enabled(true);
      }
    }
  } finish{*this};

  // An office station wrote no marker in open, and its blank rows are left alone too.
  if (office_station(station_)) return;
  erase_marker(station_, kind_);
  if (kind_ == MasterKind::Aggregate || kind_ == MasterKind::Cement) return;
  // Only what this screen appended: a blank row elsewhere may be another station's row in the
  // making.
  xbase::Table& t = table();
  const int f = t.field_index(spec().code_field);
  const std::uint32_t back = t.recno();
  // A row that has been given a code since, or is already deleted, stays as it is.
  for (std::uint32_t recno : appended_) {
    t.go(recno);
    if (!t.eof() && !t.deleted() && xbase::trim(t.text(f)).empty()) t.delete_();
  }
  t.go(back);
}

ChoiceResult MasterScreen::choose(EntryLine* entry_line) {
  ChoiceResult r = apply_choice(station_, target_, current(), forms_, entry_line);
  if (r.outcome == ChoiceOutcome::Refused) {
    station_.dialogs().ok(QString::fromUtf8(spec().caption), r.message, Dialogs::Icon::Exclamation);
  }
  if (r.close) {
    // Must be set before close, whose final steps read it to decide about HEAD.
    chose_entry_line_ =
        target_.kind == PickTarget::Kind::EntryLine && r.outcome == ChoiceOutcome::Written;
    close();
  }
  return r;
}

bool MasterScreen::escape() {
  if (!esc_closes(station_, kind_)) return false;
  close();
  return true;
}

std::uint32_t MasterScreen::append_row() {
  const std::uint32_t n = table().append_blank();
  note_appended(n);
  return n;
}

// close and add look only at this list, so a row appended by other code has to be reported here or
// it is neither filled nor tidied up. A repeated number is entered once. Unlike set_current, this
// does not move the table.
void MasterScreen::note_appended(std::uint32_t recno) {
  if (recno == 0) return;
  if (std::find(appended_.begin(), appended_.end(), recno) == appended_.end()) {
    appended_.push_back(recno);
  }
  cursor() = recno;
}

MasterScreen::AddResult MasterScreen::add(std::string_view box) {
  const MasterSpec& s = spec();
  const std::string code = xbase::trim(box);
  AddResult r;
  // A site takes "0012" but not "12"; a customer takes "100001" but not "012345".
  if (int(code.size()) != s.code_width || !all_digits(code) ||
      (kind_ == MasterKind::Customer && code[0] == '0')) {
    r.message = kind_ == MasterKind::Customer
                    ? kClassMessage
                    : QString::fromUtf8("현장코드를 네자리 숫자로 입력 하십시요!!");
    return r;
  }
  xbase::Table& t = table();
  // Held from the duplicate test until the code is written; otherwise two stations could both find
  // the code free and both store it.
  xbase::Lock header = t.lock_header();
  if (code_taken(station_, kind_, code)) {
    r.message = QString::fromUtf8("이미 등록된 코드입니다");
    return r;
  }
  set_editing(true);
  append_row();
  // The first blank-code row of ours in the grid's order takes the code.
  const int f = t.field_index(s.code_field);
  // rows() is a snapshot in grid order. If an earlier row of ours is still blank, that one takes
  // the code and the row just appended may stay blank until close deletes it.
  const std::set<std::uint32_t> ours(appended_.begin(), appended_.end());
  for (std::uint32_t recno : rows()) {
    if (!ours.count(recno)) continue;
    t.go(recno);
    if (t.deleted() || !xbase::trim(t.text(f)).empty()) continue;
    t.replace(s.code_field, code);
    r.row = recno;
    break;
  }
  header.release();
  set_current(r.row);
  return r;
}

bool MasterScreen::delete_current() {
  xbase::Table& t = table();
  const std::uint32_t n = current();
  // Without a live current row the question is not asked at all.
  if (n == 0) return false;
  t.go(n);
  if (t.eof() || t.deleted()) return false;
  if (!station_.dialogs().yes_no(QString::fromUtf8("삭제"), QString::fromUtf8("자료를 지움니까?"),
                                 Dialogs::Icon::Stop)) {
    return false;
  }
  t.delete_();
  // With this view skip passes over deleted rows unless the grid shows them. Of rows A, B, C,
  // deleting B makes A current; deleting A runs past the beginning, and go_top then gives B. When
  // no row is left the cursor becomes 0.
  xbase::DeletedGuard view(station_.session, show_deleted_);
  t.skip(-1);
  if (t.bof()) t.go_top();
  cursor() = t.eof() ? 0 : t.recno();
  return true;
}

bool MasterScreen::delete_key() {
  // Cement rows do not get as far as delete_current, so the answer for them is false in every
  // case.
  if (kind_ != MasterKind::Cement) return delete_current();
  xbase::Table& t = table();
  if (current() != 0) t.go(current());
  if (t.eof()) return false;
  if (cement_protected(t.text("SNO"))) {
    station_.dialogs().ok(QString::fromUtf8("삭제"),
                          QString::fromUtf8("1,2번자료는 수정하거나 지울수 없습니다."),
                          Dialogs::Icon::Stop);
  }
  return false;
}

ChoiceResult MasterScreen::double_click(std::uint32_t recno) {
  if (kind_ != MasterKind::Cement) return {};
  // The clicked row becomes current first, so the cursor and the table agree with the record
  // number handed on.
  set_current(recno);
  ChoiceResult r = cement_double_click(station_, target_, recno);
  if (r.outcome == ChoiceOutcome::Refused) {
    station_.dialogs().ok(QString::fromUtf8(spec().caption), r.message, Dialogs::Icon::Exclamation);
  }
  if (r.close) close();
  return r;
}

// A code "1001" that only this row has passes. If another row has it, even a deleted one, it is
// emptied and reported. A blank code is reported only when another live row is blank too, and
// nothing is written then.
bool MasterScreen::leave_code_cell(std::uint32_t recno) {
  xbase::Table& t = table();
  const int f = t.field_index(spec().code_field);
  t.go(recno);
  if (t.eof()) return false;
  const std::string code = xbase::trim(t.text(f));
  if (code.empty()) {
    // Another live row still being added has no code either: the clerk is told, as for a code
    // that exists. Rows already marked deleted are not in the way.
    bool other_blank = false;
    {
      xbase::DeletedGuard live(station_.session, false);
      other_blank = t.count([&](const xbase::Table& r) {
        return r.recno() != recno && xbase::trim(r.text(f)).empty();
      }) > 0;
    }
    t.go(recno);
    if (!other_blank) return false;
  } else if (!code_taken(station_, kind_, code, recno)) {
    return false;
  } else {
    t.replace(spec().code_field, std::string());
  }
  station_.dialogs().ok(QString::fromUtf8(spec().caption), QString::fromUtf8("이미존재"),
                        Dialogs::Icon::Exclamation);
  return true;
}

// The order belongs to the shared table, so a later number or name search replaces this choice
// with its own.
void MasterScreen::sort_by_name(bool by_name) {
  table().set_order(by_name ? spec().name_order : spec().code_order);
}

bool MasterScreen::sorted_by_name() const {
  // Looks the area up first, so the question can be asked while the master is not open; the answer
  // is then false.
  return station_.areas.find(master_area(kind_)) != nullptr &&
         station_.areas.at(master_area(kind_)).order() == spec().name_order;
}

}  // namespace keld::records
