/*
 * Describes the columns of the history grids as literal tables, works out grid and container sizes
 * from their widths, and formats cell values under the column masks. The column functions build a
 * new ColumnLayout on each call and share no state. grid_geometry reads only the widths of such a
 * layout, while masked_number and masked_text take a value and a mask directly.
 */
#include "reports/grid_columns.h"

#include <algorithm>

#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::reports {

namespace {

constexpr int kCentreWidth = 1014;

// The header colour is not a parameter, so columns built here keep the default of ColumnSpec.
ColumnSpec col(std::string field, std::string header, std::string mask, int width, bool right,
               int header_font, int cell_font, Rgb background) {
  ColumnSpec c;
  c.field = std::move(field);
  c.header = std::move(header);
  c.mask = std::move(mask);
  c.width = width;
  c.right = right;
  c.header_font = header_font;
  c.cell_font = cell_font;
  c.background = background;
  return c;
}

bool is_place(char c) { return c == '9' || c == 'X'; }

}  // namespace

// With truck_list_columns, the widths sum to 289 and six extra pixels make 295. A scroll bar and
// the final 2 give a grid of 314 and a container of 320, which is centred at (1014 - 320) / 2 =
// 347.
GridGeometry grid_geometry(const ColumnLayout& columns, GridFrame frame, int left) {
  GridGeometry g;
  for (const ColumnSpec& c : columns) g.grid_width += c.width + 1;
  if (frame.record_mark) g.grid_width += 10;
  if (frame.delete_mark) g.grid_width += 8;
  if (frame.scroll_bar) g.grid_width += 17;
  g.grid_width += 2;
  g.container_width = g.grid_width + 6;
  // A left of 0 asks for centring, so it cannot pin the container to the edge. The lower limit
  // keeps a container wider than 1014 from starting at a negative position.
  g.container_left = left != 0 ? left : std::max(0, (kCentreWidth - g.container_width) / 2);
  g.grid_left = 3;
  return g;
}

// Company 0 gets the remark column at 128 pixels and other companies at 110, which makes their
// grid 18 pixels narrower.
ColumnLayout schedule_columns(int company) {
  struct Row {
    const char *field, *header, *mask;
    int width;
    bool right;
  };
  const Row rows[] = {
      {"CODE", "No", "99", 27, true},
      {"SAHO", "거래처", "", 100, false},
      {"HYUN", "현장명", "", 180, false},
      {"GOL", "골", "", 20, false},
      {"SIMEN", "시", "", 20, false},
      {"BCODE", "SNo", "9-999", 50, true},
      {"BHAP", "규격명", "99-9X9-99", 103, false},
      {"YE", "예정량", "9999.99", 70, true},
      {"CH", "출하량", "9999.99", 70, true},
      {"JAN", "잔량", "9999.99", 70, true},
      {"NUGE", "차수", "9999", 33, true},
      {"F_TIME", "막차", "9999", 42, true},
      {"SPC_TIME", "간격", "999", 33, true},
      {"REMK", "차량현황", "", company == 0 ? 128 : 110, false},
      {"PRT", "송", "9", 20, true},
  };
  ColumnLayout out;
  for (const Row& r : rows)
    out.push_back(col(r.field, r.header, r.mask, r.width, r.right, 12, 12, kBlue));
  return out;
}

ColumnLayout ticket_columns() {
  struct Row {
    const char *field, *header, *mask;
    int width;
    bool right;
    // The header font is part of the table because it varies between 9 and 10 from column to
    // column; the cell font is 10 throughout.
    int header_font;
  };
  const Row rows[] = {
      {"CONO", "No", "999", 38, true, 10},
      {"CODE", "예정", "99", 25, true, 9},
      {"SAHO", "거래처", "", 73, false, 10},
      {"HYUN", "현장명", "", 110, false, 10},
      {"BCODE", "SNo", "9-999", 41, false, 10},
      {"BHAP", "규격명", "99-9X9-99", 91, false, 10},
      {"LUBE", "출하량", "9999.99", 48, true, 10},
      {"NUGE2", "출하누계", "9999.99", 56, true, 9},
      {"TIME", "시간", "9999", 34, false, 10},
      {"CNO", "차번", "", 34, false, 10},
      {"NAME", "기사명", "", 51, false, 10},
      {"NUGE1", "대수", "999", 34, true, 10},
      {"BNO", "호", "9", 17, true, 10},
      {"GOL", "골", "", 17, false, 10},
      {"SIMEN", "시", "", 17, false, 10},
      {"MOLTAL", "몰", "", 17, false, 10},
      {"M_BCODE", "몰탈No", "9-999", 42, true, 9},
      {"M_BHAP", "몰탈배합", "99-9X9-99", 67, false, 10},
      {"MOLLUBE", "몰탈량", "9999.99", 40, true, 9},
      {"CHEK_CONT", "구분", "", 34, false, 10},
  };
  ColumnLayout out;
  for (const Row& r : rows) {
    out.push_back(col(r.field, r.header, r.mask, r.width, r.right, r.header_font, 10, kPaleYellow));
  }
  return out;
}

