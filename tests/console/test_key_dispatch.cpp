// The console's command keys in both modes and the queue click.
#include <gtest/gtest.h>

#include <map>

#include "common/recording_console.h"
#include "common/station_fixture.h"
#include "console/key_dispatch.h"
#include "data/load_step.h"
#include "plantlink/queues.h"
#include "xbase/codepage.h"

namespace {

using keld::console::KeyDispatch;
namespace keys = keld::keys;

// The tests press command keys and click queue slots on a station whose schedule has three rows,
// the third deleted, then look at slots, messages, return values and calls made. key_chk() with a
// mode string handles the schedule and entry-line keys, and the form without one handles keys
// inside the queue. Button closures and the recording console count into one map, so its size
// reveals an unexpected call. Keys work on positions held in station state, such as RECPOS and
// ip_pos, so each test sets those beforehand.
class KeyDispatchTest : public keldtest::StationTest {
 protected:
  KeyDispatchTest() : keldtest::StationTest(true) {
    keld::load_step(*station);
    xbase::Table& y = station->areas.at(10);
    y.go(1);
    y.replace(xbase::Assignments{{"SAHO", "A"}, {"YE", 30}, {"JAN", 30}});
    y.append({{"CODE", 2}, {"SAHO", "B"}, {"YE", 12}, {"JAN", 12}});
    y.append({{"CODE", 3}, {"SAHO", "C"}, {"YE", 5}, {"JAN", 5}});
    y.go(3);
    // Deletion only marks the row: record 3 stays in the table with its code, which the Ins test
    // relies on.
    y.delete_();
    // RECPOS and the table's own record pointer are separate and are moved together; the deletion
    // left the pointer on row 3.
    station->state.picker_protocol.RECPOS = 1;
    y.go(1);
    dispatch = std::make_unique<KeyDispatch>(*station, console, nullptr, controls());
  }

  keld::console::ConsoleControls controls() {
    keld::console::ConsoleControls c;
    // The name is captured by value because the parameter is gone by the time a button calls the
    // closure.
    auto rec = [this](const std::string& what) { return [this, what] { ++calls[what]; }; };
    c.click_return = rec("return");
    c.click_mortar = rec("mortar");
    c.click_command2 = rec("command2");
    c.click_command3 = rec("command3");
    c.hide_return_mortar = rec("hide");
    return c;
  }

  long long slot_code(int unit, int slot) {
    return keld::plantlink::read_slot(*station, unit, slot).code;
  }

