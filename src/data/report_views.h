#pragma once
// The daily report's views as the grid and the printed report show them: the button, the title,
// the layout file and the columns of each. The plant folder writes each view's default layout
// from them (data/report_layouts.h); the report builds their rows (reports/daily_report.h).
#include <string>
#include <vector>

namespace keld::data {

// A grid column: header, field (UTF-8 name), width in pixels, mask ("" for none).
struct Column {
  std::string header, field;
  int width = 0;
  std::string mask;
};

struct ViewSpec {
  int n = 0;           // 1, 3, 4, 5, 6, 7, 8
  std::string button;  // "거래처별"
  std::string title;   // "거래처별 출하일보"
  std::string layout;  // FINAME, "ger_SONG"
  std::vector<Column> columns;
};
// The spec of view n; keld::Error for a number that is no view.
const ViewSpec& view_spec(int n);
const std::vector<int>& view_numbers();

}  // namespace keld::data
