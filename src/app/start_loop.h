#pragma once
// The start loop of the station program: one pass sets up the run, reads the configuration,
// marks the program as running, connects to the central server, opens the console and runs the
// event loop; a maintenance request ends the pass and begins the next one.
#include <functional>
#include <string>

namespace keld {

class Station;

struct StartHooks {
  std::function<void()> update_check;  // skipped when test.txt exists
  // Before this station's marker is made: another station may run on the folder already.
  std::function<void()> before_marker;
  std::function<bool()> connect;      // the three server connections; false ends the program
  std::function<void()> run_console;  // load step, console set-up, event loop until it ends
  std::function<void()> disconnect;
  std::function<void(const std::string& look_code)> maintenance;
};

// The running marker KELD.$$$ in the working folder. create_marker throws keld::Error saying why
// it could not be made (read-only folder, no space, no such folder); touch_marker, the running
// station's heartbeat, makes it again when it has gone and never throws.
void create_marker(Station& station);
void touch_marker(Station& station);
void erase_marker(Station& station);
bool marker_exists(const Station& station);

// When another plant station runs on this folder now (its marker touched lately, judged by the
// share's clock as the office judges it), the warning that says so, naming the serial port that
// station holds by this folder's settings (`port`, e.g. "COM1 (/dev/ttyS0)"; empty: none in use);
// empty when none runs. Two stations may share a folder on purpose: this warns, it never refuses.
std::string other_station_warning(const Station& station, const std::string& port);

// How a failed file operation is told: read-only, no space, no such folder, or the system's text.
std::string io_failure_text(int err);

// Runs passes until one ends without a maintenance request. Returns the process exit code:
// 0 normal end (marker erased), 1 failed server connection (marker left), 2 quit from the error
// dialog (marker left).
int run_start_loop(Station& station, const StartHooks& hooks);

}  // namespace keld
