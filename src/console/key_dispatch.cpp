/*
 * Turns command keys and clicks into work on the schedule and the two units' load queues. key_chk
 * picks the action from the key and the kind of cell it came from; the private methods carry it
 * out through the plantlink queue functions and then have the console redraw what changed. The
 * selected unit and its current slot, held in the station's state, decide which queue is meant. A
 * slot removal may be put off until panel messages are done, so it looks up its slot when it runs.
 */
#include "console/key_dispatch.h"

#include "console/schedule.h"
#include "core/console_interface.h"
#include "core/station.h"
#include "plantlink/queues.h"
#include "xbase/text.h"

namespace keld::console {

namespace {
// Lets a control be left unset: invoking an empty std::function would throw, so such a key simply
// does nothing.
template <typename F, typename... A>
void call(const std::function<F>& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}
}  // namespace

int KeyDispatch::key_chk(std::string_view mode, int key) {
  const bool schedule = mode == "예정";
  switch (key) {
    case keys::Del:
      return schedule ? delete_schedule_row() : remove_slot();
    case keys::Enter:
      // In the queue cells Enter has no action here, yet still returns 1.
      if (schedule) queue_schedule_row();
      return 1;
    case keys::Ins:
      call(c_.hide_return_mortar);
      if (schedule) {
        new_schedule_row(station_, pickers_);
        console_.refresh_schedule();
      } else {
        // In a queue cell Ins takes the code already typed into the current slot and fills the
        // slot from the schedule row bearing it.
        load_typed_code();
      }
      return 1;
    case keys::F3:
      call(c_.click_return);
      return 1;
    case keys::F4:
      call(c_.click_mortar);
      return 1;
    case keys::F5:
      call(c_.click_command2);
      return 1;
    case keys::F6:
      call(c_.click_command3);
      return 1;
    case keys::F11:
      select_and_send(1);
      return 1;
    case keys::F12:
      select_and_send(2);
      return 1;
    default:
      return 1;
  }
}

void KeyDispatch::select_and_send(int unit) {
  // The selection changes without recolouring the queue grids, as the clerk is used to.
  plantlink::select_unit(station_.state.unit_state, unit);
  console_.data_send(unit);
}

int KeyDispatch::delete_schedule_row() {
  station_.areas.select(10);
  // The qualification is needed: unqualified, the name would find this member function instead of
  // the one that works on the station.
  if (!console::delete_schedule_row(station_)) return 0;
  console_.refresh_schedule();
  return 1;
}

int KeyDispatch::remove_slot() {
  AppState& s = station_.state;
  s.picker_protocol.MOLTAL_IP = 0;
  if (!station_.dialogs().yes_no("아니오 예", "입력을 삭제 합니까?", Dialogs::Icon::Question)) {
    return 0;
  }
  const int unit = plantlink::selected_unit(s.unit_state);
  // The slot is taken when the removal really runs: a panel message being handled may still
  // advance this queue.
  auto remove = [this, unit] {
    // The closure may run after remove_slot has returned, so it fetches the state again and
    // captures unit by value; a captured local reference could dangle.
    AppState& st = station_.state;
    const int slot = plantlink::current_slot(st.unit_state, unit);
    station_.step(unit == 1 ? "up_data" : "up2_data", [&] {
      if (unit == 1) {
        plantlink::up_data(station_);
      } else {
        plantlink::up2_data(station_);
      }
    });
    // Puts the clerk's slot back, whatever the removal did to the selection, before the queue is
    // sent and redrawn.
    plantlink::current_slot(st.unit_state, unit) = slot;
    console_.data_send(unit);
    station_.status().set_text8(QString::number(unit) + " 호기 삭제성공");
    console_.refresh_queue(unit);
  };
  // The removal may still be waiting when this returns, so the 1 from remove_slot means confirmed,
  // not done.
  if (c_.when_panel_idle) {
    c_.when_panel_idle(remove);
  } else {
    remove();
  }
  return 1;
}

void KeyDispatch::queue_schedule_row() {
  AppState& s = station_.state;
  s.picker_protocol.MOLTAL_IP = 0;
  const int unit = plantlink::selected_unit(s.unit_state);
  station_.step("keld_ip", [&] {
    const int slot = plantlink::keld_ip(station_, s.picker_protocol.RECPOS);
    // A result of 0 means no slot was filled, and the clerk's current slot stays selected.
    if (slot > 0) plantlink::current_slot(s.unit_state, unit) = slot;
  });
  console_.refresh_queue(unit);
  console_.focus_queue_m3(unit);
}

void KeyDispatch::load_typed_code() {
  AppState& s = station_.state;
  const int unit = plantlink::selected_unit(s.unit_state);
  const int slot = plantlink::current_slot(s.unit_state, unit);
  station_.step("key_chk 입력", [&] {
    const plantlink::Slot q = plantlink::read_slot(station_, unit, slot);
    xbase::Table& y = station_.areas.at(10);
    y.set_order("");
    // The search moves the schedule's record pointer, so its place is kept for the end. Past the
    // last record it keeps the last one instead: with 40 records, 40 rather than 41.
    const std::uint32_t back = y.eof() ? y.reccount() : y.recno();
    std::uint32_t found = 0;
    {
      xbase::DeletedGuard hidden(station_.session, false);
      for (y.go_top(); !y.eof(); y.skip()) {
        // A typed code of 0 matches nothing, even a schedule row whose CODE is 0, and ends in the
        // not-found branch. Record numbers start at 1, so found == 0 can stand for no match.
        if (q.code != 0 && y.integer("CODE") == q.code) {
          found = y.recno();
          break;
        }
      }
    }
    if (found) {
      y.go(found);
      // A refused fill has said why; the typed code goes back as for an unknown one, so the slot
      // never shows an order it does not hold. Its quantities and truck stay.
      if (plantlink::keld_ip(station_, found, slot) == 0) {
        plantlink::write_slot(station_, unit, slot, {{"CODE", 0}});
      }
    } else {
      plantlink::write_slot(station_, unit, slot, {{"CODE", 0}});
      station_.status().set_text8("예정 번호를 찾을수 없습니다. !!!");
    }
    y.go(back);
    // A slot's number is also its record number in the queue table, so this leaves the table on
    // the slot just edited.
    plantlink::queue_table(station_, unit).go(std::uint32_t(slot));
  });
  console_.refresh_queue(unit);
}

void KeyDispatch::click_chk() {
  AppState& s = station_.state;
  const int unit = plantlink::selected_unit(s.unit_state);
  console_.colour_queues(unit);
  const int slot = plantlink::current_slot(s.unit_state, unit);
  plantlink::Slot q;
  if (!station_.step("click_chk", [&] { q = plantlink::read_slot(station_, unit, slot); })) return;
  const QString u = QString::number(unit);
  // Tested before the free check, so a running batch is reported whatever the slot holds. Only the
  // count's last digit is shown: 13 appears as 3.
  if (unit == 2 && slot == 1 && s.unit_state.BATCH_COUNT2 >= 1) {
    station_.status().set_label27("2 호기 " + QString::number(s.unit_state.BATCH_COUNT2 % 10) +
                                  "벳치 생산중!!!");
    console_.focus_queue_code(2);
    return;
  }
  if (q.free()) {
    station_.status().set_text8(u + " 호기 자료없음!!");
    console_.focus_queue_code(unit);
  } else if (slot != 1) {
    // A loaded slot 1 gets no text from this chain; only later slots are announced as being
    // edited.
    station_.status().set_text8(u + " 호기 자료수정..");
  }
}

}  // namespace keld::console
