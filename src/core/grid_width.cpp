/*
 * Formats the same column widths as two texts, one for a file and one for a message box, both
 * numbering columns from 1. The file is written first, so a failed write throws and no summary
 * appears.
 */
#include "core/grid_width.h"

#include <QString>
#include <filesystem>
#include <fstream>

#include "core/error.h"
#include "core/station.h"
#include "xbase/text.h"

namespace keld {

std::string grid_width_report(std::string_view grid, const std::vector<int>& widths) {
  std::string out;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    out += std::string(grid) + ".column" + std::to_string(i + 1) +
           ".width=" + xbase::str(widths[i], 4) + " \r";
  }
  return out;
}

std::string grid_width_summary(const std::vector<int>& widths) {
  std::string out;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // The CR goes between lines, not after the last: widths 80 and 120 give " 1 :   80", CR, " 2 :
    // 120".
    if (i) out += "\r";
    out += xbase::str(static_cast<long long>(i + 1), 2) + " : " + xbase::str(widths[i], 4);
  }
  return out;
}

void grid_width(Station& station, std::string_view grid, const std::vector<int>& widths) {
  const std::filesystem::path file = station.working_folder() / "REPORT1.DOC";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string text = grid_width_report(grid, widths);
    out.write(text.data(), std::streamsize(text.size()));
    out.close();
    // Tested after close() so that a failure while flushing also throws.
    if (!out) throw Error("cannot write " + file.string(), "grid_width");
  }
  station.dialogs().ok(QString(), QString::fromStdString(grid_width_summary(widths)),
                       Dialogs::Icon::None);
}

}  // namespace keld
