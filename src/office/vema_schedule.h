#pragma once
// The office console's schedule grid Grid3 without widgets: its 17 columns, its colours, and what
// each key and click on a cell does to the plant's shared schedule (work area 10).
//
// The plant writes the same rows while the office looks at them (bookings raise CH and NUGE, its
// moves rewrite whole rows). So every write here names the row the office shows: its record
// number and the CODE it showed. The row is read fresh under its record lock and written only
// while it still holds that CODE; otherwise nothing is written and the grid is built again.
//
// Texts are CP949 bytes as the tables hold them.
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/picker_interface.h"
#include "core/rgb.h"
#include "xbase/decimal.h"

namespace keld {
class Station;
}  // namespace keld

namespace keld::office {

// --- the columns, numbered as shown (1 "No" .. 17 "송 장 "); 0 is the deletion mark of the
// recovery mode.
constexpr int kGridColumns = 17;
namespace gcol {
constexpr int kMark = 0, kNo = 1, kCustomerCode = 2, kCustomer = 3, kSiteCode = 4, kSite = 5,
              kAggregate = 6, kCement = 7, kMixCode = 8, kMix = 9, kPlanned = 10, kShipped = 11,
              kRemaining = 12, kTrucks = 13, kRemark = 14, kLastLoad = 15, kInterval = 16,
              kLayout = 17;
}  // namespace gcol
const char* grid_field(int column);   // "CODE" .. "PRT"; "" for the mark
const char* grid_header(int column);  // UTF-8
const char* grid_mask(int column);    // "" for texts
// The cell as shown: numbers in their mask, texts without trailing blanks.
std::string grid_cell_text(int column, std::string_view field_bytes);
// The customer and site code columns are shown only during schedule work (work 1); the mix code
// always.
bool grid_column_shown(const Station& station, int column);
// Whether the clerk may type into the cell. The site name only once it was opened for typing
// (a double click on it opens it for the console's life). The mix code takes its text only
// through Enter. Shipped, remaining and truck count never.
bool grid_cell_typed(const Station& station, int column, bool site_open);
// Codes, numbers and times take Latin digits; the names, aggregate and remark keep the input
// method.
bool grid_column_latin(int column);

// --- colours
struct CellColors {
  Rgb back, text;
};
// Navy current row, grey others; green text once nothing remains (that test first), yellow while
// nothing has shipped, white otherwise.
CellColors grid_row_colors(const xbase::Decimal& jan, const xbase::Decimal& ch, bool current);
// The focused cell is white on dark red, but for the number and the code columns.
bool grid_focus_marked(int column);
constexpr Rgb kFocusBack{128, 0, 0};
constexpr Rgb kFocusText{255, 255, 255};

// --- the row the office shows
struct ShownRow {
  std::uint32_t recno = 0;
  long long code = 0;  // CODE as the grid showed it
};
enum class RowCheck { Same, Moved };

// A row change: RECPOS and GRID3_REC follow, and JAN := YE - CH of the fresh row, written only
// when it differs. Moved when the row no longer holds the shown CODE (nothing written).
RowCheck grid_row_changed(Station& station, const ShownRow& row);

// --- typed cells
struct WriteResult {
  bool written = false;
  bool moved = false;  // the row holds another order now: the grid is built again
  QString message;     // for the message line (a value that does not fit its mask)
};
// Stores what the clerk typed into a typed cell of `row`: planned m3 (with JAN), aggregate and
// cement text unchanged (also on shipped rows), site name, remark, last-truck time, interval
// (right-aligned in three characters), ticket layout digit.
WriteResult write_grid_cell(Station& station, const ShownRow& row, int column,
                            std::string_view text);

// --- keys and clicks on a cell of the current row
enum class GridEvent { FocusIn, Leave, Enter, Click, DoubleClick, RightClick };
struct GridInput {
  std::string typed;       // Leave, Enter on a code cell: the cell's text (CP949)
  bool from_left = false;  // FocusIn: the focus came with the Left key
};
struct GridOutcome {
  int focus_to = -1;            // the focus goes to this column instead
  bool restore = false;         // the cell shows the stored row again
  bool changed = false;         // the row was written
  bool moved = false;           // the row holds another order now: rebuild, nothing done
  bool open_site = false;       // the site-name column opens for typing from now on
  bool vehicle_status = false;  // open the vehicle window of the row
  bool recount = false;         // the totals are counted again
  QString message;              // for the message line
};
// The office's cell table. Refusals on shipped rows show "출하량이 있는 것은 변경이 안됩니다." in
// an OK box; no look-up acts while an issue mode is set; pickers open for FORM_chk "vema".
GridOutcome grid_cell_event(Station& station, Pickers* pickers, const ShownRow& row, int column,
                            GridEvent event, const GridInput& input = {});

// A header click: the master's management screen (HEAD 10) for the customer, site, aggregate,
// cement, mix code and grade text headers. False for the other headers.
bool open_grid_manager(Station& station, Pickers* pickers, int column);
// The double click on "차량별 현황": the truck form as its management screen, listing the
// trucks in the order the trip list's headers set. The office has no other way to it.
void open_truck_manager(Station& station, Pickers* pickers);

// Ctrl+P on the number: the widths of columns 1 to 16, one line each, "nn : wwww".
QString column_widths_text(const std::vector<int>& widths);

// --- new rows and deletes
// yun_input on the office: refused silently while work is 0; otherwise a row numbered the
// highest CODE (deleted rows included) plus one, taken under the header lock, becomes current,
// and the customer picker opens for it. Returns the new record number, 0 when refused.
std::uint32_t office_new_row(Station& station, Pickers* pickers);

enum class DeleteResult { Deleted, Refused, Declined, Moved };
// Del on the number: refused on a shipped row, asked, then CODE 0 and the deletion mark in one
// write; deleted rows hidden, recount, first row current.
DeleteResult delete_with_del(Station& station, const ShownRow& row);
// "예정삭제": its own texts; the CODE stays. `message` gets the line for the message line.
DeleteResult delete_with_check(Station& station, const ShownRow& row, QString& message);
// "예정복구" on or off: deleted rows shown or hidden station-wide, first row current; off
// recounts. Returns the line for the message line.
QString set_recovery_mode(Station& station, bool on);
// The mark click of the recovery mode: a deleted row comes back, a live one is deleted, but
// never one with CH above 0.
DeleteResult toggle_grid_mark(Station& station, const ShownRow& row);

// The first row the deleted switch lets through becomes RECPOS and GRID3_REC (0 when none).
void first_row_current(Station& station);

}  // namespace keld::office
