/*
 * Turns the text of a page layout into pages of positioned boxes, lines and texts. The parser
 * reads the text line by line into a Layout of bands and items, stopping at the first error with a
 * LayoutError that carries the file and line. For printing, fields are first resolved to table and
 * column indexes. The pager then stacks the bands down the page in millimetres and reads the
 * values from the tables' current rows as it places each band. Resolved fields are keyed by the
 * address of their Item, so the Layout must stay unmoved and unchanged until the pages are done.
 */
#include "reports/layout.h"

#include <cmath>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::reports {

namespace {

constexpr double kSlack = 1e-6;  // millimetres; keeps 0.1 + 0.2 from overflowing a band
// The largest measure (millimetres) and font size (points) a layout may give: past them no paper
// holds the page and no band the line.
constexpr double kMostMillimetres = 10000;
constexpr double kMostPoints = 500;

std::string where_text(const std::string& file, int line, const std::string& message) {
  if (line <= 0) return file + ": " + message;
  return file + ":" + std::to_string(line) + ": " + message;
}

struct Token {
  std::string text;
  bool quoted = false;  // the whole token was a quoted string
};

class Parser {
 public:
  Parser(std::string_view text, std::string file) : text_(text) { layout_.file = std::move(file); }

  // Works once per Parser, since the layout is moved out at the end. Bands are checked against the
  // page only here, because a footer may be declared after the bands that have to share the page
  // with it.
  Layout run() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);  // an editor's BOM
    std::size_t pos = 0;
    // The test is <= so that a last line without a newline, and an empty text, still get one pass.
    // An empty text then reaches the version check below instead of returning an empty layout.
    while (pos <= text_.size()) {
      std::size_t end = text_.find('\n', pos);
      if (end == std::string_view::npos) end = text_.size();
      ++line_;
      std::string_view row = text_.substr(pos, end - pos);
      if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
      statement(row);
      pos = end + 1;
    }
    if (!version_seen_) fail(0, "empty layout file (the first statement must be 'layout 1')");
    if (layout_.page_width <= 0) fail(0, "no page statement");
    check_band_heights();
    return std::move(layout_);
  }

 private:
  // For errors not tied to the line being read: 0 for the whole file, or a line remembered
  // earlier. The overload below uses the current line.
  [[noreturn]] void fail(int line, const std::string& message) const {
    throw LayoutError(layout_.file, line, message);
  }
  [[noreturn]] void fail(const std::string& message) const { fail(line_, message); }

  // Checks lead bytes and the number of continuation bytes. C0, C1 and everything above F4 are
  // refused as lead bytes, and a sequence cut off by the end of the line fails too.
  static bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
      const auto c = static_cast<unsigned char>(s[i]);
      int more = 0;
      if (c < 0x80) {
        more = 0;
      } else if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
      } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
      } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
      } else {
        return false;
      }
      for (int k = 1; k <= more; ++k) {
        if (i + k >= s.size()) return false;
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return false;
      }
      i += std::size_t(more) + 1;
    }
    return true;
  }

  // Splits at blanks and tabs outside quotes. Quotes are dropped from the text but may open in the
  // middle of a token, so suffix="a b" is one token with the text suffix=a b. An empty pair of
  // quotes still gives a token with empty text.
  std::vector<Token> tokenize(std::string_view row) const {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < row.size()) {
      while (i < row.size() && (row[i] == ' ' || row[i] == '\t')) ++i;
      if (i >= row.size() || row[i] == '#') break;
      Token t;
      // Only the first character decides: "abc" counts as quoted, suffix="abc" does not, so an
      // option with a quoted value is still taken as an option.
      t.quoted = row[i] == '"';
      bool in_quote = false;
      while (i < row.size() && (in_quote || (row[i] != ' ' && row[i] != '\t'))) {
        const char c = row[i];
        if (c == '"') {
          in_quote = !in_quote;
          ++i;
          continue;
        }
        // Inside quotes a backslash escapes only a quote or another backslash. Before any other
        // character it is kept as text, so "a\b" stays as written.
        if (in_quote && c == '\\' && i + 1 < row.size()) {
          const char n = row[i + 1];
          if (n == '"' || n == '\\') {
            t.text += n;
            i += 2;
            continue;
          }
        }
        // An unquoted # ends the token even without a blank before it, and the test after
        // push_back then drops the rest of the line: 12#note gives the token 12.
        if (!in_quote && c == '#') break;
        t.text += c;
        ++i;
      }
      if (in_quote) fail("unterminated quote");
      out.push_back(std::move(t));
      if (i < row.size() && row[i] == '#') break;
    }
    return out;
  }

  // Reads a plain decimal number that must fill the whole token: 12mm and a quoted "12" both fail.
  // The result lies between 0 and the limit, so callers that need a size above 0 test for that
  // themselves.
  double number(const Token& t, const char* what) const {
    double v = 0;
    const char* b = t.text.data();
    const char* e = b + t.text.size();
    auto [p, ec] = std::from_chars(b, e, v);
    if (t.quoted || t.text.empty() || ec != std::errc() || p != e) {
      fail(std::string(what) + ": '" + t.text + "' is not a number");
    }
    // from_chars takes "nan" and "inf"; a size past every paper (1e300) lays out nothing.
    if (!std::isfinite(v)) fail(std::string(what) + ": '" + t.text + "' is not a number");
    if (v < 0) fail(std::string(what) + " must not be negative (" + t.text + ")");
    // The limit is chosen by the wording of `what`, so callers reading a font size must pass
    // exactly "font size". With any other wording 600 would pass as a measure, where a font size
    // stops at 500.
    const bool font = std::string_view(what) == "font size";
    const double most = font ? kMostPoints : kMostMillimetres;
    if (v > most) {
      fail(std::string(what) + ": '" + t.text + "' is too large (at most " +
           std::to_string(int(most)) + ")");
    }
    return v;
  }

  // Checks the least count only. It must run before tok is indexed; surplus tokens are left to the
  // caller.
  void need(const std::vector<Token>& tok, std::size_t n, const char* usage) const {
    if (tok.size() < n) fail(std::string("too few values; expected: ") + usage);
  }

  // Handles one line. The UTF-8 check comes before tokenizing, so it covers comments as well.
  // Blank and comment lines return early and may therefore stand before the 'layout 1' statement.
  void statement(std::string_view row) {
    if (!valid_utf8(row)) fail("not UTF-8 text (layouts are written in UTF-8)");
    std::vector<Token> tok = tokenize(row);
    if (tok.empty()) return;
    const std::string& word = tok[0].text;
    if (!version_seen_) {
      if (word != "layout" || tok[0].quoted) {
        fail("not a layout file (the first statement must be 'layout 1')");
      }
      if (tok.size() != 2 || tok[1].text != "1") fail("unsupported layout version");
      version_seen_ = true;
      return;
    }
    if (tok[0].quoted) fail("a statement cannot start with a quoted text");
    if (word == "layout") fail("repeated 'layout' statement");
    if (word == "page") return page(tok);
    if (word == "font") return font(tok);
    if (word == "band") return band(tok);
    if (word == "text" || word == "field" || word == "line" || word == "box" || word == "var" ||
        word == "approval") {
      return item(tok);
    }
    fail("unknown statement '" + word + "'");
  }

  // A width above 0 doubles as the mark that the page statement was seen, which holds because a
  // width of 0 is refused here.
  void page(const std::vector<Token>& tok) {
    if (layout_.page_width > 0) fail("repeated 'page' statement");
    if (tok.size() != 3) fail("expected: page <width mm> <height mm>");
    layout_.page_width = number(tok[1], "page width");
    layout_.page_height = number(tok[2], "page height");
    if (layout_.page_width <= 0 || layout_.page_height <= 0) fail("page size must be positive");
  }

  // Sets the font for the items that follow, across bands, until the next font statement. Each
  // item takes a copy, so items already read keep theirs. Without the word bold the new font is
  // not bold, whatever the one before was.
  void font(const std::vector<Token>& tok) {
    need(tok, 3, "font \"<family>\" <size> [bold]");
    if (tok.size() > 4 || (tok.size() == 4 && tok[3].text != "bold")) {
      fail("expected: font \"<family>\" <size> [bold]");
    }
    if (tok[1].text.empty()) fail("empty font family");
    font_.family = tok[1].text;
    font_.size = number(tok[2], "font size");
    if (font_.size <= 0) fail("font size must be positive");
    font_.bold = tok.size() == 4;
  }

  // Opens a band, and the items that follow go into it. The page must come first because the
  // height is checked against it. A kind may occur once, which lets Layout::band return the first
  // match.
  void band(const std::vector<Token>& tok) {
    if (layout_.page_width <= 0) fail("'band' before 'page'");
    if (tok.size() != 3) fail("expected: band title|header|detail|footer|summary <height mm>");
    static const std::pair<const char*, BandKind> kinds[] = {{"title", BandKind::Title},
                                                             {"header", BandKind::Header},
                                                             {"detail", BandKind::Detail},
                                                             {"footer", BandKind::Footer},
                                                             {"summary", BandKind::Summary}};
    const auto* k = std::find_if(std::begin(kinds), std::end(kinds),
                                 [&](const auto& p) { return tok[1].text == p.first; });
    if (k == std::end(kinds)) fail("unknown band '" + tok[1].text + "'");
    for (const Band& b : layout_.bands) {
      if (b.kind == k->second) fail("repeated band '" + tok[1].text + "'");
    }
    Band b;
    b.kind = k->second;
    b.height = number(tok[2], "band height");
    if (b.height <= 0) fail("band height must be positive");
    if (b.height > layout_.page_height + kSlack) fail("band higher than the page");
    // Kept in step with layout_.bands, index for index, so that a later height error can name the
    // band's own line.
    band_lines_.push_back(line_);
    layout_.bands.push_back(std::move(b));
  }

  // Applies one token after an item's fixed values. It splits at the first '=', so suffix=a=b
  // gives the suffix a=b. Each branch also tests whether a '=' is present, so bold=1 or a bare
  // size ends as an unknown option.
  void option(Item& it, const Token& t) const {
    const std::size_t eq = t.text.find('=');
    const std::string key = t.text.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : t.text.substr(eq + 1);
    const bool drawing =
        it.kind == Item::Kind::Text || it.kind == Item::Kind::Field || it.kind == Item::Kind::Var;
    if (it.kind == Item::Kind::Approval && key == "size" && eq != std::string::npos) {
      // The value is wrapped as an unquoted token because number() refuses quoted ones; the quotes
      // of size="9" were already removed by the tokenizer.
      it.font.size = number(Token{value, false}, "font size");
      if (it.font.size <= 0) fail("font size must be positive");
      return;
    }
    if (t.quoted) fail("unexpected text \"" + t.text + "\"");
    if (key == "bold" && eq == std::string::npos && drawing) {
      it.font.bold = true;
    } else if (key == "font" && drawing && eq != std::string::npos) {
      if (value.empty()) fail("empty font family");
      it.font.family = value;
    } else if (key == "size" && drawing && eq != std::string::npos) {
      it.font.size = number(Token{value, false}, "font size");
      if (it.font.size <= 0) fail("font size must be positive");
    } else if (key == "align" && drawing && eq != std::string::npos) {
      if (value == "left") {
        it.align = Align::Left;
      } else if (value == "center") {
        it.align = Align::Center;
      } else if (value == "right") {
        it.align = Align::Right;
      } else {
        fail("align must be left, center or right, not '" + value + "'");
      }
    } else if (key == "format" && it.kind == Item::Kind::Field && eq != std::string::npos) {
      it.format = value;
    } else if (key == "suffix" && it.kind == Item::Kind::Field && eq != std::string::npos) {
      it.suffix = value;
    } else if (key == "blankzero" && it.kind == Item::Kind::Field && eq == std::string::npos) {
      it.blank_zero = true;
    } else if (key == "blankunless" && it.kind == Item::Kind::Field && eq != std::string::npos &&
               !value.empty()) {
      // Must not be empty, because an empty name means no condition when the fields are resolved.
      it.blank_unless = value;
    } else if (key == "pen" && !drawing && eq != std::string::npos) {
      it.pen = number(Token{value, false}, "pen");
    } else {
      fail("unknown option '" + t.text + "' for this item");
    }
  }

  // Builds one item from its kind, four measures and options, and adds it to the band opened last.
  // The current font is copied before the options run, so size= or bold changes this item alone.
  void item(const std::vector<Token>& tok) {
    if (layout_.bands.empty()) fail("'" + tok[0].text + "' before any band");
    Item it;
    it.line = line_;
    it.font = font_;
    const std::string& word = tok[0].text;
    // Index of the first option token: 5 after the four measures, 6 for the kinds that also carry
    // a text or a name.
    std::size_t next = 5;
    if (word == "text") {
      it.kind = Item::Kind::Text;
      need(tok, 6, "text <x> <y> <w> <h> \"<literal>\" [options]");
      if (!tok[5].quoted) fail("the text of a 'text' item must be in double quotes");
      it.text = tok[5].text;
      next = 6;
    } else if (word == "field") {
      it.kind = Item::Kind::Field;
      need(tok, 6, "field <x> <y> <w> <h> <NAME> [options]");
      // A '=' here means the name was left out and an option stands in its place, as in field 0 0
      // 20 5 size=9.
      if (tok[5].quoted || tok[5].text.find('=') != std::string::npos) {
        fail("expected a field name, not '" + tok[5].text + "'");
      }
      const std::string& name = tok[5].text;
      const std::size_t dot = name.find('.');
      // ORDERS.NO gives the alias ORDERS and the field NO. Without a dot the alias stays empty and
      // the field is looked up in the main table.
      if (dot != std::string::npos) {
        it.alias = name.substr(0, dot);
        it.field = name.substr(dot + 1);
        if (it.alias.empty() || it.field.empty()) fail("bad field name '" + name + "'");
      } else {
        it.field = name;
      }
      next = 6;
    } else if (word == "var") {
      it.kind = Item::Kind::Var;
      need(tok, 6, "var <x> <y> <w> <h> <NAME> [options]");
      if (tok[5].quoted || tok[5].text.find('=') != std::string::npos) {
        fail("expected a variable name, not '" + tok[5].text + "'");
      }
      it.field = tok[5].text;
      next = 6;
    } else if (word == "approval") {
      it.kind = Item::Kind::Approval;
      need(tok, 5, "approval <x> <y> <w> <h> [size=<points>]");
    } else if (word == "line") {
      it.kind = Item::Kind::Line;
      need(tok, 5, "line <x1> <y1> <x2> <y2> [pen=<mm>]");
    } else {
      it.kind = Item::Kind::Box;
      need(tok, 5, "box <x> <y> <w> <h> [pen=<mm>]");
    }
    const double a = number(tok[1], "x"), b = number(tok[2], "y");
    const double c = number(tok[3], it.kind == Item::Kind::Line ? "x2" : "width");
    const double d = number(tok[4], it.kind == Item::Kind::Line ? "y2" : "height");
    for (std::size_t i = next; i < tok.size(); ++i) option(it, tok[i]);

    Band& band = layout_.bands.back();
    double right = 0, bottom = 0;
    // For a line the last two values are an end point, kept as an offset that may be negative.
    // From x 100 to x2 20, w is -80 and the right edge is 100, so the edges come from the larger
    // coordinate and not from x + w.
    if (it.kind == Item::Kind::Line) {
      it.x = a;
      it.y = b;
      it.w = c - a;
      it.h = d - b;
      right = std::max(a, c);
      bottom = std::max(b, d);
    } else {
      if (c <= 0 || d <= 0) fail("width and height must be positive");
      it.x = a;
      it.y = b;
      it.w = c;
      it.h = d;
      right = a + c;
      bottom = b + d;
    }
    // Only the right and bottom edges need a test, since number() has already refused negative
    // coordinates. Items are measured from the top of their band, hence the band's height and not
    // the page's.
    if (right > layout_.page_width + kSlack) fail("item runs past the page's right edge");
    if (bottom > band.height + kSlack) fail("item runs past the bottom of its band");
    band.items.push_back(std::move(it));
  }

  double height_of(BandKind kind) const {
    const Band* b = layout_.band(kind);
    return b ? b->height : 0;
  }

  // Pagination must be able to place every band on a fresh page, or it could never finish.
  void check_band_heights() const {
    const double frame = height_of(BandKind::Header) + height_of(BandKind::Footer);
    const double first = frame + height_of(BandKind::Title);
    for (std::size_t i = 0; i < layout_.bands.size(); ++i) {
      const Band& b = layout_.bands[i];
      double need = 0;
      if (b.kind == BandKind::Detail || b.kind == BandKind::Summary) need = frame + b.height;
      if (b.kind == BandKind::Title || b.kind == BandKind::Header || b.kind == BandKind::Footer) {
        need = first;
      }
      if (need > layout_.page_height + kSlack) {
        std::ostringstream m;
        m << "bands do not fit on the page (" << need << " mm of bands, page "
          << layout_.page_height << " mm)";
        // Reported at the line of the band itself, since the line counter already stands at the
        // end of the file.
        fail(band_lines_[i], m.str());
      }
    }
  }

  std::string_view text_;
  Layout layout_;
  // The font for the next items; Font's defaults hold until the first font statement.
  Font font_;
  int line_ = 0;
  bool version_seen_ = false;
  std::vector<int> band_lines_;
};

