// The serial link of unit 1: the receivers' letters with their labels and effects, the order
// frame sent from the queue, the refusals, the waiting of messages that arrive while another is
// handled, the day-log lines, the real port on a pseudo-terminal, and the whole road with the
// panel simulator on the far end.
// ctest-label: e2e PanelsimTest.*:SerialPortTest.*
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/install_settings.h"
#include "common/station_fixture.h"
#include "core/day_log.h"
#include "core/error.h"
#include "core/station.h"
#include "data/layouts.h"
#include "data/load_step.h"
#include "plantlink/panel_frames.h"
#include "plantlink/queues.h"
#include "plantlink/serial_link.h"
#include "xbase/codepage.h"

namespace {

namespace fs = std::filesystem;
namespace pl = keld::plantlink;
using xbase::Decimal;
using namespace std::string_literals;

// The port's timers and the simulator's process need an application object; the area's test
// binary has no main of its own.
void ensure_app() {
  // Qt allows one application object per process, so an existing one is reused.
  if (QCoreApplication::instance() != nullptr) return;
  // QCoreApplication keeps references to argc and argv for as long as it lives, so they are static
  // and not locals of this call.
  static int argc = 1;
  static char name[] = "test_plantlink";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);  // lives as long as the test binary
}

// Runs the event loop until pred holds; false when the deadline passed first.
bool wait_until(const std::function<bool()>& pred, int ms = 3000) {
  QDeadlineTimer deadline(ms);
  // The condition is tested before the deadline and before any events run, so one that already
  // holds returns true at once.
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Takes the volume in hundredths: m3(600) is 6.00.
Decimal m3(long long hundredths) { return Decimal::from_units(hundredths, 2); }

// Stands in for the serial line: it collects the written bytes for comparison, and throws once
// open is false so a test can follow a write error up to the caller.
class FakePort : public pl::PanelPort {
 public:
  bool open = true;
  std::string written;
  bool is_open() const override { return open; }
  void write(std::string_view bytes) override {
    if (!open) throw keld::Error("port closed");
    written += bytes;
  }
};

class SerialLinkTest : public keldtest::StationTest {
 protected:
  SerialLinkTest() {
    ensure_app();
    keld::form_day_names(*station, station->today());
    station->areas.open(1, path_of("MADBF\\CH_IP1"), "CH_IP1");
    station->areas.open(2, path_of("MADBF\\CH_IP2"), "CH_IP2");
    // com1_use lets arriving messages through at all, and BP1_ON lets them take effect for unit 1.
    // Tests turn off one or the other to see the difference.
    station->state.station_config.com1_use = "1";
    u().BP1_ON = 1;
    // The link takes ownership of the port. The raw pointer kept here is for looking at the bytes
    // and must not be used once the link has closed or replaced the port.
    auto p = std::make_unique<FakePort>();
    port = p.get();
    link.attach(std::move(p));
  }

  keld::UnitState& u() { return station->state.unit_state; }

  pl::PanelActions actions() {
    pl::PanelActions a;
    // The ticket issue's visible effect on the queue: the slot's printed flag.
    a.song_prt = [this] {
      ++issued;
      if (during_issue) during_issue();
      if (!issue_refuses) mark_printed(1, u().ip_pos);
    };
    a.song2_prt = [this] {
      ++issued2;
      if (!issue_refuses) mark_printed(2, u().ip_pos2);
    };
    a.up_data = [this] {
      ++shifted;
      pl::up_data(*station);
    };
    a.up2_data = [this] {
      ++shifted2;
      pl::up2_data(*station);
    };
    return a;
  }

  // Leaves the queue table positioned on the slot it marked.
  void mark_printed(int unit, int slot) {
    xbase::Table& q = station->areas.at(unit);
    q.go(std::uint32_t(slot));
    q.replace(unit == 1 ? "SJ1_PRT" : "SJ2_PRT", true);
  }

  // Fills one queue slot in place. The same volume goes into LUBE and S_LUBE, and the printed flag
  // is the one that belongs to the unit.
  void put(int unit, int slot, long long code, const std::string& bcode, const Decimal& lube,
           const std::string& cno, bool printed = false) {
    xbase::Table& q = station->areas.at(unit);
    q.go(std::uint32_t(slot));
    q.replace({{"CODE", code},
               {"SAHO", xbase::cp949("(주)대한건설")},
               {"BCODE", bcode},
               {"LUBE", lube},
               {"S_LUBE", lube},
               {"CNO", cno},
               {unit == 1 ? "SJ1_PRT" : "SJ2_PRT", printed}});
  }

  // Frees the five slots by setting CODE and the volumes to zero; the other texts stay, since a
  // slot with CODE 0 counts as free.
  void clear_queue(int unit) {
    xbase::Table& q = station->areas.at(unit);
    for (std::uint32_t r = 1; r <= 5; ++r) {
      q.go(r);
      q.replace({{"CODE", 0}, {"LUBE", 0}, {"S_LUBE", 0}, {"SJ1_PRT", false}, {"SJ2_PRT", false}});
    }
  }

  // Moves the table's record pointer to the slot as a side effect.
  long long code_at(int unit, int slot) {
    xbase::Table& q = station->areas.at(unit);
    q.go(std::uint32_t(slot));
    return q.integer("CODE");
  }

  QString text8() const { return status.text8_; }
  QString label27() const { return status.label27_; }
  // Returns the raw file bytes, which are in code page 949. Korean text has to go through
  // xbase::cp949 before it is searched for here.
  std::string day_log() const { return keldtest::read_bytes(plant / "sedbf" / "SE261226.TXT"); }

  int issued = 0, issued2 = 0, shifted = 0, shifted2 = 0;
  std::function<void()> during_issue;
  bool issue_refuses = false;  // the issue leaves the head without its ticket
  FakePort* port = nullptr;
  pl::SerialLink link{*station, actions()};
};

std::string frame_of(const std::string& g1, const std::string& g2, const std::string& g3) {
  return pl::order_frame({g1, g2, g3});
}

// --- the unit-1 receiver

TEST_F(SerialLinkTest, LettersOfOneMessage) {
  struct Case {
    const char* message;
    int issued, shifted, count;
    const char* label27;
    const char* text8;
  };
  // Letters act one after the other: "BBE" counts two batches and then reports completion, "Bn"
  // issues and then shifts, which puts the count back to 0. In "B.NO 1 B" the leading B.NO has no
  // effect, so one batch is counted and its N does not shift the queue.
  const Case cases[] = {
      {"B.NO 1 B", 1, 0, 1, "1호기 1배치 계량중!", "1B   통신 자료 확인 "},
      {"b", 0, 0, 0, "", "b   통신 자료 통과... "},
      {"Bn", 1, 1, 0, "1호기 다음차 생산가능!", "Bn   통신 자료 확인 "},
      {"BBE", 1, 0, 2, "1호기 2 배치 생산완료!", "BBE   통신 자료 확인 "},
      {"E", 0, 0, 0, "", "E   통신 자료 확인 "},  // nothing weighed yet: no completion
      {"xBy", 1, 0, 1, "1호기 1배치 계량중!", "xBy   통신 자료 확인 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The cases share one station, and "Bn" empties the head slot, so queue, counters and label
    // are set up again for each.
    clear_queue(1);
    put(1, 1, 7, "1234", m3(600), "0012");
    issued = shifted = 0;
    u().batch_count1 = 0;
    status.label27_.clear();
    link.bp_comm1(c.message);
    EXPECT_EQ(issued, c.issued);
    EXPECT_EQ(shifted, c.shifted);
    EXPECT_EQ(u().batch_count1, c.count);
    EXPECT_EQ(label27(), QString(c.label27));
    EXPECT_EQ(text8(), QString(c.text8));
    EXPECT_FALSE(u().pbSangSan);
  }
}

TEST_F(SerialLinkTest, LaterBatchesOnlyCountAndTheTenthShowsAStar) {
  put(1, 1, 7, "1234", m3(600), "0012");
  // The first B issues the ticket and sets the slot's printed flag; the nine after it find the
  // flag set and just count.
  for (int i = 1; i <= 10; ++i) {
    link.bp_comm1("B");
    if (i == 9) {
      EXPECT_EQ(label27(), "1호기 9배치 계량중!");
    }
  }
  EXPECT_EQ(issued, 1);
  EXPECT_EQ(u().batch_count1, 10);
  // The label has room for one digit. From 10 on it shows a star, while batch_count1 keeps the
  // real number.
  EXPECT_EQ(label27(), "1호기 *배치 계량중!");
  EXPECT_EQ(u().ip_pos, 1);
}

TEST_F(SerialLinkTest, SlotAlreadyIssuedOnlyCounts) {
  put(1, 1, 7, "1234", m3(600), "0012", /*printed=*/true);
  link.bp_comm1("B");
  EXPECT_EQ(issued, 0);
  EXPECT_EQ(u().batch_count1, 1);
  EXPECT_EQ(label27(), "1호기 1배치 계량중!");
  EXPECT_EQ(text8(), "B   통신 자료 확인 ");
}

TEST_F(SerialLinkTest, OffLineShowsTheMessageAndDoesNothing) {
  put(1, 1, 7, "1234", m3(600), "0012");
  // The port is still open and in use; BP1_ON alone decides that the letter is shown but neither
  // issues nor counts.
  u().BP1_ON = 0;
  link.bp_comm1("B");
  EXPECT_EQ(text8(), "B...B(         1)");
  EXPECT_EQ(issued, 0);
  EXPECT_EQ(u().batch_count1, 0);
  EXPECT_EQ(label27(), "");
}

TEST_F(SerialLinkTest, GarbledMessagePassesWithAReadableLine) {
  // The s suffix keeps the zero byte: as a plain C string the message would end after its first
  // byte.
  link.message_arrived("\x02\x00\xff\x81zz\x03"s);
  EXPECT_TRUE(text8().startsWith("<02><00>")) << text8().toStdString();
  EXPECT_TRUE(text8().endsWith("통신 자료 통과... ")) << text8().toStdString();
  EXPECT_EQ(issued + shifted, 0);
  // The raw bytes are in the day log, escaped so the entry stays one line.
  EXPECT_NE(day_log().find("event 2 receive : <02><00>"), std::string::npos);
}

TEST_F(SerialLinkTest, NextTruckSendsTheNewHeadOnlyWhenItHasAVolume) {
  // Head issued; behind it a load to produce, then a print-only load.
  put(1, 1, 7, "1234", m3(600), "0012", true);
  // A group is the code, three digits of volume in hundredths and four digits of CNO: 2101, 2.50
  // and 123 give 21012500123. The print-only load behind it still takes its place in the frame,
  // with volume 000.
  put(1, 2, 8, "2101", m3(250), "123", true);
  put(1, 3, 9, "2101", m3(0), "77");
  link.bp_comm1("N");
  EXPECT_EQ(shifted, 1);
  EXPECT_EQ(code_at(1, 1), 8);
  EXPECT_EQ(port->written, frame_of("21012500123", "21010000077", pl::zero_group()));
  EXPECT_EQ(label27(), "1호기 자료 전송 성공!");

  // Emptied so that the next check sees just what the second N writes.
  port->written.clear();
  link.bp_comm1("N");
  EXPECT_EQ(shifted, 2);
  EXPECT_EQ(code_at(1, 1), 9);
  EXPECT_EQ(port->written, "");  // the new head has nothing for the panel to make
  EXPECT_EQ(label27(), "1호기 다음차 생산가능!");
  EXPECT_EQ(text8(), "N   통신 자료 확인 ");  // every load left with its ticket: no warning
}

// A letter from unit 1's panel is unit 1's event: while the clerk works on unit 2, its N still
// sends unit 1's next order, and the clerk's unit stays selected. F11 is not needed.
TEST_F(SerialLinkTest, NextTruckFromUnitOneSendsWhileUnitTwoIsSelected) {
  put(1, 1, 7, "1234", m3(600), "0012", true);
  put(1, 2, 8, "2101", m3(250), "123");
  // A load in unit 2's queue makes a mix-up visible: reading the selected queue would send its
  // 3.00 instead of the 2.50 waiting in unit 1.
  put(2, 1, 9, "2101", m3(300), "55");
  u().BP1_SELE = 0;
  u().BP2_SELE = 1;
  u().BP2_ON = 1;
  station->areas.select(2);
  link.bp_comm1("N");
  EXPECT_EQ(shifted, 1);
  EXPECT_EQ(port->written, frame_of("21012500123", pl::zero_group(), pl::zero_group()));
  EXPECT_EQ(label27(), "1호기 자료 전송 성공!");
  EXPECT_EQ(u().BP2_SELE, 1);
  EXPECT_EQ(u().BP1_SELE, 0);
  // Sending works on unit 1's table, so the clerk's selected area has to be put back afterwards.
  EXPECT_EQ(station->areas.selected(), 2);
  // Unit 2's own N sends nothing on unit 1's line.
  port->written.clear();
  link.bp_comm2("N");
  EXPECT_EQ(shifted2, 1);
  EXPECT_EQ(port->written, "");
  EXPECT_EQ(u().BP2_SELE, 1);
}

TEST_F(SerialLinkTest, LoadLeavingWithoutATicketIsNamed) {
  // The queue moves up even though the ticket is missing. The warning names the order number, the
  // CNO and the volume, and the same line goes into the day log.
  put(1, 1, 7, "1234", m3(600), "0012");  // never issued
  link.bp_comm1("N");
  EXPECT_EQ(shifted, 1);
  EXPECT_EQ(code_at(1, 1), 0);
  const QString warning = text8();
  EXPECT_TRUE(warning.contains("송장 없이 출차")) << warning.toStdString();
  EXPECT_TRUE(warning.contains("예정번호 7")) << warning.toStdString();
  EXPECT_TRUE(warning.contains("0012")) << warning.toStdString();
  EXPECT_TRUE(warning.contains("6.00")) << warning.toStdString();
  EXPECT_NE(day_log().find(xbase::cp949(warning.toStdString())), std::string::npos);

  // A free head leaves nothing behind: no warning.
  status.text8_.clear();
  link.bp_comm1("N");
  EXPECT_EQ(text8(), "N   통신 자료 확인 ");
}

// A load weighed while its schedule row is gone gets no ticket: the day log keeps what it was
// (unit, slot, truck, volume, order, customer) so the plant can write its ticket by hand. A load
// refused for another reason still has its row, which says all of that already.
TEST_F(SerialLinkTest, AWeighedLoadWithoutItsScheduleRowIsWrittenToTheDayLog) {
  const std::string schedule = (plant / "YE_TEST.DBF").string();
  xbase::Table::create(schedule, keld::data::yejung_layout());
  station->areas.open(10, schedule, "KELD_YEJUNG");
  station->areas.at(10).append({{"CODE", 3}});
  issue_refuses = true;
  for (int unit : {1, 2}) {
    SCOPED_TRACE(unit);
    if (unit == 2) u().BP2_ON = 1;
    auto letter = [&](const char* m) { unit == 1 ? link.bp_comm1(m) : link.bp_comm2(m); };
    const std::string line = xbase::cp949(std::to_string(unit) +
                                          "호기 1번 송장 발행실패! 예정 없음: 예정번호 7, 차량 "
                                          "0106, 6.00㎥ ((주)대한건설)");
    put(unit, 1, 7, "1234", m3(600), "0106");
    letter("B");
    EXPECT_NE(day_log().find(line), std::string::npos) << day_log();
    // Its later batches try the issue again but log the load no second time.
    letter("B");
    letter("B");
    const std::string log = day_log();
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
    // The letter N moves the next load up; a load there whose row is gone is logged in turn.
    letter("N");
    put(unit, 1, 7, "1234", m3(600), "0106");
    letter("B");
    const std::string again = day_log();
    EXPECT_NE(again.find(line, again.find(line) + 1), std::string::npos);
    letter("N");

    put(unit, 1, 3, "1234", m3(600), "0107");  // its row is there
    letter("B");
    EXPECT_EQ(day_log().find(xbase::cp949("예정 없음: 예정번호 3")), std::string::npos);
    letter("N");
    clear_queue(unit);
  }
}

TEST_F(SerialLinkTest, FailingIssueShowsTheErrorAndTheNextLettersStillCount) {
  put(1, 1, 7, "1234", m3(600), "0012");
  // The throw happens inside the B of "BN". It must end in an error box and not stop the N behind
  // it, otherwise the queue would fall behind the trucks.
  during_issue = [] { throw keld::Error("printer on fire"); };
  link.message_arrived("BN");
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_TRUE(dialogs.shown[0].startsWith("에러 발생|")) << dialogs.shown[0].toStdString();
  EXPECT_EQ(shifted, 1);
  // The load left without its ticket: the clerk is told which one.
  EXPECT_TRUE(text8().contains("예정번호 7")) << text8().toStdString();
  EXPECT_FALSE(u().pbSangSan);
}

// --- messages wait their turn

TEST_F(SerialLinkTest, MessageDuringHandlingWaitsForTheFirst) {
  put(1, 1, 7, "1234", m3(600), "0012");
  put(1, 2, 8, "2101", m3(250), "123");
  std::size_t waiting_inside = 0;
  // Starts at -1 so that the 0 expected below proves the callback ran.
  int shifted_inside = -1;
  // The issue's dialog runs an event loop, which delivers the panel's N meanwhile.
  during_issue = [&] {
    link.message_arrived("N");
    waiting_inside = link.waiting();
    shifted_inside = shifted;
  };
  link.message_arrived("B");
  EXPECT_EQ(waiting_inside, 1u);
  EXPECT_EQ(shifted_inside, 0);
  EXPECT_EQ(issued, 1);
  EXPECT_EQ(shifted, 1);
  // The outer call works off the waiting N itself before it returns; no turn of the event loop is
  // needed.
  EXPECT_EQ(link.waiting(), 0u);
  EXPECT_EQ(code_at(1, 1), 8);
}

TEST_F(SerialLinkTest, HeldMessagesRunInArrivalOrderAfterTheHold) {
  put(1, 1, 7, "1234", m3(600), "0012");
  put(1, 2, 8, "2101", m3(250), "123");
  {
    // While the Hold lives, messages are just queued. Its end does not handle them on the spot but
    // leaves that to the event loop.
    pl::SerialLink::Hold hold(link);
    link.message_arrived("B");
    link.message_arrived("N");
    link.message_arrived("B");
    EXPECT_EQ(issued + shifted, 0);
    EXPECT_EQ(link.waiting(), 3u);
  }
  // Not inside the dialog's caller: on the next turn of the event loop.
  EXPECT_EQ(issued, 0);
  ASSERT_TRUE(wait_until([&] { return link.waiting() == 0; }));
  // In order: B issues load 7, N moves load 8 to the head and clears the count, and B issues load
  // 8 and counts 1. Any other order would give different numbers.
  EXPECT_EQ(issued, 2);  // slot 1's load, then the load that moved up
  EXPECT_EQ(shifted, 1);
  EXPECT_EQ(u().batch_count1, 1);
}

TEST_F(SerialLinkTest, HoldingDialogsHoldTheLink) {
  put(1, 1, 7, "1234", m3(600), "0012");
  // An inner dialog that runs a callback while it is open, as a real box does when its event loop
  // delivers a message from the panel.
  struct Asking : keld::Dialogs {
    std::function<void()> meanwhile;
    bool yes_no(const QString&, const QString&, Icon) override {
      meanwhile();
      return true;
    }
    void ok(const QString&, const QString&, Icon) override { meanwhile(); }
  } inner;
  pl::HoldingDialogs held(inner, link);
  inner.meanwhile = [&] {
    link.message_arrived("B");
    EXPECT_EQ(issued, 0);
  };
  // The wrapper passes the inner answer through and holds the link while the question is open, so
  // the B is issued afterwards, from the event loop.
  EXPECT_TRUE(held.yes_no("t", "q"));
  ASSERT_TRUE(wait_until([&] { return issued == 1; }));
}

// --- send

TEST_F(SerialLinkTest, OrderFrameOfSlotsOneAndThree) {
  // A short CNO is padded on the left, 12 to 0012, and a blank one becomes 0000. Slot 2 is free
  // and gives a group of zeros.
  put(1, 1, 7, "1234", m3(600), "12");
  put(1, 3, 9, "2101", m3(250), "    ");
  // Starts from an unrelated area to show that data_send selects the queue itself.
  station->areas.select(10);
  EXPECT_TRUE(link.data_send());
  // The literal is split after \x02 because a hex escape takes in every hex digit that follows it,
  // and the digits of the order would become part of it.
  EXPECT_EQ(port->written,
            "\x02"
            "12346000012"
            "00000000000"
            "00000000000"
            "21012500000"
            "\x03");
  EXPECT_EQ(label27(), "1호기 자료 전송 성공!");
  // The callers go on from the selected queue on slot 1.
  EXPECT_EQ(station->areas.selected(), 1);
  EXPECT_EQ(station->areas.at(1).recno(), 1u);
  // The groups also stay in the unit state: index 7 holds a slot's whole group and index 3 its
  // volume digits.
  EXPECT_EQ(u().bpdata1[0][7], "12346000012");
  EXPECT_EQ(u().bpdata1[1][7], pl::zero_group());
  EXPECT_EQ(u().bpdata1[0][3], "600");
  EXPECT_EQ(u().bpdata2[0][7], pl::zero_group());
}

TEST_F(SerialLinkTest, UnitTwoOrOffLineSendsNothing) {
  put(1, 1, 7, "1234", m3(600), "12");
  put(2, 1, 8, "2101", m3(250), "123");
  u().BP1_SELE = 0;
  u().BP2_SELE = 1;
  u().BP2_ON = 1;
  station->areas.select(10);
  EXPECT_FALSE(link.data_send());
  EXPECT_EQ(port->written, "");
  // With unit 2 selected the groups are still formed, in bpdata2, and its queue is selected; just
  // the write to unit 1's line is left out.
  EXPECT_EQ(station->areas.selected(), 2);
  EXPECT_EQ(u().bpdata2[0][7], "21012500123");
  EXPECT_EQ(u().bpdata1[0][7], pl::zero_group());

  u().BP1_SELE = 1;
  u().BP2_SELE = 0;
  u().BP1_ON = 0;
  station->areas.select(10);
  EXPECT_FALSE(link.data_send());
  EXPECT_EQ(port->written, "");
  // With unit 1 selected but off line the call gives up earlier, before it selects a queue, so
  // area 10 stays selected.
  EXPECT_EQ(station->areas.selected(), 10);
}

TEST_F(SerialLinkTest, VolumeThatDoesNotFitRefusesTheFrame) {
  // The volume field has three digits and no sign: 10.00 would need 1000, and -1.00 cannot be
  // written. One bad slot refuses the whole frame, although slot 1 would fit.
  for (const Decimal& v : {m3(1000), m3(-100)}) {
    SCOPED_TRACE(v.to_string(2));
    put(1, 1, 7, "1234", m3(600), "12");
    put(1, 2, 8, "2101", v, "123");
    status.label27_.clear();
    EXPECT_FALSE(link.data_send());
    EXPECT_EQ(port->written, "");
    EXPECT_EQ(label27(), "");
    const QString message = text8();
    EXPECT_TRUE(message.contains("전송 안함")) << message.toStdString();
    EXPECT_TRUE(message.contains("2번 (예정번호 8")) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromStdString(v.to_string(2)))) << message.toStdString();
    EXPECT_NE(day_log().find(xbase::cp949(message.toStdString())), std::string::npos);
  }
}

