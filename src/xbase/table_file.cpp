// The table as a file: the format written and read at open, the session's shared open files, and
// the header, record and open locks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <thread>

#include "xbase/codepage.h"
#include "xbase/table_impl.h"
#include "xbase/text.h"

namespace xbase {

using namespace detail;

namespace {

std::string hex_byte(unsigned char b) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[b >> 4] + digits[b & 0xF];
}

// What a file with this version byte is, when it is not a table of the dBase III kind; nullptr
// for the versions read here. 0x83 and 0x8B only add a memo file to a dBase III or IV table of
// the same layout: their memo fields are refused one by one, the rest is the same format.
const char* foreign_version(unsigned char v) {
  switch (v) {
    case 0x03:
    case 0x83:
    case 0x8B:
      return nullptr;
    case 0x04:
    case 0x8C:
      return "dBase 7 테이블";
    case 0x30:
    case 0x31:
    case 0x32:
      return "Visual FoxPro 테이블";
    case 0xF5:
      return "FoxPro 메모 테이블";
    case 0x02:
    case 0xFB:
      return "FoxBASE 테이블";
    case 0x43:
    case 0x63:
    case 0xCB:
    case 0xE3:
      return "dBase IV SQL 테이블";
    default:
      return "알 수 없는 형식";
  }
}

// The code pages that the header's language-driver byte names most often, for the notice.
std::string code_page_name(unsigned char b) {
  switch (b) {
    case 0x01:
      return "cp437";
    case 0x02:
      return "cp850";
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
      return "cp1252";
    case 0x04:
      return "Mac Roman";
    case 0x13:
    case 0x7B:
      return "cp932";
    case 0x4D:
    case 0x7A:
      return "cp936";
    case 0x4F:
    case 0x78:
      return "cp950";
    case 0x64:
      return "cp852";
    case 0x65:
      return "cp865";
    case 0x66:
      return "cp866";
    case 0x7C:
      return "cp874";
    case 0x7D:
      return "cp1255";
    case 0x7E:
      return "cp1256";
    case 0xC8:
      return "cp1250";
    case 0xC9:
      return "cp1251";
    case 0xCA:
      return "cp1254";
    case 0xCB:
      return "cp1253";
    default:
      return "알 수 없는 코드 페이지";
  }
}

}  // namespace

namespace detail {

void full_pwrite(int fd, const void* buf, std::size_t n, off_t off, const std::string& path) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, off);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw Error(Error::Kind::Io, "cannot write: " + errno_text(), path);
    }
    p += w;
    n -= std::size_t(w);
    off += w;
  }
}

// Returns the bytes actually read (short at the end of the file).
std::size_t full_pread(int fd, void* buf, std::size_t n, off_t off, const std::string& path) {
  char* p = static_cast<char*>(buf);
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, p + got, n - got, off + off_t(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw Error(Error::Kind::Io, "cannot read: " + errno_text(), path);
    }
    if (r == 0) break;
    got += std::size_t(r);
  }
  return got;
}

// A stored value in a message: printable ASCII as it is, any other byte as "?".
std::string shown_bytes(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u >= 0x20 && u < 0x7F ? c : '?');
  }
  return out;
}

void today_bytes(unsigned char* p) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  p[0] = static_cast<unsigned char>(tm.tm_year % 256);
  p[1] = static_cast<unsigned char>(tm.tm_mon + 1);
  p[2] = static_cast<unsigned char>(tm.tm_mday);
}

}  // namespace detail

// ---------------------------------------------------------------- Session

Session::Session() = default;
Session::~Session() = default;

