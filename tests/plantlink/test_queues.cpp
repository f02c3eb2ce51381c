// The load queues: the fill from a schedule row (volume, slot choice, retyping, the mortar row),
// the shift with its printed flags, freeing a slot, flags across a restart, and a second station
// reading a slot while the first writes it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/station_fixture.h"
#include "core/station.h"
#include "data/layouts.h"
#include "plantlink/queues.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace {

namespace pl = keld::plantlink;
using xbase::Decimal;

// Table text is stored as CP949, so expected Korean strings must pass through here before they are
// compared with a slot's bytes. In that code page a Hangul syllable takes two bytes, which the
// byte-cut expectations below rely on.
std::string k(const char* utf8) { return xbase::cp949(utf8); }
Decimal m3(const char* text) { return Decimal::parse(text).value(); }
// Fixes two decimals so that quantities compare as text whatever scale they carry: 6 and 6.00 both
// give "6.00".
std::string m3_text(const Decimal& d) { return d.to_string(2); }

// One schedule row with defaults for a plain order, so a test names only the fields it is about.
// The initialisers must follow the declaration order, so keep `code` before `jan` before `hyun`
// when fields are added.
struct Order {
  int code = 1;
  const char* jan = "20";
  const char* saho = "(주)대한건설";
  const char* hyun = "행복아파트 3단지";
  const char* bcode = "2524";
  const char* bhap = "25-240-15";
  const char* honhwa = "표준형감수제";
};

class Queues : public keldtest::StationTest {
 protected:
  Queues() { open_areas(*station); }

  // Takes the station as a parameter because the restart and two-process tests open the same files
  // through a second station. Areas 1 and 2 hold the queues of units 1 and 2, and area 10 holds
  // the schedule that the fill reads.
  void open_areas(keld::Station& s) {
    s.areas.open(1, s.resolve_table("MADBF\\CH_IP1"), "CH_IP1");
    s.areas.open(2, s.resolve_table("MADBF\\CH_IP2"), "CH_IP2");
    const std::string schedule = s.resolve_table("yedbf\\YE261226.DBF");
    // Created only when missing: a second station opens the schedule after orders were added, and
    // making it anew would lose them.
    if (!std::filesystem::exists(schedule)) {
      xbase::Table::create(schedule, keld::data::yejung_layout());
    }
    s.areas.open(10, schedule, "KELD_YEJUNG");
  }

  // Returns the new record's number, which is what keld_ip() takes to find the order; it is not
  // the schedule code.
  std::uint32_t add_order(const Order& o) {
    return station->areas.at(10).append({{"CODE", o.code},
                                         {"SAHO", k(o.saho)},
                                         {"HYUN", k(o.hyun)},
                                         {"BCODE", o.bcode},
                                         {"BHAP", o.bhap},
                                         {"HONHWA", k(o.honhwa)},
                                         {"JAN", m3(o.jan)}});
  }

  pl::Slot slot(int unit, int n) { return pl::read_slot(*station, unit, n); }

  // A load that the fill did not put there, with a truck on it, so a test can tell it apart.
  void occupy(int unit, int n, int code, bool printed = false) {
    // Writes these fields alone and leaves the rest of the row as it was, so tests that need a
    // blank row call clear_slot() first. The printed column differs by unit: SJ1_PRT for unit 1,
    // SJ2_PRT for unit 2.
    pl::write_slot(*station, unit, n,
                   {{"CODE", code},
                    {"CNO", "C" + std::to_string(code)},
                    {keld::data::ch_ip_printed_field(unit), printed}});
  }

  // The return slot is record 6, right behind the five queue rows, so this works once per unit and
  // table: a second call would append record 7 and fail the assertion. The flag is stored as set,
  // which lets tests see whether a shift or a fill touched the row.
  void append_return_slot(int unit, int code) {
    xbase::Table& q = pl::queue_table(*station, unit);
    ASSERT_EQ(q.append({{"CODE", code},
                        {"CNO", "R" + std::to_string(code)},
                        {keld::data::ch_ip_printed_field(unit), true}}),
              6u);
  }

