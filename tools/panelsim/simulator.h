#pragma once
// The batch-panel simulator: the panel's end of the serial line. It prints every frame it
// receives, runs a script of panel messages and checks, and in auto mode produces each ordered
// load the way a panel reports it (B per batch, E, then N).
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plantlink/panel_frames.h"

class QSerialPort;

namespace panelsim {

// The simulator's side of the line.
class Line {
 public:
  virtual ~Line() = default;
  virtual void write(const std::string& bytes) = 0;  // throws std::runtime_error
  std::function<void(const std::string&)> on_bytes;
};

// A pseudo-terminal pair: we keep the master, the station opens the slave (path()). The slave
// stays open here too, so the master never reads an error while the station has it closed.
class PtyLine : public Line {
 public:
  PtyLine();  // throws std::runtime_error
  ~PtyLine() override;
  const std::string& path() const { return path_; }
  void write(const std::string& bytes) override;

 private:
  void readable();
  int master_ = -1, slave_ = -1;
  std::string path_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

// A real serial device.
class DeviceLine : public Line {
 public:
  DeviceLine(const QString& device, const keld::plantlink::PortSettings& s);  // throws
  ~DeviceLine() override;
  void write(const std::string& bytes) override;

 private:
  std::unique_ptr<QSerialPort> port_;
};

// One script command.
struct Command {
  enum class Kind { Send, Sleep, ExpectFrame, Quit };
  Kind kind = Kind::Quit;
  std::string bytes;                 // Send: the bytes; ExpectFrame: the description, "" = any
  std::chrono::milliseconds wait{};  // Sleep
  int line = 0;                      // where it came from, for messages
};
// Parses one script line; nullopt for blank lines and comments ("#..."). Throws
// std::runtime_error with the reason for a line it does not understand.
std::optional<Command> parse_command(const std::string& line, int number);
// "300ms", "2s", "150" (milliseconds). Throws std::runtime_error.
std::chrono::milliseconds parse_duration(const std::string& text);
// The bytes of a send: "\r", "\n", "\t", "\s" (blank), "\\", "\xNN" escapes.
std::string unescape(const std::string& text);

struct Options {
  bool auto_mode = false;
  keld::plantlink::PortSettings settings{};
  xbase::Decimal batch_m3 = xbase::Decimal::from_int(3);
  std::chrono::milliseconds batch_time{500};
  std::chrono::milliseconds expect_timeout{5000};
};

class Simulator {
 public:
  Simulator(Line& line, Options options, std::function<void(int)> finish);

  // Script lines as they come (stdin or a file); end_of_script() when there are no more.
  void add_script_line(const std::string& line);
  void end_of_script();

 private:
  void received(const std::string& bytes);
  void frame(const std::string& body);
  void run_next();
  void check_expect();
  void send(const std::string& bytes);
  void fail(const std::string& why);
  void produce(const keld::plantlink::DecodedGroup& head);
  void production_step();

  Line& line_;
  Options options_;
  std::function<void(int)> finish_;
  keld::plantlink::FrameScanner scanner_;
  int line_number_ = 0;
  std::deque<Command> commands_;
  std::optional<Command> current_;
  bool script_ended_ = false;
  bool finished_ = false;
  std::deque<std::string> unread_frames_;  // descriptions not yet taken by an expect
  QTimer step_timer_, expect_timer_, idle_timer_, auto_timer_;
  // Auto mode: the messages of the load being produced, in order.
  std::deque<std::string> production_;
};

}  // namespace panelsim
