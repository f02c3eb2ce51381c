// The office's schedule work onto a busy day (300 schedule rows, 1,500 tickets) and back to an
// ordinary one (40 rows, 200 tickets), as the clerk waits for it: a press of the next-day or
// previous-day button in the office console (offscreen) until the day's schedule and tickets are
// open, the schedule grid is listed and painted and the trip list rebuilt. A run counts only when
// the grid and the areas show the day stepped to. Usage: bench_office_days <folder> [runs]
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/install_settings.h"
#include "app/office_setup.h"
#include "core/areas.h"
#include "core/config.h"
#include "core/services.h"
#include "core/station.h"
#include "figure.h"
#include "office/office_load.h"
#include "office/ui/vema_form.h"
#include "run_timing.h"
#include "station_plant.h"

namespace fs = std::filesystem;
using keld::bench::check;
using keld::bench::Clock;
using keld::bench::median;
using keld::bench::ms_since;

namespace {

class FixedClock : public keld::Clock {
 public:
  QDateTime at;
  QDateTime now() const override { return at; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_office_days <folder> [runs]\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const fs::path root = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  try {
    const xbase::Date busy{2025, 1, 2};
    // The plant folder is named as the office looks for it on its shared drive.
    keld::bench::StationPlant plant = keld::bench::make_station_plant(root / "TARVO", busy, 0);
    const fs::path office = root / "office";
    fs::remove_all(office);
    keld::create_office(office, plant.dir);

    keld::SilentDialogs dialogs;
    keld::MemoryStatusLine status;
    FixedClock clock;
    clock.at = QDateTime(QDate(2025, 1, 1), QTime(16, 0));  // the ordinary day
    keld::Station station(office, keld::read_install_settings(office).drives,
                          keld::Services{&dialogs, &status, &clock});
    keld::Com_Ini(station);
    station.state.station_config.YYEJUNG = "Y";
    int EXT_CNT = 3;
    keld::office::office_load_step(station, EXT_CNT);
    keld::office::vema v(station, EXT_CNT);
    v.Timer1->stop();
    v.Timer2->stop();
    v.show();
    QApplication::setActiveWindow(&v);
    keld::office::ScheduleWork& w = *v.schedule_work;

    auto shows = [&](int rows, std::uint32_t tickets) {
      return v.Grid3->model()->rowCount() == rows &&
             station.areas.at(keld::area::kTicket).reccount() == tickets && v.Grid3->hasFocus();
    };
    check(w.익일예정() && shows(plant.busy_schedule_rows, std::uint32_t(plant.busy_tickets)),
          "익일예정 did not show the busy day");
    std::vector<double> onto_busy, onto_ordinary;
    for (int run = 0; run < runs; ++run) {
      auto t0 = Clock::now();
      check(w.previous_day(), "previous day refused");
      QApplication::processEvents();  // painted
      onto_ordinary.push_back(ms_since(t0));
      check(shows(40, 200), "the ordinary day is not shown");
      t0 = Clock::now();
      check(w.next_day(), "next day refused");
      QApplication::processEvents();
      onto_busy.push_back(ms_since(t0));
      check(shows(plant.busy_schedule_rows, std::uint32_t(plant.busy_tickets)),
            "the busy day is not shown");
    }
    check(dialogs.shown.isEmpty(),
          "a dialog was shown: " + dialogs.shown.join(" / ").toStdString());
    std::printf("office day step onto a busy day (%d rows, %d tickets): median %.1f ms over %d\n",
                plant.busy_schedule_rows, plant.busy_tickets, median(onto_busy), runs);
    std::printf("office day step onto an ordinary day (40 rows, 200 tickets): median %.1f ms\n",
                median(onto_ordinary));
    keld::bench::figure("office_day_step_busy_ms", median(onto_busy), "ms",
                        keld::bench::Goal::Below, 100);
    keld::bench::figure("office_day_step_ordinary_ms", median(onto_ordinary), "ms",
                        keld::bench::Goal::Below, 50);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_office_days: %s\n", e.what());
    return 1;
  }
  return 0;
}
