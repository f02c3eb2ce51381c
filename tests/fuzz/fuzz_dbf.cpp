// libFuzzer target over the table reader: any bytes given as a .DBF file must either be refused
// with an xbase::Error or read row by row and field by field without a memory fault.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "xbase/table.h"

namespace {

// One file per fuzzing process, kept in memory; the table opens it by its /proc path.
class MemFile {
 public:
  MemFile() : fd_(::memfd_create("fuzz_dbf", 0)) {
    if (fd_ < 0) __builtin_trap();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  void fill(const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(fd_, 0) != 0) __builtin_trap();
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) __builtin_trap();
      done += static_cast<std::size_t>(n);
    }
  }
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

void read_row(const xbase::Table& t, std::size_t& sink) {
  sink += t.raw_record().size() + (t.deleted() ? 1 : 0);
  for (int i = 0; i < t.field_count(); ++i) {
    const xbase::FieldDef& f = t.fields()[static_cast<std::size_t>(i)];
    sink += t.text(i).size() + t.trimmed(f.name).size();
    switch (f.type) {
      case xbase::FieldType::Numeric: {
        const xbase::Decimal d = t.num(i);
        sink += d.is_overflow() ? 1 : d.to_string().size();
        sink += static_cast<std::size_t>(t.integer(f.name) & 1);
        break;
      }
      case xbase::FieldType::Date:
        sink += t.date(f.name).text().size();
        break;
      case xbase::FieldType::Logical:
        sink += t.logical(f.name) ? 1 : 0;
        break;
      default:
        break;
    }
  }
}

void exercise(const std::string& path) {
  constexpr std::uint32_t kMaxRows = 4096;  // inputs are small; a huge count must not matter
  std::size_t sink = 0;
  xbase::Session session;
  session.lock_tries = 1;
  xbase::Table t = xbase::Table::open(session, path);
  const std::uint32_t count = t.reccount();
  {
    xbase::DeletedGuard all(session, true);
    std::uint32_t rows = 0;
    for (t.go_top(); !t.eof() && rows < kMaxRows; t.skip(), ++rows) read_row(t, sink);
  }
  for (t.go_bottom(); !t.bof() && !t.eof(); t.skip(-1)) {
    read_row(t, sink);
    if (t.recno() + kMaxRows < count) break;
  }
  for (std::uint32_t n : {0u, 1u, count, count + 1, 0xFFFFFFFFu}) {
    try {
      t.go(n);
      read_row(t, sink);
    } catch (const xbase::Error&) {
    }
  }
  if (count < kMaxRows) {
    try {
      t.scan([&](const xbase::Table& row) { read_row(row, sink); });
    } catch (const xbase::Error&) {
    }
  }
  volatile std::size_t keep = sink;  // keeps the reads from being optimised away
  (void)keep;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemFile file;
  file.fill(data, size);
  try {
    exercise(file.path());
  } catch (const xbase::Error&) {
  }
  return 0;
}
