// The daily report over a month of busy days (31 days of 1,500 tickets from the bench plant
// generator): the compute of the union and its totals, then each view built into myResult.
// Usage: bench_report <plant folder> [runs]. Each figure is the median of the runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/services.h"
#include "core/station.h"
#include "figure.h"
#include "plant.h"
#include "reports/report_run.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Sorts a copy and needs at least one sample. The default seven runs give the fourth smallest
// value; an even count gives the mean of the middle two.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Holds the station at the evening of the range's last day, so the machine's own date plays no
// part.
class FixedClock : public keld::Clock {
 public:
  QDateTime now() const override { return QDateTime(QDate(2024, 3, 31), QTime(18, 0)); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <plant folder> [runs]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // Text that is not a number becomes 0 and is raised to 1, which keeps the medians defined.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  keld::bench::PlantOptions opt;
  opt.days = 31;
  opt.tickets_per_day = 1500;
  opt.first_day = xbase::Date{2024, 3, 1};
  // Must precede the report, which is given the plant's day files below. No water rows are asked
  // for, so a folder last filled with them is rewritten first.
  const auto files = keld::bench::generate_plant(folder.string(), opt);

  keld::SilentDialogs dialogs;
  keld::MemoryStatusLine status;
  FixedClock clock;
  keld::Station station(folder, {}, keld::Services{&dialogs, &status, &clock});
  keld::reports::DailyReport report(station, keld::reports::ReportSources{nullptr, nullptr, false},
                                    keld::reports::plant_day_files(station));

  std::vector<double> compute;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    // Both ends are included: 1 to 31 March matches the 31 generated days.
    report.compute("2024.03.01", "2024.03.31");
    compute.push_back(ms_since(t0));
  }
  std::printf("report compute over %zu days, %zu tickets: median %.1f ms\n", files.size(),
              report.union_rows().size(), median(compute));
  bool met = keld::bench::figure("report_compute_31_busy_days", median(compute), "ms",
                                 keld::bench::Goal::Below, 300);
  // The views come after the compute loop because they show the range it left in the report.
  for (int view : {1, 3, 4, 5, 6, 8}) {
    std::vector<double> t;
    std::size_t rows = 0;
    for (int i = 0; i < runs; ++i) {
      const auto t0 = Clock::now();
      report.show(view);
      t.push_back(ms_since(t0));
      // Read after the sample is taken, so the count adds nothing to the time.
      rows = report.result().rows.size();
    }
    std::printf("report view %d: %zu rows, median %.1f ms\n", view, rows, median(t));
    const std::string name = "report_view_" + std::to_string(view);
    // Calling figure before testing met reports each view even after an earlier miss.
    met = keld::bench::figure(name.c_str(), median(t), "ms", keld::bench::Goal::Below, 100) && met;
  }
  // One missed goal, in the compute or any view, makes the exit code 1.
  return met ? 0 : 1;
}
