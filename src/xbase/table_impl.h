#pragma once
// The engine's insides, shared by the files xbase/table_*.cpp and seen by nothing else: the file
// format, the lock slots, the helpers of raw reads and writes, the open file shared by a session's
// tables with its locks, and the orders kept in memory.
//
// The file, a dBase III table as every other reader of the share expects it:
//
//   offset  size  meaning
//   0       1     version: 0x03 (0x83 and 0x8B: the same with a memo file; memo fields refused)
//   1       3     day of the last change: year - 1900 (mod 256), month, day
//   4       4     row count, little-endian; may lag the rows on disk while another station
//                 appends (see Table::header_count_for_read)
//   8       2     header length: 32 + 32 per field + 1
//   10      2     row length: 1 (the deletion flag) + the lengths of the fields
//   12      17    reserved, zero
//   29      1     language driver: 0x79 or 0x4E (CP949), 0x00 (none, read as CP949); any other
//                 byte is read as CP949 and noticed once
//   30      2     reserved, zero
//   32      32    one descriptor per field:
//                   +0   11  name: ASCII upper case, NUL-padded
//                   +11  1   type: C, N, D or L
//                   +12  4   the field's offset in the row (written; a reader adds the lengths)
//                   +16  1   length
//                   +17  1   decimals (N only)
//                   +18  14  reserved, zero
//   32+32n  1     0x0D, the end of the descriptors
//   header  ...   the rows, each `row length` bytes: ' ' (live) or '*' (deleted), then each field
//                 as text: C blank-padded CP949, N right-aligned digits (asterisks when the value
//                 did not fit), D yyyymmdd or blanks, L T or F (T, t, Y and y read as true)
//   end     1     0x1A after the last row
//
// Locks are byte ranges far past any end of file (kLockBase), one for the open, one for the
// header and one per row, taken as open-file-description locks (F_OFD_SETLK).
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "xbase/table.h"

namespace xbase {

namespace detail {

// Lock slots lie far past any real end of file, so they never cover data that another program
// (one that locks real bytes) might lock, and they do not move when the file grows.
constexpr std::uint64_t kLockBase = 0x4000000000000000ull;
constexpr std::uint64_t kOpenSlot = kLockBase;
constexpr std::uint64_t kHeaderSlot = kLockBase + 1;
constexpr std::uint64_t kRecordSlot0 = kLockBase + 16;

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr char kEofMarker = 0x1A;
constexpr std::size_t kScanBlock = 256 * 1024;

inline std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
inline void put32(unsigned char* p, std::uint32_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
  p[2] = (v >> 16) & 0xFF;
  p[3] = (v >> 24) & 0xFF;
}
inline void put16(unsigned char* p, std::uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
}

inline std::string upper_ascii(std::string_view s) {
  std::string r(s);
  for (auto& c : r) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return r;
}

inline std::string errno_text() { return std::strerror(errno); }

void full_pwrite(int fd, const void* buf, std::size_t n, off_t off, const std::string& path);
// Returns the bytes actually read (short at the end of the file).
std::size_t full_pread(int fd, void* buf, std::size_t n, off_t off, const std::string& path);

// A stored value in a message: printable ASCII as it is, any other byte as "?".
std::string shown_bytes(std::string_view bytes);
void today_bytes(unsigned char* p);

}  // namespace detail

// One open file description per file and session. Tables over the same file share it, so the
// station's own work areas never block each other, and the locks are counted here.
class SharedFile {
 public:
  SharedFile(std::string p, int f, Mode m, dev_t d, ino_t i, bool ro)
      : path(std::move(p)), fd(f), mode(m), dev(d), ino(i), read_only(ro) {}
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

  struct Held {
    int count = 0;
    short type = F_UNLCK;
  };
  std::map<std::uint64_t, Held> held;

  bool try_fcntl(std::uint64_t slot, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(slot);
    fl.l_len = 1;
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
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return "another station";
    return fl.l_type == F_WRLCK ? "another station (write lock)" : "another station (read lock)";
  }

  void acquire(std::uint64_t slot, short type, int tries, std::chrono::microseconds pause,
               const char* what, std::uint32_t recno) {
    Held& h = held[slot];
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
      if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
        if (h.count == 0) held.erase(slot);
        throw Error(Error::Kind::Io, std::string("cannot lock ") + what + ": " + detail::errno_text(), path,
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
    if (--it->second.count <= 0) {
      try_fcntl(slot, F_UNLCK);
      held.erase(it);
    }
  }
};

struct Table::Order {
  std::string name;
  KeyFn key;
  std::vector<std::pair<std::string, std::uint32_t>> entries;  // sorted by key, then recno
  std::uint64_t generation = ~0ull;
  std::uint32_t count = ~0u;
};

}  // namespace xbase