TEST_F(SerialLinkTest, ClosedPortReachesTheCaller) {
  put(1, 1, 7, "1234", m3(600), "12");
  // A port that is closed and a link without a port both end in keld::Error, so the caller has one
  // kind of failure to handle.
  port->open = false;
  EXPECT_THROW(link.data_send(), keld::Error);
  link.close();
  EXPECT_THROW(link.data_send(), keld::Error);
}

TEST_F(SerialLinkTest, LinkFrameWhenUnitOneGoesOffLine) {
  link.set_link(1, true);
  EXPECT_EQ(port->written, "");
  // Going off line lowers BP1_ON in any case, but the 82 frame is sent only while unit 1 is
  // selected. The last call shows that it goes out even when the flag is already 0.
  u().BP1_SELE = 0;
  u().BP2_SELE = 1;
  link.set_link(1, false);
  EXPECT_EQ(port->written, "");
  EXPECT_EQ(u().BP1_ON, 0);
  u().BP1_SELE = 1;
  u().BP2_SELE = 0;
  link.set_link(1, false);
  EXPECT_EQ(port->written,
            "\x02"
            "82\x03");
}

// --- unit 2, the key simulator, the day log

TEST_F(SerialLinkTest, UnitTwoReceiver) {
  put(2, 1, 8, "2101", m3(250), "123");
  link.bp_comm2("B");
  // Unlike unit 1, this receiver writes its progress to Text8, and a lone small b counts as a
  // batch.
  EXPECT_EQ(text8(), "B");  // off line: shown unchanged
  EXPECT_EQ(issued2, 0);

  u().BP2_ON = 1;
  link.bp_comm2("   ");
  EXPECT_EQ(text8(), "2 호기 판넬에서 이상한 내용이 왔습니다.");
  link.bp_comm2("b");
  EXPECT_EQ(issued2, 1);
  EXPECT_EQ(text8(), "2호기 1배치 계량중!");
  link.bp_comm2("E");
  EXPECT_EQ(text8(), "2호기 1 배치 생산완료!");
  // N moves unit 2's queue up and sets its batch count back to 0; unit 1's counters must stay
  // untouched.
  link.bp_comm2("N");
  EXPECT_EQ(shifted2, 1);
  EXPECT_EQ(u().BATCH_COUNT2, 0);
  EXPECT_EQ(text8(), "2호기 다음차 생산가능!");
  EXPECT_EQ(issued, 0);
  EXPECT_EQ(shifted, 0);
  EXPECT_FALSE(u().pbSangSan2);
}