  keld::UnitState& units() { return station->state.unit_state; }
};

// The volume is the smaller of 6.00 and the remainder, less the quantity already on the slot, and
// not below zero. JAN 20 with 1.50 returned gives 6.00 - 1.50 = 4.50; JAN 3 with 2.00 gives 1.00;
// JAN -1.5 gives 0.00.
TEST_F(Queues, FillSetsTheVolumeFromTheRemainderLessTheSlotsQuantity) {
  struct Case {
    const char* jan;
    const char* returned;  // set on the slot by the return dialog before the fill; "" none
    const char* lube;
  };
  const Case cases[] = {
      {"20", "", "6.00"}, {"6", "", "6.00"},     {"5.99", "", "5.99"},   {"2.5", "", "2.50"},
      {"0", "", "0.00"},  {"3", "2.00", "1.00"}, {"20", "1.50", "4.50"}, {"-1.5", "", "0.00"},
  };
  // Each case adds its own order under a new code, so the check on the slot's code proves that the
  // fill read this case's row and not an earlier one.
  int code = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("JAN ") + c.jan + " returned " + c.returned);
    pl::clear_slot(*station, 1, 1);
    pl::write_slot(*station, 1, 1, {{"CHK", 3}});  // a stale digit the fill must reset
    if (*c.returned) pl::set_return_quantity(*station, 1, 1, m3(c.returned));
    const std::uint32_t row = add_order({.code = code, .jan = c.jan});
    ASSERT_EQ(pl::keld_ip(*station, row), 1);
    const pl::Slot s = slot(1, 1);
    EXPECT_EQ(s.code, code);
    EXPECT_EQ(m3_text(s.lube), c.lube);
    EXPECT_EQ(s.chk, 0);
    ++code;
  }
}

// A mortar or return quantity put on a slot before its order is chosen may be more than the order
// has left: the fill never writes a negative volume, it refuses and the slot keeps its quantity.
TEST_F(Queues, FillRefusesAQuantityAboveTheRemainder) {
  struct Case {
    const char* jan;
    const char* quantity;
    const char* lube;  // nullptr: refused
  };
  // The cap of 6.00 comes before the subtraction: JAN 10 with 6.00 leaves 0.00, not 4.00. A result
  // of exactly zero is accepted, while JAN 1 with 1.50 would be -0.50 and is refused.
  const Case cases[] = {
      {"0", "0", "0.00"},  {"0", "1.50", nullptr}, {"0", "6.00", nullptr},
      {"1", "0", "1.00"},  {"1", "1.50", nullptr}, {"1", "6.00", nullptr},
      {"6", "0", "6.00"},  {"6", "1.50", "4.50"},  {"6", "6.00", "0.00"},
      {"10", "0", "6.00"}, {"10", "1.50", "4.50"}, {"10", "6.00", "0.00"},
  };
  int code = 1;
  for (const bool mortar : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mortar ? "mortar " : "return ") + c.quantity + " on JAN " + c.jan);
      // All rows are cleared, not just the first, because a mortar case also leaves a row in slot
      // 2.
      for (int n = 1; n <= pl::kQueueRows; ++n) pl::clear_slot(*station, 1, n);
      station->state.unit_state.ip_pos = 1;
      // An accepted fill is checked by an empty message, so the refusal text of the case before
      // must not linger.
      status.text8_.clear();
      const Decimal q = m3(c.quantity);
      if (mortar) {
        ASSERT_TRUE(pl::add_mortar(*station, 1, 1, {"5", "5001", k("1:5몰탈"), q}));
      } else {
        pl::set_return_quantity(*station, 1, 1, q);
      }
      // Taken after the quantity is set and before the fill. Setting a quantity can already change
      // the volume on the slot, so a refusal is measured against this state and not against zero.
      const pl::Slot before = slot(1, 1);
      const std::uint32_t row = add_order({.code = code, .jan = c.jan});
      const int filled = pl::keld_ip(*station, row);
      const pl::Slot s = slot(1, 1);
      EXPECT_GE(s.lube, Decimal());
      EXPECT_EQ(m3_text(s.mollube), m3_text(q));  // the quantity is never lost
      if (c.lube != nullptr) {
        EXPECT_EQ(filled, 1);
        EXPECT_EQ(s.code, code);
        EXPECT_EQ(m3_text(s.lube), c.lube);
        // The order's code reaches row 2 for every accepted mortar case, even one with quantity 0;
        // a return quantity makes no second row.
        EXPECT_EQ(slot(1, 2).code, mortar ? code : 0);
        EXPECT_TRUE(status.text8_.isEmpty());
      } else {
        EXPECT_EQ(filled, 0);
        EXPECT_TRUE(s.free());
        EXPECT_EQ(m3_text(s.lube), m3_text(before.lube));
        EXPECT_TRUE(xbase::trim(s.saho).empty());
        EXPECT_TRUE(slot(1, 2).free());
        // The refusal names the kind of quantity that was too large, mortar or return, so the
        // clerk knows which entry to correct.
        EXPECT_TRUE(status.text8_.contains(mortar ? QString::fromUtf8("몰탈량")
                                                  : QString::fromUtf8("회차량")));
        EXPECT_TRUE(status.text8_.contains(QString::fromUtf8("입력할 수 없습니다")));
        EXPECT_EQ(station->areas.at(1).recno(), 1u);
      }
      ++code;
    }
  }
}

