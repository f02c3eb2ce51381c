// The layout reader (a good file, every kind of mistake), laying out fields and bands over tables,
// and the default ticket layouts against the print buffer's real structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/station_fixture.h"
#include "data/default_layouts.h"
#include "data/layouts.h"
#include "reports/layout.h"
#include "xbase/codepage.h"

namespace {

namespace fs = std::filesystem;
using keld::reports::Align;
using keld::reports::BandKind;
using keld::reports::DrawOp;
using keld::reports::Item;
using keld::reports::Layout;
using keld::reports::LayoutError;
using keld::reports::Page;
using keld::reports::parse_layout;
using xbase::cp949;

// Line and box operations are skipped, and the texts keep the order in which they were laid out.
// An index into this result can therefore differ from an index into page.ops.
std::vector<std::string> texts(const Page& page) {
  std::vector<std::string> out;
  for (const DrawOp& op : page.ops) {
    if (op.kind == Item::Kind::Text) out.push_back(op.text);
  }
  return out;
}

// This compares whole strings, not parts of them. A page that draws "6.00 ㎥" does not satisfy a
// search for "6.00", so a caller must give the text with its suffix.
bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(LayoutReader, ReadsAGoodFile) {
  const Layout l = parse_layout(
      "# a ticket\n"
      "layout 1\n"
      "\n"
      "page 210 148   # A5 landscape\n"
      "font \"NanumGothic\" 10\n"
      "band header 20\n"
      "text 10 5 190 10 \"레미콘 \\\"납품서\\\" #1\" size=18 bold align=center\n"
      "font \"NanumMyeongjo\" 9 bold\n"
      "band detail 100.5\r\n"
      "field 10 0 50 8 SAHO\n"
      "field 60 0 40 8 HOCHING.출하자 format=\"9,999.9\" align=right blankzero font=\"Nanum "
      "Gothic\"\n"
      "line 10 90 200 90 pen=0.5\n"
      "box 0 0 210 100.5\n",
      "t.lay");
  EXPECT_EQ(l.page_width, 210);
  EXPECT_EQ(l.page_height, 148);
  // This stops the test before the band pointers below are dereferenced, because band() gives null
  // for a kind the layout lacks.
  ASSERT_EQ(l.bands.size(), 2u);
  const auto& header = *l.band(BandKind::Header);
  ASSERT_EQ(header.items.size(), 1u);
  const Item& title = header.items[0];
  EXPECT_EQ(title.text, "레미콘 \"납품서\" #1");
  // The family comes from the font statement in force, while size=18 and bold replace that
  // statement's 10 and regular weight for this one item.
  EXPECT_EQ(title.font, (keld::reports::Font{"NanumGothic", 18, true}));
  EXPECT_EQ(title.align, Align::Center);
  EXPECT_EQ(title.line, 7);

  const auto& detail = *l.band(BandKind::Detail);
  // The band's line ends in CR LF, so this also shows that the carriage return does not become
  // part of the number.
  EXPECT_EQ(detail.height, 100.5);
  ASSERT_EQ(detail.items.size(), 4u);
  EXPECT_EQ(detail.items[0].field, "SAHO");
  EXPECT_EQ(detail.items[0].alias, "");
  // The field has no font options and takes the latest font statement, even though that one stands
  // before the band line and after the header's item.
  EXPECT_EQ(detail.items[0].font, (keld::reports::Font{"NanumMyeongjo", 9, true}));
  const Item& f = detail.items[1];
  EXPECT_EQ(f.alias, "HOCHING");
  EXPECT_EQ(f.field, "출하자");
  EXPECT_EQ(f.format, "9,999.9");
  EXPECT_EQ(f.align, Align::Right);
  EXPECT_TRUE(f.blank_zero);
  // The option changes the family of this item alone. The quotes are what allow a space inside the
  // name.
  EXPECT_EQ(f.font.family, "Nanum Gothic");
  const Item& line = detail.items[2];
  EXPECT_EQ(line.kind, Item::Kind::Line);
  // A line is written as two end points but stored as a start and an extent: from x 10 to 200
  // gives w 190, and from y 90 to 90 gives h 0.
  EXPECT_EQ(line.w, 190);
  EXPECT_EQ(line.h, 0);
  EXPECT_EQ(line.pen, 0.5);
  // The box reaches exactly to the page width of 210 and the band height of 100.5, so touching an
  // edge is accepted and only passing it is a mistake.
  EXPECT_EQ(detail.items[3].kind, Item::Kind::Box);
  EXPECT_EQ(detail.items[3].line, 13);
  EXPECT_EQ(l.band(BandKind::Footer), nullptr);
}

TEST(LayoutReader, EveryMistakeNamesFileAndLine) {
  struct Case {
    const char* body;  // after "layout 1\npage 100 100\nband detail 50\n" unless it starts with !
    // The line counts from 1 over the whole text, so the first line of a body after the usual
    // three-line start is 4. Zero marks a mistake that belongs to the file as a whole.
    int line;
    // Only a part of the message is given here, and the check searches for it.
    const char* message;
  };
  // The limit cases go just over an edge: x 95 + width 10 = 105 on a page of 100, and y 45 +
  // height 6 = 51 in a band of 50. The bands that do not fit add up to 50 + 30 + 30 = 110, and
  // that mistake is reported at the first band's line, 3, not at the last one added.
  const Case cases[] = {
      {"!", 0, "empty layout file"},
      {"!page 100 100\n", 1, "not a layout file"},
      {"!layout 2\n", 1, "unsupported layout version"},
      {"!layout 1\nband detail 10\n", 2, "'band' before 'page'"},
      {"!layout 1\nfont \"X\" 9\n", 0, "no page statement"},
      {"!layout 1\npage 100 100\ntext 0 0 10 10 \"a\"\n", 3, "before any band"},
      {"page 100 100\n", 4, "repeated 'page'"},
      {"pagee 1 2\n", 4, "unknown statement 'pagee'"},
      {"text 0 0 10 10 \"open\n", 4, "unterminated quote"},
      {"text 0 0 10 x \"a\"\n", 4, "height: 'x' is not a number"},
      {"text 0 0 10mm 5 \"a\"\n", 4, "'10mm' is not a number"},
      {"text -1 0 10 5 \"a\"\n", 4, "must not be negative"},
      {"text 0 0 0 5 \"a\"\n", 4, "must be positive"},
      {"text 0 0 10 5 a\n", 4, "must be in double quotes"},
      {"text 0 0 10 5\n", 4, "too few values"},
      {"text 0 0 10 5 \"a\" colour=red\n", 4, "unknown option 'colour=red'"},
      {"text 0 0 10 5 \"a\" format=\"999\"\n", 4, "unknown option"},  // texts take no picture
      {"text 0 0 10 5 \"a\" align=middle\n", 4, "align must be left, center or right"},
      {"text 0 0 10 5 \"a\" size=0\n", 4, "font size must be positive"},
      {"line 0 0 10 10 bold\n", 4, "unknown option 'bold'"},
      {"field 0 0 10 5 \"SAHO\"\n", 4, "expected a field name"},
      {"field 0 0 10 5 .SAHO\n", 4, "bad field name"},
      {"text 95 0 10 5 \"a\"\n", 4, "past the page's right edge"},
      {"text 0 45 10 6 \"a\"\n", 4, "past the bottom of its band"},
      {"line 0 0 10 51\n", 4, "past the bottom of its band"},
      {"band detail 10\n", 4, "repeated band 'detail'"},
      {"band sidebar 10\n", 4, "unknown band 'sidebar'"},
      {"band header 101\n", 4, "band higher than the page"},
      {"band header 30\nband footer 30\n", 3, "bands do not fit on the page"},
      {"font \"\" 9\n", 4, "empty font family"},
      {"text 0 0 10 5 \"\xB0\xA1\"\n", 4, "not UTF-8"},  // CP949 bytes of 가
      {"!layout 1\npage nan 100\n", 2, "page width: 'nan' is not a number"},
      {"!layout 1\npage 100 inf\n", 2, "page height: 'inf' is not a number"},
      {"!layout 1\npage 1e300 100\n", 2, "page width: '1e300' is too large"},
      {"font \"X\" 1e9\n", 4, "font size: '1e9' is too large"},
      {"text 0 0 10 5 \"a\" size=1e9\n", 4, "font size: '1e9' is too large"},
      {"text 0 0 10 5 \"a\" size=nan\n", 4, "is not a number"},
      {"line 0 0 10 10 pen=inf\n", 4, "is not a number"},
  };
  for (const Case& c : cases) {
    // Dropping the mark leaves the body as the complete file, so the case "!" parses an empty
    // string.
    const std::string body = c.body[0] == '!'
                                 ? std::string(c.body + 1)
                                 : std::string("layout 1\npage 100 100\nband detail 50\n") + c.body;
    try {
      parse_layout(body, "print/T.lay");
      // ADD_FAILURE records the failure and lets the loop go on, so one accepted mistake does not
      // hide the results of the later cases.
      ADD_FAILURE() << "accepted: " << c.body;
    } catch (const LayoutError& e) {
      EXPECT_EQ(e.line(), c.line) << c.body << " -> " << e.what();
      EXPECT_NE(e.message().find(c.message), std::string::npos) << c.body << " -> " << e.what();
      // A mistake without a line leaves the number out of the prefix instead of printing a 0.
      const std::string where =
          c.line > 0 ? "print/T.lay:" + std::to_string(c.line) + ": " : "print/T.lay: ";
      // Calling rfind with position 0 can match only at the start, so this tests that the text
      // begins with the place.
      EXPECT_EQ(std::string(e.what()).rfind(where, 0), 0u) << e.what();
    }
  }
}

TEST(LayoutReader, MissingFileIsALayoutError) {
  keldtest::TempFolder tmp;
  // Neither the print folder nor the file is created, so a missing folder must also end in a
  // LayoutError and not in a filesystem exception.
  const fs::path p = tmp.path() / "print" / "SONG10.lay";
  try {
    keld::reports::read_layout(p);
    FAIL() << "read a missing file";
  } catch (const LayoutError& e) {
    EXPECT_EQ(e.file(), p.string());
    EXPECT_NE(std::string(e.what()).find("not found"), std::string::npos);
  }
}

// Fields laid out over a table of every type, and a second table under an alias.
class LayOut : public ::testing::Test {
 protected:
  // Field names are stored in CP949, so the Hangul column name is converted here, while the
  // layouts name it in UTF-8. The single row of the second table supplies the value that
  // HOCHING.출하자 prints.
  LayOut() {
    const std::string main = (tmp.path() / "T.DBF").string();
    const std::string other = (tmp.path() / "H.DBF").string();
    xbase::Table::create(main, {xbase::C("NAME", 10), xbase::C("TIME", 4), xbase::C("BCODE", 5),
                                xbase::N("QTY", 7, 2), xbase::N("N", 1), xbase::D("DATE"),
                                xbase::L("OK"), xbase::N("CODE", 3)});
    xbase::Table::create(other, {xbase::C(cp949("출하자"), 10)});
    t = xbase::Table::open(session, main);
    h = xbase::Table::open(session, other);
    h.append({{cp949("출하자"), cp949("김출하")}});
  }

