/*
 * Sends bytes to a printer device or plain file in one pass of check, open, write and close,
 * throwing keld::Error at the first step that fails.
 */
#include "reports/raw_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/error.h"

namespace keld::reports {

void write_raw_port(const std::string& device, std::string_view bytes) {
  if (device.empty()) {
    throw keld::Error("no printer port for text tickets is set (keld.ini, [print] raw_device)");
  }
  std::error_code ec;
  const bool exists = std::filesystem::exists(device, ec);
  // A missing device must not turn into a regular file under /dev.
  const bool may_create = !exists && device.rfind("/dev/", 0) != 0;
  if (!exists && !may_create) {
    throw keld::Error("printer port " + device + " does not exist");
  }
  const int fd =
      ::open(device.c_str(),
             O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | (may_create ? O_CREAT : 0), 0644);
  if (fd < 0) {
    throw keld::Error("cannot open the printer port " + device + ": " + std::strerror(errno));
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write cut short by a signal is tried again from the same place. A result of 0 counts as an
    // I/O error, or the loop could spin forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved first because close may overwrite it.
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      throw keld::Error("cannot write to the printer port " + device + ": " + std::strerror(err));
    }
    done += std::size_t(n);
  }
  // Some devices report a failed write only at close.
  if (::close(fd) != 0) {
    throw keld::Error("cannot write to the printer port " + device + ": " + std::strerror(errno));
  }
}

}  // namespace keld::reports
