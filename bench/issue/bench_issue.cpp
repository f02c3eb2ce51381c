// The main road under load: on a busy day (300 schedule rows, 1,500 tickets) the panel's B goes
// over a pseudo-terminal; measured are the time from the last byte on the line to the ticket row
// appended and the ticket written by the station's own printer code and closed (a PDF file of the
// ticket layout, and in a second series the text page's raw bytes on the printer port, here a
// file), and to the recount finished with the upload to the embedded server.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlQuery>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "app/install_settings.h"
#include "app/server_upload.h"
#include "console/recount.h"
#include "core/console_interface.h"
#include "core/services.h"
#include "core/station.h"
#include "data/load_step.h"
#include "data/plant_folder.h"
#include "exchange/server_links.h"
#include "exchange/server_tables.h"
#include "figure.h"
#include "plantlink/queues.h"
#include "plantlink/serial_link.h"
#include "plantlink/ticket_issue.h"
#include "reports/ui/layout_renderer.h"
#include "xbase/codepage.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Takes the vector by value because it sorts it. With an even count it returns the upper of the
// two middle values, so 4 samples give v[2]; an empty list gives 0 rather than an out-of-range
// read.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The station's printer, and the moment its work returned: the file written and closed.
class TimedPrinter : public keld::TicketPrinter {
 public:
  // Only the reference is kept, so the wrapped printer has to outlive this one; main declares it
  // first.
  explicit TimedPrinter(keld::reports::QtTicketPrinter& real) : real_(real) {}
  // `entered` and `at` bracket the forwarded call: at - entered is the printing alone, while main
  // takes at minus the send time for the whole road. main resets `at` to a zero time point before
  // each pass, and a value still zero afterwards means that nothing was printed.
  SteadyClock::time_point entered, at;
  void print_layout(const std::filesystem::path& layout, const keld::LayoutSources& sources,
                    bool preview) override {
    entered = SteadyClock::now();
    real_.print_layout(layout, sources, preview);
    at = SteadyClock::now();
  }
  void print_raw(std::string_view bytes) override {
    entered = SteadyClock::now();
    real_.print_raw(bytes);
    at = SteadyClock::now();
  }
  // main flips this between its two series, so one station and one printer serve both the layout
  // and the raw text runs.
  bool text = false;  // the installation asks for text tickets
  bool text_tickets() const override { return text; }

 private:
  keld::reports::QtTicketPrinter& real_;
};

// A file that cannot be opened yields an empty string, not an exception; the PDF check in main
// then fails on the missing header.
std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Stands in for the console window: the recount runs without any grid, and `done` is stamped only
// after recount() has returned, upload included. main's wait loop ends on that stamp, so it must
// stay the last step of tot_yejung().
class BenchConsole : public keld::ConsoleInterface {
 public:
  BenchConsole(keld::Station& s, keld::DayUploader* u) : s_(s), u_(u) {}
  SteadyClock::time_point done;
  void tot_yejung() override {
    keld::console::recount(s_, u_);
    done = SteadyClock::now();
  }
  void data_send(int) override {}
  int key_chk(std::string_view, int) override { return 1; }

 private:
  keld::Station& s_;
  keld::DayUploader* u_;
};

