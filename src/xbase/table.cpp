/*
 * Reads and writes dBase III table files that several stations share. Table::open gets a shared
 * file from the Session, checks the header and fills the field list; moves then load one row at a
 * time into row_, from which fields are cut. Changes lock and reload the row before writing it
 * back in place, while appends take the header lock and write rows before the count. Writes to an
 * open table raise the file's generation, and sorted orders compare it and the row count to know
 * when to build again. Tables of one session on the same file share one descriptor, its locks and
 * its generation.
 */
#include "xbase/table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <thread>

#include "xbase/codepage.h"
#include "xbase/text.h"

namespace xbase {

namespace {

// Lock slots lie far past any real end of file, so they never cover data that another program
// (one that locks real bytes) might lock, and they do not move when the file grows.
constexpr std::uint64_t kLockBase = 0x4000000000000000ull;
// The three kinds of slot must not overlap and must be the same in every program that shares the
// tables, or stations stop excluding each other. Record numbers start at 1, so record 5 locks the
// byte at kLockBase + 21.
constexpr std::uint64_t kOpenSlot = kLockBase;
constexpr std::uint64_t kHeaderSlot = kLockBase + 1;
constexpr std::uint64_t kRecordSlot0 = kLockBase + 16;

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr char kEofMarker = 0x1A;
constexpr std::size_t kScanBlock = 256 * 1024;

// Numbers in the header are little-endian: the hex bytes 61 00 read as 97, and put32() stores 258
// as 02 01 00 00. Working byte by byte makes this independent of the machine's byte order.
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
void put32(unsigned char* p, std::uint32_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
  p[2] = (v >> 16) & 0xFF;
  p[3] = (v >> 24) & 0xFF;
}
void put16(unsigned char* p, std::uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
}

// Folds only a to z, whatever the locale. Field and order names pass through it both when stored
// and when looked up, so they can be compared with a plain ==.
std::string upper_ascii(std::string_view s) {
  std::string r(s);
  for (auto& c : r) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return r;
}

// Must be called before another system call can change errno.
std::string errno_text() { return std::strerror(errno); }

// pwrite may take fewer bytes than asked, so the loop goes on with the rest, and an interrupted
// call is made again. The offset is explicit, so tables sharing the descriptor do not disturb each
// other's position.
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
  // The counterpart of full_pwrite(). A read of 0 bytes is the end of the file and ends the loop
  // without an error, so the callers compare the result with the size they need.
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

// A stored value in a message: printable ASCII as it is, any other byte as "?".
std::string shown_bytes(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u >= 0x20 && u < 0x7F ? c : '?');
  }
  return out;
}

// The header date has one byte each for the years since 1900, the month and the day: 5 March 2024
// gives 124, 3, 5. tm_mon counts from 0, hence the + 1.
void today_bytes(unsigned char* p) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  p[0] = static_cast<unsigned char>(tm.tm_year % 256);
  p[1] = static_cast<unsigned char>(tm.tm_mon + 1);
  p[2] = static_cast<unsigned char>(tm.tm_mday);
}

}  // namespace

// One open file description per file and session. Tables over the same file share it, so the
// station's own work areas never block each other, and the locks are counted here.
class SharedFile {
 public:
  SharedFile(std::string p, int f, Mode m, dev_t d, ino_t i, bool ro)
      : path(std::move(p)), fd(f), mode(m), dev(d), ino(i), read_only(ro) {}
  // Closing the descriptor also drops the locks still on it. The open lock depends on this: it is
  // taken with try_fcntl() directly and has no entry in held.
  ~SharedFile() {
    if (fd >= 0) ::close(fd);
  }
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  std::string path;
  int fd;
  Mode mode;
  dev_t dev;
  ino_t ino;
  bool read_only;
  std::uint64_t generation = 0;  // bumped by every write through this session
  // Notices already given for this open of the file (see Notice).
  bool short_noticed = false;
  std::set<int> bad_date_fields;

  // The number of holders in this session that share a slot's lock, and the type the system has
  // granted for it.
  struct Held {
    int count = 0;
    short type = F_UNLCK;
  };
  std::map<std::uint64_t, Held> held;

  // One attempt that does not wait. These locks belong to the open file description, not to the
  // process, so two sessions with descriptors of their own exclude each other, and closing some
  // other descriptor of the file does not drop them.
  bool try_fcntl(std::uint64_t slot, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(slot);
    fl.l_len = 1;
    // The system wants 0 here for this kind of lock and refuses the call otherwise.
    fl.l_pid = 0;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
  }

  // Who holds a conflicting lock, for the error message.
  std::string holder(std::uint64_t slot, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(slot);
    fl.l_len = 1;
    fl.l_pid = 0;
    // The call overwrites fl with a conflicting lock, or sets F_UNLCK when the slot has become
    // free since the failed attempt. In that case only the general text is left to give.
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return "another station";
    return fl.l_type == F_WRLCK ? "another station (write lock)" : "another station (read lock)";
  }

