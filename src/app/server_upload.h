#pragma once
// The recount's upload step over the station's server links: the working day's schedule, then its
// tickets, to both shipment databases.
#include "core/console_interface.h"
#include "exchange/server_links.h"

namespace keld {

class Station;

class ServerUpload : public DayUploader {
 public:
  ServerUpload(Station& station, exchange::ServerLinks& links) : station_(station), links_(links) {}
  void upload_day() override;

 private:
  Station& station_;
  exchange::ServerLinks& links_;
};

}  // namespace keld
