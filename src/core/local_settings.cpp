#include "core/local_settings.h"

#include "core/ini_file.h"

namespace keld {

std::filesystem::path install_settings_path(const std::filesystem::path& working_folder) {
  return working_folder / "keld.ini";
}

QString LocalSettings::serial_device(int port) const {
  auto it = serial_devices.find(port);
  if (it != serial_devices.end() && !it->second.isEmpty()) return it->second;
  return QString("/dev/ttyS%1").arg(port > 0 ? port - 1 : 0);
}

LocalSettings local_settings_from(const IniFile& ini) {
  LocalSettings s;
  s.file_problem = ini.problem();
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
  s.designer = ini.value("maintenance", "designer");
  return s;
}

LocalSettings read_local_settings(const std::filesystem::path& working_folder) {
  return local_settings_from(IniFile::read(install_settings_path(working_folder)));
}

void set_local_settings(IniFile& ini, const LocalSettings& s) {
  for (const auto& [letter, folder] : s.drives) {
    ini.set("drives", QString(QChar(letter)), QString::fromStdString(folder.string()));
  }
  for (const auto& [port, dev] : s.serial_devices)
    ini.set("serial", QString("COM%1").arg(port), dev);
  ini.set("print", "printer", s.printer);
  ini.set("print", "raw_device", s.raw_printer_device);
  ini.set("print", "text_tickets", s.text_tickets ? "true" : "false");
  ini.set("print", "pdf_folder", s.pdf_folder);
  ini.set("maintenance", "designer", s.designer);
}

QString settings_stop_text(const LocalSettings& s) {
  if (s.file_problem.isEmpty()) return {};
  return s.file_problem +
         QString::fromUtf8("\r설정 파일을 고친 뒤 다시 시작하십시오. 프로그램을 마칩니다.");
}

}  // namespace keld