TEST_F(Queues, FillCopiesTheOrderAndLeavesBothTablesOnTheirRows) {
  add_order({.code = 1});
  const std::uint32_t row = add_order({.code = 2, .honhwa = "AE감수제표준"});
  add_order({.code = 3});
  occupy(1, 1, 1);
  ASSERT_EQ(pl::keld_ip(*station, row), 2);
  const pl::Slot s = slot(1, 2);
  EXPECT_EQ(s.code, 2);
  EXPECT_EQ(xbase::trim(s.saho), k("(주)대한건설"));
  EXPECT_EQ(xbase::trim(s.hyun), k("행복아파트 3단지"));
  EXPECT_EQ(xbase::trim(s.bcode), "2524");
  // The mix text at its full width, then 9 bytes of the admixture: "표" would be halved by the
  // cut, so the field ends before it.
  EXPECT_EQ(xbase::rtrim(s.type), "25-240-15 " + k("AE감수제"));
  EXPECT_EQ(s.type.size(), 20u);
  EXPECT_EQ(station->areas.at(10).recno(), row);
  EXPECT_EQ(station->areas.at(1).recno(), 2u);
}

TEST_F(Queues, FillTakesTheFirstFreeSlotUpToFour) {
  struct Case {
    std::vector<int> occupied;
    int filled;  // 0: the queue is full
  };
  // The lowest gap wins: with 1 and 3 taken the load goes to 2. With 1 to 4 taken the answer is 0
  // although row 5 is empty, since the automatic choice leaves that row for a mortar row behind
  // slot 4.
  const Case cases[] = {
      {{}, 1}, {{1}, 2}, {{1, 3}, 2}, {{2, 3, 4}, 1}, {{1, 2, 3, 4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.occupied));
    for (int n = 1; n <= pl::kQueueRows; ++n) pl::clear_slot(*station, 1, n);
    for (int n : c.occupied) occupy(1, n, 10 + n);
    const std::uint32_t row = add_order({.code = 50});
    EXPECT_EQ(pl::keld_ip(*station, row), c.filled);
    for (int n = 1; n <= pl::kQueueRows; ++n) {
      const bool was_taken = std::find(c.occupied.begin(), c.occupied.end(), n) != c.occupied.end();
      // The filled slot holds 50, a slot taken before keeps 10 + n, and the others stay 0. For {1,
      // 3} the five rows read 11, 50, 13, 0, 0, so a fill that disturbs a neighbour fails too.
      const long long want = n == c.filled ? 50 : was_taken ? 10 + n : 0;
      EXPECT_EQ(slot(1, n).code, want) << "slot " << n;
    }
    EXPECT_EQ(station->areas.at(1).recno(), std::uint32_t(c.filled == 0 ? 1 : c.filled));
  }
}