  void acquire(std::uint64_t slot, short type, int tries, std::chrono::microseconds pause,
               const char* what, std::uint32_t recno) {
    // This may create an entry with count 0, so the failing paths below erase it again; otherwise
    // held would list a slot nobody has.
    Held& h = held[slot];
    // A lock this session already has is only counted, if it is as strong as the one asked: a scan
    // during an append wants a read lock on the header slot while the write lock is held. A write
    // lock asked for over a read lock goes on to the system, which converts it.
    if (h.count > 0 && (h.type == F_WRLCK || type == F_RDLCK)) {
      ++h.count;
      return;
    }
    for (int i = 0; i < std::max(1, tries); ++i) {
      if (try_fcntl(slot, type)) {
        h.type = type;
        ++h.count;
        return;
      }
      // Only a conflict or an interrupted call is worth another try; other errors are reported at
      // once.
      if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
        if (h.count == 0) held.erase(slot);
        throw Error(Error::Kind::Io, std::string("cannot lock ") + what + ": " + errno_text(), path,
                    recno);
      }
      std::this_thread::sleep_for(pause);
    }
    std::string who = holder(slot, type);
    if (h.count == 0) held.erase(slot);
    throw Error(Error::Kind::Locked, std::string("cannot lock ") + what + ", held by " + who, path,
                recno);
  }

  void release(std::uint64_t slot) {
    auto it = held.find(slot);
    if (it == held.end()) return;
    // With two holders the first release takes the count from 2 to 1 and leaves the system's lock
    // in place; the last one unlocks the slot.
    if (--it->second.count <= 0) {
      try_fcntl(slot, F_UNLCK);
      held.erase(it);
    }
  }
};

// ---------------------------------------------------------------- Session

Session::Session() = default;
Session::~Session() = default;

// Returns the SharedFile this session already has for the file, or opens it. Device and inode
// identify the file, so two paths to it meet in one descriptor; with two descriptors, the
// session's own locks would conflict with each other.
std::shared_ptr<SharedFile> Session::acquire(const std::string& path, Mode mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    throw Error(Error::Kind::Io, "cannot open: " + errno_text(), path);
  }
  if (!S_ISREG(st.st_mode)) throw Error(Error::Kind::Io, "not a regular file", path);
  // The list holds weak pointers, so a file is closed with its last Table or Lock, and the entry
  // left behind is dropped here.
  files_.erase(std::remove_if(files_.begin(), files_.end(),
                              [](const std::weak_ptr<SharedFile>& w) { return w.expired(); }),
               files_.end());
  for (auto& w : files_) {
    auto f = w.lock();
    if (f && f->dev == st.st_dev && f->ino == st.st_ino) {
      // Both opens would use the same descriptor, on which the system sees no conflict, so
      // exclusion within a session is decided by the modes.
      if (mode == Mode::Exclusive || f->mode == Mode::Exclusive) {
        throw Error(Error::Kind::InUse, "file is in use", path);
      }
      return f;
    }
  }
  bool ro = false;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  std::string why_read_only;
  // Only a refusal of write access leads to the read-only attempt; a missing file, for example,
  // goes on to the error below.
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
  // Device and inode are taken from the opened descriptor, since the path may name another file by
  // now. From here on f owns fd, so the throws below close it.
  auto f = std::make_shared<SharedFile>(path, fd, mode, st2.st_dev, st2.st_ino, ro);
  // The open lock: every holder keeps a read lock on it, an exclusive holder a write lock, so the
  // two kinds of open exclude each other across stations.
  short type = mode == Mode::Exclusive ? F_WRLCK : F_RDLCK;
  bool got = false;
  // Keeps the tries between 1 and 50: a lock_tries of 0 gives 1, and 200 gives 50.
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
  // Listed only once the open lock is held, so a refused open is never handed to a later caller.
  files_.push_back(f);
  return f;
}

// ---------------------------------------------------------------- Lock

Lock::Lock(Lock&& o) noexcept : file_(std::move(o.file_)), slot_(o.slot_) { o.file_.reset(); }
// The lock held so far is released first. The source is emptied so that its destructor does not
// release the slot again, which would take away the count of another holder.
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
// A second call does nothing, because file_ is empty after the first. Until then the shared
// pointer keeps the descriptor open, so a lock outlives the closing of its table.
void Lock::release() {
  if (file_) {
    file_->release(slot_);
    file_.reset();
  }
}

// ---------------------------------------------------------------- orders

struct Table::Order {
  std::string name;
  KeyFn key;
  std::vector<std::pair<std::string, std::uint32_t>> entries;  // sorted by key, then recno
  // Generation and count start with all bits set. The row count is capped one below that, so a new
  // order never looks current and is built on its first use.
  std::uint64_t generation = ~0ull;
  std::uint32_t count = ~0u;
};

// ---------------------------------------------------------------- Table

Table::Table() = default;
// Defaulted here because Order is complete only in this file, and the unique_ptrs in orders_ need
// the whole type to destroy it.
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

// Gives up this table's hold on the file. The descriptor closes now, unless another table or a
// Lock still shares it.
void Table::close() {
  file_.reset();
  orders_.clear();
  order_name_.clear();
  eof_ = bof_ = true;
  recno_ = 0;
}

bool Table::read_only() const { return file_ && file_->read_only; }

const std::string& Table::path() const {
  // Static, so that the reference returned for a closed table stays valid.
  static const std::string none;
  return file_ ? file_->path : none;
}

