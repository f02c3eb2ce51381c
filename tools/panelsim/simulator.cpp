/*
 * Plays the panel on a serial device or pseudo-terminal, driven by a script and, in auto mode, by
 * the orders it receives. A Line passes arriving bytes through on_bytes to the Simulator, whose
 * scanner cuts them into frames; their descriptions are printed and queued for an expect to take.
 * Script lines become queued commands: a send goes out at once, while a sleep or an expect stays
 * in current_ until a timer or a frame lets run_next() go on. Timers and notifiers run on one Qt
 * event loop, so the shared queues need no locks. The run's result goes through finish_: 0 for
 * success, 1 for a failed check or write, 2 for a bad script line.
 */
#include "simulator.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <QSerialPort>
#include <cstdio>
#include <stdexcept>

#include "xbase/text.h"

namespace panelsim {

namespace pl = keld::plantlink;

namespace {

void say(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Reads errno, so it has to be called right after the call that failed.
std::runtime_error sys_error(const std::string& what) {
  return std::runtime_error(what + ": " + ::strerror(errno));
}

}  // namespace

// --- lines

PtyLine::PtyLine() {
  // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) throw sys_error("posix_openpt");
  // The slave cannot be opened until both calls have succeeded.
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw sys_error("grantpt/unlockpt");
  const char* name = ::ptsname(master_);
  if (name == nullptr) throw sys_error("ptsname");
  path_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY);
  if (slave_ < 0) throw sys_error("open " + path_);
  // Raw: no echo, no line editing, no CR/LF translation, every byte as it is.
  termios t{};
  if (::tcgetattr(slave_, &t) != 0) throw sys_error("tcgetattr");
  ::cfmakeraw(&t);
  if (::tcsetattr(slave_, TCSANOW, &t) != 0) throw sys_error("tcsetattr");
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readable(); });
}

PtyLine::~PtyLine() {
  // The notifier goes first, so it never watches a descriptor that is already closed.
  notifier_.reset();
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

// Drains the master and passes on all that was waiting as one piece. The master is non-blocking,
// so the last read returns EAGAIN instead of stalling the event loop.
void PtyLine::readable() {
  std::string got;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      got.append(buf, std::size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN: all read for now
  }
  if (!got.empty() && on_bytes) on_bytes(got);
}

// Returns only when all bytes are taken. A short write advances done; a full buffer waits up to
// 100 ms for room and then tries again.
void PtyLine::write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += std::size_t(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      throw sys_error("write " + path_);
    }
  }
}

DeviceLine::DeviceLine(const QString& device, const pl::PortSettings& s)
    : port_(std::make_unique<QSerialPort>()) {
  port_->setPortName(device);
  if (!port_->open(QIODevice::ReadWrite)) {
    throw std::runtime_error("open " + device.toStdString() + ": " +
                             port_->errorString().toStdString());
  }
  // In the same order as letters below: 'E' is at position 1, which gives EvenParity. The position
  // is used directly as the index, so s.parity must be one of those five letters.
  static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::EvenParity,
                                                 QSerialPort::OddParity, QSerialPort::MarkParity,
                                                 QSerialPort::SpaceParity};
  const std::string letters = "NEOMS";
  port_->setBaudRate(s.baud);
  // The enum's values are the bit counts themselves, so 8 converts to Data8.
  port_->setDataBits(QSerialPort::DataBits(s.data_bits));
  port_->setParity(parities[letters.find(s.parity)]);
  port_->setStopBits(s.stop_bits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
  port_->setFlowControl(QSerialPort::NoFlowControl);
  QObject::connect(port_.get(), &QSerialPort::readyRead, [this] {
    const QByteArray got = port_->readAll();
    if (!got.isEmpty() && on_bytes) on_bytes(got.toStdString());
  });
}

DeviceLine::~DeviceLine() { port_->close(); }

// QSerialPort only buffers the bytes here; the wait gives them up to a second to go out before the
// next command runs.
void DeviceLine::write(const std::string& bytes) {
  if (port_->write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
    throw std::runtime_error("write: " + port_->errorString().toStdString());
  }
  port_->waitForBytesWritten(1000);
}

// --- script

