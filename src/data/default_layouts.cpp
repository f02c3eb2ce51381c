/*
 * Builds the text of the six delivery-ticket layouts and writes them as files under a plant
 * folder. ticket_rows() describes the grid once as labels and values, and default_ticket_layout()
 * turns it into layout lines: rules and labels for digit 0 only, values for both digits. Since
 * both digits take their values from the same rows and coordinates, a change to a row moves the
 * value on both forms. write_default_layouts() goes through the buffers and digits, then hands
 * over to write_report_layouts().
 */
#include "data/default_layouts.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "core/error.h"
#include "core/paths.h"
#include "data/layout_files.h"
#include "data/report_layouts.h"

namespace keld::data {

namespace {

// The grid of the ticket on A5 landscape, in mm: a label column and a value column on each side.
constexpr double kLeft = 10, kMid = 105, kRight = 200;
constexpr double kLabelWidth = 28;
constexpr double kTop = 28, kRow = 9;
// Must equal the number of rows ticket_rows() returns, since the loops index that vector by it.
// Ten rows of 9 mm from 28 end at 118, leaving 30 mm of the 148 mm page for the lines below the
// grid.
constexpr int kRows = 10;

// x and w are in mm on the page; the vertical position comes from the row when put_value() writes
// the value. A member left at its default adds no option to the field line.
struct Value {
  std::string field;   // NAME or HOCHING.NAME
  std::string format;  // picture, or ""
  double x = 0, w = 0;
  std::string align = "left";
  bool blank_zero = false;
  std::string unit;    // a small text after the value's box ("㎥", "대")
  std::string suffix;  // a text after the value itself, left out with a blank value
  std::string blank_unless = {};  // a field of the same table whose blank leaves this value out
};

// An empty right_label also makes default_ticket_layout() leave out the row's two inner rules, so
// that they do not cross a value spanning the row.
struct Row {
  std::string left_label;
  std::vector<Value> left;
  std::string right_label;  // "" with a value spanning the whole row
  std::vector<Value> right;
};

double value_x(bool right_side) { return (right_side ? kMid : kLeft) + kLabelWidth; }
// The width stops 2 mm short of the next rule: 105 - 38 - 2 = 65 on the left, 200 - 133 - 2 = 65
// on the right and 200 - 38 - 2 = 160 for a whole row.
double value_w(bool right_side, bool whole_row) {
  return (whole_row || right_side ? kRight : kMid) - value_x(right_side) - 2;
}

// One value filling its cell.
Value cell(const std::string& field, bool right_side, bool whole_row = false,
           const std::string& format = "") {
  // The start moves in by 2 mm and the width shrinks by as much, so the right end stays put: a
  // left cell runs from 40 to 103.
  return Value{
      field, format, value_x(right_side) + 2, value_w(right_side, whole_row) - 2, "left", false,
      "",    ""};
}

// A number right-aligned in its cell, with its unit after it.
Value amount(const std::string& field, bool right_side, const std::string& format,
             const std::string& unit) {
  // The 12 mm given up make room for the unit. On the right side the number ends at 135 + 53 = 188
  // and put_value() sets the unit from 189 to 197, inside the edge at 200.
  const double x = value_x(right_side) + 2;
  return Value{field, format, x, value_w(right_side, false) - 12, "right", false, unit, ""};
}

// The order here is the order on paper: row i is drawn at kTop + 9 * i.
std::vector<Row> ticket_rows() {
  std::vector<Row> rows;
  rows.push_back({"납품서 번호",
                  {cell("CONO", false)},
                  "납품 일자",
                  {cell("DATE", true, false, "yyyy년 mm월 dd일")}});
  rows.push_back({"납 품 처", {cell("SAHO", false, true)}, "", {}});
  rows.push_back({"현 장 명", {cell("HYUN", false, true)}, "", {}});
  {
    // Two values share one cell: the truck number takes 40 to 54, and the plate, moved by 16 and
    // narrowed by 16, takes 56 to 103.
    Value truck = cell("CNO", false);
    truck.w = 14;
    Value plate = cell("CNO1", false);
    plate.x += 16;
    plate.w -= 16;
    rows.push_back({"차량 번호", {truck, plate}, "운 전 자", {cell("NAME", true)}});
  }
  rows.push_back({"출발 시각",
                  {cell("TIME", false, false, "99:99")},
                  "배합 번호",
                  {cell("BCODE", true, false, "9-999")}});
  rows.push_back(
      {"규    격", {cell("BHAP", false)}, "운반 대수", {amount("NUGE1", true, "9,999", "대")}});
  rows.push_back({"골    재", {cell("GOL", false)}, "시 멘 트", {cell("SIMEN", true)}});
  rows.push_back({"납품 용적",
                  {amount("LUBE", false, "9,999.99", "㎥")},
                  "누계 용적",
                  {amount("NUGE2", true, "9,999.99", "㎥")}});
  {
    // The ratio stands at the left of the cell and the mortar volume is right-aligned in the same
    // cell, so the two print at opposite ends.
    Value ratio = cell("MOLTAL", true, false, "1:X");
    ratio.w = 14;
    Value mortar = cell("MOLLUBE", true, false, "99.99");
    mortar.align = "right";
    mortar.blank_zero = true;
    // A return load's quantity is in its printed volume; without a ratio it is no mortar.
    mortar.blank_unless = "MOLTAL";
    mortar.suffix = " ㎥";
    rows.push_back({"혼 화 제", {cell("HONHWA", false)}, "몰    탈", {ratio, mortar}});
  }
  rows.push_back({"출 하 자", {cell("HOCHING.출하자", false)}, "인수자 확인", {}});
  return rows;
}

// Default stream formatting drops trailing zeros, so 40.0 is written as 40.
std::string number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// y is the top of the row; the box starts 1 mm below it and is 2 mm lower than the row, which
// keeps the text off the rules.
void put_value(std::ostringstream& out, const Value& v, double y) {
  out << "field " << number(v.x) << ' ' << number(y + 1) << ' ' << number(v.w) << ' '
      << number(kRow - 2) << ' ' << v.field << " size=11";
  if (!v.format.empty()) out << " format=\"" << v.format << '"';
  if (v.align != "left") out << " align=" << v.align;
  if (v.blank_zero) out << " blankzero";
  if (!v.blank_unless.empty()) out << " blankunless=" << v.blank_unless;
  if (!v.suffix.empty()) out << " suffix=\"" << v.suffix << '"';
  out << '\n';
  if (!v.unit.empty()) {
    out << "text " << number(v.x + v.w + 1) << ' ' << number(y + 1) << " 8 " << number(kRow - 2)
        << " \"" << v.unit << "\"\n";
  }
}

}  // namespace

std::string ticket_layout_name(int buffer, char digit) {
  return "print\\SONG" + std::to_string(buffer) + std::string(1, digit);
}

std::string default_ticket_layout(int buffer, char digit) {
  // The check has to come before buffers[buffer - 1] is read below; ticket_layout_name() itself
  // accepts any buffer and digit.
  if (buffer < 1 || buffer > 3 || (digit != '0' && digit != '1')) {
    throw keld::Error("no default ticket layout for buffer " + std::to_string(buffer) + ", digit " +
                      std::string(1, digit));
  }
  const bool own_form = digit == '0';
  const char* const buffers[] = {"SODBF\\SONG_PRT", "SODBF\\SONG2_PRT", "SODBF\\SONG3_PRT"};
  std::ostringstream out;
  out << "layout 1\n"
      << "# " << ticket_layout_name(buffer, digit) << ": delivery ticket over record 1 of "
      << buffers[buffer - 1] << (own_form ? ", the plant's own form\n" : ", values only\n")
      << "# (for another company's pre-printed form). Positions in mm from the top left.\n"
      << "page 210 148\n"
      << "font \"" << kDefaultFont << "\" 10\n"
      << "band detail 148\n";
  if (own_form) {
    out << "text 10 8 190 13 \"레미콘 납품서\" size=22 bold align=center\n";
  }
  // Which ticket this is: the unit for the units' buffers, the status ("재발", "수정") for the
  // third, so a re-issued ticket can be told from the first one.
  if (buffer == 3) {
    out << "field 160 10 40 8 CHEK_CONT size=12 bold align=right\n";
  } else if (own_form) {
    out << "text 160 10 40 8 \"" << buffer << "호기\" size=12 align=right\n";
  }

  const std::vector<Row> rows = ticket_rows();
  if (own_form) {
    const double bottom = kTop + kRow * kRows;
    out << "box " << number(kLeft) << ' ' << kTop << ' ' << number(kRight - kLeft) << ' '
        << number(kRow * kRows) << " pen=0.5\n";
    // Only the nine inner rules are drawn here, at 37 to 109 mm; the box already gives the outer
    // edges.
    for (int i = 1; i < kRows; ++i) {
      const double y = kTop + kRow * i;
      out << "line " << number(kLeft) << ' ' << number(y) << ' ' << number(kRight) << ' '
          << number(y) << '\n';
    }
    out << "line " << number(kLeft + kLabelWidth) << ' ' << kTop << ' '
        << number(kLeft + kLabelWidth) << ' ' << number(bottom) << '\n';
    for (int i = 0; i < kRows; ++i) {
      const Row& r = rows[std::size_t(i)];
      if (r.right_label.empty()) continue;
      const double y = kTop + kRow * i;
      for (double x : {kMid, kMid + kLabelWidth}) {
        out << "line " << number(x) << ' ' << number(y) << ' ' << number(x) << ' '
            << number(y + kRow) << '\n';
      }
    }
  }
  for (int i = 0; i < kRows; ++i) {
    const Row& r = rows[std::size_t(i)];
    const double y = kTop + kRow * i;
    if (own_form) {
      out << "text " << number(kLeft + 1) << ' ' << number(y + 1) << ' ' << number(kLabelWidth - 2)
          << ' ' << number(kRow - 2) << " \"" << r.left_label << "\" align=center\n";
      if (!r.right_label.empty()) {
        out << "text " << number(kMid + 1) << ' ' << number(y + 1) << ' ' << number(kLabelWidth - 2)
            << ' ' << number(kRow - 2) << " \"" << r.right_label << "\" align=center\n";
      }
    }
    for (const Value& v : r.left) put_value(out, v, y);
    for (const Value& v : r.right) put_value(out, v, y);
  }
  // 3 mm under the grid, at 121 mm. The closing sentence follows at 129 and ends at 136, still on
  // the page.
  const double below = kTop + kRow * kRows + 3;
  out << "field 10 " << number(below) << " 190 7 HOCHING.표특\n";
  if (own_form) {
    out << "text 10 " << number(below + 8) << " 190 7 \"위와 같이 납품합니다.\" align=center\n";
  }
  return out.str();
}

void write_default_layouts(const std::filesystem::path& plant_dir) {
  const keld::Paths paths(plant_dir);
  for (int buffer = 1; buffer <= 3; ++buffer) {
    for (char digit : {'0', '1'}) {
      const std::filesystem::path file = layout_path(paths, ticket_layout_name(buffer, digit));
      std::filesystem::create_directories(file.parent_path());
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      const std::string text = default_ticket_layout(buffer, digit);
      out.write(text.data(), std::streamsize(text.size()));
      // Closing before the test flushes the buffered text, so a full disk is reported as well as a
      // failed open. Layouts written before the failure stay in place.
      out.close();
      if (!out) throw keld::Error("cannot write the layout " + file.string());
    }
  }
  write_report_layouts(plant_dir);
}

}  // namespace keld::data
