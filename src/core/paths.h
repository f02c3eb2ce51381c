#pragma once
// Stored file names ("yedbf\YE261226.DBF", "MADBF\CARNO", "G:\TARVO\sodbf\SO261226.DBF") turned
// into real paths. The names were written for a case-blind file system with backslashes and
// drive letters; here every component is matched case-insensitively against what is on disk,
// drive letters map to folders from the station's settings, and nothing that climbs out of the
// plant folder or names an absolute path is accepted.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/error.h"
#include "xbase/date.h"

namespace keld {

// The files named by a day: schedule, tickets, water trucks, mix-design log, day log.
enum class DayFile { Schedule, Tickets, Water, MixLog, DayLog };

class Paths {
 public:
  using DriveMap = std::map<char, std::filesystem::path>;  // 'G' -> /srv/plant-share

  // Drive letters are taken case-insensitively; a key that is not a letter is refused
  // (keld::Error).
  explicit Paths(std::filesystem::path working_folder, DriveMap drives = {});

  const std::filesystem::path& working_folder() const { return working_; }

  // The real path of a stored name. Existing folders and files are found whatever their case;
  // from the first component that does not exist on, the given spelling is kept. Refused with
  // keld::Error: an empty name, "..", a rooted name ("\x" or "/x"), a drive not in the map, a
  // colon anywhere but after a leading drive letter, and NUL or other control bytes.
  std::filesystem::path resolve(std::string_view stored) const;
  // As resolve(), for a table: a last component without an extension gets ".DBF" (".dbf" when the
  // name is written in lower case).
  std::filesystem::path resolve_table(std::string_view stored) const;

  // The stored name of a day file, e.g. "yedbf\YE141231.DBF" for the schedule of 2014.12.31.
  // Refused (keld::Error) unless the date is a valid calendar date.
  // Day-file names hold two year digits, so they tell apart the hundred years from
  // kFirstNamedYear to kLastNamedYear; day_file() refuses a date outside them.
  static constexpr int kFirstNamedYear = 2000;
  static constexpr int kLastNamedYear = 2099;
  static bool year_in_names(const xbase::Date& date) {
    return date.year >= kFirstNamedYear && date.year <= kLastNamedYear;
  }
  static std::string day_file(DayFile kind, const xbase::Date& date);
  std::filesystem::path day_path(DayFile kind, const xbase::Date& date) const {
    return resolve(day_file(kind, date));
  }

  // The stored name of mix-design set n ("mdbf\mdesign3"); n must be 0 to 9.
  static std::string mdesign_set(int n);

 private:
  std::filesystem::path working_;
  DriveMap drives_;
};

}  // namespace keld