std::string ascii_upper(std::string_view s) { return xbase::upper(s); }

// A text picture over CP949 bytes: each 9 or X takes the next byte of the value; a double-byte
// literal is copied whole so its trail byte is never taken for a 9 or an X.
std::string apply_text_picture(std::string_view value, std::string_view picture_cp949) {
  std::string out;
  std::size_t v = 0;
  for (std::size_t i = 0; i < picture_cp949.size(); ++i) {
    const char c = picture_cp949[i];
    if (xbase::is_lead_byte(static_cast<unsigned char>(c)) && i + 1 < picture_cp949.size()) {
      out += c;
      out += picture_cp949[++i];
    } else if (c == '9' || c == 'X') {
      // A value that runs out is filled with blanks, and bytes beyond the picture are dropped.
      // Under 9-999, 2521 gives 2-521 and 25 gives 2-5 with two blanks after it, which field_text
      // cuts off.
      out += v < value.size() ? value[v++] : ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string two(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

// Replaces yyyy, yy, mm and dd in lower case and copies everything else. For 5 March 2024,
// yyyy.mm.dd gives 2024.03.05 and yy/mm/dd gives 24/03/05.
std::string apply_date_picture(const xbase::Date& d, std::string_view picture) {
  std::string out;
  std::size_t i = 0;
  while (i < picture.size()) {
    const std::string_view rest = picture.substr(i);
    // Tested before yy, which would otherwise match the first half of yyyy and print the two-digit
    // year twice.
    if (rest.substr(0, 4) == "yyyy") {
      const std::string y = std::to_string(d.year);
      out += std::string(4 - std::min<std::size_t>(4, y.size()), '0') + y;
      i += 4;
    } else if (rest.substr(0, 2) == "yy") {
      out += two(d.year % 100);
      i += 2;
    } else if (rest.substr(0, 2) == "mm") {
      out += two(d.month);
      i += 2;
    } else if (rest.substr(0, 2) == "dd") {
      out += two(d.day);
      i += 2;
    } else {
      out += picture[i++];
    }
  }
  return out;
}

// Where a field item finds its value. The table is borrowed from the LayoutSources, and `unless`
// is an index in that same table, or -1 without a condition.
struct Resolved {
  const xbase::Table* table = nullptr;
  int index = -1;
  int unless = -1;  // blankunless: the field whose blank blanks this one
};

}  // namespace

LayoutError::LayoutError(const std::string& file, int line, const std::string& message)
    : keld::Error(where_text(file, line, message), file),
      file_(file),
      line_(line),
      message_(message) {}

// Returns null when the layout has no such band. The pointer goes into `bands`, so it lasts only
// while that vector is unchanged.
const Band* Layout::band(BandKind kind) const {
  for (const Band& b : bands) {
    if (b.kind == kind) return &b;
  }
  return nullptr;
}

Layout parse_layout(std::string_view text, const std::string& file_name) {
  return Parser(text, file_name).run();
}

// A directory, or a path that cannot be examined, is reported as not found, because the error_code
// overload returns false instead of throwing.
Layout read_layout(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw LayoutError(file.string(), 0, "layout file not found");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw LayoutError(file.string(), 0, std::string("cannot read: ") + std::strerror(errno));
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw LayoutError(file.string(), 0, "read error");
  return parse_layout(text, file.string());
}

// The field's value in the table's current row as UTF-8 text, with or without a picture. Numbers
// are trimmed of their padding, so their place on paper depends on the item's alignment alone.
std::string field_text(const xbase::Table& table, int index, std::string_view picture) {
  const xbase::FieldDef& f = table.fields().at(std::size_t(index));
  switch (f.type) {
    case xbase::FieldType::Numeric: {
      const xbase::Decimal n = table.num(index);
      std::string s;
      if (!picture.empty()) {
        s = xbase::transform(n, picture);
      } else if (n.is_overflow()) {
        // A number marked as overflowed shows as asterisks across the field's length, as there are
        // no digits to print.
        s = std::string(std::size_t(f.length), '*');
      } else {
        s = n.to_string(f.decimals);
      }
      return xbase::trim(s);
    }
    case xbase::FieldType::Date: {
      const xbase::Date d = table.date(index);
      // An empty or impossible date prints nothing, so its picture's separators do not appear
      // alone.
      if (d.empty() || !d.valid()) return {};
      return picture.empty() ? d.text() : apply_date_picture(d, picture);
    }
    case xbase::FieldType::Logical:
      // The picture is ignored here; resolve_fields refuses a format on a logical field
      // beforehand.
      return table.logical(f.name) ? ".T." : ".F.";
    default: {
      const std::string raw = table.text(index);
      // Tested before the picture, which would otherwise print its literals for a blank value:
      // 99-99 would leave a lone dash.
      if (xbase::trim(raw).empty()) return {};
      if (picture.empty()) return xbase::utf8(xbase::trim(raw));
      // The picture works on bytes, so it is converted to CP949 to match the stored text, and the
      // result goes back to UTF-8. It gets the untrimmed value, so leading blanks keep their
      // positions under the picture.
      return xbase::utf8(xbase::rtrim(apply_text_picture(raw, xbase::cp949(picture))));
    }
  }
}

namespace {

// Every field is looked up before anything is laid out, so a wrong name fails even over an
// empty table.
std::map<const Item*, Resolved> resolve_fields(const Layout& layout, const LayoutSources& sources) {
  std::map<std::string, xbase::Table*> others;
  // Aliases match whatever their letter case. If two differ only in case, the one iterated last
  // wins.
  for (const auto& [alias, table] : sources.others) others[ascii_upper(alias)] = table;
  std::map<const Item*, Resolved> fields;
  for (const Band& band : layout.bands) {
    for (const Item& it : band.items) {
      if (it.kind == Item::Kind::Var && !sources.variables.contains(it.field)) {
        throw LayoutError(layout.file, it.line, "no report variable '" + it.field + "'");
      }
      if (it.kind != Item::Kind::Field) continue;
      const xbase::Table* t = sources.main;
      if (!it.alias.empty()) {
        auto found = others.find(ascii_upper(it.alias));
        if (found == others.end() || found->second == nullptr) {
          throw LayoutError(layout.file, it.line, "no table under the alias '" + it.alias + "'");
        }
        t = found->second;
      }
      // Layouts are written in UTF-8 while the table's field names are CP949, so the name is
      // converted before the lookup.
      const int index = t->field_index(xbase::cp949(it.field));
      if (index < 0) {
        throw LayoutError(layout.file, it.line, "field '" + it.field + "' is not in " + t->path());
      }
      const xbase::FieldType type = t->fields()[std::size_t(index)].type;
      if (!it.format.empty() && type == xbase::FieldType::Logical) {
        throw LayoutError(layout.file, it.line, "a logical field takes no format");
      }
      int unless = -1;
      if (!it.blank_unless.empty()) {
        // Looked up in the field's own table, so a condition on a field of an aliased table needs
        // no alias.
        unless = t->field_index(xbase::cp949(it.blank_unless));
        if (unless < 0) {
          throw LayoutError(layout.file, it.line,
                            "field '" + it.blank_unless + "' is not in " + t->path());
        }
      }
      fields[&it] = Resolved{t, index, unless};
    }
  }
  return fields;
}

// The pages as the bands fill them: title on the first, header and footer on each.
class Pager {
 public:
  Pager(const Layout& layout, const LayoutSources& sources,
        const std::map<const Item*, Resolved>& fields)
      : sources_(sources),
        fields_(fields),
        title_(layout.band(BandKind::Title)),
        header_(layout.band(BandKind::Header)),
        footer_(layout.band(BandKind::Footer)),
        bottom_(layout.page_height - (footer_ ? footer_->height : 0)) {}

  // Starts a page with its header, on the first page below the title. The empty `pages` vector
  // marks the first page, so the test must come before the new page is added.
  void open_page() {
    const bool first = pages.empty();
    pages.emplace_back();
    y_ = 0;
    if (first && title_) {
      place(*title_, y_);
      y_ += title_->height;
    }
    if (header_) {
      place(*header_, y_);
      y_ += header_->height;
    }
    body_top_ = y_;
  }
  // Must run before the next open_page, because place() draws on the last page. The footer has a
  // fixed position at the page's bottom, however little the body fills.
  void close_page() {
    if (footer_) place(*footer_, bottom_);
  }
  // A band that does not fit below what the page holds goes on the next page; on a fresh page it
  // always goes (the heights were checked against the page when the layout was read).
  void put(const Band& band) {
    if (y_ + band.height > bottom_ + kSlack && y_ > body_top_ + kSlack) {
      close_page();
      open_page();
    }
    place(band, y_);
    y_ += band.height;
  }

  std::vector<Page> pages;

 private:
  std::string variable(const std::string& name) const {
    auto found = sources_.variables.find(name);
    return found == sources_.variables.end() ? std::string() : found->second;
  }

  // Box k counts from the right, so the titles read man1 .. man<n> from the left.
  void place_approval(Page& page, const Item& it, double top) const {
    // from_chars leaves n at 0 when the text is missing or does not start with a number, so no
    // boxes are drawn then.
    int n = 0;
    const std::string count = variable("결재칸수");
    std::from_chars(count.data(), count.data() + count.size(), n);
    n = std::clamp(n, 0, 6);
    // A box is a sixth of the item's width whatever the count, so fewer boxes stand at the right.
    // With width 60 and n = 3, each is 10 wide, at offsets 50, 40 and 30. The top quarter of the
    // height is the title strip.
    const double bw = it.w / 6, strip = it.h / 4;
    for (int k = 1; k <= n; ++k) {
      const double x = it.x + it.w - bw * k;
      page.ops.push_back(
          DrawOp{Item::Kind::Box, x, top + it.y, bw, it.h, {}, it.font, Align::Left, it.pen});
      page.ops.push_back(DrawOp{
          Item::Kind::Line, x, top + it.y + strip, bw, 0, {}, it.font, Align::Left, it.pen});
      // The name joins the count and the box number: 결재32 is box 2 of 3. resolve_fields does not
      // check these variables, and a missing one gives an empty title.
      page.ops.push_back(DrawOp{Item::Kind::Text, x, top + it.y, bw, strip,
                                variable("결재" + std::to_string(n) + std::to_string(k)),
                                it.font, Align::Center, it.pen});
    }
  }

  // Adds a band's items to the last page, shifted down by `top`. Field values are turned into text
  // at this moment, so the tables must already stand on the row to be shown.
  void place(const Band& band, double top) {
    Page& page = pages.back();
    for (const Item& it : band.items) {
      if (it.kind == Item::Kind::Approval) {
        place_approval(page, it, top);
        continue;
      }
      DrawOp op;
      // Fields and variables become plain texts and an approval item becomes boxes, lines and
      // texts, so whoever draws the page needs no table or variables.
      op.kind =
          it.kind == Item::Kind::Field || it.kind == Item::Kind::Var ? Item::Kind::Text : it.kind;
      op.x = it.x;
      op.y = top + it.y;
      op.w = it.w;
      op.h = it.h;
      op.font = it.font;
      op.align = it.align;
      op.pen = it.pen;
      if (it.kind == Item::Kind::Text) op.text = it.text;
      if (it.kind == Item::Kind::Var) op.text = variable(it.field);
      if (it.kind == Item::Kind::Field) {
        const Resolved& r = fields_.at(&it);
        // blankzero has effect on numeric fields only; on other types it is ignored.
        const bool zero =
            it.blank_zero &&
            r.table->fields()[std::size_t(r.index)].type == xbase::FieldType::Numeric &&
            r.table->num(r.index).is_zero();
        const bool unless = r.unless >= 0 && xbase::trim(r.table->text(r.unless)).empty();
        if (!zero && !unless) op.text = field_text(*r.table, r.index, it.format);
        // A blank value gets no suffix, so a zero hidden by blankzero does not leave its unit
        // behind.
        if (!op.text.empty()) op.text += it.suffix;
      }
      page.ops.push_back(std::move(op));
    }
  }

  const LayoutSources& sources_;
  const std::map<const Item*, Resolved>& fields_;
  const Band* title_;
  const Band* header_;
  const Band* footer_;
  // Initialised from footer_, so it must stay declared after it: members are set up in declaration
  // order.
  const double bottom_;
  double y_ = 0;
  double body_top_ = 0;  // where the page's first detail or summary goes
};

}  // namespace

// Returns at least one page: a table without rows still gives the title, header, summary and
// footer. All names are resolved before the first page opens.
std::vector<Page> lay_out(const Layout& layout, const LayoutSources& sources) {
  if (sources.main == nullptr) throw LayoutError(layout.file, 0, "no table to print");
  const std::map<const Item*, Resolved> fields = resolve_fields(layout, sources);
  Pager pager(layout, sources, fields);
  const Band* detail = layout.band(BandKind::Detail);
  const Band* summary = layout.band(BandKind::Summary);
  pager.open_page();
  if (detail) {
    if (sources.all_records) {
      // The callback ignores the table it is given, because the resolved fields already point to
      // it; the scan only has to make each row current in turn.
      sources.main->scan([&](const xbase::Table&) { pager.put(*detail); });
    } else {
      // Without all_records, one detail band is printed for the row on which the main table
      // stands.
      pager.put(*detail);
    }
  }
  if (summary) pager.put(*summary);
  // put() closes a page only when it starts another, so the last page gets its footer here.
  pager.close_page();
  return std::move(pager.pages);
}

}  // namespace keld::reports
