#pragma once
// The console's load step: the start state, the day's file names, the day files created from
// their templates on the first start of a date, and every table of the plan opened in its area.
#include <string>

#include "xbase/date.h"

namespace keld {

class Station;

// PATH_YEDBF/PATH_SODBF: a station that runs from its local disk ("C:" in the working folder's
// path) looks for other days under the shared drive's plant folder; otherwise under its own.
std::string folder_prefix(const std::string& working_folder_text, const std::string& SHA_D,
                          const std::string& Def_dir);

// Points lcYJfname, lcSJfname, lcSEfname (and lcymd) at the start-up date.
void form_day_names(Station& station, const xbase::Date& day);

// Creates a day file from its template when it does not exist yet: the template is copied under a
// temporary name, emptied (and given the seed row CODE 1 when `seed` is set), and only then put in
// place, so another station never sees a half-made file. When another station made it meanwhile,
// its file stands and ours is dropped. Returns true when this call created the file.
bool create_day_file(Station& station, const std::string& template_name,
                     const std::string& day_name, bool empty, bool seed);

// The five in-memory orders of the schedule (CODE, SCODE, SAHO, BCODE, BHAP), none of them set.
void add_schedule_orders(Station& station, int area);

// The whole load step; each stage runs through Station::step, so a failing stage shows the error
// dialog and, on Yes, the next stage runs with that area left empty.
void load_step(Station& station);

// What keeps the station from working on the day after the load step: the day's schedule or
// tickets not open, or open from a file it may not write (a read-only share), naming the file.
// Empty when the day can be worked on; the console does not open otherwise.
std::string day_files_problem(Station& station);

}  // namespace keld
