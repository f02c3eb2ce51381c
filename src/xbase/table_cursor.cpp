// The record pointer and the typed reads of the current row.
#include <unistd.h>

#include <algorithm>

#include "xbase/codepage.h"
#include "xbase/table_impl.h"
#include "xbase/text.h"

namespace xbase {

using namespace detail;

// The refreshed known_count_ is the bound that go(), skip() and set_eof() work with until the next
// re-read.
std::uint32_t Table::reccount() {
  require_open();
  known_count_ = header_count_for_read();
  return known_count_;
}

// Takes the count as last read: with 10 rows known, recno_ becomes 11. The row of blanks is what
// makes text reads at the end give blanks.
void Table::set_eof() {
  eof_ = true;
  recno_ = known_count_ + 1;
  row_.assign(std::size_t(record_length_), ' ');
  order_pos_ = -1;
}

// Needs n >= 1, since row n starts at header_length_ + (n - 1) * record_length_: with a header of
// 97 and rows of 50 bytes, row 3 is at 197. The caller looks after bof_ and order_pos_, which stay
// untouched here.
void Table::load_row(std::uint32_t n) {
  row_.resize(std::size_t(record_length_));
  std::size_t got = full_pread(file_->fd, row_.data(), row_.size(),
                               off_t(header_length_) + off_t(n - 1) * record_length_, path());
  if (got != row_.size()) {
    throw Error(Error::Kind::Format, "row is truncated", path(), n);
  }
  recno_ = n;
  eof_ = false;
}

// Judges the bytes in row_, so the row must be loaded first; byte 0 is the deletion flag.
bool Table::visible() const { return session_->show_deleted() || row_[0] != '*'; }

void Table::go(std::uint32_t n) {
  require_open();
  bof_ = false;
  // The header is read again only when n lies outside the cached count, so a row another station
  // has just appended is found without a header read on every move.
  if (n < 1 || n > known_count_) reccount();
  if (n < 1 || n > known_count_) {
    set_eof();
    return;
  }
  load_row(n);
  if (Order* o = active_order()) order_pos_ = position_in(*o);
}

void Table::go_top() {
  require_open();
  reccount();
  bof_ = false;
  if (Order* o = active_order()) {
    for (std::size_t i = 0; i < o->entries.size(); ++i) {
      load_row(o->entries[i].second);
      if (visible()) {
        order_pos_ = int(i);
        return;
      }
    }
    set_eof();
    // With no visible row both flags are set, as in an empty table.
    bof_ = true;
    return;
  }
  for (std::uint32_t n = 1; n <= known_count_; ++n) {
    load_row(n);
    if (visible()) return;
  }
  set_eof();
  bof_ = true;
}

void Table::go_bottom() {
  require_open();
  reccount();
  bof_ = false;
  if (Order* o = active_order()) {
    // The test comes before the decrement, so the unsigned index stops at 0 instead of wrapping.
    for (std::size_t i = o->entries.size(); i-- > 0;) {
      load_row(o->entries[i].second);
      if (visible()) {
        order_pos_ = int(i);
        return;
      }
    }
    set_eof();
    bof_ = true;
    return;
  }
  for (std::uint32_t n = known_count_; n >= 1; --n) {
    load_row(n);
    if (visible()) return;
  }
  set_eof();
  bof_ = true;
}

void Table::skip(long n) {
  require_open();
  if (n == 0) {
    if (!eof_) refresh();
    return;
  }
  Order* o = active_order();
  if (n > 0) {
    bof_ = false;
    // Steps left over at the end are dropped: skip(5) from the last visible row stops at eof.
    for (long k = 0; k < n && !eof_; ++k) {
      if (o) {
        int i = order_pos_;
        bool found = false;
        while (++i < int(o->entries.size())) {
          load_row(o->entries[std::size_t(i)].second);
          if (visible()) {
            order_pos_ = i;
            found = true;
            break;
          }
        }
        if (!found) set_eof();
      } else {
        std::uint32_t r = recno_;
        bool found = false;
        while (true) {
          ++r;
          // Reaching the cached end re-reads the count, so a loop of skip() also walks rows
          // appended meanwhile.
          if (r > known_count_) reccount();
          if (r > known_count_) break;
          load_row(r);
          if (visible()) {
            found = true;
            break;
          }
        }
        if (!found) set_eof();
      }
    }
    return;
  }
  // Backwards: from the end, step onto the last row; past the first row, stay there with bof.
  for (long k = 0; k < -n; ++k) {
    if (o) {
      // From eof the start is one past the last entry, so the first decrement lands on the last
      // one.
      int i = eof_ ? int(o->entries.size()) : order_pos_;
      // Kept because load_row() overwrites recno_ and eof_ while hidden rows are being passed.
      const std::uint32_t from = recno_;
      const bool was_eof = eof_;
      bool found = false;
      while (--i >= 0) {
        load_row(o->entries[std::size_t(i)].second);
        if (visible()) {
          order_pos_ = i;
          found = true;
          break;
        }
      }
      if (!found) {
        bof_ = true;
        if (was_eof) {
          go_top();
          bof_ = true;
        } else {
          // go() rather than load_row(), because order_pos_ must be found again too; it clears
          // bof_, which is therefore set afterwards.
          go(from);
          bof_ = true;
        }
        return;
      }
    } else {
      // Rows appended since the count was last read must be included, or the step back from the
      // end would miss the true last row.
      if (eof_) reccount();
      std::uint32_t r = eof_ ? known_count_ + 1 : recno_;
      const std::uint32_t from = recno_;
      const bool was_eof = eof_;
      bool found = false;
      while (r > 1) {
        --r;
        load_row(r);
        if (visible()) {
          found = true;
          break;
        }
      }
      if (!found) {
        if (was_eof) {
          go_top();
        } else {
          // The search may have left a hidden row in row_, so the starting row is read back.
          load_row(from);
        }
        bof_ = true;
        return;
      }
    }
    eof_ = false;
  }
}

void Table::refresh() {
  require_open();
  if (!eof_) load_row(recno_);
}

bool Table::deleted() const { return !eof_ && row_[0] == '*'; }

// ---------------------------------------------------------------- reads

std::string Table::text(int index) const {
  require_open();
  if (index < 0 || index >= field_count()) fail(Error::Kind::NoField, "no such field");
  // Offsets count from the start of the row, flag included: fields of 5 and 8 bytes lie at 1 and
  // 6.
  std::string s = row_.substr(std::size_t(offsets_[std::size_t(index)]),
                              std::size_t(fields_[std::size_t(index)].length));
  // Some dBase writers pad fields with NUL bytes: they stand for blanks.
  std::replace(s.begin(), s.end(), '\0', ' ');
  return s;
}

std::string Table::text(std::string_view field) const { return text(require_field(field)); }

std::string Table::trimmed(std::string_view field) const { return trim(text(field)); }
std::string Table::trimmed(int index) const { return trim(text(index)); }

// num() calls view() first, which has already checked the index used here.
void Table::not_a_number(int index) const {
  fail(Error::Kind::BadValue, "not a number field", fields_[std::size_t(index)].name);
}

Decimal Table::num(std::string_view field) const { return num(require_field(field)); }

long long Table::integer(int index) const {
  Decimal d = num(index);
  // A field of asterisks counts as 0 and never reaches to_int().
  if (d.is_overflow()) return 0;
  return d.to_int();
}

long long Table::integer(std::string_view field) const { return integer(require_field(field)); }

Date Table::date(int index) const {
  const std::string_view bytes = view(index);
  auto d = Date::from_dbf(bytes);
  if (d) return *d;
  // The set belongs to the shared open file, so insert() succeeds once per field even when several
  // tables of the session read it.
  if (file_->bad_date_fields.insert(index).second) {
    const std::string& name = fields_[std::size_t(index)].name;
    session_->notify({Notice::Kind::BadDate, path(), recno_, name,
                      "값 '" + shown_bytes(bytes) + "'을 빈 날짜로 읽습니다"});
  }
  return Date{};
}

Date Table::date(std::string_view field) const { return date(require_field(field)); }

bool Table::logical(int index) const {
  std::string s = text(index);
  char c = s.empty() ? ' ' : s[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

bool Table::logical(std::string_view field) const { return logical(require_field(field)); }

std::string Table::raw_record() const {
  require_open();
  return row_;
}

void Table::bad_field() const {
  // A table that was never opened has no offsets, so view() comes here for whatever index it gets;
  // this check reports it as not open rather than as lacking the field.
  require_open();
  fail(Error::Kind::NoField, "no such field");
}

}  // namespace xbase
