#pragma once
// What one run of the station program stands on, whichever console it opens: the working folder
// and its settings, the main window, the station with its services, the ticket printer, the
// serial link to the batch panel and, once connected, the central server's links; and the start
// loop's steps around the console (the update check, the maintenance chooser, the warning of a
// second plant station, the server connection).
#include <filesystem>
#include <memory>
#include <string>

#include "app/install_settings.h"
#include "app/start_loop.h"
#include "app/ui/qt_dialogs.h"
#include "console/ui/tarvo_form.h"
#include "core/services.h"
#include "core/station.h"
#include "exchange/server_links.h"
#include "plantlink/serial_link.h"
#include "reports/ui/layout_renderer.h"

namespace keld {

class StationApplication;

class StationShell {
 public:
  // The settings are read from keld.ini of `working`; the station is the application's.
  StationShell(StationApplication& app, std::filesystem::path working);
  ~StationShell();
  StationShell(const StationShell&) = delete;
  StationShell& operator=(const StationShell&) = delete;

  // A malformed line may have cut a value the station would otherwise use wrongly (a path, a
  // login): it does not start on a guess. False once the station has said so.
  bool settings_readable();
  // An office station ("VEMA") watches the plant's shared tables: it has no server link, no
  // serial line and issues nothing.
  bool office_station() const;
  // The start loop's steps but the console's own.
  StartHooks start_hooks();

  StationApplication& app;
  const std::filesystem::path working;
  InstallSettings settings;
  console::MainWindow window;
  QtDialogs dialogs;
  SystemClock clock;
  Station station;
  reports::QtTicketPrinter printer;
  plantlink::SerialLink link;
  plantlink::HoldingDialogs holding;
  std::unique_ptr<exchange::ServerLinks> links;  // while connected (a plant station only)

 private:
  void check_for_update();
  void open_maintenance(const std::string& look);
  void browse_table(const std::string& table);
  void warn_of_another_plant_station();
  bool connect_to_servers();
  void close_server_links();
};

}  // namespace keld
