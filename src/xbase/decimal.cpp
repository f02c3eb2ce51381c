#include "xbase/decimal.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "xbase/error.h"

namespace xbase {

namespace {

__extension__ typedef __int128 Wide;

constexpr std::int64_t kPow10[] = {1,      10,      100,      1000,      10000,
                                   100000, 1000000, 10000000, 100000000, 1000000000};

bool fits(Wide v) {
  return v >= std::numeric_limits<std::int64_t>::min() &&
         v <= std::numeric_limits<std::int64_t>::max();
}

// Divides by 10^drop, rounding half up away from zero (so -2.345 goes to -2.35, not -2.34).
Wide drop_digits(Wide v, int drop) {
  if (drop <= 0) return v;
  Wide p = 1;
  for (int i = 0; i < drop; ++i) p *= 10;
  Wide q = v / p;
  Wide r = v % p;
  if (r < 0) r = -r;
  if (r * 2 >= p) q += (v < 0) ? -1 : 1;
  return q;
}

bool is_blank_byte(char c) { return c == ' ' || c == '\0'; }

// The number syntax shared by parse() and val(): optional sign, digits, at most one point and
// more digits. Reads from `pos` and leaves it after the last byte that belongs to the number.
// Fraction digits past kMaxScale are rounded away; a whole part past int64 gives overflow.
struct Scanned {
  bool any_digit = false;
  bool overflow = false;
  Decimal value;
};

Scanned scan_number(std::string_view s, std::size_t& pos) {
  Scanned out;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    negative = s[pos] == '-';
    ++pos;
  }
  Wide units = 0;
  int scale = 0;
  bool seen_point = false;
  bool too_big = false;
  int round_digit = -1;  // the first fraction digit past kMaxScale
  for (; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    out.any_digit = true;
    int d = c - '0';
    if (seen_point && scale == Decimal::kMaxScale) {
      if (round_digit < 0) round_digit = d;
      continue;
    }
    if (!too_big) {
      units = units * 10 + d;
      // One past the largest positive value still fits once negated.
      if (units > static_cast<Wide>(std::numeric_limits<std::int64_t>::max()) + 1) too_big = true;
    }
    if (seen_point) ++scale;
  }
  if (round_digit >= 5) units += 1;
  if (negative) units = -units;
  if (too_big || !fits(units)) {
    out.overflow = true;
    out.value = Decimal::overflow();
  } else {
    out.value = Decimal::from_units(static_cast<std::int64_t>(units), scale);
  }
  return out;
}

}  // namespace

Decimal Decimal::from_units(std::int64_t units, int scale) {
  Decimal d;
  if (scale < 0) {
    Wide v = units;
    for (int i = 0; i < -scale && fits(v); ++i) v *= 10;
    if (!fits(v)) return overflow();
    d.units_ = static_cast<std::int64_t>(v);
    d.scale_ = 0;
  } else if (scale > kMaxScale) {
    d.units_ = static_cast<std::int64_t>(drop_digits(units, scale - kMaxScale));
    d.scale_ = kMaxScale;
  } else {
    d.units_ = units;
    d.scale_ = scale;
  }
  return d;
}

Decimal Decimal::overflow() {
  Decimal d;
  d.overflow_ = true;
  return d;
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  std::string_view core = text.substr(b, e - b);
  if (core.empty()) return Decimal();
  std::size_t pos = 0;
  Scanned s = scan_number(core, pos);
  if (!s.any_digit || pos != core.size()) return std::nullopt;
  return s.value;
}

Decimal Decimal::parse_field(std::string_view text) {
  // Other writers pad N fields with NULs as well as blanks.
  if (std::all_of(text.begin(), text.end(), is_blank_byte)) return Decimal();
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && is_blank_byte(text[b])) ++b;
  while (e > b && is_blank_byte(text[e - 1])) --e;
  std::optional<Decimal> d = parse(text.substr(b, e - b));
  return d ? *d : overflow();
}

