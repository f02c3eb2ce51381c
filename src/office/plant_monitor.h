#pragma once
// The office's watch on the plant: every 2 seconds, is the shipping program running? A marker
// KELD.$$$ left by a crash reads as "not running" by the rule of the running marker (its age by
// the share's clock, with the office's own clock probe beside it). The look at the share runs
// off the window's thread: a share that stalls never freezes the window, and a look that has not
// answered by the next tick counts as "marker absent".
#include <QDateTime>
#include <QString>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "core/running_marker.h"

namespace keld::office {

// What one look at the share found.
struct MarkerLook {
  RunningMarkerLook marker;  // KELD.$$$
  bool ws1 = false;          // ws1.bat in the shared drive's root
};
// The look itself (blocking: it touches the share, the clock probe beside the marker included).
MarkerLook look_at_share(const std::filesystem::path& marker, const std::filesystem::path& ws1);

enum class MonitorColour { Blue, Red };

struct MonitorTick {
  QString text;  // the message line Text5
  MonitorColour colour = MonitorColour::Blue;
  bool refresh_now = false;  // the plant was seen again: the 30-second refresh runs at once
};

// The monitor states of EXT_CNT: 3 plant not seen (the start value), 1 seen again and a full
// rebuild of the schedule grid due, 0 steady.
class PlantMonitor {
 public:
  // sha_d: the shared drive as "G:" ("출하 중지" is never said for the station's own drive C:).
  explicit PlantMonitor(std::string sha_d) : sha_d_(std::move(sha_d)) {}

  // One tick with what the look found (nullopt: it did not answer in time), at the office's
  // time `now`. Updates EXT_CNT.
  MonitorTick tick(const std::optional<MarkerLook>& look, const QDateTime& now, int& EXT_CNT);

 private:
  std::string sha_d_;
  RunningMarkerWatch watch_;
};

// Runs the look on a thread of its own, one at a time: start() begins a look unless one is still
// running; take() gives its answer once it is there.
class ShareLook {
 public:
  ShareLook(std::filesystem::path marker, std::filesystem::path ws1)
      : marker_(std::move(marker)), ws1_(std::move(ws1)) {}
  ~ShareLook();
  void start();
  std::optional<MarkerLook> take();

 private:
  std::filesystem::path marker_, ws1_;
  std::future<MarkerLook> pending_;
};

}  // namespace keld::office