std::chrono::milliseconds parse_duration(const std::string& text) {
  std::string digits = text;
  long scale = 1;
  // "ms" has to be tested before "s", since "300ms" ends with both; the other way round would
  // leave "300m". "2s" gives digits "2" and scale 1000, so 2000 ms.
  if (text.size() > 2 && text.ends_with("ms")) {
    digits = text.substr(0, text.size() - 2);
  } else if (text.size() > 1 && text.ends_with("s")) {
    digits = text.substr(0, text.size() - 1);
    scale = 1000;
  }
  // Also refuses empty text, signs and fractions. Nine digits at most keep the product, up to
  // 999999999000, within a 64-bit long.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
      digits.size() > 9) {
    throw std::runtime_error("not a duration: \"" + text + "\" (300ms, 2s)");
  }
  return std::chrono::milliseconds(std::stol(digits) * scale);
}

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and stands for itself.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char c = text[++i];
    switch (c) {
      case 'r':
        out.push_back('\r');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 's':
        // parse_command() trims the line, so a blank at the end of a send has to be written as \s.
        out.push_back(' ');
        break;
      case '\\':
        out.push_back('\\');
        break;
      // For "\x0D" i stands on the x, hex is "0D" and the byte 13; i += 2 then moves to the last
      // digit, and the loop steps past it. With fewer than two characters left, hex comes out
      // short and is refused.
      case 'x': {
        const std::string hex = text.substr(i + 1, 2);
        if (hex.size() != 2 ||
            hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
          throw std::runtime_error("bad escape \\x" + hex);
        }
        out.push_back(char(std::stoi(hex, nullptr, 16)));
        i += 2;
        break;
      }
      default:
        throw std::runtime_error(std::string("bad escape \\") + c);
    }
  }
  return out;
}

std::optional<Command> parse_command(const std::string& raw, int number) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  const std::string t = xbase::trim(line);
  if (t.empty() || t[0] == '#') return std::nullopt;
  // Without a blank, sp is npos and the whole text is the word. "expect frame ABC" gives the word
  // "expect" and the rest "frame ABC", of which "ABC" is the description to compare.
  const std::size_t sp = t.find(' ');
  const std::string word = t.substr(0, sp);
  const std::string rest = sp == std::string::npos ? "" : xbase::ltrim(t.substr(sp + 1));
  Command c;
  c.line = number;
  if (word == "send") {
    if (rest.empty()) throw std::runtime_error("send: nothing to send");
    c.kind = Command::Kind::Send;
    c.bytes = unescape(rest);
  } else if (word == "sleep") {
    c.kind = Command::Kind::Sleep;
    c.wait = parse_duration(rest);
  } else if (word == "expect") {
    const std::size_t sp2 = rest.find(' ');
    if (rest.substr(0, sp2) != "frame") throw std::runtime_error("expect: only \"expect frame\"");
    c.kind = Command::Kind::ExpectFrame;
    c.bytes = sp2 == std::string::npos ? "" : xbase::trim(rest.substr(sp2 + 1));
  } else if (word == "quit") {
    c.kind = Command::Kind::Quit;
  } else {
    throw std::runtime_error("unknown command \"" + word + "\"");
  }
  return c;
}

// --- the simulator

Simulator::Simulator(Line& line, Options options, std::function<void(int)> finish)
    : line_(line), options_(std::move(options)) {
  // Once the run's result is known nothing else happens.
  finish_ = [this, f = std::move(finish)](int code) {
    // The first result stands: a finish_(0) that follows a failure changes nothing.
    if (finished_) return;
    finished_ = true;
    step_timer_.stop();
    expect_timer_.stop();
    auto_timer_.stop();
    f(code);
  };
  // The line and the timers call back through this pointer, so the object must stay where it is,
  // and the line must deliver no bytes after it is gone.
  line_.on_bytes = [this](const std::string& b) { received(b); };
  step_timer_.setSingleShot(true);
  expect_timer_.setSingleShot(true);
  auto_timer_.setSingleShot(true);
  idle_timer_.setSingleShot(true);
  idle_timer_.setInterval(200);
  // The sleep is over; run_next() does nothing while current_ is set, so it is cleared first.
  QObject::connect(&step_timer_, &QTimer::timeout, [this] {
    current_.reset();
    run_next();
  });
  QObject::connect(&expect_timer_, &QTimer::timeout, [this] {
    fail("line " + std::to_string(current_->line) + ": no frame within " +
         std::to_string(options_.expect_timeout.count()) + "ms" +
         (current_->bytes.empty() ? "" : " (expected: " + current_->bytes + ")"));
  });
  QObject::connect(&idle_timer_, &QTimer::timeout, [this] {
    if (auto stray = scanner_.flush_stray()) say("stray " + pl::escape_controls(stray->bytes));
  });
  QObject::connect(&auto_timer_, &QTimer::timeout, [this] { production_step(); });
}

void Simulator::add_script_line(const std::string& line) {
  if (finished_) return;
  // Blank lines and comments count too, so the numbers in messages match the script file.
  ++line_number_;
  try {
    if (auto c = parse_command(line, line_number_)) commands_.push_back(*c);
  } catch (const std::exception& e) {
    say("error line " + std::to_string(line_number_) + ": " + e.what());
    finish_(2);
    return;
  }
  if (!current_) run_next();
}

