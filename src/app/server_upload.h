#pragma once
// The recount's upload step over the station's server links: the working day's schedule, then its
// tickets, to both shipment databases.
#include <QString>
#include <string>

#include "core/console_interface.h"
#include "exchange/day_upload.h"
#include "exchange/server_links.h"

namespace keld {

class Station;

// What the box of a failed upload says above the driver's report (its details part).
QString upload_failure_text(bool tickets);

class ServerUpload : public DayUploader {
 public:
  ServerUpload(Station& station, exchange::ServerLinks& links) : station_(station), links_(links) {}
  void upload_day() override;

 private:
  // Rows left out because a value cannot be read are told once per working day, not at every
  // recount.
  void tell_left_out(const std::vector<exchange::LeftOutRow>& rows);

  Station& station_;
  exchange::ServerLinks& links_;
};

}  // namespace keld