// The restore mode shows deleted rows and Enter still reaches them; the office's delete leaves
// a row with code 0. Neither is an order to queue: nothing is written and the clerk is told.
TEST_F(Queues, FillRefusesADeletedOrNumberlessRow) {
  const std::uint32_t deleted = add_order({.code = 4});
  station->areas.at(10).delete_();
  const std::uint32_t zero = add_order({.code = 0});
  occupy(1, 2, 9);
  station->session.set_show_deleted(true);
  for (std::uint32_t row : {deleted, zero}) {
    for (int at : {0, 2, pl::kReturnSlot}) {
      SCOPED_TRACE(std::to_string(row) + " into " + std::to_string(at));
      if (at == pl::kReturnSlot && pl::queue_table(*station, 1).reccount() < 6) {
        append_return_slot(1, 8);
      }
      const pl::Slot before = slot(1, at == 0 ? 1 : at);
      status.text8_.clear();
      EXPECT_EQ(pl::keld_ip(*station, row, at), 0);
      EXPECT_EQ(status.text8_, "예정 번호를 찾을수 없습니다. !!!");
      EXPECT_EQ(slot(1, at == 0 ? 1 : at).code, before.code);
      EXPECT_EQ(slot(1, at == 0 ? 1 : at).cno, before.cno);
    }
  }
  station->session.set_show_deleted(false);
  EXPECT_EQ(pl::keld_ip(*station, add_order({.code = 5})), 1);
}

TEST_F(Queues, FillGoesToTheSelectedUnit) {
  const std::uint32_t row = add_order({.code = 4});
  // No unit is passed to the fill; it follows the selection in the unit state. The area number
  // equals the unit number, so 2 is the area where open_areas() put CH_IP2.
  pl::select_unit(units(), 2);
  EXPECT_EQ(units().BP1_SELE, 0);
  EXPECT_EQ(pl::selected_queue_area(units()), 2);
  ASSERT_EQ(pl::keld_ip(*station, row), 1);
  EXPECT_EQ(slot(2, 1).code, 4);
  EXPECT_TRUE(slot(1, 1).free());
}

// Retyping a schedule number replaces the order of the slot; what the clerk and the issue put on
// the load stays with it. A load typed into a free slot is a new load and is not issued.
TEST_F(Queues, RetypingACodeKeepsTheLoadsTruckTimeAndPrintedFlag) {
  struct Case {
    bool occupied;
    bool printed_before;
    bool printed_after;
  };
  // The flag survives only when the slot held a load. In the last case the code is 0 but an old
  // flag is still stored, and the new load must not inherit it or it would count as issued.
  const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  const std::uint32_t row = add_order({.code = 8, .jan = "20"});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "occupied " << c.occupied << " printed " << c.printed_before);
    pl::clear_slot(*station, 1, 3);
    // Every field gets a value that differs from what the order would bring, so the checks can
    // tell what was replaced (customer, code, CHK) from what was kept (truck, driver, plate, time,
    // printed volume).
    pl::write_slot(*station, 1, 3,
                   {{"CODE", c.occupied ? 5 : 0},
                    {"SAHO", k("옛거래처")},
                    {"CHK", 1},
                    {"CNO", "1234"},
                    {"NAME", k("홍길동")},
                    {"CNO1", k("경기81바1234")},
                    {"TIME", "0930"},
                    {"S_LUBE", m3("5.50")},
                    {"BNO", "1"},
                    {"MOLLUBE", m3("0.50")},
                    {"SJ1_PRT", c.printed_before}});
    // The third argument names the slot to fill, so the search for a free one is skipped; slots 1
    // and 2 are empty here and stay out of it.
    ASSERT_EQ(pl::keld_ip(*station, row, 3), 3);
    const pl::Slot s = slot(1, 3);
    EXPECT_EQ(s.code, 8);
    EXPECT_EQ(xbase::trim(s.saho), k("(주)대한건설"));
    EXPECT_EQ(s.chk, 0);
    EXPECT_EQ(s.cno, "1234");
    EXPECT_EQ(xbase::trim(s.name), k("홍길동"));
    EXPECT_EQ(xbase::trim(s.cno1), k("경기81바1234"));
    EXPECT_EQ(s.time, "0930");
    EXPECT_EQ(m3_text(s.s_lube), "5.50");
    EXPECT_EQ(m3_text(s.lube), "5.50");  // 6 less the quantity already on the slot
    EXPECT_EQ(s.printed, c.printed_after);
    // The flag lives twice, in the table and in the unit state's array, and both must agree. The
    // array counts from zero, so slot 3 is index 2.
    EXPECT_EQ(units().sj1_prt[2], c.printed_after);
  }
}

