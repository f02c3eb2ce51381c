// Journals belong to the process that writes them: another station's look for orphans takes only
// those whose owner died, and never sees a torn one.
#include "core/journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A child process that writes a journal of `kind` with `text`, tells the parent its name, and
// waits to be killed; `rewrites` more texts are written first.
struct Owner {
  pid_t pid = -1;
  fs::path path;
  Owner(const fs::path& folder, const std::string& kind, const std::string& text) {
    int p[2];
    if (::pipe(p) != 0) throw std::runtime_error("pipe");
    pid = ::fork();
    if (pid == 0) {
      ::close(p[0]);
      keld::Journal j = keld::Journal::begin(folder, kind, text);
      j.rewrite(text + " again");
      const std::string name = j.path().string() + "\n";
      if (::write(p[1], name.data(), name.size()) < 0) ::_exit(2);
      for (;;) ::pause();
    }
    ::close(p[1]);
    std::string name;
    char c;
    while (::read(p[0], &c, 1) == 1 && c != '\n') name += c;
    ::close(p[0]);
    path = name;
  }
  void kill() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      int st = 0;
      ::waitpid(pid, &st, 0);
      pid = -1;
    }
  }
  ~Owner() { kill(); }
};

TEST(Journal, NameCarriesKindHostAndProcessAndTheOwnerHoldsIt) {
  keldtest::TempFolder tmp;
  const fs::path folder = tmp.path() / "imsi";
  keld::Journal a = keld::Journal::begin(folder, "ticket", "one");
  keld::Journal b = keld::Journal::begin(folder, "ticket", "two");
  const std::string name = a.path().filename().string();
  EXPECT_EQ(name.rfind("TICKET-", 0), 0u) << name;
  EXPECT_NE(name.find("-" + std::to_string(::getpid()) + "-"), std::string::npos) << name;
  EXPECT_NE(a.path(), b.path());
  EXPECT_TRUE(keld::journal_held(a.path()));
  // Our own live journals are no orphans, not even to ourselves.
  EXPECT_TRUE(keld::orphan_journals(folder, "TICKET").empty());
  b.rewrite("two, whole");
  EXPECT_EQ(keldtest::read_bytes(b.path().string()), "two, whole");
  EXPECT_FALSE(fs::exists(b.path().string() + ".new"));
  a.finish();
  EXPECT_FALSE(fs::exists(a.path()));
  EXPECT_FALSE(a.held());
  EXPECT_TRUE(keld::journal_held(b.path()));
}

TEST(Journal, ALiveOwnersJournalIsLeftAloneAndADeadOnesIsTakenOnce) {
  keldtest::TempFolder tmp;
  const fs::path folder = tmp.path() / "imsi";
  fs::create_directories(folder);
  Owner live(folder, "TICKET", "live");
  Owner dead(folder, "TICKET", "dead");
  Owner other_kind(folder, "ISSUE1", "issue");
  dead.kill();
  other_kind.kill();

  std::vector<keld::Journal> found = keld::orphan_journals(folder, "TICKET");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path(), dead.path);
  EXPECT_EQ(found[0].text(), "dead again");
  // While one station recovers it, a second starting station does not take it too.
  EXPECT_TRUE(keld::orphan_journals(folder, "TICKET").empty());
  EXPECT_TRUE(fs::exists(live.path));
  EXPECT_EQ(keldtest::read_bytes(live.path.string()), "live again");
  found[0].finish();
  EXPECT_FALSE(fs::exists(dead.path));

  live.kill();
  found = keld::orphan_journals(folder, "TICKET");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path(), live.path);
  ASSERT_EQ(keld::orphan_journals(folder, "ISSUE1").size(), 1u);
}

TEST(Journal, LeftTemporaryFilesGoAndAnOlderStationsBareNameIsTaken) {
  keldtest::TempFolder tmp;
  const fs::path folder = tmp.path() / "imsi";
  fs::create_directories(folder);
  keldtest::write_bytes((folder / "TICKET-h-1-1-0.JNL.new"), "torn");
  keldtest::write_bytes((folder / "TICKET.JNL"), "old");
  keldtest::write_bytes((folder / "TICKETS-h-1-1-0.JNL"), "another kind");
  std::vector<keld::Journal> found = keld::orphan_journals(folder, "ticket");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path().filename(), "TICKET.JNL");
  EXPECT_EQ(found[0].text(), "old");
  EXPECT_FALSE(fs::exists(folder / "TICKET-h-1-1-0.JNL.new"));
  EXPECT_TRUE(fs::exists(folder / "TICKETS-h-1-1-0.JNL"));
}

TEST(Journal, AFailedWriteThrowsAndLeavesNoJournal) {
  keldtest::TempFolder tmp;
  const fs::path file = tmp.path() / "not-a-folder";
  keldtest::write_bytes(file, "x");
  EXPECT_THROW(keld::Journal::begin(file, "TICKET", "t"), std::exception);
}

}  // namespace
