#pragma once
// The console's command keys: one dispatcher, key_chk, so a key does the same in every cell that
// passes it on ("예정" for the schedule grid, "입력" for the queue grids' code cells), and
// click_chk, which marks the queue the clerk works in and tells the slot's state.
#include <functional>
#include <string_view>

#include "core/keys.h"

namespace keld {
class Station;
class Pickers;
class ConsoleInterface;
}  // namespace keld

namespace keld::console {

// The plant console's buttons the keys press; the grids, the panel frame and the focus are the
// console's own (ConsoleInterface).
struct ConsoleControls {
  std::function<void()> click_return;    // "회 차" (F3)
  std::function<void()> click_mortar;    // "몰탈추가" (F4)
  std::function<void()> click_command2;  // "1호기입력(F5)"
  std::function<void()> click_command3;  // "2호기입력(F6)"
  std::function<void()> hide_return_mortar;
  // Runs fn once no panel message of either unit is being handled (at once when none is).
  std::function<void(std::function<void()> fn)> when_panel_idle;
};

class KeyDispatch {
 public:
  KeyDispatch(Station& station, ConsoleInterface& console, Pickers* pickers,
              ConsoleControls controls)
      : station_(station), console_(console), pickers_(pickers), c_(std::move(controls)) {}

  // key_chk(mode, key): 0 after a refused or declined deletion, 1 otherwise.
  int key_chk(std::string_view mode, int key);
  int key_chk(int key) { return key_chk("입력", key); }
  void click_chk();

  ConsoleControls& controls() { return c_; }

 private:
  int delete_schedule_row();
  int remove_slot();
  void queue_schedule_row();
  void load_typed_code();
  void select_and_send(int unit);

  Station& station_;
  ConsoleInterface& console_;
  Pickers* pickers_;
  ConsoleControls c_;
};

}  // namespace keld::console
