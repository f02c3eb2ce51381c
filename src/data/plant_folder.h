#pragma once
// A new plant folder: the data folders, every template, the empty masters, the load queues with
// their five slots, the mix-design sets, the working copies and scratch tables, config.kel and
// madbf\etc.dbf. Used for a new installation, by tests and by the benchmark generator.
#include <filesystem>
#include <string>

namespace keld::data {

// Creates the plant under dir (made when missing). Existing tables of the same names are
// overwritten, as the system overwrites files without asking. With demo, the masters and mix-design
// set 1 get a small set of realistic rows. Failures throw xbase::Error or keld::Error.
void create_plant(const std::filesystem::path& dir, bool demo);

// The 100 bytes of config.kel that create_plant writes: unit 1's port in use, one unit, station
// mode "KELD", port 1 at 9600,N,8,1, shared drive G.
std::string default_config_kel();

}  // namespace keld::data
