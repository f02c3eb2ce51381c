// The schedule's record rules without a grid: numbering (deleted rows included, unique across
// stations, 99 at most), delete and restore, moves and complete, look-ups on the masters, the
// remaining volume, the cell rules and the colours.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/schedule_helpers.h"
#include "common/station_fixture.h"
#include "console/schedule.h"
#include "core/areas.h"
#include "core/console_interface.h"
#include "core/picker_interface.h"
#include "core/station.h"
#include "data/layouts.h"
#include "data/load_step.h"
#include "plantlink/queues.h"
#include "xbase/codepage.h"
#include "xbase/decimal.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

using keld::PickerKind;
using keld::console::CellEvent;
using keld::console::MoveResult;
using xbase::Decimal;
using xbase::Table;
namespace col = keld::console::col;

// The text must be a well-formed decimal literal, because the parse result is dereferenced without
// a check.
Decimal m3(const char* text) { return *Decimal::parse(text); }
// Test literals are UTF-8 in the source while the tables hold code page 949 bytes. Text goes in
// through k() and comes back through xbase::utf8() before it is compared.
std::string k(const char* utf8) { return xbase::cp949(utf8); }

// A snapshot of the picker protocol taken when a picker opens. The strings are copied, so what a
// test reads here stays as it was at that moment even if the station's protocol fields change
// afterwards.
struct Opened {
  PickerKind kind;
  int head;
  std::string look;
  std::string form;
  bool editing;
  static Opened of(PickerKind kind, const keld::PickerProtocol& p) {
    return {kind, p.HEAD, p.LOOK_CODE, p.FORM_chk, p.isEditing};
  }
};
using FakePickers = keldtest::RecordingPickers<Opened>;

// Stands in for the main screen. It counts only the requests to recount the schedule, and tests
// set recounts to 0 just before the action they measure. key_chk answers 1 for any input.
class CountingConsole : public keld::ConsoleInterface {
 public:
  void tot_yejung() override { ++recounts; }
  void data_send(int) override {}
  int key_chk(std::string_view, int) override { return 1; }
  int recounts = 0;
};

// A row of the day's schedule: its code, remaining volume and deletion mark are what the
// numbering, moves and complete look at.
struct Row {
  int code;
  // Decimal text that goes straight into JAN. It is not derived from YE and CH, so a test can
  // store a remainder that disagrees with the volumes.
  const char* jan = "0";
  bool marked = false;
};

// Fixture with one station, a recording picker opener and a counting console. Tests fill the day
// through rows(), point recpos() at the row to act on, call a schedule function and compare
// order(), the dialogs, the status text and the pickers opened.
class Schedule : public keldtest::StationTest {
 protected:
  // YYEJUNG "Y" together with work 0 is the combination under which a new row is accepted, so
  // tests of a refusal have to change one of them. The dialogs are cleared last, so a test starts
  // with an empty list.
  Schedule() : pickers(*station) {
    keld::load_step(*station);
    station->set_console(&console);
    station->state.station_config.YYEJUNG = "Y";
    station->state.work = 0;
    dialogs.shown.clear();
  }
  // The station belongs to the base class and outlives this fixture's members. The pointer is
  // dropped while the console still exists, so the station cannot call a destroyed object during
  // its own teardown.
  ~Schedule() override { station->set_console(nullptr); }

  // Fetched anew on each call, because rows() closes and reopens the area. A reference kept across
  // rows() must not be relied on.
  Table& yejung() { return station->areas.at(keld::area::kSchedule); }
  // The current schedule row as a record number counted from 1. rows() sets it to 0 for an empty
  // day.
  std::uint32_t& recpos() { return station->state.picker_protocol.RECPOS; }

  // Replaces the day's schedule (the load step's seed row included) by these rows.
  void rows(const std::vector<Row>& list) {
    // The path is copied before the area closes, since the table that knows it goes away with the
    // area. The new file is then created at the same place, with no handle of this station open on
    // it, and opened again under the same area number.
    const std::string path = yejung().path();
    station->areas.close(keld::area::kSchedule);
    Table::create(path, keld::data::yejung_layout());
    station->areas.open(keld::area::kSchedule, path, "KELD_YEJUNG");
    for (const Row& r : list) {
      // The mark is set right after the append, while the new row is still the current one. Record
      // numbers therefore follow the list: its first entry is record 1, whether deleted or not.
      yejung().append({{"CODE", r.code}, {"JAN", m3(r.jan)}});
      if (r.marked) yejung().delete_();
    }
    recpos() = list.empty() ? 0 : 1;
  }

  // The codes in record order, separated by blanks, with a star after each deleted row. "1 2* 3"
  // means that the second record is deleted and still in its place.
  std::string order() { return keldtest::physical_order(yejung()); }

  // Moves the table's record pointer and returns the table itself, not a copy of the row. A later
  // row() call therefore moves what an earlier returned reference reads, so values from two rows
  // must be taken one after the other.
  Table& row(std::uint32_t n) {
    yejung().go(n);
    return yejung();
  }

  FakePickers pickers;
  CountingConsole console;
};

// ------------------------------------------------------------------ numbering

