/*
 * Pins down how decimal numbers are parsed, rounded, computed with, compared and written as
 * fixed-width fields. Most checks turn text into a number with D(), apply one operation and
 * compare the result through raw(), so a wrong scale fails even when the value is right. Overflow
 * is treated as a value that travels through later operations, not as an error at the point where
 * it arises. The tests share only constants and helpers, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "xbase/decimal.h"
#include "xbase/error.h"

namespace {

using xbase::Decimal;

// Both ends of the unit range, used to find the exact step at which a result turns into overflow.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A failed parse is recorded as a test failure but does not stop the test; returning overflow
// avoids reading an empty optional.
Decimal D(const char* text) {
  std::optional<Decimal> d = Decimal::parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(Decimal::overflow());
}

// Units and scale together, so a test sees "6.00" apart from "6".
std::string raw(const Decimal& d) {
  if (d.is_overflow()) return "overflow";
  return std::to_string(d.units()) + "e-" + std::to_string(d.scale());
}

// The scale is the number of digits written after the point, so "-0.50" is -50 units at scale 2.
// Blank text counts as zero. A well-formed number that is too large still yields a result, namely
// overflow, while malformed text yields none.
TEST(DecimalParse, AcceptsNumbersAndKeepsTheirScale) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"12", "12e-0"},
      {"-3.5", "-35e-1"},
      {" 6.00 ", "600e-2"},
      {"+.5", "5e-1"},
      {"", "0e-0"},
      {"     ", "0e-0"},
      {"5.", "5e-0"},
      {"-0.50", "-50e-2"},
      {"007", "7e-0"},
      {"0.000000001", "1e-9"},
      {"0.1234567895", "123456790e-9"},  // past nine places: rounded half up
      {"-0.0000000005", "-1e-9"},
      {"9223372036854775807", "9223372036854775807e-0"},
      {"-9223372036854775808", "-9223372036854775808e-0"},
      {"9223372036854775808", "overflow"},
      {"99999999999999999999", "overflow"},  // a number, but not one int64 holds
  };
  for (const Case& c : cases) {
    std::optional<Decimal> d = Decimal::parse(c.text);
    // Must be an ASSERT: the next line dereferences the optional.
    ASSERT_TRUE(d.has_value()) << c.text;
    EXPECT_EQ(raw(*d), c.expected) << c.text;
  }
}

// Blanks may stand only around the whole number, and a tab is not a blank. A lone sign or point
// has no digit and is refused.
TEST(DecimalParse, RejectsAnythingElse) {
  for (const char* text : {"abc", "1.2.3", "1 2", "--1", "+-1", "***", ".", "-", "1e3", "12a",
                           "1,234", "- 5", "\t5", "5-"}) {
    EXPECT_FALSE(Decimal::parse(text).has_value()) << text;
  }
}

// Field bytes always give a Decimal, so unreadable content becomes overflow, just as a field of
// asterisks does. NUL bytes count as blanks. The explicit lengths matter, because a plain literal
// would end at its first NUL.
TEST(DecimalParse, FieldBytes) {
  struct Case {
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"       ", "0e-0"},
      {"  12.50", "1250e-2"},
      {"   -0.5", "-5e-1"},
      {"*******", "overflow"},
      {"  12x  ", "overflow"},
      {"", "0e-0"},
      {std::string("\0\0\0", 3), "0e-0"},
      {std::string("  7\0", 4), "7e-0"},
  };
  for (const Case& c : cases) EXPECT_EQ(raw(Decimal::parse_field(c.bytes)), c.expected) << c.bytes;
}

// Scales outside 0 to 9 are brought into range. Scale -2 multiplies 12 by 100, giving 1200 at
// scale 0; doing the same to kMax by 10 leaves the 64-bit range.
TEST(Decimal, FromUnitsNormalisesTheScale) {
  EXPECT_EQ(raw(Decimal::from_units(12345678915, 11)), "123456789e-9");  // .15 rounds up
  EXPECT_EQ(raw(Decimal::from_units(12, -2)), "1200e-0");
  EXPECT_EQ(raw(Decimal::from_units(kMax, -1)), "overflow");
}

// The result takes exactly the scale asked for, so 1.2 to three places grows to 1200 units. A
// carry may add a digit (9.995 becomes 10.00), and -0.004 becomes a zero without a sign.
TEST(Decimal, RoundsHalfAwayFromZero) {
  struct Case {
    const char* value;
    int decimals;
    const char* expected;
  } cases[] = {
      {"2.345", 2, "235e-2"}, {"-2.345", 2, "-235e-2"}, {"2.344", 2, "234e-2"},
      {"0.5", 0, "1e-0"},     {"-0.5", 0, "-1e-0"},     {"-0.004", 2, "0e-2"},
      {"1.2", 3, "1200e-3"},  {"9.995", 2, "1000e-2"},  {"12", 0, "12e-0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raw(D(c.value).rounded(c.decimals)), c.expected) << c.value << " " << c.decimals;
  }
  // The value would not change, but two more places multiply the units by 100, which no longer
  // fits.
  EXPECT_EQ(raw(Decimal::from_int(kMax / 10).rounded(2)), "overflow");
}

// Both forms round first. The field form then aligns right, or fills the width with asterisks when
// the text is too long: "1234.50" needs seven bytes and gets six.
TEST(Decimal, TextAndFieldForms) {
  struct Case {
    const char* value;
    int decimals;
    int width;
    const char* text;
    const char* field;
  } cases[] = {
      {"6", 2, 7, "6.00", "   6.00"},
      {"-0.5", 2, 5, "-0.50", "-0.50"},
      {"-0.5", 2, 4, "-0.50", "****"},  // never widened
      {"12.5", 0, 3, "13", " 13"},
      {"-0.004", 2, 5, "0.00", " 0.00"},
      {"1234.5", 2, 6, "1234.50", "******"},
      {"1.5", 9, 11, "1.500000000", "1.500000000"},
      {"-9223372036854775808", 0, 20, "-9223372036854775808", "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(D(c.value).to_string(c.decimals), c.text) << c.value;
    EXPECT_EQ(D(c.value).to_field(c.width, c.decimals), c.field) << c.value;
  }
  // Without an argument the number's own scale is used, so the trailing zero stays.
  EXPECT_EQ(D("-3.50").to_string(), "-3.50");
  EXPECT_EQ(Decimal::overflow().to_field(5, 2), "*****");
  EXPECT_EQ(D("1").to_field(0, 0), "");
}

// A sum takes the larger scale: 150 + 25 units give 175 at scale 2. A product adds the scales: 15
// * 25 gives 375 at scale 3.
TEST(Decimal, ArithmeticIsExact) {
  EXPECT_EQ((D("0.1") + D("0.2")).to_string(), "0.3");
  EXPECT_EQ(raw(D("1.5") + D("0.25")), "175e-2");
  EXPECT_EQ(raw(D("1.5") - D("0.25")), "125e-2");
  EXPECT_EQ(raw(D("1.5") * D("0.25")), "375e-3");
  EXPECT_EQ(raw(D("-2") * D("0.25")), "-50e-2");
  // Ten places capped at nine, rounded half up on the value.
  EXPECT_EQ(raw(D("0.00005") * D("0.00001")), "1e-9");
  EXPECT_EQ(raw(D("-0.00005") * D("0.00001")), "-1e-9");
  // The exact product is 0.4 of the smallest unit, so it rounds to zero but keeps scale 9.
  EXPECT_EQ(raw(D("0.00004") * D("0.00001")), "0e-9");
  // Starts as zero; a thousand additions must give exactly 10, with no drift as in binary
  // fractions.
  Decimal sum;
  for (int i = 0; i < 1000; ++i) sum += D("0.01");
  EXPECT_EQ(raw(sum), "1000e-2");
  sum -= D("10");
  EXPECT_TRUE(sum.is_zero());
}

TEST(Decimal, OverflowIsSticky) {
  const Decimal big = Decimal::from_int(kMax);
  EXPECT_TRUE((big + Decimal::from_int(1)).is_overflow());
  EXPECT_TRUE((Decimal::from_int(kMin) - Decimal::from_int(1)).is_overflow());
  // The smallest int64 has no positive counterpart, so negating it cannot be represented.
  EXPECT_TRUE((-Decimal::from_int(kMin)).is_overflow());
  EXPECT_TRUE((big * Decimal::from_int(2)).is_overflow());
  // Aligning the scales alone overflows.
  EXPECT_TRUE((Decimal::from_int(kMax / 2) + D("0.000000001")).is_overflow());
  EXPECT_TRUE((Decimal::overflow() + Decimal::from_int(1)).is_overflow());
  // Even a factor of zero does not turn overflow back into a number.
  EXPECT_TRUE((Decimal::overflow() * Decimal()).is_overflow());
  EXPECT_FALSE((big - Decimal::from_int(1)).is_overflow());
  EXPECT_FALSE(Decimal::overflow().is_zero());
}

// Comparison goes by value, not by stored units and scale, which is why 1.50 equals 1.5 although
// raw() tells them apart.
TEST(Decimal, OrderAcrossScales) {
  EXPECT_TRUE(D("1.50") == D("1.5"));
  EXPECT_TRUE(D("-1") < D("0.5"));
  EXPECT_TRUE(D("0.000000001") > D("0"));
  EXPECT_TRUE(D("-0.000000001") < D("0"));
  // Aligning these scales needs more than 64 bits.
  EXPECT_TRUE(Decimal::from_int(kMax) > Decimal::from_units(kMax, 9));
  // The left side is -922337203685477580.8 and the right side -922337203685477579, so they differ
  // by less than two.
  EXPECT_TRUE(Decimal::from_units(kMin, 1) < Decimal::from_int(kMin / 10 + 1));
  EXPECT_TRUE(Decimal::overflow() == Decimal::overflow());
  // Overflow sorts above the largest number.
  EXPECT_TRUE(Decimal::overflow() > Decimal::from_int(kMax));
  EXPECT_FALSE(Decimal::overflow() == Decimal());
}

// Conversion to an integer cuts toward zero and does not round, so -12.9 gives -12.
TEST(Decimal, WholePart) {
  EXPECT_EQ(D("12.9").to_int(), 12);
  EXPECT_EQ(D("-12.9").to_int(), -12);
  EXPECT_EQ(D("0.999999999").to_int(), 0);
  EXPECT_DOUBLE_EQ(D("-2.25").to_double(), -2.25);
  // Written as a try block because the kind of the error is checked as well as the throw.
  try {
    Decimal::overflow().to_int();
    FAIL() << "no exception";
  } catch (const xbase::Error& e) {
    EXPECT_EQ(e.kind(), xbase::Error::Kind::BadValue);
  }
}

}  // namespace
