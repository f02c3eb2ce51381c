#pragma once
// Is the program whose running marker this is still running? The program touches its marker
// every 10 seconds, so a marker that has not been touched for a while is one left by a crash.
// How long is "a while" is judged by the clock of the share the marker lies on: the looking
// station touches a small file of its own beside the marker (its clock probe) and compares the
// two modification times, both stamped by the same clock, so a marker left by a crash reads as
// stale at the first look whatever the machines' own clocks say. Where the looker cannot write
// beside the marker, the marker counts as running until its time has stood still for a minute
// of the looker's own clock.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace keld {

struct RunningMarkerLook {
  bool exists = false;
  std::chrono::system_clock::time_point modified;  // the marker's time, by the share's clock
  // How long ago the marker was touched, by the share's clock; none when the clock probe could
  // not be written (a read-only share) or the marker is absent.
  std::optional<std::chrono::milliseconds> age;
};

// This station's clock probe beside `marker`: "KELD-<host>.$$$", named by the machine, so every
// station that looks has its own and none disturbs another's.
std::filesystem::path clock_probe_beside(const std::filesystem::path& marker);

// Looks at the marker and, when it is there, touches the clock probe to read the share's time.
// Blocking (it touches the share); never throws.
RunningMarkerLook look_at_running_marker(const std::filesystem::path& marker,
                                         const std::filesystem::path& probe);

// The judgement over successive looks by one station. A single look (a station's start) is
// judged the same way: with the share's clock it is final; without, a present marker runs.
class RunningMarkerWatch {
 public:
  // Touched every 10 s: three missed touches by the share's clock mean the program is gone.
  static constexpr std::chrono::seconds kStaleByShareClock{30};
  // Without the share's clock: the marker's time unchanged this long by the looker's clock.
  static constexpr std::chrono::seconds kStaleUnchanged{60};

  // `now` is the looking station's own clock (only the fallback uses it).
  bool running(const RunningMarkerLook& look, std::chrono::system_clock::time_point now);

 private:
  std::optional<std::chrono::system_clock::time_point> last_modified_;
  std::chrono::system_clock::time_point unchanged_since_;
};

}  // namespace keld
