// Scans over the rows: scan, count, sum, locate and copy_to.
#include <unistd.h>

#include <algorithm>

#include "xbase/codepage.h"
#include "xbase/table_impl.h"
#include "xbase/text.h"

namespace xbase {

using namespace detail;

// ---------------------------------------------------------------- commands

void Table::scan(const std::function<void(const Table&)>& fn, const Pred& pred) {
  require_open();
  // Held until the scan returns or throws; the row count is taken under it.
  Lock lock = lock_file_shared();
  const std::uint32_t count = reccount();
  // The predicate and callback read fields through the table itself, so each row visited becomes
  // the current one. The caller's place is saved here and put back on both ways out.
  const std::uint32_t save_recno = recno_;
  const bool save_eof = eof_, save_bof = bof_;
  const int save_pos = order_pos_;
  std::string save_row = row_;
  const bool show = session_->show_deleted();
  // Only whole rows fit a block, so no row is split between two reads. A row length of 100 gives
  // 262144 / 100 = 2621 rows.
  const std::size_t per_block = std::max<std::size_t>(1, kScanBlock / std::size_t(record_length_));
  std::string block;
  try {
    for (std::uint32_t first = 1; first <= count;) {
      // The last block is cut to what is left: of 3000 rows, the first read takes 2621 and the
      // second 379.
      const std::size_t n = std::min<std::size_t>(per_block, count - first + 1);
      block.resize(n * std::size_t(record_length_));
      std::size_t got =
          full_pread(file_->fd, block.data(), block.size(),
                     off_t(header_length_) + off_t(first - 1) * record_length_, path());
      // A partial row at the end of the file is dropped by the division.
      const std::size_t rows = got / std::size_t(record_length_);
      for (std::size_t i = 0; i < rows; ++i) {
        const char* r = block.data() + i * std::size_t(record_length_);
        // Tested on the block before the row is copied, so the predicate never sees a hidden row.
        if (!show && r[0] == '*') continue;
        row_.assign(r, std::size_t(record_length_));
        recno_ = first + std::uint32_t(i);
        // The scan may start with the table at its end, yet the row now loaded has to count as a
        // current row.
        eof_ = false;
        if (pred && !pred(*this)) continue;
        fn(*this);
      }
      // Fewer rows on disk than the count promised: the file ends here, and the scan stops without
      // an error.
      if (rows < n) break;
      first += std::uint32_t(n);
    }
  } catch (...) {
    recno_ = save_recno;
    eof_ = save_eof;
    bof_ = save_bof;
    order_pos_ = save_pos;
    row_ = std::move(save_row);
    throw;
  }
  recno_ = save_recno;
  eof_ = save_eof;
  bof_ = save_bof;
  order_pos_ = save_pos;
  row_ = std::move(save_row);
}

std::uint32_t Table::count(const Pred& pred) {
  std::uint32_t n = 0;
  // Goes by the same visibility as scan, so deleted rows count only while the session shows them.
  scan([&](const Table&) { ++n; }, pred);
  return n;
}

Decimal Table::sum(std::string_view field, const Pred& pred) {
  const int idx = require_field(field);
  if (fields_[std::size_t(idx)].type != FieldType::Numeric) {
    fail(Error::Kind::BadValue, "not a number field", field);
  }
  // Starts from zero with the field's own decimals, which is also the result when no row matches.
  Decimal total = Decimal::from_units(0, fields_[std::size_t(idx)].decimals);
  scan([&](const Table& t) { total += t.num(idx); }, pred);
  return total;
}

bool Table::locate(const Pred& pred) {
  // Kept for continue_locate. Unlike scan, locate moves the current row and leaves it on the
  // match, or at the end when there is none.
  locate_pred_ = pred;
  go_top();
  while (!eof_) {
    if (!pred || pred(*this)) return true;
    skip(1);
  }
  return false;
}

bool Table::continue_locate() {
  if (eof_) return false;
  // Steps off the last match first; otherwise the same row would be found again.
  skip(1);
  while (!eof_) {
    if (!locate_pred_ || locate_pred_(*this)) return true;
    skip(1);
  }
  return false;
}

// Creates an empty target, gathers the chosen rows in memory and writes them in one go, so memory
// use grows with the size of the copy.
void Table::copy_to(const std::string& target, const Pred& pred,
                    const std::vector<std::string>& names) {
  require_open();
  std::vector<int> idx;
  Structure out_fields;
  if (names.empty()) {
    for (int i = 0; i < field_count(); ++i) idx.push_back(i);
  } else {
    for (const auto& n : names) idx.push_back(require_field(n));
  }
  for (int i : idx) out_fields.push_back(fields_[std::size_t(i)]);
  CreateOptions opt;
  opt.code_page = code_page_;
  Table::create(target, out_fields, opt);

  std::string data;
  std::uint32_t rows = 0;
  auto take = [&](const Table& t) {
    // The flag is copied too, so a deleted row that the session shows is still deleted in the
    // target.
    data.push_back(t.row_[0]);
    for (int i : idx) {
      // Stored bytes are copied without decoding, as the target field has the same type and
      // length. Even a value that cannot be parsed arrives unchanged.
      data.append(t.row_, std::size_t(t.offsets_[std::size_t(i)]),
                  std::size_t(t.fields_[std::size_t(i)].length));
    }
    ++rows;
  };
  if (Order* o = active_order()) {
    Lock lock = lock_file_shared();
    const std::uint32_t save = recno_;
    const bool save_eof = eof_;
    const int save_pos = order_pos_;
    // Rows are taken in key order, which becomes the physical order of the target.
    for (const auto& e : o->entries) {
      load_row(e.second);
      if (!visible() || (pred && !pred(*this))) continue;
      take(*this);
    }
    // load_row moved the current row, so the old place is restored: the end state, or the row with
    // its order position.
    if (save_eof) {
      set_eof();
    } else {
      load_row(save);
      order_pos_ = save_pos;
    }
  } else {
    scan(take, pred);
  }

  int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw Error(Error::Kind::Io, "cannot write: " + errno_text(), target);
  try {
    unsigned char h[10];
    std::uint16_t hl = 0;
    // Ten bytes reach just past the header length at offset 8, which tells where the rows begin.
    if (full_pread(fd, h, 10, 0, target) != 10)
      throw Error(Error::Kind::Io, "short header", target);
    hl = le16(h + 8);
    data.push_back(kEofMarker);
    full_pwrite(fd, data.data(), data.size(), hl, target);
    unsigned char cnt[4];
    put32(cnt, rows);
    // The count goes in after the rows, so the header never promises rows that are not yet
    // written.
    full_pwrite(fd, cnt, 4, 4, target);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

}  // namespace xbase
