#pragma once
// The office's send of one mix-design set into the plant's set file (MDBF\MDESIGN<n>.dbf of the
// plant folder), all or nothing across a kill.
//
// The plant holds its set files open, so a new file renamed into place would go unseen; the send
// changes the rows in place instead, under the set's header lock, after a journal of the send
// (kind MIXSEND<n>, in the plant's imsi folder) has recorded every write it makes:
//
//   plan     the set's rows as they stand under the header lock: the live rows of the earlier
//            send are to be marked deleted; the new rows go, whole and live, over rows that
//            earlier sends marked deleted, and only the rest are appended. So the file holds
//            about two sends' rows however often the office sends (nothing packs a shared table).
//   journal  the plan written whole (Journal::begin) before the first row changes.
//   rows     the new rows first, then the old ones marked deleted.
//   finish   the journal removed, then the header lock let go.
//
// A send that died leaves its journal unlocked. Whoever next holds the set's header lock (the
// office's next send of that set, a starting station, office or plant, and the plant's issue
// before it reads the set) completes it first: every write states the row's final bytes, and a
// row is written only where it is still the deleted row the plan chose or already the new row,
// so completing twice is completing once. The header lock is always taken before a journal's, so
// a journal of a set that the holder of its header lock cannot take does not exist.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace xbase {
class Table;
}
namespace keld {
class Station;
}

namespace keld::records {

// The set digit a plant set file is named by ("MDESIGN3.dbf" gives 3); -1 for another name.
int set_digit(const std::filesystem::path& file);

// Sends `rows` (raw rows of `target`'s structure, deletion flag first) into the set `target`,
// whose header lock the caller holds; `journals` is the plant's imsi folder. `after_write`
// (tests) is called with 0 once the journal is written, 1, 2... after each row write and -1 once
// the journal is removed. A send of that set that died is completed first.
void send_set(xbase::Table& target, const std::vector<std::string>& rows,
              const std::filesystem::path& journals,
              const std::function<void(int)>& after_write = {});

// Completes the sends of `target`'s set that died part way, on its rows as they stand; the caller
// holds the set's header lock. Returns how many were completed.
int complete_set_sends(xbase::Table& target, const std::filesystem::path& journals);

// For a start: completes the dead sends of every set of the plant folder `plant` (sets without
// a journal are not opened). Returns how many were completed.
int complete_plant_set_sends(Station& station, const std::filesystem::path& plant);

}  // namespace keld::records
