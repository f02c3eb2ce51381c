#pragma once
// Column layouts of the history grids, written as data: for each column its bound field, header,
// input mask, width, alignment, fonts and colours. The builder's size rules live here too, so the
// grids keep the sizes their containers were drawn for, and a test checks them without a window.
#include <string>
#include <string_view>
#include <vector>

#include "xbase/decimal.h"

namespace keld::reports {

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kPaleYellow{255, 255, 196};

struct ColumnSpec {
  std::string field;   // the bound field's name
  std::string header;  // UTF-8
  std::string mask;    // input mask, "" for none
  int width = 0;       // pixels
  bool right = false;  // alignment: right, else left
  int header_font = 10;
  int cell_font = 10;
  Rgb header_colour = kBlue;
  Rgb background = kPaleYellow;
};
using ColumnLayout = std::vector<ColumnSpec>;

// What the grid draws around its columns.
struct GridFrame {
  bool record_mark = false;
  bool delete_mark = false;
  bool scroll_bar = true;
};

struct GridGeometry {
  int grid_width = 0;
  int container_width = 0;
  int container_left = 0;
  int grid_left = 3;  // inside the container
};

// The builder's sizes: the grid as wide as its columns (each one pixel more) plus its marks, its
// scroll bar and 2; the container 6 wider; placed at `left`, or centred on a width of 1014 (never
// below 0) when left is 0.
GridGeometry grid_geometry(const ColumnLayout& columns, GridFrame frame, int left);

// The grids of the past-day viewer and its statistics panel.
// The day's schedule; the remark column is narrower at a station of another company.
ColumnLayout schedule_columns(int company);
ColumnLayout ticket_columns();      // the full ticket form, 20 columns
ColumnLayout truck_list_columns();  // one schedule row's tickets as a truck list, 6 columns
ColumnLayout one_truck_columns();   // one truck's tickets of the day, 9 columns
ColumnLayout statistics_columns();  // the per-truck figures, 16 columns
// The masks of the panel's sum boxes for columns 3 to 16 (index 2 .. 15 of the columns).
std::string statistics_sum_mask(int column);

// A cell's text under its mask, CP949. Numbers take the mask as a picture of 9s (asterisks when
// they do not fit, as everywhere in the system); without a mask they show with `decimals`.
std::string masked_number(const xbase::Decimal& n, std::string_view mask, int decimals);
// A text under a mask of 9s and Xs: a text that already carries the mask's literals where the mask
// has them ("25-240-15" under "99-9X9-99") shows as it is stored; otherwise each 9 or X takes the
// next byte and the literals come between ("2521" under "9-999" shows "2-521").
std::string masked_text(std::string_view text, std::string_view mask);

}  // namespace keld::reports
