// Ticket actions killed at each of their writes, with another station issuing on the same orders
// before the killed one starts again: the dead station's change is completed once, on the rows
// as they stand, and never undoes the other station's bookings. A station starting while another
// is inside an action leaves that action's journal alone.
// ctest-label: e2e TicketActionCrash.*
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "console/schedule.h"
#include "core/journal.h"
#include "plantlink/return_reissue.h"
#include "records/ticket_actions.h"
#include "records/ticket_day_fixture.h"
#include "records/vehicle_status.h"

namespace {

namespace fs = std::filesystem;
using keld::records::ActionResult;

// The day's books as the tickets give them.
struct Books {
  std::map<long long, int> rows_with_code;  // every schedule row, deleted ones too
  std::vector<std::string> faults;
};

class TicketActionCrash;
using Body = std::function<void(keld::Station&, const std::function<void(int)>&)>;

struct Action {
  const char* what;
  // Run in the parent before the kill (a ticket deleted first for its restore...).
  std::function<void(TicketActionCrash&)> prepare;
  Body body;
  // Whether the action stands whole after the start (false: it must stand not at all).
  std::function<bool(TicketActionCrash&)> landed;
  bool may_not_land = false;  // the return re-issue: all or nothing
};

class TicketActionCrash : public keldtest::TicketDay {
 protected:

  // Runs `body` in a process of its own with a station over the plant and kills it at the
  // `kill`-th write it reports (1 is the first). True when it was killed there; false when it
  // ran to its end first.
  bool run_killed(const Body& body, int kill) {
    station->areas.close_all();
    const pid_t pid = ::fork();
    if (pid == 0) {
      auto child = new_station();
      child->set_services(keld::Services{&dialogs, &status, &clock, &printer});
      keld::load_step(*child);
      int n = 0;
      body(*child, [&](int) {
        if (++n == kill) ::raise(SIGKILL);
      });
      ::_exit(0);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    reopen();
    return WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
  }

  void reopen() {
    station->areas.close_all();
    station = new_station();
    station->set_services(keld::Services{&dialogs, &status, &clock, &printer});
    keld::load_step(*station);
  }

  // What a starting station does first.
  void start_again() {
    reopen();
    for (int unit : {1, 2}) keld::plantlink::recover_issue_journal(*station, unit);
    keld::records::recover_ticket_actions(*station);
    keld::plantlink::recover_return_reissue(*station);
  }

  // A real issue by a station of its own (not the one that died, not the one that recovers).
  void other_station_issues(int code, const char* cno, const char* m3) {
    auto other = new_station();
    other->set_services(keld::Services{&dialogs, &status, &clock, nullptr});
    keld::load_step(*other);
    keld::plantlink::clear_slot(*other, 1, 1);
    keld::plantlink::write_slot(*other, 1, 1,
                                {{"CODE", code},
                                 {"CNO", cno},
                                 {"NAME", xbase::cp949("기사")},
                                 {"TIME", "1000"},
                                 {"LUBE", *xbase::Decimal::parse(m3)},
                                 {"S_LUBE", *xbase::Decimal::parse(m3)},
                                 {"BNO", "1"}});
    keld::plantlink::IssueOptions opt;
    opt.recount = false;
    keld::plantlink::issue_ticket(*other, 1, 1, opt);
    keld::plantlink::clear_slot(*other, 1, 1);
  }

  // Every schedule row's CH, NUGE and JAN against its booked tickets; CONO unique; NUGE1 unique
  // among the tickets from record `issued_from` on (those issued after the kill).
  Books books(std::uint32_t issued_from) {
    Books b;
    xbase::Table& y = station->areas.at(10);
    xbase::Table& t = station->areas.at(4);
    xbase::DeletedGuard all(station->session, true);
    std::map<long long, std::pair<xbase::Decimal, long long>> sums;
    std::set<long long> conos;
    std::map<long long, std::set<long long>> nuge1;
    for (std::uint32_t n = 1; n <= t.reccount(); ++n) {
      t.go(n);
      const long long cono = t.integer("CONO");
      if (!conos.insert(cono).second) b.faults.push_back("CONO " + std::to_string(cono) + " twice");
      if (t.deleted() || !keld::records::booked(int(t.integer("CHEK")), t.text("CHEK_CONT"))) {
        continue;
      }
      const long long code = t.integer("CODE");
      sums[code].first += t.num("LUBE");
      sums[code].second += 1;
      if (n >= issued_from && !nuge1[code].insert(t.integer("NUGE1")).second) {
        b.faults.push_back("NUGE1 " + std::to_string(t.integer("NUGE1")) + " twice on order " +
                           std::to_string(code));
      }
    }
    std::set<long long> seen;
    for (std::uint32_t n = 1; n <= y.reccount(); ++n) {
      y.go(n);
      const long long code = y.integer("CODE");
      ++b.rows_with_code[code];
      if (y.deleted() || !seen.insert(code).second) continue;
      const auto& [ch, count] = sums[code];
      const std::string at = "order " + std::to_string(code) + ": ";
      if (y.num("CH") != ch) {
        b.faults.push_back(at + "CH " + y.num("CH").to_string(2) + " for tickets of " +
                           ch.to_string(2));
      }
      if (y.integer("NUGE") != count) {
        b.faults.push_back(at + "NUGE " + std::to_string(y.integer("NUGE")) + " for " +
                           std::to_string(count) + " tickets");
      }
      if (y.num("JAN") != y.num("YE") - y.num("CH")) b.faults.push_back(at + "JAN");
    }
    for (const auto& [code, n] : b.rows_with_code) {
      if (n != 1) b.faults.push_back(std::to_string(n) + " rows with CODE " + std::to_string(code));
    }
    return b;
  }

  std::vector<std::string> journals() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(plant / "imsi")) {
      const std::string n = e.path().filename().string();
      if (n.find(".JNL") != std::string::npos) out.push_back(n);
    }
    return out;
  }

