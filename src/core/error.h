#pragma once
// Failures of the application's own rules (a refused path, a missing setting...). The engine's
// failures stay xbase::Error; both reach the error dialog through Station::step.
#include <stdexcept>
#include <string>

namespace keld {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, std::string where = {})
      : std::runtime_error(message), where_(std::move(where)) {}
  const std::string& where() const { return where_; }

 private:
  std::string where_;
};

}  // namespace keld
