// The issue of a delivery ticket: booking, numbering, the previous trucks, the refusals, and the
// all-or-nothing promise across a crash at every step.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/station_fixture.h"
#include "data/load_step.h"
#include "plantlink/queues.h"
#include "plantlink/ticket_issue.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace {

using keld::plantlink::IssueOutcome;
using keld::plantlink::IssueStep;

class TicketIssue : public keldtest::StationTest {
 protected:
  TicketIssue() : keldtest::StationTest(true) {
    keld::load_step(*station);
    xbase::Table& mix = station->areas.at(6);
    mix.go_top();
    bcode = mix.text("BCODE");
    xbase::Table& y = station->areas.at(10);
    y.go(1);
    y.replace(xbase::Assignments{{"SCODE", "100001"},
                                 {"SAHO", xbase::cp949("대한건설(주)")},
                                 {"HCODE", "0001"},
                                 {"HYUN", xbase::cp949("세종 현장")},
                                 {"BCODE", bcode},
                                 {"YE", 30}});
  }

  // A load of `m3` for schedule code 1 in slot `slot` of unit 1, truck `cno`, time `time`.
  void queue(int slot, const char* cno, const char* time = "0930", const char* m3 = "6.00") {
    keld::plantlink::write_slot(*station, 1, slot,
                                {{"CODE", 1},
                                 {"CNO", cno},
                                 {"NAME", xbase::cp949("김기사")},
                                 {"TIME", time},
                                 {"LUBE", *xbase::Decimal::parse(m3)},
                                 {"S_LUBE", *xbase::Decimal::parse(m3)},
                                 {"BNO", "1"}});
  }

  IssueOutcome issue(int slot) {
    keld::plantlink::IssueOptions opt;
    opt.recount = false;
    return keld::plantlink::issue_ticket(*station, 1, slot, opt);
  }

  xbase::Table tickets() { return open(station->state.day_files.lcSJfname); }
  xbase::Table schedule() { return open(station->state.day_files.lcYJfname); }

  std::string bcode;
};

TEST_F(TicketIssue, BooksTheLoadAndAppendsTheNumberedTicket) {
  queue(1, "1234");
  ASSERT_EQ(issue(1), IssueOutcome::Issued);
  xbase::Table t = tickets();
  ASSERT_EQ(t.reccount(), 1u);
  t.go(1);
  EXPECT_EQ(t.integer("CONO"), 1);
  EXPECT_EQ(t.num("LUBE").to_string(2), "6.00");
  EXPECT_EQ(t.num("NUGE2").to_string(2), "6.00");
  EXPECT_EQ(t.integer("NUGE1"), 1);
  EXPECT_EQ(t.trimmed("SAHO"), xbase::cp949("대한건설(주)"));
  EXPECT_EQ(t.trimmed("TIME"), "0930");
  EXPECT_EQ(t.date("DATE").text(), "2026.12.26");
  xbase::Table y = schedule();
  y.go(1);
  EXPECT_EQ(y.num("CH").to_string(2), "6.00");
  EXPECT_EQ(y.num("JAN").to_string(2), "24.00");
  EXPECT_EQ(y.integer("NUGE"), 1);
  EXPECT_EQ(y.trimmed("F_CARNO"), "1234");
  EXPECT_TRUE(keld::plantlink::is_printed(*station, 1, 1));
  // The print buffer holds the ticket.
  xbase::Table& buf = station->areas.at(14);
  buf.go(1);
  EXPECT_EQ(buf.integer("CONO"), 1);

  // A second issue of the same slot books nothing.
  EXPECT_EQ(issue(1), IssueOutcome::AlreadyIssued);
  EXPECT_EQ(tickets().reccount(), 1u);
  EXPECT_EQ(status.text8_, "1 호기 이미 발행되었습니다.");
}

