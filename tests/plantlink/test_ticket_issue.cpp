// The issue of a delivery ticket: booking, numbering, the previous trucks, the refusals, and the
// all-or-nothing promise across a crash at every step.
// ctest-label: e2e TicketIssue.Crash*
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string_view>

#include "common/lock_holder.h"
#include "common/station_fixture.h"
#include "core/areas.h"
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

  // Another station over the same plant: its own session, work areas and services.
  std::unique_ptr<keld::Station> other_station() {
    auto st = new_station();
    keld::load_step(*st);
    return st;
  }

  // Runs `body` in a child process with a station of its own; returns once it has ended.
  template <class F>
  void in_child(F body) {
    station->areas.close_all();
    const pid_t pid = ::fork();
    if (pid == 0) {
      auto child = new_station();
      keld::load_step(*child);
      body(*child);
      ::_exit(0);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    station = new_station();
    keld::load_step(*station);
  }

  xbase::Table tickets() { return open(station->state.day_files.lcSJfname); }

  // The rows of the day's mix-design log for ticket `cono`.
  int mix_log_rows(long long cono) {
    xbase::Table& log = station->areas.at(keld::area::kMixLog);
    int n = 0;
    log.scan([&](const xbase::Table& r) { n += r.integer("CONO") == cono; });
    return n;
  }

  // The issue journals left in the plant's imsi folder.
  std::vector<std::string> journals() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(plant / "imsi")) {
      const std::string n = e.path().filename().string();
      if (n.rfind("ISSUE", 0) == 0) out.push_back(n);
    }
    return out;
  }
  xbase::Table schedule() { return open(station->state.day_files.lcYJfname); }

  std::string bcode;
};

// Prints nothing; keeps what it was asked to print and the ticket number the buffer held.
class RecordingPrinter : public keld::TicketPrinter {
 public:
  // The layout as its stored name ("print\\SONG10") and the ticket number of the buffer record
  // it was given.
  void print_layout(const std::filesystem::path& layout, const keld::LayoutSources& sources,
                    bool preview) override {
    if (fail) throw keld::Error("the printer is out of paper");
    const std::string stored = "print\\" + layout.stem().string();
    printed.push_back(stored + (preview ? " preview " : " ") +
                      std::to_string(sources.main->integer("CONO")));
  }
  void print_raw(std::string_view) override {
    if (fail) throw keld::Error("the printer is out of paper");
    printed.push_back("text");
  }
  std::vector<std::string> printed;
  bool fail = false;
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

  // The trip grid's truck scratch names the last ticket's truck.
  EXPECT_EQ(xbase::trim(station->state.unit_state.ccno), "1234");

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
    // A ticket that stands has its one row in the day's mix-design log.
    if (after == before + 1) {
      xbase::Table t = tickets();
      t.go(after);
      EXPECT_EQ(mix_log_rows(t.integer("CONO")), 1) << "ticket " << t.integer("CONO");
    }
    EXPECT_TRUE(journals().empty());
  }
}

