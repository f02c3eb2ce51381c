/*
 * Holds calendar dates as year, month and day and converts them to and from screen text, table
 * field bytes and a running day count. Both parsers pass their numbers to make(), which returns
 * only dates that valid() accepts. The formatters and day_number() check again, because the fields
 * are public and can be set without make(). Day arithmetic and weekdays go through the day count,
 * so month ends and leap years are handled in one pair of conversions.
 */
#include "xbase/date.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "xbase/error.h"

namespace xbase {

namespace {

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs m in 1..12, because it indexes the table unchecked.
int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && is_leap(y)) ? 29 : kDays[m - 1];
}

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Has no overflow or digit check; from_text() passes at most four characters, already tested by
// all_digits().
int number(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// Days from 0001-01-01 (day 0), proleptic Gregorian; the era arithmetic keeps every step exact.
int days_from_civil(int y, int m, int d) {
  // January and February count as the end of the previous year, which puts the leap day last. For
  // 0001-01-01, y becomes 0, doy is 306 and the result is 0.
  y -= m <= 2;
  const int era = y / 400;  // y >= 0 here
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 306;  // 306: 0000-03-01 to 0001-01-01
}

Date civil_from_days(int n) {
  int z = n + 306;
  const int era = z / 146097;  // z >= 0 for years >= 1
  const int doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. Day 1460, a February 29, gives 1459 / 365 = 3
  // and stays in year 3; a plain division would give 4.
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  const int m = mp < 10 ? mp + 3 : mp - 9;
  const int y = yoe + era * 400 + (m <= 2);
  return Date{y, m, d};
}

// Texts and names are built only from real dates.
void require_valid(const Date& d, const char* what) {
  // The empty date fails here too, since its year is 0.
  if (!d.valid()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s of an invalid date %d.%d.%d", what, d.year, d.month, d.day);
    throw Error(Error::Kind::BadValue, buf);
  }
}

std::string digits(int v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return buf;
}

}  // namespace

bool Date::valid() const {
  // The month range is tested before days_in_month() uses it as an index.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= days_in_month(year, month);
}

std::optional<Date> Date::make(int y, int m, int d) {
  Date date{y, m, d};
  if (!date.valid()) return std::nullopt;
  return date;
}

std::optional<Date> Date::from_text(std::string_view text) {
  // An empty date box holds blanks (or the bare separators); both mean no date.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; }) ||
      text == "    .  .  ") {
    return Date{};
  }
  if (text.size() != 10 || text[4] != '.' || text[7] != '.') return std::nullopt;
  std::string_view y = text.substr(0, 4), m = text.substr(5, 2), d = text.substr(8, 2);
  if (!all_digits(y) || !all_digits(m) || !all_digits(d)) return std::nullopt;
  return make(number(y), number(m), number(d));
}

std::optional<Date> Date::from_dbf(std::string_view bytes) {
  // Eight digits in one pass: a year scan reads a date in every row.
  if (bytes.size() == 8) {
    unsigned bad = 0;
    int v[8];
    for (int i = 0; i < 8; ++i) {
      v[i] = bytes[std::size_t(i)] - '0';
      // A byte below '0' is negative and turns into a huge unsigned value, so one comparison
      // rejects both sides of the digit range.
      bad |= static_cast<unsigned>(v[i]) > 9;
    }
    if (bad == 0) {
      const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
      const int m = v[4] * 10 + v[5];
      const int d = v[6] * 10 + v[7];
      if (y == 0 && m == 0 && d == 0) return Date{};  // some writers leave zeros for no date
      return make(y, m, d);
    }
  }
  // Blanks are the empty date; some writers leave NULs instead.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == ' ' || c == '\0'; })) {
    // Any length counts, zero bytes included, because all_of holds for an empty range.
    return Date{};
  }
  return std::nullopt;
}

Date Date::today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string Date::text() const {
  if (empty()) return {};
  require_valid(*this, "text");
  return digits(year, 4) + "." + digits(month, 2) + "." + digits(day, 2);
}

std::string Date::dbf() const {
  if (empty()) return std::string(8, ' ');
  require_valid(*this, "field value");
  return yyyymmdd();
}

std::string Date::yymmdd() const {
  require_valid(*this, "yymmdd");
  // The century is dropped: 1914 and 2014 both give 14.
  return digits(year % 100, 2) + digits(month, 2) + digits(day, 2);
}

std::string Date::yyyymmdd() const {
  require_valid(*this, "yyyymmdd");
  return digits(year, 4) + digits(month, 2) + digits(day, 2);
}

Date Date::add_days(int n) const {
  if (empty()) return *this;
  // Added in 64 bits so that a large n cannot wrap before the range check.
  long long target = static_cast<long long>(day_number()) + n;
  if (target < 0 || target > Date{9999, 12, 31}.day_number()) {
    throw Error(Error::Kind::BadValue, "date out of range after adding days");
  }
  return civil_from_days(static_cast<int>(target));
}

int Date::day_number() const {
  require_valid(*this, "day number");
  return days_from_civil(year, month, day);
}

// Day 0 gives 1 (Monday) and day 6 gives 0 (Sunday). The empty date throws in day_number().
int Date::weekday() const {
  // 0001-01-01 was a Monday.
  return (day_number() + 1) % 7;
}

}  // namespace xbase
