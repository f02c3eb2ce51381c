/*
 * Pins down the byte-level rules for CP949 text and for numbers turned into fixed-width text. Each
 * test runs its calls against literal expected results, mostly from a table of cases, and no state
 * passes between tests beyond one constant sample string. Cuts and pads count bytes, so a two-byte
 * syllable may be split; the field and display tests show the two ways such a half is dealt with.
 * Numbers that cannot fit their width come out as asterisks, never as truncated digits.
 */
#include <gtest/gtest.h>

#include <string>

#include "xbase/codepage.h"
#include "xbase/text.h"

namespace {

using xbase::Decimal;

// Text that does not parse becomes the overflow value, so a mistyped number prints as asterisks
// instead of reading an empty optional.
Decimal D(const char* text) { return Decimal::parse(text).value_or(Decimal::overflow()); }

// "레미콘" in CP949: three syllables, six bytes.
const std::string kRemicon = "\xB7\xB9\xB9\xCC\xC4\xDC";

// Positions in substr start at 1, so start 0 gives an empty string, as does a start past the end.
// When text is too long, pad keeps its left end and padl its right: "abcdef" at width 4 gives
// "abcd" and "cdef".
TEST(TextCut, CountsBytes) {
  struct Case {
    std::string got;
    std::string expected;
  } cases[] = {
      {xbase::left("abcdef", 3), "abc"},
      {xbase::left("abc", 10), "abc"},
      {xbase::left("abc", 0), ""},
      {xbase::left("abc", -2), ""},
      {xbase::right("abcdef", 2), "ef"},
      {xbase::right("abc", 10), "abc"},
      {xbase::right("abc", 0), ""},
      {xbase::substr("abcdef", 2, 3), "bcd"},
      {xbase::substr("abcdef", 4), "def"},
      {xbase::substr("abcdef", 6, 5), "f"},
      {xbase::substr("abcdef", 7), ""},
      {xbase::substr("abcdef", 0, 2), ""},
      {xbase::substr("abcdef", 2, 0), ""},
      {xbase::pad("ab", 4), "ab  "},
      {xbase::pad("abcdef", 4), "abcd"},
      {xbase::pad("ab", 0), ""},
      {xbase::padl("ab", 4), "  ab"},
      {xbase::padl("abcdef", 4), "cdef"},
      {xbase::left(kRemicon, 4), "\xB7\xB9\xB9\xCC"},
      {xbase::substr(kRemicon, 3, 2), "\xB9\xCC"},
      {xbase::pad(kRemicon, 8), kRemicon + "  "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// A field's text ends at a whole character: what does not fit whole gives way to blanks, and
// half a character left by an earlier byte cut becomes a blank.
TEST(TextCut, FieldTextsEndAtAWholeCharacter) {
  // In the row with "1", the three-byte cut leaves B7 B9 B9. The last B9 cannot pair with "1", so
  // it alone turns blank, "1" stays, and two more blanks fill the six bytes.
  struct Case {
    std::string got;
    std::string expected;
  } cases[] = {
      {xbase::pad_field("ab", 4), "ab  "},
      {xbase::pad_field("abcdef", 4), "abcd"},
      {xbase::pad_field(kRemicon, 6), kRemicon},
      {xbase::pad_field(kRemicon, 5), kRemicon.substr(0, 4) + " "},
      {xbase::pad_field(kRemicon, 1), " "},
      {xbase::pad_field("A" + kRemicon, 2), "A "},
      {xbase::pad_field(xbase::left(kRemicon, 3) + "1", 6), kRemicon.substr(0, 2) + " 1  "},
      {xbase::pad_field(xbase::left(kRemicon, 3), 3), kRemicon.substr(0, 2) + " "},
      {xbase::pad_field(kRemicon, 0), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// A Korean character counts two, and a cut may leave half of one; display repairs it.
TEST(TextCut, HangulCutsShowAsQuestionMarks) {
  // The cut is in CP949 and the shown text in UTF-8. Plain pad leaves the half syllable in place,
  // unlike pad_field. The 9-byte cut takes four syllables and the one-byte parenthesis, so it ends
  // on a boundary and shows no question mark.
  struct Case {
    std::string cut;
    const char* shown;
  } cases[] = {
      {xbase::left(kRemicon, 3), "레?"},
      {xbase::left(kRemicon, 5), "레미?"},
      {xbase::pad(kRemicon, 5), "레미?"},
      {xbase::left(xbase::cp949("대한건설(주)"), 9), "대한건설("},
      {xbase::left(xbase::cp949("A레미콘"), 2), "A?"},
  };
  for (const Case& c : cases) EXPECT_EQ(xbase::utf8(c.cut), c.shown);
}

// A tab is not a blank here: it survives at both ends.
TEST(TextTrim, BlanksOnly) {
  struct Case {
    const char* in;
    const char* both;
    const char* right;
    const char* left;
  } cases[] = {
      {"  ab c  ", "ab c", "  ab c", "ab c  "},
      {"", "", "", ""},
      {"    ", "", "", ""},
      {"x", "x", "x", "x"},
      {"\tx\t", "\tx\t", "\tx\t", "\tx\t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xbase::trim(c.in), c.both) << c.in;
    EXPECT_EQ(xbase::rtrim(c.in), c.right) << c.in;
    EXPECT_EQ(xbase::ltrim(c.in), c.left) << c.in;
  }
}

TEST(TextMisc, ReplicateAndUpper) {
  EXPECT_EQ(xbase::replicate("-=", 3), "-=-=-=");
  EXPECT_EQ(xbase::replicate("x", 0), "");
  EXPECT_EQ(xbase::replicate("x", -1), "");
  EXPECT_EQ(xbase::upper("abc XyZ 12!"), "ABC XYZ 12!");
  // "똠" is 0x8C 0x63: its trail byte is 'c' and must stay lower case.
  const std::string ttom = xbase::cp949("똠a");
  // The check on upper below means something only if the conversion gave exactly these bytes,
  // hence the assert. The literal is split because "a" is a hex digit and would otherwise be read
  // as part of the \x63 escape.
  ASSERT_EQ(ttom,
            "\x8C\x63"
            "a");
  EXPECT_EQ(xbase::upper(ttom),
            "\x8C\x63"
            "A");
  EXPECT_EQ(xbase::upper(kRemicon + "z"), kRemicon + "Z");
}

// Halves round away from zero. Decimals are dropped one at a time until the number fits: 99.96 at
// width 4 is too long with two, becomes 100.0 with one, still five characters, and ends as " 100".
// Asterisks appear only when the whole part does not fit either.
TEST(TextNumbers, StrOfDecimal) {
  struct Case {
    const char* value;
    int width;
    int decimals;
    const char* expected;
  } cases[] = {
      {"12.5", 7, 2, "  12.50"},
      {"2.345", 5, 2, " 2.35"},
      {"-2.345", 6, 2, " -2.35"},
      {"0", 5, 1, "  0.0"},
      {"12.5", 10, 0, "        13"},
      {"1234.56", 6, 2, "1234.6"},  // fewer decimals before asterisks
      {"1234.56", 5, 2, " 1235"},
      {"99.96", 4, 2, " 100"},
      {"123456", 5, 0, "*****"},
      {"-1234", 4, 0, "****"},
      {"1", 0, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xbase::str(D(c.value), c.width, c.decimals), c.expected) << c.value;
  }
  EXPECT_EQ(xbase::str(Decimal::overflow(), 4, 1), "****");
  // Without further arguments the width is 10 and there are no decimals.
  EXPECT_EQ(xbase::str(D("5")), "         5");
}

TEST(TextNumbers, StrOfInteger) {
  struct Case {
    long long value;
    int width;
    const char* expected;
  } cases[] = {
      {999, 3, "999"}, {1000, 3, "***"}, {-12, 3, "-12"}, {-123, 3, "***"},
      {7, 2, " 7"},    {0, 1, "0"},      {5, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(xbase::str(c.value, c.width), c.expected) << c.value;
  EXPECT_EQ(xbase::str(42LL), "        42");
}

// The picture's length is the width of the result, and the digits after its point set the
// decimals. A comma with no digit before it gives up its place, which the sign may use: -123 fits
// "9,999", but -1234 would need six characters. Rounding comes before the fit, so 99.995 becomes
// 100.00 and overflows "99.99", while -0.004 rounds to zero and loses its sign.
TEST(TextNumbers, Transform) {
  struct Case {
    const char* value;
    const char* picture;
    const char* expected;
  } cases[] = {
      {"1234.56", "9,999.9", "1,234.6"},
      {"5", "9,999.9", "    5.0"},
      {"-5", "9,999.9", "   -5.0"},
      {"999.96", "9,999.9", "1,000.0"},
      {"12345", "9,999.9", "*******"},
      {"-123", "9,999", " -123"},
      {"-1234", "9,999", "*****"},
      {"-999", "999", "***"},
      {"0.5", "999.99", "  0.50"},
      {"0", "999", "  0"},
      {"99.995", "99.99", "*****"},
      {"0.5", ".99", ".50"},
      {"1.5", ".99", "***"},
      {"-0.004", "9.99", "0.00"},
      {"1234567.891", "9,999,999.99", "1,234,567.89"},
      {"12", "99,999", "    12"},
      {"2.345", "9.99", "2.35"},
      {"-2.345", "99.99", "-2.35"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xbase::transform(D(c.value), c.picture), c.expected) << c.value << " " << c.picture;
  }
  EXPECT_EQ(xbase::transform(Decimal::overflow(), "9,999.9"), "*******");
}

// Reading skips leading blanks, takes a sign and digits with at most one point, and stops at the
// first character that does not belong. A sign must touch its number, so "- 5" is 0.
TEST(TextNumbers, Val) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"  12.5abc", "12.5"}, {"-3", "-3"},    {"+.5", "0.5"},   {"abc", "0"}, {"", "0"},
      {"   ", "0"},          {"1,234", "1"},  {"1.2.3", "1.2"}, {"- 5", "0"}, {"  -0.50", "-0.50"},
      {"007", "7"},          {"12 34", "12"}, {"-", "0"},       {".", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(xbase::val(c.text).to_string(), c.expected) << c.text;
  EXPECT_TRUE(xbase::val("99999999999999999999").is_overflow());
}

// The two sides of xb_eq are not interchangeable: the first must begin with the second, trailing
// blanks included. query_eq holds when either one begins with the other, so "AB" against "ABC"
// fails the first and passes the second.
TEST(TextCompare, PrefixRule) {
  struct Case {
    std::string a;
    std::string b;
    bool eq;
    bool query;
  } cases[] = {
      {"ABC", "AB", true, true},
      {"AB", "ABC", false, true},
      {"ABC", "", true, true},
      {"", "ABC", false, true},
      {"ABC", "ABC", true, true},
      {"ABC", "ABD", false, false},
      {"AB ", "AB", true, true},
      {"AB", "AB ", false, true},
      {"abc", "ABC", false, false},
      {kRemicon, "\xB7\xB9", true, true},  // "레미콘" begins with "레"
      {kRemicon, "\xB7", true, true},      // half a syllable is still a byte prefix
      {"\xB7\xB9", kRemicon, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xbase::xb_eq(c.a, c.b), c.eq) << c.a << " = " << c.b;
    EXPECT_EQ(xbase::query_eq(c.a, c.b), c.query) << c.a << " = " << c.b;
  }
}

}  // namespace
