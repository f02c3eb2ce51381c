#pragma once
// The day's schedule (work area 10, KELD_YEJUNG) and the rules of its rows: numbering, delete and
// restore, moving rows, pushing finished rows to the end, code look-ups on the masters, the
// remaining volume, and what each cell of the schedule grid does with a key or a click. No widgets:
// the grid calls these and redraws.
//
// Texts are CP949 bytes as the tables hold them. Every function works on the current schedule row
// RECPOS unless it takes a record number, and positions area 10 there first.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/areas.h"
#include "core/picker_interface.h"
#include "core/rgb.h"
#include "xbase/decimal.h"

namespace keld {
class Station;
}  // namespace keld

namespace keld::console {

constexpr int kMaxScheduleCode = 99;  // CODE holds two digits

// --- the grid's columns, numbered as the clerk sees them (1 "No" .. 17 "차량현황"); column 0 is
// the deletion mark shown in the restore mode.
constexpr int kScheduleColumns = 17;
namespace col {
constexpr int kMark = 0, kNo = 1, kCustomerCode = 2, kCustomer = 3, kSiteCode = 4, kSite = 5,
              kAggregate = 6, kCement = 7, kMixCode = 8, kMix = 9, kPlanned = 10, kShipped = 11,
              kRemaining = 12, kTrucks = 13, kLastLoad = 14, kInterval = 15, kKm = 16, kRemark = 17;
}  // namespace col
const char* schedule_field(int column);   // "CODE" .. "REMK"; "" for the mark column
const char* schedule_header(int column);  // UTF-8
// The cell's text as shown: numbers in their picture ("99", "9999.99", "999", "9"), texts with
// their trailing blanks removed.
std::string schedule_cell_text(int column, std::string_view field_bytes);
// Codes, numbers and times take Latin digits, so their cells switch the input method off; names
// and the remark keep it.
bool column_takes_latin(int column);

// --- row colours
struct RowColors {
  Rgb back, text;
};
// Government customers (class "2") in green/yellow, the others cyan/white, the first of each pair
// once nothing remains; the highlighted row on dark red, the others on grey.
RowColors schedule_row_colors(std::string_view scode, const xbase::Decimal& jan, bool highlighted);

// --- state of the row and of the station
bool row_shipped(const xbase::Decimal& ch);      // CH above 0: customer, site and mix are fixed
bool issue_mode_active(const Station& station);  // a ticket form has the pickers for itself

// --- the current row
// RECPOS and GRID3_REC follow the grid's current row; its JAN is refreshed from YE - CH.
void schedule_row_changed(Station& station, std::uint32_t recno);
// JAN := YE - CH, written only when it differs from what is stored.
void refresh_remaining(Station& station, std::uint32_t recno);

// --- new rows
enum class NewRowResult { Added, NotAllowed, NotEditing, Full };
// Takes the day's highest CODE (deleted rows included) plus one under the table's header lock, so
// two stations adding at once never get the same number, and appends the row. At 99 nothing is
// appended and the clerk is told. Returns the new record number, 0 when refused.
std::uint32_t append_schedule_row(Station& station);
// The clerk's new row: refused with a message at a station not allowed to enter schedules
// (YYEJUNG), silently outside the edit mode; then the row, deleted rows hidden again, RECPOS on
// it, and the customer picker for it.
NewRowResult new_schedule_row(Station& station, Pickers* pickers);

// --- delete and restore
// Asks, marks RECPOS deleted, hides deleted rows, recounts and makes the first row current.
// False when refused (shipped) or declined.
bool delete_schedule_row(Station& station);
// The deletion-mark click of the restore mode: a deleted row comes back, a live one is deleted
// unless it has shipments.
bool toggle_schedule_mark(Station& station, std::uint32_t recno);
void set_schedule_edit_mode(Station& station, bool on);     // Check4 "예정작업"
void set_schedule_restore_mode(Station& station, bool on);  // Check5 "예정복구"

// --- moving rows
enum class MoveResult { Moved, Unchanged, Busy };
// The current row to the end (down) or the top (up) of the table; the rows between shift by one
// with their deletion marks and the moved row is live. Busy while a panel message is being
// handled, with a message; nothing changes then.
MoveResult move_schedule_down(Station& station);
MoveResult move_schedule_up(Station& station);
// Pushes the rows with exactly 0 remaining to the end, one pass per row of the table.
MoveResult complete_schedule(Station& station);

// --- look-ups and pickers
enum class LookupResult { Found, PickerOpened };
// The first master row, in the master's current order, whose code begins with `typed` (trimmed)
// goes into the current row; an empty text or no match opens the picker on the typed text.
LookupResult lookup_customer(Station& station, Pickers* pickers, std::string_view typed);
LookupResult lookup_site(Station& station, Pickers* pickers, std::string_view typed);
// Also rewrites the mix master's designation text TYPE (규격) from its size, strength and slump.
LookupResult lookup_mix(Station& station, Pickers* pickers, std::string_view typed);
// Sets the protocol for a pick into RECPOS (HEAD 0) and opens the form.
void open_schedule_picker(Station& station, Pickers* pickers, PickerKind kind,
                          std::string_view look_code);
// A header click: the form as its table's management screen (HEAD 10).
void open_schedule_manager(Station& station, Pickers* pickers, int column);
// A double-click on the per-truck area's caption: the truck form as its management screen.
void open_truck_manager(Station& station, Pickers* pickers);

// --- the cells
enum class CellEvent { FocusIn, Commit, Enter, Click, DoubleClick, RightClick };
struct CellInput {
  std::string typed;       // Commit, Enter on a code cell: the text in the cell (CP949)
  bool from_left = false;  // FocusIn: the focus came with the Left key
};
struct CellOutcome {
  int focus_to = -1;            // the focus goes to this column instead
  bool restore = false;         // the cell drops what was typed and shows the row again
  bool changed = false;         // the row was written
  bool vehicle_status = false;  // open the vehicle status window of the row
};
// What a key or click on a cell of the current row does. Commit is the end of an edit of a code
// cell (customer, site, mix code): `via_enter` tells Enter from leaving the cell.
CellOutcome schedule_cell_event(Station& station, Pickers* pickers, int column, CellEvent event,
                                const CellInput& input = {}, bool via_enter = false);

// Writes what the clerk typed into a typed cell of row `recno` (planned and shipped volume, truck
// count, last load, interval, km, remark), checked against the cell's picture. A bad value is
// refused with a message in the status line and nothing is written. A volume write refreshes JAN.
bool write_schedule_cell(Station& station, std::uint32_t recno, int column, std::string_view text);
// Whether the clerk may type into the cell (the code cells are typed only while editing).
bool schedule_cell_typed(const Station& station, int column);

// The renumbering box: the current row takes `code`. Refused (with a message) outside 1..99, when
// another live row of the day has it, or when tickets were issued on the row.
bool renumber_schedule_row(Station& station, int code);

}  // namespace keld::console