// Builds the header in memory and checks every field before opening the file, since O_TRUNC
// empties one that is already there: a bad definition leaves it untouched. Two fields give 32 + 2
// * 32 + 1 = 97 header bytes.
void Table::create(const std::string& path, const Structure& fields, CreateOptions opt) {
  if (fields.empty()) throw Error(Error::Kind::Usage, "a table needs at least one field", path);
  if (fields.size() > 255) throw Error(Error::Kind::Usage, "too many fields", path);
  std::string header(kHeaderSize + kDescriptorSize * fields.size() + 1, '\0');
  auto* h = reinterpret_cast<unsigned char*>(header.data());
  // Starts at 1 for the deletion flag, which comes before the fields in each row.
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
    // Decimals need room for the point and one digit before it: a length of 6 allows at most 4
    // decimals, a length of 5 at most 3. Without decimals a length of 1 will do.
    if (f.type == FieldType::Numeric &&
        (f.decimals < 0 || f.decimals > 15 || (f.decimals > 0 && f.decimals > len - 2))) {
      throw Error(Error::Kind::Usage, "decimals do not fit the field", path, 0, f.name);
    }
    unsigned char* d = h + kHeaderSize + kDescriptorSize * i;
    // At most 10 bytes go into the 11-byte name slot; the zero-filled header supplies the NUL that
    // ends the name.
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
  // The length is stored before the EOF marker is appended below, so the marker is the first byte
  // of the data area and not part of the header.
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

// Acquires the file before reading it, so that no exclusive holder is at work meanwhile. The
// header is parsed into locals and moved into t only when all checks have passed; on a throw t is
// destroyed, and with it its hold on the file and the open lock.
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
  Structure fields;
  std::vector<int> offsets;
  int pos = 1;
  bool terminated = false;
  // One remaining byte is enough for another pass, because the terminator may be the last byte of
  // the header. The 32 bytes a descriptor needs are checked after the terminator.
  for (std::size_t i = 0; i + 1 <= desc.size(); i += kDescriptorSize) {
    auto* d = reinterpret_cast<const unsigned char*>(desc.data() + i);
    if (d[0] == 0x0D) {
      terminated = true;
      break;
    }
    if (i + kDescriptorSize > desc.size()) break;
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
      // An F field stores its number as text just like an N field.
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
    // Less strict than create(): a length of 2 with 1 decimal, room for .5 and no more, is
    // accepted from an existing file though it could not be created here.
    if (f.type == FieldType::Numeric && f.decimals >= f.length && f.decimals > 0) {
      throw Error(Error::Kind::Format, "decimals do not fit the field", path, 0, f.name);
    }
    offsets.push_back(pos);
    pos += f.length;
    fields.push_back(std::move(f));
  }
  if (!terminated) {
    throw Error(Error::Kind::Format, "not a table: field descriptors have no terminator", path);
  }
  if (fields.empty()) throw Error(Error::Kind::Format, "not a table: no fields", path);
  // Fields of 8, 6 and 1 bytes start at 1, 9 and 15 and leave pos at 16, which the stored record
  // length must equal; otherwise every row after the first would be cut at the wrong bytes.
  if (pos != record_length) {
    throw Error(Error::Kind::Format,
                "record length " + std::to_string(record_length) + " does not match the fields (" +
                    std::to_string(pos) + ")",
                path);
  }
  t.fields_ = std::move(fields);
  t.offsets_ = std::move(offsets);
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
  // A shared open leaves a lagging count alone until it takes the header lock.
  if (mode == Mode::Exclusive) t.settle_count();
  // Starts on the first visible row; a table without one opens with both eof_ and bof_ set.
  t.go_top();
  return t;
}

void Table::require_open() const {
  if (!file_) throw Error(Error::Kind::Usage, "the table is not open");
}

// Adds the path and the current row to an error and never returns, which callers rely on. At the
// end of the table the record is given as 0, because recno_ is then one past the last row.
void Table::fail(Error::Kind kind, const std::string& message, std::string_view field) const {
  throw Error(kind, message, path(), (eof_ ? 0 : recno_), std::string(field));
}

void Table::require_row(const char* what) const {
  require_open();
  if (eof_) fail(Error::Kind::Usage, std::string(what) + ": no current row (end of table)");
}

// The name is trimmed and folded before it is compared with the stored names. An unknown one gives
// -1, which require_field() turns into an error.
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
  // With a 97-byte header and 16-byte rows, a file of 146 bytes has 49 data bytes: 3 whole rows
  // and the EOF marker. A file no longer than its header has 0 rows.
  const off_t data = st.st_size - header_length_;
  const std::uint64_t whole = data > 0 ? std::uint64_t(data) / std::uint64_t(record_length_) : 0;
  if (count > whole) {
    // Rows the header counts but the file does not hold whole: damage (a cut copy, a full disk),
    // since an append writes its rows before the count. Rows past the count are not.
    if (!file_->short_noticed) {
      file_->short_noticed = true;
      const std::uint64_t whole_bytes = whole * std::uint64_t(record_length_);
      // One spare byte is the EOF marker, more is taken as the start of a cut row: with 16-byte
      // rows, 33 data bytes are 2 rows and a marker, while 40 are 2 rows and part of a third.
      const bool half = std::uint64_t(data) > whole_bytes + 1;
      const std::uint32_t first_lost = std::uint32_t(std::min<std::uint64_t>(whole + 1, ~0u));
      session_->notify({Notice::Kind::ShortFile, path(), first_lost, std::string(),
                        "헤더의 행 수 " + std::to_string(count) + ", 파일에 온전한 행 " +
                            std::to_string(whole) + (half ? " (마지막 행이 잘림)" : "") + ": " +
                            std::to_string(whole + 1) + "번째 행부터 읽지 않습니다"});
    }
    count = whole;
  }
  // With a header count of 2 and 3 whole rows, the byte at 97 + 2 * 16 = 129 decides whether row 3
  // counts. The EOF marker there ends the walk.
  while (count < whole) {
    char flag = 0;
    const off_t at = off_t(header_length_) + off_t(count) * record_length_;
    if (full_pread(file_->fd, &flag, 1, at, path()) != 1 || (flag != ' ' && flag != '*')) break;
    ++count;
  }
  // The cap leaves a number free above the last row, so set_eof() can use known_count_ + 1 and
  // loops over the rows can step past the end without wrapping to 0.
  if (count > 0xFFFFFFFEull) count = 0xFFFFFFFEull;
  return std::uint32_t(count);
}

