/*
 * Turns the bytes a batching panel sends into messages and lets them drive ticket issue and queue
 * movement for two units. The port gathers bytes until the line falls quiet; SerialLink logs the
 * message, puts it in a queue and handles one at a time, so a dialog opened by a handler cannot
 * start a second one inside it. In a message the letter B starts a batch, E ends it, and N
 * finishes the load, moves the queue on and triggers the next order frame. Only unit 1 has its
 * frame sent over the port. The ticket and queue work itself comes in through the PanelActions
 * hooks.
 */
#include "plantlink/serial_link.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <utility>

#include "core/areas.h"
#include "core/day_log.h"
#include "core/error.h"
#include "core/local_settings.h"
#include "core/station.h"
#include "data/layouts.h"
#include "plantlink/queues.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::plantlink {

namespace {

// A panel that never pauses would make one endless message; past this size the collected bytes
// are handed on as a message of their own.
constexpr std::size_t kMaxMessageBytes = 64 * 1024;

QString shown(std::string_view bytes) {
  return QString::fromStdString(xbase::utf8(escape_controls(bytes)));
}

// An overflowed volume has no digits to print, and it can turn up in the very warnings that report
// a refused volume.
QString m3_text(const xbase::Decimal& d) {
  return d.is_overflow() ? QStringLiteral("***") : QString::fromStdString(d.to_string(2));
}

// Clears a busy flag however the handling ends.
class BusyFlag {
 public:
  // Copying is forbidden because the first copy to be destroyed would clear the flag while the
  // handling still runs.
  explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyFlag() { flag_ = false; }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

 private:
  bool& flag_;
};

// A copy of what the handlers need from slot 1. The defaults stand for an empty queue, so code 0
// means that there is no load.
struct HeadSlot {
  long long code = 0;
  bool printed = false;
  xbase::Decimal lube;
  std::string cno, saho;
};

// Slot 1 of a unit's queue as stored now; the queue's record pointer is put back.
HeadSlot read_head(Station& station, int unit) {
  xbase::Table& q = station.areas.at(unit);
  const std::uint32_t saved = q.recno();
  q.go(1);
  HeadSlot h;
  if (!q.eof()) {
    h.code = q.integer("CODE");
    h.lube = q.num("LUBE");
    h.cno = q.trimmed("CNO");
    h.saho = q.trimmed("SAHO");
    // The printed mark is taken from the queue record when the table has the field; otherwise from
    // the flags in memory, where index 0 is slot 1.
    const std::string field = data::ch_ip_printed_field(unit);
    if (q.has_field(field)) {
      h.printed = q.logical(field);
    } else {
      const auto& u = station.state.unit_state;
      h.printed = unit == 1 ? u.sj1_prt[0] : u.sj2_prt[0];
    }
  }
  if (saved != 1) q.go(saved);
  return h;
}

// An unset hook raises an error that names it, instead of the anonymous bad_function_call that
// std::function would throw.
void call(const std::function<void()>& hook, const char* name) {
  if (!hook) throw keld::Error(std::string(name) + " is not connected", "serial link");
  hook();
}

// Any other letter, N included, means no parity.
QSerialPort::Parity parity_of(char p) {
  switch (p) {
    case 'E':
      return QSerialPort::EvenParity;
    case 'O':
      return QSerialPort::OddParity;
    case 'M':
      return QSerialPort::MarkParity;
    case 'S':
      return QSerialPort::SpaceParity;
    default:
      return QSerialPort::NoParity;
  }
}

}  // namespace

// --- the port