TEST_F(SerialLinkTest, SimulatorKeys) {
  put(1, 1, 7, "1234", m3(600), "12");
  put(2, 1, 8, "2101", m3(250), "123");
  u().BP2_ON = 1;
  // Key 2 plays a letter that passes without effect, and an unknown key such as x leaves even the
  // status line alone. Keys 1 and 4 play a B for units 1 and 2, and 6 an N for unit 2.
  link.bp_test('2');
  EXPECT_EQ(text8(), "A   통신 자료 통과... ");
  link.bp_test('x');
  EXPECT_EQ(text8(), "A   통신 자료 통과... ");
  link.bp_test('1');
  EXPECT_EQ(issued, 1);
  link.bp_test('4');
  EXPECT_EQ(issued2, 1);
  link.bp_test('6');
  EXPECT_EQ(shifted2, 1);
  // Keys are not line events: nothing in the day log.
  EXPECT_EQ(day_log(), "");
}

TEST_F(SerialLinkTest, DayLogLines) {
  u().BP1_ON = 0;  // the lines are written whatever the link does with the message
  link.message_arrived("B");
  // Writes no entry of its own: message_arrived has already logged the receive event together with
  // its bytes, so four calls give three lines.
  link.line_event(pl::kEventReceive);
  link.line_event(3);
  link.line_event(pl::kEventErrorBase + 6);
  EXPECT_EQ(day_log(),
            "//10:00:00event 2 receive : B -> //\r\n"
            "//10:00:00event 1(send) greater than 9 : 3 ->// //\r\n"
            "//10:00:00event ?? :       1006 -> ..//\r\n");

  // A port not in use hands nothing on.
  station->state.station_config.com1_use = "0";
  status.text8_.clear();
  link.message_arrived("B");
  EXPECT_EQ(text8(), "");
  const std::string log = day_log();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}

