// libFuzzer target over what the batch panel's line brings: status texts as both receivers read
// them, the message line, frames split from a byte stream and decoded, and the port settings of
// config.kel. Any bytes must be read or refused with keld::Error, never a memory fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "plantlink/panel_frames.h"

namespace pl = keld::plantlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::size_t sink = 0;

  const pl::StatusReading r = pl::read_status(in);
  sink += r.rest.size() + r.events.size() + (r.passes ? 1 : 0);
  sink += pl::read_status_unit2(in).size();
  sink += pl::message_line(in).size() + pl::escape_controls(in).size();
  sink += pl::count_char(int(size % 40)).size();

  // The same bytes as a stream in chunks whose sizes the first byte decides.
  pl::FrameScanner scanner;
  const std::size_t step = size > 0 ? 1 + data[0] % 16 : 1;
  for (std::size_t at = 0; at < size; at += step) {
    for (const auto& item : scanner.feed(in.substr(at, step))) {
      sink += item.bytes.size();
      if (item.frame) {
        const pl::DecodedFrame f = pl::decode_frame(item.bytes);
        sink += f.describe().size();
        for (const pl::DecodedGroup& g : f.loads) {
          sink += g.describe().size();
          if (auto m3 = g.m3()) sink += m3->to_string().size();
        }
      }
    }
  }
  if (auto stray = scanner.flush_stray()) sink += stray->bytes.size();
  sink += pl::decode_frame(in).describe().size();

  try {
    const pl::PortSettings p = pl::parse_port_settings(in);
    sink += std::size_t(p.baud + p.data_bits + p.stop_bits + p.parity);
  } catch (const keld::Error&) {
  }
  pl::SlotOrder order{std::string(in.substr(0, size / 2)), {}, std::string(in.substr(size / 2))};
  if (auto g = pl::slot_group(order)) sink += g->size();
  sink += pl::zero_padded(in, int(size % 12)).size();
  return sink == 0xFFFFFFFFu ? 1 : 0;
}