TEST_F(Queues, FillWritesTheMortarRowWithTheSiteCutAtTenBytes) {
  struct Case {
    const char* site;
    std::string mortar_site;
  };
  const Case cases[] = {
      // "마" starts at byte 10: the cut would leave half of it, so a blank keeps the ten bytes.
      {"가나다라 마바사", k("가나다라 ") + " " + k("(몰탈추가)")},
      {"현장", k("현장") + "      " + k("(몰탈추가)")},
      {"ABCDEFGHIJKL", "ABCDEFGHIJ" + k("(몰탈추가)")},
  };
  int code = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site);
    for (int n = 1; n <= pl::kQueueRows; ++n) pl::clear_slot(*station, 1, n);
    occupy(1, 1, 40);
    ASSERT_TRUE(pl::add_mortar(*station, 1, 2, {"5", "5001", k("1:5몰탈"), m3("1.50")}));
    EXPECT_EQ(m3_text(slot(1, 2).lube), "4.50");
    EXPECT_TRUE(units().sj1_prt[2]);
    const std::uint32_t row = add_order({.code = code, .jan = "20", .hyun = c.site});
    ASSERT_EQ(pl::keld_ip(*station, row), 2);

    const pl::Slot load = slot(1, 2);
    EXPECT_EQ(m3_text(load.lube), "4.50");
    EXPECT_EQ(m3_text(load.mollube), "1.50");
    EXPECT_FALSE(load.printed);
    const pl::Slot mortar = slot(1, 3);
    EXPECT_EQ(mortar.code, code);
    EXPECT_EQ(xbase::trim(mortar.saho), k("(주)대한건설"));
    EXPECT_EQ(xbase::rtrim(mortar.hyun), c.mortar_site);
    EXPECT_EQ(xbase::trim(mortar.bcode), "5001");
    EXPECT_EQ(xbase::trim(mortar.type), k("1:5몰탈"));
    EXPECT_EQ(mortar.chk, 0);
    EXPECT_EQ(m3_text(mortar.lube), "1.50");  // the mortar m3, as the mortar dialog set it
    EXPECT_TRUE(mortar.printed);
    EXPECT_TRUE(units().sj1_prt[2]);
    EXPECT_TRUE(slot(1, 4).free());
    EXPECT_EQ(station->areas.at(1).recno(), 2u);
    ++code;
  }
}

// Row 5 takes a mortar row only behind slot 4; slot 5 and the return slot have none behind them.
TEST_F(Queues, MortarStopsAtTheEndOfTheQueue) {
  // The return slot is filled first, so a mortar row written one place too far would overwrite
  // code 30 and be noticed.
  append_return_slot(1, 30);
  for (int n = 1; n <= 3; ++n) occupy(1, n, n);
  ASSERT_TRUE(pl::add_mortar(*station, 1, 4, {"5", "5001", k("몰탈"), m3("1.00")}));
  ASSERT_EQ(pl::keld_ip(*station, add_order({.code = 4})), 4);
  EXPECT_EQ(slot(1, 5).code, 4);
  EXPECT_TRUE(slot(1, 5).printed);

  pl::clear_slot(*station, 1, 5);
  EXPECT_FALSE(pl::add_mortar(*station, 1, 5, {"5", "5001", k("몰탈"), m3("1.00")}));
  EXPECT_FALSE(pl::add_mortar(*station, 1, 6, {"5", "5001", k("몰탈"), m3("1.00")}));
  EXPECT_TRUE(slot(1, 5).free());
  EXPECT_FALSE(slot(1, 5).has_mortar());

  // Even a slot 5 that carries a mortar ratio leaves the return slot alone.
  pl::write_slot(*station, 1, 5, {{"MOLTAL", "5"}, {"M_BCODE", "5001"}});
  // Slot 5 is reached only by naming it, because the automatic choice stops at 4. Its mortar ratio
  // would normally write the row behind, which here is the return slot.
  ASSERT_EQ(pl::keld_ip(*station, add_order({.code = 9}), 5), 5);
  const pl::Slot ret = slot(1, 6);
  EXPECT_EQ(ret.code, 30);
  EXPECT_EQ(xbase::trim(ret.cno), "R30");
  EXPECT_TRUE(ret.printed);
}