// --- the real port on a pseudo-terminal

class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The slave cannot be opened until grantpt and unlockpt have succeeded on the master.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    path_ = ::ptsname(master_);
    // Hold the slave open so the master never reads an error between the station's opens.
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    // Raw mode keeps the terminal from echoing or changing bytes. Otherwise \x03, which ends a
    // frame, would be taken as the interrupt character.
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
  }
  ~Pty() {
    ::close(slave_);
    ::close(master_);
  }
  const std::string& path() const { return path_; }
  void write(const std::string& b) {
    ASSERT_EQ(::write(master_, b.data(), b.size()), ssize_t(b.size()));
  }
  // What the station wrote, once `n` bytes are there (or the deadline passed).
  std::string read(std::size_t n) {
    std::string got;
    QDeadlineTimer deadline(3000);
    // Station and test share one thread, so the event loop has to run between the polls for the
    // station's pending writes to go out.
    while (got.size() < n && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      // Polls first because a read on the master would block while nothing is there, and the
      // deadline would not be looked at.
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        char buf[256];
        const ssize_t r = ::read(master_, buf, sizeof buf);
        if (r > 0) got.append(buf, std::size_t(r));
      }
    }
    return got;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string path_;
};

class SerialPortTest : public SerialLinkTest {
 protected:
  SerialPortTest() {
    // The base class has attached a FakePort. It is closed so that start() begins without a port;
    // the inherited port pointer must not be used in these tests.
    link.close();
    auto& c = station->state.station_config;
    c.BPan = "1";
    c.com1_port = "3";
    c.com1_speed = "9600 ";
    c.com1_chk = "N";
    c.COM1_DATA = "8";
    c.com1_stop = "1";
    // Port number 3 of the configuration is mapped to the slave's path, so start() opens the
    // pseudo-terminal as if it were that port.
    settings.serial_devices[3] = QString::fromStdString(pty.path());
  }
  Pty pty;
  keld::InstallSettings settings;
};

