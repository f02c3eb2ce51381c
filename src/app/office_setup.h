#pragma once
// tarvo --init-office DIR --plant PLANTDIR: the working folder of an office station. It holds the
// office's own config.kel (station mode "VEMA"), madbf\etc.dbf, mix-design sets and scratch
// tables; the plant's shared tables are reached as <SHA_D>\<Def_dir>TARVO\ through the drive map
// of keld.ini.
#include <filesystem>

namespace keld {

// Throws keld::Error or xbase::Error when a folder or file cannot be made.
void create_office(const std::filesystem::path& dir, const std::filesystem::path& plant);

}  // namespace keld
