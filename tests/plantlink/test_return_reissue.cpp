// The return-load re-issue: the old ticket returned and booked off, a new ticket on the target
// order through slot 6 without production, the refusals, and all or nothing across a crash.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plantlink/return_reissue.h"
#include "records/ticket_day_fixture.h"

namespace {

using keld::plantlink::ReturnOutcome;

// Adds two helpers to the ticket-day fixture: one that runs the re-issue on a chosen ticket row,
// and one that snapshots the files so a test can prove nothing was written.
class ReturnReissue : public keldtest::TicketDay {
 protected:
  // The old ticket's row is not an argument of return_reissue, so it has to be selected first; the
  // call itself gets just the target order, a dash and the digit that decides the unit.
  ReturnOutcome reissue(std::uint32_t copy_row, const char* target, const char* digit,
                        const keld::plantlink::ReturnOptions& opt = {}) {
    select_copy(copy_row);
    return keld::plantlink::return_reissue(*station, {target, "-", digit}, opt);
  }

  // Extends files() with the raw bytes of both queue tables, keyed by table name. Comparing two of
  // these maps shows a change of a single byte.
  std::map<std::string, std::string> all_files() {
    auto f = files();
    for (const char* q : {"MADBF\\CH_IP1", "MADBF\\CH_IP2"}) {
      std::ifstream in(station->resolve_table(q), std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      f[q] = s.str();
    }
    return f;
  }
};

TEST_F(ReturnReissue, UnitFromTheDigit) {
  struct Case {
    const char* digit;
    int unit;
  } cases[] = {{"1", 1}, {"3", 1}, {"2", 2}, {"4", 2}, {"0", 2}, {"", 2}, {" ", 2}, {"x", 2}};
  // 1 and 3 give unit 1; the other inputs here, including empty, blank and a letter, fall back to
  // unit 2 instead of being refused.
  for (const Case& c : cases) EXPECT_EQ(keld::plantlink::return_unit(c.digit), c.unit) << c.digit;
}

TEST_F(ReturnReissue, MovesTheLoadToTheTargetOrder) {
  const std::size_t prints = printer.printed.size();
  ASSERT_EQ(reissue(4, "2", "3"), ReturnOutcome::Issued);
  EXPECT_EQ(day_pair(4), (Pair{5, "회차"}));
  EXPECT_EQ(copy_pair(4), (Pair{5, "회차"}));
  EXPECT_EQ(row(1).ch, "18.00");
  EXPECT_EQ(row(1).nuge, 3);
  EXPECT_EQ(row(1).jan, "12.00");
  EXPECT_EQ(row(2).ch, "12.00");
  EXPECT_EQ(row(2).nuge, 2);
  EXPECT_EQ(row(2).jan, "8.00");
  xbase::Table& so = station->areas.at(4);
  ASSERT_EQ(so.reccount(), 6u);
  so.go(6);
  EXPECT_EQ(so.integer("CONO"), 6);
  EXPECT_EQ(so.integer("CODE"), 2);
  EXPECT_EQ(so.trimmed("BNO"), "3");
  EXPECT_EQ(so.trimmed("CNO"), "0104");
  EXPECT_EQ(so.num("LUBE").to_string(2), "6.00");
  EXPECT_EQ(printer.printed.size(), prints + 1);
  EXPECT_EQ(status.text8_, "1 호기 송장인쇄");
  EXPECT_EQ(station->areas.at(1).reccount(), 6u);
  EXPECT_EQ(console.recounts, 1);
}

// Slot 6 serves the re-issue only: the unit's current slot is the clerk's again afterwards (the
// first slot when it stood on none of the queue's five), whether the new ticket was issued or not,
// so a mortar or return quantity typed next goes to a queued load.
TEST_F(ReturnReissue, TheClerksSlotComesBackAfterSlotSix) {
  struct Case {
    int before;
    bool nothing_to_print;
    int after;
  } cases[] = {{2, false, 2}, {5, false, 5}, {6, false, 1}, {0, false, 1}, {3, true, 3}};
  std::uint32_t ticket = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + (c.nothing_to_print ? " failed" : ""));
    if (c.nothing_to_print) {
      for (std::uint32_t area : {4u, 13u}) {
        station->areas.at(area).go(ticket);
        station->areas.at(area).replace("LUBE", xbase::Decimal());
      }
    }
    station->state.unit_state.ip_pos = c.before;
    EXPECT_EQ(reissue(ticket, "3", "1"),
              c.nothing_to_print ? ReturnOutcome::IssueFailed : ReturnOutcome::Issued);
    EXPECT_EQ(station->state.unit_state.ip_pos, c.after);
    EXPECT_EQ(station->state.unit_state.BP1_SELE, 1);
    ++ticket;
  }
}

TEST_F(ReturnReissue, TwoForUnitTwoBothPrint) {
  station->state.station_config.BPan = "2";
  for (std::uint32_t t : {1u, 2u}) {
    SCOPED_TRACE(t);
    const std::size_t prints = printer.printed.size();
    ASSERT_EQ(reissue(t, "3", "4"), ReturnOutcome::Issued);
    EXPECT_EQ(printer.printed.size(), prints + 1);
    EXPECT_EQ(station->state.unit_state.BP2_SELE, 1);
  }
  EXPECT_EQ(row(3).nuge, 2);
  EXPECT_EQ(row(3).ch, "12.00");
  EXPECT_EQ(row(1).ch, "12.00");
  EXPECT_EQ(station->areas.at(2).reccount(), 6u);
}

