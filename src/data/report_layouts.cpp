/*
 * Generates the default print layout of each view as text, from the view's column list, and writes
 * it into a plant's print folder. write_report_layouts goes through the view numbers and calls
 * default_report_layout for each. Headings and detail fields are placed by two loops that step
 * through the same scaled widths, so both loops must change together or headings drift off their
 * values.
 */
#include "data/report_layouts.h"

#include <fstream>
#include <sstream>

#include "core/error.h"
#include "core/paths.h"
#include "data/layout_files.h"
#include "data/report_views.h"

namespace keld::data {

namespace {

// A4 landscape; the grid's pixel widths are spread over the printable width.
constexpr double kPageW = 297, kPageH = 210, kLeft = 10, kWidth = 277;
constexpr double kRow = 6;

// Prints four decimals and strips the trailing zeros: 69.25 comes out as 69.25, and 10 goes from
// 10.0000 to 10. The decimal point stops the stripping; with a precision of 0 the same loop would
// turn 10 into 1.
std::string number(double v) {
  std::ostringstream s;
  s.precision(4);
  s << std::fixed << v;
  std::string t = s.str();
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

bool is_amount(const Column& c) { return c.mask.find('.') != std::string::npos; }
// The test for an empty mask is needed, since an empty string has no character other than 9 either
// and would pass as a count.
bool is_count(const Column& c) {
  return !c.mask.empty() && c.mask.find_first_not_of("9") == c.mask.npos;
}

}  // namespace

std::string default_report_layout(int view) {
  const ViewSpec& spec = view_spec(view);
  int pixels = 0;
  for (const Column& c : spec.columns) pixels += c.width;
  // With widths adding up to 1108 the scale is 0.25, and a column of 200 pixels becomes 50 wide.
  // The view needs a total width above 0.
  const double scale = kWidth / pixels;

  // The fixed items carry literal positions: the rules end at 287, which is kLeft + kWidth, so a
  // change to either constant has to be made here as well.
  std::ostringstream out;
  out << "layout 1\n"
      << "# print\\" << spec.layout << ": " << spec.title << ", one line per row of the view.\n"
      << "page " << number(kPageW) << ' ' << number(kPageH) << '\n'
      << "font \"" << kDefaultFont << "\" 9\n"
      << "band title 36\n"
      << "text 10 4 150 10 \"" << spec.title << "\" size=18 bold\n"
      << "text 10 16 14 6 \"기간:\"\n"
      << "var 24 16 24 6 START_DATE\n"
      << "text 48 16 6 6 \"~\" align=center\n"
      << "var 54 16 24 6 END_DATE\n"
      << "var 10 24 150 6 NAME_TEL\n"
      << "approval 167 2 120 30 size=9\n"
      << "band header 8\n"
      << "line 10 0 287 0 pen=0.4\n"
      << "line 10 8 287 8 pen=0.4\n";
  double x = kLeft;
  for (const Column& c : spec.columns) {
    const double w = c.width * scale;
    out << "text " << number(x) << " 1 " << number(w) << " 6 \"" << c.header
        << "\" bold align=center\n";
    x += w;
  }
  out << "band detail " << number(kRow) << '\n';
  x = kLeft;
  for (const Column& c : spec.columns) {
    const double w = c.width * scale;
    // Leaves half a unit free on each side: a column at 10 with width 50 gets a field from 10.5 to
    // 59.5.
    out << "field " << number(x + 0.5) << " 0 " << number(w - 1) << ' ' << number(kRow) << ' '
        << c.field;
    // Other masks are not written out; those fields keep the default alignment.
    if (is_amount(c) || is_count(c)) out << " align=right format=\"" << c.mask << "\"";
    out << '\n';
    x += w;
  }
  out << "band footer 8\n"
      << "var 10 1 60 6 FINAME size=7\n"
      << "band summary 10\n"
      << "line 10 1 287 1 pen=0.4\n"
      << "text 10 3 40 6 \"합   계\" bold\n";
  if (view == 3)
    out << "text 200 3 40 6 \"매수\" align=right\nvar 240 3 47 6 CNT1_TOTAL align=right bold\n";
  if (view == 5)
    out << "text 200 3 40 6 \"총회전수\" align=right\nvar 240 3 47 6 총회전수 align=right bold\n";
  if (view != 3 && view != 5) out << "var 200 3 87 6 LUBE_TOTAL align=right bold\n";
  return out.str();
}

void write_report_layouts(const std::filesystem::path& plant_dir) {
  const keld::Paths paths(plant_dir);
  for (int view : view_numbers()) {
    const std::filesystem::path file = layout_path(paths, "print\\" + view_spec(view).layout);
    // Opening a stream does not create folders, so the parent has to exist first.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string text = default_report_layout(view);
    out.write(text.data(), std::streamsize(text.size()));
    out.close();
    if (!out) throw keld::Error("cannot write the layout " + file.string());
  }
}

}  // namespace keld::data
