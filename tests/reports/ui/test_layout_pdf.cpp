// A ticket layout painted into a PDF and read back with poppler: the page is the layout's size, it
// is not blank, and the ticket's values are in it as text. Also the station's printers: the PDF
// folder of the settings, a printer that does not exist, the ticket printer over the buffers.
#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/station_fixture.h"
#include "data/default_layouts.h"
#include "data/layouts.h"
#include "reports/layout.h"
#include "reports/ui/layout_renderer.h"
#include "xbase/codepage.h"

namespace {

namespace fs = std::filesystem;
using xbase::cp949;

// Painting text needs a GUI application; made here unless the test binary already has one.
class GuiApp {
 public:
  GuiApp() {
    if (QCoreApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  bool usable() const { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

 private:
  int argc_ = 1;
  char name_[16] = "test_reports";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

// Runs a poppler tool; false when it is not installed or fails.
bool run_tool(const QString& tool, const QStringList& args) {
  const QString exe = QStandardPaths::findExecutable(tool);
  if (exe.isEmpty()) return false;
  return QProcess::execute(exe, args) == 0;
}

std::string pdf_text(const fs::path& pdf) {
  const fs::path txt = pdf.string() + ".txt";
  if (!run_tool("pdftotext", {"-enc", "UTF-8", QString::fromStdString(pdf.string()),
                              QString::fromStdString(txt.string())})) {
    return {};
  }
  return keldtest::read_bytes(txt);
}

// Blanks are left out of comparisons: pdftotext does not keep them between Hangul words, and
// NanumGothic's blank glyph is shared with control code 1, which is what poppler reads back.
std::string squeeze(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\n' && c != '\t' && c != '\f' && c != '\x01') out += c;
  }
  return out;
}

struct Raster {
  int width = 0, height = 0;
  long long ink = 0;  // pixels that are not white
};

// The first page at 50 dpi.
std::optional<Raster> rasterise(const fs::path& pdf) {
  const fs::path stem = pdf.string() + "-page";
  if (!run_tool("pdftoppm",
                {"-png", "-r", "50", "-f", "1", "-l", "1", "-singlefile",
                 QString::fromStdString(pdf.string()), QString::fromStdString(stem.string())})) {
    return std::nullopt;
  }
  QImage img(QString::fromStdString(stem.string() + ".png"));
  if (img.isNull()) return Raster{};
  Raster r{img.width(), img.height(), 0};
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      if (QColor(img.pixel(x, y)).lightness() < 200) ++r.ink;
    }
  }
  return r;
}

class LayoutPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gui.usable()) GTEST_SKIP() << "the test binary has a non-GUI application";
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "no pdftoppm";
    keld::data::write_default_layouts(plant);
    const std::string buf = (tmp.path() / "SONG_PRT.DBF").string();
    const std::string hoc = (tmp.path() / "HOCHING.DBF").string();
    xbase::Table::create(buf, keld::data::song_buf_layout());
    xbase::Table::create(hoc, keld::data::hoching_layout());
    buffer = xbase::Table::open(session, buf);
    hoching = xbase::Table::open(session, hoc);
    buffer.append({{"CONO", 57},
                   {"SAHO", cp949("대한건설(주)")},
                   {"HYUN", cp949("역삼동 신축현장")},
                   {"CNO", "0815"},
                   {"CNO1", cp949("경기81바1234")},
                   {"NAME", cp949("홍길동")},
                   {"TIME", "0935"},
                   {"DATE", *xbase::Date::make(2026, 12, 6)},
                   {"BCODE", "7123"},
                   {"BHAP", "25-240-15"},
                   {"LUBE", *xbase::Decimal::parse("6")},
                   {"NUGE2", *xbase::Decimal::parse("1234.5")}});
    hoching.append({{keld::data::hoching_field("출하자"), cp949("김출하")}});
  }

  keld::reports::LayoutSources sources() {
    keld::reports::LayoutSources s;
    s.main = &buffer;
    s.others["HOCHING"] = &hoching;
    return s;
  }

  GuiApp gui;
  keldtest::TempFolder tmp;
  fs::path plant = tmp.path() / "plant";
  xbase::Session session;
  xbase::Table buffer, hoching;
};

TEST_F(LayoutPdf, TicketPageCarriesTheTicket) {
  const keld::reports::Layout layout = keld::reports::read_layout(plant / "print" / "SONG10.lay");
  const fs::path pdf = tmp.path() / "ticket.pdf";
  keld::reports::print_to_pdf(layout, keld::reports::lay_out(layout, sources()), pdf);

  const std::optional<Raster> r = rasterise(pdf);
  ASSERT_TRUE(r.has_value()) << "pdftoppm failed";
  // A5 landscape at 50 dpi: 210 x 148 mm.
  EXPECT_NEAR(r->width, 413, 2);
  EXPECT_NEAR(r->height, 291, 2);
  EXPECT_GT(r->ink, r->width * r->height / 100) << "the ticket's boxes and texts";

  const std::string text = squeeze(pdf_text(pdf));
  if (text.empty()) GTEST_SKIP() << "no pdftotext";
  for (const char* v :
       {"레미콘 납품서", "대한건설(주)", "역삼동 신축현장", "경기81바1234", "홍길동", "09:35",
        "7-123", "2026년 12월 06일", "1,234.50", "김출하", "1호기"}) {
    EXPECT_NE(text.find(squeeze(v)), std::string::npos) << v << "\n" << text;
  }
}

