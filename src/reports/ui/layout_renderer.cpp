/*
 * Paints laid-out report pages with Qt and picks where they go: a preview, a PDF file or a
 * printer. QtLayoutPrinter::print reads and lays out the layout once, then hands the pages to one
 * of three functions, which prepare their device and end in paint_pages. That function fixes the
 * paper, opens a QPainter and sends the drawing operations through Painter, which turns
 * millimetres into device units. The paper must be set before painting starts, and failures leave
 * as keld::Error.
 */
#include "reports/ui/layout_renderer.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QMainWindow>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

#include "core/local_settings.h"
#include "core/station.h"
#include "reports/raw_port.h"

namespace keld::reports {

namespace {

constexpr double kMmPerInch = 25.4;
// A text wider than its box is drawn smaller, down to this share of its size, then clipped:
// a long site name stays legible and never runs into the next box.
constexpr double kMinShrink = 0.6;

// The size is handed over with its shorter side first and the orientation carries the rest: a page
// 210 wide and 99 high becomes 99 x 210, Landscape. ExactMatch keeps Qt from replacing it with a
// standard paper of nearly the same size.
QPageLayout page_layout(const Layout& layout) {
  const double w = layout.page_width, h = layout.page_height;
  const QPageSize size(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Millimeter, QString(),
                       QPageSize::ExactMatch);
  return QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QFont make_font(const Font& f) {
  QFont font(QString::fromStdString(f.family));
  font.setPointSizeF(f.size);
  font.setBold(f.bold);
  font.setHintingPreference(QFont::PreferNoHinting);  // the same glyph widths on every device
  return font;
}

// TextSingleLine keeps a line break in the text from starting a second line, so the one width
// measured in Painter::text holds for what is drawn.
int flags_of(Align a) {
  const int h = a == Align::Center  ? Qt::AlignHCenter
                : a == Align::Right ? Qt::AlignRight
                                    : Qt::AlignLeft;
  return h | Qt::AlignVCenter | Qt::TextSingleLine;
}

class Painter {
 public:
  // The two axes are scaled apart because a device may have different resolutions across and down.
  // At 600 dpi a millimetre is 600 / 25.4 = 23.6 units.
  Painter(QPainter& p, const QPaintDevice& d)
      : p_(p), sx_(d.logicalDpiX() / kMmPerInch), sy_(d.logicalDpiY() / kMmPerInch) {}

  void op(const DrawOp& o) {
    // For a line, w and h are the distance to its end point: h = 0 gives a horizontal line, w = 0
    // a vertical one.
    const QRectF r(o.x * sx_, o.y * sy_, o.w * sx_, o.h * sy_);
    switch (o.kind) {
      case Item::Kind::Line:
        p_.setPen(pen(o.pen));
        p_.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom()));
        break;
      case Item::Kind::Box:
        p_.setPen(pen(o.pen));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(r);
        break;
      default:
        text(o, r);
        break;
    }
  }

 private:
  QPen pen(double mm) const {
    QPen pen(Qt::black);
    // At least one device unit wide, so hairlines survive low resolutions: 0.1 mm is 2.4 units at
    // 600 dpi but 0.4 at 96 dpi, which is raised to 1.
    pen.setWidthF(std::max(mm * sx_, 1.0));
    return pen;
  }

  void text(const DrawOp& o, const QRectF& r) {
    if (o.text.empty()) return;
    const QString s = QString::fromStdString(o.text);
    QFont font = make_font(o.font);
    p_.setFont(font);
    // Measured on the painter's own device, because the box is in that device's units and a point
    // size covers a different number of them at each resolution.
    const double width = QFontMetricsF(font, p_.device()).horizontalAdvance(s);
    if (width > r.width() && width > 0) {
      // A text 125 wide in a box of 100 is drawn at 0.8 of its size. One 200 wide would need 0.5,
      // gets 0.6, and the clip cuts what still sticks out.
      font.setPointSizeF(o.font.size * std::max(kMinShrink, r.width() / width));
      p_.setFont(font);
    }
    p_.setPen(Qt::black);
    // Save and restore confine the clip to this text; otherwise the next operation would be cut to
    // this box too.
    p_.save();
    p_.setClipRect(r);
    p_.drawText(r, flags_of(o.align), s);
    p_.restore();
  }

  QPainter& p_;
  double sx_, sy_;
};

}  // namespace

void paint_pages(const Layout& layout, const std::vector<Page>& pages, QPagedPaintDevice& device) {
  if (!device.setPageLayout(page_layout(layout))) {
    throw keld::Error("프린터가 " + layout.file + " 의 용지 크기를 받지 않습니다.");
  }
  QPainter painter;
  if (!painter.begin(&device)) throw keld::Error(layout.file + " 의 인쇄를 시작할 수 없습니다.");
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  Painter draw(painter, device);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Beginning to paint opens the first page by itself, so a new page is asked for just before
    // the second and later ones.
    if (i > 0 && !device.newPage()) {
      painter.end();
      throw keld::Error("프린터가 " + layout.file + " 의 다음 쪽을 받지 않습니다.");
    }
    for (const DrawOp& op : pages[i].ops) draw.op(op);
  }
  if (!painter.end()) throw keld::Error(layout.file + " 의 인쇄가 끝나지 않았습니다.");
}

