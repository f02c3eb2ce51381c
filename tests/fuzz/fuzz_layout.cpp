// libFuzzer target over the ticket and report layout files in the plant folder's print folder:
// any text is read into a layout or refused with a LayoutError naming the line, and a layout
// that reads is laid out over a ticket table of two rows and the station's master row, so the
// layout step (fields, pictures, bands over the rows) is fuzzed as well as the reader.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "data/layouts.h"
#include "reports/layout.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

struct Tables {
  xbase::Session session;
  std::unique_ptr<xbase::Table> tickets, hoching;
  Tables() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fuzz-layout-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) __builtin_trap();
    const std::filesystem::path dir = tmpl;
    xbase::Table::create((dir / "SO.DBF").string(), keld::data::songjang_layout());
    xbase::Table::create((dir / "HOCHING.DBF").string(), keld::data::hoching_layout());
    tickets = std::make_unique<xbase::Table>(
        xbase::Table::open(session, (dir / "SO.DBF").string(), xbase::Mode::Exclusive));
    hoching = std::make_unique<xbase::Table>(
        xbase::Table::open(session, (dir / "HOCHING.DBF").string(), xbase::Mode::Exclusive));
    tickets->append({{"CONO", 1},
                     {"SAHO", xbase::cp949("대한건설(주)")},
                     {"LUBE", *xbase::Decimal::parse("6.00")},
                     {"DATE", xbase::Date{2026, 12, 26}},
                     {"TIME", "0930"},
                     {"CNO", "0107"}});
    tickets->append({{"CONO", 2}, {"LUBE", xbase::Decimal::overflow()}});
    hoching->append_blank();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Tables tables;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t sink = 0;
  try {
    const keld::reports::Layout layout = keld::reports::parse_layout(text, "fuzz.lay");
    sink += layout.bands.size();
    keld::reports::LayoutSources sources;
    sources.main = tables.tickets.get();
    sources.others["HOCHING"] = tables.hoching.get();
    sources.variables["TOT_YE"] = "12.50";
    for (bool all : {false, true}) {
      sources.all_records = all;
      tables.tickets->go_top();
      for (const auto& page : keld::reports::lay_out(layout, sources)) sink += page.ops.size();
    }
  } catch (const keld::Error&) {
  }
  return sink == 0xFFFFFFFFu ? 1 : 0;
}
