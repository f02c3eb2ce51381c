// The text ticket page: the golden page of a ticket that crosses every byte cut with Hangul, the
// rules of its variable parts case by case, print_data's files and printer port, and the print
// modes of an issued ticket.
#include <gtest/gtest.h>

#include <QSettings>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/station_fixture.h"
#include "core/error.h"
#include "data/layouts.h"
#include "reports/text_ticket.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace {

namespace fs = std::filesystem;
using keld::reports::text_ticket_page;
using keld::reports::TicketOutput;
using xbase::cp949;
using xbase::Decimal;

const std::string W1 = "\x1bW1", W0 = "\x1bW0";

Decimal dec(const char* s) { return *Decimal::parse(s); }

// The ticket of the golden page: names and remarks whose cuts split a Hangul syllable, a mix
// below strength 160 with slump 10, a mortar load on unit digit 3, a ticket number too wide for
// its three places, no site telephone.
xbase::Assignments golden_ticket() {
  return {
      {"CONO", 1234},
      {"CODE", 7},
      {"NUGE1", 5},
      {"SAHO", cp949("(주)대한건설산업개발 강남지점본사")},  // byte 30 is half of 본
      {"HYUN", cp949("역삼동 신축현장")},
      {"S_HYUN", cp949("B동 지하주차장진입로")},  // its 15 bytes end in half of 진
      {"CNO", "0815"},
      {"NAME", cp949("홍길동")},
      {"TIME", "0935"},
      {"DATE", *xbase::Date::make(2026, 12, 6)},
      {"LUBE", dec("6.00")},
      {"NUGE2", dec("1234.50")},
      {"BHAP", "25-150-10"},
      {"GOL", cp949(" 부순자갈")},  // 6 bytes end in half of 자
      {"SIMEN", cp949("보통포틀랜드")},
      {"BNO", "3"},
      {"MOLTAL", "2"},
      {"MOLLUBE", dec("1.00")},
      {"HONHWA", cp949("A감수제표준형")},  // its last 16 bytes start in the middle of 수
      {"F_CARNO", "0777"},
      {"H_TEL", ""},
      {"S_TEL", "02-555-1234"},
  };
}

class TextTicketPage : public ::testing::Test {
 protected:
  TextTicketPage() {
    const std::string buf = (tmp.path() / "SONG_PRT.DBF").string();
    const std::string hoc = (tmp.path() / "HOCHING.DBF").string();
    xbase::Table::create(buf, keld::data::song_buf_layout());
    xbase::Table::create(hoc, keld::data::hoching_layout());
    buffer = xbase::Table::open(session, buf);
    hoching = xbase::Table::open(session, hoc);
    buffer.append(golden_ticket());
    hoching.append({{keld::data::hoching_field("표특"), cp949("KS F 4009 표준")},
                    {keld::data::hoching_field("출하자"), cp949("김출하")}});
  }

  std::string page(const Decimal& total = dec("118.50")) {
    return text_ticket_page(buffer, hoching, total);
  }

  // Line n (1-based) of a page, without its line feed.
  static std::string line(const std::string& page, int n) {
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) start = page.find('\n', start) + 1;
    return page.substr(start, page.find('\n', start) - start);
  }

  static int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
  }

  keldtest::TempFolder tmp;
  xbase::Session session;
  xbase::Table buffer, hoching;
};

TEST_F(TextTicketPage, MatchesTheGoldenPage) {
  const std::string golden =
      keldtest::read_bytes(fs::path(KELD_SOURCE_DIR) / "tests/reports/golden/text_ticket_page.txt");
  ASSERT_EQ(golden.size(), 1856u) << "golden file missing or changed";
  const std::string got = page();
  for (int n = 1; n <= keld::reports::kTextTicketLines; ++n) {
    EXPECT_EQ(line(got, n), line(golden, n)) << "line " << n;
  }
  EXPECT_EQ(got, golden);
}

TEST_F(TextTicketPage, MarksMixesNotForSaleInBothCopies) {
  struct Case {
    const char* bhap;
    bool marked;
  };
  const Case cases[] = {
      {"25-240-15", false}, {"25-159-15", true},  {"25-160-12", false},
      {"25-240-10", true},  {"25-160-08", false}, {"  -   -  ", true},  // mortar: no strength
  };
  for (const Case& c : cases) {
    buffer.replace("BHAP", c.bhap);
    const std::string p = page();
    EXPECT_EQ(count(line(p, 1), "XXXXXX"), c.marked ? 2 : 0) << c.bhap;
    EXPECT_EQ(count(line(p, 2), cp949("비매품")), c.marked ? 2 : 0) << c.bhap;
    if (!c.marked) {
      EXPECT_EQ(line(p, 1), W0 + "    " + W1 + "    " + W0 + std::string(60, ' ') + W1 + "    ");
    }
  }
}

