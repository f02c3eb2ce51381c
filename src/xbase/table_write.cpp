// Writes: the fields encoded into a row, replace, append, delete, recall and zap.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "xbase/codepage.h"
#include "xbase/table_impl.h"
#include "xbase/text.h"

namespace xbase {

using namespace detail;

// ---------------------------------------------------------------- writes

void Table::encode_into(std::string& row, int index, const Value& v) const {
  // Turns one value into the field's stored text and puts it into row. An unsuitable value fails
  // before row is touched.
  const FieldDef& f = fields_[std::size_t(index)];
  const std::size_t off = std::size_t(offsets_[std::size_t(index)]);
  std::string bytes;
  const auto& var = v.get();
  auto mismatch = [&]() { fail(Error::Kind::BadValue, "data type mismatch", f.name); };
  switch (f.type) {
    case FieldType::Character:
      if (auto* s = std::get_if<std::string>(&var)) {
        bytes = pad_field(*s, f.length);
      } else {
        mismatch();
      }
      break;
    case FieldType::Numeric:
      if (auto* d = std::get_if<Decimal>(&var)) {
        bytes = d->to_field(f.length, f.decimals);
      } else if (auto* s = std::get_if<std::string>(&var)) {
        // Blank text is stored as blanks, not as zero, so an empty number stays distinct from 0.
        if (trim(*s).empty()) {
          bytes.assign(std::size_t(f.length), ' ');
        } else {
          auto p = Decimal::parse(*s);
          if (!p) fail(Error::Kind::BadValue, "not a number: " + *s, f.name);
          bytes = p->to_field(f.length, f.decimals);
        }
      } else {
        mismatch();
      }
      break;
    case FieldType::Date:
      if (auto* d = std::get_if<Date>(&var)) {
        bytes = d->dbf();
      } else if (auto* s = std::get_if<std::string>(&var)) {
        if (trim(*s).empty()) {
          bytes.assign(8, ' ');
        } else {
          // Two notations are tried, the general text form first and then the stored form; both
          // end up as the same eight stored characters.
          auto p = Date::from_text(*s);
          if (!p) p = Date::from_dbf(*s);
          if (!p) fail(Error::Kind::BadValue, "not a date: " + *s, f.name);
          bytes = p->dbf();
        }
      } else {
        mismatch();
      }
      break;
    case FieldType::Logical:
      if (auto* b = std::get_if<bool>(&var)) {
        bytes = *b ? "T" : "F";
      } else if (auto* s = std::get_if<std::string>(&var)) {
        // Case and outer blanks do not matter: " y " becomes "Y" and is stored as T. Blank text
        // stores a blank, which is neither T nor F.
        std::string t = upper_ascii(trim(*s));
        if (t.empty())
          bytes = " ";
        else if (t == "T" || t == "Y" || t == ".T.")
          bytes = "T";
        else if (t == "F" || t == "N" || t == ".F.")
          bytes = "F";
        else
          fail(Error::Kind::BadValue, "not a logical value: " + *s, f.name);
      } else {
        mismatch();
      }
      break;
  }
  // Exactly the field's length is replaced, so later fields keep their offsets and the row its
  // length. A field of length 8 at offset 11 changes bytes 11 to 18 only.
  bytes.resize(std::size_t(f.length), ' ');
  row.replace(off, std::size_t(f.length), bytes);
}

// Runs after the write and only reports. It encodes the numbers again and looks for the asterisks
// that stand for a value too wide for its field.
void Table::note_too_wide(std::uint32_t n, const Assignments& values) const {
  for (const auto& [name, v] : values) {
    const int i = field_index(name);
    if (i < 0) continue;
    const FieldDef& f = fields_[std::size_t(i)];
    if (f.type != FieldType::Numeric) continue;
    std::optional<Decimal> d;
    if (auto* x = std::get_if<Decimal>(&v.get())) d = *x;
    if (auto* s = std::get_if<std::string>(&v.get())) d = Decimal::parse(*s);
    if (!d || d->is_overflow()) continue;  // an unreadable value copied stays what it was
    if (d->to_field(f.length, f.decimals).find('*') == std::string::npos) continue;
    // The notice shows the width as length, or length and decimals: "4" for a field without
    // decimals, "8,2" for one with two.
    std::string width = std::to_string(f.length);
    if (f.decimals > 0) width += "," + std::to_string(f.decimals);
    session_->notify({Notice::Kind::TooWide, path(), n, f.name,
                      "값 " + d->to_string() + " 이(가) 자리(" + width +
                          ")에 들어가지 않아 별표로 저장했습니다"});
  }
}

std::string Table::make_row(const std::string& base, const Assignments& values) const {
  std::string row = base;
  // Applied in the given order, so the last of two values for one field wins. The work is done on
  // a copy, and a value that fails leaves base as it was.
  for (const auto& [name, v] : values) encode_into(row, require_field(name), v);
  return row;
}

void Table::write_row_at(std::uint32_t n, const std::string& bytes) {
  if (file_->read_only) fail(Error::Kind::Io, "the table is read-only");
  // Record numbers start at 1. With a header of 97 bytes and rows of 20, row 3 lies at 97 + 2 * 20
  // = 137.
  full_pwrite(file_->fd, bytes.data(), bytes.size(),
              off_t(header_length_) + off_t(n - 1) * record_length_, path());
  // From here on each order of the file is stale, unless orders_after_write brings it along.
  ++file_->generation;
}

void Table::replace(std::string_view field, const Value& v) {
  replace(Assignments{{std::string(field), v}});
}

void Table::replace(std::initializer_list<std::pair<std::string_view, Value>> values) {
  Assignments a;
  a.reserve(values.size());
  for (const auto& [k, v] : values) a.emplace_back(std::string(k), v);
  replace(a);
}

void Table::replace(const Assignments& values) {
  require_row("replace");
  // Validate names before taking the lock, so a typo does not leave half a write.
  for (const auto& kv : values) require_field(kv.first);
  Lock lock = lock_record(recno_);
  load_row(recno_);  // another station may have written the row since we read it
  // The old keys come from the row just reloaded, and must be taken before write_row_at raises the
  // generation.
  const std::vector<KeptOrder> kept = orders_before_write(true);
  // Encoding comes before the write, so a bad value in the list fails with the file unchanged.
  std::string row = make_row(row_, values);
  write_row_at(recno_, row);
  // The row in memory must be the new one before orders_after_write, which computes the new keys
  // from it.
  row_ = std::move(row);
  orders_after_write(kept);
  note_too_wide(recno_, values);
}

void Table::write_raw_record(const std::string& bytes) {
  require_row("write");
  // Only the length is checked; the bytes, deletion flag included, are stored as they come.
  if (int(bytes.size()) != record_length_) fail(Error::Kind::BadValue, "record length mismatch");
  Lock lock = lock_record(recno_);
  load_row(recno_);  // the keys the orders hold for the row
  const std::vector<KeptOrder> kept = orders_before_write(true);
  write_row_at(recno_, bytes);
  row_ = bytes;
  orders_after_write(kept);
}

std::uint32_t Table::append_raw(const std::string& bytes) {
  require_open();
  if (int(bytes.size()) != record_length_) fail(Error::Kind::BadValue, "record length mismatch");
  return append_rows(bytes);
}

// Takes one or more whole encoded rows and returns the number of the first, or 0 for none, which
// is no row's number. The last new row becomes the current one.
std::uint32_t Table::append_rows(std::string_view rows) {
  require_open();
  const std::size_t length = std::size_t(record_length_);
  if (rows.size() % length != 0) fail(Error::Kind::BadValue, "record length mismatch");
  if (rows.empty()) return 0;
  if (file_->read_only) fail(Error::Kind::Io, "the table is read-only");
  // The count is read and raised under one lock, so two stations appending this way cannot take
  // the same row numbers.
  Lock lock = lock_header();
  const std::uint32_t count = header_count_for_read();
  const std::uint64_t added = rows.size() / length;
  // The sum is made in 64 bits and cannot wrap. The limit also keeps ~0u from ever being a real
  // count, as it marks an order not yet built.
  if (count + added > 0xFFFFFFFEull) fail(Error::Kind::Usage, "too many rows");
  const std::uint32_t first = count + 1;
  const std::uint32_t n = std::uint32_t(count + added);
  // A few rows go into the orders as they are; a batch is cheaper to sort again when read.
  std::vector<KeptOrder> kept;
  if (added <= 64) {
    kept = orders_before_write(false);
    // A different count means the order lacks rows that another station added. Adding only ours
    // and stamping it current would hide that gap, so it is left to be rebuilt.
    std::erase_if(kept, [&](const KeptOrder& k) { return k.order->count != count; });
  }
  std::string out;
  out.reserve(rows.size() + 1);
  out.append(rows);
  out.push_back(kEofMarker);
  // The new rows start where the old EOF marker stood: with a 97-byte header and three rows of 20,
  // at 97 + 60 = 157.
  const off_t at = off_t(header_length_) + off_t(count) * record_length_;
  // A write that fails half-way (a full disk) must not leave part of a row that readers would
  // show: the file is put back as it was, bytes past the rows (the EOF marker) included.
  struct stat st {};
  if (::fstat(file_->fd, &st) != 0) fail(Error::Kind::Io, "cannot stat: " + errno_text());
  const off_t old_size = st.st_size;
  std::string old_tail;
  if (old_size > at) {
    // Only bytes the write can reach are saved. In the usual case that is one byte, the EOF
    // marker.
    old_tail.resize(std::min<std::size_t>(std::size_t(old_size - at), out.size()));
    old_tail.resize(full_pread(file_->fd, old_tail.data(), old_tail.size(), at, path()));
  }
  unsigned char hdr[7];
  today_bytes(hdr);
  // Seven bytes from offset 1: three for the day, then four for the count.
  put32(hdr + 3, n);
  try {
    // Rows first, header second: a station that goes by the header count does not look for rows
    // before they are there.
    full_pwrite(file_->fd, out.data(), out.size(), at, path());
    full_pwrite(file_->fd, hdr, sizeof hdr, 1, path());
  } catch (const Error& e) {
    // Cuts off what the failed write added. With the rows starting at 157 and an old size of 158,
    // the file goes back to 158 bytes and the saved byte is put back at 157.
    bool restored = ::ftruncate(file_->fd, std::max(old_size, at)) == 0;
    if (restored && !old_tail.empty()) {
      restored =
          ::pwrite(file_->fd, old_tail.data(), old_tail.size(), at) == ssize_t(old_tail.size());
    }
    if (restored && old_size < at) restored = ::ftruncate(file_->fd, old_size) == 0;
    throw Error(Error::Kind::Io,
                "cannot append a row, " + e.message() +
                    (restored ? " (the table is as it was)" : " (the table could not be restored)"),
                path(), n);
  }
  // The new generation and count must be set before orders_after_append, which stamps both into
  // the orders it updates.
  ++file_->generation;
  known_count_ = n;
  row_.assign(rows.substr(rows.size() - length));
  recno_ = n;
  eof_ = bof_ = false;
  orders_after_append(kept, rows, first);
  // Orders that were not kept are stale now; active_order rebuilds the active one before the
  // position is looked up.
  if (Order* o = active_order()) order_pos_ = position_in(*o);
  return first;
}

std::uint32_t Table::append_blank() {
  require_open();
  // Blanks throughout make a live row, since a blank flag means not deleted, with empty fields.
  return append_raw(std::string(std::size_t(record_length_), ' '));
}

std::uint32_t Table::append(const Assignments& values) {
  require_open();
  // The row is encoded before append_rows takes the header lock, so a bad value leaves the file
  // untouched.
  const std::uint32_t n = append_raw(make_row(std::string(std::size_t(record_length_), ' '), values));
  note_too_wide(n, values);
  return n;
}

// The deletion flag of the current row, written on the row read under its lock.
void Table::write_deletion_flag(char flag, const char* what) {
  require_row(what);
  Lock lock = lock_record(recno_);
  load_row(recno_);
  const std::vector<KeptOrder> kept = orders_before_write(true);
  // The whole row is written back, not just this byte. Without the reload above, fields another
  // station had changed would return to their old values.
  row_[0] = flag;
  write_row_at(recno_, row_);
  // The entry stays in the orders, since they hold deleted rows too; as a rule the key is
  // unchanged and only the stamp moves.
  orders_after_write(kept);
}

void Table::delete_() { write_deletion_flag('*', "delete"); }

void Table::recall() { write_deletion_flag(' ', "recall"); }

void Table::zap() {
  require_open();
  // Other stations could be standing on rows that are about to vanish, so a shared open is
  // refused.
  if (mode_ != Mode::Exclusive) fail(Error::Kind::Usage, "zap needs the table opened exclusively");
  if (file_->read_only) fail(Error::Kind::Io, "the table is read-only");
  if (::ftruncate(file_->fd, header_length_) != 0)
    fail(Error::Kind::Io, "cannot empty: " + errno_text());
  char eofm = kEofMarker;
  // The header stays; the marker now follows it directly, as in a table without rows.
  full_pwrite(file_->fd, &eofm, 1, header_length_, path());
  unsigned char hdr[7];
  today_bytes(hdr);
  put32(hdr + 3, 0);
  full_pwrite(file_->fd, hdr, sizeof hdr, 1, path());
  // No order is carried over, so each is rebuilt, empty, at its next use.
  ++file_->generation;
  known_count_ = 0;
  set_eof();
  // An empty table is at its beginning and its end at once.
  bof_ = true;
}

}  // namespace xbase
