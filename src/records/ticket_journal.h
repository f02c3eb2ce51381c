#pragma once
// A set of row writes to the day's tickets and schedule that must land together: after a crash at
// any point a start finds either none of them or all of them.
//
// The writes are computed first, from rows read under their locks, and recorded with their final
// values in a journal (imsi\<name>.JNL, written to a temporary name, synced and renamed) before
// the first one is applied. The journal is removed when all are applied. A start that finds a
// journal applies it again: every write states final field values, and an append names the
// schedule CODE it creates and is skipped when a row with that CODE exists, so applying twice is
// applying once. A journal cut short by the crash was never complete, so nothing of it was applied
// and it is dropped.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "xbase/table.h"

namespace keld {
class Station;
}

namespace keld::records {

// A field value as the journal keeps it: the text the table's replace() takes back.
using FieldTexts = std::vector<std::pair<std::string, std::string>>;

// The value of field `f` in the current row of `t`, as text replace() takes back: numbers to their
// decimals (blank stays blank), dates as yyyymmdd. An overflowing number gives its asterisks,
// which callers copying rows leave out.
std::string field_text(const xbase::Table& t, const xbase::FieldDef& f);

class RowWrites {
 public:
  // `table` is the file's path as the station opened it (Table::path()).
  // The row `recno` is written only while its `key_field` still holds `key` (a number), so a
  // journal can never write over a row that is not the one it was made for.
  void update(std::string table, std::uint32_t recno, std::string key_field, long long key,
              FieldTexts fields);
  // Appends a schedule row with CODE `code` unless the file already has a row with that CODE.
  void append_unique(std::string table, long long code, FieldTexts fields);
  bool empty() const { return entries_.empty(); }

  // Writes the journal `name`, applies every write in order, removes the journal. `after_write`
  // (tests) is called with 0 after the journal is written, then with 1, 2... after each write, and
  // with -1 after the journal is removed.
  void commit(Station& station, const std::string& name,
              const std::function<void(int)>& after_write = {}) const;

  std::string serialize() const;
  static bool parse(const std::string& text, RowWrites& out);

 private:
  friend bool recover_row_writes(Station& station, const std::string& name);
  struct Entry {
    bool append = false;
    std::string table;
    std::uint32_t recno = 0;
    std::string key_field;
    long long key = 0;
    FieldTexts fields;
  };
  void apply(Station& station, const Entry& e) const;
  std::vector<Entry> entries_;
};

// Completes the journal `name` left by a crash (see above). True when one was found.
bool recover_row_writes(Station& station, const std::string& name);

}  // namespace keld::records
