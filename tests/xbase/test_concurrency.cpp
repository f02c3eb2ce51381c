// Several stations on one table: processes appending at once, a writer killed half-way, the
// exclusive/shared open rule across processes, and two work areas over one file in one station.
// ctest-label: e2e Concurrency.*
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "xbase/helpers/scratch.h"
#include "xbase/table.h"

namespace {

const xbase::Structure kFields = {xbase::N("NUM", 6), xbase::N("PID", 8), xbase::N("SEQ", 5),
                                  xbase::N("GEN", 3), xbase::C("TEXT", 40)};

// Row contents that tie every byte of the row to its number, so a torn or shifted row shows.
std::string pattern(long long num) {
  std::string s = "row " + std::to_string(num) + " ";
  while (s.size() < 40) s += static_cast<char>('a' + num % 26);
  return s;
}

class Pipe {
 public:
  Pipe() {
    if (::pipe(fd_) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() { close_fd(fd_[0]); }
  void close_write() { close_fd(fd_[1]); }
  void put(int v) {
    if (::write(fd_[1], &v, sizeof v) != sizeof v) ::_exit(3);
  }
  // false at end of file
  bool get(int& v) {
    std::size_t got = 0;
    auto* p = reinterpret_cast<char*>(&v);
    while (got < sizeof v) {
      ssize_t n = ::read(fd_[0], p + got, sizeof v - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  static void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fd_[2] = {-1, -1};
};

// Runs body in a child process; the child never returns into the test framework.
template <class Body>
pid_t spawn(Body body) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int rc = 0;
    try {
      rc = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child %d: %s\n", static_cast<int>(::getpid()), e.what());
      rc = 2;
    }
    ::_exit(rc);
  }
  return pid;
}

int wait_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Concurrency, ProcessesAppendingAtOnceTakeUniqueNumbers) {
  constexpr int kProcesses = 8;
  constexpr int kAppends = 250;
  xbtest::ScratchDir dir;
  const std::string path = dir.file("SO240301.DBF");
  xbase::Table::create(path, kFields);

  Pipe start;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(spawn([&] {
      start.close_write();
      int dummy;
      start.get(dummy);  // every child starts when the parent closes the pipe
      xbase::Session session;
      xbase::Table t = xbase::Table::open(session, path);
      for (int seq = 0; seq < kAppends; ++seq) {
        xbase::Lock header = t.lock_header();
        t.go_bottom();
        const long long num = t.eof() ? 1 : t.integer("NUM") + 1;
        t.append({{"NUM", num},
                  {"PID", static_cast<long long>(::getpid())},
                  {"SEQ", seq},
                  {"TEXT", pattern(num)}});
      }
      return 0;
    }));
  }
  start.close_write();
  for (pid_t c : children) EXPECT_EQ(wait_exit(c), 0) << "child " << c;

  xbase::Session session;
  xbase::Table t = xbase::Table::open(session, path);
  const std::uint32_t total = kProcesses * kAppends;
  EXPECT_EQ(t.reccount(), total);
  const std::string bytes = xbtest::read_bytes(path);
  EXPECT_EQ(xbtest::le32(bytes, 4), total) << "header count";
  EXPECT_EQ(bytes.size(), xbtest::le16(bytes, 8) + total * xbtest::le16(bytes, 10) + 1);
  EXPECT_EQ(bytes.back(), '\x1a');

  std::set<long long> nums;
  std::map<long long, std::vector<long long>> seqs_by_pid;
  for (t.go_top(); !t.eof(); t.skip()) {
    const long long num = t.integer("NUM");
    EXPECT_EQ(num, static_cast<long long>(t.recno())) << "numbers follow the rows";
    EXPECT_EQ(t.text("TEXT"), pattern(num)) << "row " << t.recno();
    nums.insert(num);
    seqs_by_pid[t.integer("PID")].push_back(t.integer("SEQ"));
  }
  EXPECT_EQ(nums.size(), total);
  EXPECT_EQ(*nums.begin(), 1);
  EXPECT_EQ(*nums.rbegin(), static_cast<long long>(total));
  ASSERT_EQ(seqs_by_pid.size(), static_cast<std::size_t>(kProcesses));
  for (const auto& [pid, seqs] : seqs_by_pid) {
    std::vector<long long> want(kAppends);
    for (int i = 0; i < kAppends; ++i) want[i] = i;
    EXPECT_EQ(seqs, want) << "pid " << pid << ": each process's rows in its own order";
  }
}

// Iteration i appends row i and then bumps GEN of row (i+1)/2, so after k whole iterations row
// j has been bumped once for each of 2j-1 and 2j that is <= k.
int gen_after(long long j, long long k) { return (2 * j - 1 <= k) + (2 * j <= k); }

TEST(Concurrency, WriterKilledMidRunLeavesEveryFinishedWrite) {
  xbtest::ScratchDir dir;
  const std::string path = dir.file("SO240302.DBF");
  xbase::Table::create(path, kFields);
  constexpr int kKillAfter = 300;

  Pipe progress;
  pid_t child = spawn([&] {
    progress.close_read();
    xbase::Session session;
    xbase::Table t = xbase::Table::open(session, path);
    for (int i = 1; i < 1000000; ++i) {
      t.append({{"NUM", i}, {"GEN", 0}, {"TEXT", pattern(i)}});
      t.go(static_cast<std::uint32_t>((i + 1) / 2));
      t.replace("GEN", static_cast<int>(t.integer("GEN") + 1));
      progress.put(i);
    }
    return 0;
  });
  progress.close_write();
  int last = 0;
  for (int v; last < kKillAfter && progress.get(v);) last = v;
  ::kill(child, SIGKILL);
  for (int v; progress.get(v);) last = v;  // whatever it reported before it died
  EXPECT_EQ(wait_exit(child), 128 + SIGKILL);
  ASSERT_GE(last, kKillAfter);

  xbase::Session session;
  xbase::Table t = xbase::Table::open(session, path);
  const std::uint32_t count = t.reccount();
  const std::uint32_t k = static_cast<std::uint32_t>(last);
  ASSERT_TRUE(count == k || count == k + 1) << "count " << count << " after " << k << " appends";
  // Only iteration k+1 may have been cut; a row's GEN shows k or k+1 iterations, never less.
  for (std::uint32_t n = 1; n <= count; ++n) {
    t.go(n);
    ASSERT_EQ(t.integer("NUM"), n);
    ASSERT_EQ(t.text("TEXT"), pattern(n)) << "row " << n;
    const int gen = static_cast<int>(t.integer("GEN"));
    EXPECT_TRUE(gen == gen_after(n, k) || gen == gen_after(n, k + 1))
        << "row " << n << " GEN " << gen;
  }
  // The dead writer's locks went with it; the table takes appends again and ends consistent.
  session.lock_tries = 20;
  const std::uint32_t added = t.append({{"NUM", static_cast<int>(count + 1)}});
  EXPECT_EQ(added, count + 1);
  EXPECT_EQ(t.reccount(), count + 1);
  const std::string bytes = xbtest::read_bytes(path);
  EXPECT_EQ(xbtest::le32(bytes, 4), count + 1);
  EXPECT_EQ(bytes.size(), xbtest::le16(bytes, 8) + (count + 1) * xbtest::le16(bytes, 10) + 1);
}

TEST(Concurrency, ExclusiveAndSharedOpensAcrossProcesses) {
  struct ModeCase {
    xbase::Mode held;
    xbase::Mode tried;
    bool refused;
  };
  const std::vector<ModeCase> cases = {{xbase::Mode::Shared, xbase::Mode::Exclusive, true},
                                       {xbase::Mode::Exclusive, xbase::Mode::Shared, true},
                                       {xbase::Mode::Exclusive, xbase::Mode::Exclusive, true},
                                       {xbase::Mode::Shared, xbase::Mode::Shared, false}};
  xbtest::ScratchDir dir;
  const std::string path = dir.file("CARNO.DBF");
  xbase::Table::create(path, kFields);
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::string(c.held == xbase::Mode::Shared ? "shared" : "exclusive") + " held, " +
                 (c.tried == xbase::Mode::Shared ? "shared" : "exclusive") + " tried");
    Pipe ready, release;
    pid_t child = spawn([&] {
      ready.close_read();
      release.close_write();
      xbase::Session session;
      xbase::Table t = xbase::Table::open(session, path, c.held);
      ready.put(1);
      int v;
      release.get(v);  // holds the file until the parent closes the pipe
      return 0;
    });
    ready.close_write();
    release.close_read();
    int v = 0;
    ASSERT_TRUE(ready.get(v)) << "the child could not open the table";

