#pragma once
// A plant folder and an office station over it, started as the office starts.
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "app/install_settings.h"
#include "app/office_setup.h"
#include "core/config.h"
#include "core/services.h"
#include "core/station.h"
#include "data/plant_folder.h"
#include "office/office_load.h"

namespace keldtest {

struct OfficePlant {
  QTemporaryDir dir;
  std::filesystem::path root = dir.path().toStdString();
  std::filesystem::path plant;
  std::filesystem::path office = root / "office";
  keld::SilentDialogs dialogs;
  keld::MemoryStatusLine status;
  keld::SystemClock clock;
  std::unique_ptr<keld::Station> owned;
  int EXT_CNT = 0;

  // load: run the office start (areas opened, EXT_CNT 3) after reading the configuration.
  explicit OfficePlant(const char* plant_name = "TARVO", bool load = true)
      : plant(root / plant_name) {
    keld::data::create_plant(plant, false);
    keld::create_office(office, plant);
    owned = std::make_unique<keld::Station>(office, keld::read_install_settings(office).drives,
                                            keld::Services{&dialogs, &status, &clock});
    keld::Com_Ini(*owned);
    if (load) keld::office::office_load_step(*owned, EXT_CNT);
  }
  keld::Station& station() { return *owned; }
};

}  // namespace keldtest