// A sleep or an expect may still be waiting; the run then ends later, when run_next() finds the
// queue empty.
void Simulator::end_of_script() {
  script_ended_ = true;
  if (!current_) run_next();
}

// Runs commands until one has to wait or the queue is empty. It is entered again when a line is
// added, a sleep ends or an expect is met.
void Simulator::run_next() {
  if (finished_) return;
  while (!current_ && !commands_.empty()) {
    Command c = commands_.front();
    commands_.pop_front();
    switch (c.kind) {
      case Command::Kind::Send:
        // If the write fails, fail() empties commands_, which also ends this loop.
        send(c.bytes);
        break;
      case Command::Kind::Sleep:
        current_ = c;
        step_timer_.start(c.wait);
        return;
      case Command::Kind::ExpectFrame:
        current_ = c;
        // A frame that arrived before this command is still queued and can meet it at once.
        check_expect();
        if (current_) expect_timer_.start(options_.expect_timeout);
        return;
      case Command::Kind::Quit:
        finish_(0);
        return;
    }
  }
  // The script is done; in auto mode the panel goes on producing until it is stopped.
  if (!current_ && commands_.empty() && script_ended_ && !options_.auto_mode) finish_(0);
}

// Called when an expect starts and when a frame arrives, whichever comes second. It takes the
// oldest unread frame, and a mismatch fails the run without looking at later ones.
void Simulator::check_expect() {
  if (!current_ || current_->kind != Command::Kind::ExpectFrame || unread_frames_.empty()) return;
  const std::string got = unread_frames_.front();
  unread_frames_.pop_front();
  if (!current_->bytes.empty() && got != current_->bytes) {
    fail("line " + std::to_string(current_->line) + ": expected \"" + current_->bytes +
         "\", got \"" + got + "\"");
    return;
  }
  say("ok " + got);
  expect_timer_.stop();
  current_.reset();
  run_next();
}

void Simulator::fail(const std::string& why) {
  say("FAIL " + why);
  current_.reset();
  commands_.clear();
  finish_(1);
}

void Simulator::send(const std::string& bytes) {
  if (finished_) return;
  try {
    line_.write(bytes);
  } catch (const std::exception& e) {
    fail(e.what());
    return;
  }
  say("sent " + pl::escape_controls(bytes));
}

void Simulator::received(const std::string& bytes) {
  for (const auto& item : scanner_.feed(bytes)) {
    if (item.frame) {
      frame(item.bytes);
    } else {
      say("stray " + pl::escape_controls(item.bytes));
    }
  }
  // Each arrival restarts the 200 ms, so stray bytes are flushed only after the line has been
  // quiet that long.
  idle_timer_.start();
}

void Simulator::frame(const std::string& body) {
  const pl::DecodedFrame f = pl::decode_frame(body);
  const std::string d = f.describe();
  say("frame " + d);
  unread_frames_.push_back(d);
  // Nobody may ever expect them (auto mode): keep the recent ones only.
  if (unread_frames_.size() > 1000) unread_frames_.pop_front();
  check_expect();
  // Only the first load of an order is made. An order that arrives while messages are still
  // waiting in production_ is not kept for later.
  if (options_.auto_mode && f.kind == pl::DecodedFrame::Kind::Order && production_.empty()) {
    produce(f.loads[0]);
  }
}

void Simulator::produce(const pl::DecodedGroup& head) {
  const auto m3 = head.m3();
  if (head.zero() || !m3 || *m3 <= xbase::Decimal()) return;  // nothing to make: wait
  // Whole batches of at most batch_m3 each.
  int batches = 1;
  // With a batch size of zero or less the loop would never reach m3, so one batch is made. For 7.5
  // m3 in batches of 3, made goes 3, 6, 9 and batches ends at 3; exactly 6 m3 gives 2.
  if (options_.batch_m3 > xbase::Decimal()) {
    xbase::Decimal made = options_.batch_m3;
    while (made < *m3) {
      made += options_.batch_m3;
      ++batches;
    }
  }
  say("produce " + head.describe() + " in " + std::to_string(batches) + " batches");
  for (int i = 0; i < batches; ++i) production_.push_back("B");
  production_.push_back("E");
  production_.push_back("N");
  // The first B goes out at once. Three batches make five messages, so at 500 ms apart N follows
  // after 2 s.
  production_step();
}

void Simulator::production_step() {
  if (production_.empty()) return;
  const std::string message = production_.front();
  // Taking N off leaves production_ empty, which is what lets frame() accept the next order.
  production_.pop_front();
  send(message);
  // The last message (N) ends the load; the next one starts with the station's next frame.
  if (!production_.empty()) auto_timer_.start(options_.batch_time);
}

}  // namespace panelsim