TEST_F(SerialPortTest, OpensTheMappedDeviceSendsAndReceives) {
  // The speed goes into the text as it is stored, with its trailing blank.
  EXPECT_EQ(pl::com1_settings_text(*station), "9600 ,N,8,1");
  link.start(settings);
  ASSERT_NE(link.port(), nullptr);
  ASSERT_TRUE(link.port()->is_open());

  put(1, 1, 7, "1234", m3(600), "12");
  ASSERT_TRUE(link.data_send());
  const std::string frame = frame_of("12346000012", pl::zero_group(), pl::zero_group());
  EXPECT_EQ(pty.read(frame.size()), frame);

  // One write of the panel is one message, handled once the line is quiet.
  pty.write("B.NO 1 B");
  ASSERT_TRUE(wait_until([&] { return issued == 1; }));
  EXPECT_EQ(u().batch_count1, 1);
  EXPECT_EQ(u().com_data, "B.NO 1 B");

  // Bytes that follow each other closely belong to one message: "B." then "NO" is one "B.NO",
  // which passes, not a B and an N.
  pty.write("B.");
  // The concrete type is needed for collecting(), the number of bytes taken but not yet handed on
  // as a message.
  auto* serial = dynamic_cast<pl::SerialPanelPort*>(link.port());
  ASSERT_NE(serial, nullptr);
  ASSERT_TRUE(wait_until([&] { return serial->collecting() == 2; }));  // "B." taken, no message yet
  pty.write("NO");
  // com_data still holds the previous message, so its change is the sign that the new one has been
  // handled.
  ASSERT_TRUE(wait_until([&] { return u().com_data != "B.NO 1 B"; }));
  EXPECT_EQ(u().com_data, "B.NO");
  EXPECT_EQ(issued, 1);
  EXPECT_EQ(shifted, 0);
}

