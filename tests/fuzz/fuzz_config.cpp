// libFuzzer target over config.kel, the fixed-width station configuration that lies on the share:
// any bytes are cut into the station settings without a memory fault, and the serial settings
// text made from them is read or refused with keld::Error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/config.h"
#include "core/error.h"
#include "plantlink/panel_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  keld::StationConfig c;
  keld::parse_config_kel(bytes, true, c);
  std::size_t sink = c.Def_dir.size() + c.SHA_D.size() + c.ch_vema.size();
  sink += keld::set_digit(bytes.substr(0, 3)).size();
  try {
    const auto p = keld::plantlink::parse_port_settings(c.com1_speed + "," + c.com1_chk + "," +
                                                        c.COM1_DATA + "," + c.com1_stop);
    sink += std::size_t(p.baud);
  } catch (const keld::Error&) {
  }
  return sink == 0xFFFFFFFFu ? 1 : 0;
}
