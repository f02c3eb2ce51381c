#pragma once
// The raw printer port of the stations whose dot-matrix printers take the text ticket page: the
// bytes go to the device unchanged. A plain file stands in for a device (tests, a spool folder)
// and collects the pages one after another.
#include <string>
#include <string_view>

namespace keld::reports {

// Appends `bytes` to `device`. An empty name, a device under /dev that does not exist (never
// made into a regular file there), or one that cannot be opened or written is a keld::Error
// naming it.
void write_raw_port(const std::string& device, std::string_view bytes);

}  // namespace keld::reports
