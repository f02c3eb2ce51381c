// libFuzzer target over the ticket and report layout files in the plant folder's print folder:
// any text is read into a layout or refused with a LayoutError naming the line, and a layout
// that reads is laid out over no table without a memory fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "reports/layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t sink = 0;
  try {
    const keld::reports::Layout layout = keld::reports::parse_layout(text, "fuzz.lay");
    sink += layout.bands.size();
    keld::reports::LayoutSources sources;
    sources.variables["TOT_YE"] = "12.50";
    for (const auto& page : keld::reports::lay_out(layout, sources)) sink += page.ops.size();
  } catch (const keld::Error&) {
  }
  return sink == 0xFFFFFFFFu ? 1 : 0;
}
