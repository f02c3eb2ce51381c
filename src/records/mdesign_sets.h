#pragma once
// The ten mix-design sets mdbf\mdesign<n>: the key by which every reader finds a mix's design row,
// the set editor's columns (the four gravel fields named by SDBF\PP), and the opening and closing
// of a set for editing in work area 24.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {
class Table;
}

namespace keld {
class Station;
}

namespace keld::records {

constexpr int kSetCount = 10;

// The design key of a mix code: its first character followed by its last three, as a number
// (1001 and "1-001" both give 1001, "2-240" gives 2240); nullopt for a code that gives none.
std::optional<long long> mdesign_key(std::string_view bcode);
// Puts `set` on the first design row whose CODE is the mix's key; false (and the pointer at the
// end) when there is none.
bool locate_design(xbase::Table& set, std::string_view bcode);

// One column of the set editor: header (UTF-8), field index in the set, width in characters.
struct SetColumn {
  std::string header;
  int field = -1;
  int width = 5;
};
struct SetColumns {
  std::vector<SetColumn> columns;
  // What was wrong with SDBF\PP (UTF-8); a gravel column whose position names no number field of
  // the set is left out rather than showing another field under its header.
  std::vector<std::string> problems;
};
// The editor's columns over `set`, the gravel columns from the first row of `pp` (nullptr: PP
// could not be opened).
SetColumns set_editor_columns(const xbase::Table& set, xbase::Table* pp);

// The editor window's title for set `digit`.
std::string set_editor_title(int digit);

// The editor's opening: set `digit` (0-9, else keld::Error) in area 24, shared, under the alias
// "mdesign" at the plant console or the table's own name at the office, in code order; SDBF\PP is
// read in area 22. PP's problems are shown in one message; the editor opens all the same.
SetColumns open_set_for_editing(Station& station, int digit, bool plant);
// The editor's close: a set left without rows gets one blank row, and code order is set again.
void close_set_editing(Station& station);

}  // namespace keld::records
