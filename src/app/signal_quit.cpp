/*
 * Turns SIGTERM and SIGHUP into an ordinary callback on the Qt event loop. The handler writes one
 * byte into a socket pair, a notifier on the other end wakes the loop, and the object then calls
 * its quit function. The descriptors and the previous handlers are process-wide, so one object may
 * exist at a time.
 */
#include "app/signal_quit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <stdexcept>

namespace keld {
namespace {

// A signal handler may do almost nothing: it writes the signal's number into a socket that the
// event loop watches.
int g_fds[2] = {-1, -1};
struct sigaction g_old_term {
}, g_old_hup{};

void on_posix_signal(int signo) {
  // write may change errno, and the interrupted code may be about to read its own value.
  const int saved = errno;
  const char b = char(signo);
  [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &b, 1);
  errno = saved;
}

}  // namespace

QuitOnSignals::QuitOnSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
  if (g_fds[0] >= 0) throw std::logic_error("one QuitOnSignals at a time");
  // Non-blocking ends keep the handler from hanging on a full buffer and let the draining loop
  // stop once the socket is empty.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
    throw std::runtime_error("no socket pair for the quit signals");
  }
  notifier_ = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { on_signal(); });
  struct sigaction sa {};
  sa.sa_handler = on_posix_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, &g_old_term);
  ::sigaction(SIGHUP, &sa, &g_old_hup);
}

QuitOnSignals::~QuitOnSignals() {
  ::sigaction(SIGTERM, &g_old_term, nullptr);
  ::sigaction(SIGHUP, &g_old_hup, nullptr);
  delete notifier_;
  ::close(g_fds[0]);
  ::close(g_fds[1]);
  g_fds[0] = g_fds[1] = -1;
}

void QuitOnSignals::on_signal() {
  char buf[16];
  // Signals that arrived close together are drained at once and lead to one quit call.
  while (::read(g_fds[1], buf, sizeof buf) > 0) {
  }
  if (quit_) quit_();
}

}  // namespace keld
