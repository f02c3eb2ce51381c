// The water-truck register's "차 등록" when several stations register at once.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/station_fixture.h"
#include "core/areas.h"
#include "data/load_step.h"
#include "records/water_trucks.h"
#include "xbase/text.h"

namespace {

class WaterTrucks : public keldtest::StationTest {
 protected:
  WaterTrucks() : keldtest::StationTest(true) { keld::load_step(*station); }
};

// Stations registering the same truck and driver at the same moment, pair after pair (they wait
// for each other before each): each pair ends with one row, and exactly one station was told it
// registered it.
TEST_F(WaterTrucks, StationsRegisteringTheSamePairAtOnceLeaveOneRow) {
  constexpr int kStations = 4, kTrucks = 80;
  const std::uint32_t before = station->areas.at(keld::area::kWater).reccount();
  int done[2];
  ASSERT_EQ(::pipe(done), 0);
  void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* gate = new (shared) std::atomic<int>(0);
  std::vector<pid_t> kids;
  for (int i = 0; i < kStations; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int added = 0;
      try {
        auto own = new_station();
        keld::load_step(*own);
        for (int t = 1; t <= kTrucks; ++t) {
          gate->fetch_add(1);
          while (gate->load() < kStations * t) std::this_thread::yield();
          if (keld::records::register_water_truck(*own, std::to_string(9000 + t), "DRIVER") != 0) {
            ++added;
          }
        }
      } catch (...) {
        ::_exit(91);
      }
      ::_exit(::write(done[1], &added, sizeof added) == sizeof added ? 0 : 92);
    }
    kids.push_back(pid);
  }
  ::close(done[1]);
  for (pid_t pid : kids) {
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    ASSERT_EQ(WEXITSTATUS(st), 0) << "a station failed";
  }
  int added = 0, n = 0;
  while (::read(done[0], &n, sizeof n) == sizeof n) added += n;
  ::close(done[0]);
  ::munmap(shared, sizeof(std::atomic<int>));
  EXPECT_EQ(added, kTrucks);

  std::map<std::string, int> rows;
  xbase::Table& t = station->areas.at(keld::area::kWater);
  EXPECT_EQ(t.reccount(), before + kTrucks);
  for (t.go_top(); !t.eof(); t.skip()) ++rows[xbase::trim(t.text("CNO"))];
  for (int i = 1; i <= kTrucks; ++i) {
    EXPECT_EQ(rows[std::to_string(9000 + i)], 1) << i;
  }
}

}  // namespace
