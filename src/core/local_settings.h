#pragma once
// The part of the installation's settings (keld.ini beside config.kel) that the station's floors
// read: the shared drive's folders, the serial devices, the printers and the layout designer. The
// program itself reads the rest of the same file, the central server with its logins above all
// (app/install_settings.h). The file is created readable by its owner only; nothing in it is shown
// or logged in clear.
#include <QString>
#include <filesystem>
#include <map>

#include "core/paths.h"

namespace keld {

class IniFile;

struct LocalSettings {
  Paths::DriveMap drives;
  std::map<int, QString> serial_devices;  // port number of config.kel -> device path
  QString printer;                        // empty: the station's default printer
  QString raw_printer_device;             // the printer port for text tickets (a device or a file)
  bool text_tickets = false;              // tickets as text to the printer port
  QString pdf_folder;                     // when set, layout tickets go to PDF files there instead
  QString designer;                       // program that opens a layout or table for editing
  // The file's first malformed line, with the file and the line named; empty when it reads
  // cleanly. The station does not start on such a file.
  QString file_problem;

  // The device of serial port n: the setting, else /dev/ttyS<n-1>.
  QString serial_device(int port) const;
};

std::filesystem::path install_settings_path(const std::filesystem::path& working_folder);
// The local part as `ini` holds it; missing keys give the defaults (no drives mapped).
LocalSettings local_settings_from(const IniFile& ini);
// As local_settings_from(), from the working folder's keld.ini (a missing file reads as empty).
LocalSettings read_local_settings(const std::filesystem::path& working_folder);
// Puts the local part into `ini`; every other line stays.
void set_local_settings(IniFile& ini, const LocalSettings& s);
// What the station says when it stops at the start over a malformed file; empty when it reads
// cleanly.
QString settings_stop_text(const LocalSettings& s);

}  // namespace keld
