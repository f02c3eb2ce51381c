/*
 * Moves the installation's settings between keld.ini and an InstallSettings, and raises two
 * start-up hints about them. Reading lays the file's values over the struct's defaults, so a blank
 * program or kind changes nothing; writing loads the present file first and sets its own keys in
 * that copy. The two hints need a Station whose state and working folder are set, and report
 * through its message line.
 */
#include "app/install_settings.h"

#include <sys/stat.h>

#include <QFile>

#include "core/day_log.h"
#include "core/error.h"
#include "core/ini_file.h"
#include "core/station.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld {

InstallSettings read_install_settings(const std::filesystem::path& working_folder) {
  InstallSettings s;
  const IniFile ini = IniFile::read(install_settings_path(working_folder));
  // Assigns the LocalSettings base part alone; the fields InstallSettings adds keep their defaults
  // until the lines below.
  static_cast<LocalSettings&>(s) = local_settings_from(ini);
  if (ini.exists()) {
    s.server = exchange::server_settings_from(ini, QString::fromStdString(working_folder.string()));
  } else {
    s.server = exchange::embedded_defaults(QString::fromStdString(working_folder.string()));
  }
  s.update_location = ini.value("update", "location");
  for (int unit : {1, 2}) {
    const QString program = ini.value("office", QString("dorvo%1").arg(unit)).trimmed();
    // A blank entry makes no map key, so a unit found in the map has a program.
    if (!program.isEmpty()) s.dorvo_programs[unit] = program;
  }
  for (auto [key, field] : {std::pair{"forms", &MaintenanceKinds::forms},
                            std::pair{"programs", &MaintenanceKinds::programs},
                            std::pair{"tables", &MaintenanceKinds::tables},
                            std::pair{"reports", &MaintenanceKinds::reports},
                            std::pair{"classes", &MaintenanceKinds::classes}}) {
    const QString v = ini.value("maintenance", key).trimmed();
    // A leading dot is dropped: ".SCX" and "SCX" both give "SCX".
    if (!v.isEmpty()) s.kinds.*field = v.startsWith('.') ? v.mid(1) : v;
  }
  return s;
}

// The maintenance kinds are not written here, so [maintenance] lines for them stay as the file has
// them.
void write_install_settings(const std::filesystem::path& working_folder, const InstallSettings& s) {
  const std::filesystem::path path = install_settings_path(working_folder);
  try {
    IniFile ini = IniFile::read(path);
    exchange::set_server_settings(ini, s.server);
    set_local_settings(ini, s);
    ini.set("update", "location", s.update_location);
    for (const auto& [unit, program] : s.dorvo_programs)
      ini.set("office", QString("dorvo%1").arg(unit), program);
    ini.save(path);
  } catch (const Error& e) {
    throw exchange::SettingsError(e.what());
  }
}

bool hint_blank_station_name(Station& station) {
  if (!xbase::trim(station.state.station_config.nname_tel).empty()) return false;
  station.status().set_text8(QString::fromUtf8(
      "출하실 이름이 없습니다: 1호기M3 칸을 오른쪽 클릭해 NAME_TEL 에 적으십시오"));
  return true;
}

bool warn_readable_settings(Station& station) {
  const std::filesystem::path path = install_settings_path(station.working_folder());
  struct stat st {};
  // 077 masks the group and other bits: 0640 leaves 040 and warns, 0600 leaves 0. A file that
  // cannot be examined gives no warning.
  if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return false;
  const QString mode = QString("%1").arg(st.st_mode & 0777, 4, 8, QChar('0'));
  // The message line holds one short line; the day log keeps the whole path.
  station.status().set_text8(
      QString::fromUtf8("keld.ini 권한 %1: 다른 사용자도 읽을 수 있습니다. chmod 600 keld.ini")
          .arg(mode));
  const QString text =
      QString::fromUtf8(
          "설정 파일 %1 을 다른 사용자도 읽을 수 있습니다 (권한 %2): chmod 600 으로 "
          "소유자만 읽게 하십시오")
          .arg(QString::fromStdString(path.string()), mode);
  editlog(station, xbase::cp949(text.toStdString()));
  return true;
}

}  // namespace keld
