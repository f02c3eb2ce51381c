#pragma once
// A console that only notes what it was asked, in order: "tot_yejung", "data_send_1",
// "refresh_queue_2", "focus_queue_slot_code_2_3"... Its keys go to `on_key` when set (a real key
// dispatch over this console), its click check to `on_click`, its recount to `on_recount`.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/console_interface.h"

namespace keldtest {

class RecordingConsole : public keld::ConsoleInterface {
 public:
  // The counts go to `into` when given (a test's own map of calls), else to `calls`.
  explicit RecordingConsole(std::map<std::string, int>* into = nullptr)
      : counts_(into ? *into : calls) {}

  std::map<std::string, int> calls;
  std::vector<std::string> log;
  std::function<int(std::string_view mode, int key)> on_key;
  std::function<void()> on_recount;
  std::function<void()> on_click;

  int count(const std::string& call) const {
    auto it = counts_.find(call);
    return it == counts_.end() ? 0 : it->second;
  }
  // The units of every call of `name` ("data_send" -> {1, 2, 1}), in order.
  std::vector<int> units(const std::string& name) const {
    std::vector<int> out;
    for (const std::string& c : log) {
      if (c.size() > name.size() + 1 && c.compare(0, name.size() + 1, name + "_") == 0) {
        out.push_back(std::stoi(c.substr(name.size() + 1)));
      }
    }
    return out;
  }

  void tot_yejung() override {
    note("tot_yejung");
    if (on_recount) on_recount();
  }
  void data_send(int unit) override { note("data_send", unit); }
  int key_chk(std::string_view mode, int key) override {
    note(std::string("key_chk_") + std::string(mode), key);
    return on_key ? on_key(mode, key) : 1;
  }
  using keld::ConsoleInterface::key_chk;
  void click_chk() override {
    note("click_chk");
    if (on_click) on_click();
  }
  void refresh_schedule() override { note("refresh_schedule"); }
  void refresh_queue(int unit) override { note("refresh_queue", unit); }
  void refresh_trips() override { note("refresh_trips"); }
  void highlight_truck(std::string_view cno) override {
    note("highlight_truck " + std::string(cno));
  }
  void colour_queues(int unit) override { note("colour_queues", unit); }
  void refresh() override { note("refresh"); }
  void focus_after_issue(int unit) override { note("focus_after_issue", unit); }
  void focus_after_delete(int unit) override { note("focus_after_delete", unit); }
  void focus_after_manual_issue(int unit) override { note("focus_after_manual_issue", unit); }
  void focus_queue_m3(int unit) override { note("focus_queue_m3", unit); }
  void focus_queue_code(int unit) override { note("focus_queue_code", unit); }
  void focus_queue_slot_code(int unit, int slot) override {
    note("focus_queue_slot_code_" + std::to_string(unit), slot);
  }

 private:
  void note(const std::string& name) {
    log.push_back(name);
    ++counts_[name];
  }
  void note(const std::string& name, int n) { note(name + "_" + std::to_string(n)); }

  std::map<std::string, int>& counts_;
};

}  // namespace keldtest
