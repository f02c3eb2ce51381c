/*
 * Carries the installation's settings between keld.ini and an InstallSettings value. Reading
 * begins with the struct's defaults, gets the server part from the exchange module and takes the
 * other groups through QSettings; writing follows the same order, then restricts the file's mode.
 * A caller who wants to change one setting reads the whole, alters it and writes it back. A
 * separate check looks at the mode on disk and tells the clerk when others have access.
 */
#include "app/install_settings.h"

#include <sys/stat.h>

#include <QFile>
#include <QSettings>

#include "core/day_log.h"
#include "core/station.h"
#include "xbase/codepage.h"

namespace keld {

std::filesystem::path install_settings_path(const std::filesystem::path& working_folder) {
  return working_folder / "keld.ini";
}

// An empty entry counts as no entry. Without one, port 1 gives /dev/ttyS0 and port 4 gives
// /dev/ttyS3; zero and negative numbers also give /dev/ttyS0.
QString InstallSettings::serial_device(int port) const {
  auto it = serial_devices.find(port);
  if (it != serial_devices.end() && !it->second.isEmpty()) return it->second;
  return QString("/dev/ttyS%1").arg(port > 0 ? port - 1 : 0);
}

InstallSettings read_install_settings(const std::filesystem::path& working_folder) {
  InstallSettings s;
  const QString path = QString::fromStdString(install_settings_path(working_folder).string());
  if (QFile::exists(path)) {
    s.server = exchange::read_server_settings(path);
  } else {
    s.server = exchange::embedded_defaults(QString::fromStdString(working_folder.string()));
  }
  QSettings ini(path, QSettings::IniFormat);
  ini.beginGroup("drives");
  for (const QString& key : ini.childKeys()) {
    // Only one-letter keys are drives. They are stored in upper case, so "f" and "F" name the same
    // drive.
    if (key.size() == 1 && key[0].isLetter()) {
      s.drives[char(key[0].toUpper().toLatin1())] = ini.value(key).toString().toStdString();
    }
  }
  ini.endGroup();
  ini.beginGroup("serial");
  for (const QString& key : ini.childKeys()) {
    if (key.startsWith("COM", Qt::CaseInsensitive)) {
      bool ok = false;
      // The number is what follows the three letters: "com3" sets port 3, while "COMx" does not
      // convert and is skipped.
      const int n = key.mid(3).toInt(&ok);
      if (ok) s.serial_devices[n] = ini.value(key).toString();
    }
  }
  ini.endGroup();
  ini.beginGroup("print");
  s.printer = ini.value("printer").toString();
  s.raw_printer_device = ini.value("raw_device").toString();
  s.text_tickets = ini.value("text_tickets", false).toBool();
  s.pdf_folder = ini.value("pdf_folder").toString();
  ini.endGroup();
  s.update_location = ini.value("update/location").toString();
  s.designer = ini.value("maintenance/designer").toString();
  for (int unit : {1, 2}) {
    const QString program = ini.value(QString("office/dorvo%1").arg(unit)).toString().trimmed();
    // A blank value makes no entry, so a unit found in the map has a program to run.
    if (!program.isEmpty()) s.dorvo_programs[unit] = program;
  }
  for (auto [key, field] : {std::pair{"forms", &MaintenanceKinds::forms},
                            std::pair{"programs", &MaintenanceKinds::programs},
                            std::pair{"tables", &MaintenanceKinds::tables},
                            std::pair{"reports", &MaintenanceKinds::reports},
                            std::pair{"classes", &MaintenanceKinds::classes}}) {
    // A blank value keeps the struct's default, and one leading dot is dropped: ".scx" and "scx"
    // both end up as "scx".
    const QString v = ini.value(QString("maintenance/") + key).toString().trimmed();
    if (!v.isEmpty()) s.kinds.*field = v.startsWith('.') ? v.mid(1) : v;
  }
  return s;
}

void write_install_settings(const std::filesystem::path& working_folder, const InstallSettings& s) {
  const QString path = QString::fromStdString(install_settings_path(working_folder).string());
  // The server part creates the file with mode 0600 before any secret goes in.
  exchange::write_server_settings(path, s.server);
  // Opened only after the server part is in the file, so QSettings adds its keys to what is
  // already there.
  QSettings ini(path, QSettings::IniFormat);
  ini.beginGroup("drives");
  for (const auto& [letter, folder] : s.drives) {
    ini.setValue(QString(QChar(letter)), QString::fromStdString(folder.string()));
  }
  ini.endGroup();
  ini.beginGroup("serial");
  for (const auto& [port, dev] : s.serial_devices) ini.setValue(QString("COM%1").arg(port), dev);
  ini.endGroup();
  ini.beginGroup("print");
  ini.setValue("printer", s.printer);
  ini.setValue("raw_device", s.raw_printer_device);
  ini.setValue("text_tickets", s.text_tickets);
  ini.setValue("pdf_folder", s.pdf_folder);
  ini.endGroup();
  ini.setValue("update/location", s.update_location);
  ini.setValue("maintenance/designer", s.designer);
  for (const auto& [unit, program] : s.dorvo_programs)
    ini.setValue(QString("office/dorvo%1").arg(unit), program);
  // Writes now, not when ini is destroyed, because the mode has to be set on the finished file.
  ini.sync();
  ::chmod(path.toLocal8Bit().constData(), 0600);
}

bool warn_readable_settings(Station& station) {
  const std::filesystem::path path = install_settings_path(station.working_folder());
  struct stat st {};
  // 077 picks the bits of group and others: 0600 leaves nothing and passes, 0640 leaves 040 and
  // warns. A file that cannot be examined gives no warning.
  if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return false;
  const QString text =
      QString::fromUtf8(
          "설정 파일 %1 을 다른 사용자도 읽을 수 있습니다 (권한 %2): chmod 600 으로 "
          "소유자만 읽게 하십시오")
          .arg(QString::fromStdString(path.string()))
          .arg(st.st_mode & 0777, 4, 8, QChar('0'));
  station.status().set_text8(text);
  // The day log gets the text in code page 949, the status line gets it as a QString.
  editlog(station, xbase::cp949(text.toStdString()));
  return true;
}

}  // namespace keld