TEST_F(LayoutPdf, AnEmptyPageRastersBlank) {
  // The ink count above means something only if an empty page counts none.
  const keld::reports::Layout layout =
      keld::reports::parse_layout("layout 1\npage 100 50\nband detail 10\n", "empty.lay");
  const fs::path pdf = tmp.path() / "empty.pdf";
  keld::reports::print_to_pdf(layout, keld::reports::lay_out(layout, sources()), pdf);
  const std::optional<Raster> r = rasterise(pdf);
  ASSERT_TRUE(r.has_value());
  EXPECT_NEAR(r->width, 197, 2);
  EXPECT_NEAR(r->height, 98, 2);
  EXPECT_EQ(r->ink, 0);
}

TEST_F(LayoutPdf, PrintersOfTheSettings) {
  // With a PDF folder set, printing writes a file there.
  const fs::path folder = tmp.path() / "pdf";
  fs::create_directories(folder);
  keld::reports::QtLayoutPrinter to_folder({QString(), QString::fromStdString(folder.string())});
  to_folder.print(plant / "print" / "SONG11.lay", sources(), keld::reports::LayoutTarget::Printer);
  ASSERT_TRUE(fs::is_regular_file(to_folder.last_pdf()));
  EXPECT_EQ(to_folder.last_pdf().parent_path(), folder);
  EXPECT_EQ(to_folder.last_pdf().filename().string().rfind("SONG11-", 0), 0u);
  const std::string text = pdf_text(to_folder.last_pdf());
  if (!text.empty()) {
    EXPECT_NE(text.find("경기81바1234"), std::string::npos);
    EXPECT_EQ(squeeze(text).find(squeeze("레미콘 납품서")), std::string::npos)
        << "digit 1 prints values only";
  }
  // A second print does not overwrite the first.
  const fs::path first = to_folder.last_pdf();
  to_folder.print(plant / "print" / "SONG11.lay", sources(), keld::reports::LayoutTarget::Printer);
  EXPECT_NE(to_folder.last_pdf(), first);
  EXPECT_TRUE(fs::exists(first));

  // A broken layout stops before any output.
  keldtest::write_bytes(plant / "print" / "BAD.lay", "layout 1\npage 10 10\nband detail 5\nbox\n");
  EXPECT_THROW(
      to_folder.print(plant / "print" / "BAD.lay", sources(), keld::reports::LayoutTarget::Printer),
      keld::reports::LayoutError);

  // A printer that does not exist is named in the error.
  keld::reports::QtLayoutPrinter named({QStringLiteral("keld-no-such-printer"), QString()});
  try {
    named.print(plant / "print" / "SONG10.lay", sources(), keld::reports::LayoutTarget::Printer);
    FAIL() << "printed to a missing printer";
  } catch (const keld::Error& e) {
    EXPECT_NE(std::string(e.what()).find("keld-no-such-printer"), std::string::npos);
    // In Korean, naming the setting to change.
    EXPECT_NE(std::string(e.what()).find("[print] printer="), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("찾을 수 없습니다"), std::string::npos) << e.what();
  }
  if (QPrinterInfo::defaultPrinter().isNull()) {
    keld::reports::QtLayoutPrinter none({QString(), QString()});
    try {
      none.print(plant / "print" / "SONG10.lay", sources(), keld::reports::LayoutTarget::Printer);
      FAIL() << "printed without a printer";
    } catch (const keld::Error& e) {
      EXPECT_EQ(std::string(e.what()).find("no default"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("pdf_folder="), std::string::npos) << e.what();
    }
  }
}

// The ticket printer the station uses: a ticket layout over a print buffer, with the plant
// constants of work area 9.
class TicketPrinterPdf : public keldtest::StationTest {};

TEST_F(TicketPrinterPdf, PrintsTheBufferOfTheWorkArea) {
  GuiApp gui;
  if (!gui.usable()) GTEST_SKIP() << "the test binary has a non-GUI application";
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "no pdftotext";
  keld::data::write_default_layouts(plant);
  station->areas.open(9, path_of("MADBF\\HOCHING"), "HOCHING");
  station->areas.open(17, path_of("SODBF\\SONG2_PRT"), "SONG2_PRT");
  station->areas.at(9).go(1);
  station->areas.at(9).replace(keld::data::hoching_field("출하자"), cp949("이출하"));
  station->areas.at(17).go(1);
  station->areas.at(17).replace("SAHO", cp949("한빛건설"));

  const fs::path folder = tmp.path() / "pdf";
  fs::create_directories(folder);
  keld::reports::PrintOptions options;
  options.pdf_folder = QString::fromStdString(folder.string());
  keld::reports::QtTicketPrinter printer(options);
  keld::LayoutSources buffer;
  buffer.main = &station->areas.at(17);
  buffer.others["HOCHING"] = &station->areas.at(9);
  auto layout = [&](const char* stored) {
    return keld::reports::layout_path(station->paths(), stored);
  };
  printer.print_layout(layout("print\\SONG20"), buffer, false);
  const std::string text = pdf_text(printer.layouts().last_pdf());
  EXPECT_NE(text.find("한빛건설"), std::string::npos) << text;
  EXPECT_NE(text.find("이출하"), std::string::npos) << text;
  EXPECT_NE(text.find("2호기"), std::string::npos) << text;

  EXPECT_THROW(printer.print_layout(layout("print\\SONG29"), buffer, false),
               keld::reports::LayoutError);
}

}  // namespace