void print_to_pdf(const Layout& layout, const std::vector<Page>& pages,
                  const std::filesystem::path& pdf) {
  const QString name = QString::fromStdString(pdf.string());
  {
    // The inner block ends the writer's life before the file is looked at below, so the check sees
    // the finished file.
    QPdfWriter writer(name);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("레미콘 출하관리 시스템"));
    writer.setTitle(QFileInfo(QString::fromStdString(layout.file)).completeBaseName());
    try {
      paint_pages(layout, pages, writer);
    } catch (const keld::Error&) {
      // The message of paint_pages speaks of a printer or a layout; here it is replaced by one
      // that names the PDF path.
      throw keld::Error("PDF 파일 " + pdf.string() + " 를 쓸 수 없습니다.");
    }
  }
  if (!QFileInfo(name).isFile() || QFileInfo(name).size() == 0) {
    throw keld::Error("PDF 파일 " + pdf.string() + " 를 쓸 수 없습니다.");
  }
}

void print_to_printer(const Layout& layout, const std::vector<Page>& pages,
                      const QString& printer_name) {
  const QPrinterInfo info = printer_name.isEmpty() ? QPrinterInfo::defaultPrinter()
                                                   : QPrinterInfo::printerInfo(printer_name);
  if (info.isNull()) {
    throw keld::Error(printer_name.isEmpty()
                          ? std::string("이 컴퓨터에 기본 프린터가 없습니다. keld.ini의 [print] "
                                        "printer= 에 프린터 이름을, 또는 pdf_folder= 에 PDF를 "
                                        "저장할 폴더를 적으십시오.")
                          : "프린터 '" + printer_name.toStdString() +
                                "' 를 찾을 수 없습니다. keld.ini의 [print] printer= 를 "
                                "확인하십시오.");
  }
  QPrinter printer(info, QPrinter::HighResolution);
  // Puts the origin at the paper's corner instead of the printable area's, which is where the
  // layout's millimetres count from.
  printer.setFullPage(true);
  printer.setDocName(QFileInfo(QString::fromStdString(layout.file)).completeBaseName());
  paint_pages(layout, pages, printer);
}

void preview_pages(const Layout& layout, const std::vector<Page>& pages, QWidget* parent) {
  // The preview belongs to the window the clerk works in: parented to the console's window while
  // the console is disabled under a form, it would raise the console over that form.
  auto usable = [](QWidget* w) {
    if (!w || !w->isVisible() || !w->isEnabled() || w->windowType() == Qt::Popup) return false;
    if (w->inherits("QMessageBox")) return false;
    auto* main = qobject_cast<QMainWindow*>(w);
    // A main window can be enabled while its central widget is disabled under a form; it is then
    // passed over as well.
    return !main || !main->centralWidget() || main->centralWidget()->isEnabled();
  };
  // A QPointer, because the window may be deleted while the preview's event loop runs; it then
  // reads as null below.
  QPointer<QWidget> active = QApplication::activeWindow();
  if (!usable(active)) {
    active = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (usable(w)) {
        active = w;
        break;
      }
    }
  }
  if (active) parent = active;
  QPrinter printer(QPrinter::HighResolution);
  printer.setFullPage(true);
  printer.setPageLayout(page_layout(layout));
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setWindowTitle(QFileInfo(QString::fromStdString(layout.file)).completeBaseName());
  // The dialog asks for the pages again whenever it needs them, for the screen and for printing.
  // Capturing by reference holds because exec() returns before layout and pages go out of scope.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&](QPrinter* p) { paint_pages(layout, pages, *p); });
  dialog.exec();
  if (active) {
    active->raise();
    active->activateWindow();
  }
}

PrintOptions print_options(const LocalSettings& settings, QWidget* parent) {
  // Filled by position, so the order must follow the fields of PrintOptions; the first two are
  // both QString, and swapping them would still compile.
  return PrintOptions{settings.printer, settings.pdf_folder, parent,
                      settings.raw_printer_device.toStdString(), settings.text_tickets};
}

void QtLayoutPrinter::print(const std::filesystem::path& layout_file, const LayoutSources& sources,
                            LayoutTarget target) {
  const Layout layout = read_layout(layout_file);
  const std::vector<Page> pages = lay_out(layout, sources);
  // Preview wins over the PDF folder, and the PDF folder wins over the printer.
  if (target == LayoutTarget::Preview) {
    preview_pages(layout, pages, options_.parent);
    return;
  }
  if (options_.pdf_folder.isEmpty()) {
    print_to_printer(layout, pages, options_.printer);
    return;
  }
  const std::filesystem::path folder = options_.pdf_folder.toStdString();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    throw keld::Error("PDF 폴더 " + folder.string() +
                      " 가 없습니다. keld.ini의 [print] pdf_folder= 를 확인하십시오.");
  }
  const std::string stem = layout_file.stem().string() + "-" +
                           QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString();
  std::filesystem::path pdf = folder / (stem + ".pdf");
  // Names go down to the second, so a second print of the same layout within it gets "-2", the
  // next "-3".
  for (int n = 2; std::filesystem::exists(pdf, ec); ++n) {
    pdf = folder / (stem + "-" + std::to_string(n) + ".pdf");
  }
  print_to_pdf(layout, pages, pdf);
  // Set after the file has been written, so a failed print leaves the previous path in place.
  last_pdf_ = pdf;
}

void QtTicketPrinter::print_layout(const std::filesystem::path& layout_file,
                                   const LayoutSources& sources, bool preview) {
  layouts_.print(layout_file, sources, preview ? LayoutTarget::Preview : LayoutTarget::Printer);
}

void QtTicketPrinter::print_raw(std::string_view bytes) { write_raw_port(raw_device_, bytes); }

}  // namespace keld::reports
