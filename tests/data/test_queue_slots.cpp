// The load queues' slots as tables: the printed flags stored with the load.
#include <gtest/gtest.h>

#include <array>

#include "common/station_fixture.h"
#include "core/station.h"
#include "data/layouts.h"
#include "data/queue_slots.h"

namespace {

namespace qs = keld::data;

class QueueSlots : public keldtest::StationTest {
 protected:
  QueueSlots() { open_queues(*station); }

  static void open_queues(keld::Station& s) {
    s.areas.open(1, s.resolve_table("MADBF\\CH_IP1"), "CH_IP1");
    s.areas.open(2, s.resolve_table("MADBF\\CH_IP2"), "CH_IP2");
  }

  // Returns void because ASSERT_EQ requires it; a wrong record number ends this helper, not the
  // calling test.
  void append_return_slot(int unit, int code) {
    xbase::Table& q = qs::queue_table(*station, unit);
    // The append must give record 6, directly after five existing slots, so that its flag falls in
    // the last element of the six-element arrays.
    ASSERT_EQ(q.append({{"CODE", code},
                        {"CNO", "R" + std::to_string(code)},
                        {keld::data::ch_ip_printed_field(unit), true}}),
              6u);
  }

  keld::UnitState& units() { return station->state.unit_state; }
};

TEST_F(QueueSlots, PrintedFlagsSurviveARestart) {
  qs::set_printed(*station, 1, 2, true);
  qs::set_printed(*station, 2, 3, true);
  // This writes the table directly, bypassing set_printed, so the flag has to come from the stored
  // record.
  append_return_slot(1, 30);                            // stored with its flag set
  qs::write_slot(*station, 1, 4, {{"SJ2_PRT", true}});  // not unit 1's flag
  EXPECT_TRUE(units().sj1_prt[1]);
  EXPECT_TRUE(units().sj2_prt[2]);

  auto again = new_station();
  // The queues are opened before load_printed_flags, which takes the flags from their records.
  open_queues(*again);
  qs::load_printed_flags(*again);
  const auto& u = again->state.unit_state;
  // Slots count from 1, elements from 0: slot 2 is element 1, slot 6 element 5. Slot 4 stays false
  // despite its SJ2_PRT.
  EXPECT_EQ(u.sj1_prt, (std::array<bool, 6>{false, true, false, false, false, true}));
  EXPECT_EQ(u.sj2_prt, (std::array<bool, 6>{false, false, true, false, false, false}));
  EXPECT_TRUE(qs::is_printed(*again, 1, 6));
  EXPECT_FALSE(qs::is_printed(*again, 2, 6));  // unit 2 has no return slot yet
}

}  // namespace
