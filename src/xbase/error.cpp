/*
 * Builds the exception's what() text by appending the known file, record and field to the message,
 * and keeps each part separately for callers.
 */
#include "xbase/error.h"

namespace xbase {

namespace {
std::string describe(const std::string& message, const std::string& file, std::uint32_t recno,
                     const std::string& field) {
  std::string s = message;
  // Record 0 and empty strings are left out: only record 7 known gives " (record 7)".
  if (!file.empty() || recno != 0 || !field.empty()) {
    s += " (";
    bool first = true;
    auto add = [&](const std::string& part) {
      if (!first) s += ", ";
      s += part;
      first = false;
    };
    if (!file.empty()) add("file " + file);
    if (recno != 0) add("record " + std::to_string(recno));
    if (!field.empty()) add("field " + field);
    s += ")";
  }
  return s;
}
}  // namespace

// The base is initialized first, so describe() reads the strings before they are moved into the
// members.
Error::Error(Kind kind, std::string message, std::string file, std::uint32_t recno,
             std::string field)
    : std::runtime_error(describe(message, file, recno, field)),
      kind_(kind),
      message_(std::move(message)),
      file_(std::move(file)),
      recno_(recno),
      field_(std::move(field)) {}

}  // namespace xbase
