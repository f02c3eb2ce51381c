#pragma once
// Every failure of the table engine is an xbase::Error carrying where it happened, so the station's
// error dialog can name the file, the record and the field.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace xbase {

class Error : public std::runtime_error {
 public:
  enum class Kind {
    Io,        // the operating system refused a read, write or open
    Format,    // the file is not a table we can read safely (truncated, inconsistent header...)
    Locked,    // a lock could not be had after the retries
    InUse,     // exclusive open refused (or shared open refused while another holds it exclusively)
    NoField,   // a field name the table does not have
    BadValue,  // a value that cannot be stored or read as asked
    Usage,     // the engine was asked something that makes no sense (no current row...)
  };

  Error(Kind kind, std::string message, std::string file = {}, std::uint32_t recno = 0,
        std::string field = {});

  Kind kind() const { return kind_; }
  const std::string& file() const { return file_; }
  std::uint32_t recno() const { return recno_; }
  const std::string& field() const { return field_; }
  // The bare message, without the file/record/field suffix that what() carries.
  const std::string& message() const { return message_; }

 private:
  Kind kind_;
  std::string message_;
  std::string file_;
  std::uint32_t recno_;
  std::string field_;
};

}  // namespace xbase