// Row 1 of the schedule is overwritten, not appended, so the table must already hold one. With the
// 98 rows of codes 2 to 99 and the 201 rows of code 0 that makes 300 when it starts with just that
// row.
void fill_busy_day(keld::Station& station) {
  xbase::Table& y = station.areas.at(10);
  const std::string saho = xbase::cp949("대한건설(주)"), hyun = xbase::cp949("세종시 현장");
  y.go(1);
  y.replace(xbase::Assignments{{"SAHO", saho}, {"HYUN", hyun}, {"BCODE", "25210"}, {"YE", 9000}});
  for (int i = 2; i <= 99; ++i) {
    y.append({{"CODE", i}, {"SAHO", saho}, {"HYUN", hyun}, {"BCODE", "25210"}, {"YE", 120}});
  }
  // The rest of a busy day's rows: orders renumbered after a clean-up keep code 0.
  for (int i = 100; i <= 300; ++i) y.append({{"CODE", 0}, {"SAHO", saho}, {"YE", 10}});
  xbase::Table& t = station.areas.at(4);
  // 1 + i % 99 keeps every ticket on a code from 1 to 99 that the schedule above has filled: i =
  // 98 gives 99 and i = 99 wraps to 1.
  for (int i = 1; i <= 1500; ++i) {
    t.append({{"CONO", i},
              {"CODE", 1 + i % 99},
              {"SAHO", saho},
              {"HYUN", hyun},
              {"LUBE", 6},
              {"BNO", "1"},
              {"CNO", std::to_string(1000 + i % 60)},
              {"TIME", "0930"}});
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin when the application object is built, so the variable has to be
  // set before that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The process id keeps two benchmarks running at once out of each other's folder; the removal
  // below clears what an earlier process with the same id may have left.
  const fs::path plant =
      fs::temp_directory_path() / ("keld-bench-issue-" + std::to_string(getpid()));
  fs::remove_all(plant);
  keld::data::create_plant(plant, true);
  keld::InstallSettings settings;
  settings.server = keld::exchange::embedded_defaults(QString::fromStdString(plant.string()));
  const fs::path pdf_folder = plant / "pdf";
  const fs::path port = plant / "lpt1";  // the printer port of text tickets, here a file
  fs::create_directories(pdf_folder);
  settings.pdf_folder = QString::fromStdString(pdf_folder.string());
  settings.raw_printer_device = QString::fromStdString(port.string());
  keld::write_install_settings(plant, settings);
  keld::exchange::ServerLinks links(settings.server);
  if (!keld::exchange::sql_연결(links).ok) {
    std::fprintf(stderr, "embedded server not available\n");
    return 1;
  }
  keld::exchange::create_server_tables(links);

  keld::SilentDialogs dialogs;
  keld::MemoryStatusLine status;
  keld::SystemClock clock;
  keld::Station station(plant, {}, {&dialogs, &status, &clock});
  keld::reports::QtTicketPrinter real_printer(keld::reports::print_options(settings));
  TimedPrinter printer(real_printer);
  station.set_services({&dialogs, &status, &clock, &printer});
  station.state.reset_pass(station.today(), "001", "001");
  station.state.station_config.com1_use = "1";
  station.state.station_config.BPan = "1";
  // Loading comes before fill_busy_day(), which works directly on areas 10 and 4 of the station.
  keld::load_step(station);
  fill_busy_day(station);
  keld::ServerUpload upload(station, links);
  BenchConsole console(station, &upload);
  station.set_console(&console);

  // The panel's end of a pseudo-terminal pair.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ::grantpt(master);
  ::unlockpt(master);
  // ptsname() hands back a static buffer, so the name is copied at once. The slave can be opened
  // only after the grant and unlock above.
  const QString slave = QString::fromLocal8Bit(::ptsname(master));
  keld::plantlink::SerialLink link(
      station,
      {[&] { keld::plantlink::song_prt(station); }, [&] { keld::plantlink::song2_prt(station); },
       [&] { keld::plantlink::up_data(station); }, [&] { keld::plantlink::up2_data(station); }});
  link.attach(std::make_unique<keld::plantlink::SerialPanelPort>(
      slave, keld::plantlink::parse_port_settings("9600 ,N,8,1")));
  station.state.unit_state.BP1_ON = 1;

  // Text that is not a number reads as 0 and is raised to 3, the smallest run count accepted.
  const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  using ms = std::chrono::duration<double, std::milli>;
  std::vector<double> to_pdf, to_text, to_recount, pdf_print, text_print;
  // Counts passes across both series and is not reset between them. With 15 runs each series makes
  // 16 passes, so the text series starts at 16 and its first order code is 17.
  int total = 0;
  for (const bool text : {false, true}) {
    printer.text = text;
    // Empty at the start of a series, so the first PDF counts as new; later passes must each
    // produce a different path, which catches a stale file being taken for the new ticket.
    fs::path last_pdf;
    for (int run = 0; run <= runs; ++run, ++total) {  // run 0 warms up
      // The slot is cleared and refilled on every pass, so each B finds the same kind of order
      // waiting whatever the pass before left there.
      keld::plantlink::clear_slot(station, 1, 1);
      keld::plantlink::write_slot(station, 1, 1,
                                  {{"CODE", 1 + total % 99},
                                   {"CNO", "1234"},
                                   {"TIME", "0930"},
                                   {"LUBE", 6},
                                   {"S_LUBE", 6},
                                   {"BNO", "1"}});
      station.state.unit_state.batch_count1 = 0;
      // Both stamps must be zeroed before the byte is written, or the wait loop would end at once
      // on the previous pass's recount.
      printer.at = {};
      console.done = {};
      const std::uint32_t before = station.areas.at(4).reccount();
      // The port file is not emptied between passes, so growth over this size is the proof of
      // printing; before the first text ticket it may not exist and counts as 0.
      const std::uintmax_t port_before = fs::exists(port) ? fs::file_size(port) : 0;
      status.label27_.clear();
      if (::write(master, "B", 1) != 1) return 1;
      const auto sent = SteadyClock::now();  // the last byte is on the line
      QElapsedTimer guard;
      guard.start();
      // Events have to be pumped here for the link and its timers to run at all. The loop gives up
      // after 5 s, and the checks below then report what did not happen.
      while (console.done == SteadyClock::time_point{} && guard.elapsed() < 5000) {
        app.processEvents(QEventLoop::AllEvents, 5);
        char sink[256];
        // Drains what comes back on the line, so that a full terminal buffer cannot hold up the
        // station's writes. The master is non-blocking: an empty line makes read() return -1 and
        // ends the loop instead of hanging it.
        while (::read(master, sink, sizeof sink) > 0) {
        }
      }
      // All times are already stamped, so these checks cost the figures nothing.
      try {
        if (station.areas.at(4).reccount() != before + 1) throw std::runtime_error("no ticket row");
        if (printer.at == SteadyClock::time_point{}) throw std::runtime_error("nothing printed");
        if (text) {
          if (!fs::exists(port) || fs::file_size(port) <= port_before) {
            throw std::runtime_error("no bytes on the printer port");
          }
        } else {
          const fs::path pdf = real_printer.layouts().last_pdf();
          const std::string bytes = file_bytes(pdf);
          // The end marker must lie in the last 16 bytes: in a file of 5,000 bytes the search
          // starts at 4,984. A file cut short while being written therefore fails, even though its
          // header is right.
          if (pdf.empty() || pdf == last_pdf || bytes.rfind("%PDF-", 0) != 0 ||
              bytes.find("%%EOF", bytes.size() > 16 ? bytes.size() - 16 : 0) == std::string::npos) {
            throw std::runtime_error("no whole PDF file of the ticket");
          }
          last_pdf = pdf;
        }
        // The upload's proof is the server's rows: both databases hold every ticket of the
        // day, the new one among them.
        const std::uint32_t day_tickets = station.areas.at(4).reccount();
        // Tickets are appended, so the last row is the one this pass issued; its number is read
        // from the table because the station assigns it.
        station.areas.at(4).go(day_tickets);
        const long long newest = station.areas.at(4).integer("CONO");
        for (keld::exchange::ServerDb db :
             {keld::exchange::ServerDb::nhnd1, keld::exchange::ServerDb::nhnd3}) {
          QSqlQuery q(links.database(db));
          if (!q.exec("SELECT COUNT(*), SUM(CASE WHEN cono = " + QString::number(newest) +
                      " THEN 1 ELSE 0 END) FROM songjang") ||
              !q.next()) {
            throw std::runtime_error("cannot read the server back");
          }
          // The new number must occur exactly once: 0 means the upload missed it, 2 that it was
          // inserted twice. The count catches older rows lost or left over.
          if (q.value(0).toLongLong() != day_tickets || q.value(1).toLongLong() != 1) {
            throw std::runtime_error("the server holds " + q.value(0).toString().toStdString() +
                                     " tickets of the day's " + std::to_string(day_tickets) +
                                     ", the new one " + q.value(1).toString().toStdString() +
                                     " times");
          }
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_issue run %d: %s\n", total, e.what());
        return 1;
      }
      // The warm-up pass has to satisfy every check too; only its times are dropped.
      if (run == 0) continue;
      (text ? to_text : to_pdf).push_back(ms(printer.at - sent).count());
      (text ? text_print : pdf_print).push_back(ms(printer.at - printer.entered).count());
      // Collected in both series, so with 15 runs this median is over 30 values, PDF and text
      // tickets together.
      to_recount.push_back(ms(console.done - sent).count());
    }
  }
  // Subtracted from the medians counted from the send time, leaving the station's own work. The
  // two printing medians start at the printer's entry and contain no wait.
  constexpr double kWait = 200.0;  // the end of a message: 0.2 s without a byte
  std::printf(
      "B to ticket row appended and the ticket PDF written and closed: median %.1f ms (%.1f ms "
      "beyond the 200 ms end-of-message wait)\n",
      median(to_pdf), median(to_pdf) - kWait);
  std::printf("  of which the ticket layout painted into the PDF file: median %.1f ms\n",
              median(pdf_print));
  std::printf(
      "B to ticket row appended and the text page's bytes written to the port: median %.1f ms "
      "(%.1f ms beyond the wait)\n",
      median(to_text), median(to_text) - kWait);
  std::printf("  of which the text page made and written: median %.1f ms\n", median(text_print));
  std::printf(
      "B to recount finished incl. upload to the embedded server: median %.1f ms (%.1f ms "
      "beyond the wait)\n",
      median(to_recount), median(to_recount) - kWait);
  using keld::bench::figure;
  using keld::bench::Goal;
  // The goal applies after the subtraction: a median of 215 ms from the byte to the PDF is
  // reported as 15 and meets the goal of 20.
  figure("panel_b_to_ticket_pdf_beyond_wait", median(to_pdf) - kWait, "ms", Goal::Below, 20);
  figure("panel_b_to_ticket_text_beyond_wait", median(to_text) - kWait, "ms", Goal::Below, 20);
  figure("panel_b_to_recount_uploaded_beyond_wait", median(to_recount) - kWait, "ms", Goal::Below,
         200);
  // The link lets go of its end first, while the master is still open, so it does not see the line
  // hang up.
  link.close();
  ::close(master);
  fs::remove_all(plant);
  return 0;
}
