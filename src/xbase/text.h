#pragma once
// Text helpers of the system. They count CP949 bytes (a Hangul syllable is two bytes, and a cut may
// split one, exactly as the stored files expect). Conversion to UTF-8 for display repairs a split.
#include <string>
#include <string_view>

#include "xbase/decimal.h"

namespace xbase {

std::string left(std::string_view s, int n);                    // first n bytes (n <= 0 gives "")
std::string right(std::string_view s, int n);                   // last n bytes
std::string substr(std::string_view s, int start, int n = -1);  // 1-based start; n < 0: to end
std::string pad(std::string_view s, int width);                 // cut or blank-padded on the right
// A text as a character field stores it: cut at a whole CP949 character and blank-padded to the
// width, so every other reader decodes the field. Half a character (a lead byte without its trail
// byte, left by an earlier byte cut) becomes a blank.
std::string pad_field(std::string_view s, int width);
// The same appended to `out`, for row builders that fill a record in place.
void append_field(std::string& out, std::string_view s, int width);
std::string padl(std::string_view s, int width);  // cut (keeps the right end) or padded left
std::string trim(std::string_view s);             // blanks off both ends
std::string rtrim(std::string_view s);
std::string ltrim(std::string_view s);
std::string replicate(std::string_view s, int n);
std::string upper(std::string_view s);  // ASCII letters only

// STR(n, width, decimals): right-aligned, rounded half up; when only the whole part fits, fewer
// decimals are shown (down to none); asterisks when the whole part does not fit.
std::string str(const Decimal& n, int width = 10, int decimals = 0);
std::string str(long long n, int width = 10);
// TRANSFORM with a picture of 9s, commas and a point ("9,999.9", "999", "99.99"): digits fill the
// 9s right-aligned, commas appear only between digits, a minus takes a leading position;
// asterisks over the whole picture when it does not fit.
std::string transform(const Decimal& n, std::string_view picture);
// VAL: leading blanks skipped, then an optional sign, digits and one point; stops at the first
// other byte; no digits gives 0.
Decimal val(std::string_view s);

// The system's "=" on texts: true when b is a prefix of a (so every text equals "").
bool xb_eq(std::string_view a, std::string_view b);
// The comparison of queries: equal as far as the shorter text reaches.
bool query_eq(std::string_view a, std::string_view b);

}  // namespace xbase
