#pragma once
// The plant station's run: its day opened, the console built and wired to the serial link, the
// pickers, the exchanges with the panel's log and the server and the maintenance chooser; the
// work a crash interrupted finished; then the console set up, the line opened and the clerk's
// session until the quit.
#include <QTimer>
#include <optional>

#include "app/server_upload.h"
#include "app/signal_quit.h"
#include "console/ui/command_panel.h"
#include "exchange/panel_buttons.h"
#include "records/ui/form_requester.h"
#include "records/ui/master_form.h"

namespace keld {

class Station;
class StationShell;
namespace console {
class tarvo;
}

// Shows the window and loads the day. A station that cannot write its day (a read-only share)
// does not open as if all were well: it says so and ends the run (QuitNow).
void open_plant_day(StationShell& shell);

class PlantStation {
 public:
  // The console over the loaded day, wired and in the window.
  explicit PlantStation(StationShell& shell);
  // The console taken down again: the heartbeat stopped, the line closed, the forms gone.
  ~PlantStation();
  PlantStation(const PlantStation&) = delete;
  PlantStation& operator=(const PlantStation&) = delete;

  // An issue, a ticket action, a return re-issue, a queue change or a mix-design send that a
  // crash interrupted is finished (or dropped) before anything else runs.
  void recover_interrupted_work();
  // The console set up, the panel's line opened and the settings' warnings said; then the
  // clerk's session until the quit. Ends the run (QuitNow) when a step or the clerk asks so.
  void run();

 private:
  console::CommandPanelHooks panel_hooks();
  exchange::PanelButtonEnv panel_env();
  void bulk_upload();
  void open_code_entry(int unit);
  void add_maintenance_menu();
  void start_heartbeat();
  void set_up_console();

  StationShell& shell_;
  Station& station_;
  ServerUpload upload_;
  console::tarvo* console_;  // the window's
  records::MasterPickers pickers_;
  records::FormRequester requester_;
  std::optional<QuitOnSignals> quit_on_signals_;
  QTimer marker_;
};

}  // namespace keld
