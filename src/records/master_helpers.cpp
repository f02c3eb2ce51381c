/*
 * Serves the grids of the customer, site and mix masters: a key press becomes a change in the
 * table and in the form, new rows get free codes, and colours and captions are worked out.
 * gkey_chk is the centre: it resolves the master's name through kMasters, selects the work area
 * and drives the form through MasterForm. Mode and current row live in the station's shared state,
 * so grid_color has to run after the area is selected and the mode is set.
 */
#include "records/master_helpers.h"

#include <QString>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/error.h"
#include "core/station.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::records {

namespace {

// Indexed by the value of Master, and master_named turns an index back into a Master, so entries
// and enumerators must keep the same order. The mix master's width of 0 keeps it out of numbering.
const MasterInfo kMasters[] = {
    {"GER", 7, "GCODE", 6, "T_CODE"},
    {"HYUN", 8, "HCODE", 4, "T_HCODE"},
    {"BHAP", 6, "BCODE", 0, "T_BCODE"},
};

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string zero_pad_right(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), '0');
  return s.substr(0, width);
}

// Restores the zeros a code loses as a number: 1 at width 4 gives "0001". A number longer than the
// width is kept whole, so callers check the block end first.
std::string zero_pad_left(long long n, int width) {
  std::string s = std::to_string(n);
  if (int(s.size()) < width) s.insert(0, std::size_t(width) - s.size(), '0');
  return s;
}

// The form that called sets its own orders; a master opened by the load step has none yet.
void use_field_order(xbase::Table& t, const char* order, const char* field) {
  try {
    t.set_order(order);
  } catch (const xbase::Error& e) {
    // Only a Usage error is taken to mean that the order is not there yet; other failures go on to
    // the caller.
    if (e.kind() != xbase::Error::Kind::Usage) throw;
    t.add_field_order(order, field);
    t.set_order(order);
  }
}

}  // namespace

const MasterInfo& master_info(Master m) { return kMasters[int(m)]; }

std::optional<Master> master_named(std::string_view name) {
  const std::string up = xbase::upper(xbase::trim(name));
  for (int i = 0; i < 3; ++i) {
    if (up == kMasters[i].name) return Master(i);
  }
  return std::nullopt;
}

std::string customer_code_base(std::string_view typed) {
  std::string t = xbase::trim(typed);
  // Has to come before the padding: an empty text would become "000000", and class 0 is refused.
  if (t.empty()) t = "1";
  return zero_pad_right(xbase::left(t, 5), 5) + "0";
}

std::string site_code_base(std::string_view typed) {
  const std::string t = xbase::trim(typed);
  if (t.empty()) return "0001";
  return zero_pad_right(t, 4);
}

long long code_block_end(Master m, std::string_view base) {
  if (m == Master::Site) return 9999;
  // Base "123450" has class 1, so its block ends at 1 * 100000 + 99999 = 199999.
  const long long cls = base.empty() ? 0 : (base[0] - '0');
  return cls * 100000 + 99999;
}

Numbering number_master_code(Station& station, Master m, std::uint32_t recno,
                             std::string_view typed) {
  const MasterInfo& info = master_info(m);
  if (info.code_width == 0) throw Error("no code numbering for this master", "gkey_chk");
  const bool customer = m == Master::Customer;
  // Numbering never fails on what was typed: letters and signs are passed over, and a cell
  // without digits is numbered like an empty one.
  std::string digits;
  for (char c : typed) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const std::string base = customer ? customer_code_base(digits) : site_code_base(digits);
  Numbering result;
  // A customer's first digit is its class, 1 to 9.
  if (customer && base[0] == '0') {
    station.dialogs().ok("코드 번호", "거래처 코드는 1 ~ 9 로 시작하는 숫자입니다.",
                         Dialogs::Icon::Exclamation);
    return result;
  }
  xbase::Table& t = station.areas.at(info.area);
  const int field = t.field_index(info.code_field);
  if (field < 0) throw Error(std::string("the master has no ") + info.code_field, "gkey_chk");

  // Has to be taken before the scan, not just before the write: the set of taken codes must still
  // be true when the new code goes in.
  xbase::Lock header = t.lock_header();
  std::set<long long> taken;
  // A deleted customer's or site's code still stands on old tickets: it is never given again.
  xbase::DeletedGuard all(station.session, true);
  t.scan([&](const xbase::Table& r) {
    // The row's own old code doesn't count, so renumbering may give it the same code again.
    if (r.recno() == recno) return;
    const std::string code = r.trimmed(field);
    if (int(code.size()) == info.code_width && all_digits(code)) taken.insert(std::stoll(code));
  });
  long long code = std::stoll(base);
  // Looks for the first gap, not the highest code: with 123450, 123451 and 123460 taken, base
  // 123450 gives 123452. The loop stops on the last code of the run, hence the extra step after
  // it.
  if (taken.count(code)) {
    while (taken.count(code + 1)) ++code;
    ++code;
  }
  if (code > code_block_end(m, base)) {
    // Released before the message, so that other stations don't wait while it is on screen.
    header.release();
    const QString block = customer ? QString("거래처 코드 %1 번대").arg(QChar(base[0])) + "에"
                                   : QString("현장 코드에");
    station.dialogs().ok("코드 번호", block + " 남은 번호가 없습니다.", Dialogs::Icon::Exclamation);
    result.outcome = NumberingOutcome::BlockFull;
    return result;
  }
  result.code = zero_pad_left(code, info.code_width);
  // The scan has moved the record pointer, so the row is found again before the write.
  t.go(recno);
  t.replace(info.code_field, result.code);
  header.release();
  use_field_order(t, info.code_order, info.code_field);
  t.go(recno);
  result.outcome = NumberingOutcome::Numbered;
  return result;
}

