// tarvo: the station program. With --init-plant or --init-office it makes a folder; otherwise it
// runs the start loop in the plant folder (the working folder, or the one given with --plant).
#include <filesystem>

#include "app/command_line.h"
#include "app/start_loop.h"
#include "app/ui/office_station.h"
#include "app/ui/plant_station.h"
#include "app/ui/station_application.h"
#include "app/ui/station_shell.h"

int main(int argc, char** argv) {
  // The commands that make a folder, --help and --version need no display.
  const keld::CommandLine cl = keld::parse_command_line(keld::command_arguments(argc, argv));
  if (cl.action != keld::CommandLine::Action::Run) return keld::run_command(cl, argc, argv);

  keld::StationApplication app(argc, argv);
  keld::StationShell shell(app, app.enter_working_folder(cl));
  if (!shell.settings_readable()) return 1;

  keld::StartHooks hooks = shell.start_hooks();
  hooks.run_console = [&] {
    if (shell.office_station()) {
      keld::OfficeStation office(shell);
      office.recover_interrupted_work();
      office.run();
    } else {
      keld::open_plant_day(shell);
      keld::PlantStation plant(shell);
      plant.recover_interrupted_work();
      plant.run();
    }
  };
  return keld::run_start_loop(shell.station, hooks);
}
