#pragma once
// Helpers the master-data forms share: the key handling of the customer, site and mix grids with
// the numbering of new customer and site codes, the colours of a master grid by mode, and the
// button captions of the message dialog.
//
// Texts are CP949 bytes where they come from or go to tables and labels that count bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/grid_width.h"  // the masters' Ctrl+P
#include "core/rgb.h"

namespace keld {
class Station;
}  // namespace keld

namespace keld::records {

// The key codes the forms' key handlers report.
namespace keys {
constexpr int kDel = 7, kIns = 22, kEnter = 13, kEsc = 27, kCtrlP = 16;
constexpr int kF2 = -1, kF3 = -2, kF4 = -3, kF5 = -4, kF6 = -5;
constexpr int kCtrlFlag = 2;  // shift state with Ctrl held
}  // namespace keys

// --- the masters gkey_chk serves
enum class Master { Customer, Site, Mix };
struct MasterInfo {
  const char* name;        // as the forms pass it: "GER", "HYUN", "BHAP"
  int area;                // work area of the master
  const char* code_field;  // GCODE, HCODE, BCODE
  int code_width;          // 0: no numbering
  const char* code_order;  // the order numbering walks (and leaves in force)
};
const MasterInfo& master_info(Master m);
std::optional<Master> master_named(std::string_view name);

// --- numbering of new codes
// The code a typed text starts the search from: for customers the first five characters padded
// with "0" to five, then "0" ("1" -> "100000", "12345" -> "123450"); for sites the text padded with
// "0" to four and cut to four ("1" -> "1000"); an empty text gives "100000" and "0001".
std::string customer_code_base(std::string_view typed);
std::string site_code_base(std::string_view typed);
// The last code of the block a base belongs to: the last code with the same first digit for
// customers (the class), 9999 for sites.
long long code_block_end(Master m, std::string_view base);

enum class NumberingOutcome { Numbered, BlockFull, NotDigits };
struct Numbering {
  NumberingOutcome outcome = NumberingOutcome::NotDigits;
  std::string code;  // the new code (Numbered)
};
// Numbers row `recno` of the customer or site master (its work area): from the base of the typed
// text, the first free code after the run of consecutive codes that starts at the base, skipping
// the row itself. Runs under the master's header lock, so two stations never take one code. A run
// that reaches the end of the block is refused with a message, and nothing is written then. The
// new code is written into the row's code field; the master is left in code order on the row.
Numbering number_master_code(Station& station, Master m, std::uint32_t recno,
                             std::string_view typed);

// --- colours of a master grid by mode
struct GridColors {
  bool editable = false;         // the first `columns` columns take typing
  int columns = 0;               // how many columns, from the first, are painted
  std::uint32_t current = 0;     // the master's current row (NOW_RECNO)
  Rgb text;                      // every cell
  Rgb selected_cell;             // the cell with the cursor (being edited in manage mode)
  Rgb row_back;                  // select mode: every row but the current one
  Rgb current_row_back;          // select mode: the current row
  std::vector<Rgb> column_back;  // manage mode: per column (1-based index - 1)
  // The background of a cell of column `column` (1-based) in row `recno`.
  Rgb background(int column, std::uint32_t recno) const;
};
GridColors grid_colors(bool editing, int columns, std::uint32_t current_recno);

// What the helpers need of a master-data form: its grid Grid1, title label Label1, choose button
// Command1, number search box Text1 and name search box Text2. The forms implement it.
class MasterForm {
 public:
  virtual ~MasterForm() = default;
  virtual void choose() = 0;               // focus to Command1 and press it
  virtual void focus_number_search() = 0;  // Text1
  virtual void focus_name_search() = 0;    // Text2
  virtual std::string title() const = 0;   // Label1, CP949
  virtual void set_title(const std::string& cp949) = 0;
  virtual void apply_colors(const GridColors& colors) = 0;
  virtual std::string cell_text(int column) const = 0;  // current row, 1-based column, CP949
  virtual void set_cell_text(int column, const std::string& cp949) = 0;
  virtual void focus_cell(int column) = 0;  // current row
  virtual void refresh() = 0;               // re-read the rows after an append or delete
};

// The title of a master form by mode: the label's first seven bytes (the form's noun, "거래처 ")
// followed by "선택" or "관리".
std::string master_title(std::string_view cp949_title, bool editing);

// grid_color: colours and read-only state of the form's first `columns` columns by the mode
// isEditing, for the selected work area's current row, which goes into NOW_RECNO.
void grid_color(Station& station, int columns, MasterForm& form);

enum class KeyOutcome {
  NotHandled,  // the grid's own handling goes on
  Chosen,
  ModeToggled,
  RowAdded,
  NumberSearch,
  NameSearch,
  Deleted,
  DeleteDeclined,
  Numbered,
  NumberRefused,
};
// gkey_chk: a key in the grid of a master form; `column` is the grid column of the cell (1 = the
// code). The named master becomes the selected work area.
KeyOutcome gkey_chk(Station& station, int key, int shift, std::string_view master, int column,
                    MasterForm& form);

// --- form1: the button captions packed into fields of `width` bytes ("확  인" with width 8);
// each caption is trimmed, and a field cut short by the packed text is taken as it is.
std::vector<std::string> form1_captions(std::string_view packed_cp949, int count, int width);

}  // namespace keld::records