// ------------------------------------------------------------------ colours

Rgb GridColors::background(int column, std::uint32_t recno) const {
  if (editable) {
    const std::size_t i = std::size_t(column - 1);
    return column >= 1 && i < column_back.size() ? column_back[i] : Rgb{255, 255, 255};
  }
  return recno == current ? current_row_back : row_back;
}

GridColors grid_colors(bool editing, int columns, std::uint32_t current_recno) {
  GridColors g;
  g.editable = editing;
  g.columns = columns;
  g.current = current_recno;
  g.text = {0, 0, 0};
  g.row_back = {40, 148, 255};
  g.current_row_back = {240, 208, 48};
  g.selected_cell = editing ? Rgb{128, 255, 128} : Rgb{240, 208, 48};
  if (editing) {
    for (int c = 1; c <= columns; ++c) {
      g.column_back.push_back(c == 1 ? Rgb{192, 220, 192} : Rgb{255, 255, 255});
    }
  }
  return g;
}

// A title can be rebuilt from itself: the mode word of the last call lies behind the seven bytes
// and is dropped each time the mode changes.
std::string master_title(std::string_view cp949_title, bool editing) {
  return xbase::left(cp949_title, 7) + xbase::cp949(editing ? "관리" : "선택");
}

void grid_color(Station& station, int columns, MasterForm& form) {
  std::uint32_t current = 0;
  if (xbase::Table* t = station.areas.find(station.areas.selected())) {
    // A pointer past the end leaves 0, which is no record number, so no row is painted as current.
    if (!t->eof()) current = t->recno();
  }
  station.state.grid_cursors.NOW_RECNO = current;
  form.apply_colors(grid_colors(station.state.picker_protocol.isEditing, columns, current));
}

// ------------------------------------------------------------------ keys

KeyOutcome gkey_chk(Station& station, int key, int /*shift*/, std::string_view master, int column,
                    MasterForm& form) {
  const std::optional<Master> m = master_named(master);
  if (!m) throw Error("gkey_chk: no master named " + std::string(master), "gkey_chk");
  const MasterInfo& info = master_info(*m);
  station.areas.select(info.area);
  // A reference into the shared state, so grid_color and retitle see the new mode as soon as it is
  // assigned.
  bool& editing = station.state.picker_protocol.isEditing;
  const bool mix = *m == Master::Mix;
  auto retitle = [&] { form.set_title(master_title(form.title(), editing)); };

  if (key == keys::kEnter && !editing) {
    form.choose();
    return KeyOutcome::Chosen;
  }
  if (key == keys::kF2) {
    editing = !editing;
    grid_color(station, mix ? 9 : 4, form);
    retitle();
    return KeyOutcome::ModeToggled;
  }
  if (key == keys::kIns) {
    editing = true;
    station.areas.at(info.area).append_blank();
    form.refresh();
    grid_color(station, mix ? 5 : 4, form);
    form.focus_cell(2);
    retitle();
    return KeyOutcome::RowAdded;
  }
  if (key == keys::kF3) {
    form.focus_number_search();
    return KeyOutcome::NumberSearch;
  }
  if (key == keys::kF4) {
    form.focus_name_search();
    return KeyOutcome::NameSearch;
  }
  if (key == keys::kDel) {
    xbase::Table& t = station.areas.at(info.area);
    if (t.eof()) return KeyOutcome::NotHandled;
    if (!station.dialogs().yes_no("삭제", "자료를 지움니까?", Dialogs::Icon::Stop)) {
      form.refresh();
      return KeyOutcome::DeleteDeclined;
    }
    t.delete_();
    // The deleted row should not stay current, so the pointer steps back; if there is no row
    // before it, the top one is taken.
    t.skip(-1);
    if (t.bof()) t.go_top();
    form.refresh();
    return KeyOutcome::Deleted;
  }
  if (key == keys::kEnter && editing && column == 1 && info.code_width > 0) {
    const std::string typed = xbase::trim(form.cell_text(1));
    // A text of full width is left to the grid, whatever its characters; a shorter one asks for a
    // number. For a customer, "12" starts the search at 120000.
    if (int(typed.size()) == info.code_width) return KeyOutcome::NotHandled;
    xbase::Table& t = station.areas.at(info.area);
    if (t.eof()) return KeyOutcome::NotHandled;
    const Numbering n = number_master_code(station, *m, t.recno(), typed);
    if (n.outcome != NumberingOutcome::Numbered) return KeyOutcome::NumberRefused;
    form.set_cell_text(1, n.code);
    return KeyOutcome::Numbered;
  }
  return KeyOutcome::NotHandled;
}

// ------------------------------------------------------------------ form1

std::vector<std::string> form1_captions(std::string_view packed, int count, int width) {
  std::vector<std::string> out;
  if (count <= 0) return out;
  // Without a width the whole text is one field: the first caption gets all of it and the others
  // are empty.
  if (width <= 0) width = int(packed.size());
  for (int i = 0; i < count; ++i) {
    const std::size_t from = std::size_t(i) * std::size_t(width);
    out.push_back(from < packed.size() ? xbase::trim(packed.substr(from, std::size_t(width)))
                                       : std::string());
  }
  return out;
}

}  // namespace keld::records
