#pragma once
// What the clerk is told once rather than at every recount or re-read: a value that cannot be
// read (a number stored as asterisks, a damaged row or file) counts as nothing wherever it is
// summed or shown, and it is named once, with its file, record and field, in the message line
// (Text8) and the day log. "Once" is per subject and working day of the station: the same value
// is not named again until the working day changes.
#include <QString>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "xbase/decimal.h"
#include "xbase/table.h"

namespace keld {

class Station;

// The subjects already told on one working day (kept by the station).
struct ToldOnce {
  std::string day;
  std::set<std::string> subjects;
};

// Says `text` in Text8 and the day log the first time `subject` comes up on the station's working
// day; later calls with the same subject say nothing. Returns true when it said it.
bool tell_once(Station& station, const std::string& subject, const QString& text);

// A stored file as the clerk reads its name: relative to the working folder when it is under it.
QString shown_file(const Station& station, const std::string& path);

// An unreadable value: "<file> 레코드 <n> 필드 <field> 의 값을 읽을 수 없습니다", then `consequence`
// (what the station did about it, e.g. "0 으로 셉니다"), told once per file, record and field.
// recno 0 and no field names the file alone ("<file> 을 읽을 수 없습니다": a damaged file or
// header), field "" the record alone.
bool name_unreadable(Station& station, const std::string& file, std::uint32_t recno,
                     const std::string& field, const QString& consequence);
QString unreadable_text(const Station& station, const std::string& file, std::uint32_t recno,
                        const std::string& field);

// An unreadable value (or, with recno 0, a whole file that could not be read, `reason` saying
// why), noted where no station is at hand (a worker, a reader of files) and named later by
// name_unreadables.
struct Unreadable {
  std::string file;
  std::uint32_t recno = 0;
  std::string field;
  std::string reason;  // UTF-8; for a file
  bool operator==(const Unreadable&) const = default;
};
using Unreadables = std::vector<Unreadable>;

// The number in field `index` of the table's current row as it counts: an unreadable one
// (asterisks, letters) counts as 0 and is noted in `out` (when given).
xbase::Decimal counted_number(const xbase::Table& t, int index, Unreadables* out);
// Names each once (see name_unreadable); a file with its reason.
void name_unreadables(Station& station, const Unreadables& values, const QString& consequence);

}  // namespace keld
