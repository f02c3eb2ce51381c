/*
 * Checks the calendar date type from three sides: reading it from text and from stored field
 * bytes, writing it back out, and day arithmetic. The reading tests are tables of inputs in which
 * a blank date counts as a successful read, distinct from a refusal. The arithmetic is tried first
 * on chosen month and year ends, then day by day against the standard library's calendar. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "xbase/date.h"
#include "xbase/error.h"

namespace {

using xbase::Date;

TEST(DateText, StrictForm) {
  struct Case {
    const char* text;
    bool ok;
    Date expected;
  } cases[] = {
      {"2014.10.17", true, {2014, 10, 17}},
      {"2016.02.29", true, {2016, 2, 29}},
      {"0001.01.01", true, {1, 1, 1}},
      {"9999.12.31", true, {9999, 12, 31}},
      {"", true, {}},
      {"          ", true, {}},
      {"    .  .  ", true, {}},
      {"2014.2.3", false, {}},
      {"2014.02.30", false, {}},
      {"2015.02.29", false, {}},
      {"1900.02.29", false, {}},
      {"2014-02-03", false, {}},
      {"2014.02.03x", false, {}},
      {" 2014.02.03", false, {}},
      {"2014.13.01", false, {}},
      {"2014.00.10", false, {}},
      {"0000.01.01", false, {}},
      {"20141017", false, {}},
      {"2014.+1.01", false, {}},
      {"2014. 1.01", false, {}},
  };
  for (const Case& c : cases) {
    std::optional<Date> d = Date::from_text(c.text);
    // Fatal on a mismatch, because the dereference below needs a value; a blank input must give a
    // present but empty Date, not nullopt.
    ASSERT_EQ(d.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(*d, c.expected) << c.text;
    }
  }
}

// Eight blanks, eight NULs and eight zeros all read as the blank date; any other content must be
// exactly eight digits naming a real day.
TEST(DateText, FieldBytes) {
  struct Case {
    std::string bytes;
    bool ok;
    Date expected;
  } cases[] = {
      {"20141017", true, {2014, 10, 17}},
      {"        ", true, {}},
      {std::string(8, '\0'), true, {}},
      {"00000000", true, {}},
      {"20140230", false, {}},
      {"2014101", false, {}},
      {"201410170", false, {}},
      {"2014 017", false, {}},
      {"2014.10.", false, {}},
  };
  for (const Case& c : cases) {
    std::optional<Date> d = Date::from_dbf(c.bytes);
    ASSERT_EQ(d.has_value(), c.ok) << c.bytes;
    if (c.ok) {
      EXPECT_EQ(*d, c.expected) << c.bytes;
    }
  }
}

TEST(DateText, Forms) {
  const Date d{2009, 3, 7};
  EXPECT_EQ(d.text(), "2009.03.07");
  EXPECT_EQ(d.dbf(), "20090307");
  EXPECT_EQ(d.yymmdd(), "090307");
  EXPECT_EQ(d.yyyymmdd(), "20090307");
  EXPECT_EQ(Date{}.text(), "");
  EXPECT_EQ(Date{}.dbf(), "        ");
  // A small year is kept literally: year 14 goes out and comes back as 14, never moved into a
  // century.
  EXPECT_EQ(Date::from_text(Date{14, 1, 2}.text())->year, 14);
}

TEST(DateText, NoTextFromABadDate) {
  // Brace initialization checks nothing, so an impossible day can exist in memory; make() and the
  // output methods are where it gets stopped.
  const Date bad{2014, 2, 30};
  EXPECT_FALSE(bad.valid());
  EXPECT_THROW(bad.text(), xbase::Error);
  EXPECT_THROW(bad.dbf(), xbase::Error);
  EXPECT_THROW(bad.yymmdd(), xbase::Error);
  EXPECT_THROW(Date{}.yymmdd(), xbase::Error);  // a day-file name needs a day
  EXPECT_FALSE(Date::make(2014, 2, 30).has_value());
  EXPECT_TRUE(Date::make(2014, 2, 28).has_value());
}

TEST(DateCalendar, AddDays) {
  struct Case {
    Date from;
    int n;
    Date to;
  } cases[] = {
      {{2014, 1, 31}, 1, {2014, 2, 1}},    {{2014, 12, 31}, 1, {2015, 1, 1}},
      {{2016, 2, 28}, 1, {2016, 2, 29}},   {{2015, 2, 28}, 1, {2015, 3, 1}},
      {{1900, 2, 28}, 1, {1900, 3, 1}},    {{2000, 2, 28}, 1, {2000, 2, 29}},
      {{2015, 1, 1}, -1, {2014, 12, 31}},  {{2016, 3, 1}, -1, {2016, 2, 29}},
      {{2014, 10, 17}, 0, {2014, 10, 17}}, {{2014, 1, 1}, 365, {2015, 1, 1}},
      {{2016, 1, 1}, 366, {2017, 1, 1}},   {{2014, 10, 17}, -3650, {2004, 10, 19}},
  };
  // Ten years back from 2014.10.17 is 3652 days, with the leap days of 2008 and 2012, so going
  // back 3650 lands two days later, on 2004.10.19.
  for (const Case& c : cases) EXPECT_EQ(c.from.add_days(c.n), c.to) << c.from.text() << " " << c.n;
  EXPECT_EQ(Date{}.add_days(5), Date{});
  EXPECT_THROW((Date{9999, 12, 31}.add_days(1)), xbase::Error);
  EXPECT_THROW((Date{1, 1, 1}.add_days(-1)), xbase::Error);
}

// The standard library's calendar is the reference for every day of four centuries.
TEST(DateCalendar, AgreesWithChronoOverFourCenturies) {
  using namespace std::chrono;
  const Date start{1900, 1, 1};
  const sys_days ref_start = year{1900} / January / 1;
  // 400 * 365 + 97 leap days: 1900 to 2299 holds 100 multiples of four, less 1900, 2100 and 2200.
  const int span = 146097;
  for (int i = 0; i < span; i += 1) {
    const year_month_day ref{ref_start + days{i}};
    const Date expected{int(ref.year()), int(unsigned(ref.month())), int(unsigned(ref.day()))};
    const Date got = start.add_days(i);
    ASSERT_EQ(got, expected) << i;
    ASSERT_EQ(got.day_number() - start.day_number(), i);
    // c_encoding() counts from Sunday as 0 to Saturday as 6, so weekday() must too.
    ASSERT_EQ(got.weekday(), int(weekday{ref_start + days{i}}.c_encoding())) << got.text();
  }
}

TEST(DateCalendar, KnownWeekdaysAndNumbers) {
  EXPECT_EQ((Date{1, 1, 1}.day_number()), 0);
  EXPECT_EQ((Date{1, 1, 1}.weekday()), 1);  // Monday
  EXPECT_EQ((Date{2014, 10, 17}.weekday()), 5);
  EXPECT_EQ((Date{2000, 1, 1}.weekday()), 6);
}

TEST(DateCalendar, TodayIsLocalCalendarDay) {
  const Date t = Date::today();
  EXPECT_TRUE(t.valid());
  // The day changes with every run, so only a lower bound is checked; a machine clock set before
  // 2024 fails here.
  EXPECT_GE(t.year, 2024);
}

}  // namespace
