#include "core/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

#include "core/error.h"
#include "core/station.h"

namespace keld {

namespace fs = std::filesystem;

namespace {

// The byte the owner locks: far past the end of any journal, where the tables lock theirs.
constexpr off_t kOwnerByte = off_t(0x4000000000000000ll);

std::string host_tag() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "host";
  std::string out;
  for (const char* p = name; *p && out.size() < 24; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    out += std::isalnum(c) ? char(c) : '_';
  }
  return out.empty() ? "host" : out;
}

// "-<host>-<process>-": a forked process is another owner, so the number is never kept.
std::string this_process_tag() {
  static const std::string host = host_tag();
  return "-" + host + "-" + std::to_string(::getpid()) + "-";
}

bool take_lock(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kOwnerByte;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether the open `fd` is still the file named `p` (not renamed over nor removed meanwhile).
bool still_named(int fd, const fs::path& p) {
  struct stat a {
  }, b{};
  return ::fstat(fd, &a) == 0 && ::stat(p.c_str(), &b) == 0 && a.st_ino == b.st_ino &&
         a.st_dev == b.st_dev;
}

std::string read_all(int fd) {
  std::string text;
  char buf[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n <= 0) break;
    text.append(buf, std::size_t(n));
    at += n;
  }
  return text;
}

// Writes `text` to `temp` under a fresh lock and renames it to `target`. Returns the held
// descriptor; throws (leaving no temporary file) when any step fails.
int write_locked(const fs::path& temp, const fs::path& target, const std::string& text) {
  const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw Error(std::string("cannot write the journal: ") + std::strerror(errno), temp);
  bool ok = take_lock(fd);
  std::size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += std::size_t(n);
  }
  ok = ok && ::fsync(fd) == 0;
  std::string why = ok ? std::string() : std::strerror(errno);
  std::error_code ec;
  if (ok) {
    fs::rename(temp, target, ec);
    if (ec) why = ec.message();
  }
  if (!ok || ec) {
    ::close(fd);
    fs::remove(temp, ec);
    throw Error("cannot write the journal: " + why, temp);
  }
  return fd;
}

}  // namespace

Journal::Journal(Journal&& o) noexcept
    : path_(std::move(o.path_)), text_(std::move(o.text_)), fd_(o.fd_) {
  o.fd_ = -1;
}

Journal& Journal::operator=(Journal&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(o.path_);
    text_ = std::move(o.text_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

Journal Journal::begin(const fs::path& folder, const std::string& kind, const std::string& text) {
  static std::atomic<unsigned> serial{0};
  std::error_code ec;
  fs::create_directories(folder, ec);
  Journal j;
  // A name nobody else has: a process number of a dead station may come again, its time not.
  for (int tries = 0; tries < 100; ++tries) {
    const fs::path p = folder / (upper(kind) + this_process_tag() +
                                 std::to_string(std::time(nullptr)) + "-" +
                                 std::to_string(serial++) + ".JNL");
    if (!fs::exists(p, ec)) {
      j.path_ = p;
      break;
    }
  }
  if (j.path_.empty()) throw Error("cannot name a journal", folder);
  j.fd_ = write_locked(j.path_.string() + ".new", j.path_, text);
  j.text_ = text;
  return j;
}

Journal Journal::begin(Station& station, const std::string& kind, const std::string& text) {
  return begin(station.paths().resolve("imsi"), kind, text);
}

std::optional<Journal> Journal::take(const fs::path& path, int tries,
                                     std::chrono::microseconds pause) {
  for (int i = 0; i < std::max(1, tries); ++i) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return std::nullopt;
      throw Error(std::string("cannot open the journal: ") + std::strerror(errno), path);
    }
    if (take_lock(fd)) {
      if (still_named(fd, path)) {
        Journal j;
        j.path_ = path;
        j.fd_ = fd;
        j.text_ = read_all(fd);
        return j;
      }
      // Renamed over or removed while we waited: look at the name again.
      ::close(fd);
      continue;
    }
    ::close(fd);
    std::this_thread::sleep_for(pause);
  }
  throw Error("the journal is held by another station", path);
}

void Journal::rewrite(const std::string& text) {
  if (fd_ < 0) throw Error("the journal is not held", path_);
  const int fd = write_locked(path_.string() + ".new", path_, text);
  ::close(fd_);
  fd_ = fd;
  text_ = text;
}

void Journal::finish() {
  if (fd_ < 0) return;
  std::error_code ec;
  fs::remove(path_, ec);
  ::close(fd_);
  fd_ = -1;
}

std::vector<Journal> orphan_journals(const fs::path& folder, const std::string& kind) {
  std::vector<Journal> out;
  const std::string head = upper(kind);
  std::vector<fs::path> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const fs::path p = e.path();
    const std::string name = upper(p.filename().string());
    const bool of_kind = name.rfind(head + "-", 0) == 0 || name.rfind(head + ".", 0) == 0;
    if (!of_kind) continue;
    if (name == head + ".JNL" || (name.rfind(head + "-", 0) == 0 && ends_with(name, ".JNL"))) {
      names.push_back(p);
    } else if (ends_with(name, ".JNL.NEW")) {
      // Never renamed into place, so its text was never the journal: gone once nobody holds it.
      const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
      if (fd >= 0) {
        if (take_lock(fd) && still_named(fd, p)) fs::remove(p, ec);
        ::close(fd);
      }
    }
  }
  std::sort(names.begin(), names.end());
  for (const fs::path& p : names) {
    const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    // Locked but renamed over or removed meanwhile: its owner went on with another file.
    if (!take_lock(fd) || !still_named(fd, p)) {
      ::close(fd);
      continue;
    }
    Journal j;
    j.path_ = p;
    j.fd_ = fd;
    j.text_ = read_all(fd);
    out.push_back(std::move(j));
  }
  return out;
}

std::vector<Journal> orphan_journals(Station& station, const std::string& kind) {
  return orphan_journals(station.paths().resolve("imsi"), kind);
}

bool journal_of_this_process(const fs::path& path) {
  return path.filename().string().find(this_process_tag()) != std::string::npos;
}

bool journal_held(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kOwnerByte;
  fl.l_len = 1;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

}  // namespace keld
