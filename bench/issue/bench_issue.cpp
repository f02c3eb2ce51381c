// The main road under load: on a busy day (300 schedule rows, 1,500 tickets) the panel's B goes
// over a pseudo-terminal; measured are the time from the last byte on the line to the ticket row
// appended and the print job handed over, and to the recount finished with the upload to the
// embedded server.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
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
#include "plantlink/queues.h"
#include "plantlink/serial_link.h"
#include "plantlink/ticket_issue.h"
#include "xbase/codepage.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

class RecordingPrinter : public keld::TicketPrinter {
 public:
  SteadyClock::time_point at;
  void print_layout(const std::string&, int, bool) override { at = SteadyClock::now(); }
  void print_text(const std::string&) override { at = SteadyClock::now(); }
};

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
  QCoreApplication app(argc, argv);
  const fs::path plant =
      fs::temp_directory_path() / ("keld-bench-issue-" + std::to_string(getpid()));
  fs::remove_all(plant);
  keld::data::create_plant(plant, true);
  keld::InstallSettings settings;
  settings.server = keld::exchange::embedded_defaults(QString::fromStdString(plant.string()));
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
  RecordingPrinter printer;
  keld::Station station(plant, {}, {&dialogs, &status, &clock, &printer});
  station.state.reset_pass(station.today(), "001", "001");
  station.state.station_config.com1_use = "1";
  station.state.station_config.BPan = "1";
  keld::load_step(station);
  fill_busy_day(station);
  keld::ServerUpload upload(station, links);
  BenchConsole console(station, &upload);
  station.set_console(&console);

  // The panel's end of a pseudo-terminal pair.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ::grantpt(master);
  ::unlockpt(master);
  const QString slave = QString::fromLocal8Bit(::ptsname(master));
  keld::plantlink::SerialLink link(
      station,
      {[&] { keld::plantlink::song_prt(station); }, [&] { keld::plantlink::song2_prt(station); },
       [&] { keld::plantlink::up_data(station); }, [&] { keld::plantlink::up2_data(station); }});
  link.attach(std::make_unique<keld::plantlink::SerialPanelPort>(
      slave, keld::plantlink::parse_port_settings("9600 ,N,8,1")));
  station.state.unit_state.BP1_ON = 1;

  const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  std::vector<double> to_ticket, to_recount;
  for (int run = 0; run < runs; ++run) {
    keld::plantlink::clear_slot(station, 1, 1);
    keld::plantlink::write_slot(station, 1, 1,
                                {{"CODE", 1 + run % 99},
                                 {"CNO", "1234"},
                                 {"TIME", "0930"},
                                 {"LUBE", 6},
                                 {"S_LUBE", 6},
                                 {"BNO", "1"}});
    station.state.unit_state.batch_count1 = 0;
    printer.at = {};
    console.done = {};
    const std::uint32_t before = station.areas.at(4).reccount();
    status.label27_.clear();
    const auto sent = SteadyClock::now();
    if (::write(master, "B", 1) != 1) return 1;
    QElapsedTimer guard;
    guard.start();
    while (console.done == SteadyClock::time_point{} && guard.elapsed() < 5000) {
      app.processEvents(QEventLoop::AllEvents, 5);
      char sink[256];
      (void)::read(master, sink, 0);
    }
    if (station.areas.at(4).reccount() != before + 1 || printer.at == SteadyClock::time_point{}) {
      std::fprintf(stderr, "run %d: no ticket issued\n", run);
      return 1;
    }
    if (status.label27_.isEmpty()) {
      std::fprintf(stderr, "run %d: the upload did not run\n", run);
      return 1;
    }
    using ms = std::chrono::duration<double, std::milli>;
    to_ticket.push_back(ms(printer.at - sent).count());
    to_recount.push_back(ms(console.done - sent).count());
  }
  std::printf(
      "B to ticket appended and print job handed over: median %.1f ms (%.1f ms beyond "
      "the 200 ms end-of-message wait)\n",
      median(to_ticket), median(to_ticket) - 200.0);
  std::printf(
      "B to recount finished incl. upload to the embedded server: median %.1f ms (%.1f ms "
      "beyond the wait)\n",
      median(to_recount), median(to_recount) - 200.0);
  link.close();
  ::close(master);
  fs::remove_all(plant);
  return 0;
}
