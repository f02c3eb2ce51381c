#pragma once
// A plant folder for the station benchmarks: the demo plant, `years` of day files before `today`
// (40 schedule rows and 200 tickets a day) and a busy `today` (300 schedule rows, 1,500
// tickets), the embedded server, no update check, printing into PDF files, and unit 1's serial
// port on a pseudo-terminal that the benchmark holds: no benchmark opens a device of the
// machine. Made once and kept while its stamp says the same.
#include <filesystem>
#include <string>

#include "xbase/date.h"

namespace keld::bench {

struct StationPlant {
  std::filesystem::path dir;
  xbase::Date today;
  int busy_tickets = 1500;
  int busy_schedule_rows = 300;
};

StationPlant make_station_plant(const std::filesystem::path& dir, const xbase::Date& today,
                                int years);

// The panel's end of a pseudo-terminal pair; the plant's COM1 names the other end.
class PanelLine {
 public:
  PanelLine();
  ~PanelLine();
  PanelLine(const PanelLine&) = delete;
  PanelLine& operator=(const PanelLine&) = delete;
  int fd() const { return master_; }
  const std::string& device() const { return device_; }

 private:
  int master_ = -1;
  std::string device_;
};

// Points the plant's COM1 at `device` (the install settings are rewritten).
void set_serial_device(const std::filesystem::path& plant, const std::string& device);

}  // namespace keld::bench
