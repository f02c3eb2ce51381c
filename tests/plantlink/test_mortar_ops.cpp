// The mortar and return-load dialogs' rules without widgets: the ratio box's search, the mortar
// addition with its mortar row, the returned quantity, and the refusals that keep a slot's volume
// from going below zero or a mortar row from covering another load.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/lock_holder.h"
#include "common/station_fixture.h"
#include "core/areas.h"
#include "core/station.h"
#include "data/load_step.h"
#include "plantlink/mortar_ops.h"
#include "plantlink/queues.h"
#include "plantlink/ticket_issue.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

namespace pl = keld::plantlink;
using Kind = pl::MortarOps::RatioLookup::Kind;
using xbase::Decimal;

// Table text is held in CP949, so Korean literals are converted before they are stored or
// compared.
std::string k(const char* utf8) { return xbase::cp949(utf8); }
// Dereferences the parse result unchecked, so pass only well-formed number literals.
Decimal m3(const char* text) { return *Decimal::parse(text); }

// Reads in binary so that two snapshots compare byte for byte; a file that cannot be opened gives
// an empty string.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class MortarOpsTest : public keldtest::StationTest {
 protected:
  // Leaves one live mortar mix added here (9003, 1:3), one deleted (9007, 1:7), two schedule rows
  // with 20 and 3 m3 remaining, and both units' queues free. The expected volumes in the tests
  // depend on these numbers.
  MortarOpsTest() : keldtest::StationTest(true), ops(*station) {
    keld::load_step(*station);
    xbase::Table& mix = station->areas.at(keld::area::kMix);
    mix.append({{"BCODE", "9007"}, {"BHCGD", "1:7"}});
    mix.delete_();  // a deleted mortar mix is not offered
    mix.append({{"BCODE", "9003"}, {"BHCGD", "1:3"}});
    xbase::Table& y = station->areas.at(keld::area::kSchedule);
    y.go(1);
    // Nine bytes, then a Hangul syllable that the 10-byte cut splits.
    y.replace(xbase::Assignments{{"SAHO", k("대한건설")},
                                 {"HYUN", k("세종시 A현장")},
                                 {"BHAP", "25-240-15"},
                                 {"YE", 40},
                                 {"JAN", 20}});
    // Less than a full 6.00 load remains here, so this row sets a lower limit on mortar and
    // returns than a free slot does.
    y.append({{"CODE", 2}, {"SAHO", k("작은건설")}, {"YE", 3}, {"JAN", 3}});
    for (int s = 1; s <= pl::kQueueRows; ++s) pl::clear_slot(*station, 1, s);
    for (int s = 1; s <= pl::kQueueRows; ++s) pl::clear_slot(*station, 2, s);
  }

  // MortarOps takes no unit or slot argument; it works on the selected unit's current slot, so
  // call this before any operation.
  void on(int unit, int slot) {
    pl::select_unit(station->state.unit_state, unit);
    pl::current_slot(station->state.unit_state, unit) = slot;
  }
  // The unit number is also the area number of that unit's queue table.
  std::string queue_bytes(int unit) { return file_bytes(station->areas.at(unit).path()); }
  // Turns a schedule code into the record number that keld_ip takes, or 0 when no row has the
  // code. It moves the schedule area's current record.
  std::uint32_t schedule_row(int code) {
    xbase::Table& y = station->areas.at(keld::area::kSchedule);
    for (std::uint32_t r = 1; r <= y.reccount(); ++r) {
      y.go(r);
      if (y.integer("CODE") == code) return r;
    }
    return 0;
  }

  pl::MortarOps ops;
};

