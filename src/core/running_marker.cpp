#include "core/running_marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/temp_files.h"

namespace keld {

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

system_clock::time_point time_of(const struct timespec& t) {
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
}

// Stamps the probe with the share's time now. A real change of its content (emptied, then one
// byte), since some shares leave the time of an empty file that is emptied again as it was.
std::optional<system_clock::time_point> stamp(const fs::path& probe) {
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::nullopt;
  const bool written = ::write(fd, "1", 1) == 1;
  const bool closed = ::close(fd) == 0;
  struct stat st {};
  if (!written || !closed || ::stat(probe.c_str(), &st) != 0) return std::nullopt;
  return time_of(st.st_mtim);
}

}  // namespace

fs::path clock_probe_beside(const fs::path& marker) {
  return marker.parent_path() / ("KELD-" + host_tag() + ".$$$");
}

RunningMarkerLook look_at_running_marker(const fs::path& marker, const fs::path& probe) {
  RunningMarkerLook look;
  struct stat st {};
  if (::stat(marker.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return look;
  look.exists = true;
  look.modified = time_of(st.st_mtim);
  // Stamped after the marker was read: a touch in between makes the age 0, never less.
  if (const auto share_now = stamp(probe)) {
    look.age =
        std::max(std::chrono::milliseconds(0),
                 std::chrono::duration_cast<std::chrono::milliseconds>(*share_now - look.modified));
  }
  return look;
}

bool RunningMarkerWatch::running(const RunningMarkerLook& look, system_clock::time_point now) {
  if (!look.exists) {
    last_modified_.reset();
    return false;
  }
  const bool moved = !last_modified_ || *last_modified_ != look.modified;
  if (moved) {
    last_modified_ = look.modified;
    unchanged_since_ = now;
  }
  if (look.age) return *look.age < kStaleByShareClock;
  return moved || now - unchanged_since_ < kStaleUnchanged;
}

}  // namespace keld