    xbase::Session session;
    session.lock_tries = 5;
    session.lock_pause = std::chrono::microseconds(1000);
    if (c.refused) {
      try {
        xbase::Table::open(session, path, c.tried);
        ADD_FAILURE() << "opened while the other process holds the file";
      } catch (const xbase::Error& e) {
        EXPECT_EQ(e.kind(), xbase::Error::Kind::InUse) << e.what();
      }
    } else {
      EXPECT_NO_THROW(xbase::Table::open(session, path, c.tried));
    }
    release.close_write();
    EXPECT_EQ(wait_exit(child), 0);
    // Once the other process is gone, the open succeeds.
    EXPECT_NO_THROW(xbase::Table::open(session, path, c.tried));
  }
}

// Every write of a row takes that row's lock first: while another process holds it, the write
// is refused and the row keeps its bytes.
TEST(Concurrency, RowWritesAreRefusedWhileAnotherProcessHoldsTheRow) {
  xbtest::ScratchDir dir;
  const std::string path = dir.file("YE240303.DBF");
  xbase::Table::create(path, kFields);
  {
    xbase::Session s;
    xbase::Table t = xbase::Table::open(s, path);
    for (int i = 1; i <= 2; ++i) t.append({{"NUM", i}, {"TEXT", pattern(i)}});
  }
  Pipe ready, release;
  pid_t child = spawn([&] {
    ready.close_read();
    release.close_write();
    xbase::Session session;
    xbase::Table t = xbase::Table::open(session, path);
    xbase::Lock held = t.lock_record(2);
    ready.put(1);
    int v;
    release.get(v);
    return 0;
  });
  ready.close_write();
  release.close_read();
  int v = 0;
  ASSERT_TRUE(ready.get(v));

  xbase::Session session;
  session.lock_tries = 3;
  session.lock_pause = std::chrono::microseconds(1000);
  xbase::Table t = xbase::Table::open(session, path);
  const std::string before = xbtest::read_bytes(path);
  struct Write {
    const char* name;
    std::function<void(xbase::Table&)> run;
  };
  const std::vector<Write> writes = {
      {"replace", [](xbase::Table& x) { x.replace("TEXT", "overwritten"); }},
      {"replace several",
       [](xbase::Table& x) {
         x.replace({{"NUM", 9}, {"GEN", 1}});
       }},
      {"write_raw_record",
       [](xbase::Table& x) { x.write_raw_record(std::string(size_t(x.record_length()), ' ')); }},
      {"delete_", [](xbase::Table& x) { x.delete_(); }},
      {"recall", [](xbase::Table& x) { x.recall(); }},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.name);
    t.go(2);
    try {
      w.run(t);
      ADD_FAILURE() << "wrote a row that another process holds";
    } catch (const xbase::Error& e) {
      EXPECT_EQ(e.kind(), xbase::Error::Kind::Locked) << e.what();
      EXPECT_EQ(e.recno(), 2u);
    }
  }
  EXPECT_EQ(xbtest::read_bytes(path), before);
  t.go(1);
  EXPECT_NO_THROW(t.replace("TEXT", "row one is free")) << "only the held row is refused";
  release.close_write();
  EXPECT_EQ(wait_exit(child), 0);
  t.go(2);
  EXPECT_NO_THROW(t.replace("TEXT", "free again"));
}