SerialPanelPort::SerialPanelPort(const QString& device, const PortSettings& s)
    : device_(device), port_(std::make_unique<QSerialPort>()) {
  port_->setPortName(device);
  // Builds the error for each step of the opening and closes the port on the way, so a port that
  // refuses one setting is not left open. The reason is read before close(), which resets the
  // error string.
  auto fail = [&](const QString& what) {
    QString reason = port_->errorString();
    // The IT person reads the cause in Korean; the driver's own words stay beside it.
    switch (port_->error()) {
      case QSerialPort::DeviceNotFoundError:
        reason = "장치가 없습니다 (" + reason + ")";
        break;
      case QSerialPort::PermissionError:
        reason = "다른 프로그램이 쓰고 있거나 이 사용자에게 권한이 없습니다 (" + reason + ")";
        break;
      case QSerialPort::OpenError:
        reason = "이미 열려 있습니다 (" + reason + ")";
        break;
      default:
        break;
    }
    port_->close();
    return keld::Error(
        ("1호기 통신 포트 " + device + " " + what + " 실패: " + reason).toStdString(),
        "serial port");
  };
  if (!port_->open(QIODevice::ReadWrite)) throw fail("열기");
  // Modem lines are left alone: a pseudo-terminal has none and refuses them.
  if (!port_->setBaudRate(s.baud)) throw fail("속도 설정");
  if (!port_->setDataBits(QSerialPort::DataBits(s.data_bits))) throw fail("데이터 비트 설정");
  if (!port_->setParity(parity_of(s.parity))) throw fail("패리티 설정");
  if (!port_->setStopBits(s.stop_bits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop)) {
    throw fail("정지 비트 설정");
  }
  if (!port_->setFlowControl(QSerialPort::NoFlowControl)) throw fail("흐름 제어 설정");
  // Errors left from the set-up are wiped before the handlers below are connected.
  port_->clearError();

  // Each read restarts this single-shot timer, so it fires only when no byte has come for
  // kMessageGapMs, and that pause is what ends a message.
  quiet_.setSingleShot(true);
  // A coarse timer may fire up to 5% early and cut a message the panel is still sending.
  quiet_.setTimerType(Qt::PreciseTimer);
  quiet_.setInterval(kMessageGapMs);
  QObject::connect(port_.get(), &QSerialPort::readyRead, &quiet_, [this] { on_ready_read(); });
  QObject::connect(&quiet_, &QTimer::timeout, &quiet_, [this] { on_quiet(); });
  QObject::connect(port_.get(), &QSerialPort::errorOccurred, &quiet_,
                   [this](QSerialPort::SerialPortError e) {
                     if (e == QSerialPort::NoError) return;
                     if (on_event) on_event(kEventErrorBase + int(e));
                     // A device that went away keeps failing; once is enough.
                     if (e == QSerialPort::ResourceError && port_->isOpen()) {
                       // Bytes received before the loss are still handed on as a message. After
                       // the close isOpen() is false, so a repeated error does not come through
                       // here again.
                       on_quiet();
                       port_->close();
                     }
                   });
}

// The timer and the signals call into this object, so both are cut off before the port is closed
// and the members go.
SerialPanelPort::~SerialPanelPort() {
  quiet_.stop();
  QObject::disconnect(port_.get(), nullptr, &quiet_, nullptr);
  port_->close();
}

bool SerialPanelPort::is_open() const { return port_->isOpen(); }

void SerialPanelPort::write(std::string_view bytes) {
  if (!port_->isOpen()) {
    throw keld::Error(("1호기 통신 포트 " + device_ + " 가 닫혀 있습니다").toStdString(),
                      "serial port");
  }
  // A write that takes fewer bytes than asked counts as a failure, since the panel would get a
  // broken frame. The flush then pushes the bytes towards the driver without waiting for the event
  // loop.
  const qint64 n = port_->write(bytes.data(), qint64(bytes.size()));
  if (n != qint64(bytes.size())) {
    throw keld::Error(
        ("1호기 통신 포트 " + device_ + " 전송 실패: " + port_->errorString()).toStdString(),
        "serial port");
  }
  port_->flush();
}

void SerialPanelPort::on_ready_read() {
  const QByteArray got = port_->readAll();
  if (got.isEmpty()) return;
  collected_.append(got.constData(), std::size_t(got.size()));
  // At 65536 bytes the message is handed on at once and the timer stopped; the next bytes begin a
  // new message.
  if (collected_.size() >= kMaxMessageBytes) {
    on_quiet();
    return;
  }
  quiet_.start();  // the message goes on while bytes keep coming
}

// Reached from the timer, from a full buffer and from a lost device, so it must cope with an empty
// buffer. The buffer is emptied before the callback runs, so bytes that arrive during the handling
// start a message of their own.
void SerialPanelPort::on_quiet() {
  quiet_.stop();
  if (collected_.empty()) return;
  std::string message = std::exchange(collected_, {});
  if (on_message) on_message(std::move(message));
}

// --- the link

SerialLink::SerialLink(Station& station, PanelActions actions)
    : station_(station), actions_(std::move(actions)) {}

SerialLink::~SerialLink() = default;

// The order is speed, parity, data bits, stop bits, for example "9600,N,8,1", which is the form
// start passes to parse_port_settings.
std::string com1_settings_text(const Station& station) {
  const auto& c = station.state.station_config;
  return c.com1_speed + "," + c.com1_chk + "," + c.COM1_DATA + "," + c.com1_stop;
}

