#pragma once
// The batch panel's serial link: unit 1's port, the receive loop that cuts the line into messages,
// the receivers of the status letters, the order frame sent to the panel and the key simulator.
//
// Messages are handled one at a time, in arrival order. One that arrives while another is being
// handled (a ticket issue can open the error dialog, whose event loop delivers the next message)
// or while a modal dialog holds the link waits in a queue and runs after it; nothing is dropped.
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/services.h"
#include "plantlink/panel_frames.h"
#include "xbase/decimal.h"

class QSerialPort;

namespace keld {
class Station;
struct LocalSettings;
}  // namespace keld

namespace keld::plantlink {

// Line event codes as the day log names them: 2 a receipt; codes from 1000 on are the port's
// errors (1000 + QSerialPort::SerialPortError).
constexpr int kEventReceive = 2;
constexpr int kEventErrorBase = 1000;

// A message ends when the line stays quiet this long.
constexpr int kMessageGapMs = 200;

// Bytes out, messages in.
class PanelPort {
 public:
  virtual ~PanelPort() = default;
  virtual bool is_open() const = 0;
  // Throws keld::Error when the bytes cannot be written (port closed, short write).
  virtual void write(std::string_view bytes) = 0;

  // Set by the link: one complete message, and the line's other events.
  std::function<void(std::string)> on_message;
  std::function<void(int code)> on_event;
};

// A real serial device or one side of a pseudo-terminal.
class SerialPanelPort : public PanelPort {
 public:
  // Opens the device (a path such as /dev/ttyS0 or /dev/pts/3). Throws keld::Error with the
  // reason when it cannot be opened or set.
  SerialPanelPort(const QString& device, const PortSettings& settings);
  ~SerialPanelPort() override;

  bool is_open() const override;
  void write(std::string_view bytes) override;
  const QString& device() const { return device_; }
  // Bytes of the message being collected (the line has not been quiet long enough yet).
  std::size_t collecting() const { return collected_.size(); }

 private:
  void on_ready_read();
  void on_quiet();

  QString device_;
  std::unique_ptr<QSerialPort> port_;
  QTimer quiet_;
  std::string collected_;
};

// What the letters do beyond the link itself; the ticket issue and the queues provide them.
struct PanelActions {
  std::function<void()> song_prt, song2_prt;  // issue the ticket of slot ip_pos / ip_pos2
  std::function<void()> up_data, up2_data;    // remove slot ip_pos / ip_pos2 from the queue
};

// A slot of the panel array whose volume cannot go into the order frame.
struct RefusedSlot {
  int slot = 0;
  long long code = 0;
  xbase::Decimal lube;
  std::string cno;  // CP949
};

class SerialLink {
 public:
  SerialLink(Station& station, PanelActions actions);
  ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // The start of unit 1's serial control: with com1_use "1" and at least one unit, opens the
  // device that the installation maps com1_port to, with the settings text of config.kel, unless
  // a port is open already. Throws keld::Error when it cannot.
  void start(const LocalSettings& settings);
  // Uses the given port as unit 1's line (the simulator, tests).
  void attach(std::unique_ptr<PanelPort> port);
  PanelPort* port() const { return port_.get(); }
  void close();
  // Unit 1's line as the clerk must know it: empty while its port is open or not in use, else
  // what is wrong in Korean (the device and the reason its start gave).
  QString line_problem() const;

  // A message received on unit 1's line: written to the day log, then handled in its turn.
  void message_arrived(std::string message);
  // Another event of unit 1's line: day log only.
  void line_event(int code);

  // The receivers of unit 1 and unit 2 for one message, handled at once.
  void bp_comm1(std::string_view message);
  void bp_comm2(std::string_view message);

  // Sends the selected unit's order frame. Returns true when a frame went out. Leaves the selected
  // unit's queue selected and on slot 1 when that unit is on line.
  bool data_send();
  // Fills the panel array of unit `panno` from slots 1 to 3 of the selected queue. Slots whose
  // volume does not fit the frame keep the zero group and are returned.
  std::vector<RefusedSlot> bpdata_put(int panno);

  // The link option group: on line or off line. Taking unit 1 off line while it is the selected
  // unit and its port is in use tells the panel with the link frame.
  void set_link(int unit, bool on_line);

  // The key simulator: keys "1" to "6" stand for panel messages (see bp_test_message).
  void bp_test(char key);

  // Holds the handling of messages (a modal dialog is open); they wait and run in arrival order
  // once the last hold is released.
  void hold();
  void release();
  class Hold {
   public:
    explicit Hold(SerialLink& l) : l_(l) { l_.hold(); }
    ~Hold() { l_.release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    SerialLink& l_;
  };
  // Messages waiting for their turn.
  std::size_t waiting() const { return queue_.size(); }

 private:
  struct Pending {
    int unit;
    std::string message;
  };
  void enqueue(int unit, std::string message);
  void pump();
  void send_frame(const std::string& bytes);
  void warn(const QString& text);
  void on_letter_n(int unit);
  // After the first batch's issue: a head left without its ticket because its schedule row is
  // gone goes to the day log with the load's data.
  void log_orphan_load(int unit);

  Station& station_;
  PanelActions actions_;
  bool orphan_logged_[2] = {false, false};  // the head of unit 1 / 2 is in the day log already
  std::unique_ptr<PanelPort> port_;
  QString start_failure_;
  std::deque<Pending> queue_;
  bool handling_ = false;
  int holds_ = 0;
  QObject context_;  // owner of the deferred runs after a hold ends
};

// The unit and message a simulator key stands for: 1 "B", 2 "A", 3 "C" to unit 1; 4 "B", 5 "E",
// 6 "N" to unit 2. Unit 0 for any other key.
struct TestMessage {
  int unit = 0;
  std::string message;
};
TestMessage bp_test_message(char key);

// The settings text of unit 1's serial control, from config.kel: speed, parity, data bits, stop
// bits joined by commas, each unchanged.
std::string com1_settings_text(const Station& station);

// Dialogs that hold the panel link while they are open, so a message waits for the clerk's answer.
class HoldingDialogs : public Dialogs {
 public:
  HoldingDialogs(Dialogs& inner, SerialLink& link) : inner_(inner), link_(link) {}
  bool yes_no(const QString& title, const QString& text, Icon icon = Icon::Question) override;
  void ok(const QString& title, const QString& text, Icon icon = Icon::Information) override;
  void form1(const QString& text) override;
  void ok_details(const QString& title, const QString& text, const QString& details,
                  Icon icon) override;

 private:
  Dialogs& inner_;
  SerialLink& link_;
};

}  // namespace keld::plantlink
