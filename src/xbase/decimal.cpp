#include "xbase/decimal.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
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

// Fields of up to eight bytes (nearly every N field of the plant's tables) in the form the
// tables store them, right-aligned digits with at most one point, are read as one 64-bit word:
// every byte is classified at once and the digits combined without a branch that depends on the
// number's length, which a loop over the bytes mispredicts all the time. Anything else (a sign,
// asterisks, a number not right-aligned) takes the loop.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

// 0x80 in every byte of x that is zero, and nothing elsewhere (no borrow runs between bytes).
constexpr std::uint64_t zero_bytes(std::uint64_t x) {
  return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh;
}

// The n (1 to 8) bytes at p in the high end of a word, the last byte highest, NULs in front.
// Fixed-size loads only: a copy of n bytes into a word read whole would stall on every field.
std::uint64_t load_word(const char* p, std::size_t n) {
  std::uint64_t x;
  if (n >= 4) {
    std::uint32_t a;
    std::uint32_t b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);  // overlaps a when n < 8: the same bytes, so OR keeps them
    x = std::uint64_t(a) | std::uint64_t(b) << (8 * (n - 4));
  } else {
    const auto at = [p](std::size_t i) { return std::uint64_t(static_cast<unsigned char>(p[i])); };
    x = at(0) | at(n / 2) << (8 * (n / 2)) | at(n - 1) << (8 * (n - 1));
  }
  return x << (8 * (8 - n));
}

// Units and scale of a right-aligned plain number, or false.
bool read_word(const char* p, std::size_t n, std::int64_t& units, int& scale) {
  const std::uint64_t x = load_word(p, n);
  const std::uint64_t v = x ^ (kOnes * '0');  // digits become their value
  const std::uint64_t not_digit = (((v & ~kHigh) + kOnes * 0x76) | v) & kHigh;
  const std::uint64_t blank = zero_bytes(x & (kOnes * 0xDF));  // blanks and NULs
  const std::uint64_t point = zero_bytes(x ^ (kOnes * '.'));
  const std::uint64_t blank_bytes = (blank >> 7) * 0xFF;
  // Blanks only in front, one point at most, the last byte a digit, nothing else.
  if (not_digit != (blank | point) || (blank_bytes & (blank_bytes + 1)) != 0 ||
      (point & (point - 1)) != 0 || (not_digit >> 63) != 0) {
    return false;
  }
  std::uint64_t d = v & ~((not_digit >> 7) * 0xFF);
  scale = 0;
  if (point != 0) {
    // Close the gap of the point: the digits in front of it move up one byte.
    const int at = std::countr_zero(point) >> 3;
    const std::uint64_t before = (1ull << (8 * at)) - 1;
    d = (d & ~before) | ((d & before) << 8);
    scale = 7 - at;
  }
  d = (d * 2561) >> 8;  // pairs of digits
  d = ((d & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  d = ((d & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
  units = static_cast<std::int64_t>(d & 0xFFFFFFFFull);
  return true;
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

namespace {

// A stored field in one pass over its bytes: every form the word reader does not take. What
// this pass cannot take exactly (more than 18 digits, more than kMaxScale places) goes through
// the full parser. Kept out of line so the word reader's caller stays small.
[[gnu::noinline]] Decimal parse_field_bytes(std::string_view text) {
  const char* b = text.data();
  const char* e = b + text.size();
  while (b < e && is_blank_byte(*b)) ++b;
  if (b == e) return Decimal();
  while (is_blank_byte(e[-1])) --e;  // stops at *b at the latest
  const char* p = b;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::uint64_t units = 0;  // unsigned: past 18 digits it may wrap, and is then not used
  int digits = 0;
  int scale = 0;
  bool seen_point = false;
  for (; p < e; ++p) {
    const unsigned d = static_cast<unsigned>(*p - '0');
    if (d < 10) {
      units = units * 10 + d;
      ++digits;
      scale += seen_point;
    } else if (*p == '.' && !seen_point) {
      seen_point = true;
    } else {
      return Decimal::overflow();  // asterisks (a value that did not fit), inner blanks, garbage
    }
  }
  if (digits == 0) return Decimal::overflow();
  if (digits > 18 || scale > Decimal::kMaxScale) {
    std::optional<Decimal> d = Decimal::parse(std::string_view(b, std::size_t(e - b)));
    return d ? *d : Decimal::overflow();
  }
  const auto magnitude = static_cast<std::int64_t>(units);
  return Decimal::from_units(negative ? -magnitude : magnitude, scale);
}

}  // namespace

Decimal Decimal::parse_field(std::string_view text) {
  // Other writers pad N fields with NULs as well as blanks.
  if constexpr (std::endian::native == std::endian::little) {
    Decimal d;
    if (text.size() - 1 < 8 && read_word(text.data(), text.size(), d.units_, d.scale_)) return d;
  }
  return parse_field_bytes(text);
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
