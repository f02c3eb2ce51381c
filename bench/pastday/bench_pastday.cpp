// The past-day viewer on the last day of a busy month (31 days of 1,500 tickets and their
// water-truck files from the bench plant generator): the time from leaving the date box until the
// schedule, the month's tickets and the per-truck statistics are drawn, and a schedule row change.
// Usage: bench_pastday <plant folder> [runs]. Each figure is the median of the runs.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/services.h"
#include "core/station.h"
#include "data/layouts.h"
#include "figure.h"
#include "plant.h"
#include "reports/ui/past_day_form.h"
#include "xbase/codepage.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  // Taken from the steady clock, so a change of the wall clock during a run cannot bend the
  // figure.
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Takes its copy by value, so sorting leaves the caller's list in run order. An even count
// averages the two middle values: 10, 20, 30 and 50 give 25. The list must hold at least one
// value.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class FixedClock : public keld::Clock {
 public:
  // The morning after kLastDay, so the station sees 31 March as a past day whatever the machine's
  // date.
  QDateTime now() const override { return QDateTime(QDate(2024, 4, 1), QTime(7, 0)); }
};

// Must agree with the options in main: 31 days from 1 March end here. Its day number also bounds
// the loop over the water files.
constexpr xbase::Date kLastDay{2024, 3, 31};

// The last day's schedule: the 40 orders the generator's tickets point to.
void write_schedule(const keld::Paths& paths) {
  const std::string path = paths.day_path(keld::DayFile::Schedule, kLastDay).string();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  xbase::Table::create(path, keld::data::yejung_layout());
  xbase::Session s;
  xbase::Table t = xbase::Table::open(s, path, xbase::Mode::Exclusive);
  for (int code = 1; code <= 40; ++code) {
    // SCODE is worked out left to right before the addition: code 1 gives 100037 and code 40 gives
    // 101480.
    t.append({{"CODE", code},
              {"SCODE", std::to_string(100000 + code * 37 % 300000)},
              {"SAHO", xbase::cp949("대한건설(주)")},
              {"HYUN", xbase::cp949("세종시 행복로 현장")},
              {"BCODE", "2521"},
              {"BHAP", "25-210-15"},
              {"YE", 300},
              {"CH", 220},
              {"NUGE", 37}});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <plant folder> [runs]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // Text that is no number reads as 0 and is raised to 1, so the medians below have a value to
  // work on.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  keld::bench::PlantOptions opt;
  opt.days = 31;
  opt.tickets_per_day = 1500;
  opt.water_per_day = 60;
  opt.first_day = xbase::Date{2024, 3, 1};
  const auto files = keld::bench::generate_plant(folder.string(), opt);

  // Qt chooses its platform when the application object is built, so this has to be set before it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  keld::SilentDialogs dialogs;
  keld::MemoryStatusLine status;
  FixedClock clock;
  // The station is handed the addresses of these three locals, so they are declared ahead of it
  // and outlive it.
  keld::Station station(folder, {}, keld::Services{&dialogs, &status, &clock});
  write_schedule(station.paths());

  auto* form = new keld::reports::o_keld1(station, {});
  form->show();
  // The form goes on building itself from the event loop. Pumping events until grid3 exists keeps
  // that work out of the first timed run.
  QApplication::processEvents();
  while (!form->grid3) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  form->Text1->setDate(QDate(kLastDay.year, kLastDay.month, kLastDay.day));

  // What the month holds, counted straight from its day files on one thread: the tickets and
  // water rows the set must bring, the month's m3 without deleted tickets, the water trips.
  std::size_t expected_rows = 0;
  xbase::Decimal expected_m3;
  long long expected_trips = 0;
  {
    // The block closes the session and its tables before the viewer is timed.
    xbase::Session s;
    for (const std::string& f : files) {
      xbase::Table t = xbase::Table::open(s, f, xbase::Mode::Shared);
      t.scan([&](const xbase::Table& r) {
        ++expected_rows;
        // A row with CHEK 1 still counts as a row but adds no volume, so the two totals follow
        // different rules.
        if (r.integer("CHEK") != 1) expected_m3 += r.num("LUBE");
      });
    }
    for (int d = 1; d <= kLastDay.day; ++d) {
      const auto w = station.paths().day_path(keld::DayFile::Water, {2024, 3, d}).string();
      if (!std::filesystem::exists(w)) continue;
      xbase::Table t = xbase::Table::open(s, w, xbase::Mode::Shared);
      t.scan([&](const xbase::Table& r) {
        ++expected_rows;
        expected_trips += r.integer("WA_NUGE1");
      });
    }
  }

  std::vector<double> load;
  bool right = true;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    // Leaving the date box is called directly, so each run loads the same day again without a
    // focus change.
    form->date_left();
    form->repaint();  // drawn, not only computed
    load.push_back(ms_since(t0));
    const keld::reports::TruckStat& sums = form->logic().statistics_sums();
    // One wrong run keeps this false for good; a later good run cannot restore it. The comparison
    // stands outside the timed stretch.
    right = right && form->logic().tickets().size() == expected_rows &&
            sums.월_출하량 == expected_m3 && sums.월물차 == expected_trips;
  }
  if (!right) {
    std::fprintf(stderr,
                 "the viewer holds %zu rows, %s m3 and %lld water trips; the day files %zu, %s "
                 "and %lld\n",
                 form->logic().tickets().size(),
                 form->logic().statistics_sums().월_출하량.to_string(2).c_str(),
                 form->logic().statistics_sums().월물차, expected_rows,
                 expected_m3.to_string(2).c_str(), expected_trips);
  }
  std::printf(
      "past-day viewer, last day of a month of %zu busy days: %zu rows in the month set, "
      "%zu trucks; date to grids and statistics shown: median %.1f ms\n",
      files.size(), form->logic().tickets().size(), form->logic().statistics().size(),
      median(load));
  bool met = keld::bench::figure("pastday_date_31_busy_days", median(load), "ms",
                                 keld::bench::Goal::Below, 500, right);

  std::vector<double> row;
  for (int i = 0; i < runs * 4; ++i) {
    const auto t0 = Clock::now();
    // Walks down the 40 schedule rows and starts over: the default 7 runs make 28 changes, rows 0
    // to 27, and more than 10 runs wrap round to row 0.
    form->schedule_row_entered(i % 40);
    form->repaint();
    row.push_back(ms_since(t0));
  }
  std::printf("past-day viewer, schedule row change over %zu tickets of the day: median %.1f ms\n",
              form->logic()
                  .cache()
                  .tickets(station.paths().day_path(keld::DayFile::Tickets, kLastDay).string())
                  .size(),
              median(row));
  // The call stands left of the && so that this figure is reported even when the first one missed
  // its goal.
  met =
      keld::bench::figure("pastday_row_change", median(row), "ms", keld::bench::Goal::Below, 50) &&
      met;
  // Deleted by hand while the station and the application it relies on still exist; both go only
  // when main returns.
  delete form;
  return met && right ? 0 : 1;
}