// Each new byte restarts the quiet time: "B", "." and "NO" 120 ms apart span more than one quiet
// time and are still one message. A gap stretched past the quiet time by a busy machine proves
// nothing either way, so such an attempt is repeated.
TEST_F(SerialPortTest, EveryChunkRestartsTheQuietTime) {
  link.start(settings);
  ASSERT_NE(link.port(), nullptr);
  auto* serial = dynamic_cast<pl::SerialPanelPort*>(link.port());
  ASSERT_NE(serial, nullptr);
  constexpr int kGapMs = 120;
  // One gap must be shorter than the quiet time and two together longer. Otherwise the test could
  // not tell a restarted timer from one that runs on from the first byte.
  static_assert(2 * kGapMs > pl::kMessageGapMs && kGapMs < pl::kMessageGapMs);
  bool conclusive = false;
  for (int attempt = 0; attempt < 5 && !conclusive; ++attempt) {
    // Emptied for each attempt, because a filled com_data is how the loop below notices that a
    // message was handed on.
    u().com_data.clear();
    const int issued_before = issued, shifted_before = shifted;
    const std::vector<std::string> chunks = {"B", ".", "NO"};
    QElapsedTimer since;
    bool in_time = true;
    std::size_t taken = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      if (i > 0) {
        while (since.elapsed() < kGapMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Keeps 40 ms of margin below the quiet time. A gap longer than that may have been cut
        // rightly, so the attempt does not count.
        in_time = in_time && since.elapsed() < pl::kMessageGapMs - 40;
      }
      pty.write(chunks[i]);
      since.start();
      taken += chunks[i].size();
      // Continues when the chunk has been taken, or when a message has already come out, so an
      // early cut shows up in the check below and not as a timeout here.
      ASSERT_TRUE(
          wait_until([&] { return serial->collecting() == taken || !u().com_data.empty(); }));
    }
    ASSERT_TRUE(wait_until([&] { return !u().com_data.empty() && serial->collecting() == 0; }));
    // Runs on for more than one quiet time, so that a second message from a wrongly cut line would
    // arrive and overwrite com_data before it is compared.
    QCoreApplication::processEvents(QEventLoop::AllEvents, pl::kMessageGapMs + 50);
    if (!in_time) continue;
    conclusive = true;
    EXPECT_EQ(u().com_data, "B.NO") << "the message was cut while bytes kept coming";
    EXPECT_EQ(issued, issued_before);
    EXPECT_EQ(shifted, shifted_before);
  }
  // Five disturbed attempts fail the test rather than let it pass without having checked anything.
  EXPECT_TRUE(conclusive) << "the machine was too busy to keep a 120 ms gap";
}