TEST_F(TicketIssue, PreviousTrucksFollowTheOrdersEarlierTickets) {
  struct Case {
    const char* truck;
    const char* air;      // the truck before the previous one
    const char* f_carno;  // the previous truck, in the print buffer
  } cases[] = {{"1001", "", ""},
               {"1002", "1001", "1001"},
               {"1003", "1001", "1002"},
               {"1004", "1002", "1003"}};
  int slot = 1;
  for (const auto& c : cases) {
    queue(slot, c.truck);
    ASSERT_EQ(issue(slot), IssueOutcome::Issued) << c.truck;
    xbase::Table t = tickets();
    t.go_bottom();
    EXPECT_EQ(t.trimmed("AIR"), c.air) << c.truck;
    xbase::Table& buf = station->areas.at(14);
    buf.go(1);
    EXPECT_EQ(buf.trimmed("F_CARNO"), c.f_carno) << c.truck;
    slot = slot % 4 + 1;
    keld::plantlink::clear_slot(*station, 1, slot);
  }
  xbase::Table t = tickets();
  t.go_bottom();
  EXPECT_EQ(t.integer("CONO"), 4);
}

TEST_F(TicketIssue, TimeAndRefusals) {
  struct Case {
    const char* time;
    const char* want;
  } times[] = {{"-", "1000"}, {"", "1000"}, {"12-3", "1000"}, {"0815", "0815"}};
  for (const auto& c : times) EXPECT_EQ(keld::plantlink::ticket_time(c.time, "1000"), c.want);

  queue(1, "1234", "0930", "0.00");
  EXPECT_EQ(issue(1), IssueOutcome::NothingToPrint);
  keld::plantlink::write_slot(*station, 1, 2, {{"CODE", 77}, {"S_LUBE", 6}});
  EXPECT_EQ(issue(2), IssueOutcome::NoScheduleRow);
  EXPECT_EQ(status.text8_, "1 호기 송장 발행실패.   확인요.");
  EXPECT_EQ(tickets().reccount(), 0u);
  EXPECT_FALSE(keld::plantlink::is_printed(*station, 1, 2));
}

// A process killed after any step of an issue leaves, after the next start, either the whole
// issue or none of it.
TEST_F(TicketIssue, CrashAtAnyStepLeavesAllOrNothing) {
  for (int k = 0; k <= int(IssueStep::JournalRemoved); ++k) {
    SCOPED_TRACE("killed after step " + std::to_string(k));
    // A fresh day for each round.
    keld::plantlink::clear_slot(*station, 1, 1);
    queue(1, "1234");
    const std::uint32_t before = tickets().reccount();
    xbase::Table y0 = schedule();
    y0.go(1);
    const xbase::Decimal ch_before = y0.num("CH");
    y0.close();

    station->areas.close_all();
    const pid_t pid = ::fork();
    if (pid == 0) {
      auto child = new_station();
      keld::load_step(*child);
      keld::plantlink::IssueOptions opt;
      opt.recount = false;
      opt.after_step = [k](IssueStep s) {
        if (int(s) == k) ::raise(SIGKILL);
      };
      if (k == 0) ::raise(SIGKILL);
      keld::plantlink::issue_ticket(*child, 1, 1, opt);
      ::_exit(0);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);

    station = new_station();
    keld::load_step(*station);
    keld::plantlink::recover_issue_journal(*station, 1);

    const std::uint32_t after = tickets().reccount();
    xbase::Table y = schedule();
    y.go(1);
    const bool printed = keld::plantlink::is_printed(*station, 1, 1);
    if (after == before + 1) {
      EXPECT_EQ(y.num("CH"), ch_before + *xbase::Decimal::parse("6.00"));
      EXPECT_TRUE(printed);
    } else {
      EXPECT_EQ(after, before);
      EXPECT_EQ(y.num("CH"), ch_before);
      EXPECT_FALSE(printed);
    }
    if (k >= int(IssueStep::TicketAppended)) {
      EXPECT_EQ(after, before + 1);
    }
    EXPECT_FALSE(std::filesystem::exists(plant / "imsi" / "ISSUE1.JNL"));
  }
}

}  // namespace
