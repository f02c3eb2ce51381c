/*
 * Drives the station through repeated passes and keeps the KELD.$$$ marker that tells others it is
 * running. A pass clears the state, reads the configuration, creates the marker, connects, runs
 * the console, then disconnects and erases the marker. LOOK_CODE carries the outcome: left empty
 * it ends the loop, otherwise its value goes to the maintenance hook and a new pass starts. The
 * outside work comes in through StartHooks, and a hook left unset is skipped.
 */
#include "app/start_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "core/config.h"
#include "core/running_marker.h"
#include "core/station.h"
#include "core/temp_files.h"
#include "records/vehicle_status.h"

namespace keld {

namespace fs = std::filesystem;

namespace {
fs::path marker_path(const Station& s) { return s.working_folder() / "KELD.$$$"; }
}  // namespace

std::string io_failure_text(int err) {
  switch (err) {
    case EROFS:
    case EACCES:
    case EPERM:
      return "the folder is read-only (" + std::string(std::strerror(err)) + ")";
    case ENOSPC:
    case EDQUOT:
      return "no space left on the disk";
    case ENOENT:
    case ENOTDIR:
      return "no such folder";
    default:
      return std::strerror(err);
  }
}

// An existing marker is no error: without O_EXCL it is opened and truncated, which also renews its
// modification time. That is why touch_marker can use this same call as its heartbeat.
void create_marker(Station& station) {
  const fs::path p = marker_path(station);
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw Error("cannot create the running marker " + p.string() + ": " + io_failure_text(errno),
                "KELD.$$$");
  }
  ::close(fd);
}

void touch_marker(Station& station) {
  // Another station on the same folder may have quit and taken the marker with it.
  try {
    create_marker(station);
  } catch (const std::exception&) {
    // A share that is away for a moment: the next touch tries again, without a dialog.
  }
}

void erase_marker(Station& station) {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing; a marker already gone is fine.
  fs::remove(marker_path(station), ec);
}

bool marker_exists(const Station& station) { return fs::exists(marker_path(station)); }

std::string other_station_warning(const Station& station, const std::string& port) {
  const fs::path marker = marker_path(station);
  const RunningMarkerLook look = look_at_running_marker(marker, clock_probe_beside(marker));
  RunningMarkerWatch watch;
  if (!look.exists || !watch.running(look, std::chrono::system_clock::now())) return {};
  std::string text = "다른 출하 프로그램이 이 폴더 " + station.working_folder().string() +
                     " 에서 실행 중입니다 (KELD.$$$";
  // The age is optional, so the warning can appear without it; seconds are cut, not rounded: 12.9
  // s reads as 12.
  if (look.age) {
    text += " " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(*look.age).count()) +
            "초 전 갱신";
  }
  text += ").";
  if (!port.empty()) {
    text += " 그 프로그램이 1호기 통신 포트 " + port +
            " 를 쓰고 있으면 이 프로그램은 판넬에 연결되지 않습니다.";
  }
  return text;
}

int run_start_loop(Station& station, const StartHooks& hooks) {
  AppState& s = station.state;
  try {
    while (true) {
      station.areas.close_all();
      station.session.set_show_deleted(false);
      s.reset_pass(station.today(), station.state.server_links.v_법인코드,
                   station.state.server_links.v_공장코드);
      station.status().set_caption("기초 자료 정리중");
      Com_Ini(station);
      if (!fs::exists(station.working_folder() / "test.txt") && hooks.update_check) {
        station.step("sampleappmain", hooks.update_check);
      }
      remove_stale_temps(station.working_folder());
      records::remove_cardisp_marker(station);
      // Must come before create_marker: a look taken afterwards would find this station's own
      // fresh marker.
      if (hooks.before_marker) station.step("KELD.$$$ check", hooks.before_marker);
      station.step("KELD.$$$", [&] { create_marker(station); });
      s.unit_state.com_data.clear();
      // Cleared before the console runs, so a code found after it belongs to this pass; a leftover
      // one would start maintenance again on every normal quit.
      s.picker_protocol.LOOK_CODE.clear();
      station.status().set_caption("레미콘 출하관리 시스템");
      // An unset connect hook counts as connected. On failure neither disconnect nor erase_marker
      // is reached.
      if (hooks.connect && !hooks.connect()) return 1;
      if (hooks.run_console) hooks.run_console();
      if (hooks.disconnect) hooks.disconnect();
      station.areas.close_all();
      erase_marker(station);
      // Read once the tables are closed and the marker is gone, so maintenance runs between
      // passes: "PRG" calls the hook and loops, an empty code leaves with 0.
      const std::string look = s.picker_protocol.LOOK_CODE;
      if (look.empty()) break;
      if (hooks.maintenance) station.step("edit0", [&] { hooks.maintenance(look); });
    }
  } catch (const QuitNow&) {
    // The catch sits outside the loop, so QuitNow ends every further pass; work areas are closed
    // here, but the disconnect hook is not called.
    station.areas.close_all();
    return 2;
  }
  return 0;
}

}  // namespace keld