TEST_F(SerialPortTest, StartRefusals) {
  struct Case {
    const char* name;
    std::function<void(keld::StationConfig&, keld::InstallSettings&)> change;
    bool throws;
  };
  const Case cases[] = {
      {"port not in use", [](auto& c, auto&) { c.com1_use = "0"; }, false},
      {"no unit", [](auto& c, auto&) { c.BPan = "0"; }, false},
      {"bad parity", [](auto& c, auto&) { c.com1_chk = "X"; }, true},
      {"no port number", [](auto& c, auto&) { c.com1_port = " "; }, true},
      {"missing device", [](auto&, auto& s) { s.serial_devices[3] = "/nonexistent/tty"; }, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto config = station->state.station_config;
    auto s = settings;
    k.change(station->state.station_config, s);
    if (k.throws) {
      EXPECT_THROW(link.start(s), keld::Error);
    } else {
      EXPECT_NO_THROW(link.start(s));
    }
    EXPECT_EQ(link.port(), nullptr);
    // A port in use that did not open is a line that does not work, and says why; one not in use
    // is no problem.
    if (k.throws) {
      EXPECT_FALSE(link.line_problem().isEmpty());
    } else {
      EXPECT_EQ(link.line_problem(), QString());
    }
    if (std::string(k.name) == "missing device") {
      EXPECT_TRUE(link.line_problem().contains("/nonexistent/tty"));
      EXPECT_TRUE(link.line_problem().contains(QString::fromUtf8("장치가 없습니다")))
          << link.line_problem().toStdString();
    }
    station->state.station_config = config;
  }
}

// --- with the panel simulator on the far end

fs::path panelsim_path() { return fs::path(KELD_BINARY_DIR) / "tools" / "panelsim" / "panelsim"; }

// Runs the simulator as a child process: scripts go in through its standard input, and what it
// prints is gathered so a failing check can show it.
class Panelsim {
 public:
  explicit Panelsim(const QStringList& args) {
    process_.setProgram(QString::fromStdString(panelsim_path().string()));
    process_.setArguments(args);
    process_.start();
  }
  ~Panelsim() {
    // A test that stops early leaves the simulator waiting for input; it is killed so that it does
    // not outlive the test.
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(1000);
    }
  }
  // The path of the pseudo-terminal it made ("pty <path>").
  std::string pty_path() {
    // Also stops waiting when the process has ended, so a simulator that fails at start gives an
    // empty path at once and not after the full timeout.
    if (!wait_until(
            [&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; })) {
      return {};
    }
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    // A line that has been read is gone from the process, so it is kept for output().
    output_ += line + "\n";
    return line.startsWith("pty ") ? line.mid(4).toStdString() : std::string();
  }
  void script(const std::string& lines) { process_.write(lines.data(), qint64(lines.size())); }
  bool finished() {
    return wait_until([&] { return process_.state() == QProcess::NotRunning; }, 4000);
  }
  int exit_code() const { return process_.exitCode(); }
  QString output() {
    // Each read returns just what is new; appending it lets output() be called repeatedly and
    // still give the whole text.
    output_ += QString::fromUtf8(process_.readAllStandardOutput());
    return output_;
  }
  QProcess& process() { return process_; }

 private:
  QProcess process_;
  QString output_;
};

