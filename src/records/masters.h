#pragma once
// The customer, site and truck masters as their forms keep them: the columns and orders, where a
// picker starts, the searches, the proposal of a new code and "추가", the duplicate check of the
// code cell, and one open screen's life from its opening to its closing (target, form marker,
// requester disabled and enabled again, the blank rows it appended).
//
// New codes must stay unique across stations and across time: a deleted customer's code still
// stands on old tickets. So proposals and "추가" count deleted rows, take the master's header
// lock, and stop at the end of the code's class block or field width instead of running into the
// next class.
//
// Texts are CP949 bytes as the tables hold them; messages are UTF-8.
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/picker.h"

namespace xbase {
class Table;
}

namespace keld::records {

struct MasterColumn {
  const char* header;  // UTF-8
  const char* field;
};

struct MasterSpec {
  MasterKind kind;
  const char* gkey_name;  // the name gkey_chk takes ("GER", "HYUN"); "" for the truck form
  const char* code_field;
  const char* name_field;
  int code_width;
  const char* code_order;
  const char* name_order;
  const char* caption;       // the window's caption
  const char* title_select;  // Label1 in select mode
  const char* title_manage;  // Label1 in manage mode
  std::vector<MasterColumn> columns;
};
const MasterSpec& master_spec(MasterKind m);

// Adds the code and name orders to the master's table (replacing older ones of those names).
void add_master_orders(xbase::Table& t, MasterKind m);

// --- where a picker starts and how it finds rows; each returns the record number found, 0 for
// none (the master stays where it was then). `show_deleted` is the screen's own deleted view.

// Customer and site: code order, the first row whose code contains LOOK_CODE anywhere, else the
// first row. Truck: in name order when the master stands in it (the trip list's header chose
// it), code order otherwise; car_RECNO in select mode (lowered to the last record when larger),
// else the first row.
std::uint32_t start_row(Station& station, MasterKind m, bool show_deleted = false);
// Number search: code order; customer and site, the first code beginning with the digits; truck,
// the first code ending with them.
std::uint32_t number_search(Station& station, MasterKind m, std::string_view digits,
                            bool show_deleted = false);
// Name search: name order, the first name beginning with the text; the master stays in name order.
std::uint32_t name_search(Station& station, MasterKind m, std::string_view text,
                          bool show_deleted = false);
// Esc closes when LOOK_CODE is empty or some code begins with it (for trucks, which are looked up
// by their trailing digits, also ends with it).
bool esc_closes(Station& station, MasterKind m);

// The rows of the master in its current order, for a grid.
std::vector<std::uint32_t> master_rows(Station& station, MasterKind m, bool show_deleted);

// --- new codes

struct Proposal {
  std::string code;  // the proposed code; "" when none could be proposed
  QString message;   // why not, or that the code is taken
};
// The new-code box: the highest code of the class the box starts (deleted rows included) plus
// one; with none, the box's text padded with "0" to the code's width, plus one. The site form
// proposes over all rows for an empty box; the customer form asks for the class.
Proposal propose_code(Station& station, MasterKind m, std::string_view box);

// True when a row other than `except` has exactly this code, deleted rows included.
bool code_taken(Station& station, MasterKind m, std::string_view code, std::uint32_t except = 0);

// The truck form's own keys in its code and name cells (the customer and site grids use
// gkey_chk).
enum class KeyAction { None, Choose, ToggleMode, AddRow, NumberSearch, NameSearch, Delete };
KeyAction truck_key(int key, bool editing, int column);
// The aggregate and cement forms' keys in their code and kind cells (no searches; both add rows
// by Ins).
KeyAction material_key(MasterKind m, int key, bool editing, int column);

// --- the mix-design, aggregate and cement masters

// The mix number search's key: the typed first digit and last three digits ("1-001" -> "1001");
// fewer than four digits are sought as they are.
std::string mix_number_key(std::string_view typed);
// Cement codes 1 and 2 (and a blank code) are the plant's own and cannot be deleted.
bool cement_protected(std::string_view sno);
// Removes every "-" from the code of every live mix row, in one pass under the master's lock.
// Returns how many rows changed.
int remove_mix_code_dashes(Station& station);

// --- one open screen

class MasterScreen {
 public:
  MasterScreen(Station& station, MasterKind m, Requesters& forms);
  ~MasterScreen();
  MasterScreen(const MasterScreen&) = delete;
  MasterScreen& operator=(const MasterScreen&) = delete;

  // Takes down the target, disables the requesting form, writes the form marker on the plant
  // station, sets code order and puts the master on the start row.
  void open();
  // Marks this screen's still-blank appended rows deleted (plant station), erases the marker,
  // sets select mode, returns HEAD to 0 after a management screen or an entry-line choice, and
  // enables the requesting form again. Runs once; later calls do nothing.
  void close();
  bool is_open() const { return open_; }

  MasterKind kind() const { return kind_; }
  const MasterSpec& spec() const { return master_spec(kind_); }
  const PickTarget& target() const { return target_; }
  bool editing() const;
  void set_editing(bool editing);

  // The form's current row (ger_RECNO, hyu_RECNO, car_RECNO); the master stands on it.
  std::uint32_t current() const;
  void set_current(std::uint32_t recno);

  // The choice of the current row. A choice that closes the screen closes it here.
  ChoiceResult choose(EntryLine* entry_line);
  // Esc: true when the screen closed.
  bool escape();

  // A blank row appended by this screen (Ins, right-click, "추가"); it becomes current.
  std::uint32_t append_row();
  void note_appended(std::uint32_t recno);
  const std::vector<std::uint32_t>& appended() const { return appended_; }

  // "추가": manage mode, a new blank row, and the box's code into the first blank-code row that
  // this screen appended, in the grid's order. Refused with a message for a code that is not
  // complete or already exists (deleted rows included). Returns the row that took the code.
  struct AddResult {
    std::uint32_t row = 0;
    QString message;
  };
  AddResult add(std::string_view box);

  // Del in the truck grid: asks "자료를 지움니까?"; Yes marks the current row deleted and makes the
  // row before it current. Returns true when a row was deleted.
  bool delete_current();
  // Del in the aggregate and truck grids asks as above; in the cement grid it refuses codes 1, 2
  // and blank with a message and does nothing to the others.
  bool delete_key();
  // The cement form's double-click on a code cell: chooses that row at once (see
  // cement_double_click) and closes.
  ChoiceResult double_click(std::uint32_t recno);

  // Leaving the code cell in manage mode: a code that another row has too ("이미존재") is
  // emptied. Returns true when it was.
  bool leave_code_cell(std::uint32_t recno);

  // The deleted view of this screen's grid; the station's switch stays as it is.
  bool show_deleted() const { return show_deleted_; }
  void set_show_deleted(bool show) { show_deleted_ = show; }
  std::vector<std::uint32_t> rows() { return master_rows(station_, kind_, show_deleted_); }
  void sort_by_name(bool by_name);
  bool sorted_by_name() const;

 private:
  xbase::Table& table();
  std::uint32_t& cursor();
  std::uint32_t cursor() const;

  Station& station_;
  MasterKind kind_;
  Requesters& forms_;
  PickTarget target_;
  std::vector<std::uint32_t> appended_;
  bool open_ = false;
  bool closed_ = false;
  bool chose_entry_line_ = false;
  bool show_deleted_ = false;
};

// The form marker: "Ye_R" in the working folder while the form is open on the plant station.
// A marker that cannot be written is reported on the status line; nothing reads it.
bool write_marker(Station& station, MasterKind m);
void erase_marker(Station& station, MasterKind m);

}  // namespace keld::records