// Two stations issuing on one schedule row at once: every booking counts, on top of the other
// station's, and every ticket has a number and a running number of its own.
TEST_F(TicketIssue, TwoStationsIssuingOnOneRowLoseNoBooking) {
  constexpr int kEach = 150;
  station->areas.close_all();
  std::vector<pid_t> pids;
  for (int slot : {1, 2}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      auto st = new_station();
      keld::load_step(*st);
      keld::plantlink::IssueOptions opt;
      opt.recount = false;
      int bad = 0;
      for (int i = 0; i < kEach; ++i) {
        keld::plantlink::write_slot(*st, 1, slot,
                                    {{"CODE", 1},
                                     {"CNO", slot == 1 ? "1001" : "2002"},
                                     {"TIME", "0930"},
                                     {"S_LUBE", slot == 1 ? 1 : 2},
                                     {"BNO", "1"},
                                     {"SJ1_PRT", false}});
        if (keld::plantlink::issue_ticket(*st, 1, slot, opt) != IssueOutcome::Issued) ++bad;
      }
      ::_exit(bad == 0 ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  station = new_station();
  keld::load_step(*station);

  xbase::Table y = schedule();
  y.go(1);
  EXPECT_EQ(y.integer("NUGE"), 2 * kEach);
  EXPECT_EQ(y.num("CH").to_string(2), std::to_string(kEach * 1 + kEach * 2) + ".00");
  EXPECT_EQ(y.num("JAN"), y.num("YE") - y.num("CH"));
  xbase::Table t = tickets();
  ASSERT_EQ(t.reccount(), std::uint32_t(2 * kEach));
  std::set<long long> conos, nuge1;
  xbase::Decimal volume;
  for (t.go_top(); !t.eof(); t.skip()) {
    conos.insert(t.integer("CONO"));
    nuge1.insert(t.integer("NUGE1"));
    volume = volume + t.num("LUBE");
  }
  EXPECT_EQ(conos.size(), std::size_t(2 * kEach));
  EXPECT_EQ(*conos.begin(), 1);
  EXPECT_EQ(*conos.rbegin(), 2 * kEach);
  EXPECT_EQ(nuge1.size(), std::size_t(2 * kEach));
  EXPECT_EQ(*nuge1.rbegin(), 2 * kEach);
  EXPECT_EQ(volume, y.num("CH"));
  // The last ticket's truck is the row's previous truck.
  t.go_bottom();
  EXPECT_EQ(y.trimmed("F_CARNO"), t.trimmed("CNO"));
  EXPECT_EQ(y.integer("NUGE"), t.integer("NUGE1"));
}

// A station killed inside an issue, then another station booking on the same row before the
// first one starts again: the recovery adds the dead issue's booking once, on top of the other
// station's, and prints its ticket once.
TEST_F(TicketIssue, RecoveryAddsTheDeadIssuesBookingOnTopOfOtherStations) {
  for (IssueStep k : {IssueStep::TicketAppended, IssueStep::ScheduleBooked, IssueStep::FlagSet,
                      IssueStep::BufferFilled}) {
    SCOPED_TRACE("killed after step " + std::to_string(int(k)));
    keld::plantlink::clear_slot(*station, 1, 1);
    keld::plantlink::clear_slot(*station, 1, 2);
    queue(1, "1234", "0930", "6.00");
    xbase::Table y0 = schedule();
    y0.go(1);
    const xbase::Decimal ch0 = y0.num("CH");
    const long long nuge0 = y0.integer("NUGE");
    y0.close();
    const std::uint32_t before = tickets().reccount();

    in_child([k](keld::Station& child) {
      keld::plantlink::IssueOptions opt;
      opt.recount = false;
      opt.after_step = [k](IssueStep s) {
        if (s == k) ::raise(SIGKILL);
      };
      keld::plantlink::issue_ticket(child, 1, 1, opt);
    });

    // The other station books 2.5 m3 on the same order meanwhile.
    {
      auto other = other_station();
      keld::plantlink::write_slot(
          *other, 1, 2, {{"CODE", 1}, {"CNO", "5678"}, {"S_LUBE", *xbase::Decimal::parse("2.50")}});
      keld::plantlink::IssueOptions opt;
      opt.recount = false;
      ASSERT_EQ(keld::plantlink::issue_ticket(*other, 1, 2, opt), IssueOutcome::Issued);
    }

    // The killed station starts again.
    RecordingPrinter printer;
    station->set_services({&dialogs, &status, &clock, &printer});
    status.text8_.clear();
    EXPECT_TRUE(keld::plantlink::recover_issue_journal(*station, 1));

    xbase::Table y = schedule();
    y.go(1);
    EXPECT_EQ(y.integer("NUGE"), nuge0 + 2);
    EXPECT_EQ(y.num("CH"), ch0 + *xbase::Decimal::parse("8.50"));
    EXPECT_EQ(y.num("JAN"), y.num("YE") - y.num("CH"));
    xbase::Table t = tickets();
    ASSERT_EQ(t.reccount(), before + 2);
    std::set<long long> running;
    for (t.go(before + 1); !t.eof(); t.skip()) running.insert(t.integer("NUGE1"));
    EXPECT_EQ(running, (std::set<long long>{nuge0 + 1, nuge0 + 2}));
    // The row's previous truck is the other station's, whose ticket came last.
    EXPECT_EQ(y.trimmed("F_CARNO"), "5678");
    EXPECT_TRUE(keld::plantlink::is_printed(*station, 1, 1));
    t.go(before + 1);
    ASSERT_EQ(printer.printed.size(), 1u);
    EXPECT_EQ(printer.printed[0], "print\\SONG10 " + std::to_string(t.integer("CONO")));
    EXPECT_NE(status.text8_.indexOf(QString::number(t.integer("CONO"))), -1)
        << status.text8_.toStdString();
    // A second start finds nothing more to do.
    EXPECT_FALSE(keld::plantlink::recover_issue_journal(*station, 1));
    EXPECT_EQ(printer.printed.size(), 1u);
    station->set_services({&dialogs, &status, &clock, nullptr});
  }
}

// A station starting while another holds the row of a dead issue's booking leaves that booking to
// the holder (which completes it before its own) and starts; the next start finishes the issue.
TEST_F(TicketIssue, AStartLeavesADeadIssuesBookingToTheStationHoldingItsRow) {
  queue(1, "1234", "0930", "6.00");
  in_child([](keld::Station& child) {
    keld::plantlink::IssueOptions opt;
    opt.recount = false;
    opt.after_step = [](IssueStep s) {
      if (s == IssueStep::TicketAppended) ::raise(SIGKILL);
    };
    keld::plantlink::issue_ticket(child, 1, 1, opt);
  });
  const std::string schedule_path = path_of(station->state.day_files.lcYJfname);
  {
    keldtest::LockHolder other(schedule_path, 1, [](xbase::Table&) {},
                               std::chrono::milliseconds(1500));
    ASSERT_TRUE(other.locked());
    EXPECT_TRUE(keld::plantlink::recover_issue_journal(*station, 1));
    EXPECT_EQ(journals().size(), 1u);
  }
  EXPECT_TRUE(keld::plantlink::recover_issue_journal(*station, 1));
  EXPECT_TRUE(journals().empty());
  xbase::Table y = schedule();
  y.go(1);
  EXPECT_EQ(y.num("CH").to_string(2), "6.00");
  EXPECT_EQ(y.integer("NUGE"), 1);
}

// A ticket recovered after a crash is printed once, as it was issued (here: to the preview), and
// the message line names it; when the printer fails, the message line says so and the issue
// stays whole.
TEST_F(TicketIssue, RecoveredTicketIsPrintedOnceOrTheFailureIsShown) {
  struct Case {
    IssueStep kill;
    bool printer_fails;
    const char* says;
  } cases[] = {
      {IssueStep::TicketAppended, false, "인쇄하였습니다"},
      {IssueStep::MixLogged, false, "인쇄하였습니다"},
      {IssueStep::BufferFilled, true, "인쇄 실패"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("killed after step " + std::to_string(int(c.kill)));
    keld::plantlink::clear_slot(*station, 1, 1);
    queue(1, "1234");
    in_child([&](keld::Station& child) {
      child.state.print_settings.송장인쇄 = 0;  // preview
      keld::plantlink::IssueOptions opt;
      opt.recount = false;
      opt.after_step = [&](IssueStep s) {
        if (s == c.kill) ::raise(SIGKILL);
      };
      keld::plantlink::issue_ticket(child, 1, 1, opt);
    });
    RecordingPrinter printer;
    printer.fail = c.printer_fails;
    station->set_services({&dialogs, &status, &clock, &printer});
    status.text8_.clear();
    ASSERT_TRUE(keld::plantlink::recover_issue_journal(*station, 1));
    xbase::Table t = tickets();
    t.go_bottom();
    const std::string cono = std::to_string(t.integer("CONO"));
    if (c.printer_fails) {
      EXPECT_TRUE(printer.printed.empty());
    } else {
      EXPECT_EQ(printer.printed, std::vector<std::string>{"print\\SONG10 preview " + cono});
    }
    EXPECT_NE(status.text8_.indexOf(QString::fromUtf8(c.says)), -1) << status.text8_.toStdString();
    EXPECT_NE(status.text8_.indexOf(QString::fromStdString(cono)), -1);
    EXPECT_EQ(station->state.print_settings.송장인쇄, 1) << "the station's own mode is kept";
    EXPECT_TRUE(keld::plantlink::is_printed(*station, 1, 1));
    EXPECT_FALSE(keld::plantlink::recover_issue_journal(*station, 1));
    station->set_services({&dialogs, &status, &clock, nullptr});
  }
}

// The journal comes before the ticket row: when it cannot be written, no ticket appears and
// nothing is booked.
TEST_F(TicketIssue, NoTicketWithoutItsJournal) {
  queue(1, "1234");
  station->areas.close_all();
  std::filesystem::remove_all(plant / "imsi");
  { std::ofstream(plant / "imsi") << "not a folder"; }
  station = new_station();
  keld::load_step(*station);
  EXPECT_THROW(issue(1), std::exception);
  EXPECT_EQ(tickets().reccount(), 0u);
  xbase::Table y = schedule();
  y.go(1);
  EXPECT_EQ(y.integer("NUGE"), 0);
  EXPECT_TRUE(y.num("CH").is_zero());
  EXPECT_FALSE(keld::plantlink::is_printed(*station, 1, 1));
}

// While one station is inside an issue with its ticket number taken, another station cannot take
// a number; once the first has appended its ticket, the second gets the next one.
TEST_F(TicketIssue, StationInsideAnIssueKeepsItsNumberFromTheOther) {
  {
    xbase::Table& y = station->areas.at(10);
    y.append(xbase::Assignments{{"CODE", 2}, {"SAHO", "B"}, {"BCODE", bcode}, {"YE", 30}});
  }
  queue(1, "1111");
  keld::plantlink::write_slot(*station, 1, 2, {{"CODE", 2}, {"CNO", "2222"}, {"S_LUBE", 3}});
  station->areas.close_all();
  int paused[2], go[2];
  ASSERT_EQ(::pipe(paused), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto a = new_station();
    keld::load_step(*a);
    keld::plantlink::IssueOptions opt;
    opt.recount = false;
    opt.after_step = [&](IssueStep s) {
      if (s != IssueStep::JournalWritten) return;
      char c = 'p';
      (void)!::write(paused[1], &c, 1);
      (void)!::read(go[0], &c, 1);
    };
    const bool ok = keld::plantlink::issue_ticket(*a, 1, 1, opt) == IssueOutcome::Issued;
    ::_exit(ok ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(::read(paused[0], &c, 1), 1);

  // Station A has its number and has not appended yet.
  auto b = other_station();
  b->session.lock_tries = 3;
  keld::plantlink::IssueOptions opt;
  opt.recount = false;
  EXPECT_THROW(keld::plantlink::issue_ticket(*b, 1, 2, opt), std::exception);
  EXPECT_EQ(tickets().reccount(), 0u);

  c = 'g';
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  ASSERT_EQ(keld::plantlink::issue_ticket(*b, 1, 2, opt), IssueOutcome::Issued);
  xbase::Table t = tickets();
  ASSERT_EQ(t.reccount(), 2u);
  t.go(1);
  EXPECT_EQ(t.integer("CONO"), 1);
  EXPECT_EQ(t.trimmed("CNO"), "1111");
  t.go(2);
  EXPECT_EQ(t.integer("CONO"), 2);
  EXPECT_EQ(t.trimmed("CNO"), "2222");
  for (int fd : {paused[0], paused[1], go[0], go[1]}) ::close(fd);
}

// A load produced without a confirmation digit is still its unit's: free slots carry the digit
// from the plant's creation, after every free and, in older plants, from the next start; an issue
// never writes a blank BNO.
TEST_F(TicketIssue, LoadsNeverLoseTheirUnitDigit) {
  auto digits = [&](int unit) {
    xbase::Table q = open(unit == 1 ? "MADBF\\CH_IP1" : "MADBF\\CH_IP2");
    std::string out;
    for (q.go_top(); !q.eof(); q.skip()) out += q.trimmed("BNO").empty() ? "_" : q.trimmed("BNO");
    return out;
  };
  EXPECT_EQ(digits(1), "11111");
  EXPECT_EQ(digits(2), "22222");

  // An older plant whose slots hold a blank digit.
  for (int unit : {1, 2}) {
    for (int slot = 1; slot <= 5; ++slot) {
      keld::plantlink::write_slot(*station, unit, slot, {{"BNO", ""}});
    }
  }
  EXPECT_EQ(digits(1), "_____");
  station->areas.close_all();
  station = new_station();
  keld::load_step(*station);
  EXPECT_EQ(digits(1), "11111");
  EXPECT_EQ(digits(2), "22222");

  // Freed by a clear or by the shift.
  queue(1, "1234");
  keld::plantlink::write_slot(*station, 1, 2, {{"CODE", 1}, {"BNO", "3"}});
  keld::plantlink::write_slot(*station, 2, 3, {{"CODE", 1}, {"BNO", "4"}});
  keld::plantlink::clear_slot(*station, 2, 3);
  keld::plantlink::shift_out(*station, 1, 1);
  EXPECT_EQ(digits(1), "31111");
  EXPECT_EQ(digits(2), "22222");

  // A slot that lost its digit after the start still gives its unit's digit to the ticket.
  struct Case {
    int unit;
    const char* want;
  } cases[] = {{1, "1"}, {2, "2"}};
  for (const Case& c : cases) {
    keld::plantlink::write_slot(*station, c.unit, 4,
                                {{"CODE", 1}, {"CNO", "1234"}, {"S_LUBE", 6}, {"BNO", ""}});
    keld::plantlink::IssueOptions opt;
    opt.recount = false;
    ASSERT_EQ(keld::plantlink::issue_ticket(*station, c.unit, 4, opt), IssueOutcome::Issued);
    xbase::Table t = tickets();
    t.go_bottom();
    EXPECT_EQ(t.trimmed("BNO"), c.want) << "unit " << c.unit;
  }
}

// The extracts and buffers the layouts print from hold this ticket's data only: a ticket without
// a design key empties the design extract, and unit 2's buffer keeps the fields its issue does
// not write (plate, second-previous truck, admixture master fields).
TEST_F(TicketIssue, ExtractAndUnitTwoBufferHoldOnlyThisTicketsData) {
  queue(1, "1234");
  ASSERT_EQ(issue(1), IssueOutcome::Issued);
  const std::string extract = path_of("mdbf\\mde_data");
  {
    xbase::Table e = xbase::Table::open(session, extract);
    if (e.reccount() == 0) e.append({{"CODE", 1234}});  // as the previous ticket left it
    ASSERT_GE(e.reccount(), 1u);
  }
  station->areas.at(10).go(1);
  station->areas.at(10).replace("BCODE", "");
  queue(2, "5678");
  ASSERT_EQ(issue(2), IssueOutcome::Issued);
  {
    xbase::Table e = xbase::Table::open(session, extract);
    EXPECT_EQ(e.reccount(), 0u);
  }

  xbase::Table& buf2 = station->areas.at(17);
  buf2.go(1);
  if (buf2.eof()) buf2.append_blank();
  buf2.go(1);
  buf2.replace({{"CNO1", "plate"}, {"AIR", "9999"}, {"HONNAME", "kept"}, {"CNO", "0000"}});
  keld::plantlink::write_slot(*station, 2, 1, {{"CODE", 1}, {"CNO", "4321"}, {"S_LUBE", 3}});
  keld::plantlink::IssueOptions opt;
  opt.recount = false;
  ASSERT_EQ(keld::plantlink::issue_ticket(*station, 2, 1, opt), IssueOutcome::Issued);
  buf2.go(1);
  EXPECT_EQ(buf2.trimmed("CNO"), "4321");
  EXPECT_EQ(buf2.trimmed("CNO1"), "plate");
  EXPECT_EQ(buf2.trimmed("AIR"), "9999");
  EXPECT_EQ(buf2.trimmed("HONNAME"), "kept");
}

}  // namespace

namespace {
std::uint32_t stored_count(const std::filesystem::path& dbf) {
  const std::string b = keldtest::read_bytes(dbf);
  return std::uint32_t(std::uint8_t(b[4])) | std::uint32_t(std::uint8_t(b[5])) << 8 |
         std::uint32_t(std::uint8_t(b[6])) << 16 | std::uint32_t(std::uint8_t(b[7])) << 24;
}

// Killed between the ticket row and the file's header, the ticket file says one row less than it
// holds; after the recovery a reader that trusts the header sees the recovered ticket too.
TEST_F(TicketIssue, RecoveryBringsTheTicketFilesCountToItsRows) {
  queue(1, "1234");
  const std::filesystem::path so = tickets().path();
  const std::uint32_t before = tickets().reccount();
  in_child([&](keld::Station& child) {
    keld::plantlink::IssueOptions opt;
    opt.recount = false;
    opt.after_step = [&](IssueStep s) {
      if (s != IssueStep::TicketAppended) return;
      // The row is on disk; the header still holds the count before it.
      std::fstream f(so, std::ios::in | std::ios::out | std::ios::binary);
      const unsigned char old[4] = {std::uint8_t(before), std::uint8_t(before >> 8),
                                    std::uint8_t(before >> 16), std::uint8_t(before >> 24)};
      f.seekp(4);
      f.write(reinterpret_cast<const char*>(old), 4);
      f.close();
      ::raise(SIGKILL);
    };
    keld::plantlink::issue_ticket(child, 1, 1, opt);
  });
  ASSERT_EQ(stored_count(so), before);
  ASSERT_EQ(tickets().reccount(), before + 1);
  RecordingPrinter printer;
  station->set_services({&dialogs, &status, &clock, &printer});
  ASSERT_TRUE(keld::plantlink::recover_issue_journal(*station, 1));
  EXPECT_EQ(stored_count(so), before + 1);
  EXPECT_EQ(printer.printed.size(), 1u);
  station->set_services({&dialogs, &status, &clock, nullptr});
}

// Unit 2's off-line road: the issue takes its load out of the queue. Killed at any point, the
// next start leaves the ticket, its booking and the load's move each done once or not at all, the
// next load at the front, and a recovery that is itself killed before it removed the journal and
// then run again changes nothing more.
class QueuedIssueCrash : public TicketIssue {
 protected:
  // Slots 1-3 of unit 2 hold loads of schedule code 1 by trucks 2001, 2002 and 2003.
  void fill_queue() {
    for (int s = 1; s <= 5; ++s) keld::plantlink::clear_slot(*station, 2, s);
    for (int s = 1; s <= 3; ++s) {
      keld::plantlink::write_slot(*station, 2, s,
                                  {{"CODE", 1},
                                   {"CNO", "200" + std::to_string(s)},
                                   {"NAME", xbase::cp949("박기사")},
                                   {"TIME", "1000"},
                                   {"LUBE", 6},
                                   {"S_LUBE", 6},
                                   {"BNO", "2"}});
    }
  }
  std::vector<std::string> queue_rows() {
    xbase::Table q = open("MADBF\\CH_IP2");
    std::vector<std::string> rows;
    for (std::uint32_t r = 1; r <= 5; ++r) {
      q.go(r);
      rows.push_back(q.raw_record());
    }
    return rows;
  }
  std::vector<std::filesystem::path> journals() {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(plant / "imsi")) {
      const std::string n = e.path().filename().string();
      if (n.rfind("ISSUE2", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".JNL") {
        out.push_back(e.path());
      }
    }
    return out;
  }
  int tickets_of(const char* cno) {
    int n = 0;
    tickets().scan([&](const xbase::Table& r) { n += xbase::trim(r.text("CNO")) == cno; });
    return n;
  }
  static std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
};

TEST_F(QueuedIssueCrash, EveryKillPointLeavesTheLoadOutOfTheQueueOnce) {
  struct Case {
    int kill;        // the issue step after which the process dies; 0 before the issue
    int moved_rows;  // a kill inside the move: how many rows had moved up (0: not simulated)
    bool issued;
  } cases[] = {
      {0, 0, false},
      {int(IssueStep::JournalWritten), 0, false},
      {int(IssueStep::TicketAppended), 0, true},
      {int(IssueStep::ScheduleBooked), 0, true},
      {int(IssueStep::FlagSet), 0, true},
      {int(IssueStep::QueueShifted), 1, true},  // rows 1 moved, 2-5 still stand
      {int(IssueStep::QueueShifted), 2, true},
      {int(IssueStep::QueueShifted), 0, true},
      {int(IssueStep::MixLogged), 0, true},
      {int(IssueStep::BufferFilled), 0, true},
      {int(IssueStep::JournalRemoved), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("killed after step " + std::to_string(c.kill) + ", rows moved " +
                 std::to_string(c.moved_rows));
    fill_queue();
    const std::vector<std::string> before_rows = queue_rows();
    const std::uint32_t before = tickets().reccount();
    const int a_before = tickets_of("2001");
    xbase::Table y0 = schedule();
    y0.go(1);
    const xbase::Decimal ch_before = y0.num("CH"), nuge_before = y0.num("NUGE");
    y0.close();

    in_child([&](keld::Station& child) {
      child.state.unit_state.BP2_ON = 0;
      keld::plantlink::IssueOptions opt;
      opt.recount = false;
      opt.shift_out = true;
      opt.after_step = [&](IssueStep s) {
        if (int(s) == c.kill) ::raise(SIGKILL);
      };
      if (c.kill == 0) ::raise(SIGKILL);
      keld::plantlink::issue_ticket(child, 2, 1, opt);
    });
    if (c.moved_rows > 0) {
      // The move stopped inside: rows 1..m hold the rows below them, the rest as they were.
      xbase::Table q = open("MADBF\\CH_IP2");
      for (int r = 1; r <= 5; ++r) {
        q.go(std::uint32_t(r));
        q.write_raw_record(before_rows[std::size_t(r <= c.moved_rows ? r : r - 1)]);
      }
    }
    const std::vector<std::filesystem::path> left = journals();
    std::vector<std::string> kept;
    for (const auto& p : left) kept.push_back(read_all(p));

    keld::plantlink::recover_issue_journal(*station, 2);

    auto check = [&] {
      EXPECT_EQ(tickets().reccount(), before + (c.issued ? 1 : 0));
      EXPECT_EQ(tickets_of("2001"), a_before + (c.issued ? 1 : 0));
      xbase::Table y = schedule();
      y.go(1);
      const xbase::Decimal six = *xbase::Decimal::parse("6.00");
      EXPECT_EQ(y.num("CH"), c.issued ? ch_before + six : ch_before);
      EXPECT_EQ(y.num("NUGE"), c.issued ? nuge_before + xbase::Decimal::from_int(1) : nuge_before);
      const char* front[] = {"2001", "2002", "2003", ""};
      const int first = c.issued ? 1 : 0;
      for (int s = 1; s <= 4; ++s) {
        const keld::plantlink::Slot q = keld::plantlink::read_slot(*station, 2, s);
        const int at = first + s - 1;
        EXPECT_EQ(xbase::trim(q.cno), at < 3 ? front[at] : "") << "slot " << s;
        EXPECT_EQ(q.free(), at >= 3) << "slot " << s;
        EXPECT_FALSE(keld::plantlink::is_printed(*station, 2, s)) << "slot " << s;
      }
      EXPECT_TRUE(keld::plantlink::read_slot(*station, 2, 5).free());
      EXPECT_TRUE(journals().empty());
    };
    check();
    // The recovery killed before it removed the journal: the same journal, recovered again.
    const std::vector<std::string> after_rows = queue_rows();
    for (std::size_t i = 0; i < left.size(); ++i) {
      std::ofstream(left[i], std::ios::binary) << kept[i];
    }
    keld::plantlink::recover_issue_journal(*station, 2);
    EXPECT_EQ(queue_rows(), after_rows);
    check();
  }
}

// A journal written before issues took their load out of the queue recovers as before: booked
// once, the slot flagged, and the queue not moved.
TEST_F(QueuedIssueCrash, JournalOfTheFormerLayoutRecoversWithoutAMove) {
  fill_queue();
  const std::uint32_t before = tickets().reccount();
  in_child([&](keld::Station& child) {
    keld::plantlink::IssueOptions opt;
    opt.recount = false;
    opt.after_step = [&](IssueStep s) {
      if (s == IssueStep::TicketAppended) ::raise(SIGKILL);
    };
    keld::plantlink::issue_ticket(child, 2, 1, opt);
  });
  ASSERT_EQ(journals().size(), 1u);
  // The former layout: its own magic, no shift field and no queue rows.
  std::string text = read_all(journals()[0]);
  std::istringstream in(text);
  std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
  ASSERT_EQ(words.size(), 20u);
  ASSERT_EQ(words[9], "0");
  words[0] = "KELDJNL2";
  words.erase(words.begin() + 18);  // the queue rows
  words.erase(words.begin() + 9);   // the shift
  std::string old;
  for (const auto& w : words) old += (old.empty() ? "" : " ") + w;
  std::ofstream(journals()[0], std::ios::binary) << old << "\n";

  ASSERT_TRUE(keld::plantlink::recover_issue_journal(*station, 2));
  EXPECT_EQ(tickets().reccount(), before + 1);
  EXPECT_EQ(xbase::trim(keld::plantlink::read_slot(*station, 2, 1).cno), "2001");
  EXPECT_TRUE(keld::plantlink::is_printed(*station, 2, 1));
  EXPECT_TRUE(journals().empty());
}
}  // namespace

namespace {

// A dBase file as a reader finds it: its header whole and every row the header counts on disk.
bool whole_table(const std::filesystem::path& dbf) {
  const std::string b = keldtest::read_bytes(dbf);
  if (b.size() < 32) return false;
  const auto u16 = [&](int at) {
    return std::size_t(std::uint8_t(b[at])) | std::size_t(std::uint8_t(b[at + 1])) << 8;
  };
  const std::size_t count = std::size_t(std::uint8_t(b[4])) | std::size_t(std::uint8_t(b[5])) << 8 |
                            std::size_t(std::uint8_t(b[6])) << 16 |
                            std::size_t(std::uint8_t(b[7])) << 24;
  const std::size_t header = u16(8), record = u16(10);
  return header >= 33 && record >= 1 && b.size() >= header + count * record;
}

// The design extract the layouts print from is replaced at every issue. Another station reading
// it while a station issues ticket after ticket, and after that station is killed, always finds a
// whole table.
TEST_F(TicketIssue, TheDesignExtractIsNeverSeenTorn) {
  const std::filesystem::path extract = path_of("mdbf\\mde_data");
  queue(1, "1234");
  ASSERT_EQ(issue(1), IssueOutcome::Issued);
  ASSERT_TRUE(whole_table(extract));
  station->areas.close_all();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto child = new_station();
    keld::load_step(*child);
    keld::plantlink::IssueOptions opt;
    opt.recount = false;
    for (;;) {
      keld::plantlink::clear_slot(*child, 1, 1);
      keld::plantlink::write_slot(*child, 1, 1,
                                  {{"CODE", 1}, {"CNO", "1234"}, {"S_LUBE", 1}, {"BNO", "1"}});
      keld::plantlink::issue_ticket(*child, 1, 1, opt);
    }
  }
  const std::filesystem::path so = path_of(station->state.day_files.lcSJfname);
  const std::uint32_t before = stored_count(so);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int torn = 0, looks = 0;
  while (stored_count(so) < before + 40 && std::chrono::steady_clock::now() < until) {
    ++looks;
    if (!whole_table(extract)) ++torn;
  }
  ::kill(pid, SIGKILL);
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(whole_table(extract));
  EXPECT_EQ(torn, 0) << "of " << looks << " looks";
  station = new_station();
  keld::load_step(*station);
  EXPECT_GE(tickets().reccount(), before + 40);  // the other station did issue meanwhile
}

}  // namespace