class PanelsimTest : public SerialLinkTest {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so a build without the simulator does not
    // fail.
    if (!fs::exists(panelsim_path())) GTEST_SKIP() << "panelsim not built: " << panelsim_path();
  }
  // An ASSERT leaves just this function, which is why the callers wrap it in
  // ASSERT_NO_FATAL_FAILURE. Attaching the new port replaces the FakePort, so port is not to be
  // used afterwards.
  void connect(Panelsim& sim) {
    const std::string path = sim.pty_path();
    ASSERT_FALSE(path.empty()) << sim.output().toStdString();
    link.attach(
        std::make_unique<pl::SerialPanelPort>(QString::fromStdString(path), pl::PortSettings{}));
  }
};

TEST_F(PanelsimTest, QueuedLoadToNextTruck) {
  Panelsim sim({});
  ASSERT_NO_FATAL_FAILURE(connect(sim));
  put(1, 1, 7, "1234", m3(600), "12");
  put(1, 2, 8, "2101", m3(250), "123");
  ASSERT_TRUE(link.data_send());

  // An expected slot is written as code, volume digits and CNO, and a dash stands for an empty
  // one: 6.00 of 1234 for 12 is 1:1234/600/0012. The B follows once the frame has matched.
  sim.script("expect frame order 1:1234/600/0012 2:2101/250/0123 3:-\nsend B\n");
  ASSERT_TRUE(wait_until([&] { return issued == 1; })) << sim.output().toStdString();
  EXPECT_EQ(u().batch_count1, 1);

  sim.script("send B\n");
  ASSERT_TRUE(wait_until([&] { return u().batch_count1 == 2; })) << sim.output().toStdString();
  // The second B finds the ticket printed and just counts.
  EXPECT_EQ(issued, 1);

  // The N makes the station send the next order by itself. Load 8 must now be in group 1, and exit
  // code 0 says that both expectations were met.
  sim.script("send N\nexpect frame order 1:2101/250/0123 2:- 3:-\nquit\n");
  ASSERT_TRUE(sim.finished()) << sim.output().toStdString();
  EXPECT_EQ(sim.exit_code(), 0) << sim.output().toStdString();
  EXPECT_EQ(shifted, 1);
  EXPECT_EQ(code_at(1, 1), 8);
  EXPECT_EQ(sim.output().count("frame order"), 2) << sim.output().toStdString();
}

TEST_F(PanelsimTest, AutoModeProducesEveryLoad) {
  // With 3 m3 to a batch, 6.00 takes two batches and 2.50 takes one. The N after each load brings
  // the next order, so one data_send is enough for both.
  Panelsim sim({"--auto", "--batch-m3", "3", "--batch-time", "30ms"});
  ASSERT_NO_FATAL_FAILURE(connect(sim));
  put(1, 1, 7, "1234", m3(600), "12");
  put(1, 2, 8, "2101", m3(250), "123");
  ASSERT_TRUE(link.data_send());
  ASSERT_TRUE(wait_until([&] { return shifted == 2; })) << sim.output().toStdString();
  EXPECT_EQ(issued, 2);
  // After the second shift the head is free, so there is nothing more to send and the simulator
  // has no further load.
  EXPECT_EQ(code_at(1, 1), 0);
  const QString out = sim.output();
  EXPECT_TRUE(out.contains("produce 1234/600/0012 in 2 batches")) << out.toStdString();
  EXPECT_TRUE(out.contains("produce 2101/250/0123 in 1 batches")) << out.toStdString();
}

TEST_F(PanelsimTest, ScriptFailures) {
  struct Case {
    const char* name;
    std::string script;
    int code;
    const char* says;
  };
  // Exit code 2 means that the script itself could not be understood, and 1 that it ran but an
  // expectation was not met.
  const Case cases[] = {
      {"unknown command", "jump 3\n", 2, "unknown command"},
      {"bad duration", "sleep soon\n", 2, "not a duration"},
      {"no frame comes", "expect frame\n", 1, "FAIL line 1: no frame"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path file = tmp.path() / "script.txt";
    keldtest::write_bytes(file, k.script);
    // The short timeout applies to the last case, where no frame is ever sent and the expect has
    // to give up.
    Panelsim sim({"--script", QString::fromStdString(file.string()), "--timeout", "100ms"});
    ASSERT_TRUE(sim.finished());
    EXPECT_EQ(sim.exit_code(), k.code);
    EXPECT_TRUE(sim.output().contains(k.says)) << sim.output().toStdString();
  }
}

TEST_F(PanelsimTest, WrongFrameFailsTheExpect) {
  Panelsim sim({});
  ASSERT_NO_FATAL_FAILURE(connect(sim));
  put(1, 1, 7, "1234", m3(600), "12");
  // The script asks for 2.50 where the queue holds 6.00. The simulator must exit with 1 and print
  // the frame it really got, in the same notation as the script.
  sim.script("expect frame order 1:1234/250/0012 2:- 3:-\n");
  ASSERT_TRUE(link.data_send());
  ASSERT_TRUE(sim.finished());
  EXPECT_EQ(sim.exit_code(), 1);
  EXPECT_TRUE(sim.output().contains("got \"order 1:1234/600/0012 2:- 3:-\""))
      << sim.output().toStdString();
}

}  // namespace
