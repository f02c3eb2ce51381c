#pragma once
// The water-truck register of the start-up day: the table KELD_WATOR (work area 19,
// wadbf\WA<yymmdd>.DBF of the start-up day), one row per truck and driver with its water trips.
// Every row added carries the start-up day in DATE, whatever the clock or the working day says
// by then. Texts are CP949 bytes as stored.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "xbase/date.h"

namespace keld {
class Station;
}
namespace xbase {
class Table;
}

namespace keld::records {

// The register's table with its orders T_CODE (CNO) and T_NAME (NAME) in place.
xbase::Table& water_table(Station& station);
// The start-up day (day_files.lcymd).
xbase::Date register_day(const Station& station);

// "추가", a right-click or Ins in a code cell: a blank row dated the register's day.
std::uint32_t add_water_row(Station& station, const std::string& cno = {},
                            const std::string& name = {});

// The truck form's result "CNO NAME": the code is its first four bytes, the driver what follows
// the fifth.
std::pair<std::string, std::string> split_truck(const std::string& result);

// "차 등록": a row for the truck and driver unless that exact pair has one. Returns the new row's
// number, 0 when the pair exists ("이미 존재함니다.").
std::uint32_t register_water_truck(Station& station, const std::string& cno,
                                   const std::string& name);

// The number search: in code order, the first row whose trimmed CNO ends with `digits`; 0 none.
std::uint32_t find_water_number(Station& station, const std::string& digits);
// The name search: in name order, the first row whose NAME begins with `text`; 0 none.
std::uint32_t find_water_name(Station& station, const std::string& text);

// The trips a cell takes: 0 to 9999.
bool valid_trips(long long n);

// Every cell can be typed into at any time, so a stray key opens an editor: what its text does to
// the row when the editor is left.
enum class WaterEdit {
  Write,        // store it
  Unchanged,    // the row holds it already (trimmed): nothing is written
  EmptiedCode,  // it would blank the truck code the row has: refused with kEmptiedCode
};
inline constexpr const char* kEmptiedCode =
    "코드는 비울 수 없습니다. 자료를 지우려면 『삭제』를 누르세요.";
// `typed` (CP949) for `field` of the row `row` stands on.
WaterEdit judge_water_edit(const xbase::Table& row, std::string_view field,
                           const std::string& typed);

}  // namespace keld::records
