#pragma once
// Calendar dates. Texts are yyyy.mm.dd both ways; D fields store yyyymmdd; day-file names use
// yymmdd. Only validated dates produce text, so no file name is ever built from a bad date.
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace xbase {

struct Date {
  int year = 0;  // 0 means the empty date
  int month = 0;
  int day = 0;

  bool empty() const { return year == 0; }
  bool valid() const;  // a real calendar date (1..9999), Gregorian leap years

  static std::optional<Date> make(int y, int m, int d);  // nullopt unless valid
  // Strict: exactly "yyyy.mm.dd" (digits and dots), a valid date. "" gives the empty Date.
  static std::optional<Date> from_text(std::string_view text);
  // D field bytes: 8 digits yyyymmdd; blanks give the empty Date; garbage gives nullopt.
  static std::optional<Date> from_dbf(std::string_view bytes);
  static Date today();  // local time

  // The text forms throw Error(BadValue) for a date that is not valid; yymmdd() and yyyymmdd()
  // for the empty date too (a day-file name needs a day).
  std::string text() const;    // "2014.10.17"; "" for the empty date
  std::string dbf() const;     // "20141017"; 8 blanks for the empty date
  std::string yymmdd() const;  // "141017"
  std::string yyyymmdd() const;

  Date add_days(int n) const;  // the empty date stays empty; beyond 0001..9999 throws
  int day_number() const;      // days since 0001-01-01, for differences; throws unless valid()
  int weekday() const;         // 0 Sunday .. 6 Saturday

  friend auto operator<=>(const Date&, const Date&) = default;
};

}  // namespace xbase
