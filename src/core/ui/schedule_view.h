#pragma once
// The look of a schedule grid Grid3, shared by the console's and the office's: no selection,
// fixed rows and columns with a narrow record selector, grey beneath the rows, and the hint that
// a double click there adds a schedule.
class QTableView;

namespace keld {

void style_schedule_view(QTableView& view);

}  // namespace keld
