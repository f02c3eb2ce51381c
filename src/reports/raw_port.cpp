/*
 * Sends a block of bytes to a printer device or file in one call. The target is looked up, opened
 * for appending, written until nothing is left and closed, and a failure on the way becomes a
 * keld::Error.
 */
#include "reports/raw_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/error.h"
#include "core/error_text.h"

namespace keld::reports {

void write_raw_port(const std::string& device, std::string_view bytes) {
  if (device.empty()) {
    throw keld::Error(
        "텍스트 송장을 보낼 프린터 포트가 설정되지 않았습니다. keld.ini의 [print] raw_device= 에 "
        "포트를 적으십시오.");
  }
  // With an error_code given, a lookup that fails yields false instead of throwing, so it counts
  // as a missing device.
  std::error_code ec;
  const bool exists = std::filesystem::exists(device, ec);
  // A missing device must not turn into a regular file under /dev.
  const bool may_create = !exists && device.rfind("/dev/", 0) != 0;
  if (!exists && !may_create) {
    throw keld::Error("프린터 포트 " + device +
                      " 가 없습니다. keld.ini의 [print] raw_device= 를 확인하십시오.");
  }
  const int fd =
      ::open(device.c_str(),
             O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | (may_create ? O_CREAT : 0), 0644);
  if (fd < 0) {
    throw keld::Error("프린터 포트 " + device + " 를 열 수 없습니다: " + korean_reason(errno));
  }
  std::size_t done = 0;
  // write may take fewer bytes than asked: if 60 of 100 are taken, done becomes 60 and the next
  // call offers the last 40.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved before close can overwrite it. A return of 0 sets no errno, so EIO stands
      // in.
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      throw keld::Error("프린터 포트 " + device + " 에 쓸 수 없습니다: " + korean_reason(err));
    }
    done += std::size_t(n);
  }
  if (::close(fd) != 0) {
    throw keld::Error("프린터 포트 " + device + " 에 쓸 수 없습니다: " + korean_reason(errno));
  }
}

}  // namespace keld::reports