  void kill_at_every_write(const std::vector<std::string>& names);
  std::vector<Action> all_actions();

  keld::records::TicketActions acts(keld::Station& st, const std::function<void(int)>& hit) {
    keld::records::TicketActionHooks h;
    h.recount = false;
    h.after_write = hit;
    return keld::records::TicketActions(st, h);
  }

  long long ticket_code(std::uint32_t n) {
    station->areas.at(4).go(n);
    return station->areas.at(4).integer("CODE");
  }
};


// The actions of ticket management and the vehicle windows, each with what it leaves once whole.
std::vector<Action> TicketActionCrash::all_actions() {
  auto self = this;
  auto buffer = [self](xbase::Assignments a) {
    ASSERT_EQ(self->actions().start_correction(2), ActionResult::Done);
    xbase::Table& buf = self->station->areas.at(18);
    buf.go(1);
    buf.replace(a);
  };
  return {
      {"delete", {},
       [self](keld::Station& st, auto hit) { self->acts(st, hit).remove(2, false); },
       [self](TicketActionCrash&) { return self->day_pair(2) == Pair{1, "삭제"}; }},
      {"restore", [self](TicketActionCrash&) { self->actions().remove(2); },
       [self](keld::Station& st, auto hit) { self->acts(st, hit).restore(2, false); },
       [self](TicketActionCrash&) { return self->day_pair(2) == Pair{0, ""}; }},
      {"write-back, new volume",
       [buffer](TicketActionCrash&) { buffer({{"LUBE", "5.00"}}); },
       [self](keld::Station& st, auto hit) { self->acts(st, hit).write_back(2, false); },
       [self](TicketActionCrash&) {
         self->station->areas.at(4).go(2);
         return self->station->areas.at(4).num("LUBE").to_string(2) == "5.00" && self->ticket_code(2) == 1;
       }},
      {"write-back to another order",
       [buffer](TicketActionCrash&) {
         buffer({{"CODE", 2}, {"SCODE", "100002"}, {"HCODE", "0002"}, {"BCODE", "1002"}});
       },
       [self](keld::Station& st, auto hit) { self->acts(st, hit).write_back(2, false); },
       [self](TicketActionCrash&) { return self->ticket_code(2) == 2; }},
      {"write-back to a new order",
       [buffer](TicketActionCrash&) { buffer({{"HCODE", "0009"}, {"LUBE", "5.00"}}); },
       [self](keld::Station& st, auto hit) { self->acts(st, hit).write_back(2, false); },
       [self](TicketActionCrash&) { return self->ticket_code(2) == 4; }},
      {"unit change", {},
       [self](keld::Station& st, auto hit) { self->acts(st, hit).change_unit(2, false); },
       [self](TicketActionCrash&) { return self->day_pair(2) == Pair{4, "호기"}; }},
      {"탕수 mark", {},
       [self](keld::Station& st, auto hit) { self->acts(st, hit).mark_tangsu(2, false); },
       [self](TicketActionCrash&) { return self->day_pair(2) == Pair{6, "탕수"}; }},
      {"탕수 toggle", {},
       [self](keld::Station& st, auto hit) { self->acts(st, hit).toggle_tangsu(2, false); },
       [self](TicketActionCrash&) { return self->day_pair(2) == Pair{5, "탕수"}; }},
      {"move all",
       {},
       [](keld::Station& st, auto hit) {
         keld::records::TicketActionHooks h;
         h.after_write = hit;
         keld::records::CarDisp w(st, h);
         xbase::Table& y = st.areas.at(10);
         y.go(1);
         w.build_full();
         w.move_all(QString::fromUtf8(" 2"));
       },
       [self](TicketActionCrash&) {
         for (std::uint32_t n = 1; n <= 4; ++n) {
           if (self->ticket_code(n) != 2) return false;
         }
         return true;
       }},
      {"return re-issue",
       {},
       [](keld::Station& st, auto hit) {
         keld::records::TicketActions(st, {{}, {}, false}).refill_copy();
         st.areas.at(13).go(2);
         keld::plantlink::ReturnOptions o;
         o.recount = false;
         o.after_step = hit;
         keld::plantlink::return_reissue(st, {"3", "-", "1"}, o);
       },
       [self](TicketActionCrash&) { return self->day_pair(2) == Pair{5, "회차"}; }, true},
  };
}