// A full disk in the middle of an append (the file size limit stands in for it): the write is
// refused, and the file is byte for byte what it was, so no reader ever sees a part row.
TEST(Concurrency, AppendOnAFullDiskLeavesTheFileAsItWas) {
  xbtest::ScratchDir dir;
  const std::string path = dir.file("SO240304.DBF");
  xbase::Table::create(path, kFields);
  {
    xbase::Session s;
    xbase::Table t = xbase::Table::open(s, path);
    for (int i = 1; i <= 3; ++i) t.append({{"NUM", i}, {"TEXT", pattern(i)}});
  }
  const std::string before = xbtest::read_bytes(path);
  const std::size_t reclen = xbtest::le16(before, 10);
  struct Room {
    const char* name;
    std::size_t bytes;  // room left past the old end of the file
  };
  const std::vector<Room> rooms = {{"no room at all", 0},
                                   {"room for 29 bytes", 29},
                                   {"room for the row, not its end", reclen - 1}};
  for (const Room& r : rooms) {
    SCOPED_TRACE(r.name);
    pid_t child = spawn([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim {};
      lim.rlim_cur = lim.rlim_max = before.size() + r.bytes;
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 4;
      xbase::Session s;
      xbase::Table t = xbase::Table::open(s, path);
      try {
        t.append({{"NUM", 4}, {"TEXT", pattern(4)}});
      } catch (const xbase::Error& e) {
        const std::string what = e.what();
        if (e.kind() != xbase::Error::Kind::Io) return 5;
        if (what.find("SO240304.DBF") == std::string::npos) return 6;
        if (what.find("as it was") == std::string::npos) return 7;
        return 0;
      }
      return 1;  // the append went through although the disk was full
    });
    EXPECT_EQ(wait_exit(child), 0);
    EXPECT_EQ(xbtest::read_bytes(path), before);
  }
  // With room again the table takes the row where the failed one would have gone.
  xbase::Session s;
  xbase::Table t = xbase::Table::open(s, path);
  EXPECT_EQ(t.append({{"NUM", 4}, {"TEXT", pattern(4)}}), 4u);
  EXPECT_EQ(xbtest::read_bytes(path).size(), before.size() + reclen);
}

