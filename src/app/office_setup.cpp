#include "app/office_setup.h"

#include <QString>
#include <fstream>
#include <system_error>

#include "app/install_settings.h"
#include "core/error.h"
#include "data/plant_folder.h"
#include "exchange/server_settings.h"
#include "xbase/table.h"

namespace keld {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A file of `folder` whose name matches `name` case-blind (plant folders come from DOS days).
fs::path find_blind(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (lower(e.path().filename().string()) == lower(name)) return e.path();
  }
  return {};
}

// A new office starts from the plant's mix-design sets. With empty sets, the first "배합전송"
// would retire every design at the plant and send none, leaving tickets without their design.
void copy_plant_sets(const fs::path& plant, const fs::path& office) {
  const fs::path from_dir = find_blind(plant, "mdbf");
  if (from_dir.empty()) return;
  for (int n = 0; n <= 9; ++n) {
    const std::string name = "mdesign" + std::to_string(n) + ".dbf";
    const fs::path from = find_blind(from_dir, name);
    if (from.empty()) continue;
    const fs::path to = office / "mdbf" / name;
    xbase::Session session;
    xbase::Table set = xbase::Table::open(session, from.string());
    // Live designs only, read under the table's shared lock: the plant may be issuing.
    const fs::path part = to.string() + ".new";
    set.copy_to(part.string());
    set.close();
    fs::rename(part, to);
  }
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
  copy_plant_sets(plant, dir);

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