TEST_F(Schedule, NewCodeIsHighestOfTheDayDeletedRowsIncludedPlusOne) {
  struct Case {
    const char* name;
    std::vector<Row> before;
    int expected;  // 0: refused
  };
  // Deleted rows 5 and 2 still give 6, so a restored row cannot meet a new one with its code. With
  // 7, 3, 1 the answer is 8, which shows that the highest code counts and not the last record's. A
  // deleted 99 blocks the day even though 13 is free: gaps are not filled.
  const Case cases[] = {
      {"empty day", {}, 1},
      {"in order", {{1}, {2}, {3}}, 4},
      {"highest deleted", {{1}, {2}, {3, "0", true}}, 4},
      {"only deleted rows", {{5, "0", true}, {2, "0", true}}, 6},
      {"out of physical order", {{7}, {3}, {1}}, 8},
      {"last free number", {{98}}, 99},
      {"field full", {{12}, {99, "0", true}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rows(c.before);
    dialogs.shown.clear();
    // Switched on before each call so that the check below proves the append itself switches it
    // off, on the refused path as well as on the accepted one.
    station->session.set_show_deleted(true);  // as in the restore mode
    const std::uint32_t recno = keld::console::append_schedule_row(*station);
    EXPECT_FALSE(station->session.show_deleted());
    if (c.expected == 0) {
      // A refusal returns record number 0, leaves the file at its old length and shows exactly one
      // dialog. Only the start of its text is compared.
      EXPECT_EQ(recno, 0u);
      EXPECT_EQ(yejung().reccount(), c.before.size());
      ASSERT_EQ(dialogs.shown.size(), 1);
      EXPECT_TRUE(dialogs.shown[0].startsWith("예정 입력 확인|"));
      continue;
    }
    // The new row goes to the physical end, so its record number is the old count plus one,
    // deleted rows included. For the two deleted rows 5 and 2 that is record 3 with code 6.
    EXPECT_EQ(recno, c.before.size() + 1);
    EXPECT_EQ(recpos(), recno);
    EXPECT_EQ(row(recno).integer("CODE"), c.expected);
    EXPECT_FALSE(row(recno).deleted());
    EXPECT_TRUE(dialogs.shown.isEmpty());
  }
}

TEST_F(Schedule, NewRowNeedsTheStationsPermissionAndTheEditMode) {
  struct Case {
    const char* yyejung;
    int work;
    keld::console::NewRowResult result;
    const char* message;  // "" none
  };
  // The last case fails both conditions and expects NotAllowed, so the permission is checked
  // before the edit mode. An empty YYEJUNG refuses just as "N" does. NotEditing is silent, while
  // NotAllowed shows a dialog.
  const Case cases[] = {
      {"Y", 0, keld::console::NewRowResult::Added, ""},
      {"Y", 1, keld::console::NewRowResult::NotEditing, ""},
      {"N", 0, keld::console::NewRowResult::NotAllowed,
       "예정 입력 확인|예정 입력은 영업부에서......"},
      {"", 1, keld::console::NewRowResult::NotAllowed,
       "예정 입력 확인|예정 입력은 영업부에서......"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.yyejung) + "/" + std::to_string(c.work));
    rows({{1}});
    dialogs.shown.clear();
    pickers.opened.clear();
    station->state.station_config.YYEJUNG = c.yyejung;
    station->state.work = c.work;
    EXPECT_EQ(keld::console::new_schedule_row(*station, &pickers), c.result);
    const bool added = c.result == keld::console::NewRowResult::Added;
    EXPECT_EQ(yejung().reccount(), added ? 2u : 1u);
    EXPECT_EQ(dialogs.shown.join(""), QString(c.message));
    // An accepted row leads straight to the choice of its customer: one picker opens with no
    // search text and HEAD 0, and the new record 2 is already current, so the choice has a row to
    // go to.
    if (added) {
      ASSERT_EQ(pickers.opened.size(), 1u);
      const Opened& o = pickers.opened[0];
      EXPECT_EQ(o.kind, PickerKind::Customer);
      EXPECT_EQ(o.head, 0);
      EXPECT_EQ(o.look, "");
      EXPECT_EQ(o.form, "tarvo");
      EXPECT_FALSE(o.editing);
      EXPECT_EQ(recpos(), 2u);
    } else {
      EXPECT_TRUE(pickers.opened.empty());
    }
  }
}

// Two runs of the program on one plant folder adding rows at the same moment.
TEST_F(Schedule, TwoProcessesAddingAtOnceNeverShareACode) {
  // One row with code 1 is there beforehand, and each child adds 40. If numbering holds, the file
  // ends with 81 rows carrying the codes 1 to 81.
  rows({{1}});
  const std::string path = yejung().path();
  constexpr int kEach = 40;
  // The pipe is a starting gate. Both children block in read() until the parent closes the write
  // end, which gives them end of file together. Each child must first close its own copy of the
  // write end, or its read would never return.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      if (::read(go[0], &c, 1) != 0) ::_exit(4);  // starts when the parent closes the pipe
      // The exit code tells the parent what happened: 0 for success, 2 for a refused append, 3 for
      // an exception and 4 for a read that did not end as expected. The child leaves through
      // _exit, so it neither runs the parent's copied fixture teardown nor goes on with the
      // remaining tests.
      int rc = 0;
      try {
        // The child builds its own station and opens the schedule by path. It then works through a
        // handle of its own rather than one inherited across the fork, as a separately started
        // program would.
        auto other = new_station();
        other->areas.open(keld::area::kSchedule, path, "KELD_YEJUNG");
        for (int i = 0; i < kEach; ++i) {
          if (keld::console::append_schedule_row(*other) == 0) rc = 2;
        }
      } catch (...) {
        rc = 3;
      }
      ::_exit(rc);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  // Both children are reaped before the file is read, so the count below sees their finished work.
  // WIFEXITED is asserted first because the exit status means nothing for a child ended by a
  // signal.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  Table y = Table::open(session, path);
  ASSERT_EQ(y.reccount(), 1u + 2 * kEach);
  std::set<long long> codes;
  for (std::uint32_t n = 1; n <= y.reccount(); ++n) {
    y.go(n);
    codes.insert(y.integer("CODE"));
  }
  // The set drops repeats, so equal sizes mean that no code occurs twice. With 81 different codes,
  // a lowest of 1 and a highest of 81, there can be no gap either.
  EXPECT_EQ(codes.size(), y.reccount());
  EXPECT_EQ(*codes.begin(), 1);
  EXPECT_EQ(*codes.rbegin(), 1 + 2 * kEach);
}

// ------------------------------------------------------------------ delete and restore

TEST_F(Schedule, DeleteRefusesAShippedRowAndAsksForTheOthers) {
  struct Case {
    const char* ch;
    bool answer;
    bool deleted;
    const char* shown;
  };
  // In the first case the answer is set to yes, yet the row stays: a shipped volume as small as
  // 0.01 brings the notice instead of the question. The two others show the question, and only the
  // answer decides.
  const Case cases[] = {
      {"0.01", true, false, "|출하량이 있는 것은 삭제가 안됩니다."},
      {"0", false, false, "아니오 예|삭제 하시겠습니까?"},
      {"0", true, true, "아니오 예|삭제 하시겠습니까?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ch) + (c.answer ? " yes" : " no"));
    rows({{1}, {2}, {3}});
    row(2).replace("CH", m3(c.ch));
    recpos() = 2;
    dialogs.shown.clear();
    dialogs.answer = c.answer;
    console.recounts = 0;
    station->session.set_show_deleted(true);
    EXPECT_EQ(keld::console::delete_schedule_row(*station), c.deleted);
    EXPECT_EQ(dialogs.shown.join(""), QString(c.shown));
    EXPECT_EQ(row(2).deleted(), c.deleted);
    EXPECT_EQ(console.recounts, c.deleted ? 1 : 0);
    // After a delete the row before it becomes current, here 1 instead of 2, the deleted rows are
    // hidden and the console recounts once. A refused delete leaves the current row alone.
    if (c.deleted) {
      EXPECT_FALSE(station->session.show_deleted());
      EXPECT_EQ(recpos(), 1u);
    } else {
      EXPECT_EQ(recpos(), 2u);
    }
  }
}

TEST_F(Schedule, RestoreModeMarkRestoresDeletedRowsAndGuardsShippedOnes) {
  rows({{1, "0", true}, {2}, {3}});
  row(3).replace("CH", m3("6"));
  // Entering the mode makes deleted rows visible, which lets the marks below be toggled in both
  // directions.
  keld::console::set_schedule_restore_mode(*station, true);
  EXPECT_TRUE(station->session.show_deleted());
  EXPECT_EQ(recpos(), 1u);  // the deleted first row is shown and current

  // The toggle works both ways: record 1 is deleted and comes back, record 2 is live and gets the
  // mark. Record 3 has a shipped volume of 6, so it is refused with the same notice as an ordinary
  // delete.
  EXPECT_TRUE(keld::console::toggle_schedule_mark(*station, 1));
  EXPECT_TRUE(keld::console::toggle_schedule_mark(*station, 2));
  EXPECT_FALSE(keld::console::toggle_schedule_mark(*station, 3));
  EXPECT_EQ(order(), "1 2* 3");
  EXPECT_EQ(dialogs.shown.join(""), "|출하량이 있는 것은 삭제가 안됩니다.");

  // Reset here so that only the recount made on leaving the mode is measured, not anything the
  // toggles did.
  console.recounts = 0;
  keld::console::set_schedule_restore_mode(*station, false);
  EXPECT_FALSE(station->session.show_deleted());
  EXPECT_EQ(console.recounts, 1);
  EXPECT_EQ(status.text8_, "예정 복구 작업이 끝났습니다.");
}

TEST_F(Schedule, ARowWithAQueuedLoadIsNeitherDeletedNorRenumbered) {
  namespace pl = keld::plantlink;
  // Clears the waiting slots of both units. Without it the load written in one round would still
  // be queued in the next and would be reported under the wrong unit and slot.
  auto empty_queues = [&] {
    for (int unit : {1, 2}) {
      for (int slot = 1; slot <= pl::kQueueRows; ++slot) pl::clear_slot(*station, unit, slot);
    }
  };
  struct Case {
    int unit, slot;
  };
  for (const Case c : {Case{1, 1}, Case{1, 3}, Case{2, 2}, Case{2, 5}}) {
    SCOPED_TRACE(std::to_string(c.unit) + "/" + std::to_string(c.slot));
    rows({{1}, {2}, {3}});
    empty_queues();
    // The queue refers to a schedule row by its CODE, not by its record number. The slot gets code
    // 2, which here is also the code of record 2.
    pl::write_slot(*station, c.unit, c.slot, {{"CODE", 2}});
    const QString where = QString::number(c.unit) + " 호기 " + QString::number(c.slot) +
                          " 번에 출하 대기 중인 예정은 ";
    dialogs.shown.clear();
    recpos() = 2;
    EXPECT_FALSE(keld::console::delete_schedule_row(*station));
    keld::console::set_schedule_restore_mode(*station, true);
    EXPECT_FALSE(keld::console::toggle_schedule_mark(*station, 2));
    keld::console::set_schedule_restore_mode(*station, false);
    // Set again because the renumbering acts on the current row, wherever the mode switches above
    // have left it.
    recpos() = 2;
    EXPECT_FALSE(keld::console::renumber_schedule_row(*station, 7));
    EXPECT_EQ(order(), "1 2 3");
    // One message for each refused call: the delete and the mark share a text, the renumbering has
    // its own. All three name the unit and the slot that hold the load.
    EXPECT_EQ(dialogs.shown, QStringList({"|" + where + "삭제가 안됩니다.",
                                          "|" + where + "삭제가 안됩니다.",
                                          "|" + where + "번호를 바꿀 수 없습니다."}));
    // Another row's delete is not held up by it.
    recpos() = 3;
    EXPECT_TRUE(keld::console::delete_schedule_row(*station));
  }
  // The return slot keeps the last re-issue's code: no load of the row waits there.
  rows({{1}, {2}});
  empty_queues();
  // Area 1 is filled up with blank rows until record kReturnSlot exists, because write_slot is
  // about to address that slot.
  Table& q1 = station->areas.at(1);
  while (q1.reccount() < std::uint32_t(pl::kReturnSlot)) q1.append_blank();
  pl::write_slot(*station, 1, pl::kReturnSlot, {{"CODE", 2}});
  recpos() = 2;
  EXPECT_TRUE(keld::console::delete_schedule_row(*station));
  EXPECT_EQ(order(), "1 2*");
}

// ------------------------------------------------------------------ moves

TEST_F(Schedule, MovesShiftTheRowsBetweenWithTheirMarks) {
  enum Op { Down, Up };
  struct Case {
    const char* name;
    std::vector<Row> before;
    std::uint32_t current;
    Op op;
    MoveResult result;
    const char* after;
    std::uint32_t recpos;
  };
  // A move goes all the way, not by one place. Moving record 2 of "1 2 3 4" down gives "1 3 4 2",
  // and the current row follows it to 4. A move up puts the row first. The rows passed over shift
  // by one and keep their marks, while the moved row itself comes out undeleted.
  const Case cases[] = {
      {"down from the middle", {{1}, {2}, {3}, {4}}, 2, Down, MoveResult::Moved, "1 3 4 2", 4},
      {"down on the last row", {{1}, {2}, {3}}, 3, Down, MoveResult::Unchanged, "1 2 3", 3},
      {"up from the middle", {{1}, {2}, {3}, {4}}, 3, Up, MoveResult::Moved, "3 1 2 4", 1},
      {"up on the first row", {{1}, {2}, {3}}, 1, Up, MoveResult::Unchanged, "1 2 3", 1},
      {"marks travel with rows",
       {{1}, {2, "0", true}, {3}},
       1,
       Down,
       MoveResult::Moved,
       "2* 3 1",
       3},
      {"a deleted row moved down is live",
       {{1}, {2, "0", true}, {3}},
       2,
       Down,
       MoveResult::Moved,
       "1 3 2",
       3},
      {"a deleted row moved up is live",
       {{1}, {2}, {3, "0", true}},
       3,
       Up,
       MoveResult::Moved,
       "3 1 2",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rows(c.before);
    recpos() = c.current;
    // Set before each move, including those that change nothing, so the last check covers the
    // Unchanged result as well.
    station->session.set_show_deleted(true);
    const MoveResult r = c.op == Down ? keld::console::move_schedule_down(*station)
                                      : keld::console::move_schedule_up(*station);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(order(), c.after);
    EXPECT_EQ(recpos(), c.recpos);
    EXPECT_FALSE(station->session.show_deleted());
  }
}

TEST_F(Schedule, MovedRowKeepsEveryField) {
  rows({{1}, {2}});
  row(1).replace({{"SAHO", k("대한건설")}, {"YE", m3("12.5")}, {"REMK", k("오후 2시")}});
  // The whole record is compared byte by byte, so a field left out of the move would show up even
  // though the test does not name it. The row is live, hence its deletion mark is the same before
  // and after.
  const std::string moved = row(1).raw_record();
  recpos() = 1;
  ASSERT_EQ(keld::console::move_schedule_down(*station), MoveResult::Moved);
  EXPECT_EQ(row(2).raw_record(), moved);
}

TEST_F(Schedule, MovesAndCompleteWaitWhileAPanelMessageIsHandled) {
  // Either flag alone must block, so each is raised by itself and lowered again before the next
  // round.
  for (bool* busy : {&station->state.unit_state.pbSangSan, &station->state.unit_state.pbSangSan2}) {
    // The rows are chosen so that waiting makes a difference: record 1 could move down, and two
    // rows stand at 0 for the complete. Moving up from record 1 would otherwise be Unchanged, so
    // Busy there shows that the flag is checked before the position.
    rows({{1}, {2, "5"}, {3}});
    recpos() = 1;
    *busy = true;
    status.text8_.clear();
    EXPECT_EQ(keld::console::move_schedule_down(*station), MoveResult::Busy);
    EXPECT_EQ(keld::console::move_schedule_up(*station), MoveResult::Busy);
    EXPECT_EQ(keld::console::complete_schedule(*station), MoveResult::Busy);
    EXPECT_EQ(order(), "1 2 3");
    EXPECT_FALSE(status.text8_.isEmpty());
    *busy = false;
  }
}

TEST_F(Schedule, CompletePushesFinishedRowsToTheEnd) {
  struct Case {
    const char* name;
    std::vector<Row> before;
    MoveResult result;
    const char* after;
  };
  // Unfinished rows keep their order in front: 2 and 4 stay that way round. Finished rows need not
  // keep theirs, as 1 2 3 end up behind row 4 as 2 3 1. Only a remainder of exactly 0 counts, so
  // -1 and 0.01 stay. A deleted row at 0 keeps its place.
  const Case cases[] = {
      {"A0 B5 C0 D3", {{1, "0"}, {2, "5"}, {3, "0"}, {4, "3"}}, MoveResult::Moved, "2 4 1 3"},
      {"A0 B0 C0 D5", {{1, "0"}, {2, "0"}, {3, "0"}, {4, "5"}}, MoveResult::Moved, "4 2 3 1"},
      {"nothing at exactly 0", {{1, "5"}, {2, "-1"}, {3, "0.01"}}, MoveResult::Unchanged, "1 2 3"},
      {"shipped more than planned stays",
       {{1, "0"}, {2, "-1"}, {3, "2"}},
       MoveResult::Moved,
       "2 3 1"},
      {"deleted rows are not pushed",
       {{1, "0", true}, {2, "5"}, {3, "0"}, {4, "4"}},
       MoveResult::Moved,
       "1* 2 4 3"},
      {"empty day", {}, MoveResult::Unchanged, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rows(c.before);
    EXPECT_EQ(keld::console::complete_schedule(*station), c.result);
    EXPECT_EQ(order(), c.after);
  }
}

TEST_F(Schedule, CompleteGoesByTheStoredRemainder) {
  // Fully shipped, but JAN not refreshed yet: not finished.
  rows({{1, "5"}, {2, "0"}, {3, "1"}});
  // The volumes are written straight to the table, which leaves JAN at 5 although 5 - 5 is 0. Only
  // record 2, with a stored 0, is pushed, hence "1 3 2".
  row(1).replace({{"YE", m3("5")}, {"CH", m3("5")}});
  EXPECT_EQ(keld::console::complete_schedule(*station), MoveResult::Moved);
  EXPECT_EQ(order(), "1 3 2");
}

// ------------------------------------------------------------------ remaining volume

TEST_F(Schedule, RowChangeRefreshesTheRemainder) {
  rows({{1, "0"}, {2, "0"}});
  // The stored JAN is still 0 after this write. The row change has to compute 10 - 12.5 and keep
  // the negative result -2.5 rather than stop at 0.
  row(2).replace({{"YE", m3("10")}, {"CH", m3("12.5")}});
  // Besides refreshing JAN, the call makes the row current in two places, RECPOS and the grid's
  // own cursor, and the two must agree.
  keld::console::schedule_row_changed(*station, 2);
  EXPECT_EQ(recpos(), 2u);
  EXPECT_EQ(station->state.grid_cursors.GRID3_REC, 2u);
  EXPECT_EQ(row(2).num("JAN"), m3("-2.5"));
}

TEST_F(Schedule, TypedCellsAreCheckedAgainstTheirPicture) {
  struct Case {
    int column;
    const char* text;
    bool ok;
    const char* field;
    const char* stored;  // the field's bytes, trimmed
  };
  // Input that does not fit is refused, not cut or rounded: 1.234 has a decimal too many and 1000
  // a digit too many for NUGE. An empty volume is accepted and stored as 0.00. After a refusal the
  // field still holds the value written below, such as 20.00 for YE.
  const Case cases[] = {
      {col::kPlanned, "12.5", true, "YE", "12.50"},
      {col::kPlanned, "9999.99", true, "YE", "9999.99"},
      {col::kPlanned, "12345", false, "YE", "20.00"},
      {col::kPlanned, "-1", false, "YE", "20.00"},
      {col::kPlanned, "1.234", false, "YE", "20.00"},
      {col::kPlanned, "abc", false, "YE", "20.00"},
      {col::kShipped, "", true, "CH", "0.00"},
      {col::kTrucks, "12", true, "NUGE", "12"},
      {col::kTrucks, "1000", false, "NUGE", "3"},
      {col::kLastLoad, "1430", true, "F_TIME", "1430"},
      {col::kLastLoad, "14:30", false, "F_TIME", "0900"},
      {col::kInterval, "5", true, "SPC_TIME", "5"},
      {col::kInterval, "x", false, "SPC_TIME", "15"},
      {col::kKm, "1", true, "HON", "1"},
      {col::kKm, "12", false, "HON", "0"},
      {col::kRemark, "오후 2시 타설", true, "REMK", "오후 2시 타설"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " " + c.text);
    rows({{1}});
    // The starting values already satisfy JAN = YE - CH, 16 = 20 - 4, so the check at the end of
    // the loop holds for refused input too. A planned volume of 12.5 must bring JAN to 8.5, and an
    // emptied shipped volume must bring it to 20.
    row(1).replace({{"YE", m3("20")},
                    {"CH", m3("4")},
                    {"JAN", m3("16")},
                    {"NUGE", 3},
                    {"HON", 0},
                    {"F_TIME", "0900"},
                    {"SPC_TIME", " 15"}});
    status.text8_.clear();
    EXPECT_EQ(keld::console::write_schedule_cell(*station, 1, c.column, k(c.text)), c.ok);
    EXPECT_EQ(xbase::utf8(row(1).trimmed(c.field)), c.stored);
    // The status line reports a refusal and stays empty when the cell was accepted.
    EXPECT_EQ(status.text8_.isEmpty(), c.ok);
    // JAN follows every write of a volume.
    EXPECT_EQ(row(1).num("JAN"), row(1).num("YE") - row(1).num("CH"));
  }
  rows({{1}});
  ASSERT_TRUE(keld::console::write_schedule_cell(*station, 1, col::kInterval, "7"));
  EXPECT_EQ(row(1).text("SPC_TIME"), "  7");  // right-aligned in three places
}

// ------------------------------------------------------------------ look-ups

class ScheduleLookup : public Schedule {
 protected:
  ScheduleLookup() {
    rows({{1}});
    // Physical order is the master's current order: the look-up takes the first match in it.
    Table& ger = station->areas.at(7);
    for (auto [code, name] :
         {std::pair{"100002", "한빛산업"}, {"100001", "대한건설"}, {"200001", "수원시청"}}) {
      ger.append({{"GCODE", code}, {"GERAE", k(name)}, {"TEL", "031-1"}});
    }
    Table& hyun = station->areas.at(8);
    hyun.append({{"HCODE", "0012"}, {"HYUNJANG", k("광교 현장")}});
    hyun.append({{"HCODE", "0001"}, {"HYUNJANG", k("영통 현장")}});
    Table& mix = station->areas.at(6);
    // TYPE starts with a text that does not match the other fields, so a test can see the look-up
    // replace it. The second mix has an empty BSLMP for the case without a slump.
    mix.append({{"BCODE", "1240"},
                {"BGMAX", "25"},
                {"BHCGD", "240"},
                {"BSLMP", "15"},
                {"HONH", k("AE감수제")},
                {"TYPE", "old"}});
    mix.append({{"BCODE", "2180"}, {"BGMAX", "25"}, {"BHCGD", "180"}, {"BSLMP", ""}});
  }
};

TEST_F(ScheduleLookup, CustomerAndSiteCodesFindTheFirstMasterRowTheyBegin) {
  struct Case {
    bool customer;
    const char* typed;
    const char* code;  // nullptr: the picker opens
    const char* name;
  };
  // "1" begins two customer codes and takes 100002, which comes first in the file. Blanks around
  // the input are ignored. Empty input opens the picker instead of matching every row, and
  // "1000011" finds nothing because the master code must begin with the typed text, not the
  // reverse.
  const Case cases[] = {
      {true, "1", "100002", "한빛산업"},   {true, "100001", "100001", "대한건설"},
      {true, " 2 ", "200001", "수원시청"}, {true, "3", nullptr, nullptr},
      {true, "", nullptr, nullptr},        {true, "1000011", nullptr, nullptr},
      {false, "0", "0012", "광교 현장"},   {false, "0001", "0001", "영통 현장"},
      {false, "9", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.customer ? "customer " : "site ") + c.typed);
    // Marker values that no master holds. If nothing is found, the code field must still show
    // them, so a failed look-up cannot pass for a successful one.
    row(1).replace({{"SCODE", "999999"}, {"SAHO", "x"}, {"HCODE", "9999"}, {"HYUN", "y"}});
    pickers.opened.clear();
    const auto r = c.customer ? keld::console::lookup_customer(*station, &pickers, c.typed)
                              : keld::console::lookup_site(*station, &pickers, c.typed);
    const char* code_field = c.customer ? "SCODE" : "HCODE";
    const char* name_field = c.customer ? "SAHO" : "HYUN";
    if (c.code) {
      EXPECT_EQ(r, keld::console::LookupResult::Found);
      EXPECT_EQ(row(1).trimmed(code_field), c.code);
      EXPECT_EQ(xbase::utf8(row(1).trimmed(name_field)), c.name);
      EXPECT_TRUE(pickers.opened.empty());
    } else {
      EXPECT_EQ(r, keld::console::LookupResult::PickerOpened);
      EXPECT_EQ(row(1).trimmed(code_field), c.customer ? "999999" : "9999");
      ASSERT_EQ(pickers.opened.size(), 1u);
      EXPECT_EQ(pickers.opened[0].kind, c.customer ? PickerKind::Customer : PickerKind::Site);
      EXPECT_EQ(pickers.opened[0].head, 0);
      // The picker starts from what the user typed, without the surrounding blanks, so the search
      // can go on from there.
      EXPECT_EQ(pickers.opened[0].look, xbase::trim(c.typed));
    }
  }
}

TEST_F(ScheduleLookup, MixLookUpRewritesTheDesignationText) {
  // The designation is built from BGMAX, BHCGD and BSLMP joined by hyphens. text() is used for the
  // check because trimming would hide the blanks that stand for a missing slump.
  ASSERT_EQ(keld::console::lookup_mix(*station, &pickers, "2"), keld::console::LookupResult::Found);
  EXPECT_EQ(row(1).trimmed("BCODE"), "2180");
  EXPECT_EQ(row(1).text("BHAP"), xbase::pad("25-180-  ", 10));  // no slump: two blanks
  ASSERT_EQ(keld::console::lookup_mix(*station, &pickers, "124"),
            keld::console::LookupResult::Found);
  EXPECT_EQ(row(1).trimmed("BHAP"), "25-240-15");
  EXPECT_EQ(xbase::utf8(row(1).trimmed("HONHWA")), "AE감수제");
  // The look-up writes to the master too: TYPE of the mix found is brought from "old" to the same
  // text that the schedule row receives.
  Table& mix = station->areas.at(6);
  mix.go(1);
  EXPECT_EQ(mix.text("TYPE"), "25-240-15");
}

TEST_F(ScheduleLookup, MixLookUpLeavesAnUnchangedMasterRowAlone) {
  // The first look-up brings the master's TYPE up to date. After it the master has nothing left to
  // change, which is the state the second look-up needs.
  ASSERT_EQ(keld::console::lookup_mix(*station, &pickers, "1240"),
            keld::console::LookupResult::Found);
  // Another station holds the master row: a second look-up must not need to write it.
  auto other = new_station();
  Table held = Table::open(other->session, station->areas.at(6).path());
  // The lock lives until the end of the test and belongs to another station's session, so this
  // station could not write the row during the second look-up.
  xbase::Lock lock = held.lock_record(1);
  // With a single try an attempt to write the locked row would fail quickly instead of being
  // repeated.
  station->session.lock_tries = 1;
  // Blanked so that the final check proves the second look-up filled the schedule row again and
  // did not just find the first one's text.
  row(1).replace("BHAP", "");
  EXPECT_EQ(keld::console::lookup_mix(*station, &pickers, "1240"),
            keld::console::LookupResult::Found);
  EXPECT_EQ(row(1).trimmed("BHAP"), "25-240-15");
}

// ------------------------------------------------------------------ cells

class ScheduleCells : public Schedule {
 protected:
  // One row with all the fields that the cells display or pass to a picker. The expected status
  // texts are put together from these values; HONQTY 12.5, for example, appears right-aligned in
  // ten places as "     12.50".
  ScheduleCells() {
    rows({{1}});
    row(1).replace({{"SCODE", "100001"},
                    {"SAHO", k("대한건설")},
                    {"S_TEL", "031-123-4567"},
                    {"S_GER", k("현금")},
                    {"HCODE", "0012"},
                    {"HYUN", k("광교 현장")},
                    {"H_TEL", "031-9"},
                    {"S_HYUN", k("야간")},
                    {"GNO", "1"},
                    {"GOL", k("쇄석 25mm")},
                    {"AIR", "4.5"},
                    {"SNO", "2"},
                    {"SIMEN", k("보통")},
                    {"BCODE", "1240"},
                    {"HONNAME", k("플라이애쉬")},
                    {"HONQTY", m3("12.5")},
                    {"REMK", k("펌프카")}});
  }
};

TEST_F(ScheduleCells, EachCellFollowsTheLockTheIssueModesAndTheShippedRule) {
  // Bits, so one case can combine conditions. Locked sets work to 1, Gated sets 수정발행 to 1, Shipped
  // gives the row a CH of 0.01, and Left says that the focus came from the left.
  enum Ctx { Open = 0, Locked = 1, Gated = 2, Shipped = 4, Left = 8 };
  struct Case {
    int column;
    CellEvent event;
    int ctx;
    std::optional<PickerKind> picker;
    const char* look;
    const char* dialog;  // "" none
    const char* text8;   // "" none (compared trimmed)
    // -1 means that the event leaves the focus where it is.
    int focus_to = -1;
    bool vehicle = false;
  };
  const char* changed = "|출하량이 있는 것은 변경이 안됩니다.";
  const auto C = PickerKind::Customer, S = PickerKind::Site, M = PickerKind::Mix,
             A = PickerKind::Aggregate, G = PickerKind::Cement;
  const std::nullopt_t none = std::nullopt;
  // Showing a text is mostly free while changing is guarded: Enter on a locked, shipped customer
  // still shows its line, but a double-click there does nothing when locked and gives the notice
  // when shipped. The guards differ by column: Enter on the mix opens its picker even when locked,
  // while a double-click on the mix code does not.
  const Case cases[] = {
      // Code cells of a shipped row are skipped, back with Left.
      {col::kCustomerCode, CellEvent::FocusIn, Shipped, none, "", "", "", col::kCustomer},
      {col::kCustomerCode, CellEvent::FocusIn, Shipped | Left, none, "", "", "", col::kNo},
      {col::kCustomerCode, CellEvent::FocusIn, Open, none, "", "", ""},
      {col::kSiteCode, CellEvent::FocusIn, Shipped, none, "", "", "", col::kSite},
      {col::kSiteCode, CellEvent::FocusIn, Shipped | Left, none, "", "", "", col::kCustomer},
      {col::kMixCode, CellEvent::FocusIn, Shipped, none, "", "", "", col::kMix},
      {col::kMixCode, CellEvent::FocusIn, Shipped | Left, none, "", "", "", col::kCement},
      // Customer and site names.
      {col::kCustomer, CellEvent::Enter, Locked | Shipped, none, "", "",
       "대한건설-현금(100001  Tel :031-123-4567)"},
      {col::kSite, CellEvent::Enter, Open, none, "", "", "광교 현장-야간(0012  Tel :031-9)"},
      {col::kCustomer, CellEvent::DoubleClick, Open, C, "100001", "", ""},
      {col::kCustomer, CellEvent::DoubleClick, Locked, none, "", "", ""},
      {col::kCustomer, CellEvent::DoubleClick, Gated, none, "", "", ""},
      {col::kCustomer, CellEvent::DoubleClick, Shipped, none, "", changed, ""},
      {col::kSite, CellEvent::DoubleClick, Open, S, "0012", "", ""},
      // Aggregate and cement: Enter is guarded, the double-click is not.
      {col::kAggregate, CellEvent::Enter, Locked, none, "", "", "쇄석 25mm"},
      {col::kAggregate, CellEvent::Enter, Shipped, none, "", changed, ""},
      {col::kAggregate, CellEvent::Enter, Gated, none, "", "", ""},
      {col::kAggregate, CellEvent::DoubleClick, Shipped, A, "1", "", ""},
      {col::kAggregate, CellEvent::DoubleClick, Locked, none, "", "", ""},
      {col::kAggregate, CellEvent::RightClick, Gated | Shipped, none, "", "",
       "골재:=쇄석 25mm  공기량:=4.5"},
      {col::kCement, CellEvent::Enter, Open, none, "", "", "보통"},
      {col::kCement, CellEvent::Enter, Shipped, none, "", changed, ""},
      {col::kCement, CellEvent::DoubleClick, Shipped, G, "2", "", ""},
      // Mix.
      {col::kMix, CellEvent::Enter, Locked, M, "1240", "", ""},
      {col::kMix, CellEvent::DoubleClick, Open, M, "1240", "", ""},
      {col::kMix, CellEvent::Enter, Shipped, none, "", changed, ""},
      {col::kMix, CellEvent::Enter, Gated, none, "", "", ""},
      {col::kMix, CellEvent::RightClick, Shipped, none, "", "",
       "혼화재:=플라이애쉬  사용량:=     12.50"},
      {col::kMix, CellEvent::Click, Open, none, "", "", "", col::kMixCode},
      {col::kMixCode, CellEvent::DoubleClick, Open, M, "1240", "", ""},
      {col::kMixCode, CellEvent::DoubleClick, Locked, none, "", "", ""},
      {col::kMixCode, CellEvent::DoubleClick, Shipped, none, "", changed, ""},
      {col::kMixCode, CellEvent::Enter, Shipped, none, "", changed, ""},
      // Remark.
      {col::kRemark, CellEvent::RightClick, Shipped, none, "", "", "", -1, true},
      {col::kRemark, CellEvent::RightClick, Open, none, "", "", ""},
      {col::kRemark, CellEvent::DoubleClick, Open, none, "", "", "펌프카"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column) + " event " + std::to_string(int(c.event)) +
                 " ctx " + std::to_string(c.ctx));
    // All of the conditions are written in every round, also when they are off, so no case depends
    // on the one before it.
    station->state.work = (c.ctx & Locked) ? 1 : 0;
    station->state.issue_modes.수정발행 = (c.ctx & Gated) ? 1 : 0;
    row(1).replace("CH", m3((c.ctx & Shipped) ? "0.01" : "0"));
    pickers.opened.clear();
    dialogs.shown.clear();
    status.text8_.clear();
    keld::console::CellInput in;
    in.from_left = (c.ctx & Left) != 0;
    const keld::console::CellOutcome out =
        keld::console::schedule_cell_event(*station, &pickers, c.column, c.event, in);
    // The picker gets the code stored in the row as its search text, and HEAD 0 as for a choice,
    // unlike the 10 of the management screens. A case without a picker must open none at all.
    if (c.picker) {
      ASSERT_EQ(pickers.opened.size(), 1u);
      EXPECT_EQ(pickers.opened[0].kind, *c.picker);
      EXPECT_EQ(pickers.opened[0].head, 0);
      EXPECT_EQ(xbase::trim(pickers.opened[0].look), c.look);
    } else {
      EXPECT_TRUE(pickers.opened.empty());
    }
    EXPECT_EQ(dialogs.shown.join(""), QString(c.dialog));
    EXPECT_EQ(status.text8_.trimmed(), QString(c.text8));
    EXPECT_EQ(out.focus_to, c.focus_to);
    EXPECT_EQ(out.vehicle_status, c.vehicle);
  }
}

TEST_F(ScheduleCells, TypedMixCodeCountsOnlyWithEnter) {
  station->areas.at(6).append({{"BCODE", "2180"}, {"BGMAX", "25"}, {"BHCGD", "180"}});
  // The same input is committed twice and only via_enter differs. Leaving the cell without Enter
  // asks the grid to restore the old text and keeps 1240; with Enter the look-up runs and 2180 is
  // stored.
  keld::console::CellInput in;
  in.typed = "2180";
  auto out =
      keld::console::schedule_cell_event(*station, &pickers, col::kMixCode, CellEvent::Commit, in,
                                         /*via_enter=*/false);
  EXPECT_TRUE(out.restore);
  EXPECT_EQ(row(1).trimmed("BCODE"), "1240");
  out = keld::console::schedule_cell_event(*station, &pickers, col::kMixCode, CellEvent::Commit, in,
                                           true);
  EXPECT_TRUE(out.changed);
  EXPECT_EQ(row(1).trimmed("BCODE"), "2180");
}

TEST_F(ScheduleCells, ShippedRowKeepsItsCustomerWhenACodeIsCommitted) {
  station->areas.at(7).append({{"GCODE", "300001"}, {"GERAE", "x"}});
  // The same commit is made first with a shipped volume and then without one. The typed "3" begins
  // the added code 300001, so the shipped volume is what keeps 100001 in place the first time.
  row(1).replace("CH", m3("3"));
  keld::console::CellInput in;
  in.typed = "3";
  keld::console::schedule_cell_event(*station, &pickers, col::kCustomerCode, CellEvent::Commit, in);
  EXPECT_EQ(row(1).trimmed("SCODE"), "100001");
  row(1).replace("CH", m3("0"));
  keld::console::schedule_cell_event(*station, &pickers, col::kCustomerCode, CellEvent::Commit, in);
  EXPECT_EQ(row(1).trimmed("SCODE"), "300001");
}

TEST_F(ScheduleCells, HeaderClickOpensTheManagementScreen) {
  struct Case {
    int column;
    PickerKind kind;
    const char* look;
  };
  // Aggregate and cement hand over the name stored in the row as search text, while customer, site
  // and mix open with none. Both mix columns lead to the same screen.
  const Case cases[] = {{col::kCustomer, PickerKind::Customer, ""},
                        {col::kSite, PickerKind::Site, ""},
                        {col::kMixCode, PickerKind::Mix, ""},
                        {col::kMix, PickerKind::Mix, ""},
                        {col::kAggregate, PickerKind::Aggregate, "쇄석 25mm"},
                        {col::kCement, PickerKind::Cement, "보통"}};
  for (const Case& c : cases) {
    pickers.opened.clear();
    keld::console::open_schedule_manager(*station, &pickers, c.column);
    ASSERT_EQ(pickers.opened.size(), 1u);
    EXPECT_EQ(pickers.opened[0].kind, c.kind);
    EXPECT_EQ(pickers.opened[0].head, 10);
    EXPECT_TRUE(pickers.opened[0].editing);
    EXPECT_EQ(xbase::utf8(pickers.opened[0].look), c.look);
  }
  pickers.opened.clear();
  // A column without a master behind it, such as the planned volume, must open nothing.
  keld::console::open_schedule_manager(*station, &pickers, col::kPlanned);
  EXPECT_TRUE(pickers.opened.empty());
}

TEST_F(ScheduleCells, TruckAreaCaptionOpensTheTruckManagementScreen) {
  // A stale search text must not reach the truck screen, so the picker is expected to open with an
  // empty one. Unlike the schedule's management screens, it opens with editing off.
  station->state.picker_protocol.LOOK_CODE = "1234";  // left by an earlier look-up
  keld::console::open_truck_manager(*station, &pickers);
  ASSERT_EQ(pickers.opened.size(), 1u);
  EXPECT_EQ(pickers.opened[0].kind, PickerKind::Truck);
  EXPECT_EQ(pickers.opened[0].head, 10);
  EXPECT_FALSE(pickers.opened[0].editing);
  EXPECT_EQ(xbase::utf8(pickers.opened[0].look), "");
  EXPECT_EQ(station->state.picker_protocol.FORM_chk, "tarvo");
}

// ------------------------------------------------------------------ renumbering

TEST_F(Schedule, RenumberingRefusesTakenCodesAndRowsWithTickets) {
  rows({{1}, {2}, {3, "0", true}});
  recpos() = 1;
  EXPECT_FALSE(keld::console::renumber_schedule_row(*station, 2));  // another live row has it
  EXPECT_FALSE(keld::console::renumber_schedule_row(*station, 100));
  // Only live rows block a code. Afterwards 3 stands on the live record 1 and on the deleted
  // record 3 at once, unlike new codes, which stay clear of deleted rows as well.
  EXPECT_TRUE(keld::console::renumber_schedule_row(*station, 3));  // only a deleted row had it
  EXPECT_EQ(order(), "3 2 3*");
  // A row in area 4 with CODE 2 now refers to record 2. Changing that code would cut the link, so
  // even the free number 7 is refused.
  station->areas.at(4).append({{"CONO", 1}, {"CODE", 2}});
  recpos() = 2;
  EXPECT_FALSE(keld::console::renumber_schedule_row(*station, 7));
  EXPECT_EQ(order(), "3 2 3*");
  // The three refusals, for a taken code, a code above 99 and a row with a ticket, show one dialog
  // each. The successful renumbering shows none.
  EXPECT_EQ(dialogs.shown.size(), 3);
}

// ------------------------------------------------------------------ colours

TEST(ScheduleColors, ByCustomerClassAndRemainder) {
  using keld::Rgb;
  const Rgb green{0, 255, 0}, yellow{255, 255, 0}, cyan{0, 255, 255}, white{255, 255, 255};
  struct Case {
    const char* scode;
    const char* jan;
    Rgb text;
  };
  // A customer code beginning with 2 is green once the remainder is 0 or less and yellow while
  // something is left. Other codes, the empty one included, are cyan and white. Only the first
  // character counts: "020001" has its 2 in second place and is white.
  const Case cases[] = {
      {"200001", "0", green}, {"200001", "-1", green}, {"200001", "0.01", yellow},
      {"100001", "0", cyan},  {"300001", "-2", cyan},  {"100001", "5", white},
      {"", "0", cyan},        {"020001", "3", white},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scode) + " " + c.jan);
    EXPECT_EQ(keld::console::schedule_row_colors(c.scode, m3(c.jan), false).text, c.text);
  }
  // The same code and remainder are used twice, so the background can differ only through the last
  // argument.
  EXPECT_EQ(keld::console::schedule_row_colors("1", m3("1"), true).back, (Rgb{128, 0, 0}));
  EXPECT_EQ(keld::console::schedule_row_colors("1", m3("1"), false).back, (Rgb{128, 128, 128}));
}

}  // namespace
