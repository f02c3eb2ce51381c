#pragma once
// Numbers of N fields: a scaled 64-bit integer, never a double, so 0.1 + 0.2 is 0.30 exactly and a
// sum of a year of tickets does not drift.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xbase {

class Decimal {
 public:
  static constexpr int kMaxScale = 9;

  constexpr Decimal() = default;
  // units * 10^-scale; scale 0..kMaxScale.
  static Decimal from_units(std::int64_t units, int scale);
  static Decimal from_int(std::int64_t v) { return from_units(v, 0); }
  // Parses "12", "-3.5", " 6.00 ", "+.5". Blank gives 0. Anything else (including asterisks) gives
  // nullopt; parse_field() below is what reads stored fields.
  static std::optional<Decimal> parse(std::string_view text);
  // A stored N field: blank is 0, asterisks (a value that did not fit) give an overflow value,
  // other garbage too (is_overflow() tells it apart from a number).
  static Decimal parse_field(std::string_view text);
  static Decimal overflow();

  bool is_overflow() const { return overflow_; }
  std::int64_t units() const { return units_; }
  int scale() const { return scale_; }

  // Rounded half up (away from zero on the decimal value) to the given number of decimals.
  Decimal rounded(int decimals) const;
  // Whole part, truncated toward zero. Throws xbase::Error(BadValue) on an overflow value.
  std::int64_t to_int() const;
  double to_double() const;  // for charts and display scaling only, never for stored values
  bool is_zero() const { return !overflow_ && units_ == 0; }

  // Text with exactly `decimals` places, rounded half up, no padding ("6.00", "-0.50", "12").
  std::string to_string(int decimals) const;
  // Text with the value's own scale.
  std::string to_string() const { return to_string(scale_); }
  // Right-aligned in `width` bytes with `decimals` places; asterisks when it does not fit. This
  // is how a value is written into an N field.
  std::string to_field(int width, int decimals) const;

  Decimal operator-() const;
  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  Decimal& operator+=(const Decimal& b) { return *this = *this + b; }
  Decimal& operator-=(const Decimal& b) { return *this = *this - b; }
  // Overflow values compare equal to each other and above every number.
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
  friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

 private:
  std::int64_t units_ = 0;
  int scale_ = 0;
  bool overflow_ = false;
};

}  // namespace xbase
