#pragma once
// The office station's start: the plant's shared tables opened where the office console and the
// modules it calls expect them. Areas 1 to 12 on the plant folder (<SHA_D>\<Def_dir>TARVO\) with
// the plan's aliases, except area 4 = the plant's tickets of today as VEMA_SONG and area 10 = its
// schedule of today as VEMA_YEJUNG (orders in memory); the office's own SONG3_PRT (18) and active
// mix-design set (24). PATH_YEDBF and PATH_SODBF name the plant's day-file folders.
#include <string>

namespace keld {
class Station;
}

namespace keld::office {

// "G:\TARVO\" or "G:\data\TARVO\": the plant folder as a stored name.
std::string plant_prefix(const Station& station);

// What keeps the office from reaching the plant's shared tables, in Korean: the plant folder as
// a stored name and where it leads, and the settings that point there (config.kel's drive and
// folder, keld.ini's [drives]); empty when the plant's masters are there.
std::string plant_folder_problem(const Station& station);

// EXT_CNT starts at 3 (plant not seen). A day file the plant has not made yet is made as the
// plant makes it (template copy, put in place only while none exists), without a seed row.
void office_load_step(Station& station, int& EXT_CNT);

}  // namespace keld::office
