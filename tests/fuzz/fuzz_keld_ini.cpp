// libFuzzer target over keld.ini, the settings of the installation: any bytes in the file are
// read into settings (or named as a bad line), judged, and turned into connection strings
// without a memory fault.
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/install_settings.h"
#include "core/ini_file.h"
#include "exchange/server_settings.h"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fuzz-keld-ini-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) __builtin_trap();
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    QFile f(QString::fromStdString(keld::install_settings_path(folder()).string()));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  const keld::InstallSettings s = keld::read_install_settings(folder());
  std::size_t sink = std::size_t(s.drives.size() + s.serial_devices.size());
  sink += std::size_t(keld::exchange::settings_problem(s.server).size());
  for (auto db : {keld::exchange::ServerDb::nhnd1, keld::exchange::ServerDb::nhnd3,
                  keld::exchange::ServerDb::nhnd2}) {
    sink += std::size_t(keld::exchange::connection_string(s.server, db).size());
  }
  keld::IniFile ini = keld::IniFile::parse(
      QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), "keld.ini");
  sink += std::size_t(ini.problem().size());
  // Whatever was read is written back and reads the same.
  for (const auto& [key, value] : ini.entries("server")) {
    if (!keld::IniFile::value_text(value)) continue;
    ini.set("server", key, value);
    if (keld::IniFile::parse(ini.text(), "keld.ini").value("server", key) != value) __builtin_trap();
  }
  return sink == 0xFFFFFFFFu ? 1 : 0;
}