TEST_F(TextTicketPage, MortarLineOnlyForUnitDigitsThreeAndFourWithARatio) {
  struct Case {
    const char* bno;
    const char* moltal;
    bool printed;
  };
  const Case cases[] = {{"3", "2", true}, {"4", "2", true}, {"1", "2", false}, {"3", " ", false}};
  for (const Case& c : cases) {
    buffer.replace({{"BNO", c.bno}, {"MOLTAL", c.moltal}});
    const std::string l20 = line(page(), 20);
    EXPECT_EQ(count(l20, cp949("몰탈 1:2    1.00㎥")), c.printed ? 2 : 0) << c.bno << c.moltal;
    EXPECT_EQ(count(l20, cp949("몰탈")), c.printed ? 2 : 0) << c.bno << c.moltal;
  }
}

TEST_F(TextTicketPage, NumbersTooWideForTheirPlacesPrintAsAsterisks) {
  struct Case {
    int cono, nuge1;
    const char* total;
    std::string cono_text, number_text, total_text;
  };
  const Case cases[] = {
      {1, 1, "0", "  1", " 7-  1", "  0.000"},
      {999, 999, "118.5", "999", " 7-999", "118.500"},
      {1000, 1000, "1234.5", "***", " 7-***", "1234.50"},  // STR drops decimals before digits
      {42, 7, "12345678", " 42", " 7-  7", "*******"},
  };
  for (const Case& c : cases) {
    buffer.replace({{"CONO", c.cono}, {"NUGE1", c.nuge1}});
    const std::string p = page(dec(c.total));
    EXPECT_EQ(count(line(p, 34),
                    cp949("납품서일련번호 ") + c.cono_text + cp949("당일계=") + c.total_text + W0),
              1)
        << c.cono;
    EXPECT_EQ(count(line(p, 2), W1 + c.number_text + W0), 2) << c.nuge1;
  }
}

TEST_F(TextTicketPage, TelephoneAggregateAdmixtureAndSiteFallBacks) {
  // The site's telephone wins over the customer's when there is one.
  buffer.replace("H_TEL", "031-777-8888");
  EXPECT_EQ(count(line(page(), 34), W1 + "031-777-8888   " + W0), 1);

  // A mix text without an aggregate size is mortar.
  buffer.replace("BHAP", "  -   -  ");
  EXPECT_EQ(count(line(page(), 16), W1 + cp949("몰  탈") + W0), 2);

  // No admixture: the places stay, empty.
  buffer.replace("HONHWA", "");
  EXPECT_EQ(line(page(), 21), W0 + std::string(13, ' ') + W1 + W0 + std::string(21, ' ') + W1 + W0);

  // A site name of 30 bytes or more leaves no room for the remark.
  buffer.replace("HYUN", cp949("아주아주긴현장이름입니다정말로긴현장"));  // 36 bytes
  const std::string site = cp949("아주아주긴현장이름입니다정말로긴현장") + "-";
  EXPECT_EQ(line(page(), 6),
            W0 + "\x1by1" + std::string(33, ' ') + site + std::string(39, ' ') + site + "\x1by0");
}

TEST_F(TextTicketPage, EveryLineEndsInALineFeedAlone) {
  const std::string p = page();
  EXPECT_EQ(count(p, "\n"), keld::reports::kTextTicketLines);
  EXPECT_EQ(p.back(), '\n');
  EXPECT_EQ(p.find('\r'), std::string::npos);
  EXPECT_EQ(p.find('\f'), std::string::npos);
}

// --- print_data and the print modes, on a station over a plant folder

// Notes what it was asked to print: the layout's file stem, the buffer (by the CNO each buffer
// carries here) and the preview; the text pages as they reached the port, by buffer too.
class RecordingPrinter : public keld::TicketPrinter {
 public:
  std::vector<std::string> calls;
  std::string raw;    // every page handed to the port, one after another
  std::string fails;  // when set, the port fails with this
  bool text = false;  // the installation asks for text tickets
  void print_layout(const fs::path& file, const keld::LayoutSources& s, bool preview) override {
    const std::string buffer = s.main ? xbase::trim(s.main->text("CNO")) : "none";
    calls.push_back("layout " + file.stem().string() + " " + buffer +
                    (s.others.count("HOCHING") ? "" : " no constants") +
                    (preview ? " preview" : ""));
  }
  void print_raw(std::string_view bytes) override {
    std::string buffer = "?";
    for (const char* cno : {"1400", "1700", "1800"}) {
      if (bytes.find(W1 + cno + W0) != std::string_view::npos) buffer = cno;
    }
    calls.push_back("text " + buffer);
    if (!fails.empty()) throw keld::Error(fails);
    raw += bytes;
  }
  bool text_tickets() const override { return text; }
};

class PrintData : public keldtest::StationTest {
 protected:
  PrintData() {
    auto& areas = station->areas;
    areas.open(9, path_of("MADBF\\HOCHING"), "HOCHING");
    areas.open(14, path_of("SODBF\\SONG_PRT"), "SONG_PRT");
    areas.open(17, path_of("SODBF\\SONG2_PRT"), "SONG2_PRT");
    areas.open(18, path_of("SODBF\\SONG3_PRT"), "SONG3_PRT");
    for (int area : {14, 17, 18}) {
      xbase::Table& t = areas.at(area);
      t.go(1);
      t.replace(golden_ticket());
      t.replace("CNO", std::to_string(area) + "00");  // tells the buffers apart
    }
    station->set_services(keld::Services{&dialogs, &status, &clock, &printer});
  }

