#pragma once
// The fixed numbered work areas of the station: each holds at most one open table under an alias;
// one area is selected. Modules name the area they use, or rely on the selection where the system
// does.
#include <map>
#include <string>
#include <string_view>

#include "xbase/table.h"

namespace xbase {

class WorkAreas {
 public:
  explicit WorkAreas(Session& session) : session_(session) {}
  WorkAreas(const WorkAreas&) = delete;
  WorkAreas& operator=(const WorkAreas&) = delete;

  Session& session() { return session_; }

  // Opens path in area (closing what the area held) and selects nothing new.
  Table& open(int area, const std::string& path, const std::string& alias,
              Mode mode = Mode::Shared);
  // Puts an already open table into an area.
  Table& put(int area, Table table, const std::string& alias);
  void close(int area);
  void close_all();
  bool used(int area) const;
  Table& at(int area);                        // Error(Usage) when the area is empty
  Table* find(int area);                      // nullptr when empty
  Table& alias(std::string_view alias);       // case-insensitive
  int area_of(std::string_view alias) const;  // 0 when no area has it
  std::string alias_of(int area) const;
  int next_free(int from = 1) const;

  void select(int area) { selected_ = area; }
  int selected() const { return selected_; }
  Table& current() { return at(selected_); }

 private:
  struct Slot {
    Table table;
    std::string alias;
  };
  Session& session_;
  std::map<int, Slot> areas_;
  int selected_ = 1;
};

// Restores the selected area when the scope ends.
class SelectGuard {
 public:
  explicit SelectGuard(WorkAreas& a) : a_(a), old_(a.selected()) {}
  SelectGuard(WorkAreas& a, int area) : a_(a), old_(a.selected()) { a.select(area); }
  ~SelectGuard() { a_.select(old_); }
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;

 private:
  WorkAreas& a_;
  int old_;
};

}  // namespace xbase
