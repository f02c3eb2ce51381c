#pragma once
// Another station, in a process of its own, that holds a row's record lock while the test's
// station acts, then changes the row and lets go. A station that judges the row before it takes
// the lock sees the row as it was; one that judges it under the lock waits and sees the change.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "xbase/table.h"

namespace keldtest {

class LockHolder {
 public:
  // Locks record `recno` of the table at `path`, returns once the lock is held; `hold` later
  // `change` runs on the row (the pointer on it) and the lock goes.
  LockHolder(const std::string& path, std::uint32_t recno,
             std::function<void(xbase::Table&)> change,
             std::chrono::milliseconds hold = std::chrono::milliseconds(300)) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      int code = 0;
      try {
        xbase::Session session;
        xbase::Table t = xbase::Table::open(session, path);
        xbase::Lock lock = t.lock_record(recno);
        const char c = 'L';
        if (::write(ready[1], &c, 1) != 1) ::_exit(3);
        std::this_thread::sleep_for(hold);
        t.go(recno);
        change(t);
      } catch (...) {
        code = 2;
      }
      ::_exit(code);
    }
    ::close(ready[1]);
    char c = 0;
    locked_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() { done(); }

  bool locked() const { return locked_; }
  // Waits for the other station; true when it changed the row as asked.
  bool done() {
    if (pid_ <= 0) return result_;
    int st = 0;
    const bool ok = ::waitpid(pid_, &st, 0) == pid_ && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    pid_ = 0;
    result_ = ok;
    return ok;
  }

 private:
  pid_t pid_ = 0;
  bool locked_ = false;
  bool result_ = false;
};

}  // namespace keldtest