void TicketActionCrash::kill_at_every_write(const std::vector<std::string>& names) {
  int rounds = 0, landed = 0;
  for (const Action& a : all_actions()) {
    if (std::find(names.begin(), names.end(), a.what) == names.end()) continue;
    for (bool others : {true, false}) {
      for (int kill = 1;; ++kill) {
        SCOPED_TRACE(std::string(a.what) + (others ? ", others issue" : "") + ", killed at write " +
                     std::to_string(kill));
        new_day("k" + std::to_string(rounds++));
        if (a.prepare) a.prepare(*this);
        if (HasFatalFailure()) return;
        const bool killed = run_killed(a.body, kill);
        const std::uint32_t issued_from = station->areas.at(4).reccount() + 1;
        if (others) {
          other_station_issues(1, "0201", "2.50");
          other_station_issues(1, "0202", "3.00");
          other_station_issues(2, "0203", "4.00");
          other_station_issues(3, "0204", "1.50");
          other_station_issues(4, "0205", "2.00");  // the order a write-back makes, once it is
        }
        start_again();
        const Books b = books(issued_from);
        for (const std::string& f : b.faults) ADD_FAILURE() << f;
        if (a.landed(*this)) {
          ++landed;
        } else if (a.may_not_land) {
          EXPECT_EQ(day_pair(2), (Pair{0, ""}));
        } else {
          ADD_FAILURE() << "the action did not land";
        }
        EXPECT_EQ(journals(), std::vector<std::string>{});
        // A second start finds nothing more to do.
        start_again();
        EXPECT_EQ(books(issued_from).faults, b.faults);
        if (HasFailure() || !killed) break;
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(landed, rounds / 2);
}


// Each action killed at each of its writes and after the last (the journal removed), once with
// another station issuing on the same orders before the start and once without.
TEST_F(TicketActionCrash, DeleteAndRestore) { kill_at_every_write({"delete", "restore"}); }
TEST_F(TicketActionCrash, CorrectedIssueWriteBacks) {
  kill_at_every_write(
      {"write-back, new volume", "write-back to another order", "write-back to a new order"});
}
TEST_F(TicketActionCrash, UnitChangeAndTangsu) {
  kill_at_every_write({"unit change", "탕수 mark", "탕수 toggle"});
}
TEST_F(TicketActionCrash, MoveAllAndReturnReissue) {
  kill_at_every_write({"move all", "return re-issue"});
}

// A journal written, then the schedule row's number changed by someone who did not look at the
// journal: its booking is never written onto what is now another order.
TEST_F(TicketActionCrash, AReplayNeverWritesARowWhoseCodeChanged) {
  ASSERT_TRUE(run_killed(
      [this](keld::Station& st, auto hit) { acts(st, hit).remove(2, false); }, 1));
  {
    xbase::Table y = open(station->state.day_files.lcYJfname);
    y.go(1);
    ASSERT_EQ(y.integer("CODE"), 1);
    y.replace("CODE", 7);
  }
  const std::string ch = row(7).ch;
  start_again();
  EXPECT_EQ(row(7).ch, ch);
  EXPECT_EQ(row(7).nuge, 4);
  EXPECT_EQ(day_pair(2), (Pair{1, "삭제"}));
  EXPECT_EQ(journals(), std::vector<std::string>{});
}

// Another station's change was taken whole by a station about to book on the row, before the
// dead one started again; the start then finds nothing left of it.
TEST_F(TicketActionCrash, ABookingOnTheRowCompletesTheDeadChangeFirst) {
  ASSERT_TRUE(run_killed(
      [this](keld::Station& st, auto hit) { acts(st, hit).remove(2, false); }, 2));
  EXPECT_EQ(journals().size(), 1u);
  other_station_issues(1, "0201", "2.50");
  reopen();
  EXPECT_EQ(day_pair(2), (Pair{1, "삭제"}));
  EXPECT_EQ(row(1).ch, "20.50");
  EXPECT_EQ(row(1).nuge, 4);
  // What is left of it (its ticket part, judged done from the ticket) goes at the start.
  start_again();
  EXPECT_EQ(journals(), std::vector<std::string>{});
  EXPECT_EQ(row(1).ch, "20.50");
}

// The clerk types the order's shipped figure while a dead station's delete is pending on the row:
// the delete lands first, so the typed figure stays after the start.
TEST_F(TicketActionCrash, ATypedShippedFigureIsTheLastWordOverAPendingChange) {
  ASSERT_TRUE(run_killed(
      [this](keld::Station& st, auto hit) { acts(st, hit).remove(2, false); }, 2));
  ASSERT_TRUE(keld::console::write_schedule_cell(*station, 1, keld::console::col::kShipped,
                                                 "10.00"));
  ASSERT_TRUE(
      keld::console::write_schedule_cell(*station, 1, keld::console::col::kTrucks, "2"));
  start_again();
  EXPECT_EQ(row(1).ch, "10.00");
  EXPECT_EQ(row(1).jan, "20.00");
  EXPECT_EQ(row(1).nuge, 2);
  EXPECT_EQ(day_pair(2), (Pair{1, "삭제"}));
  EXPECT_EQ(journals(), std::vector<std::string>{});
}

// A station that starts while another is inside an action (its journal written, its writes not
// yet made) leaves that journal, the ticket and the row as they are; the action then ends whole.
TEST_F(TicketActionCrash, AStartLeavesALiveStationsJournalAlone) {
  struct Case {
    const char* what;
    std::function<void(keld::Station&, const std::function<void(int)>&)> body;
  } cases[] = {
      {"delete", [this](keld::Station& st, auto hit) { acts(st, hit).remove(2, false); }},
      {"return re-issue",
       [](keld::Station& st, auto hit) {
         keld::records::TicketActions(st, {{}, {}, false}).refill_copy();
         st.areas.at(13).go(2);
         keld::plantlink::ReturnOptions o;
         o.recount = false;
         o.after_step = hit;
         keld::plantlink::return_reissue(st, {"3", "-", "1"}, o);
       }},
      {"issue",
       [](keld::Station& st, auto hit) {
         keld::plantlink::write_slot(st, 1, 1,
                                     {{"CODE", 1}, {"CNO", "0301"}, {"S_LUBE", 6}, {"BNO", "1"}});
         keld::plantlink::IssueOptions o;
         o.recount = false;
         o.after_step = [hit](keld::plantlink::IssueStep s) { hit(int(s)); };
         keld::plantlink::issue_ticket(st, 1, 1, o);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    new_day("live" + std::to_string(n++));
    station->areas.close_all();
    int paused[2], go[2];
    ASSERT_EQ(::pipe(paused), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      auto child = new_station();
      child->set_services(keld::Services{&dialogs, &status, &clock, nullptr});
      keld::load_step(*child);
      bool first = true;
      c.body(*child, [&](int) {
        if (!first) return;
        first = false;
        char ch = 'p';
        (void)!::write(paused[1], &ch, 1);
        (void)!::read(go[0], &ch, 1);
      });
      ::_exit(0);
    }
    char ch = 0;
    ASSERT_EQ(::read(paused[0], &ch, 1), 1);
    std::map<std::string, std::string> held;
    for (const std::string& j : journals()) {
      held[j] = keldtest::read_bytes(plant / "imsi" / j);
      EXPECT_TRUE(keld::journal_held(plant / "imsi" / j)) << j;
    }
    EXPECT_EQ(held.size(), 1u);
    // The day's tickets and schedule (the start resets its own working copies).
    auto day_files = [&] {
      std::map<std::string, std::string> out;
      for (const std::string& f : {station->state.day_files.lcSJfname,
                                   station->state.day_files.lcYJfname}) {
        out[f] = keldtest::read_bytes(station->resolve_table(f));
      }
      return out;
    };
    reopen();
    const auto before = day_files();

    // Another station starts meanwhile.
    station->session.lock_tries = 3;
    EXPECT_FALSE(keld::plantlink::recover_issue_journal(*station, 1));
    EXPECT_FALSE(keld::records::recover_ticket_actions(*station));
    EXPECT_FALSE(keld::plantlink::recover_return_reissue(*station));
    for (const auto& [j, bytes] : held) {
      EXPECT_EQ(keldtest::read_bytes(plant / "imsi" / j), bytes) << j;
    }
    EXPECT_EQ(day_files(), before);
    station->areas.close_all();

    ch = 'g';
    ASSERT_EQ(::write(go[1], &ch, 1), 1);
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    for (int fd : {paused[0], paused[1], go[0], go[1]}) ::close(fd);
    reopen();
    EXPECT_EQ(journals(), std::vector<std::string>{});
    for (const std::string& f : books(1).faults) ADD_FAILURE() << f;
  }
}

// Deletes and restores in ticket management while another process issues on the same order: the
// row's CH and NUGE stay what its live tickets give.
TEST_F(TicketActionCrash, DeletesWhileAnotherProcessIssuesOnTheOrderKeepTheBooks) {
  station->areas.close_all();
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto other = new_station();
    keld::load_step(*other);
    for (int i = 0; i < 15; ++i) {
      keld::plantlink::clear_slot(*other, 1, 1);
      keld::plantlink::write_slot(*other, 1, 1,
                                  {{"CODE", 1}, {"CNO", "0401"}, {"S_LUBE", 1}, {"BNO", "1"}});
      keld::plantlink::IssueOptions o;
      o.recount = false;
      if (keld::plantlink::issue_ticket(*other, 1, 1, o) !=
          keld::plantlink::IssueOutcome::Issued) {
        ::_exit(1);
      }
    }
    ::_exit(0);
  }
  reopen();
  auto a = keld::records::TicketActions(*station, {{}, {}, false});
  for (int round = 0; round < 5; ++round) {
    for (std::uint32_t n = 1; n <= 4; ++n) EXPECT_EQ(a.remove(n, false), ActionResult::Done);
    for (std::uint32_t n = 1; n <= 4; ++n) EXPECT_EQ(a.restore(n, false), ActionResult::Done);
  }
  for (std::uint32_t n = 1; n <= 2; ++n) EXPECT_EQ(a.remove(n, false), ActionResult::Done);
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  reopen();
  // Running numbers may repeat here by the rule itself (a delete lowers NUGE): not looked at.
  for (const std::string& f : books(UINT32_MAX).faults) ADD_FAILURE() << f;
  EXPECT_EQ(row(1).nuge, 2 + 15);
}

}  // namespace
