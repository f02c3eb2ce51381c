#pragma once
// The settings of the installation, kept in keld.ini beside config.kel: the part every floor reads
// (core/local_settings.h: folders, serial devices, printers, designer) and the program's own: the
// central server with its logins, the update location, the office's outside programs and the
// maintenance chooser's kinds. The file is created readable by its owner only; nothing in it is
// shown or logged in clear.
#include <QString>
#include <filesystem>
#include <map>

#include "core/local_settings.h"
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

struct InstallSettings : LocalSettings {
  QString update_location;
  // The office review's outside program per unit ([office] dorvo1=, dorvo2=), given the unit's
  // hand-off table.
  std::map<int, QString> dorvo_programs;
  MaintenanceKinds kinds;
  exchange::ServerSettings server;
};

// Missing file or keys give the defaults (no drives mapped, embedded server in the plant folder).
InstallSettings read_install_settings(const std::filesystem::path& working_folder);
// Every other line of an existing file (comments, groups of its own) stays. Throws
// exchange::SettingsError.
void write_install_settings(const std::filesystem::path& working_folder, const InstallSettings& s);

class Station;
// keld.ini holds the server passwords: when its group or others may read it, the station says so
// at start in Text8 and the day log. Returns true when it warned.
bool warn_readable_settings(Station& station);
// A plant made without --name has no station name (NAME_TEL of madbf\etc.dbf, which the office
// shows): the message line says where to set it. Returns true when it did.
bool hint_blank_station_name(Station& station);

}  // namespace keld
