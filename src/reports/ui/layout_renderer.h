#pragma once
// Paints laid-out report pages with QPainter: onto a printer (the station's default or a named
// one), into a PDF file, or into a print preview. The pages come from reports/layout, so
// everything a layout can get wrong has already been reported before a device is touched.
#include <QPagedPaintDevice>
#include <QString>
#include <filesystem>
#include <vector>

#include "core/services.h"
#include "reports/layout.h"

class QWidget;

namespace keld {
class Station;
struct LocalSettings;
}  // namespace keld

namespace keld::reports {

// Sets the device's page to the layout's paper (no margins) and paints every page. Throws
// keld::Error when the device cannot be painted on.
void paint_pages(const Layout& layout, const std::vector<Page>& pages, QPagedPaintDevice& device);

void print_to_pdf(const Layout& layout, const std::vector<Page>& pages,
                  const std::filesystem::path& pdf);
// An empty name means the station's default printer. No such printer (or none at all) is a
// keld::Error naming it; nothing is printed.
void print_to_printer(const Layout& layout, const std::vector<Page>& pages,
                      const QString& printer_name);
// Shows the pages in a print preview and returns when it closes; the preview's print button
// prints them.
void preview_pages(const Layout& layout, const std::vector<Page>& pages, QWidget* parent);

struct PrintOptions {
  QString printer;     // empty: the default printer
  QString pdf_folder;  // when set, printing writes a PDF file there instead of using a printer
  QWidget* parent = nullptr;  // of the preview
  std::string raw_device{};   // the text ticket page's port (reports/raw_port.h)
  bool text_tickets = false;  // the installation asks for text tickets
};

// The printers, the PDF folder and the raw port of the installation settings.
PrintOptions print_options(const LocalSettings& settings, QWidget* parent = nullptr);

// The station's LayoutPrinter.
class QtLayoutPrinter : public LayoutPrinter {
 public:
  explicit QtLayoutPrinter(PrintOptions options) : options_(std::move(options)) {}
  void print(const std::filesystem::path& layout_file, const LayoutSources& sources,
             LayoutTarget target) override;
  // The file the last print to the PDF folder wrote (empty before the first).
  const std::filesystem::path& last_pdf() const { return last_pdf_; }

 private:
  PrintOptions options_;
  std::filesystem::path last_pdf_;
};

// The station's TicketPrinter: a ticket layout through QtLayoutPrinter, the text page's bytes to
// the raw port of the options.
class QtTicketPrinter : public keld::TicketPrinter {
 public:
  explicit QtTicketPrinter(PrintOptions options)
      : raw_device_(options.raw_device),
        text_tickets_(options.text_tickets),
        layouts_(std::move(options)) {}
  void print_layout(const std::filesystem::path& layout_file, const LayoutSources& sources,
                    bool preview) override;
  void print_raw(std::string_view bytes) override;
  bool text_tickets() const override { return text_tickets_; }
  QtLayoutPrinter& layouts() { return layouts_; }

 private:
  std::string raw_device_;
  bool text_tickets_;
  QtLayoutPrinter layouts_;
};

}  // namespace keld::reports
