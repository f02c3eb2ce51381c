// Several files read at once, each worker with a session of its own, merged by the caller in
// the files' order.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "helpers/scratch.h"
#include "xbase/parallel.h"
#include "xbase/table.h"

namespace {

using xbase::Session;
using xbase::Table;

// n files of `rows` rows each; file i holds CODE i*1000+r; the last row of each is deleted.
std::vector<std::string> files(const xbtest::ScratchDir& dir, int n, int rows) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    const std::string p = (dir.path() / ("D" + std::to_string(i) + ".DBF")).string();
    Table::create(p, {xbase::N("CODE", 8)});
    Session s;
    Table t = Table::open(s, p);
    // Codes of different files stay apart only while rows is at most 1000: with 25 rows, file 1
    // holds 1000 to 1024 and file 2 starts at 2000.
    for (int r = 0; r < rows; ++r) t.append({{"CODE", i * 1000 + r}});
    // An append leaves the pointer on the new row, so this marks the last one; rows must be at
    // least 1.
    t.delete_();
    out.push_back(p);
  }
  return out;
}

TEST(ParallelItems, EveryFileOnceEachWorkerItsOwnSessionMergedInOrder) {
  xbtest::ScratchDir dir;
  const auto paths = files(dir, 40, 25);
  for (const bool show : {false, true}) {
    SCOPED_TRACE(show ? "deleted rows shown" : "deleted rows hidden");
    // Sized before the workers start, and item i touches slot i alone, so the vectors need no
    // lock; only the shared call counter is atomic.
    std::vector<std::vector<long long>> out(paths.size());
    std::vector<const Session*> sessions(paths.size());
    std::atomic<int> calls{0};
    xbase::ParallelOptions opt;
    opt.show_deleted = show;
    opt.workers = 6;
    ASSERT_TRUE(xbase::parallel_items(
        paths.size(),
        [&](std::size_t i, Session& s) {
          ++calls;
          // The address is kept just to count distinct sessions afterwards and is never
          // dereferenced.
          sessions[i] = &s;
          Table t = Table::open(s, paths[i]);
          t.scan([&](const Table& r) { out[i].push_back(r.integer("CODE")); });
        },
        opt));
    EXPECT_EQ(calls.load(), 40);
    std::vector<long long> merged, want;
    for (const auto& v : out) merged.insert(merged.end(), v.begin(), v.end());
    for (int i = 0; i < 40; ++i) {
      // With deleted rows hidden, file 0 gives 0 to 23 and file 1 goes on at 1000; row 24 of each
      // file appears only when they are shown.
      for (int r = 0; r < (show ? 25 : 24); ++r) want.push_back(i * 1000 + r);
    }
    EXPECT_EQ(merged, want);
    // An upper bound, since a worker may end up with no item at all.
    EXPECT_LE(std::set<const Session*>(sessions.begin(), sessions.end()).size(), 6u);
  }
}

TEST(ParallelItems, TheLowestFailureIsRethrownAndCancelStopsNewItems) {
  for (const unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    xbase::ParallelOptions opt;
    opt.workers = workers;
    std::atomic<int> after{0};
    try {
      xbase::parallel_items(
          200,
          [&](std::size_t i, Session&) {
            if (i == 3 || i == 7) throw std::runtime_error("item " + std::to_string(i));
            if (i > 100) ++after;
            // Slows the items so the failure is noticed long before item 100: with four workers,
            // the other three would need some 30 rounds of at least 200 microseconds each to get
            // there.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          },
          opt);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      // Item 3 is always taken before 7, and a taken item always runs.
      EXPECT_EQ(std::string(e.what()), "item 3");
    }
    EXPECT_EQ(after.load(), 0);  // a failure stops the range

    std::atomic<bool> cancel{false};
    std::atomic<int> ran{0};
    opt.cancel = &cancel;
    // Cancelling is reported by the return value, not by an exception.
    EXPECT_FALSE(xbase::parallel_items(
        1000,
        [&](std::size_t i, Session&) {
          ++ran;
          if (i == 5) cancel = true;
        },
        opt));
    // Just a loose bound, as items already taken by other workers may still run after the flag is
    // set.
    EXPECT_LT(ran.load(), 1000);
  }
  // An empty range counts as complete and must not call the body.
  EXPECT_TRUE(xbase::parallel_items(0, [](std::size_t, Session&) { FAIL(); }));
  EXPECT_EQ(xbase::range_workers(1), 1u);
  EXPECT_EQ(xbase::range_workers(1000, 1), 1u);
  EXPECT_GE(xbase::range_workers(1000), 1u);
}

// What the workers' tables notice (here a foreign code page) reaches the caller's sink on the
// caller's thread, in the files' order.
TEST(ParallelItems, NoticesOfTheWorkersReachTheCallersSinkInOrder) {
  xbtest::ScratchDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i) {
    const std::string p = (dir.path() / ("N" + std::to_string(i) + ".DBF")).string();
    xbase::CreateOptions opt;
    // Items 1, 5 and 9 get the foreign byte; 0x79 raises no notice.
    opt.code_page = i % 4 == 1 ? 0x03 : 0x79;
    Table::create(p, {xbase::N("CODE", 4)}, opt);
    paths.push_back(p);
  }
  Session caller;
  std::vector<std::string> seen;
  std::set<std::thread::id> threads;
  caller.on_notice = [&](const xbase::Notice& n) {
    // Appends without a lock, which relies on every notice arriving on one thread; the last check
    // of the test proves that.
    seen.push_back(std::filesystem::path(n.file).filename().string());
    threads.insert(std::this_thread::get_id());
  };
  xbase::ParallelOptions opt;
  opt.workers = 4;
  opt.notices_to = &caller;
  ASSERT_TRUE(xbase::parallel_items(
      paths.size(), [&](std::size_t i, Session& s) { Table::open(s, paths[i]).reccount(); }, opt));
  EXPECT_EQ(seen, (std::vector<std::string>{"N1.DBF", "N5.DBF", "N9.DBF"}));
  EXPECT_EQ(threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
}

}  // namespace
