#pragma once
// The layouts of the daily report's seven views, as a new plant starts with them: print\ger_SONG,
// print\INSU_SONG, print\TYPE_SONG, print\CAR_SONG, print\SANGSE_SONG, print\yejung and
// print\car_son1. Each is an ordinary layout file (reports/layout.h) over the view's rows: title,
// period, the approval block, the column headers on every page, one line per row, the totals.
#include <filesystem>
#include <string>

namespace keld::data {

// The text of view n's default layout; keld::Error for a number that is no view.
std::string default_report_layout(int view);

// Writes the seven layouts under the plant folder's print folder, replacing what is there.
void write_report_layouts(const std::filesystem::path& plant_dir);

}  // namespace keld::data
