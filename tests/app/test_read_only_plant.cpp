// A plant folder the station may not write (a read-only share): every failure says what it is
// and names the file, and the console does not open as if all were well.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/start_loop.h"
#include "common/station_fixture.h"
#include "core/config.h"
#include "data/load_step.h"

namespace {

namespace fs = std::filesystem;

// Makes a folder tree read-only for this process: immutable for root (whom the permission bits
// do not stop), without write permission for anyone else. Undone when it goes.
class ReadOnlyTree {
 public:
  explicit ReadOnlyTree(fs::path root) : root_(std::move(root)) { ok_ = set(true); }
  ~ReadOnlyTree() { set(false); }
  bool ok() const { return ok_; }

 private:
  bool set(bool on) {
    if (::geteuid() == 0) {
      const std::string cmd =
          std::string("chattr -R ") + (on ? "+i" : "-i") + " '" + root_.string() + "' 2>/dev/null";
      return std::system(cmd.c_str()) == 0;
    }
    std::error_code ec;
    const auto w = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const auto opt = on ? fs::perm_options::remove : fs::perm_options::add;
    fs::permissions(root_, on ? w : fs::perms::owner_write, opt, ec);
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      fs::permissions(it->path(), on ? w : fs::perms::owner_write, opt, ec);
    }
    return true;
  }
  fs::path root_;
  bool ok_ = false;
};

class ReadOnlyPlant : public keldtest::StationTest {};

TEST_F(ReadOnlyPlant, EachFailureSaysWhatItIsAndTheDayIsNotWorkedOn) {
  keld::load_step(*station);  // the day's files exist, made while the folder could be written
  ASSERT_TRUE(keld::day_files_problem(*station).empty());
  station->areas.close_all();
  ReadOnlyTree ro(plant);
  if (!ro.ok()) GTEST_SKIP() << "cannot make the plant folder read-only here";
  dialogs.shown.clear();

  // The settings table: read-only, not "in use by another station".
  auto other = new_station();
  keld::Com_Ini(*other);
  ASSERT_FALSE(dialogs.shown.isEmpty());
  EXPECT_TRUE(dialogs.shown.first().contains("읽기 전용 파일")) << dialogs.shown.first().toStdString();
  EXPECT_TRUE(dialogs.shown.first().contains("etc.dbf", Qt::CaseInsensitive));
  EXPECT_FALSE(dialogs.shown.first().contains("사용 중"));

  // The running marker.
  try {
    keld::create_marker(*other);
    ADD_FAILURE() << "made the marker in a read-only folder";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("KELD.$$$"), std::string::npos) << e.what();
  }
  EXPECT_NO_THROW(keld::touch_marker(*other));

  // The day files open, but only for reading: the console must not open on them.
  dialogs.shown.clear();
  keld::load_step(*other);
  const std::string problem = keld::day_files_problem(*other);
  EXPECT_NE(problem.find("YE"), std::string::npos) << problem;
  EXPECT_NE(problem.find("읽기 전용"), std::string::npos) << problem;
}

TEST_F(ReadOnlyPlant, ANewDayThatCannotBeMadeKeepsTheConsoleShut) {
  ReadOnlyTree ro(plant);
  if (!ro.ok()) GTEST_SKIP() << "cannot make the plant folder read-only here";
  keld::load_step(*station);
  EXPECT_FALSE(dialogs.shown.isEmpty()) << "the failures to make the day's files were not shown";
  const std::string problem = keld::day_files_problem(*station);
  EXPECT_NE(problem.find("YE"), std::string::npos) << problem;
}

}  // namespace
