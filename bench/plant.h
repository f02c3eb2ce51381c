#pragma once
// A deterministic synthetic plant for the benchmarks: a year of ticket day files
// (sodbf/SO<yymmdd>.DBF), written through the engine, the same bytes for the same options.
#include <string>
#include <vector>

#include "xbase/date.h"
#include "xbase/table.h"

namespace keld::bench {

struct PlantOptions {
  int days = 365;
  int tickets_per_day = 1500;
  unsigned seed = 20240101;
  xbase::Date first_day{2024, 1, 1};
  int water_per_day = 0;  // rows of each day's water-truck file (wadbf/WA<yymmdd>.DBF); 0: none
};

// The ticket record of a day file: about forty fields, some 390 bytes a row.
xbase::Structure ticket_structure();

// The field values of ticket `cono` of a day, drawn from `draw` (a fixed-seed generator).
class TicketMaker {
 public:
  explicit TicketMaker(unsigned seed);
  xbase::Assignments make(const xbase::Date& day, int cono);

 private:
  unsigned next();
  unsigned state_;
};

// The water-truck record of a day file: truck, driver, trips, classification and the day.
xbase::Structure water_structure();

// Writes the day files under folder/sodbf (and folder/wadbf with water rows) unless a stamp there
// says they were written with the same options; returns the ticket files' paths in date order.
std::vector<std::string> generate_plant(const std::string& folder, const PlantOptions& opt);

}  // namespace keld::bench