std::shared_ptr<SharedFile> Session::acquire(const std::string& path, Mode mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    throw Error(Error::Kind::Io, "cannot open: " + errno_text(), path);
  }
  if (!S_ISREG(st.st_mode)) throw Error(Error::Kind::Io, "not a regular file", path);
  files_.erase(std::remove_if(files_.begin(), files_.end(),
                              [](const std::weak_ptr<SharedFile>& w) { return w.expired(); }),
               files_.end());
  for (auto& w : files_) {
    auto f = w.lock();
    if (f && f->dev == st.st_dev && f->ino == st.st_ino) {
      if (mode == Mode::Exclusive || f->mode == Mode::Exclusive) {
        throw Error(Error::Kind::InUse, "file is in use", path);
      }
      return f;
    }
  }
  bool ro = false;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  std::string why_read_only;
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    why_read_only = errno_text();
    // A table nobody may write is still read, but never held exclusively: that is for writing.
    if (mode == Mode::Exclusive) {
      throw Error(Error::Kind::Io, "the file is read-only (" + why_read_only + ")", path);
    }
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ro = true;
  }
  if (fd < 0) throw Error(Error::Kind::Io, "cannot open: " + errno_text(), path);
  struct stat st2 {};
  ::fstat(fd, &st2);
  auto f = std::make_shared<SharedFile>(path, fd, mode, st2.st_dev, st2.st_ino, ro);
  // The open lock: every holder keeps a read lock on it, an exclusive holder a write lock, so the
  // two kinds of open exclude each other across stations.
  short type = mode == Mode::Exclusive ? F_WRLCK : F_RDLCK;
  bool got = false;
  int tries = std::max(1, std::min(lock_tries, 50));
  for (int i = 0; i < tries && !got; ++i) {
    got = f->try_fcntl(kOpenSlot, type);
    if (!got && errno != EAGAIN && errno != EACCES && errno != EINTR) {
      // Not another station's lock: the system refused the lock itself.
      throw Error(Error::Kind::Io, "cannot lock the file: " + errno_text(), path);
    }
    if (!got) std::this_thread::sleep_for(lock_pause);
  }
  if (!got) {
    throw Error(Error::Kind::InUse,
                mode == Mode::Exclusive ? "file is in use by another station"
                                        : "file is open exclusively by another station",
                path);
  }
  files_.push_back(f);
  return f;
}

// ---------------------------------------------------------------- Lock

Lock::Lock(Lock&& o) noexcept : file_(std::move(o.file_)), slot_(o.slot_) { o.file_.reset(); }
Lock& Lock::operator=(Lock&& o) noexcept {
  if (this != &o) {
    release();
    file_ = std::move(o.file_);
    slot_ = o.slot_;
    o.file_.reset();
  }
  return *this;
}
Lock::~Lock() { release(); }
void Lock::release() {
  if (file_) {
    file_->release(slot_);
    file_.reset();
  }
}

// ---------------------------------------------------------------- Table

Table::Table() = default;
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

void Table::close() {
  file_.reset();
  orders_.clear();
  order_name_.clear();
  eof_ = bof_ = true;
  recno_ = 0;
}

bool Table::read_only() const { return file_ && file_->read_only; }

const std::string& Table::path() const {
  static const std::string none;
  return file_ ? file_->path : none;
}