  std::string error_of(const std::string& which) {
    try {
      keld::reports::print_data(*station, which);
    } catch (const keld::Error& e) {
      return e.what();
    }
    return "no error";
  }

  RecordingPrinter printer;
};

TEST_F(PrintData, WritesReportTxtAndHandsThePageToThePrintersPort) {
  station->state.report_totals.TOT_CH = dec("42.25");  // the console's total before this ticket

  keld::reports::print_data(*station, "2");
  const std::string report = keldtest::read_bytes(plant / "REPORT.txt");
  EXPECT_NE(report.find(W1 + "1700" + W0), std::string::npos) << "SONG2_PRT's ticket";
  EXPECT_EQ(report.find(W1 + "1400" + W0), std::string::npos);
  EXPECT_NE(report.find(cp949("당일계= 42.250")), std::string::npos);
  EXPECT_EQ(printer.raw, report);

  station->state.report_totals.TOT_CH = dec("48.25");
  keld::reports::print_data(*station, "");
  const std::string second = keldtest::read_bytes(plant / "REPORT.txt");
  EXPECT_NE(second.find(W1 + "1400" + W0), std::string::npos) << "REPORT.txt is replaced";
  EXPECT_NE(second.find(cp949("당일계= 48.250")), std::string::npos);
  EXPECT_EQ(printer.raw, report + second) << "the port gets every page";

  keld::reports::print_data(*station, "3");
  EXPECT_NE(keldtest::read_bytes(plant / "REPORT.txt").find(W1 + "1800" + W0), std::string::npos);
  EXPECT_EQ(printer.calls, (std::vector<std::string>{"text 1700", "text 1400", "text 1800"}));

  // A station without a printer still gets the file.
  fs::remove(plant / "REPORT.txt");
  station->set_services(keld::Services{&dialogs, &status, &clock, nullptr});
  EXPECT_EQ(error_of("2"), "no error");
  EXPECT_TRUE(fs::exists(plant / "REPORT.txt"));
}

TEST_F(PrintData, PortFailuresAreClearErrorsAndKeepReportTxt) {
  printer.fails = "cannot write to the printer port /dev/lp0: No space left on device";
  EXPECT_EQ(error_of(""), printer.fails);
  EXPECT_TRUE(fs::exists(plant / "REPORT.txt"));
  EXPECT_NE(keldtest::read_bytes(plant / "REPORT.txt").find(W1 + "1400" + W0), std::string::npos);
  EXPECT_NE(error_of("4").find("no print buffer '4'"), std::string::npos);
}

TEST_F(PrintData, PrintModes) {
  struct Case {
    int print;  // 송장인쇄
    bool text;
    int unit;
    bool config_etc;
    TicketOutput out;
  };
  const Case cases[] = {
      {1, true, 1, false, TicketOutput::TextPage}, {1, true, 2, false, TicketOutput::TextPage},
      {1, false, 1, false, TicketOutput::Layout},  {1, false, 2, false, TicketOutput::Layout},
      {0, true, 1, false, TicketOutput::Preview},  {0, false, 2, true, TicketOutput::Preview},
      {0, false, 2, false, TicketOutput::Nothing}, {2, false, 1, false, TicketOutput::Preview},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keld::reports::ticket_output(c.print, c.text, c.unit, c.config_etc), c.out)
        << c.print << c.text << c.unit << c.config_etc;
  }
}

TEST_F(PrintData, IssuedTicketGoesWhereTheModesSay) {
  auto& ps = station->state.print_settings;
  station->areas.at(17).replace("PRT", 1);
  station->areas.at(14).replace("PRT", 0);

  ps.송장인쇄 = 1;
  ps.prt_use = "1  ";
  keld::reports::print_ticket(*station, 2);
  EXPECT_EQ(ps.pprt, "1");
  ps.prt_use = "DOS";
  keld::reports::print_ticket(*station, 2);
  ps.prt_use = "1";
  printer.text = true;  // the installation asks for text tickets
  keld::reports::print_ticket(*station, 1);
  printer.text = false;
  ps.송장인쇄 = 0;
  keld::reports::print_ticket(*station, 1);
  EXPECT_EQ(ps.pprt, "0");
  keld::reports::print_ticket(*station, 2);  // no config.etc: nothing
  keldtest::write_bytes(plant / "CONFIG.ETC", "");
  keld::reports::print_ticket(*station, 2);

  const std::vector<std::string> expected = {"layout SONG21 1700", "text 1700", "text 1400",
                                             "layout SONG10 1400 preview",
                                             "layout SONG21 1700 preview"};
  EXPECT_EQ(printer.calls, expected);

  // A station without a printer issues tickets without output.
  station->set_services(keld::Services{&dialogs, &status, &clock, nullptr});
  EXPECT_NO_THROW(keld::reports::print_ticket(*station, 1));
  EXPECT_THROW(keld::reports::print_ticket(*station, 3), keld::Error);
}

}  // namespace
