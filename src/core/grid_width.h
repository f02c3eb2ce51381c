#pragma once
// grid_width: the column widths of a grid for the developers, asked for with Ctrl+P on any grid.
#include <string>
#include <string_view>
#include <vector>

namespace keld {

class Station;

// REPORT1.DOC's text: one line per column, "<grid>.column<n>.width=" and the width right-aligned
// in four, a blank, CR.
std::string grid_width_report(std::string_view grid, const std::vector<int>& widths);
// The message box's text: one line per column, the number right-aligned in two, " : ", the width
// right-aligned in four.
std::string grid_width_summary(const std::vector<int>& widths);
// Writes REPORT1.DOC in the working folder, created anew, and shows the summary.
void grid_width(Station& station, std::string_view grid, const std::vector<int>& widths);

}  // namespace keld