void Table::create(const std::string& path, const Structure& fields, CreateOptions opt) {
  if (fields.empty()) throw Error(Error::Kind::Usage, "a table needs at least one field", path);
  if (fields.size() > 255) throw Error(Error::Kind::Usage, "too many fields", path);
  std::string header(kHeaderSize + kDescriptorSize * fields.size() + 1, '\0');
  auto* h = reinterpret_cast<unsigned char*>(header.data());
  int reclen = 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& f = fields[i];
    std::string name = upper_ascii(f.name);
    if (name.empty() || name.size() > 10) {
      throw Error(Error::Kind::Usage, "field name must have 1 to 10 characters", path, 0, f.name);
    }
    int len = f.length;
    switch (f.type) {
      case FieldType::Date:
        len = 8;
        break;
      case FieldType::Logical:
        len = 1;
        break;
      case FieldType::Character:
      case FieldType::Numeric:
        break;
      default:
        throw Error(Error::Kind::Usage, "only fields of type C, N, D and L are made", path, 0,
                    f.name);
    }
    if (len < 1 || len > 254) {
      throw Error(Error::Kind::Usage, "field length out of range", path, 0, f.name);
    }
    if (f.type == FieldType::Numeric &&
        (f.decimals < 0 || f.decimals > 15 || (f.decimals > 0 && f.decimals > len - 2))) {
      throw Error(Error::Kind::Usage, "decimals do not fit the field", path, 0, f.name);
    }
    unsigned char* d = h + kHeaderSize + kDescriptorSize * i;
    std::memcpy(d, name.data(), name.size());
    d[11] = static_cast<unsigned char>(f.type);
    put32(d + 12, std::uint32_t(reclen));
    d[16] = static_cast<unsigned char>(len);
    d[17] = static_cast<unsigned char>(f.type == FieldType::Numeric ? f.decimals : 0);
    reclen += len;
  }
  if (reclen > 65535) throw Error(Error::Kind::Usage, "record too long", path);
  h[0] = opt.version;
  today_bytes(h + 1);
  put32(h + 4, 0);
  put16(h + 8, std::uint16_t(header.size()));
  put16(h + 10, std::uint16_t(reclen));
  h[29] = opt.code_page;
  header.back() = 0x0D;
  header.push_back(kEofMarker);

  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw Error(Error::Kind::Io, "cannot create: " + errno_text(), path);
  try {
    full_pwrite(fd, header.data(), header.size(), 0, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

namespace {

// One 32-byte field descriptor, checked against the fields before it.
FieldDef field_of(const unsigned char* d, const Structure& fields, const std::string& path) {
  FieldDef f;
  std::size_t n = 0;
  while (n < 11 && d[n] != 0) ++n;
  f.name = upper_ascii(std::string_view(reinterpret_cast<const char*>(d), n));
  for (char c : f.name) {
    // Names are ASCII in most tables, CP949 Hangul in a few of the plant's; control bytes
    // mean a damaged descriptor.
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F) {
      throw Error(Error::Kind::Format, "not a table: bad field name", path);
    }
  }
  if (f.name.empty()) throw Error(Error::Kind::Format, "not a table: empty field name", path);
  // A second field of the same name could never be read or written by name; a table with one
  // is damaged and refused here once, not at every later read.
  for (const FieldDef& earlier : fields) {
    if (earlier.name == f.name) {
      throw Error(Error::Kind::Format, "not a table: two fields named " + f.name, path, 0,
                  f.name);
    }
  }
  char type = char(d[11]);
  switch (type) {
    case 'C':
      f.type = FieldType::Character;
      break;
    case 'N':
    case 'F':
      f.type = FieldType::Numeric;
      break;
    case 'D':
      f.type = FieldType::Date;
      break;
    case 'L':
      f.type = FieldType::Logical;
      break;
    case 'M':
      // The field holds a block number of a memo file (.DBT); the text is not in the table.
      // Reading the number as text, or writing over it, would lose the memo.
      throw Error(Error::Kind::Format,
                  "메모 필드가 있는 테이블은 열 수 없습니다: 필드 " + f.name +
                      "의 내용은 메모 파일(.DBT)에 있습니다",
                  path, 0, f.name);
    default:
      throw Error(Error::Kind::Format,
                  std::string("unsupported field type '") +
                      (std::isprint(static_cast<unsigned char>(type)) ? std::string(1, type)
                                                                      : std::string("?")) +
                      "'",
                  path, 0, f.name);
  }
  f.length = d[16];
  f.decimals = f.type == FieldType::Numeric ? d[17] : 0;
  if (f.length == 0) throw Error(Error::Kind::Format, "field of length 0", path, 0, f.name);
  if (f.type == FieldType::Numeric && f.decimals >= f.length && f.decimals > 0) {
    throw Error(Error::Kind::Format, "decimals do not fit the field", path, 0, f.name);
  }
  return f;
}

struct Descriptors {
  Structure fields;
  std::vector<int> offsets;
};

// The field descriptors up to their terminator; their lengths must make the record's.
Descriptors read_descriptors(const std::string& desc, int record_length, const std::string& path) {
  Descriptors out;
  int pos = 1;
  bool terminated = false;
  for (std::size_t i = 0; i + 1 <= desc.size(); i += kDescriptorSize) {
    auto* d = reinterpret_cast<const unsigned char*>(desc.data() + i);
    if (d[0] == 0x0D) {
      terminated = true;
      break;
    }
    if (i + kDescriptorSize > desc.size()) break;
    FieldDef f = field_of(d, out.fields, path);
    out.offsets.push_back(pos);
    pos += f.length;
    out.fields.push_back(std::move(f));
  }
  if (!terminated) {
    throw Error(Error::Kind::Format, "not a table: field descriptors have no terminator", path);
  }
  if (out.fields.empty()) throw Error(Error::Kind::Format, "not a table: no fields", path);
  if (pos != record_length) {
    throw Error(Error::Kind::Format,
                "record length " + std::to_string(record_length) + " does not match the fields (" +
                    std::to_string(pos) + ")",
                path);
  }
  return out;
}

}  // namespace

Table Table::open(Session& session, const std::string& path, Mode mode) {
  Table t;
  t.session_ = &session;
  t.file_ = session.acquire(path, mode);
  t.mode_ = mode;
  const int fd = t.file_->fd;

  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Error(Error::Kind::Io, "cannot stat: " + errno_text(), path);
  const off_t size = st.st_size;
  unsigned char hdr[kHeaderSize];
  if (size < kHeaderSize + 1 ||
      full_pread(fd, hdr, kHeaderSize, 0, path) != std::size_t(kHeaderSize)) {
    throw Error(Error::Kind::Format, "not a table: the header is truncated", path);
  }
  // The layout below (32-byte header, 32-byte field descriptors) is dBase III's; other kinds put
  // other things there (dBase 7's descriptors are 48 bytes and start after a language-driver
  // name), so they are named and refused before their bytes are taken for fields.
  if (const char* what = foreign_version(hdr[0])) {
    throw Error(Error::Kind::Format,
                std::string("dBase III 테이블이 아닙니다: ") + what + " (버전 바이트 " +
                    hex_byte(hdr[0]) + ")",
                path);
  }
  const int header_length = le16(hdr + 8);
  const int record_length = le16(hdr + 10);
  if (header_length < kHeaderSize + kDescriptorSize + 1) {
    throw Error(Error::Kind::Format, "not a table: header length too small", path);
  }
  if (off_t(header_length) > size) {
    throw Error(Error::Kind::Format, "not a table: header length past the end of the file", path);
  }
  std::string desc(std::size_t(header_length - kHeaderSize), '\0');
  if (full_pread(fd, desc.data(), desc.size(), kHeaderSize, path) != desc.size()) {
    throw Error(Error::Kind::Format, "not a table: header is truncated", path);
  }
  Descriptors read = read_descriptors(desc, record_length, path);
  t.fields_ = std::move(read.fields);
  t.offsets_ = std::move(read.offsets);
  t.header_length_ = header_length;
  t.record_length_ = record_length;
  t.code_page_ = hdr[29];
  t.row_.assign(std::size_t(record_length), ' ');
  // 0x79 and 0x4E are CP949; 0x00 (no code page named) has always been read as the plant's own.
  if (t.code_page_ != 0x79 && t.code_page_ != 0x4E && t.code_page_ != 0x00) {
    session.notify({Notice::Kind::CodePage, path, 0, std::string(),
                    "코드 페이지 " + hex_byte(t.code_page_) + "(" + code_page_name(t.code_page_) +
                        ")의 테이블을 CP949로 읽습니다"});
  }
  if (mode == Mode::Exclusive) t.settle_count();
  t.go_top();
  return t;
}

void Table::require_open() const {
  if (!file_) throw Error(Error::Kind::Usage, "the table is not open");
}

void Table::fail(Error::Kind kind, const std::string& message, std::string_view field) const {
  throw Error(kind, message, path(), (eof_ ? 0 : recno_), std::string(field));
}

void Table::require_row(const char* what) const {
  require_open();
  if (eof_) fail(Error::Kind::Usage, std::string(what) + ": no current row (end of table)");
}

int Table::field_index(std::string_view name) const {
  std::string up = upper_ascii(trim(name));
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == up) return int(i);
  }
  return -1;
}

