// The recount on a busy day (300 schedule rows, 1,500 tickets) of a plant with a year of history,
// as the clerk waits for it: the console's full recount in an offscreen window (ticket list,
// totals boxes and schedule grid refreshed and painted, no upload), and the recount with the
// upload of the day to the embedded server. Before every run a ticket's volume changes, and the
// run counts only when the grid, the totals and the server show the new volume.
// Usage: bench_console [runs]
#include <QApplication>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/install_settings.h"
#include "app/server_upload.h"
#include "console/recount.h"
#include "console/ui/tarvo_form.h"
#include "core/config.h"
#include "core/services.h"
#include "core/station.h"
#include "data/load_step.h"
#include "exchange/day_upload.h"
#include "exchange/server_links.h"
#include "figure.h"
#include "run_timing.h"
#include "station_plant.h"
#include "xbase/text.h"

namespace fs = std::filesystem;
using keld::bench::check;
using keld::bench::Clock;
using keld::bench::median;
using keld::bench::ms_since;

namespace {

// The volume of ticket 1 (unit 2's) for run n: a new value every run.
xbase::Decimal volume(int run) { return xbase::Decimal::from_units(600 + 1 + run % 300, 2); }

void set_first_volume(keld::Station& station, const xbase::Decimal& v) {
  xbase::Table& t = station.areas.at(4);
  t.go(1);
  t.replace("LUBE", v);
}

// The console's uploader, switched off for the series that times the window's own work.
class SwitchedUploader : public keld::DayUploader {
 public:
  keld::DayUploader* real = nullptr;
  bool on = false;
  void upload_day() override {
    if (on && real) real->upload_day();
  }
};

xbase::Decimal box(keld::console::tarvo& console, const char* name) {
  return xbase::val(console.totals.at(name)->text().toStdString());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;
  try {
    const auto plant = keld::bench::make_station_plant(
        fs::temp_directory_path() / "keld-bench-console", xbase::Date::today(), 1);
    keld::bench::PanelLine line;
    keld::bench::set_serial_device(plant.dir, line.device());
    const keld::InstallSettings settings = keld::read_install_settings(plant.dir);
    keld::exchange::ServerLinks links(settings.server);
    check(keld::exchange::sql_연결(links).ok, "embedded server not available");

    keld::SilentDialogs dialogs;
    keld::MemoryStatusLine status;
    keld::SystemClock clock;
    keld::Station station(plant.dir, settings.drives, {&dialogs, &status, &clock});
    station.state.reset_pass(station.today(), settings.server.v_법인코드.toStdString(),
                             settings.server.v_공장코드.toStdString());
    keld::Com_Ini(station);
    keld::load_step(station);
    check(station.areas.at(4).reccount() == std::uint32_t(plant.busy_tickets), "not a busy day");

    // The console's recount: what a cell edit or a ticket action waits for on the screen.
    keld::ServerUpload upload(station, links);
    SwitchedUploader switched;
    switched.real = &upload;
    keld::console::tarvo console(station, &switched);
    console.assemble(nullptr, {});
    console.resize(1024, 715);
    console.setup();
    console.show();
    QApplication::processEvents();
    std::vector<double> full;
    for (int run = 0; run <= runs; ++run) {
      const xbase::Decimal before = box(console, "Text30");
      const xbase::Decimal old_v = station.areas.at(4).num("LUBE");
      set_first_volume(station, volume(run));
      const auto t0 = Clock::now();
      console.tot_yejung();
      QApplication::processEvents();  // the repaint the recount asked for
      const double ms = ms_since(t0);
      const auto& rows = console.ticket_model->list().rows;
      check(!rows.empty() && xbase::trim(rows.front()[8]) == volume(run).to_string(2),
            "the ticket list does not show the new volume");
      check(box(console, "Text30") == before - old_v + volume(run),
            "the unit-2 total does not follow the new volume");
      if (run > 0) full.push_back(ms);  // run 0 warms up
    }

    // What the clerk waits for after a load: the console's recount with its upload, until the
    // window is painted and the server holds the new volume.
    const auto server_holds = [&](const xbase::Decimal& v) {
      QSqlQuery q(links.database(keld::exchange::ServerDb::nhnd3));
      check(q.exec("SELECT COUNT(*), SUM(CASE WHEN cono = 1 THEN lube END) FROM songjang") &&
                q.next(),
            "cannot read the server back");
      check(q.value(0).toInt() == plant.busy_tickets,
            "the server holds " + q.value(0).toString().toStdString() + " tickets of the day");
      check(std::abs(q.value(1).toDouble() - v.to_double()) < 0.001,
            "the server does not hold the new volume");
    };
    switched.on = true;
    std::vector<double> console_upload;
    for (int run = 0; run <= runs; ++run) {
      const xbase::Decimal v = volume(run + 3);
      const xbase::Decimal before = box(console, "Text30");
      const xbase::Decimal old_v = station.areas.at(4).num("LUBE");
      set_first_volume(station, v);
      const auto t0 = Clock::now();
      console.tot_yejung();
      QApplication::processEvents();
      const double ms = ms_since(t0);
      const auto& rows = console.ticket_model->list().rows;
      check(!rows.empty() && xbase::trim(rows.front()[8]) == v.to_string(2),
            "the ticket list does not show the new volume");
      check(box(console, "Text30") == before - old_v + v,
            "the unit-2 total does not follow the new volume");
      server_holds(v);
      if (run > 0) console_upload.push_back(ms);
    }
    switched.on = false;
    console.hide();

    // The recount with the upload of the day to the embedded server, without the window.
    std::vector<double> with_upload;
    for (int run = 0; run <= runs; ++run) {
      set_first_volume(station, volume(run + 7));
      const auto t0 = Clock::now();
      keld::console::recount(station, &upload);
      const double ms = ms_since(t0);
      server_holds(volume(run + 7));
      if (run > 0) with_upload.push_back(ms);
    }

    // Where the time goes.
    const auto part = [&](const char* name, const std::function<void()>& fn) {
      std::vector<double> v;
      for (int i = 0; i < 15; ++i) {
        const auto t0 = Clock::now();
        fn();
        v.push_back(ms_since(t0));
      }
      std::printf("  %-44s %7.2f ms\n", name, median(v));
    };
    std::printf("parts of the recount (medians):\n");
    part("ticket list", [&] { keld::console::query_ticket_list(station); });
    part("pick-up copies", [&] { keld::console::write_pickup_copies(station); });
    part("unit and schedule totals", [&] { keld::console::recount_totals(station); });
    part("upload to the embedded server (both databases)", [&] { upload.upload_day(); });
    part("  of which staging and the rows read back", [&] {
      const xbase::Date day = *xbase::Date::from_text(station.state.day_files.yydate);
      const QString corp = settings.server.v_법인코드, code = settings.server.v_공장코드;
      keld::exchange::prepare_schedule({station.areas.at(10),
                                        station.resolve_table("yedbf\\wap_keld"),
                                        day,
                                        corp,
                                        code,
                                        false,
                                        {},
                                        {},
                                        false});
      keld::exchange::prepare_tickets({station.areas.at(4),
                                       station.resolve_table("sodbf\\wap_song"),
                                       day,
                                       corp,
                                       code,
                                       false,
                                       {},
                                       {},
                                       false});
    });
    set_first_volume(station, xbase::Decimal::from_units(600, 2));

    std::printf(
        "console's full recount, grids refreshed and painted offscreen, no upload "
        "(%d schedule rows, %d tickets): median %.2f ms\n",
        plant.busy_schedule_rows, plant.busy_tickets, median(full));
    std::printf(
        "console's recount with the upload to the embedded server, painted and read back from "
        "the server: median %.2f ms\n",
        median(console_upload));
    std::printf("recount with the upload to the embedded server, no window: median %.2f ms\n",
                median(with_upload));
    using keld::bench::figure;
    using keld::bench::Goal;
    figure("console_recount_offscreen", median(full), "ms", Goal::Below, 20);
    figure("console_recount_with_upload", median(console_upload), "ms", Goal::Below, 40);
    figure("recount_with_embedded_upload", median(with_upload), "ms", Goal::Below, 50);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_console: %s\n", e.what());
    return 1;
  }
  return 0;
}