Decimal Decimal::rounded(int decimals) const {
  if (overflow_) return *this;
  decimals = std::clamp(decimals, 0, kMaxScale);
  if (decimals >= scale_) {
    Wide v = static_cast<Wide>(units_) * kPow10[decimals - scale_];
    if (!fits(v)) return overflow();
    return from_units(static_cast<std::int64_t>(v), decimals);
  }
  return from_units(static_cast<std::int64_t>(drop_digits(units_, scale_ - decimals)), decimals);
}

std::int64_t Decimal::to_int() const {
  if (overflow_) throw Error(Error::Kind::BadValue, "number too large (overflow value)");
  return units_ / kPow10[scale_];
}

double Decimal::to_double() const {
  if (overflow_) return std::numeric_limits<double>::infinity();
  return static_cast<double>(units_) / static_cast<double>(kPow10[scale_]);
}

std::string Decimal::to_string(int decimals) const {
  if (overflow_) return "*";
  decimals = std::clamp(decimals, 0, kMaxScale);
  // More places than the value has are plain zeros; no need to scale (which could overflow).
  int extra = decimals > scale_ ? decimals - scale_ : 0;
  Wide v = drop_digits(units_, scale_ - (decimals - extra));
  int places = decimals - extra;
  bool negative = v < 0;
  Wide mag = negative ? -v : v;
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(mag % 10)));
    mag /= 10;
  } while (mag != 0);
  while (static_cast<int>(digits.size()) < places + 1) digits.push_back('0');
  std::reverse(digits.begin(), digits.end());
  std::string out;
  if (negative) out.push_back('-');
  out.append(digits, 0, digits.size() - places);
  if (decimals > 0) {
    out.push_back('.');
    out.append(digits, digits.size() - places, places);
    out.append(extra, '0');
  }
  return out;
}

std::string Decimal::to_field(int width, int decimals) const {
  if (width <= 0) return {};
  std::string s = to_string(decimals);
  if (overflow_ || static_cast<int>(s.size()) > width) return std::string(width, '*');
  return std::string(width - s.size(), ' ') + s;
}

Decimal Decimal::operator-() const {
  if (overflow_ || units_ == std::numeric_limits<std::int64_t>::min()) return overflow();
  return from_units(-units_, scale_);
}

namespace {

// Both operands at the larger scale, or nullopt-like overflow when scaling does not fit.
bool align(const Decimal& a, const Decimal& b, Wide& ua, Wide& ub, int& scale) {
  if (a.is_overflow() || b.is_overflow()) return false;
  scale = std::max(a.scale(), b.scale());
  ua = static_cast<Wide>(a.units()) * kPow10[scale - a.scale()];
  ub = static_cast<Wide>(b.units()) * kPow10[scale - b.scale()];
  return true;
}

Decimal checked(Wide v, int scale) {
  if (!fits(v)) return Decimal::overflow();
  return Decimal::from_units(static_cast<std::int64_t>(v), scale);
}

}  // namespace

Decimal operator+(const Decimal& a, const Decimal& b) {
  Wide ua, ub;
  int scale;
  if (!align(a, b, ua, ub, scale)) return Decimal::overflow();
  return checked(ua + ub, scale);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
  Wide ua, ub;
  int scale;
  if (!align(a, b, ua, ub, scale)) return Decimal::overflow();
  return checked(ua - ub, scale);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
  if (a.is_overflow() || b.is_overflow()) return Decimal::overflow();
  Wide p = static_cast<Wide>(a.units()) * b.units();  // |p| < 2^126, no wrap
  int scale = a.scale() + b.scale();
  if (scale > Decimal::kMaxScale) {
    p = drop_digits(p, scale - Decimal::kMaxScale);
    scale = Decimal::kMaxScale;
  }
  return checked(p, scale);
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  if (a.is_overflow() || b.is_overflow()) {
    return static_cast<int>(a.is_overflow()) <=> static_cast<int>(b.is_overflow());
  }
  Wide ua, ub;
  int scale;
  align(a, b, ua, ub, scale);
  return ua <=> ub;
}

}  // namespace xbase
