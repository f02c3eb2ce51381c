// Temporary files left behind by a kill or a full disk: the station clears its own at start,
// and leaves alone what another machine's station or a running process may still be writing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "core/temp_files.h"

namespace {

namespace fs = std::filesystem;

// The number of a process that has ended.
std::string dead_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return std::to_string(child);
}

TEST(TempFiles, StaleOnesOfThisStationGoAndTheOthersStay) {
  keldtest::TempFolder tmp;
  const fs::path plant = tmp.path();
  fs::create_directories(plant / "sodbf");
  fs::create_directories(plant / "imsi" / "KELD");
  const std::string dead = dead_pid();
  const std::string alive = std::to_string(::getpid());
  const std::string mine =
      keld::temp_beside(plant / "x")
          .filename()
          .string()
          .substr(std::string("x.new").size() + alive.size() + 1);  // this machine's tag
  struct Case {
    std::string file;
    bool old;  // written more than an hour ago
    bool removed;
  };
  const std::vector<Case> cases = {
      {"sodbf/SO261226.DBF.new" + dead + "-" + mine, false, true},
      {"imsi/KELD/ye261226.DBF.new" + dead + "-" + mine, false, true},
      {"sodbf/SO261225.DBF.new" + alive + "-" + mine, true, false},   // its writer runs
      {"sodbf/SO261224.DBF.new" + dead + "-otherhost", true, false},  // another machine's
      {"sodbf/SO261223.DBF.new" + dead, true, true},                  // older form, old
      {"sodbf/SO261222.DBF.new" + dead, false, false},                // older form, fresh
      {"sodbf/SO261221.DBF.new" + alive, true, false},
      {"imsi/KELD/~so261226.DBF." + dead, true, true},
      {"imsi/KELD/~so261225.DBF." + dead, false, false},
      {"sodbf/SO261226.DBF", true, false},
      {"sodbf/SO261226.DBF.new99999999999-" + mine, true, false},  // no process number
  };
  for (const Case& c : cases) {
    keldtest::write_bytes(plant / c.file, "x");
    if (c.old) {
      fs::last_write_time(plant / c.file, fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
  }
  int want = 0;
  for (const Case& c : cases) want += c.removed;
  EXPECT_EQ(keld::remove_stale_temps(plant), want);
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(plant / c.file), !c.removed) << c.file;
  }
}

TEST(TempFiles, ATempNameOfAProcessThatDiedIsFoundAgain) {
  keldtest::TempFolder tmp;
  const fs::path target = tmp.path() / "sodbf" / "SO261226.DBF";
  fs::create_directories(target.parent_path());
  // A child writes its temporary file and is killed before the rename.
  const pid_t child = ::fork();
  if (child == 0) {
    keldtest::write_bytes(keld::temp_beside(target), "half a table");
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(std::distance(fs::directory_iterator(target.parent_path()), {}), 1);
  EXPECT_EQ(keld::remove_stale_temps(tmp.path()), 1);
  EXPECT_TRUE(fs::is_empty(target.parent_path()));
}

}  // namespace

namespace {

// A file written whole keeps its old content until the new one is complete; a write that fails
// leaves the old file and no temporary one.
TEST(TempFiles, AWholeWriteReplacesTheFileOnlyOnceItIsComplete) {
  keldtest::TempFolder tmp;
  const fs::path target = tmp.path() / "mde_data.dbf";
  keldtest::write_bytes(target, "old");
  keld::write_whole(target, [&](const fs::path& temp) {
    EXPECT_EQ(temp.parent_path(), target.parent_path());
    EXPECT_NE(temp.filename().string().find(std::to_string(::getpid())), std::string::npos);
    keldtest::write_bytes(temp, "new");
    EXPECT_EQ(keldtest::read_bytes(target), "old");
  });
  EXPECT_EQ(keldtest::read_bytes(target), "new");
  EXPECT_THROW(keld::write_whole(target,
                                 [&](const fs::path& temp) {
                                   keldtest::write_bytes(temp, "half");
                                   throw std::runtime_error("disk full");
                                 }),
               std::runtime_error);
  EXPECT_EQ(keldtest::read_bytes(target), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

}  // namespace
