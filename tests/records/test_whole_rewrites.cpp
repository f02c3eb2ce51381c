// Files a station writes whole (the ticket working copy): a station killed while it writes one
// leaves the last whole file, never a torn or half-filled one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "records/ticket_day_fixture.h"

namespace {

class WholeRewrites : public keldtest::TicketDay {};

std::size_t u32_at(const std::string& b, int at) {
  return std::size_t(std::uint8_t(b[at])) | std::size_t(std::uint8_t(b[at + 1])) << 8 |
         std::size_t(std::uint8_t(b[at + 2])) << 16 | std::size_t(std::uint8_t(b[at + 3])) << 24;
}

// The working copy refilled over and over by a station that is killed at a random moment: what
// is left holds every ticket of the day, its header and its rows whole.
TEST_F(WholeRewrites, AKilledRefillOfTheWorkingCopyLeavesAWholeCopy) {
  // A busy day, so the kill finds the refill at work.
  xbase::Table& day = station->areas.at(4);
  day.go(1);
  const std::string row = day.raw_record();
  std::string block;
  for (int i = 0; i < 3000; ++i) block += row;
  day.append_rows(block);
  const std::uint32_t tickets = day.reccount();
  const std::filesystem::path copy = station->resolve_table("SODBF\\IM_SONG");
  station->areas.close_all();

  std::mt19937 random(26);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int first[2];
    ASSERT_EQ(::pipe(first), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(first[0]);
      auto child = new_station();
      keld::load_step(*child);  // which empties the copy, as every start does
      keld::records::TicketActions a(*child);
      a.refill_copy();
      if (::write(first[1], "r", 1) != 1) ::_exit(3);
      for (;;) a.refill_copy();
    }
    ::close(first[1]);
    char c = 0;
    ASSERT_EQ(::read(first[0], &c, 1), 1);  // the first refill is whole: now kill one under way
    ::close(first[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 60));
    ::kill(pid, SIGKILL);
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(st));
    const std::string b = keldtest::read_bytes(copy);
    ASSERT_GE(b.size(), 32u);
    const std::size_t header = u32_at(b, 8) & 0xFFFF, record = u32_at(b, 10) & 0xFFFF;
    EXPECT_EQ(u32_at(b, 4), tickets);
    EXPECT_GE(b.size(), header + tickets * record);
  }
  // What is left is a table the station opens and reads.
  xbase::Table t = xbase::Table::open(session, copy.string(), xbase::Mode::Exclusive);
  EXPECT_EQ(t.reccount(), tickets);
}

}  // namespace