std::uint32_t Table::reccount() {
  require_open();
  // The moves work with this remembered count, which may lag behind the file until the next call.
  // Deleted rows are counted too.
  known_count_ = header_count_for_read();
  return known_count_;
}

void Table::set_eof() {
  // The row becomes all blanks, so that field reads at the end of the table do not show the row
  // left behind. known_count_ must be up to date before this, since recno_ is derived from it.
  eof_ = true;
  recno_ = known_count_ + 1;
  row_.assign(std::size_t(record_length_), ' ');
  order_pos_ = -1;
}

// n must be at least 1; row 1 starts right at header_length_. recno_ and eof_ change only when the
// whole row has arrived, and order_pos_ is left to the caller.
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

// The moves pass over rows this refuses, but go() does not ask, so a deleted row can still be
// reached by its number.
bool Table::visible() const { return session_->show_deleted() || row_[0] != '*'; }

void Table::go(std::uint32_t n) {
  require_open();
  bof_ = false;
  // A number outside the known rows makes the count be read again, since another station may have
  // appended the row meanwhile.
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
  // The entries include deleted rows, so the first one need not be the first visible one.
  if (Order* o = active_order()) {
    for (std::size_t i = 0; i < o->entries.size(); ++i) {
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
    // The test comes before the decrement, so the unsigned index stops after entry 0, and an empty
    // order is passed over.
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
  // A skip of 0 reads the current row again, which picks up another station's change.
  if (n == 0) {
    if (!eof_) refresh();
    return;
  }
  Order* o = active_order();
  if (n > 0) {
    bof_ = false;
    for (long k = 0; k < n && !eof_; ++k) {
      if (o) {
        int i = order_pos_;
        bool found = false;
        // order_pos_ moves only when a visible row is found; when none is left, set_eof() sets it
        // to -1.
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
          // The count is read again only when the walk passes the known end. Rows other stations
          // appended are found this way without a header read at each step.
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
      // At the end of the table the walk starts one past the last entry, so the first step back
      // lands on the last visible row.
      int i = eof_ ? int(o->entries.size()) : order_pos_;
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
          // The attempts above have overwritten row_ and recno_, so the starting row is loaded
          // again by its number, along with its place in the order.
          go(from);
          bof_ = true;
        }
        return;
      }
    } else {
      if (eof_) reccount();
      std::uint32_t r = eof_ ? known_count_ + 1 : recno_;
      const std::uint32_t from = recno_;
      const bool was_eof = eof_;
      bool found = false;
      // With rows 1 to 3 and row 2 hidden, a step back from row 3 loads 2, passes over it and
      // stops on 1. Another step finds r at 1, so the row stays and bof_ is set.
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
  // Offsets count from the start of the row, whose byte 0 is the deletion flag. The result has the
  // full field length, padding included.
  std::string s = row_.substr(std::size_t(offsets_[std::size_t(index)]),
                              std::size_t(fields_[std::size_t(index)].length));
  // Some dBase writers pad fields with NUL bytes: they stand for blanks.
  std::replace(s.begin(), s.end(), '\0', ' ');
  return s;
}

std::string Table::text(std::string_view field) const { return text(require_field(field)); }

std::string Table::trimmed(std::string_view field) const { return trim(text(field)); }
std::string Table::trimmed(int index) const { return trim(text(index)); }

void Table::not_a_number(int index) const {
  fail(Error::Kind::BadValue, "not a number field", fields_[std::size_t(index)].name);
}

Decimal Table::num(std::string_view field) const { return num(require_field(field)); }

long long Table::integer(int index) const {
  Decimal d = num(index);
  // A field of asterisks reads as 0 here, where to_int() alone would throw. Otherwise the fraction
  // is dropped, so 12.70 gives 12.
  if (d.is_overflow()) return 0;
  return d.to_int();
}

long long Table::integer(std::string_view field) const { return integer(require_field(field)); }

Date Table::date(int index) const {
  const std::string_view bytes = view(index);
  auto d = Date::from_dbf(bytes);
  if (d) return *d;
  // insert() reports success only for the first bad value of a field, so a column of damaged dates
  // gives one notice. The set belongs to the shared file, so all tables on it count together.
  if (file_->bad_date_fields.insert(index).second) {
    const std::string& name = fields_[std::size_t(index)].name;
    session_->notify({Notice::Kind::BadDate, path(), recno_, name,
                      "값 '" + shown_bytes(bytes) + "'을 빈 날짜로 읽습니다"});
  }
  return Date{};
}

Date Table::date(std::string_view field) const { return date(require_field(field)); }

bool Table::logical(int index) const {
  // Blank and any letter other than T and Y, in either case, read as false, so an unset field
  // looks like F here; text() shows the difference.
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
  require_open();
  fail(Error::Kind::NoField, "no such field");
}

// ---------------------------------------------------------------- writes

void Table::encode_into(std::string& row, int index, const Value& v) const {
  // Turns v into the exact bytes of the field and puts them into row. A rejected value throws
  // before the replace at the end, so row is then unchanged.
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
        // A number that does not fit is stored as asterisks instead of being refused: 1234.5 in a
        // field of 5 with 2 decimals needs the 7 characters 1234.50 and becomes *****.
        bytes = d->to_field(f.length, f.decimals);
      } else if (auto* s = std::get_if<std::string>(&var)) {
        // Blank text is stored as a blank field, which Decimal::parse_field() reads as 0.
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
          // The stored form is tried only when from_text() finds no date.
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
  // The new bytes must be as long as the range they replace, or the later fields and the end of
  // the row would shift.
  bytes.resize(std::size_t(f.length), ' ');
  row.replace(off, std::size_t(f.length), bytes);
}

std::string Table::make_row(const std::string& base, const Assignments& values) const {
  // Works on a copy, so a bad value among several leaves the base row as it was. The values are
  // applied in turn; for a field named twice the last one stays.
  std::string row = base;
  for (const auto& [name, v] : values) encode_into(row, require_field(name), v);
  return row;
}

void Table::write_row_at(std::uint32_t n, const std::string& bytes) {
  // Overwrites row n in place, so bytes must be exactly one record long or they would run into the
  // next row. The callers hold the record lock. The raised generation makes the orders stale until
  // orders_after_write() stamps them again.
  if (file_->read_only) fail(Error::Kind::Io, "the table is read-only");
  full_pwrite(file_->fd, bytes.data(), bytes.size(),
              off_t(header_length_) + off_t(n - 1) * record_length_, path());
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
  // The lock comes before the reload, so a field another station has just changed is kept and not
  // overwritten from the older copy. It is held until the method returns.
  Lock lock = lock_record(recno_);
  load_row(recno_);  // another station may have written the row since we read it
  // The keys must come from the reloaded row and before the write, as they serve to find the row's
  // old entries.
  const std::vector<KeptOrder> kept = orders_before_write(true);
  std::string row = make_row(row_, values);
  write_row_at(recno_, row);
  // row_ must hold the new bytes first, because orders_after_write() computes the new keys from
  // the current row.
  row_ = std::move(row);
  orders_after_write(kept);
}

void Table::write_raw_record(const std::string& bytes) {
  require_row("write");
  // The bytes include the deletion flag, so writing them can also delete or recall the row.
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

// Adds whole rows with a single count update and makes the last one current. Returns the number of
// the first new row, or 0 when there is nothing to add.
std::uint32_t Table::append_rows(std::string_view rows) {
  require_open();
  const std::size_t length = std::size_t(record_length_);
  if (rows.size() % length != 0) fail(Error::Kind::BadValue, "record length mismatch");
  if (rows.empty()) return 0;
  // Tested before locking: a write lock on a descriptor opened for reading fails, and the message
  // would then speak of the lock.
  if (file_->read_only) fail(Error::Kind::Io, "the table is read-only");
  // Held to the end, so that no other station picks the same place in the file. The count must be
  // read after this line.
  Lock lock = lock_header();
  const std::uint32_t count = header_count_for_read();
  const std::uint64_t added = rows.size() / length;
  if (count + added > 0xFFFFFFFEull) fail(Error::Kind::Usage, "too many rows");
  const std::uint32_t first = count + 1;
  const std::uint32_t n = std::uint32_t(count + added);
  // A few rows go into the orders as they are; a batch is cheaper to sort again when read.
  std::vector<KeptOrder> kept;
  if (added <= 64) {
    kept = orders_before_write(false);
    // An order built for another count lacks rows that were added since. Putting in only the new
    // ones would leave a gap, so it is left to be rebuilt.
    std::erase_if(kept, [&](const KeptOrder& k) { return k.order->count != count; });
  }
  std::string out;
  out.reserve(rows.size() + 1);
  out.append(rows);
  out.push_back(kEofMarker);
  // With a 97-byte header, 16-byte rows and 3 rows present, the write starts at 145, on top of the
  // old EOF marker; a new marker follows the new rows.
  const off_t at = off_t(header_length_) + off_t(count) * record_length_;
  // A write that fails half-way (a full disk) must not leave part of a row that readers would
  // show: the file is put back as it was, bytes past the rows (the EOF marker) included.
  struct stat st {};
  if (::fstat(file_->fd, &st) != 0) fail(Error::Kind::Io, "cannot stat: " + errno_text());
  const off_t old_size = st.st_size;
  std::string old_tail;
  if (old_size > at) {
    // Only bytes the write can cover need saving, so no more than out.size(). In a file that ends
    // with its EOF marker this is one byte.
    old_tail.resize(std::min<std::size_t>(std::size_t(old_size - at), out.size()));
    old_tail.resize(full_pread(file_->fd, old_tail.data(), old_tail.size(), at, path()));
  }
  unsigned char hdr[7];
  today_bytes(hdr);
  // hdr stands for header bytes 1 to 7, the date and then the count, so one write updates both.
  put32(hdr + 3, n);
  try {
    // Rows go before the count. A stop in between leaves rows the count does not include, which
    // header_count_for_read() still finds; the other way round, the header would count rows that
    // are not there.
    full_pwrite(file_->fd, out.data(), out.size(), at, path());
    full_pwrite(file_->fd, hdr, sizeof hdr, 1, path());
  } catch (const Error& e) {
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
  ++file_->generation;
  known_count_ = n;
  row_.assign(rows.substr(rows.size() - length));
  recno_ = n;
  eof_ = bof_ = false;
  // Must come before active_order() below, which would see the raised generation and sort an order
  // again that only needs the new rows put in.
  orders_after_append(kept, rows, first);
  if (Order* o = active_order()) order_pos_ = position_in(*o);
  return first;
}

std::uint32_t Table::append_blank() {
  require_open();
  // A blank is also the flag of a row that is not deleted, so a record of blanks is a live, empty
  // row.
  return append_raw(std::string(std::size_t(record_length_), ' '));
}

std::uint32_t Table::append(const Assignments& values) {
  require_open();
  return append_raw(make_row(std::string(std::size_t(record_length_), ' '), values));
}

void Table::delete_() {
  require_row("delete");
  Lock lock = lock_record(recno_);
  load_row(recno_);
  const std::vector<KeptOrder> kept = orders_before_write(true);
  // Only the flag changes. The row keeps its number and its bytes in the file, and the orders go
  // on listing it, since they hold deleted rows too.
  row_[0] = '*';
  write_row_at(recno_, row_);
  orders_after_write(kept);
}

void Table::recall() {
  require_row("recall");
  Lock lock = lock_record(recno_);
  load_row(recno_);
  const std::vector<KeptOrder> kept = orders_before_write(true);
  row_[0] = ' ';
  write_row_at(recno_, row_);
  orders_after_write(kept);
}

void Table::zap() {
  require_open();
  if (mode_ != Mode::Exclusive) fail(Error::Kind::Usage, "zap needs the table opened exclusively");
  if (file_->read_only) fail(Error::Kind::Io, "the table is read-only");
  // The rows go first, then the marker and the count are written. If this stops half-way, the
  // header counts more rows than the file holds, and readers cut that count to 0.
  if (::ftruncate(file_->fd, header_length_) != 0)
    fail(Error::Kind::Io, "cannot empty: " + errno_text());
  char eofm = kEofMarker;
  full_pwrite(file_->fd, &eofm, 1, header_length_, path());
  unsigned char hdr[7];
  today_bytes(hdr);
  put32(hdr + 3, 0);
  full_pwrite(file_->fd, hdr, sizeof hdr, 1, path());
  ++file_->generation;
  // Must precede set_eof(), which then sets recno_ to 1.
  known_count_ = 0;
  set_eof();
  bof_ = true;
}

// ---------------------------------------------------------------- locks

Lock Table::lock_header() {
  require_open();
  file_->acquire(kHeaderSlot, F_WRLCK, session_->lock_tries, session_->lock_pause, "the header", 0);
  // The Lock object exists before settle_count() runs, so an error there still releases the slot.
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
  // The count is only raised here. One above the rows present points to a cut file and is left as
  // it stands.
  if (rows <= stored) return;
  unsigned char out[4];
  put32(out, rows);
  full_pwrite(file_->fd, out, sizeof out, 4, path());
  ++file_->generation;
}

Lock Table::lock_record(std::uint32_t n) {
  require_open();
  if (n < 1) fail(Error::Kind::Usage, "no such record");
  // n is not compared with the row count: the slot is a position far beyond the data, so no byte
  // of the row has to exist for it to be locked.
  file_->acquire(kRecordSlot0 + n, F_WRLCK, session_->lock_tries, session_->lock_pause,
                 "the record", n);
  return Lock(file_, kRecordSlot0 + n);
}

Lock Table::lock_file_shared() {
  require_open();
  // This is the slot that appends lock for writing. Several readers can hold it together, and no
  // append can start while one does; changes to single rows use the record slots and are not held
  // up.
  file_->acquire(kHeaderSlot, F_RDLCK, session_->lock_tries, session_->lock_pause, "the table", 0);
  return Lock(file_, kHeaderSlot);
}

// ---------------------------------------------------------------- commands

void Table::scan(const std::function<void(const Table&)>& fn, const Pred& pred) {
  // Visits the rows in file order, whatever order is set, in blocks of about 256 KiB: 16-byte rows
  // come 16384 at a time. Each row becomes the current one for pred and fn, and the cursor is put
  // back afterwards, also when one of them throws.
  require_open();
  Lock lock = lock_file_shared();
  const std::uint32_t count = reccount();
  const std::uint32_t save_recno = recno_;
  const bool save_eof = eof_, save_bof = bof_;
  const int save_pos = order_pos_;
  std::string save_row = row_;
  const bool show = session_->show_deleted();
  const std::size_t per_block = std::max<std::size_t>(1, kScanBlock / std::size_t(record_length_));
  std::string block;
  try {
    for (std::uint32_t first = 1; first <= count;) {
      const std::size_t n = std::min<std::size_t>(per_block, count - first + 1);
      block.resize(n * std::size_t(record_length_));
      std::size_t got =
          full_pread(file_->fd, block.data(), block.size(),
                     off_t(header_length_) + off_t(first - 1) * record_length_, path());
      // Only whole rows are visited. Fewer than asked means the file ended early, and the loop
      // stops below.
      const std::size_t rows = got / std::size_t(record_length_);
      for (std::size_t i = 0; i < rows; ++i) {
        const char* r = block.data() + i * std::size_t(record_length_);
        if (!show && r[0] == '*') continue;
        row_.assign(r, std::size_t(record_length_));
        recno_ = first + std::uint32_t(i);
        eof_ = false;
        if (pred && !pred(*this)) continue;
        fn(*this);
      }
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
  scan([&](const Table&) { ++n; }, pred);
  return n;
}

Decimal Table::sum(std::string_view field, const Pred& pred) {
  const int idx = require_field(field);
  if (fields_[std::size_t(idx)].type != FieldType::Numeric) {
    fail(Error::Kind::BadValue, "not a number field", field);
  }
  // Starting with the field's own decimals makes a sum over no rows of a field with 2 decimals
  // print as 0.00.
  Decimal total = Decimal::from_units(0, fields_[std::size_t(idx)].decimals);
  scan([&](const Table& t) { total += t.num(idx); }, pred);
  return total;
}

bool Table::locate(const Pred& pred) {
  // Kept for continue_locate(), so whatever the predicate refers to must still exist when that is
  // called.
  locate_pred_ = pred;
  go_top();
  // go_top() and skip() do the moving, so hits come in the active order without hidden rows. The
  // cursor stays on the hit, or at the end of the table when there is none; an empty predicate
  // takes the first row.
  while (!eof_) {
    if (!pred || pred(*this)) return true;
    skip(1);
  }
  return false;
}

bool Table::continue_locate() {
  if (eof_) return false;
  // Steps off the last hit first, or the same row would be found again.
  skip(1);
  while (!eof_) {
    if (!locate_pred_ || locate_pred_(*this)) return true;
    skip(1);
  }
  return false;
}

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
  // The target first gets a header with 0 rows. The rows are collected in memory and written at
  // the end, followed by their count.
  Table::create(target, out_fields, opt);

  std::string data;
  std::uint32_t rows = 0;
  auto take = [&](const Table& t) {
    // The flag is copied as it stands, so deleted rows taken along while they are shown stay
    // deleted in the target.
    data.push_back(t.row_[0]);
    for (int i : idx) {
      data.append(t.row_, std::size_t(t.offsets_[std::size_t(i)]),
                  std::size_t(t.fields_[std::size_t(i)].length));
    }
    ++rows;
  };
  // An active order also sets the row order of the copy, at the price of one read per row; scan()
  // gives file order in blocks.
  if (Order* o = active_order()) {
    Lock lock = lock_file_shared();
    const std::uint32_t save = recno_;
    const bool save_eof = eof_;
    const int save_pos = order_pos_;
    for (const auto& e : o->entries) {
      load_row(e.second);
      if (!visible() || (pred && !pred(*this))) continue;
      take(*this);
    }
    // The loop above moved the cursor, so it is put back here; scan() does that by itself.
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
    if (full_pread(fd, h, 10, 0, target) != 10)
      throw Error(Error::Kind::Io, "short header", target);
    hl = le16(h + 8);
    data.push_back(kEofMarker);
    full_pwrite(fd, data.data(), data.size(), hl, target);
    unsigned char cnt[4];
    put32(cnt, rows);
    full_pwrite(fd, cnt, 4, 4, target);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

// ---------------------------------------------------------------- orders

void Table::add_order(const std::string& name, KeyFn key) {
  require_open();
  // Nothing is sorted yet: the first use builds the order. One of the same name is replaced, even
  // while it is active.
  auto o = std::make_unique<Order>();
  o->name = upper_ascii(name);
  o->key = std::move(key);
  for (auto& existing : orders_) {
    if (existing->name == o->name) {
      existing = std::move(o);
      return;
    }
  }
  orders_.push_back(std::move(o));
}

void Table::add_field_order(const std::string& name, std::string_view field) {
  const int idx = require_field(field);
  add_order(name, [idx](const Table& t) { return t.text(idx); });
}

void Table::add_field_order(const std::string& name, std::string_view field, OrderEntries entries) {
  add_field_order(name, field);
  const std::string up = upper_ascii(name);
  for (auto& o : orders_) {
    if (o->name != up) continue;
    // The entries are taken as given. They must be sorted by key, then record number, and match
    // the rows now in the file, since the searches are binary. The count and generation set below
    // make ensure_order() accept them without a scan.
    o->entries = std::move(entries);
    o->count = header_count_for_read();
    o->generation = file_->generation;
    known_count_ = o->count;
  }
}

Table::OrderEntries Table::order_entries(std::string_view name) {
  require_open();
  const std::string up = upper_ascii(name);
  for (auto& o : orders_) {
    if (o->name != up) continue;
    ensure_order(*o);
    OrderEntries out;
    // reserve() has to come before assign(), because copying a vector as a whole need not keep its
    // spare capacity.
    out.reserve(o->entries.capacity());  // the room for appends goes along
    out.assign(o->entries.begin(), o->entries.end());
    return out;
  }
  fail(Error::Kind::Usage, "no such order: " + std::string(name));
}

void Table::set_order(std::string_view name) {
  require_open();
  std::string up = upper_ascii(name);
  // An empty name goes back to file order; the current row stays.
  if (up.empty()) {
    order_name_.clear();
    order_pos_ = -1;
    return;
  }
  for (auto& o : orders_) {
    if (o->name == up) {
      order_name_ = up;
      ensure_order(*o);
      order_pos_ = eof_ ? -1 : position_in(*o);
      return;
    }
  }
  fail(Error::Kind::Usage, "no such order: " + std::string(name));
}

std::vector<std::uint32_t> Table::order_recnos(std::string_view name) {
  require_open();
  const std::string up = upper_ascii(name);
  for (auto& o : orders_) {
    if (o->name != up) continue;
    ensure_order(*o);
    std::vector<std::uint32_t> out;
    out.reserve(o->entries.size());
    for (const auto& e : o->entries) out.push_back(e.second);
    return out;
  }
  fail(Error::Kind::Usage, "no such order: " + std::string(name));
}

bool Table::order_current(std::string_view name) {
  require_open();
  const std::string up = upper_ascii(name);
  for (auto& o : orders_) {
    // Compares the same two numbers as ensure_order() but builds nothing.
    if (o->name == up)
      return o->generation == file_->generation && o->count == header_count_for_read();
  }
  fail(Error::Kind::Usage, "no such order: " + std::string(name));
}

void Table::reindex() {
  // This only marks the orders as stale. The active one is rebuilt by active_order() below, the
  // others when they are next used.
  for (auto& o : orders_) o->generation = ~0ull;
  if (Order* o = active_order()) {
    if (!eof_) order_pos_ = position_in(*o);
  }
}

void Table::ensure_order(Order& o) {
  // Rebuilt when this station wrote the file or the row count changed (another station appended).
  std::uint32_t count = header_count_for_read();
  // A row that another station changes in place alters neither number, so its entry keeps the old
  // key; position_in() allows for that, and reindex() forces a new build.
  if (o.generation == file_->generation && o.count == count) return;
  o.entries.clear();
  // For 3200 rows this reserves 3200 + 100 + 16 = 3316 entries.
  o.entries.reserve(count + count / 32 + 16);  // room for the rows this table appends
  {
    // Deleted rows are indexed too, so an order stays valid when show_deleted is switched; the
    // moves filter with visible(). The guard ends with this block.
    DeletedGuard all(*session_, true);
    scan([&](const Table& t) { o.entries.emplace_back(o.key(t), t.recno()); });
  }
  // Pairs compare by key and then by record number, so rows with equal keys stand in file order.
  std::stable_sort(o.entries.begin(), o.entries.end());
  o.generation = file_->generation;
  o.count = count;
  known_count_ = count;
}

Table::Order* Table::active_order() {
  if (order_name_.empty()) return nullptr;
  for (auto& o : orders_) {
    if (o->name == order_name_) {
      // A changed generation means the entries were rebuilt and the old position may point at
      // another row. scan() has put the current row back by then, so its place can be looked up.
      const std::uint64_t gen = o->generation;
      ensure_order(*o);
      if (gen != o->generation && !eof_) order_pos_ = position_in(*o);
      return o.get();
    }
  }
  return nullptr;
}

bool Table::seek(std::string_view key) {
  require_open();
  Order* o = active_order();
  if (!o) fail(Error::Kind::Usage, "seek needs an order");
  bof_ = false;
  // Finds the first entry not below key. AB sorts before AB1, so a search for AB lands on the
  // first entry that begins with it; xb_eq() then decides which entries match.
  auto it = std::lower_bound(o->entries.begin(), o->entries.end(), key,
                             [](const std::pair<std::string, std::uint32_t>& e,
                                std::string_view k) { return std::string_view(e.first) < k; });
  // Goes on past matching rows that are hidden, so one deleted row does not conceal a live one
  // with the same key.
  for (; it != o->entries.end() && xb_eq(it->first, key); ++it) {
    load_row(it->second);
    if (visible()) {
      order_pos_ = int(it - o->entries.begin());
      return true;
    }
  }
  set_eof();
  return false;
}

// Makes the orders of all tables on this shared file stale, to be rebuilt on their next use.
void Table::touch_orders() { ++file_->generation; }

int Table::position_in(const Order& o) const {
  // The current row's key finds its entry at once; a row another station changed since the order
  // was built sits under its old key, and is looked for row by row.
  using Entry = std::pair<std::string, std::uint32_t>;
  const auto& e = o.entries;
  const Entry mine(o.key(*this), recno_);
  const auto at = std::lower_bound(e.begin(), e.end(), mine);
  if (at != e.end() && *at == mine) return int(at - e.begin());
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (e[i].second == recno_) return int(i);
  }
  return -1;
}

std::vector<Table::KeptOrder> Table::orders_before_write(bool with_keys) {
  // Picks the orders that can be patched instead of sorted again. It must run before the write,
  // which raises the generation they are compared with.
  std::vector<KeptOrder> kept;
  for (auto& o : orders_) {
    // Up to date: built since this process last wrote the file. A row count another station
    // changed is still caught by ensure_order, since the count is left as it was.
    if (o->generation != file_->generation) continue;
    kept.push_back({o.get(), with_keys ? o->key(*this) : std::string()});
  }
  return kept;
}

void Table::orders_after_write(const std::vector<KeptOrder>& kept) {
  using Entry = std::pair<std::string, std::uint32_t>;
  for (const KeptOrder& k : kept) {
    Order& o = *k.order;
    auto& e = o.entries;
    auto at = std::lower_bound(e.begin(), e.end(), Entry(k.old_key, recno_));
    // The old entry is missing when another station changed the row after the order was built. The
    // order then keeps its old generation, so its next use builds it again.
    if (at == e.end() || at->first != k.old_key || at->second != recno_) continue;  // rebuilt
    Entry moved(o.key(*this), recno_);
    if (moved.first != k.old_key) {
      e.erase(at);
      // With entries A/1, B/2, C/3 and row 2 changed to D, B/2 is taken out and D/2 goes to the
      // end. std::move is only a cast here, so the search still sees the key intact.
      e.insert(std::lower_bound(e.begin(), e.end(), moved), std::move(moved));
    }
    o.generation = file_->generation;
    if (o.name == order_name_) {
      // The insert may have emptied moved, so the key is computed again.
      const Entry mine(o.key(*this), recno_);
      order_pos_ = int(std::lower_bound(e.begin(), e.end(), mine) - e.begin());
    }
  }
}

void Table::orders_after_append(const std::vector<KeptOrder>& kept, std::string_view rows,
                                std::uint32_t first) {
  if (kept.empty()) return;
  const std::size_t length = std::size_t(record_length_);
  // The loop makes each new row current in turn, so the last one, which the caller has set, is
  // saved and put back.
  const std::string last = row_;
  const std::uint32_t last_recno = recno_;
  for (std::size_t i = 0; i * length < rows.size(); ++i) {
    // The key functions read the current row.
    row_.assign(rows.substr(i * length, length));
    recno_ = first + std::uint32_t(i);
    for (const KeptOrder& k : kept) {
      // The new row's number is above every other, so it goes after the rows of its key.
      auto& e = k.order->entries;
      std::pair<std::string, std::uint32_t> entry(k.order->key(*this), recno_);
      // Row 7 with key B goes between B/2 and C/3, as (B, 7) is above the first and below the
      // second.
      const auto at = std::upper_bound(e.begin(), e.end(), entry);
      e.insert(at, std::move(entry));
    }
  }
  row_ = last;
  recno_ = last_recno;
  for (const KeptOrder& k : kept) {
    // Only now do the entries match the file; the new generation and count keep ensure_order()
    // from sorting them again.
    k.order->generation = file_->generation;
    k.order->count = known_count_;
  }
}

}  // namespace xbase
