// The report layouts of a new plant against the rows their views really build, and the two items
// the reports need from the layout engine: report variables and the approval block.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/report_fixture.h"
#include "common/station_fixture.h"
#include "data/report_layouts.h"
#include "reports/layout.h"
#include "reports/report_run.h"

namespace {

using keld::reports::DrawOp;
using keld::reports::Item;
using keld::reports::LayoutError;

// Flattens every page into one list in drawing order, dropping boxes and empty strings, so a match
// shows that a text was drawn but not on which page or where.
std::vector<std::string> texts(const std::vector<keld::reports::Page>& pages) {
  std::vector<std::string> out;
  for (const auto& p : pages) {
    for (const DrawOp& op : p.ops) {
      if (op.kind == Item::Kind::Text && !op.text.empty()) out.push_back(op.text);
    }
  }
  return out;
}

// Compares whole strings: a title drawn with extra padding or joined to other text does not count
// as found.
bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

class ReportLayouts : public keldtest::StationTest {
 protected:
  // The plant's files must exist before a test body builds its DailyReport and computes over them.
  ReportLayouts() { keldtest::write_report_fixture(plant); }
};

TEST_F(ReportLayouts, EveryViewsLayoutPrintsItsRowsTitleAndApprovalBoxes) {
  keld::reports::DailyReport report(*station, keld::reports::plant_sources(*station),
                                    keld::reports::plant_day_files(*station));
  report.compute("2024.03.01", "2024.03.03");
  for (int view : keld::reports::view_numbers()) {
    SCOPED_TRACE(view);
    const auto& spec = report.show(view);
    report.gul();
    const auto layout = keld::reports::read_layout(
        keld::reports::layout_path(station->paths(), "print\\" + spec.layout));
    keld::reports::LayoutSources sources;
    sources.main = &report.view_table();
    sources.all_records = true;
    // Taken inside the loop, after show and gul, so the variables belong to the view being laid
    // out.
    sources.variables = report.variables();
    const auto t = texts(keld::reports::lay_out(layout, sources));
    EXPECT_TRUE(has(t, spec.title));
    EXPECT_TRUE(has(t, "2024.03.01"));
    EXPECT_TRUE(has(t, "담  당"));
    EXPECT_TRUE(has(t, "실  장"));
    EXPECT_TRUE(has(t, spec.columns.front().header));
  }
}

TEST(ReportLayoutItems, ApprovalBlockDrawsTheBoxCountWithTitlesFromTheRight) {
  // The approval area starts at x 80 and is 120 wide, so its right edge is 80 + 120 = 200, the
  // page width.
  const auto layout = keld::reports::parse_layout(
      "layout 1\npage 200 100\nband detail 40\napproval 80 0 120 30\nvar 0 0 40 6 X bold\n",
      "t.lay");
  xbase::Session session;
  keldtest::TempFolder tmp;
  xbase::Table::create(tmp.file("one.dbf"), {xbase::N("A", 1)});
  xbase::Table t = xbase::Table::open(session, tmp.file("one.dbf"));
  t.append_blank();
  keld::reports::LayoutSources s;
  s.main = &t;
  // The last digit of a title's key counts boxes from the right: 결재31 "c" lands at x 180 and 결재33
  // "a" leftmost.
  s.variables = {{"X", "값"}, {"결재칸수", "3"}, {"결재31", "c"}, {"결재32", "b"}, {"결재33", "a"}};
  auto pages = keld::reports::lay_out(layout, s);
  std::vector<std::pair<double, std::string>> titles;
  int boxes = 0;
  for (const DrawOp& op : pages.at(0).ops) {
    if (op.kind == Item::Kind::Box) ++boxes;
    // The var item's own value is left out, so only approval titles are collected.
    if (op.kind == Item::Kind::Text && op.text != "값") titles.emplace_back(op.x, op.text);
  }
  // Pairs sort by x first, which makes the checks independent of the order of drawing.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(boxes, 3);
  // Stops the test here on a wrong count, before titles[2] is indexed.
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[0].second, "a");  // leftmost: 결재33
  EXPECT_EQ(titles[2].second, "c");
  EXPECT_DOUBLE_EQ(titles[2].first, 180);  // the last box ends at the area's right edge
  EXPECT_TRUE(has(texts(pages), "값"));

  // The three titles stay set, so the count alone must suppress the boxes.
  s.variables["결재칸수"] = "0";
  pages = keld::reports::lay_out(layout, s);
  EXPECT_EQ(std::count_if(pages[0].ops.begin(), pages[0].ops.end(),
                          [](const DrawOp& op) { return op.kind == Item::Kind::Box; }),
            0);
  // The layout still names X: a variable absent from the map is an error, not a blank.
  s.variables.erase("X");
  EXPECT_THROW(keld::reports::lay_out(layout, s), LayoutError);
}

}  // namespace