int Table::require_field(std::string_view name) const {
  int i = field_index(name);
  if (i < 0) fail(Error::Kind::NoField, "no such field", name);
  return i;
}

// The rows the table has. A header count that lags behind the file (another station is between
// writing a row and its header, or a writer died there) does not hide the rows after it: a whole
// row that starts with a deletion flag counts. Bytes after the EOF marker (padding some programs
// add) are not rows, and a count that runs past the end (a truncated copy) is cut to the whole
// rows present. Appends write after the last row found this way.
std::uint32_t Table::header_count_for_read() {
  unsigned char b[4];
  if (full_pread(file_->fd, b, 4, 4, path()) != 4) fail(Error::Kind::Format, "header is truncated");
  std::uint64_t count = std::uint64_t(b[0]) | std::uint64_t(b[1]) << 8 | std::uint64_t(b[2]) << 16 |
                        std::uint64_t(b[3]) << 24;
  struct stat st {};
  if (::fstat(file_->fd, &st) != 0) fail(Error::Kind::Io, "cannot stat: " + errno_text());
  const off_t data = st.st_size - header_length_;
  const std::uint64_t whole = data > 0 ? std::uint64_t(data) / std::uint64_t(record_length_) : 0;
  if (count > whole) {
    // Rows the header counts but the file does not hold whole: damage (a cut copy, a full disk),
    // since an append writes its rows before the count. Rows past the count are not.
    if (!file_->short_noticed) {
      file_->short_noticed = true;
      const std::uint64_t whole_bytes = whole * std::uint64_t(record_length_);
      const bool half = std::uint64_t(data) > whole_bytes + 1;
      const std::uint32_t first_lost = std::uint32_t(std::min<std::uint64_t>(whole + 1, ~0u));
      session_->notify({Notice::Kind::ShortFile, path(), first_lost, std::string(),
                        "헤더의 행 수 " + std::to_string(count) + ", 파일에 온전한 행 " +
                            std::to_string(whole) + (half ? " (마지막 행이 잘림)" : "") + ": " +
                            std::to_string(whole + 1) + "번째 행부터 읽지 않습니다"});
    }
    count = whole;
  }
  while (count < whole) {
    char flag = 0;
    const off_t at = off_t(header_length_) + off_t(count) * record_length_;
    if (full_pread(file_->fd, &flag, 1, at, path()) != 1 || (flag != ' ' && flag != '*')) break;
    ++count;
  }
  if (count > 0xFFFFFFFEull) count = 0xFFFFFFFEull;
  return std::uint32_t(count);
}