  // The dispatcher's buttons and its console's calls, counted together.
  std::map<std::string, int> calls;
  // Declared after calls, whose address it takes, and before dispatch, which is given this
  // console; members are destroyed in reverse, so each one outlives its user.
  keldtest::RecordingConsole console{&calls};
  std::unique_ptr<KeyDispatch> dispatch;
};

TEST_F(KeyDispatchTest, CommandKeysReachTheirButtonsInBothModes) {
  struct Case {
    int key;
    const char* call;
  } cases[] = {{keys::F3, "return"},   {keys::F4, "mortar"},       {keys::F5, "command2"},
               {keys::F6, "command3"}, {keys::F11, "data_send_1"}, {keys::F12, "data_send_2"}};
  for (const char* mode : {"예정", "입력"}) {
    for (const auto& c : cases) {
      calls.clear();
      EXPECT_EQ(dispatch->key_chk(mode, c.key), 1);
      // Indexing inserts a missing name with count 0, so this line catches a call that never came
      // and the size check catches an extra one.
      EXPECT_EQ(calls[c.call], 1) << mode << " " << c.key;
      EXPECT_EQ(calls.size(), 1u) << mode << " " << c.key;
    }
  }
  // F12 with one unit configured still selects unit 2; F11 takes unit 1 back.
  dispatch->key_chk(keys::F12);
  EXPECT_EQ(keld::plantlink::selected_unit(station->state.unit_state), 2);
  dispatch->key_chk(keys::F11);
  EXPECT_EQ(keld::plantlink::selected_unit(station->state.unit_state), 1);
}

TEST_F(KeyDispatchTest, DelOnAShippedRowIsRefusedWithoutAQuestion) {
  xbase::Table& y = station->areas.at(10);
  y.go(1);
  // The smallest two-decimal quantity, so anything above zero counts as shipped.
  y.replace("CH", *xbase::Decimal::parse("0.01"));
  EXPECT_EQ(dispatch->key_chk("예정", keys::Del), 0);
  EXPECT_FALSE(y.deleted());
  ASSERT_FALSE(dialogs.shown.isEmpty());
  EXPECT_TRUE(dialogs.shown.last().endsWith("출하량이 있는 것은 삭제가 안됩니다."));
  // Looks through every dialog, since a question followed by the refusal would still satisfy the
  // check on the last one.
  for (const QString& s : dialogs.shown) EXPECT_FALSE(s.contains("삭제 하시겠습니까?"));
}

TEST_F(KeyDispatchTest, DelOnAnUnshippedRowDeletesItAndKeepsItsCode) {
  station->state.picker_protocol.RECPOS = 2;
  station->areas.at(10).go(2);
  dialogs.answer = true;
  EXPECT_EQ(dispatch->key_chk("예정", keys::Del), 1);
  // Opened separately so that the deletion mark is read from the file, not from the table the
  // dispatcher worked on.
  xbase::Table y = open(station->state.day_files.lcYJfname);
  y.go(2);
  EXPECT_TRUE(y.deleted());
  EXPECT_EQ(station->areas.at(10).recno(), 1u);  // the grid stands on its first row
  EXPECT_EQ(calls["refresh_schedule"], 1);
}

TEST_F(KeyDispatchTest, EnterQueuesTheCurrentRowIntoTheFirstFreeSlot) {
  dispatch->key_chk("예정", keys::Enter);
  EXPECT_EQ(slot_code(1, 1), 1);
  EXPECT_EQ(keld::plantlink::read_slot(*station, 1, 1).lube.to_string(2), "6.00");
  EXPECT_EQ(calls["focus_queue_m3_1"], 1);
  // With slots 1 to 4 taken nothing is queued, and the focus still moves.
  for (int s = 2; s <= 4; ++s) keld::plantlink::write_slot(*station, 1, s, {{"CODE", 2}});
  station->state.picker_protocol.RECPOS = 2;
  station->areas.at(10).go(2);
  dispatch->key_chk("예정", keys::Enter);
  EXPECT_EQ(slot_code(1, 5), 0);
  EXPECT_EQ(calls["focus_queue_m3_1"], 2);
}

TEST_F(KeyDispatchTest, InsLoadsATypedScheduleNumberOrClearsIt) {
  station->areas.at(10).append({{"CODE", 4}, {"SAHO", "D"}, {"YE", 1}, {"JAN", 1}});
  const QString unknown = "예정 번호를 찾을수 없습니다. !!!";
  const QString too_much = "1 호기 회차량( 1.50)이 잔량( 1.00)보다 많아 입력할 수 없습니다.";
  struct Case {
    long long typed;
    const char* returned;  // set on the slot beforehand; "" none
    long long want;
    QString message;
  } cases[] = {{2, "", 2, ""},
               {3, "", 0, unknown},  // 3 is a deleted row
               {42, "", 0, unknown},
               {2, "1.50", 2, ""},         // 12 m3 left
               {4, "1.50", 0, too_much}};  // 1 m3 left
  for (const auto& c : cases) {
    status.text8_.clear();
    station->state.unit_state.ip_pos = 2;
    // Cleared on each pass so that a return quantity from the previous case cannot affect this
    // one.
    keld::plantlink::clear_slot(*station, 1, 2);
    if (*c.returned) {
      keld::plantlink::set_return_quantity(*station, 1, 2, *xbase::Decimal::parse(c.returned));
    }
    keld::plantlink::write_slot(*station, 1, 2, {{"CODE", int(c.typed)}});
    // A known starting row, so that a lookup that moved the schedule and did not restore it would
    // show below.
    station->areas.at(10).go(1);
    dispatch->key_chk(keys::Ins);
    const keld::plantlink::Slot s = keld::plantlink::read_slot(*station, 1, 2);
    EXPECT_EQ(s.code, c.want) << c.typed;
    // The returned quantity survives even when the typed code is rejected.
    EXPECT_EQ(s.mollube.to_string(2), *c.returned ? c.returned : "0.00") << c.typed;
    EXPECT_GE(s.lube, xbase::Decimal()) << c.typed;
    EXPECT_EQ(status.text8_, c.message) << c.typed;
    EXPECT_EQ(station->areas.at(10).recno(), 1u) << c.typed;  // the schedule stays where it was
  }
  // Accumulated over all five cases, hence a lower bound.
  EXPECT_GE(calls["hide"], 3);
}

TEST_F(KeyDispatchTest, DelInTheQueueRemovesTheSlotOnYesOnly) {
  keld::plantlink::write_slot(*station, 1, 1, {{"CODE", 1}});
  keld::plantlink::write_slot(*station, 1, 2, {{"CODE", 2}});
  station->state.unit_state.ip_pos = 1;
  dialogs.answer = false;
  EXPECT_EQ(dispatch->key_chk(keys::Del), 0);
  EXPECT_EQ(slot_code(1, 1), 1);
  dialogs.answer = true;
  EXPECT_EQ(dispatch->key_chk(keys::Del), 1);
  // The following slot moves up: codes 1, 2 become 2, 0.
  EXPECT_EQ(slot_code(1, 1), 2);
  EXPECT_EQ(slot_code(1, 2), 0);
  EXPECT_EQ(status.text8_, "1 호기 삭제성공");
  // One send in total, so answering no sent nothing.
  EXPECT_EQ(calls["data_send_1"], 1);
}

TEST_F(KeyDispatchTest, ClickTellsTheSlotsState) {
  struct Case {
    int unit;
    int slot;
    long long code;
    int batches;
    const char* text8;
    const char* label27;
  } cases[] = {{1, 1, 0, 0, "1 호기 자료없음!!", ""},
               {1, 2, 5, 0, "1 호기 자료수정..", ""},
               {1, 1, 5, 0, "", ""},
               {2, 1, 5, 3, "", "2 호기 3벳치 생산중!!!"},
               {2, 3, 0, 0, "2 호기 자료없음!!", ""}};
  for (const auto& c : cases) {
    status.text8_.clear();
    status.label27_.clear();
    keld::plantlink::select_unit(station->state.unit_state, c.unit);
    keld::plantlink::current_slot(station->state.unit_state, c.unit) = c.slot;
    // Written on every pass so that the 3 does not carry over into the last case.
    station->state.unit_state.BATCH_COUNT2 = c.batches;
    keld::plantlink::write_slot(*station, c.unit, c.slot, {{"CODE", int(c.code)}});
    dispatch->click_chk();
    EXPECT_EQ(status.text8_, c.text8) << c.unit << "/" << c.slot;
    EXPECT_EQ(status.label27_, c.label27) << c.unit << "/" << c.slot;
  }
  // At least one recolouring per click: three cases click unit 1 and two click unit 2.
  EXPECT_GE(calls["colour_queues_1"], 3);
  EXPECT_GE(calls["colour_queues_2"], 2);
}

}  // namespace
