#pragma once
// Report layouts: our own small text files that place texts, table fields, lines and boxes on a
// page, in bands. This half reads a layout and lays it out over table records into pages of
// drawing operations (UTF-8 texts, millimetre positions); reports/ui/layout_renderer paints those
// pages onto a printer, a PDF or a print preview. Keeping the layout step free of Qt Gui means a
// broken layout or a wrong field name is found, and tested, without a paint device.
//
// The file format (UTF-8 text, one statement a line, '#' starts a comment outside quotes):
//
//   layout 1                         first statement: the format and its version
//   page <width> <height>            paper size in mm (the printer's full page, no margins)
//   font "<family>" <size> [bold]    default font of the items below it (points)
//   band <kind> <height>             title | header | detail | footer | summary; height in mm
//   text  <x> <y> <w> <h> "<literal>" [options]
//   field <x> <y> <w> <h> <NAME>     [options]   NAME or ALIAS.NAME (another table's record)
//   line  <x1> <y1> <x2> <y2> [pen=<mm>]
//   box   <x> <y> <w> <h> [pen=<mm>]
//   var   <x> <y> <w> <h> <NAME>     [options]   a report variable's text (bold, size, align...)
//   approval <x> <y> <w> <h> [size=<points>]    the approval block: 결재칸수 boxes of w/6 each,
//                                    right-aligned in the area, box k from the right titled by the
//                                    variable 결재<n><k> in a strip of a quarter of the height
//
// Item positions are in mm from the top left corner of their band. Options: font="<family>",
// size=<points>, bold, align=left|center|right, format="<picture>", blankzero (a zero number
// prints nothing), suffix="<text>" (after a value that is not empty: a unit), blankunless=<NAME>
// (nothing while that field of the same table is blank: a returned quantity is no mortar's
// amount when no mortar ratio stands beside it). A number's picture is
// the system's TRANSFORM picture ("9,999.99"); a text's picture puts one byte of the value at each
// 9 or X and keeps every other character ("9-999", "99:99"); a date's picture replaces yyyy, yy, mm
// and dd ("yyyy년 mm월 dd일"). Without a picture a text prints trimmed, a number with its field's
// decimals and a date as yyyy.mm.dd.
//
// Bands: the title opens the first page, a header opens every page, the detail repeats for each
// record, the footer closes every page at its bottom, the summary follows the last detail.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/paths.h"
#include "core/services.h"
#include "data/layout_files.h"
#include "xbase/table.h"

namespace keld::reports {

// Where a plant keeps its layout files and the font its default layouts name (the plant folder
// writes those defaults).
using data::kDefaultFont;
using data::kLayoutExtension;
using data::layout_path;

// A layout that cannot be read or laid out. what() names the file and, where there is one, the
// line: "print/SONG10.lay:7: unknown option 'colour'".
class LayoutError : public keld::Error {
 public:
  LayoutError(const std::string& file, int line, const std::string& message);
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  const std::string& message() const { return message_; }

 private:
  std::string file_;
  int line_;
  std::string message_;
};

enum class Align { Left, Center, Right };

struct Font {
  std::string family{kDefaultFont};
  double size = 10;  // points
  bool bold = false;
  friend bool operator==(const Font&, const Font&) = default;
};

struct Item {
  enum class Kind { Text, Field, Line, Box, Var, Approval };
  Kind kind = Kind::Text;
  int line = 0;                       // in the layout file, for errors found while laying out
  double x = 0, y = 0, w = 0, h = 0;  // a line runs from (x, y) to (x + w, y + h)
  std::string text;                   // Text: the literal (UTF-8)
  std::string alias;                  // Field: "" for the main table, else another table's alias
  std::string field;                  // Field, Var: the name as written (UTF-8)
  std::string format;                 // Field: the picture, "" for none
  bool blank_zero = false;            // Field: a number that is zero prints nothing
  std::string suffix;                 // Field: printed after a value that is not empty
  std::string blank_unless;           // Field: prints nothing while this field of its table is blank
  Font font;
  Align align = Align::Left;
  double pen = 0.3;  // Line, Box: mm
};

enum class BandKind { Title, Header, Detail, Footer, Summary };

struct Band {
  BandKind kind = BandKind::Detail;
  double height = 0;
  std::vector<Item> items;
};

struct Layout {
  std::string file;  // as given to the reader, for messages
  double page_width = 0, page_height = 0;
  std::vector<Band> bands;  // at most one of each kind, in file order
  const Band* band(BandKind kind) const;
};

// Reads a layout. Throws LayoutError naming the file and line for anything it cannot use: an
// unknown statement or option, a missing or bad number, an unterminated quote, an item before any
// band or outside its band or the page, a repeated band, text that is not UTF-8.
Layout parse_layout(std::string_view text, const std::string& file_name);
Layout read_layout(const std::filesystem::path& file);  // a missing file is a LayoutError too

// One thing to paint, resolved: texts are UTF-8, positions in mm from the page's top left.
struct DrawOp {
  Item::Kind kind = Item::Kind::Text;  // Text (fields too), Line or Box
  double x = 0, y = 0, w = 0, h = 0;
  std::string text;
  Font font;
  Align align = Align::Left;
  double pen = 0.3;
};

struct Page {
  std::vector<DrawOp> ops;
};

// The tables a layout reads (core/services.h, as the ticket printer takes them): the detail
// band's records come from `main`; a field written ALIAS.NAME reads the current record of
// others[ALIAS] (aliases compared case-insensitively); var and approval items print `variables`.
using LayoutSources = keld::LayoutSources;

// Lays the layout out over the sources. A field the tables do not have, a variable not among the
// sources' variables, an alias not among the sources, or a picture that does not suit the field's
// type is a LayoutError at the item's line. The record pointers of the tables are where they were
// when this returns.
std::vector<Page> lay_out(const Layout& layout, const LayoutSources& sources);

// The text a field prints: the stored value formatted by the picture, converted to UTF-8 (a
// Hangul syllable cut in two shows as "?").
std::string field_text(const xbase::Table& table, int index, std::string_view picture);

// Where a layout goes. The station's printing implements this with Qt (reports/ui); tests record.
enum class LayoutTarget { Printer, Preview };

class LayoutPrinter {
 public:
  virtual ~LayoutPrinter() = default;
  // Prints (or previews, waiting until the preview closes) the layout file over the sources.
  // Failures throw (LayoutError for the layout, keld::Error for the printer).
  virtual void print(const std::filesystem::path& layout_file, const LayoutSources& sources,
                     LayoutTarget target) = 0;
};

}  // namespace keld::reports
