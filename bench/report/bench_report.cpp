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
#include "xbase/parallel.h"
#include "xbase/table.h"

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
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  keld::bench::PlantOptions opt;
  opt.days = 31;
  opt.tickets_per_day = 1500;
  opt.first_day = xbase::Date{2024, 3, 1};
  const auto files = keld::bench::generate_plant(folder.string(), opt);

  keld::SilentDialogs dialogs;
  keld::MemoryStatusLine status;
  FixedClock clock;
  keld::Station station(folder, {}, keld::Services{&dialogs, &status, &clock});
  keld::reports::DailyReport report(station, keld::reports::ReportSources{nullptr, nullptr, false},
                                    keld::reports::plant_day_files(station));

  // What the month holds, counted straight from the day files on one thread: the rows the
  // union must bring, and the m3 of the shipped ones (neither deleted nor returned).
  std::size_t expected_rows = 0;
  xbase::Decimal expected_m3;
  {
    xbase::Session s;
    for (const std::string& f : files) {
      xbase::Table t = xbase::Table::open(s, f, xbase::Mode::Shared);
      t.scan([&](const xbase::Table& r) {
        ++expected_rows;
        const long long chek = r.integer("CHEK");
        if (chek != 1 && chek != 5) expected_m3 += r.num("LUBE");
      });
    }
  }

  std::vector<double> compute;
  bool right = true;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    report.compute("2024.03.01", "2024.03.31");
    compute.push_back(ms_since(t0));
    const auto& totals = station.state.report_totals;
    right = right && report.union_rows().size() == expected_rows &&
            totals.LUBE_TOTAL == expected_m3 && totals.TMG1 + totals.TMG2 == expected_m3;
  }
  if (!right) {
    std::fprintf(
        stderr, "the report holds %zu tickets and %s m3, the day files %zu tickets and %s m3\n",
        report.union_rows().size(), station.state.report_totals.LUBE_TOTAL.to_string(2).c_str(),
        expected_rows, expected_m3.to_string(2).c_str());
  }
  std::printf(
      "report compute over %zu days, %zu tickets (%s m3, as the day files hold), on %u workers: "
      "median %.1f ms\n",
      files.size(), report.union_rows().size(), expected_m3.to_string(2).c_str(),
      xbase::range_workers(files.size()), median(compute));
  bool met = keld::bench::figure("report_compute_31_busy_days", median(compute), "ms",
                                 keld::bench::Goal::AtMost, 20, right);
  for (int view : {1, 3, 4, 5, 6, 8}) {
    std::vector<double> t;
    std::size_t rows = 0;
    for (int i = 0; i < runs; ++i) {
      const auto t0 = Clock::now();
      report.show(view);
      t.push_back(ms_since(t0));
      rows = report.result().rows.size();
    }
    right = right && rows > 0;
    std::printf("report view %d: %zu rows, median %.1f ms\n", view, rows, median(t));
    const std::string name = "report_view_" + std::to_string(view);
    met = keld::bench::figure(name.c_str(), median(t), "ms", keld::bench::Goal::Below, 100,
                              rows > 0) &&
          met;
  }
  return met && right ? 0 : 1;
}
