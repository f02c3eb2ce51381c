// The running marker's freshness: its age by the share's own clock, stamped by the looker's
// clock probe beside it, and the looker's own clock only where the share takes no write.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "common/temp_folder.h"
#include "core/running_marker.h"
#include "core/temp_files.h"

namespace {

namespace fs = std::filesystem;
using keld::RunningMarkerLook;
using keld::RunningMarkerWatch;
using std::chrono::seconds;
using std::chrono::system_clock;

// A marker last touched `ago` before now, by the file system's clock.
void touch_ago(const fs::path& p, seconds ago) {
  std::ofstream(p) << "";
  fs::last_write_time(p, fs::file_time_type::clock::now() - ago);
}

TEST(RunningMarker, TheProbeIsThisMachinesOwnBesideTheMarker) {
  const fs::path probe = keld::clock_probe_beside("/plant/TARVO/KELD.$$$");
  EXPECT_EQ(probe.parent_path(), fs::path("/plant/TARVO"));
  EXPECT_EQ(probe.filename(), "KELD-" + keld::host_tag() + ".$$$");
}

TEST(RunningMarker, AgeByTheSharesClockJudgesTheFirstLook) {
  keldtest::TempFolder tmp;
  const fs::path marker = tmp.path() / "KELD.$$$";
  const fs::path probe = keld::clock_probe_beside(marker);
  // The looker's own clock is a day off either way: it has no say while the share has one.
  for (const auto own_clock : {system_clock::now() - std::chrono::hours(24),
                               system_clock::now() + std::chrono::hours(24)}) {
    SCOPED_TRACE(own_clock.time_since_epoch().count());
    touch_ago(marker, seconds(120));  // left by a crash two minutes ago
    RunningMarkerLook look = keld::look_at_running_marker(marker, probe);
    ASSERT_TRUE(look.exists);
    ASSERT_TRUE(look.age);
    EXPECT_GE(*look.age, seconds(119));
    EXPECT_LT(*look.age, seconds(180));
    EXPECT_FALSE(RunningMarkerWatch().running(look, own_clock));
    EXPECT_TRUE(fs::exists(probe));

    touch_ago(marker, seconds(3));  // touched by a running program
    look = keld::look_at_running_marker(marker, probe);
    ASSERT_TRUE(look.age);
    EXPECT_TRUE(RunningMarkerWatch().running(look, own_clock));
  }
}

TEST(RunningMarker, NoMarkerNoProbe) {
  keldtest::TempFolder tmp;
  const fs::path marker = tmp.path() / "KELD.$$$";
  const fs::path probe = keld::clock_probe_beside(marker);
  const RunningMarkerLook look = keld::look_at_running_marker(marker, probe);
  EXPECT_FALSE(look.exists);
  EXPECT_FALSE(look.age);
  EXPECT_FALSE(fs::exists(probe));  // an absent plant gets no writes on its share
  EXPECT_FALSE(RunningMarkerWatch().running(look, system_clock::now()));
}

TEST(RunningMarker, WithoutAWritableShareTheMarkerRunsUntilItStandsStillAMinute) {
  keldtest::TempFolder tmp;
  const fs::path marker = tmp.path() / "KELD.$$$";
  const fs::path probe = tmp.path() / "probe";
  fs::create_directories(probe);  // cannot be written, even by root
  touch_ago(marker, seconds(3600));
  const RunningMarkerLook look = keld::look_at_running_marker(marker, probe);
  ASSERT_TRUE(look.exists);
  EXPECT_FALSE(look.age);

  const auto t0 = system_clock::now();
  RunningMarkerWatch w;
  EXPECT_TRUE(w.running(look, t0));
  EXPECT_TRUE(w.running(look, t0 + seconds(59)));
  EXPECT_FALSE(w.running(look, t0 + seconds(60)));
  RunningMarkerLook touched = look;
  touched.modified += seconds(10);
  EXPECT_TRUE(w.running(touched, t0 + seconds(62)));
  EXPECT_TRUE(w.running(touched, t0 + seconds(121)));
  EXPECT_FALSE(w.running(touched, t0 + seconds(122)));
  // Gone and back: its unchanged minute counts afresh.
  EXPECT_FALSE(w.running(RunningMarkerLook{}, t0 + seconds(124)));
  EXPECT_TRUE(w.running(touched, t0 + seconds(126)));
}

TEST(RunningMarker, ShareClockAgesAroundTheLimit) {
  const auto now = system_clock::now();
  struct Case {
    seconds age;
    bool running;
  } cases[] = {
      {seconds(0), true}, {seconds(29), true}, {seconds(30), false}, {seconds(3600), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age.count());
    RunningMarkerWatch w;
    const RunningMarkerLook look{true, now - c.age, c.age};
    EXPECT_EQ(w.running(look, now), c.running);
    // The same look again later: the share's clock still decides, not the unchanged time.
    EXPECT_EQ(w.running(look, now + seconds(90)), c.running);
  }
  // A share that stops taking writes midway: the unchanged time counts from the first look.
  RunningMarkerWatch w;
  EXPECT_TRUE(w.running({true, now, seconds(1)}, now));
  EXPECT_TRUE(w.running({true, now, std::nullopt}, now + seconds(59)));
  EXPECT_FALSE(w.running({true, now, std::nullopt}, now + seconds(60)));
}

}  // namespace
