#pragma once
// A new plant folder: the data folders, every template, the empty masters, the load queues with
// their five slots, the mix-design sets, the working copies and scratch tables, config.kel and
// madbf\etc.dbf. Used for a new installation, by tests and by the benchmark generator.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace keld::data {

// Creates the plant under dir (made when missing). Existing tables of the same names are
// overwritten, as the system overwrites files without asking; the commands that make a plant for
// a person ask plant_contents() first. With demo, the masters and mix-design set 1 get a small set
// of realistic rows and the demo station's name. station_name (UTF-8) goes into madbf\etc.dbf's
// NAME_TEL; a plant made without one keeps it blank. Failures throw xbase::Error or keld::Error.
void create_plant(const std::filesystem::path& dir, bool demo, std::string_view station_name = {});

// What in dir already belongs to a plant or a station: the station files (config.kel, keld.ini)
// and the data folders that hold tables ("madbf (14 개 표)"), matched case-blind as plant folders
// from DOS days are named. Empty when there is nothing of the kind (or no such folder).
std::vector<std::string> plant_contents(const std::filesystem::path& dir);

// The 100 bytes of config.kel that create_plant writes: unit 1's port in use, one unit, station
// mode "KELD", port 1 at 9600,N,8,1, shared drive G.
std::string default_config_kel();

}  // namespace keld::data
