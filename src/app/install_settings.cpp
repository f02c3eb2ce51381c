#include "app/install_settings.h"

#include <sys/stat.h>

#include <QFile>

#include "core/day_log.h"
#include "core/error.h"
#include "core/ini_file.h"
#include "core/station.h"
#include "xbase/codepage.h"

namespace keld {

std::filesystem::path install_settings_path(const std::filesystem::path& working_folder) {
  return working_folder / "keld.ini";
}

QString InstallSettings::serial_device(int port) const {
  auto it = serial_devices.find(port);
  if (it != serial_devices.end() && !it->second.isEmpty()) return it->second;
  return QString("/dev/ttyS%1").arg(port > 0 ? port - 1 : 0);
}

InstallSettings read_install_settings(const std::filesystem::path& working_folder) {
  InstallSettings s;
  const IniFile ini = IniFile::read(install_settings_path(working_folder));
  s.file_problem = ini.problem();
  if (ini.exists()) {
    s.server = exchange::server_settings_from(ini, QString::fromStdString(working_folder.string()));
  } else {
    s.server = exchange::embedded_defaults(QString::fromStdString(working_folder.string()));
  }
  for (const auto& [key, value] : ini.entries("drives")) {
    if (key.size() == 1 && key[0].isLetter() && key[0].unicode() < 0x80) {
      s.drives[char(key[0].toUpper().toLatin1())] = value.toStdString();
    }
  }
  for (const auto& [key, value] : ini.entries("serial")) {
    if (key.startsWith("COM", Qt::CaseInsensitive)) {
      bool ok = false;
      const int n = key.mid(3).toInt(&ok);
      if (ok) s.serial_devices[n] = value;
    }
  }
  s.printer = ini.value("print", "printer");
  s.raw_printer_device = ini.value("print", "raw_device");
  s.text_tickets = ini.flag("print", "text_tickets", false);
  s.pdf_folder = ini.value("print", "pdf_folder");
  s.update_location = ini.value("update", "location");
  s.designer = ini.value("maintenance", "designer");
  for (int unit : {1, 2}) {
    const QString program = ini.value("office", QString("dorvo%1").arg(unit)).trimmed();
    if (!program.isEmpty()) s.dorvo_programs[unit] = program;
  }
  for (auto [key, field] : {std::pair{"forms", &MaintenanceKinds::forms},
                            std::pair{"programs", &MaintenanceKinds::programs},
                            std::pair{"tables", &MaintenanceKinds::tables},
                            std::pair{"reports", &MaintenanceKinds::reports},
                            std::pair{"classes", &MaintenanceKinds::classes}}) {
    const QString v = ini.value("maintenance", key).trimmed();
    if (!v.isEmpty()) s.kinds.*field = v.startsWith('.') ? v.mid(1) : v;
  }
  return s;
}

void write_install_settings(const std::filesystem::path& working_folder, const InstallSettings& s) {
  const std::filesystem::path path = install_settings_path(working_folder);
  try {
    IniFile ini = IniFile::read(path);
    exchange::set_server_settings(ini, s.server);
    for (const auto& [letter, folder] : s.drives) {
      ini.set("drives", QString(QChar(letter)), QString::fromStdString(folder.string()));
    }
    for (const auto& [port, dev] : s.serial_devices)
      ini.set("serial", QString("COM%1").arg(port), dev);
    ini.set("print", "printer", s.printer);
    ini.set("print", "raw_device", s.raw_printer_device);
    ini.set("print", "text_tickets", s.text_tickets ? "true" : "false");
    ini.set("print", "pdf_folder", s.pdf_folder);
    ini.set("update", "location", s.update_location);
    ini.set("maintenance", "designer", s.designer);
    for (const auto& [unit, program] : s.dorvo_programs)
      ini.set("office", QString("dorvo%1").arg(unit), program);
    ini.save(path);
  } catch (const Error& e) {
    throw exchange::SettingsError(e.what());
  }
}

QString settings_stop_text(const InstallSettings& s) {
  if (s.file_problem.isEmpty()) return {};
  return s.file_problem +
         QString::fromUtf8("\r설정 파일을 고친 뒤 다시 시작하십시오. 프로그램을 마칩니다.");
}

bool warn_readable_settings(Station& station) {
  const std::filesystem::path path = install_settings_path(station.working_folder());
  struct stat st {};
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