TEST(Concurrency, TwoAreasOverOneFileInOneStation) {
  xbtest::ScratchDir dir;
  const std::string path = dir.file("YE240301.DBF");
  xbase::Table::create(path, kFields);
  xbase::Session station;
  station.lock_tries = 3;  // a self-block would show as a fast Locked error
  station.lock_pause = std::chrono::microseconds(1000);
  xbase::Table a = xbase::Table::open(station, path);
  xbase::Table b = xbase::Table::open(station, path);
  for (int i = 1; i <= 3; ++i) a.append({{"NUM", i}, {"TEXT", pattern(i)}});

  // Independent record pointers.
  a.go(1);
  b.go(3);
  a.skip();
  EXPECT_EQ(a.recno(), 2u);
  EXPECT_EQ(b.recno(), 3u);
  EXPECT_EQ(b.integer("NUM"), 3);

  // One area's append is counted by the other at once.
  EXPECT_EQ(b.reccount(), 3u);
  EXPECT_EQ(b.append({{"NUM", 4}, {"TEXT", pattern(4)}}), 4u);
  EXPECT_EQ(a.reccount(), 4u);
  EXPECT_EQ(a.recno(), 2u) << "another area's append moved this pointer";

  // A record lock held by one area does not stop the other area's write of the same row, and
  // the write is seen by the first area on its next read.
  {
    xbase::Lock held = a.lock_record(2);
    b.go(2);
    EXPECT_NO_THROW(b.replace("TEXT", "written by area b"));
    a.go(2);
    EXPECT_EQ(a.trimmed("TEXT"), "written by area b");
    xbase::Lock header = a.lock_header();
    EXPECT_NO_THROW(b.append_blank());
  }

  // Another station (its own session, so its own file description) is blocked by area a's lock,
  // and closing area b drops none of area a's locks.
  xbase::Session other;
  other.lock_tries = 3;
  other.lock_pause = std::chrono::microseconds(1000);
  xbase::Table o = xbase::Table::open(other, path);
  xbase::Lock rec = a.lock_record(2);
  xbase::Lock header = a.lock_header();
  b.close();
  try {
    o.lock_record(2);
    ADD_FAILURE() << "another station locked a row this station holds";
  } catch (const xbase::Error& e) {
    EXPECT_EQ(e.kind(), xbase::Error::Kind::Locked) << e.what();
  }
  EXPECT_THROW(o.append_blank(), xbase::Error);
  rec.release();
  header.release();
  EXPECT_NO_THROW(o.lock_record(2));
  EXPECT_EQ(o.append_blank(), 6u);
  a.go(6);
  EXPECT_FALSE(a.eof());
}

}  // namespace
