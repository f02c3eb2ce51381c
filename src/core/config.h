#pragma once
// The station's configuration: the fixed-width config.kel and the one-record madbf\etc.dbf.
#include <string>

#include "core/app_state.h"

namespace xbase {
class Table;
}

namespace keld {

class Station;

// Cuts the 100 bytes of config.kel into the station settings (positions count from 1; a
// position past the end of a short file reads as empty). `found` false: the file could not be
// read, every field empty.
void parse_config_kel(const std::string& bytes, bool found, StationConfig& c);

// Com_Ini: config.kel from the working folder (a failure shows " 환경 화일 열기 실패 " and goes on
// with empty settings), then madbf\etc.dbf opened exclusively for the moment of reading.
void Com_Ini(Station& station);

// The settings of etc.dbf's current record but the print mode (prt_ini): the station text, the
// schedule and office switches, the drives and folders, the names.
void read_etc_settings(const xbase::Table& etc, StationConfig& c);

// The set digit that prt_ini names: "0".."9", or "" when it names none.
std::string set_digit(const std::string& prt_ini);

}  // namespace keld
