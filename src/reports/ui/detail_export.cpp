/*
 * Writes a result table into a workbook under a temporary name and moves it over the target once
 * it is complete. The first error stops further cell writes, but the workbook is still closed
 * before the error is reported.
 */
#include "reports/ui/detail_export.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <system_error>

#include "core/error.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::reports {

void write_detail_xlsx(const ResultTable& rows, const std::filesystem::path& file) {
  // The temporary file lies in the target's own folder so that the rename stays within one file
  // system; the process id keeps two running programs apart.
  const std::filesystem::path tmp =
      file.parent_path() / (".~" + std::to_string(::getpid()) + "-" + file.filename().string());
  auto fail = [&](const std::string& why) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    throw keld::Error("cannot write " + file.string() + ": " + why, "거래상세");
  };
  lxw_workbook* book = workbook_new(tmp.string().c_str());
  if (book == nullptr) fail("cannot create the file");
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_error err = LXW_NO_ERROR;
  for (std::size_t c = 0; c < rows.fields.size(); ++c) {
    const std::string name = xbase::utf8(rows.fields[c].name);
    if (err == LXW_NO_ERROR)
      err = worksheet_write_string(sheet, 0, lxw_col_t(c), name.c_str(), nullptr);
  }
  for (std::size_t r = 0; r < rows.rows.size() && err == LXW_NO_ERROR; ++r) {
    const auto& row = rows.rows[r];
    for (std::size_t c = 0; c < row.size() && c < rows.fields.size(); ++c) {
      const auto& v = row[c].get();
      const lxw_row_t at = lxw_row_t(r + 1);
      // Values that are neither text nor Decimal leave their cell empty.
      if (const auto* s = std::get_if<std::string>(&v)) {
        const std::string text = xbase::utf8(xbase::trim(*s));
        err = worksheet_write_string(sheet, at, lxw_col_t(c), text.c_str(), nullptr);
      } else if (const auto* d = std::get_if<xbase::Decimal>(&v)) {
        // Units 12345 with scale 2 are divided by 100 and written as 123.45.
        double scale = 1;
        for (int i = 0; i < d->scale(); ++i) scale *= 10;
        err = worksheet_write_number(sheet, at, lxw_col_t(c), double(d->units()) / scale, nullptr);
      }
      if (err != LXW_NO_ERROR) break;
    }
  }
  // Closing writes the file and frees the workbook, so it must happen after a failed cell too. The
  // cell error is reported first, being the earlier cause.
  const lxw_error closed = workbook_close(book);
  if (err != LXW_NO_ERROR) fail(lxw_strerror(err));
  if (closed != LXW_NO_ERROR) fail(lxw_strerror(closed));
  std::error_code ec;
  std::filesystem::rename(tmp, file, ec);
  if (ec) fail(ec.message());
}

}  // namespace keld::reports