TEST_F(MortarOpsTest, RatioBoxFindsTheFirstLiveMortarMixOrOpensThePicker) {
  struct Case {
    const char* typed;
    Kind kind;
    const char* bcode;
  };
  // Spaces around the digit are ignored. Ratio 7 exists only as the deleted 9007, so it opens the
  // picker just as an empty box does; 0 cancels, and 9 is kept without a mix code.
  const Case cases[] = {{"3", Kind::Found, "9003"}, {" 3 ", Kind::Found, "9003"},
                        {"7", Kind::Picker, ""},    {"", Kind::Picker, ""},
                        {"0", Kind::Cancel, ""},    {"9", Kind::Keep, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto r = ops.ratio_left(c.typed);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(xbase::rtrim(r.bcode), c.bcode);
    if (c.kind == Kind::Found) {
      EXPECT_EQ(r.type, "  -1:3-  ");
    }
  }
}

TEST_F(MortarOpsTest, MortarOnSlotTwoThenTheScheduleNumberFillsBothRows) {
  on(1, 2);
  station->state.picker_protocol.MOLTAL1 = 1;
  const auto r = ops.set_mortar(m3("1.50"), "3", "  -1:3-  ", "9003");
  ASSERT_TRUE(r.done);
  EXPECT_EQ(station->state.picker_protocol.MOLTAL1, 0);
  EXPECT_EQ(status.text8_,
            QString::fromUtf8("1 호기입력중  예정(몰탈량 : 1.50(-1:3-))을 선택하세요."));
  pl::Slot s2 = pl::read_slot(*station, 1, 2);
  // A free slot counts as a full load: 6.00 - 1.50 mortar = 4.50 of concrete, and the 1.50 goes to
  // the row behind.
  EXPECT_EQ(s2.lube.to_string(2), "4.50");
  EXPECT_EQ(s2.mollube.to_string(2), "1.50");
  EXPECT_EQ(s2.moltal, "3");
  pl::Slot s3 = pl::read_slot(*station, 1, 3);
  EXPECT_EQ(s3.lube.to_string(2), "1.50");
  EXPECT_EQ(xbase::rtrim(s3.bcode), "9003");
  // The mortar row is born printed; this flag is what makes issue_ticket answer AlreadyIssued for
  // it further down.
  EXPECT_TRUE(s3.printed);
  EXPECT_TRUE(station->state.unit_state.sj1_prt[2]);

  // The schedule number typed next: 20 m3 remaining.
  ASSERT_EQ(pl::keld_ip(*station, schedule_row(1), 2), 2);
  // The 20 m3 remaining cover a full load, so the schedule number gives 6.00 - 1.50 = 4.50 again
  // and must not put the mortar back into the concrete.
  s2 = pl::read_slot(*station, 1, 2);
  EXPECT_EQ(s2.lube.to_string(2), "4.50");
  s3 = pl::read_slot(*station, 1, 3);
  EXPECT_EQ(s3.code, 1);
  EXPECT_EQ(xbase::rtrim(s3.saho), k("대한건설"));
  // The site name is cut to 10 bytes to make room for the suffix. Hangul takes two bytes, so 6 + 1
  // + 1 + 2 bytes keep the name up to its fourth syllable.
  EXPECT_EQ(xbase::rtrim(s3.hyun), xbase::left(k("세종시 A현장"), 10) + k("(몰탈추가)"));
  EXPECT_EQ(xbase::rtrim(s3.type), "  -1:3-");
  EXPECT_EQ(s3.lube.to_string(2), "1.50");

  // The panel's first batch of the mortar row issues no ticket of its own.
  pl::IssueOptions opt;
  opt.recount = false;
  const std::uint32_t before = open(station->state.day_files.lcSJfname).reccount();
  EXPECT_EQ(pl::issue_ticket(*station, 1, 3, opt), pl::IssueOutcome::AlreadyIssued);
  EXPECT_EQ(open(station->state.day_files.lcSJfname).reccount(), before);
}

TEST_F(MortarOpsTest, RatioZeroCancelsWithoutWriting) {
  on(1, 2);
  station->state.picker_protocol.MOLTAL1 = 1;
  // Comparing the whole file catches a write to any field, including ones that no assertion reads.
  const std::string before = queue_bytes(1);
  ASSERT_EQ(ops.ratio_left("0").kind, Kind::Cancel);
  ops.cancel();
  EXPECT_EQ(station->state.picker_protocol.MOLTAL1, 0);
  EXPECT_EQ(station->areas.at(1).recno(), 2u);
  EXPECT_EQ(queue_bytes(1), before);
}

TEST_F(MortarOpsTest, ReturnedQuantityComesOffTheLoad) {
  on(2, 1);
  // The slot starts with 1.00 of mortar to show that a return replaces it: the mortar marks are
  // blanked and the quantity becomes 2.00, not 3.00.
  pl::add_mortar(*station, 2, 1, {"3", "9003", "  -1:3-  ", m3("1.00")});
  ASSERT_TRUE(ops.set_return(m3("2.00")).done);
  EXPECT_EQ(status.text8_, QString::fromUtf8(" 예정(회차량 : 2.00)을 선택하세요."));
  pl::Slot s = pl::read_slot(*station, 2, 1);
  EXPECT_EQ(s.moltal, " ");
  EXPECT_EQ(xbase::rtrim(s.m_bcode), "");
  EXPECT_EQ(s.mollube.to_string(2), "2.00");
  // Taken from the full load, 6.00 - 2.00 = 4.00, and not from the 5.00 that the earlier mortar
  // would have left.
  EXPECT_EQ(s.lube.to_string(2), "4.00");
  // The schedule row with 3.00 m3 remaining.
  ASSERT_EQ(pl::keld_ip(*station, schedule_row(2), 1), 1);
  // Only 3.00 remain on this schedule row, so the load is 3.00 - 2.00 = 1.00.
  EXPECT_EQ(pl::read_slot(*station, 2, 1).lube.to_string(2), "1.00");
}

TEST_F(MortarOpsTest, AQuantityAboveTheLoadOrAMortarRowOverALoadIsRefused) {
  struct Case {
    const char* what;
    int slot;
    int code_in_slot;  // 0: free
    int code_behind;   // the slot behind holds this load
    const char* m3;
    bool mortar_ok, return_ok;
  };
  // The quantity may equal the load (6.00 of 6.00) but not exceed it. A return needs no row
  // behind, so an occupied slot behind, or slot 5 with none behind it, stops only the mortar.
  const Case cases[] = {
      {"free slot, 6.00", 2, 0, 0, "6.00", true, true},
      {"free slot, more than a load", 2, 0, 0, "6.50", false, false},
      {"load of a row with 3.00 left", 2, 2, 0, "3.50", false, false},
      {"load of a row with 3.00 left, 2.00", 2, 2, 0, "2.00", true, true},
      {"mortar row over a load", 2, 0, 1, "1.00", false, true},
      {"slot 5", 5, 0, 0, "1.00", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool mortar : {true, false}) {
      // Each run starts from an empty queue, since an accepted case before it has written to the
      // slots.
      for (int s = 1; s <= pl::kQueueRows; ++s) pl::clear_slot(*station, 1, s);
      // Only the code is written, so the 3.00 limit has to come from the schedule row and not from
      // a volume in the slot.
      if (c.code_in_slot) pl::write_slot(*station, 1, c.slot, {{"CODE", c.code_in_slot}});
      if (c.code_behind && c.slot < pl::kQueueRows) {
        pl::write_slot(*station, 1, c.slot + 1, {{"CODE", c.code_behind}, {"CNO", "4567"}});
      }
      on(1, c.slot);
      // Cleared so that a message left by an earlier case cannot pass for this one's refusal.
      status.text8_.clear();
      const std::string before = queue_bytes(1);
      const auto r =
          mortar ? ops.set_mortar(m3(c.m3), "3", "  -1:3-  ", "9003") : ops.set_return(m3(c.m3));
      const bool ok = mortar ? c.mortar_ok : c.return_ok;
      EXPECT_EQ(r.done, ok) << (mortar ? "mortar" : "return");
      // A refusal writes nothing and gives its reason twice, in the result and on the status line.
      if (!ok) {
        EXPECT_EQ(queue_bytes(1), before);
        EXPECT_FALSE(r.message.isEmpty());
        EXPECT_EQ(status.text8_, r.message);
      }
    }
  }
}

}  // namespace