  std::vector<Page> run(const std::string& items, bool all = false) {
    const Layout l = parse_layout("layout 1\npage 100 100\nband detail 50\n" + items, "t.lay");
    keld::reports::LayoutSources s;
    s.main = &t;
    // The key is lower case while the layouts write HOCHING, so the tests that use this alias also
    // check that letter case does not matter.
    s.others["hoching"] = &h;
    s.all_records = all;
    return keld::reports::lay_out(l, s);
  }

  // The order of these members matters: they are destroyed in reverse, so the tables go before the
  // session they were opened in, and the session before the folder that holds their files.
  keldtest::TempFolder tmp;
  xbase::Session session;
  xbase::Table t, h;
};

TEST_F(LayOut, FieldsAreFormattedAndConverted) {
  // The leading blank in NAME is there to be trimmed, and N is zero so that the same value can be
  // printed both with and without blankzero.
  t.append({{"NAME", cp949(" 홍길동")},
            {"TIME", "0935"},
            {"BCODE", "7123"},
            {"QTY", *xbase::Decimal::parse("1234.5")},
            {"N", 0},
            {"DATE", *xbase::Date::make(2026, 12, 6)},
            {"OK", true}});
  const std::vector<Page> pages =
      run("field 0 0 10 5 NAME\n"
          "field 0 0 10 5 TIME format=\"99:99\"\n"
          "field 0 0 10 5 BCODE format=\"9-999\"\n"
          "field 0 0 10 5 QTY suffix=\" ㎥\"\n"
          "field 0 0 10 5 QTY format=\"99,999.9\"\n"
          "field 0 0 10 5 QTY format=\"99.9\"\n"
          "field 0 0 10 5 N blankzero suffix=\"대\"\n"
          "field 0 0 10 5 N\n"
          "field 0 0 10 5 DATE\n"
          "field 0 0 10 5 DATE format=\"yyyy년 mm월 dd일 (yy)\"\n"
          "field 0 0 10 5 OK\n"
          "field 0 0 10 5 HOCHING.출하자\n"
          "text 0 0 10 5 \"㎥\"\n");
  ASSERT_EQ(pages.size(), 1u);
  // The picture 99.9 has four places and cannot hold 1234.5, so it gives four asterisks and not a
  // shortened number. The blank zero drops its suffix too, which leaves "" and not "대". Without a
  // format, QTY keeps its two decimals and DATE prints as yyyy.mm.dd.
  const std::vector<std::string> expected = {
      "홍길동", "09:35",  "7-123", "1234.50 ㎥", "1,234.5",
      "****",   "",       "0",     "2026.12.06", "2026년 12월 06일 (26)",
      ".T.",    "김출하", "㎥"};
  EXPECT_EQ(texts(pages[0]), expected);
}

TEST_F(LayOut, BlankValuesAndCutSyllables) {
  // "가나다라마" is 10 bytes; a 9-byte picture takes half of 마.
  t.append({{"NAME", cp949("가나다라마")}, {"QTY", xbase::Decimal::overflow()}});
  const std::vector<Page> pages =
      run("field 0 0 10 5 NAME format=\"XXXXXXXXX\"\n"
          "field 0 0 10 5 TIME format=\"99:99\"\n"
          "field 0 0 10 5 DATE format=\"yyyy.mm.dd\"\n"
          "field 0 0 10 5 QTY\n");
  // The cut syllable becomes one question mark. A blank time or date prints nothing, without the
  // picture's colon or dots, yet still leaves a text operation with an empty string. The
  // overflowed QTY fills its field width of 7 with asterisks.
  const std::vector<std::string> expected = {"가나다라?", "", "", "*******"};
  EXPECT_EQ(texts(pages[0]), expected);
}

TEST_F(LayOut, WrongNamesFailAtTheirLine) {
  struct Case {
    const char* item;
    const char* message;
  };
  const Case cases[] = {
      {"field 0 0 10 5 SAHO\n", "field 'SAHO' is not in"},
      {"field 0 0 10 5 ETC.NAME\n", "no table under the alias 'ETC'"},
      {"field 0 0 10 5 HOCHING.배치수1\n", "field '배치수1' is not in"},
      {"field 0 0 10 5 OK format=\"9\"\n", "a logical field takes no format"},
  };
  for (const Case& c : cases) {
    try {
      run(std::string("text 0 0 10 5 \"a\"\n") + c.item);  // over an empty table: still checked
      ADD_FAILURE() << c.item;
    } catch (const LayoutError& e) {
      EXPECT_EQ(e.line(), 5) << e.what();
      EXPECT_NE(e.message().find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST_F(LayOut, BandsPaginateOverEveryVisibleRecord) {
  // Record numbers and CODE values are equal here, so a printed number tells which record it came
  // from.
  for (int i = 1; i <= 11; ++i) t.append({{"CODE", i}});
  t.go(6);
  t.delete_();  // hidden rows do not print
  // The pointer is left in the middle of the table, so that both its return after the full run and
  // the single-record run below can be told from a start at record 1.
  t.go(3);
  const Layout l = parse_layout(
      "layout 1\npage 100 100\n"
      "band title 10\ntext 0 0 10 5 \"T\"\n"
      "band header 10\ntext 0 0 10 5 \"H\"\n"
      "band detail 20\nfield 0 2 10 5 CODE\n"
      "band footer 10\ntext 0 1 10 5 \"F\"\n"
      "band summary 25\ntext 0 0 10 5 \"S\"\n",
      "list.lay");
  keld::reports::LayoutSources s;
  s.main = &t;
  s.all_records = true;
  const std::vector<Page> pages = keld::reports::lay_out(l, s);
  // 90 mm above the footer: the title's page holds 3 details, the next ones 4; the summary does
  // not fit under the last 3 details (70 + 25 > 90) and gets a page of its own.
  ASSERT_EQ(pages.size(), 4u);
  // Ten records are visible and fall into pages of 3, 4 and 3, with 6 missing between 5 and 7. The
  // title appears once, while the header and footer repeat even on the page that holds only the
  // summary.
  const std::vector<std::vector<std::string>> expected = {
      {"T", "H", "1", "2", "3", "F"},
      {"H", "4", "5", "7", "8", "F"},
      {"H", "9", "10", "11", "F"},
      {"H", "S", "F"},
  };
  for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(texts(pages[i]), expected[i]) << i;
  // Detail positions follow the page's header; the footer sits at the page's bottom.
  EXPECT_EQ(pages[1].ops[1].y, 12);
  // This is the fourth detail: header 10 + three details of 20 + the item's own offset 2 = 72.
  EXPECT_EQ(pages[1].ops[4].y, 72);
  // The footer band starts at 100 - 10 = 90 and its text lies 1 below that.
  EXPECT_EQ(pages[1].ops.back().y, 91);
  EXPECT_EQ(t.recno(), 3u) << "the record pointer is kept";

  // The pointer still stands on record 3, so that is the one printed. The bands above the footer
  // take 10 + 10 + 20 + 25 = 65 of the 90 mm, so the summary stays on the same page.
  s.all_records = false;  // a ticket: the current record once
  const std::vector<Page> one = keld::reports::lay_out(l, s);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(texts(one[0]), (std::vector<std::string>{"T", "H", "3", "S", "F"}));
}

// The default layouts name only fields the print buffer and the plant constants have, and show
// the ticket's values.
TEST(DefaultLayouts, EveryLayoutReadsTheBufferItIsFor) {
  keldtest::TempFolder tmp;
  const fs::path plant = tmp.path() / "plant";
  keld::data::write_default_layouts(plant);
  xbase::Session session;
  const std::string buf = (tmp.path() / "SONG_PRT.DBF").string();
  const std::string hoc = (tmp.path() / "HOCHING.DBF").string();
  xbase::Table::create(buf, keld::data::song_buf_layout());
  xbase::Table::create(hoc, keld::data::hoching_layout());
  xbase::Table b = xbase::Table::open(session, buf);
  xbase::Table h = xbase::Table::open(session, hoc);
  // These values come back below as the ticket shows them: LUBE 6 as "6.00" and TIME 0935 as
  // "09:35". MOLLUBE and MOLTAL stay blank until the mortar check at the end.
  b.append({{"SAHO", cp949("대한건설")},
            {"CNO1", cp949("경기81바1234")},
            {"LUBE", *xbase::Decimal::parse("6")},
            {"CHEK_CONT", cp949("재발")},
            {"TIME", "0935"}});
  h.append({{keld::data::hoching_field("출하자"), cp949("김출하")}});

  for (int buffer = 1; buffer <= 3; ++buffer) {
    for (char digit : {'0', '1'}) {
      const std::string name = keld::data::ticket_layout_name(buffer, digit);
      SCOPED_TRACE(name);
      // The first six characters of the layout's name are cut off, and the rest is the file's stem
      // in the print folder.
      const fs::path file = plant / "print" / (name.substr(6) + ".lay");
      ASSERT_TRUE(fs::is_regular_file(file));
      // The written file must match the built-in text byte for byte, so a change of encoding or
      // line ends while writing would fail here.
      EXPECT_EQ(keldtest::read_bytes(file), keld::data::default_ticket_layout(buffer, digit));
      const Layout l = keld::reports::read_layout(file);
      EXPECT_EQ(l.page_width, 210);
      keld::reports::LayoutSources s;
      s.main = &b;
      s.others["HOCHING"] = &h;
      const std::vector<Page> pages = keld::reports::lay_out(l, s);
      ASSERT_EQ(pages.size(), 1u);
      const std::vector<std::string> shown = texts(pages[0]);
      for (const char* v : {"대한건설", "경기81바1234", "6.00", "09:35", "김출하"}) {
        EXPECT_TRUE(has(shown, v)) << v;
      }
      EXPECT_EQ(has(shown, "레미콘 납품서"), digit == '0') << "own form only";
      // CHEK_CONT is filled in for every layout, but only those of buffer 3 print it.
      EXPECT_EQ(has(shown, "재발"), buffer == 3);
      // For example, buffer 2 with digit '0' shows "2호기"; with digit '1', or for buffer 3, no such
      // text may appear.
      EXPECT_EQ(has(shown, std::to_string(buffer) + "호기"), buffer != 3 && digit == '0');
      for (const DrawOp& op : pages[0].ops) {
        if (op.kind == Item::Kind::Text) {
          EXPECT_EQ(op.font.family, "NanumGothic");
        }
      }
    }
  }
  // Buffers run from 1 to 3, and a number beyond them throws instead of falling back to another
  // layout.
  EXPECT_THROW(keld::data::default_ticket_layout(4, '0'), keld::Error);

  // A return load's quantity has no ratio: it is not printed as a mortar; a mortar is.
  const Layout song30 = keld::reports::read_layout(plant / "print" / "SONG30.lay");
  keld::reports::LayoutSources s;
  s.main = &b;
  s.others["HOCHING"] = &h;
  b.go(1);
  // The quantity is set while MOLTAL is still blank, which is how a return load looks to the
  // layout.
  b.replace("MOLLUBE", *xbase::Decimal::parse("1.00"));
  EXPECT_FALSE(has(texts(keld::reports::lay_out(song30, s)[0]), "1.00 ㎥"));
  b.replace("MOLTAL", "2");
  // The sources hold pointers to the tables, so laying out again with the same s picks up the
  // replaced value. With MOLTAL 2 the ratio prints as "1:2" and the quantity appears beside it.
  const std::vector<std::string> mortar = texts(keld::reports::lay_out(song30, s)[0]);
  EXPECT_TRUE(has(mortar, "1.00 ㎥"));
  EXPECT_TRUE(has(mortar, "1:2"));
}

}  // namespace