void SerialLink::start(const LocalSettings& settings) {
  const auto& c = station_.state.station_config;
  if (c.com1_use != "1") return;
  const std::string text = com1_settings_text(station_);
  const long long port_number = xbase::val(c.com1_port).to_int();
  // Without a panel, or with a port already attached, there is nothing to open. A second call
  // therefore leaves a running line undisturbed.
  if (xbase::val(c.BPan) < xbase::Decimal::from_int(1) || port_) return;
  start_failure_.clear();
  try {
    if (port_number < 1) {
      throw keld::Error("1호기 통신 포트 번호가 없습니다 (config.kel \"" + c.com1_port + "\")",
                        "serial port");
    }
    const PortSettings ps = parse_port_settings(text);
    attach(std::make_unique<SerialPanelPort>(settings.serial_device(int(port_number)), ps));
  } catch (const std::exception& e) {
    // The reason is kept for line_problem, which can show it long after the exception has been
    // dealt with by the caller.
    start_failure_ = QString::fromUtf8(e.what());
    throw;
  }
}

// An empty text means no problem, and that includes a plant that does not use the line. The reason
// of a failed start goes before the general message because it says more.
QString SerialLink::line_problem() const {
  const auto& c = station_.state.station_config;
  if (c.com1_use != "1" || xbase::val(c.BPan) < xbase::Decimal::from_int(1)) return {};
  if (port_ && port_->is_open()) return {};
  if (!start_failure_.isEmpty()) return start_failure_;
  return QString::fromUtf8("1호기 통신 포트가 열려 있지 않습니다");
}

void SerialLink::attach(std::unique_ptr<PanelPort> port) {
  port_ = std::move(port);
  if (!port_) return;
  // The callbacks hold this link's address; the link owns the port, so the port does not outlive
  // it.
  port_->on_message = [this](std::string m) { message_arrived(std::move(m)); };
  port_->on_event = [this](int code) { line_event(code); };
}

void SerialLink::close() { port_.reset(); }

// The latest message is stored even when the line is switched off in the configuration, but only a
// line in use has it logged and handled.
void SerialLink::message_arrived(std::string message) {
  station_.state.unit_state.com_data = message;
  if (station_.state.station_config.com1_use != "1") return;
  editlog(station_, "event 2 receive : " + message + " -> ");
  enqueue(1, std::move(message));
}

// Line events are only logged; they neither touch the message queue nor stop the handling.
void SerialLink::line_event(int code) {
  if (code == kEventReceive) return;
  if (code >= 1 && code <= 9) {
    editlog(station_, "event 1(send) greater than 9 : " + count_char(code) + " ->// ");
  } else {
    editlog(station_, "event ?? : " + xbase::str(static_cast<long long>(code), 10) + " -> ..");
  }
}

// Messages from the port and from the test keys both enter here, so they are handled in order of
// arrival.
void SerialLink::enqueue(int unit, std::string message) {
  queue_.push_back({unit, std::move(message)});
  pump();
}

void SerialLink::pump() {
  // A handler may open a dialog whose event loop delivers more bytes. That inner call returns
  // here, and the outer loop takes the new message when its handler is done.
  if (handling_ || holds_ > 0) return;
  handling_ = true;
  try {
    while (!queue_.empty() && holds_ == 0) {
      // Taken off the queue before it is handled, so messages added meanwhile cannot disturb it
      // and an error does not bring it back.
      Pending p = std::move(queue_.front());
      queue_.pop_front();
      if (p.unit == 1) {
        station_.step("bp_comm1", [&] { bp_comm1(p.message); });
      } else {
        station_.step("bp_comm2", [&] { bp_comm2(p.message); });
      }
    }
  } catch (const QuitNow&) {
    // The clerk chose to quit in the error dialog: the run ends, waiting messages with it.
    handling_ = false;
    queue_.clear();
    station_.state.quit_now = true;
    QCoreApplication::exit(0);
    return;
  }
  handling_ = false;
}

// A count and not a flag, because one dialog can open over another; messages wait until the last
// one is closed.
void SerialLink::hold() { ++holds_; }

void SerialLink::release() {
  if (holds_ > 0) --holds_;
  // After the dialog's caller has finished, not inside it.
  if (holds_ == 0 && !queue_.empty()) QTimer::singleShot(0, &context_, [this] { pump(); });
}