namespace {

// Another station fills the slot behind while it holds that slot's lock, just as the mortar is
// confirmed: the mortar judges the slot behind under the lock, so it refuses and leaves both
// slots as they are, rather than writing its mortar row over the other station's load.
TEST_F(MortarOpsTest, ALoadPutBehindUnderItsLockIsNeverCovered) {
  on(1, 2);
  const std::string before_slot2 = pl::read_slot(*station, 1, 2).moltal;
  // Record 3 of the queue table is slot 3, where the mortar row for slot 2 would go.
  keldtest::LockHolder other(station->areas.at(1).path(), 3, [](xbase::Table& t) {
    t.replace({{"CODE", 2}, {"CNO", "0303"}, {"LUBE", 3}});
  });
  // Without the lock held before set_mortar starts, the test would not exercise the wait at all.
  ASSERT_TRUE(other.locked());
  const auto r = ops.set_mortar(m3("1.50"), "3", "  -1:3-  ", "9003");
  ASSERT_TRUE(other.done());
  EXPECT_FALSE(r.done);
  const pl::Slot s3 = pl::read_slot(*station, 1, 3);
  EXPECT_EQ(xbase::trim(s3.cno), "0303");
  EXPECT_EQ(s3.lube.to_string(2), "3.00");
  EXPECT_FALSE(s3.printed);
  // The refusal must also leave the front slot alone; mortar noted there without its row behind
  // would be half a change.
  EXPECT_EQ(pl::read_slot(*station, 1, 2).moltal, before_slot2);
  EXPECT_TRUE(pl::read_slot(*station, 1, 2).mollube.is_zero());
}

}  // namespace

