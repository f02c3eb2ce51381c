/*
 * Turns one look at the share into a colour, a message and the next EXT_CNT. ShareLook reads the
 * share on a detached thread and hands the answer over through a future; PlantMonitor::tick()
 * takes that answer, or nullopt. start() and take() both use pending_ without a lock, so they
 * belong on one thread.
 */
#include "office/plant_monitor.h"

#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

namespace keld::office {

namespace fs = std::filesystem;

MarkerLook look_at_share(const fs::path& marker, const fs::path& ws1) {
  MarkerLook look;
  look.marker = look_at_running_marker(marker, clock_probe_beside(marker));
  std::error_code ec;
  look.ws1 = fs::exists(ws1, ec);
  return look;
}

MonitorTick PlantMonitor::tick(const std::optional<MarkerLook>& look, const QDateTime& now,
                               int& EXT_CNT) {
  MonitorTick t;
  const auto office_now =
      std::chrono::system_clock::time_point(std::chrono::milliseconds(now.toMSecsSinceEpoch()));
  if (look && watch_.running(look->marker, office_now)) {
    t.colour = MonitorColour::Blue;
    // 3 becomes 1 here, so the refresh is asked for once, not at the next blue tick.
    if (EXT_CNT == 3) {
      EXT_CNT = 1;
      t.refresh_now = true;
      t.text = "출하관리 시스템이 작동중(자료확인중...)";
    } else {
      t.text = "출하관리 시스템이 작동중";
    }
    return t;
  }
  EXT_CNT = 3;
  t.colour = MonitorColour::Red;
  const bool own_drive = sha_d_ == "C:" || sha_d_ == "c:";
  t.text =
      look && look->ws1 && !own_drive ? "출하 중지" : "출하관리 씨스템이 꺼졌슴.( 또는 연결이상)";
  return t;
}

ShareLook::~ShareLook() = default;  // a look still running finishes on its own thread

void ShareLook::start() {
  if (pending_.valid()) return;  // the last one has not answered yet
  auto promise = std::make_shared<std::promise<MarkerLook>>();
  pending_ = promise->get_future();
  // The thread holds copies and shares the promise, so it may outlive the ShareLook.
  std::thread([promise, marker = marker_, ws1 = ws1_] {
    promise->set_value(look_at_share(marker, ws1));
  }).detach();
}

std::optional<MarkerLook> ShareLook::take() {
  if (!pending_.valid()) return std::nullopt;
  if (pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
  // get() empties pending_, which lets start() begin another look.
  MarkerLook look = pending_.get();
  return look;
}

}  // namespace keld::office