// Off line the message is still shown, but nothing is counted or issued. On line, each letter runs
// in the order it came, and a message that passes ends before any letter is looked at.
void SerialLink::bp_comm1(std::string_view message) {
  auto& u = station_.state.unit_state;
  StatusLine& status = station_.status();
  status.set_text8(shown(message_line(message)));
  if (u.BP1_ON == 0) return;

  BusyFlag busy(u.pbSangSan);
  // The hooks may select other work areas; the guard puts the clerk's selection back when the
  // message is done.
  xbase::SelectGuard selection(station_.areas);
  const StatusReading r = read_status(message);
  if (r.passes) {
    status.set_text8(shown(r.rest) + "   통신 자료 통과... ");
    return;
  }
  status.set_text8(shown(r.rest) + "   통신 자료 확인 ");
  for (char letter : r.events) {
    switch (letter) {
      case 'B':
        ++u.batch_count1;
        status.set_label27("1호기 " + QString::fromStdString(count_char(u.batch_count1)) +
                           "배치 계량중!");
        station_.step("bp_comm1 B", [&] {
          if (read_head(station_, 1).printed) return;  // later batches of the load only count
          u.ip_pos = 1;
          call(actions_.song_prt, "song_prt");
          // Comes after the issue attempt on purpose: a ticket that was issued has marked the head
          // as printed, and then nothing is logged.
          log_orphan_load(1);
        });
        break;
      case 'N':
        station_.step("bp_comm1 N", [&] { on_letter_n(1); });
        break;
      case 'E':
        // An E without a counted batch, for instance when the link came on line in the middle of
        // one, shows no completion text.
        if (u.batch_count1 > 0) {
          status.set_label27("1호기 " + QString::fromStdString(count_char(u.batch_count1)) +
                             " 배치 생산완료!");
        }
        break;
    }
  }
}

void SerialLink::bp_comm2(std::string_view message) {
  auto& u = station_.state.unit_state;
  StatusLine& status = station_.status();
  status.set_text8(shown(message));
  if (u.BP2_ON == 0) return;
  // A blank message holds no letters to act on, so the clerk is told that the panel sent something
  // odd.
  if (xbase::trim(message).empty()) {
    status.set_text8("2 호기 판넬에서 이상한 내용이 왔습니다.");
    return;
  }
  BusyFlag busy(u.pbSangSan2);
  xbase::SelectGuard selection(station_.areas);
  for (char letter : read_status_unit2(message)) {
    switch (letter) {
      case 'B':
        ++u.BATCH_COUNT2;
        status.set_text8("2호기 " + QString::fromStdString(count_char(u.BATCH_COUNT2)) +
                         "배치 계량중!");
        // As for unit 1, the first batch issues the ticket and later ones only raise the count,
        // because the head is then already printed.
        station_.step("bp_comm2 B", [&] {
          if (read_head(station_, 2).printed) return;
          u.ip_pos2 = 1;
          call(actions_.song2_prt, "song2_prt");
          log_orphan_load(2);
        });
        break;
      case 'N':
        station_.step("bp_comm2 N", [&] { on_letter_n(2); });
        break;
      case 'E':
        if (u.BATCH_COUNT2 > 0) {
          status.set_text8("2호기 " + QString::fromStdString(count_char(u.BATCH_COUNT2)) +
                           " 배치 생산완료!");
        }
        break;
    }
  }
}

void SerialLink::log_orphan_load(int unit) {
  const HeadSlot head = read_head(station_, unit);
  bool& logged = orphan_logged_[unit - 1];
  if (logged || head.code == 0 || head.printed || station_.areas.find(area::kSchedule) == nullptr) {
    return;
  }
  xbase::Lock held;
  // A result other than 0 means that the order still has a live schedule row, so the missing
  // ticket has another cause and this entry would be false.
  if (lock_live_schedule_row(station_, head.code, held) != 0) return;
  // The panel weighs a load whose order is gone from the schedule: the message line says it
  // failed, and the day log keeps what the load was, so the plant can write its ticket by hand.
  editlog(station_, xbase::cp949(QString(QString::number(unit) +
                                         "호기 1번 송장 발행실패! 예정 "
                                         "없음: 예정번호 " +
                                         QString::number(head.code) + ", 차량 " +
                                         QString::fromStdString(xbase::utf8(head.cno)) + ", " +
                                         m3_text(head.lube) + "㎥ (" +
                                         QString::fromStdString(xbase::utf8(head.saho)) + ")")
                                     .toStdString()));
  logged = true;  // once for the load, not again for each of its batches
}

