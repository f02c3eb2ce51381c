// The column-width report of a grid (Ctrl+P): REPORT1.DOC made anew each time, and the summary
// shown.
#include <gtest/gtest.h>

#include "common/station_fixture.h"
#include "core/grid_width.h"

namespace {

class GridWidth : public keldtest::StationTest {};

TEST_F(GridWidth, WritesTheReportAndShowsTheWidths) {
  keld::grid_width(*station, "Grid1", {52, 130, 1000});
  EXPECT_EQ(keldtest::read_bytes(plant / "REPORT1.DOC"),
            "Grid1.column1.width=  52 \rGrid1.column2.width= 130 \rGrid1.column3.width=1000 \r");
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_EQ(dialogs.shown[0], "| 1 :   52\r 2 :  130\r 3 : 1000");
  // Created anew each time.
  keld::grid_width(*station, "Grid2", {9});
  EXPECT_EQ(keldtest::read_bytes(plant / "REPORT1.DOC"), "Grid2.column1.width=   9 \r");
}

}  // namespace