TEST_F(Queues, ShiftMovesLoadsUpWithTheirFlagsAndFreesRowFive) {
  struct Case {
    std::array<int, 5> codes;
    std::array<bool, 5> flags;
    int p;
    std::array<int, 5> codes_after;
    std::array<bool, 5> flags_after;
  };
  // The load in slot `p` leaves and the rows behind it move up by one with their flags. In the
  // first case slot 2 goes: 3 and 4 move to rows 2 and 3, and the flag of load 4 moves from row 4
  // to row 3. For `p` 5 or 6 nothing moves at all.
  const Case cases[] = {
      {{1, 2, 3, 4, 0},
       {false, true, false, true, false},
       2,
       {1, 3, 4, 0, 0},
       {false, false, true, false, false}},
      // Slot 4's load with its mortar row in row 5: the mortar row moves up once, not twice.
      {{1, 2, 3, 7, 7},
       {true, false, false, false, true},
       1,
       {2, 3, 7, 7, 0},
       {false, false, false, true, false}},
      {{1, 2, 3, 4, 0},
       {true, true, true, true, false},
       4,
       {1, 2, 3, 0, 0},
       {true, true, true, false, false}},
      {{1, 2, 3, 4, 5},
       {false, false, false, false, true},
       5,
       {1, 2, 3, 4, 5},
       {false, false, false, false, true}},
      {{1, 2, 3, 4, 5},
       {false, true, false, true, true},
       6,
       {1, 2, 3, 4, 5},
       {false, true, false, true, true}},
  };
  for (int unit : {1, 2}) {
    pl::select_unit(units(), 2);  // the shift works on its own unit, whichever is selected
    // Appended once per unit, outside the loop over the cases, since the helper needs its row to
    // be record 6.
    append_return_slot(unit, 60);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "unit " << unit << " p " << c.p);
      for (int n = 1; n <= pl::kQueueRows; ++n) {
        pl::clear_slot(*station, unit, n);
        if (c.codes[n - 1] != 0) {
          occupy(unit, n, c.codes[n - 1], c.flags[n - 1]);
          // Each load carries mortar data too, so a freed row that was only partly blanked is
          // caught by the checks on MOLTAL and MOLLUBE.
          pl::write_slot(*station, unit, n, {{"MOLTAL", "5"}, {"MOLLUBE", m3("1.00")}});
        }
      }
      // current_slot() gives a reference into the unit state, and the shift reads its starting row
      // from there rather than from an argument.
      pl::current_slot(units(), unit) = c.p;
      const int other = 3 - unit;
      pl::current_slot(units(), other) = 1;
      // Copied by value: a reference would change along with the state and the comparison after
      // the shift would prove nothing.
      const std::array<bool, 6> other_flags = pl::printed_flags(units(), other);
      unit == 1 ? pl::up_data(*station) : pl::up2_data(*station);
      EXPECT_EQ(pl::printed_flags(units(), other), other_flags);

      const auto& mirror = pl::printed_flags(units(), unit);
      for (int n = 1; n <= pl::kQueueRows; ++n) {
        const pl::Slot s = slot(unit, n);
        EXPECT_EQ(s.code, c.codes_after[n - 1]) << "slot " << n;
        EXPECT_EQ(s.printed, c.flags_after[n - 1]) << "slot " << n;
        EXPECT_EQ(mirror[n - 1], c.flags_after[n - 1]) << "slot " << n;
        if (s.free()) {  // nothing of the old load is left on a free row
          EXPECT_EQ(xbase::trim(s.cno), "") << "slot " << n;
          EXPECT_EQ(xbase::trim(s.moltal), "") << "slot " << n;
          EXPECT_TRUE(s.mollube.is_zero()) << "slot " << n;
        } else {
          // The truck number was built from the code, so this shows that the whole row moved and
          // not the code alone.
          EXPECT_EQ(xbase::trim(s.cno), "C" + std::to_string(s.code)) << "slot " << n;
        }
      }
      const pl::Slot ret = slot(unit, 6);
      EXPECT_EQ(ret.code, 60);
      EXPECT_TRUE(ret.printed);
      // The table and the current slot both stay on `p`, even when that row is now empty, as it is
      // after removing slot 4 in the third case.
      EXPECT_EQ(pl::queue_table(*station, unit).recno(), std::uint32_t(c.p));
      EXPECT_EQ(pl::current_slot(units(), unit), c.p);
    }
  }
}

