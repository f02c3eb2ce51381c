#include "app/office_setup.h"

#include <QString>
#include <fstream>
#include <system_error>

#include "app/install_settings.h"
#include "core/error.h"
#include "data/plant_folder.h"
#include "exchange/server_settings.h"

namespace keld {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void create_office(const fs::path& dir, const fs::path& plant_in) {
  std::error_code ec;
  const fs::path plant = fs::weakly_canonical(fs::absolute(plant_in), ec);
  if (ec || !fs::is_directory(plant)) throw Error("no plant folder at " + plant_in.string());
  if (!fs::exists(plant / "config.kel")) {
    throw Error("not a plant folder (no config.kel): " + plant.string());
  }
  data::create_plant(dir, false);

  // The plant is <drive>\TARVO: its own folder when it is called so, else a link of that name.
  fs::path share;
  if (lower(plant.filename().string()) == "tarvo") {
    share = plant.parent_path();
  } else {
    share = fs::absolute(dir) / "share";
    fs::create_directories(share);
    fs::remove(share / "TARVO", ec);
    fs::create_directory_symlink(plant, share / "TARVO");
  }

  // config.kel: the plant's units, station mode VEMA, no serial port, shared drive G, no folder
  // before TARVO.
  std::string kel;
  {
    std::ifstream in(plant / "config.kel", std::ios::binary);
    kel.assign(std::istreambuf_iterator<char>(in), {});
  }
  kel.resize(100, ' ');
  kel[0] = '0';
  kel[1] = '0';
  kel.replace(31, 4, "VEMA");
  kel[36] = 'G';
  kel.replace(39, 60, std::string(60, ' '));
  {
    std::ofstream out(dir / "config.kel", std::ios::binary | std::ios::trunc);
    out << kel;
    if (!out) throw Error("cannot write " + (dir / "config.kel").string());
  }

  InstallSettings settings;
  settings.server = exchange::embedded_defaults(QString::fromStdString(dir.string()));
  settings.drives['G'] = share;
  write_install_settings(dir, settings);
}

}  // namespace keld