ColumnLayout truck_list_columns() {
  return {
      col("CONO", "No", "999", 40, true, 12, 12, kPaleYellow),
      col("CNO", "차번", "", 40, false, 12, 12, kPaleYellow),
      col("NAME", "기사명", "", 78, false, 12, 12, kPaleYellow),
      col("LUBE", "출하량", "9999.99", 51, true, 12, 12, kPaleYellow),
      col("TIME", "시간", "9999", 40, false, 12, 12, kPaleYellow),
      col("CHEK_CONT", "구분", "", 40, false, 12, 12, kPaleYellow),
  };
}

ColumnLayout one_truck_columns() {
  return {
      col("CODE", "예정", "99", 30, true, 10, 10, kPaleYellow),
      col("SAHO", "거래처", "", 139, false, 9, 10, kPaleYellow),
      col("HYUN", "현장명", "", 172, false, 10, 10, kPaleYellow),
      col("BCODE", "SNo", "9-999", 43, false, 10, 10, kPaleYellow),
      col("BHAP", "규격명", "99-9X9-99", 86, false, 10, 10, kPaleYellow),
      col("LUBE", "출하량", "9999.99", 52, true, 10, 10, kPaleYellow),
      col("TIME", "시간", "9999", 37, false, 10, 10, kPaleYellow),
      col("BNO", "호", "9", 25, true, 9, 10, kPaleYellow),
      col("CHEK_CONT", "구분", "", 34, false, 10, 10, kPaleYellow),
  };
}

// statistics_sum_mask picks its masks by position in this table, so moving or inserting a column
// here means changing its cases too.
ColumnLayout statistics_columns() {
  struct Row {
    const char *field, *header, *mask;
    int width;
  };
  const Row rows[] = {
      {"CNO", "코드", "9999", 40},
      {"NAME", "기사명", "", 62},
      {"출하량", "출 하 량", "999.99", 56},
      {"회전수", "회전수", "999", 46},
      {"회차량", "회차량", "999.99", 52},
      {"회차수", "회차수", "999", 46},
      {"총출하량", "총 출하량", "999.99", 62},
      {"총회전수", "총회전수", "999", 58},
      {"삭제량", "삭제량", "999.99", 52},
      {"삭제수", "삭제수", "999", 46},
      {"월_출하량", "월 출하량", "9999.99", 64},
      {"월_회전수", "월회전수", "999", 58},
      {"일Km이상", "Km이상", "999", 52},
      {"월Km이상", "월Km이상", "999", 62},
      {"일물차", "일물차", "999", 46},
      {"월물차", "월물차", "999", 46},
  };
  ColumnLayout out;
  for (const Row& r : rows) {
    // Everything but the name is right-aligned. The std::string makes this a comparison of text;
    // two char pointers would compare addresses.
    out.push_back(col(r.field, r.header, r.mask, r.width, r.field != std::string("NAME"), 10, 10,
                      kPaleYellow));
  }
  return out;
}

// The column number counts from 0 in statistics_columns: 2 is 출하량 and 10 is 월_출하량. Other numbers,
// even ones outside the table, get the mask for counts.
std::string statistics_sum_mask(int column) {
  // The m3 columns: 출하량, 회차량, 총 출하량, 삭제량, 월 출하량.
  switch (column) {
    case 2:
    case 4:
    case 6:
    case 8:
    case 10:
      return "99,999.99";
    default:
      return "9999";
  }
}

std::string masked_number(const xbase::Decimal& n, std::string_view mask, int decimals) {
  // A mask without a 9 is treated as no mask, and the value falls through to plain formatting with
  // the given decimals.
  if (mask.find('9') != std::string_view::npos) return xbase::transform(n, mask);
  if (n.is_overflow()) return "*";
  return n.to_string(decimals);
}

// Works on bytes. The first pass finds out whether the text already has the mask's literals in
// place; only if it does not are they inserted.
std::string masked_text(std::string_view text, std::string_view mask) {
  if (mask.empty() || text.empty()) return std::string(text);
  // A text shorter than the mask cannot carry its literals: "2521" has four bytes against five in
  // "9-999", so it gets filled in. "25-240-15" has dashes at 2 and 6, just as "99-9X9-99" does,
  // and is returned as stored.
  bool has_literal = false, carries_literals = text.size() >= mask.size();
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (is_place(mask[i])) continue;
    has_literal = true;
    if (i >= text.size() || text[i] != mask[i]) carries_literals = false;
  }
  // A mask of places alone also ends here, so it does not shorten a longer text.
  if (!has_literal || carries_literals) return std::string(text);
  // Bytes beyond the last place are dropped, and missing ones become blanks that are cut at the
  // end: "25" under "9-999" gives "2-5".
  std::string out;
  std::size_t v = 0;
  for (char m : mask) {
    if (is_place(m)) {
      out += v < text.size() ? text[v++] : ' ';
    } else {
      out += m;
    }
  }
  return xbase::rtrim(out);
}

}  // namespace keld::reports
