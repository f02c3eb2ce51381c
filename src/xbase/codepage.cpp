#include "xbase/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "xbase/error.h"

namespace xbase {

namespace {

// One pair of descriptors per thread: opening one costs far more than converting a field, and an
// iconv_t must not be used by two threads at once.
class Converters {
 public:
  Converters() = default;
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;
  ~Converters() {
    if (to_cp949_ != kNone) iconv_close(to_cp949_);
    if (from_cp949_ != kNone) iconv_close(from_cp949_);
  }

  iconv_t to_cp949() { return get(to_cp949_, "CP949", "UTF-8"); }
  iconv_t from_cp949() { return get(from_cp949_, "UTF-8", "CP949"); }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

  static iconv_t get(iconv_t& cd, const char* to, const char* from) {
    if (cd == kNone) {
      cd = iconv_open(to, from);
      if (cd == kNone) {
        throw Error(Error::Kind::Io, std::string("iconv cannot convert ") + from + " to " + to +
                                         " (glibc gconv modules missing?)");
      }
    }
    // Drop any shift state left by an earlier, interrupted conversion.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
  }

  iconv_t to_cp949_ = kNone;
  iconv_t from_cp949_ = kNone;
};

Converters& converters() {
  thread_local Converters c;
  return c;
}

// Length of the well-formed UTF-8 sequence at s[0], or 0 when it is not one (stray continuation
// byte, overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t utf8_sequence(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;
    if (c == 0xF4 && b(1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

// Whether t can follow lead byte l in CP949 (KS X 1001 plus the UHC extension).
bool is_trail_byte(unsigned char l, unsigned char t) {
  bool letter = (t >= 0x41 && t <= 0x5A) || (t >= 0x61 && t <= 0x7A);
  if (l >= 0x81 && l <= 0xC6) return letter || (t >= 0x81 && t <= 0xFE);
  if (l >= 0xC7 && l <= 0xFE) return t >= 0xA1 && t <= 0xFE;
  return false;
}

// Bytes to skip (each skip is one "?") when iconv refuses the input at s[0].
using SkipRule = std::size_t (*)(std::string_view);

std::size_t skip_utf8(std::string_view s) {
  // A well-formed character CP949 lacks goes as a whole. A broken one goes as its lead byte with
  // the continuation bytes that follow it (as many as the lead announces), so a character cut off
  // gives one "?" and a stray continuation byte one "?" each.
  std::size_t n = utf8_sequence(s);
  if (n != 0) return n;
  auto c = static_cast<unsigned char>(s[0]);
  std::size_t expected = (c >= 0xC2 && c <= 0xDF)   ? 2
                         : (c >= 0xE0 && c <= 0xEF) ? 3
                         : (c >= 0xF0 && c <= 0xF4) ? 4
                                                    : 1;
  n = 1;
  while (n < expected && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  return n;
}

std::size_t skip_cp949(std::string_view s) {
  auto l = static_cast<unsigned char>(s[0]);
  if (s.size() >= 2 && is_trail_byte(l, static_cast<unsigned char>(s[1]))) return 2;
  return 1;
}

Conversion convert(iconv_t cd, std::string_view in, std::size_t out_factor, SkipRule skip) {
  Conversion result;
  std::string& out = result.text;
  out.resize(in.size() * out_factor / 2 + 8);
  std::size_t used = 0;
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  while (src_left > 0) {
    char* dst = out.data() + used;
    std::size_t dst_left = out.size() - used;
    std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    used = out.size() - dst_left;
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2 + 8);
      continue;
    }
    if (errno != EILSEQ && errno != EINVAL) {
      throw Error(Error::Kind::Io, "character conversion failed");
    }
    // EILSEQ: an invalid or unmappable sequence; EINVAL: a sequence cut off at the end.
    std::size_t n = std::min(skip(std::string_view(src, src_left)), src_left);
    src += n;
    src_left -= n;
    if (used + 1 > out.size()) out.resize(out.size() * 2 + 8);
    out[used++] = '?';
    ++result.replaced;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
  return result;
}

}  // namespace

// UTF-8 never gets longer in CP949 (two bytes for a three-byte Hangul syllable, two for a two-byte
// character); CP949 grows by at most half (two bytes become three).
Conversion to_cp949(std::string_view utf8) {
  return convert(converters().to_cp949(), utf8, 2, skip_utf8);
}

Conversion from_cp949(std::string_view cp949) {
  return convert(converters().from_cp949(), cp949, 3, skip_cp949);
}

std::string cp949(std::string_view utf8) { return to_cp949(utf8).text; }

std::string utf8(std::string_view cp949) { return from_cp949(cp949).text; }

bool is_lead_byte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

bool is_trail_byte(unsigned char c) {
  return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0x81 && c <= 0xFE);
}

}  // namespace xbase