// Order matters here: the counters are reset, the head is checked for a missing ticket, the hook
// moves the queue, and only then is the head read again for the next order.
void SerialLink::on_letter_n(int unit) {
  auto& u = station_.state.unit_state;
  // The next load may be logged again if its order is missing too.
  orphan_logged_[unit - 1] = false;
  const QString name = unit == 1 ? "1호기" : "2호기";
  if (unit == 1) {
    u.batch_count1 = 0;
    station_.status().set_label27("1호기 다음차 생산가능!");
    u.ip_pos = 1;
  } else {
    u.BATCH_COUNT2 = 0;
    station_.status().set_text8("2호기 다음차 생산가능!");
    u.ip_pos2 = 1;
  }
  // The panel has finished a load whose ticket was never issued (off line at its first batch,
  // or the issue failed): the queue still moves on, but the clerk must know which load left.
  const HeadSlot head = read_head(station_, unit);
  if (head.code != 0 && !head.printed) {
    warn(name + " 송장 없이 출차! 예정번호 " + QString::number(head.code) + ", 차량 " +
         QString::fromStdString(xbase::utf8(head.cno)) + ", " + m3_text(head.lube) + "㎥ (" +
         QString::fromStdString(xbase::utf8(head.saho)) + ") 확인요.");
  }
  call(unit == 1 ? actions_.up_data : actions_.up2_data, unit == 1 ? "up_data" : "up2_data");
  // This is the new head, after the queue has moved. An empty queue gives volume 0, and then no
  // order is sent.
  if (read_head(station_, unit).lube > xbase::Decimal()) {
    // The letter is this unit's event: its panel gets its next order whatever unit the clerk is
    // working on, and the clerk's selection stays.
    const int selected = selected_unit(u);
    select_unit(u, unit);
    // The destructor gives the selection back even when data_send throws, as it does when the port
    // is closed.
    struct Back {
      UnitState& u;
      int unit;
      ~Back() { select_unit(u, unit); }
    } back{u, selected};
    data_send();
  }
}

// Works on the selected unit. True means that a unit 1 frame was handed to the port; for unit 2
// only the group rows in memory are filled and the result is false.
bool SerialLink::data_send() {
  auto& u = station_.state.unit_state;
  int panno = 1;
  if (u.BP1_SELE == 1) {
    if (u.BP1_ON == 0) return false;
    station_.areas.select(1);
  } else {
    if (u.BP2_ON == 0) return false;
    station_.areas.select(2);
    panno = 2;
  }
  // bpdata_put reads the current work area, so the unit's queue must have been selected above. It
  // leaves the record pointer on the last slot it looked at, hence the go(1) after it.
  const std::vector<RefusedSlot> refused = bpdata_put(panno);
  station_.areas.current().go(1);
  if (!(u.BP1_ON == 1 && u.BP1_SELE == 1)) return false;

  if (!refused.empty()) {
    // A volume that does not fit its field would reach the panel as another volume: refuse the
    // whole frame, so the panel keeps the last good order.
    QString which;
    for (const RefusedSlot& r : refused) {
      if (!which.isEmpty()) which += ", ";
      which += QString::number(r.slot) + "번 (예정번호 " + QString::number(r.code) + ", 차량 " +
               QString::fromStdString(xbase::utf8(r.cno)) + ") " + m3_text(r.lube) + "㎥";
    }
    warn("1호기 자료 전송 안함! 보낼 수 없는 물량: " + which + " (0.00~" +
         m3_text(max_frame_volume()) + "㎥)");
    return false;
  }
  const auto& rows = u.bpdata1;
  // Element 7 of each row holds the slot's finished group, and an empty slot contributes its zero
  // group, so the frame always has three groups.
  send_frame(order_frame({rows[0][7], rows[1][7], rows[2][7]}));
  station_.status().set_label27("1호기 자료 전송 성공!");
  return true;
}

