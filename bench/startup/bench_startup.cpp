// Start-up as the clerk waits for it: `tarvo` started as a new process on a plant with a year of
// history, and on one with ten, until the console has been painted after its set-up (the first
// recount with its upload to the embedded server included). The program writes the time of that
// paint when KELD_PAINT_STAMP asks for it and quits; each run checks that the day went up.
// Usage: bench_startup [runs]
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/install_settings.h"
#include "exchange/server_links.h"
#include "figure.h"
#include "station_plant.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch())
      .count();
}

long long server_tickets(const fs::path& plant, const char* statement) {
  keld::exchange::ServerLinks links(keld::read_install_settings(plant).server);
  if (!links.open(keld::exchange::ServerDb::nhnd1)) throw std::runtime_error("no embedded server");
  QSqlQuery q(links.database(keld::exchange::ServerDb::nhnd1));
  if (!q.exec(statement)) throw std::runtime_error("server statement failed");
  return q.next() ? q.value(0).toLongLong() : 0;
}

struct Runs {
  std::vector<double> ms;
  double median() const {
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

// One start: the milliseconds from the process start to the console painted.
double start_once(const keld::bench::StationPlant& plant, int tickets_expected) {
  const fs::path stamp = plant.dir / "paint.stamp";
  fs::remove(stamp);
  server_tickets(plant.dir, "DELETE FROM songjang");
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("KELD_PAINT_STAMP", QString::fromStdString(stamp.string()));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const long long t0 = now_ns();
  p.start(KELD_TARVO, {"--plant", QString::fromStdString(plant.dir.string())});
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    throw std::runtime_error("tarvo did not end normally (exit code " +
                             std::to_string(p.exitCode()) + ")");
  }
  long long painted = 0;
  std::ifstream(stamp) >> painted;
  if (painted <= t0) throw std::runtime_error("tarvo wrote no paint stamp");
  if (fs::exists(plant.dir / "KELD.$$$")) throw std::runtime_error("the running marker was left");
  const long long sent = server_tickets(plant.dir, "SELECT COUNT(*) FROM songjang");
  if (sent != tickets_expected) {
    throw std::runtime_error("the first recount sent " + std::to_string(sent) + " tickets, not " +
                             std::to_string(tickets_expected));
  }
  return double(painted - t0) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  try {
    const xbase::Date today = xbase::Date::today();  // the program's own day
    keld::bench::PanelLine line;
    std::vector<keld::bench::StationPlant> plants;
    for (int years : {1, 10}) {
      plants.push_back(keld::bench::make_station_plant(
          fs::temp_directory_path() / ("keld-bench-start-" + std::to_string(years) + "y"), today,
          years));
      keld::bench::set_serial_device(plants.back().dir, line.device());
      start_once(plants.back(), plants.back().busy_tickets);  // warms the caches
    }
    // The two plants take turns, so a change in the machine's load falls on both alike.
    std::vector<Runs> r(plants.size());
    for (int i = 0; i < runs; ++i) {
      for (std::size_t p = 0; p < plants.size(); ++p) {
        r[p].ms.push_back(start_once(plants[p], plants[p].busy_tickets));
      }
    }
    std::vector<std::pair<int, double>> medians;
    for (std::size_t p = 0; p < plants.size(); ++p) {
      const int years = p == 0 ? 1 : 10;
      std::printf(
          "start of tarvo to the console painted, %2d year%s of history, busy day: median %.0f ms "
          "(%.0f to %.0f)\n",
          years, years == 1 ? " " : "s", r[p].median(),
          *std::min_element(r[p].ms.begin(), r[p].ms.end()),
          *std::max_element(r[p].ms.begin(), r[p].ms.end()));
      medians.emplace_back(years, r[p].median());
    }
    using keld::bench::figure;
    using keld::bench::Goal;
    figure("startup_1y_history", medians[0].second / 1000, "s", Goal::Below, 0.5);
    figure("startup_10y_history", medians[1].second / 1000, "s", Goal::Below, 0.5);
    figure("startup_10y_over_1y", medians[1].second / medians[0].second, "ratio", Goal::AtMost,
           1.2);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_startup: %s\n", e.what());
    return 1;
  }
  return 0;
}