TEST_F(ReturnReissue, RefusalsChangeNoFile) {
  ASSERT_EQ(actions().remove(3), keld::records::ActionResult::Done);
  struct Case {
    std::uint32_t row;
    const char* target;
    const char* message;  // Text8 or the refusal box
  } cases[] = {
      {2, "9", keld::records::kNoScheduleRow},
      {2, "", keld::records::kNoScheduleRow},
      {3, "2", keld::records::kDeadTicket},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto before = all_files();
    dialogs.shown.clear();
    status.text8_.clear();
    EXPECT_EQ(reissue(c.row, c.target, "1"), ReturnOutcome::Refused);
    EXPECT_EQ(all_files(), before);
    const QString said = dialogs.shown.isEmpty() ? status.text8_ : dialogs.shown[0].section('|', 1);
    EXPECT_EQ(said, QString::fromUtf8(c.message));
  }
  // A plant of one unit refuses an even unit digit, with a word and before any write.
  {
    const auto before = all_files();
    dialogs.shown.clear();
    EXPECT_EQ(reissue(2, "2", "2"), ReturnOutcome::Refused);
    EXPECT_EQ(all_files(), before);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].contains("2 호기가 없는 공장입니다")) << dialogs.shown[0].toStdString();
  }
  // A returned ticket cannot be returned again.
  ASSERT_EQ(reissue(2, "2", "1"), ReturnOutcome::Issued);
  const auto before = all_files();
  EXPECT_EQ(reissue(2, "3", "1"), ReturnOutcome::Refused);
  EXPECT_EQ(all_files(), before);
}

// A load with nothing to print is not issued on the target order, and the old ticket then stays
// booked on its own order as it was: no load is left on no order.
TEST_F(ReturnReissue, AFailedNewIssueLeavesTheOldTicketBooked) {
  for (std::uint32_t area : {4u, 13u}) {
    station->areas.at(area).go(4);
    station->areas.at(area).replace("LUBE", xbase::Decimal());
  }
  const Row before = row(1), target = row(2);
  const std::uint32_t count = station->areas.at(4).reccount();
  EXPECT_EQ(reissue(4, "2", "1"), ReturnOutcome::IssueFailed);
  EXPECT_EQ(day_pair(4), (Pair{0, ""}));
  EXPECT_EQ(copy_pair(4), (Pair{0, ""}));
  EXPECT_EQ(row(1).ch, before.ch);
  EXPECT_EQ(row(1).nuge, before.nuge);
  EXPECT_EQ(row(1).jan, before.jan);
  EXPECT_EQ(row(2).ch, target.ch);
  EXPECT_EQ(row(2).nuge, target.nuge);
  EXPECT_EQ(station->areas.at(4).reccount(), count);
}

// Killed after any step, the next start shows the old ticket still booked and no new ticket, or
// all of the re-issue.
TEST_F(ReturnReissue, CrashAtAnyStepLeavesAllOrNothing) {
  // Step 0 stands for a kill before the re-issue has begun.
  const int steps[] = {0, 1, 2, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 30};
  for (int k : steps) {
    SCOPED_TRACE("killed after step " + std::to_string(k));
    new_day("crash" + std::to_string(k));
    select_copy(4);
    // The child shares the files but not the memory, so its death leaves the parent with just what
    // reached the files.
    const pid_t pid = ::fork();
    if (pid == 0) {
      keld::plantlink::ReturnOptions opt;
      opt.recount = false;
      // SIGKILL cannot be caught, so no destructor or exit handler gets a chance to tidy up.
      opt.after_step = [k](int s) {
        if (s == k) ::raise(SIGKILL);
      };
      if (k == 0) ::raise(SIGKILL);
      keld::plantlink::return_reissue(*station, {"2", "-", "1"}, opt);
      ::_exit(0);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    // Also proves that step k was reached: otherwise the child would have ended normally with
    // _exit(0).
    ASSERT_TRUE(WIFSIGNALED(st));
    // The parent's station still has the tables open as they were before the fork, so it is closed
    // and replaced before recovery reads the files.
    station->areas.close_all();
    station = new_station();
    keld::load_step(*station);
    for (int unit : {1, 2}) keld::plantlink::recover_issue_journal(*station, unit);
    keld::records::recover_ticket_actions(*station);
    keld::plantlink::recover_return_reissue(*station);
    EXPECT_FALSE(std::filesystem::exists(plant / "imsi" / "HOYCAR.JNL"));
    const std::uint32_t count = station->areas.at(4).reccount();
    // The ticket count tells which side of the crash the day is on; the old ticket's mark and both
    // orders must then agree with it.
    if (count == 6) {
      EXPECT_EQ(day_pair(4), (Pair{5, "회차"}));
      EXPECT_EQ(row(1).ch, "18.00");
      EXPECT_EQ(row(1).nuge, 3);
      EXPECT_EQ(row(2).ch, "12.00");
      EXPECT_EQ(row(2).nuge, 2);
    } else {
      EXPECT_EQ(count, 5u);
      EXPECT_EQ(day_pair(4), (Pair{0, ""}));
      EXPECT_EQ(row(1).ch, "24.00");
      EXPECT_EQ(row(1).nuge, 4);
      EXPECT_EQ(row(2).ch, "6.00");
      EXPECT_LT(k, 12);  // from the ticket row's append on, the re-issue is complete
    }
  }
}

}  // namespace
