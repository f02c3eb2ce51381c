// Start-up and recount of the console on a plant with a year of history: the time from start to
// the console shown, and one recount (without the upload) on a busy day.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "console/recount.h"
#include "console/ui/tarvo_form.h"
#include "core/config.h"
#include "core/paths.h"
#include "core/services.h"
#include "core/station.h"
#include "data/layouts.h"
#include "data/load_step.h"
#include "data/plant_folder.h"
#include "xbase/codepage.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class FixedClock : public keld::Clock {
 public:
  QDateTime at;
  QDateTime now() const override { return at; }
};

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A year of day files before `today`, and a busy `today`: 300 schedule rows, 1,500 tickets.
void make_history(const fs::path& plant, const xbase::Date& today) {
  const fs::path stamp = plant / "bench.stamp";
  if (fs::exists(stamp)) return;
  keld::data::create_plant(plant, true);
  keld::Paths paths(plant);
  const std::string saho = xbase::cp949("대한건설(주)"), hyun = xbase::cp949("세종시 행복로 현장");
  for (int back = 365; back >= 0; --back) {
    const xbase::Date day = today.add_days(-back);
    const bool busy = back == 0;
    const int rows = busy ? 300 : 40, tickets = busy ? 1500 : 200;
    const std::string ye = paths.resolve(keld::Paths::day_file(keld::DayFile::Schedule, day));
    const std::string so = paths.resolve(keld::Paths::day_file(keld::DayFile::Tickets, day));
    xbase::Table::create(ye, keld::data::yejung_layout());
    xbase::Table::create(so, keld::data::songjang_layout());
    xbase::Session s;
    xbase::Table y = xbase::Table::open(s, ye, xbase::Mode::Exclusive);
    for (int i = 1; i <= rows; ++i) {
      y.append({{"CODE", i % 99 + 1},
                {"SCODE", "1000" + std::to_string(10 + i % 80)},
                {"SAHO", saho},
                {"HCODE", std::to_string(1000 + i)},
                {"HYUN", hyun},
                {"BCODE", "25210"},
                {"YE", 120},
                {"CH", 30},
                {"JAN", 90},
                {"NUGE", 5}});
    }
    xbase::Table t = xbase::Table::open(s, so, xbase::Mode::Exclusive);
    for (int i = 1; i <= tickets; ++i) {
      t.append({{"CONO", i},
                {"CODE", i % 99 + 1},
                {"SAHO", saho},
                {"HYUN", hyun},
                {"LUBE", *xbase::Decimal::parse("6.00")},
                {"BNO", std::to_string(1 + i % 4)},
                {"CHEK", i % 50 == 0 ? 1 : 0},
                {"CNO", std::to_string(1000 + i % 60)},
                {"TIME", "0930"}});
    }
  }
  std::ofstream(stamp) << "1\n";
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const fs::path plant = fs::temp_directory_path() / "keld-bench-console";
  FixedClock clock;
  clock.at = QDateTime(QDate(2026, 12, 26), QTime(9, 0));
  const xbase::Date today{2026, 12, 26};
  make_history(plant, today);

  keld::SilentDialogs dialogs;
  keld::MemoryStatusLine status;
  std::vector<double> starts;
  for (int run = 0; run < 7; ++run) {
    const auto t0 = Clock::now();
    keld::Station station(plant, {}, {&dialogs, &status, &clock});
    keld::Com_Ini(station);
    keld::load_step(station);
    keld::console::tarvo console(station, nullptr);
    console.setup();
    console.show();
    QApplication::processEvents();
    starts.push_back(ms_since(t0));
  }
  std::printf("start to console shown (year of history, busy day): median %.1f ms\n",
              median(starts));

  keld::Station station(plant, {}, {&dialogs, &status, &clock});
  keld::Com_Ini(station);
  keld::load_step(station);
  std::vector<double> recounts;
  for (int run = 0; run < 30; ++run) {
    const auto t0 = Clock::now();
    keld::console::recount(station, nullptr);
    recounts.push_back(ms_since(t0));
  }
  if (getenv("KELD_BENCH_PARTS")) {
    auto part = [&](const char* name, const std::function<void()>& fn) {
      std::vector<double> v;
      for (int i = 0; i < 20; ++i) {
        const auto t0 = Clock::now();
        fn();
        v.push_back(ms_since(t0));
      }
      std::printf("  %s: %.2f ms\n", name, median(v));
    };
    part("ticket list", [&] { keld::console::query_ticket_list(station); });
    part("pick-up copies", [&] { keld::console::write_pickup_copies(station); });
    part("totals", [&] { keld::console::recount_totals(station); });
  }
  std::printf("tot_yejung without upload (300 schedule rows, 1500 tickets): median %.2f ms\n",
              median(recounts));
  return 0;
}