namespace {

// The mortar confirmation killed at each of its writes: the next start finds its slot and the
// mortar row behind it both written, never the one without the other.
TEST_F(MortarOpsTest, AMortarKilledAtEachWriteLeavesBothSlotsOrNeither) {
  for (int kill_at : {0, 1, 2, -1}) {
    SCOPED_TRACE("killed after write " + std::to_string(kill_at));
    for (int s = 1; s <= pl::kQueueRows; ++s) pl::clear_slot(*station, 1, s);
    on(1, 2);
    // A forked child shares open file descriptions, and so file offsets, with its parent; closing
    // first lets each side open the tables for itself.
    station->areas.close_all();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto own = new_station();
      keld::load_step(*own);
      // Unit and slot selection belong to a station's state, so the child's own station needs them
      // set again.
      pl::select_unit(own->state.unit_state, 1);
      pl::current_slot(own->state.unit_state, 1) = 2;
      pl::MortarOps mortar(*own);
      mortar.after_write = [&](int w) {
        // SIGKILL cannot be caught, so no destructor or buffer flush tidies up after the chosen
        // write.
        if (w == kill_at) ::raise(SIGKILL);
      };
      mortar.set_mortar(m3("1.50"), "3", "  -1:3-  ", "9003");
      ::_exit(0);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(st));
    station = new_station();
    keld::load_step(*station);
    // Kill points 0, 1 and 2 must leave a change for recovery to report, while -1 must leave none.
    EXPECT_EQ(pl::recover_slot_changes(*station), kill_at >= 0);
    const pl::Slot s2 = pl::read_slot(*station, 1, 2), s3 = pl::read_slot(*station, 1, 3);
    // The same values are expected for every kill point: recovery completes the mortar (6.00 =
    // 4.50 + 1.50) and does not undo it, even after write 0.
    EXPECT_EQ(s2.mollube.to_string(2), "1.50");
    EXPECT_EQ(s2.lube.to_string(2), "4.50");
    EXPECT_EQ(s3.lube.to_string(2), "1.50");
    EXPECT_EQ(xbase::rtrim(s3.bcode), "9003");
    EXPECT_TRUE(s3.printed);
    EXPECT_TRUE(station->state.unit_state.sj1_prt[2]);
    // A second call finds nothing left, so a finished change is not applied again at a later
    // start.
    EXPECT_FALSE(pl::recover_slot_changes(*station));
  }
}

}  // namespace