// ---------------------------------------------------------------- locks

Lock Table::lock_header() {
  require_open();
  file_->acquire(kHeaderSlot, F_WRLCK, session_->lock_tries, session_->lock_pause, "the header", 0);
  Lock lock(file_, kHeaderSlot);
  settle_count();
  return lock;
}

// With the header lock held (or the file exclusive) nobody is between a row and its header, so a
// count behind the rows on disk was left by a writer that died there: readers that trust the
// header (other dBase programs) must see those rows too.
void Table::settle_count() {
  if (file_->read_only) return;
  unsigned char b[4];
  if (full_pread(file_->fd, b, 4, 4, path()) != 4) return;
  const std::uint32_t stored = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                               std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
  const std::uint32_t rows = header_count_for_read();
  if (rows <= stored) return;
  unsigned char out[4];
  put32(out, rows);
  full_pwrite(file_->fd, out, sizeof out, 4, path());
  ++file_->generation;
}

Lock Table::lock_record(std::uint32_t n) {
  require_open();
  if (n < 1) fail(Error::Kind::Usage, "no such record");
  file_->acquire(kRecordSlot0 + n, F_WRLCK, session_->lock_tries, session_->lock_pause,
                 "the record", n);
  return Lock(file_, kRecordSlot0 + n);
}

Lock Table::lock_file_shared() {
  require_open();
  file_->acquire(kHeaderSlot, F_RDLCK, session_->lock_tries, session_->lock_pause, "the table", 0);
  return Lock(file_, kHeaderSlot);
}

}  // namespace xbase
