/*
 * Builds on the station fixture to open numbered mix-design sets, replace SDBF\PP with rows of a
 * test's choosing, and trace an editor column's header back to the table field behind it.
 */
#pragma once
// A demo plant whose mix-design sets and SDBF\PP a test writes and reads.
#include <string>
#include <vector>

#include "common/station_fixture.h"
#include "core/paths.h"
#include "data/layouts.h"
#include "records/mdesign_sets.h"
#include "xbase/table.h"

namespace keldtest {

using xbase::Table;

class MdesignSets : public StationTest {
 protected:
  MdesignSets() : StationTest(true) {}

  Table set(int n) { return open(keld::Paths::mdesign_set(n)); }
  void put_pp(std::vector<xbase::Assignments> rows, xbase::Structure layout = {}) {
    const std::string path = path_of("SDBF\\PP");
    // An empty layout means the standard PP layout, so a test passes its own only to leave fields
    // out.
    Table::create(path, layout.empty() ? keld::data::pp_layout() : layout);
    Table pp = Table::open(session, path);
    for (auto& r : rows) pp.append(r);
  }
  std::vector<std::string> headers(const keld::records::SetColumns& c) {
    std::vector<std::string> out;
    for (const auto& col : c.columns) out.push_back(col.header);
    return out;
  }
  std::string field_of(const Table& t, const keld::records::SetColumns& c, const char* header) {
    for (const auto& col : c.columns) {
      // col.field counts from zero, unlike the field positions stored in PP.
      if (col.header == header) return t.fields()[std::size_t(col.field)].name;
    }
    return "(none)";
  }
};

}  // namespace keldtest
