#pragma once
// CP949 (the tables' Korean code page) <-> UTF-8, through glibc iconv. Stored text is CP949 bytes;
// conversion happens only at the boundaries (forms, ODBC, logs shown on screen).
#include <string>
#include <string_view>

namespace xbase {

struct Conversion {
  std::string text;
  int replaced = 0;  // characters that could not be mapped and became "?"
};

// UTF-8 to CP949; characters CP949 lacks become "?" (counted in `replaced`). Invalid UTF-8 bytes
// become "?" too.
Conversion to_cp949(std::string_view utf8);
// CP949 to UTF-8; a lead byte without its trail byte (a cut in the middle of a Hangul syllable) and
// any invalid sequence become "?", so the result is always valid UTF-8.
Conversion from_cp949(std::string_view cp949);

// Shorthands that drop the count.
std::string cp949(std::string_view utf8);
std::string utf8(std::string_view cp949);

// True when byte i of a CP949 text is the lead byte of a double-byte character.
bool is_lead_byte(unsigned char c);
// True when c may follow a lead byte (UHC's letters, then the KS X 1001 range).
bool is_trail_byte(unsigned char c);

}  // namespace xbase
