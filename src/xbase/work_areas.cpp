/*
 * Keeps the open tables in a map from area number to table and alias. A table enters through put,
 * which open also ends in, and leaves through close, close_all or a later put to the same number.
 * Lookups by number go through find, so an entry whose table is not open counts as empty. Lookups
 * by alias first resolve the number and then take the same path.
 */
#include "xbase/work_areas.h"

#include <cctype>

namespace xbase {

namespace {
bool same_alias(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // toupper is undefined for negative values, which bytes above 127 become where char is signed;
    // hence the casts.
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}
}  // namespace

Table& WorkAreas::open(int area, const std::string& path, const std::string& alias, Mode mode) {
  // Closing first means that an area is left empty, not with its former table, when Table::open
  // throws.
  close(area);
  return put(area, Table::open(session_, path, mode), alias);
}

Table& WorkAreas::put(int area, Table table, const std::string& alias) {
  if (area <= 0) throw Error(Error::Kind::Usage, "work area number must be positive");
  close(area);
  auto& slot = areas_[area];
  slot.table = std::move(table);
  slot.alias = alias;
  return slot.table;
}

void WorkAreas::close(int area) {
  auto it = areas_.find(area);
  if (it != areas_.end()) areas_.erase(it);
}

void WorkAreas::close_all() { areas_.clear(); }

bool WorkAreas::used(int area) const {
  auto it = areas_.find(area);
  return it != areas_.end() && it->second.table.is_open();
}

Table* WorkAreas::find(int area) {
  auto it = areas_.find(area);
  if (it == areas_.end() || !it->second.table.is_open()) return nullptr;
  return &it->second.table;
}

Table& WorkAreas::at(int area) {
  if (Table* t = find(area)) return *t;
  throw Error(Error::Kind::Usage, "work area " + std::to_string(area) + " holds no table");
}

Table& WorkAreas::alias(std::string_view alias) {
  int a = area_of(alias);
  if (a == 0) throw Error(Error::Kind::Usage, "no work area has the alias " + std::string(alias));
  return at(a);
}

int WorkAreas::area_of(std::string_view alias) const {
  // The map runs in number order, so the lowest area wins when two share an alias.
  for (const auto& [n, slot] : areas_) {
    if (slot.table.is_open() && same_alias(slot.alias, alias)) return n;
  }
  // 0 can mean "none" because put refuses numbers below 1.
  return 0;
}

std::string WorkAreas::alias_of(int area) const {
  auto it = areas_.find(area);
  return it == areas_.end() ? std::string() : it->second.alias;
}

int WorkAreas::next_free(int from) const {
  // With areas 1 and 2 in use, next_free(0) starts at 1 and gives 3.
  int n = from < 1 ? 1 : from;
  while (used(n)) ++n;
  return n;
}

}  // namespace xbase