std::vector<RefusedSlot> SerialLink::bpdata_put(int panno) {
  auto& u = station_.state.unit_state;
  // Both units' rows are cleared, not only those about to be filled, so no order of an earlier
  // call survives in either. The zero group stays wherever a slot is empty or refused.
  for (auto* a : {&u.bpdata1, &u.bpdata2}) {
    for (auto& row : *a) {
      row = {};
      row[7] = zero_group();
    }
  }
  auto& rows = panno == 2 ? u.bpdata2 : u.bpdata1;
  std::vector<RefusedSlot> refused;
  xbase::Table& q = station_.areas.current();
  for (int slot = 1; slot <= kFrameSlots; ++slot) {
    q.go(std::uint32_t(slot));
    if (q.eof()) break;
    const long long code = q.integer("CODE");
    if (code == 0) continue;
    const SlotOrder order{q.text("BCODE"), q.num("LUBE"), q.text("CNO")};
    // No group means that the slot cannot be expressed in the frame. It is reported with its code,
    // volume and truck, and the remaining slots are still examined, so that the warning can name
    // every refused one.
    const auto group = slot_group(order);
    if (!group) {
      refused.push_back({slot, code, order.lube, xbase::trim(order.cno)});
      continue;
    }
    auto& row = rows[std::size_t(slot - 1)];
    const std::string mix = xbase::trim(order.bcode);
    row[0] = "1";
    // The mix code is split into its first character and its last three: "5123" gives "5" and
    // "123".
    row[1] = xbase::left(mix, 1);
    row[2] = xbase::right(mix, 3);
    // Dereferenced without a test: this relies on slot_group having accepted the same volume just
    // above.
    row[3] = *volume_field(order.lube);
    row[4] = xbase::trim(order.cno);
    row[5] = q.has_field("SLMP") ? xbase::trim(q.text("SLMP")) : std::string();
    row[7] = *group;
  }
  return refused;
}

// A closed port is logged and then thrown, so a caller cannot go on to report the frame as sent.
void SerialLink::send_frame(const std::string& bytes) {
  if (!port_ || !port_->is_open()) {
    // A line lost while on line (a cable pulled): the day log keeps what was not sent.
    editlog(station_, xbase::cp949("1호기 통신 포트가 열려 있지 않아 보내지 못함: ") + bytes);
    throw keld::Error("1호기 통신 포트가 열려 있지 않습니다", "serial port");
  }
  port_->write(bytes);
}

// The status line is overwritten by the next message, so the same text also goes to the day log,
// in the code page used there.
void SerialLink::warn(const QString& text) {
  station_.status().set_text8(text);
  editlog(station_, xbase::cp949(text.toStdString()));
}

void SerialLink::set_link(int unit, bool on_line) {
  auto& u = station_.state.unit_state;
  if (unit == 1) {
    // The state is stored before anything is sent, so the unit counts as off line even if the
    // frame below fails. Going on line sends nothing.
    u.BP1_ON = on_line ? 1 : 0;
    if (!on_line && u.BP1_SELE == 1 && station_.state.station_config.com1_use == "1") {
      send_frame(link_frame(kLinkOffLine));
    }
  } else {
    u.BP2_ON = on_line ? 1 : 0;
  }
}

// Keys 1 to 3 imitate unit 1 and keys 4 to 6 unit 2. Any other key gives the default message,
// which bp_test recognises by unit 0 and ignores.
TestMessage bp_test_message(char key) {
  switch (key) {
    case '1':
      return {1, "B"};
    case '2':
      return {1, "A"};
    case '3':
      return {1, "C"};
    case '4':
      return {2, "B"};
    case '5':
      return {2, "E"};
    case '6':
      return {2, "N"};
    default:
      return {};
  }
}

// The test message takes the same queue as a real one, so it waits its turn and has the same
// effects on tickets and queues.
void SerialLink::bp_test(char key) {
  TestMessage t = bp_test_message(key);
  if (t.unit != 0) enqueue(t.unit, std::move(t.message));
}

// The hold lasts until the answer has been taken, so a panel message that arrives while the dialog
// is open cannot move the queue under the question. The other dialogs below hold for the same
// reason.
bool HoldingDialogs::yes_no(const QString& title, const QString& text, Icon icon) {
  SerialLink::Hold h(link_);
  return inner_.yes_no(title, text, icon);
}

void HoldingDialogs::ok(const QString& title, const QString& text, Icon icon) {
  SerialLink::Hold h(link_);
  inner_.ok(title, text, icon);
}

void HoldingDialogs::form1(const QString& text) {
  SerialLink::Hold h(link_);
  inner_.form1(text);
}

void HoldingDialogs::ok_details(const QString& title, const QString& text, const QString& details,
                                Icon icon) {
  SerialLink::Hold h(link_);
  inner_.ok_details(title, text, details, icon);
}

}  // namespace keld::plantlink
