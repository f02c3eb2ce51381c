#pragma once
// The settings of the installation, kept in keld.ini beside config.kel: the shared drive's
// folders, the serial devices, the printers, the update location, the designer, and the central
// server with its logins. The file is created readable by its owner only; nothing in it is shown
// or logged in clear.
#include <QString>
#include <filesystem>
#include <map>

#include "core/paths.h"
#include "exchange/server_settings.h"

namespace keld {

// The file extensions of the kinds the maintenance chooser offers (without the dot).
struct MaintenanceKinds {
  QString forms = "scx";
  QString programs = "prg";
  QString tables = "dbf";
  QString reports = "lay";  // the ticket and report layouts
  QString classes = "vcx";
};

struct InstallSettings {
  Paths::DriveMap drives;
  std::map<int, QString> serial_devices;  // port number of config.kel -> device path
  QString printer;                        // empty: the station's default printer
  QString raw_printer_device;             // the printer port for text tickets (a device or a file)
  bool text_tickets = false;              // tickets as text to the printer port
  QString pdf_folder;                     // when set, layout tickets go to PDF files there instead
  QString update_location;
  QString designer;  // program that opens a layout or table for editing
  // The office review's outside program per unit ([office] dorvo1=, dorvo2=), given the unit's
  // hand-off table.
  std::map<int, QString> dorvo_programs;
  MaintenanceKinds kinds;
  exchange::ServerSettings server;
  // The file's first malformed line, with the file and the line named; empty when it reads
  // cleanly. The station does not start on such a file.
  QString file_problem;

  // The device of serial port n: the setting, else /dev/ttyS<n-1>.
  QString serial_device(int port) const;
};

std::filesystem::path install_settings_path(const std::filesystem::path& working_folder);
// Missing file or keys give the defaults (no drives mapped, embedded server in the plant folder).
InstallSettings read_install_settings(const std::filesystem::path& working_folder);
// Every other line of an existing file (comments, groups of its own) stays. Throws
// exchange::SettingsError.
void write_install_settings(const std::filesystem::path& working_folder, const InstallSettings& s);
// What the station says when it stops at the start over a malformed file; empty when it reads
// cleanly.
QString settings_stop_text(const InstallSettings& s);

class Station;
// keld.ini holds the server passwords: when its group or others may read it, the station says so
// at start in Text8 and the day log. Returns true when it warned.
bool warn_readable_settings(Station& station);

}  // namespace keld
