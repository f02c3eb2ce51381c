#include "core/temp_files.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <regex>
#include <string>

#include "core/error.h"

namespace keld {
namespace fs = std::filesystem;
namespace {

bool process_runs(const std::string& digits) {
  // Nine digits at most also keep stol() within range.
  if (digits.size() > 9) return true;  // no process number of ours
  const long pid = std::stol(digits);
  if (pid <= 0) return true;  // not ours to judge
  // Signal 0 sends nothing and only tests for the process; EPERM means it exists but belongs to
  // another user.
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::string host_tag() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "host";
  std::string out;
  for (const char* p = name; *p && out.size() < 24; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // Other characters become '_' so that the tag fits the host pattern below: "pc-01" gives
    // "pc_01".
    out += std::isalnum(c) || c == '_' ? char(c) : '_';
  }
  return out.empty() ? "host" : out;
}

fs::path temp_beside(const fs::path& target) {
  return target.parent_path() /
         (target.filename().string() + ".new" + std::to_string(::getpid()) + "-" + host_tag());
}

void write_whole(const fs::path& target, const std::function<void(const fs::path&)>& write,
                 bool sync) {
  const fs::path temp = temp_beside(target);
  try {
    write(temp);
    // On disk before it takes the name, so a crash of the machine cannot leave an empty file
    // under it either.
    if (sync) {
      const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0) ::close(fd);
        throw Error("cannot write the file", target.string());
      }
      ::close(fd);
    }
    fs::rename(temp, target);
  } catch (...) {
    std::error_code ec;
    fs::remove(temp, ec);
    throw;
  }
}

int remove_stale_temps(const fs::path& plant) {
  static const std::regex with_host(R"(.+\.new([0-9]+)-([A-Za-z0-9_]+))");
  static const std::regex no_host(R"((.+\.new|~.+\.)([0-9]+))");
  const std::string host = host_tag();
  const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  int removed = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(plant, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Entries of the plant folder have depth 0, so files at depth 2 are still seen but folders
    // there are not entered.
    if (it.depth() >= 2) it.disable_recursion_pending();
    // Kept apart from ec, so trouble with one file doesn't end the walk.
    std::error_code e;
    if (!it->is_regular_file(e)) continue;
    const std::string name = it->path().filename().string();
    std::smatch m;
    bool stale = false;
    if (std::regex_match(name, m, with_host)) {
      stale = m[2] == host && !process_runs(m[1]);
    } else if (std::regex_match(name, m, no_host)) {
      const auto when = fs::last_write_time(it->path(), e);
      stale = !e && when < hour_ago && !process_runs(m[2]);
    }
    if (stale && fs::remove(it->path(), e)) ++removed;
  }
  return removed;
}

}  // namespace keld
