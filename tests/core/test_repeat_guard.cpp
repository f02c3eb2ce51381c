// A grid's re-read runs every 2 seconds: a table that keeps failing must not bring the error
// dialog back after every Yes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/station_fixture.h"
#include "core/station.h"

namespace {

class RepeatGuardTest : public keldtest::StationTest {};

TEST_F(RepeatGuardTest, TheSameFailureShowsTheDialogOnceUntilTheWorkGoesThrough) {
  keld::RepeatGuard guard;
  int runs = 0;
  const auto fail = [&](const char* what) {
    return [&runs, what] {
      ++runs;
      throw std::runtime_error(what);
    };
  };
  struct Step {
    const char* failure;  // nullptr: the re-read goes through
    int dialogs;          // dialogs shown so far
  };
  const Step steps[] = {
      {"two fields named CODE", 1}, {"two fields named CODE", 1}, {"two fields named CODE", 1},
      {"row is truncated", 2},      {"row is truncated", 2},      {nullptr, 2},
      {"row is truncated", 3},  // after a good re-read the failure is news again
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(++n);
    status.text8_.clear();
    const bool ok = s.failure ? guard.run(*station, "Grid1 refresh", fail(s.failure))
                              : guard.run(*station, "Grid1 refresh", [&] { ++runs; });
    EXPECT_EQ(ok, s.failure == nullptr);
    EXPECT_EQ(dialogs.shown.size(), s.dialogs);
    const bool repeated = n > 1 && s.failure && steps[n - 2].failure &&
                          std::string(steps[n - 2].failure) == s.failure;
    EXPECT_EQ(status.text8_.contains(s.failure ? s.failure : "-"), repeated)
        << status.text8_.toStdString();
  }
  EXPECT_EQ(runs, n) << "every re-read still runs";
}

TEST_F(RepeatGuardTest, NoInTheDialogEndsTheRun) {
  keld::RepeatGuard guard;
  dialogs.answer = false;
  EXPECT_FALSE(guard.run(*station, "Grid3 refresh", [] { throw std::runtime_error("x"); }));
  EXPECT_TRUE(station->state.quit_now);
}

}  // namespace
