#pragma once
// The customer detail view's rows as a spreadsheet (거래상세.xlsx in the working folder) for the
// office's spreadsheet program: a header row with the field names, then one row per ticket, texts
// in UTF-8 and numbers as numbers. Written to a temporary name and renamed over the old file, so a
// failed export never leaves half a file.
#include <filesystem>

#include "reports/daily_report.h"

namespace keld::reports {

inline constexpr const char* kDetailSheetName = "거래상세.xlsx";

// Throws keld::Error naming the file when it cannot be written.
void write_detail_xlsx(const ResultTable& rows, const std::filesystem::path& file);

}  // namespace keld::reports
