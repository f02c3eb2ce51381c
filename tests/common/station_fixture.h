#pragma once
// A station over a fresh plant folder in a private temporary folder, with scripted services: the
// dialogs answer Yes and keep what they showed, the status line is kept in memory and the clock
// stands still until a test moves it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/temp_folder.h"
#include "core/services.h"
#include "core/station.h"
#include "data/plant_folder.h"
#include "xbase/table.h"

namespace keldtest {

class FixedClock : public keld::Clock {
 public:
  QDateTime at{QDate(2026, 12, 26), QTime(10, 0, 0)};
  QDateTime now() const override { return at; }
};

// The plant is made in a sub-folder so a test can name the working folder's path itself.
class StationTest : public ::testing::Test {
 protected:
  explicit StationTest(bool demo = false, const std::string& sub = "plant")
      : plant(tmp.path() / sub) {
    keld::data::create_plant(plant, demo);
    station = new_station();
  }

  // Another run of the program over the same plant folder (its own session and work areas).
  std::unique_ptr<keld::Station> new_station() {
    return std::make_unique<keld::Station>(plant, keld::Paths::DriveMap{},
                                           keld::Services{&dialogs, &status, &clock});
  }

  std::string path_of(const std::string& stored) const { return station->resolve_table(stored); }

  // A table of the plant opened in a session of the test's own.
  xbase::Table open(const std::string& stored, xbase::Mode mode = xbase::Mode::Shared) {
    return xbase::Table::open(session, path_of(stored), mode);
  }

  TempFolder tmp;
  std::filesystem::path plant;
  keld::SilentDialogs dialogs;
  keld::MemoryStatusLine status;
  FixedClock clock;
  xbase::Session session;
  std::unique_ptr<keld::Station> station;
};

}  // namespace keldtest