TEST_F(Queues, ClearedSlotForgetsTheOldLoad) {
  occupy(1, 2, 6, true);
  pl::set_return_quantity(*station, 1, 2, m3("2.00"));
  ASSERT_TRUE(units().sj1_prt[1]);
  pl::clear_slot(*station, 1, 2);
  const pl::Slot cleared = slot(1, 2);
  EXPECT_TRUE(cleared.free());
  EXPECT_FALSE(cleared.printed);
  EXPECT_FALSE(units().sj1_prt[1]);
  EXPECT_EQ(xbase::trim(cleared.cno), "");
  EXPECT_TRUE(cleared.mollube.is_zero());

  // The fill shows what a leftover would do: an old quantity of 2.00 would give 4.00 here instead
  // of 6.00, and an old flag would make the new load count as issued.
  ASSERT_EQ(pl::keld_ip(*station, add_order({.code = 7, .jan = "20"}), 2), 2);
  EXPECT_EQ(m3_text(slot(1, 2).lube), "6.00");
  EXPECT_FALSE(pl::is_printed(*station, 1, 2));
}

// Two pipes fix the order of steps: the child reads the free slot and reports on `ready`, the
// parent fills it and answers on `go`, and the child reads again through the table it already had
// open.
TEST_F(Queues, SecondProcessSeesAFillAtOnce) {
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t kid = ::fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {
    // The exit code carries the result: 0 fresh data, 1 a wrong or stale slot, 2 an exception, 4
    // or 5 a failed pipe. The child leaves through _exit() so that the test framework and fixture
    // it copied from the parent do not run their endings twice.
    int code = 3;
    try {
      // The child opens the files through a station of its own instead of using the one inherited
      // by the fork, so that it stands for a separate program.
      auto own = new_station();
      open_areas(*own);
      // This first read matters beyond its result: it gives the child a chance to hold an old copy
      // of the row, which the second read must not return.
      const bool was_free = pl::read_slot(*own, 1, 1).free();
      char c = 'r';
      if (::write(ready[1], &c, 1) != 1) ::_exit(4);
      if (::read(go[0], &c, 1) != 1) ::_exit(5);
      const pl::Slot s = pl::read_slot(*own, 1, 1);  // the table has stayed open all along
      code = was_free && s.code == 12 && m3_text(s.lube) == "2.50" ? 0 : 1;
    } catch (...) {
      code = 2;
    }
    ::_exit(code);
  }
  char c = 0;
  // The fill must wait for this byte; done earlier, the child's first read could already find the
  // load and `was_free` would be false.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(pl::keld_ip(*station, add_order({.code = 12, .jan = "2.5"})), 1);
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  int status_code = 0;
  ASSERT_EQ(::waitpid(kid, &status_code, 0), kid);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
  ASSERT_TRUE(WIFEXITED(status_code));
  EXPECT_EQ(WEXITSTATUS(status_code), 0) << "1: the other station read a stale slot";
}

}  // namespace
