// The history grids' column layouts: the builder's sizes and the masked cell texts.
#include <gtest/gtest.h>

#include <string>

#include "reports/grid_columns.h"

namespace {

using keld::reports::ColumnLayout;
using keld::reports::grid_geometry;
using keld::reports::GridFrame;

// Sum of the bare column widths, without the one pixel per column that grid_geometry() adds. It
// lets a changed column be told from a changed formula.
int column_sum(const ColumnLayout& c) {
  int s = 0;
  for (const auto& col : c) s += col.width;
  return s;
}

// The grid's width is its columns, 1 for each column, 10 for the first mark, 8 for the second, 17
// for the scroll bar and a fixed 2. The container is 6 wider and the grid sits 3 inside it, which
// leaves 3 on either side.
TEST(GridColumns, WidthsAddOnePerColumnTheMarksTheScrollBarAndTwo) {
  struct Case {
    const char* name;
    ColumnLayout columns;
    GridFrame frame;
    // 0 asks for the container to be centred on 1014; another value is taken as its left edge. For
    // the tickets, (1014 - 949) / 2 gives 32 in whole numbers.
    int left;
    int grid_width;
    int container_left;
  };
  const ColumnLayout schedule = keld::reports::schedule_columns(0);
  const ColumnLayout narrow = keld::reports::schedule_columns(1);
  const ColumnLayout tickets = keld::reports::ticket_columns();
  const ColumnLayout wide(12, keld::reports::ColumnSpec{"CNO", "x", "", 90});
  const Case cases[] = {
      // 966 of columns + 15 + record mark 10 + scroll bar 17 + 2.
      {"schedule", schedule, {true, false, true}, 2, 1010, 2},
      // The remark column 18 narrower at another company's station.
      {"schedule, other company", narrow, {true, false, true}, 2, 992, 2},
      // 886 of columns + 20 + 10 + 8 + 17 + 2, centred on 1014 when no left is given.
      {"tickets centred", tickets, {true, true, true}, 0, 943, (1014 - 949) / 2},
      {"no marks, no scroll bar", tickets, {false, false, false}, 5, 908, 5},
      // Wider than 1014: the container starts at 0, never left of it.
      {"too wide to centre", wide, {false, false, true}, 0, 12 * 91 + 17 + 2, 0},
  };
  EXPECT_EQ(column_sum(schedule), 966);
  EXPECT_EQ(column_sum(tickets), 886);
  for (const Case& c : cases) {
    const auto g = grid_geometry(c.columns, c.frame, c.left);
    EXPECT_EQ(g.grid_width, c.grid_width) << c.name;
    EXPECT_EQ(g.container_width, c.grid_width + 6) << c.name;
    EXPECT_EQ(g.container_left, c.container_left) << c.name;
    EXPECT_EQ(g.grid_left, 3) << c.name;
  }
}

TEST(GridColumns, LayoutsHaveTheirColumnsInOrder) {
  // Joins the names with a blank after each, the last included, which is why the expected strings
  // end in a blank.
  auto fields = [](const ColumnLayout& c) {
    std::string s;
    for (const auto& col : c) s += col.field + " ";
    return s;
  };
  EXPECT_EQ(fields(keld::reports::schedule_columns(0)),
            "CODE SAHO HYUN GOL SIMEN BCODE BHAP YE CH JAN NUGE F_TIME SPC_TIME REMK PRT ");
  EXPECT_EQ(fields(keld::reports::ticket_columns()),
            "CONO CODE SAHO HYUN BCODE BHAP LUBE NUGE2 TIME CNO NAME NUGE1 BNO GOL SIMEN MOLTAL "
            "M_BCODE M_BHAP MOLLUBE CHEK_CONT ");
  EXPECT_EQ(fields(keld::reports::truck_list_columns()), "CONO CNO NAME LUBE TIME CHEK_CONT ");
  EXPECT_EQ(fields(keld::reports::one_truck_columns()),
            "CODE SAHO HYUN BCODE BHAP LUBE TIME BNO CHEK_CONT ");
  EXPECT_EQ(keld::reports::statistics_columns().size(), 16u);
}

// In these masks 9 and X take one character of the text and a dash is put in between. A dash
// already in the text at that place is used and not doubled, so both stored forms of a code look
// alike. An empty text stays empty and shows no lone dash.
TEST(GridColumns, MaskedTexts) {
  struct Case {
    const char *text, *mask, *shown;
  };
  const Case cases[] = {
      {"2521", "9-999", "2-521"},               // stored without the dash
      {"2-521", "9-999", "2-521"},              // stored with it
      {"25-240-15", "99-9X9-99", "25-240-15"},  // the mix text carries its dashes
      {"2524015", "99-9X9-99", "25-240-15"},
      {"252", "9-999", "2-52"},  // short: the rest blank, trailing blanks cut
      {"", "9-999", ""},
      {"0800", "9999", "0800"},  // no literal: as stored
      {"ABC", "", "ABC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keld::reports::masked_text(c.text, c.mask), c.shown) << c.text << " " << c.mask;
  }
}

// With a mask the result is exactly as wide as the mask, padded on the left. 12345 with two
// decimals needs 8 characters, the mask has 7, so 7 asterisks appear instead of a cut number. A
// comma with no digit before it turns blank, and an empty mask gives the bare number with its
// decimals.
TEST(GridColumns, MaskedNumbersShowAsterisksWhenTooWide) {
  struct Case {
    const char *value, *mask;
    int decimals;
    const char* shown;
  };
  const Case cases[] = {
      {"6", "9999.99", 2, "   6.00"},
      {"12345", "9999.99", 2, "*******"},
      {"1000", "999", 0, "***"},
      {"999", "999", 0, "999"},
      {"22.5", "99,999.99", 2, "    22.50"},
      {"1234.5", "99,999.99", 2, " 1,234.50"},
      {"3.5", "", 2, "3.50"},
      {"7", "", 0, "7"},
  };
  for (const Case& c : cases) {
    // The parse result is dereferenced unchecked, so each value in the table must be a valid
    // decimal.
    EXPECT_EQ(keld::reports::masked_number(*xbase::Decimal::parse(c.value), c.mask, c.decimals),
              c.shown)
        << c.value << " " << c.mask;
  }
}

}  // namespace
