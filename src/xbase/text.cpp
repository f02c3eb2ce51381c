#include "xbase/text.h"

#include <algorithm>
#include <string>

#include "xbase/codepage.h"

namespace xbase {

namespace {

int size_of(std::string_view s) { return static_cast<int>(s.size()); }

std::string align_right(const std::string& s, int width) {
  if (size_of(s) > width) return std::string(width, '*');
  return std::string(width - s.size(), ' ') + s;
}

bool is_digit_position(char p) { return p == '9' || p == '#'; }

}  // namespace

std::string left(std::string_view s, int n) {
  if (n <= 0) return {};
  return std::string(s.substr(0, static_cast<std::size_t>(n)));
}

std::string right(std::string_view s, int n) {
  if (n <= 0) return {};
  if (n >= size_of(s)) return std::string(s);
  return std::string(s.substr(s.size() - n));
}

// A start before the first byte gives "" like a start past the end: a position computed as 0 is a
// caller's mistake, and quietly reading from 1 would hide it.
std::string substr(std::string_view s, int start, int n) {
  if (start < 1 || start > size_of(s) || n == 0) return {};
  std::string_view rest = s.substr(static_cast<std::size_t>(start - 1));
  if (n < 0) return std::string(rest);
  return std::string(rest.substr(0, static_cast<std::size_t>(n)));
}

std::string pad(std::string_view s, int width) {
  if (width <= 0) return {};
  std::string out(s.substr(0, static_cast<std::size_t>(width)));
  out.append(width - out.size(), ' ');
  return out;
}

void append_field(std::string& out, std::string_view s, int width) {
  if (width <= 0) return;
  const std::size_t w = static_cast<std::size_t>(width), start = out.size();
  std::size_t used = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (c >= 0x80 && is_lead_byte(c)) {
      if (i + 1 < s.size() && is_trail_byte(static_cast<unsigned char>(s[i + 1]))) {
        n = 2;
      } else {
        if (used + 1 > w) break;
        out.push_back(' ');
        ++used;
        ++i;
        continue;
      }
    }
    if (used + n > w) break;
    out.append(s.data() + i, n);
    used += n;
    i += n;
  }
  out.append(w - (out.size() - start), ' ');
}

std::string pad_field(std::string_view s, int width) {
  std::string out;
  if (width > 0) out.reserve(static_cast<std::size_t>(width));
  append_field(out, s, width);
  return out;
}

std::string padl(std::string_view s, int width) {
  if (width <= 0) return {};
  if (size_of(s) >= width) return std::string(s.substr(s.size() - width));
  return std::string(width - s.size(), ' ') + std::string(s);
}

std::string trim(std::string_view s) { return ltrim(rtrim(s)); }

std::string rtrim(std::string_view s) {
  std::size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string ltrim(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string replicate(std::string_view s, int n) {
  std::string out;
  if (n <= 0) return out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out.append(s);
  return out;
}

// The trail byte of a CP949 character may be an ASCII letter (the UHC extension), so double-byte
// characters are stepped over whole.
std::string upper(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (is_lead_byte(c)) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

// Like xBase STR: when the whole part fits but the decimals do not, fewer decimals are shown (down
// to none); only a whole part too wide gives asterisks.
std::string str(const Decimal& n, int width, int decimals) {
  if (width <= 0) return {};
  if (n.is_overflow()) return std::string(width, '*');
  for (int d = std::clamp(decimals, 0, Decimal::kMaxScale); d >= 0; --d) {
    std::string s = n.to_string(d);
    if (size_of(s) <= width) return align_right(s, width);
  }
  return std::string(width, '*');
}

std::string str(long long n, int width) {
  if (width <= 0) return {};
  return align_right(std::to_string(n), width);
}

// Digit positions (9 or #) take the digits right-aligned; a comma (or any other literal before
// the point) shows only with a digit to its left, else a blank. The whole part shows at least its
// units digit when the picture has a place for it ("  0.50" for 0.5 in "999.99"). A minus takes
// the position just left of the first digit; no room for the digits or the minus gives asterisks
// over the whole picture, as does an overflow value.
std::string transform(const Decimal& n, std::string_view picture) {
  if (picture.empty()) return n.to_string();
  const std::string stars(picture.size(), '*');
  if (n.is_overflow()) return stars;

  std::size_t point = picture.find('.');
  std::string_view whole_pic = picture.substr(0, point);
  std::string_view frac_pic =
      point == std::string_view::npos ? std::string_view() : picture.substr(point + 1);
  int decimals =
      static_cast<int>(std::count_if(frac_pic.begin(), frac_pic.end(), is_digit_position));
  if (decimals > Decimal::kMaxScale) decimals = Decimal::kMaxScale;

  std::string text = n.to_string(decimals);
  const bool negative = text.front() == '-';
  if (negative) text.erase(0, 1);
  std::size_t dot = text.find('.');
  std::string whole = text.substr(0, dot);
  std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  if (whole == "0" && std::none_of(whole_pic.begin(), whole_pic.end(), is_digit_position)) {
    whole.clear();
  }

  std::string out(whole_pic);
  int next = size_of(whole) - 1;  // next digit to place, from the right
  bool sign_pending = negative;
  for (int i = size_of(whole_pic) - 1; i >= 0; --i) {
    char p = whole_pic[i];
    if (next >= 0) {
      out[i] = is_digit_position(p) ? whole[next--] : p;
    } else if (sign_pending) {
      out[i] = '-';
      sign_pending = false;
    } else {
      out[i] = ' ';
    }
  }
  if (next >= 0 || sign_pending) return stars;

  if (point != std::string_view::npos) {
    out.push_back('.');
    std::size_t f = 0;
    for (char p : frac_pic) {
      if (!is_digit_position(p)) {
        out.push_back(p);
      } else {
        out.push_back(f < frac.size() ? frac[f++] : '0');  // places past kMaxScale
      }
    }
  }
  return out;
}

Decimal val(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return Decimal();
  std::size_t e = b;
  if (s[e] == '+' || s[e] == '-') ++e;
  bool point = false;
  for (; e < s.size(); ++e) {
    if (s[e] == '.' && !point) {
      point = true;
    } else if (s[e] < '0' || s[e] > '9') {
      break;
    }
  }
  // The prefix is well formed by construction, so parse() fails only when it holds no digit.
  return Decimal::parse(s.substr(b, e - b)).value_or(Decimal());
}

bool xb_eq(std::string_view a, std::string_view b) { return a.starts_with(b); }

bool query_eq(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  return a.substr(0, n) == b.substr(0, n);
}

}  // namespace xbase
