// The main road end to end over a pseudo-terminal with the panel simulator on the far end: a load
// queued from the schedule, the order frame sent, B issues, books and prints the ticket, a second
// B only counts, N advances the queue and the frame goes out again for the next load.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <filesystem>
#include <fstream>

#include "app/install_settings.h"
#include "common/station_fixture.h"
#include "data/load_step.h"
#include "plantlink/entry_line.h"
#include "plantlink/queues.h"
#include "plantlink/serial_link.h"
#include "plantlink/ticket_issue.h"
#include "reports/ui/layout_renderer.h"
#include "xbase/codepage.h"

namespace {

namespace fs = std::filesystem;

int argc_ = 1;
char arg0_[] = "test_plantlink";
char* argv_[] = {arg0_, nullptr};

const QString kPanelsim = QString(KELD_BINARY_DIR) + "/tools/panelsim/panelsim";

class MainRoad : public keldtest::StationTest {
 protected:
  MainRoad() : keldtest::StationTest(true) {
    if (!QCoreApplication::instance()) new QCoreApplication(argc_, argv_);
  }

  // The simulator on a script; its first line names the pseudo-terminal it holds.
  void start_panel(QProcess& panel, const std::string& script, QString& pty) {
    const fs::path file = tmp.path() / "panel.script";
    std::ofstream(file) << script;
    panel.start(kPanelsim, {"--script", QString::fromStdString(file.string()), "--timeout", "5s"});
    ASSERT_TRUE(panel.waitForStarted(5000));
    ASSERT_TRUE(panel.waitForReadyRead(5000));
    const QString first = QString::fromLocal8Bit(panel.readLine()).trimmed();
    ASSERT_TRUE(first.startsWith("pty ")) << first.toStdString();
    pty = first.mid(4);
  }

  // Unit 1's link on line over that terminal, issuing as the console does.
  std::unique_ptr<keld::plantlink::SerialLink> link_on(const QString& pty) {
    auto link = std::make_unique<keld::plantlink::SerialLink>(
        *station, keld::plantlink::PanelActions{[&] { keld::plantlink::song_prt(*station); },
                                                [&] { keld::plantlink::song2_prt(*station); },
                                                [&] { keld::plantlink::up_data(*station); },
                                                [&] { keld::plantlink::up2_data(*station); }});
    link->attach(std::make_unique<keld::plantlink::SerialPanelPort>(
        pty, keld::plantlink::parse_port_settings("9600 ,N,8,1")));
    link->set_link(1, true);
    return link;
  }

  // Until the simulator has played its script; it fails on an unexpected frame.
  void wait_for_script(QProcess& panel) {
    QElapsedTimer t;
    t.start();
    while (panel.state() != QProcess::NotRunning && t.elapsed() < 8000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      panel.waitForFinished(10);
    }
    const QString out = QString::fromLocal8Bit(panel.readAll());
    ASSERT_EQ(panel.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(panel.exitCode(), 0) << out.toStdString();
  }
};

TEST_F(MainRoad, PanelLettersIssueAndAdvanceOverARealLine) {
  if (!fs::exists(kPanelsim.toStdString())) GTEST_SKIP() << "panelsim is not built";

  // Text tickets to a file standing in for the printer port.
  const fs::path port_file = tmp.path() / "lpt1.out";
  keld::InstallSettings settings = keld::read_install_settings(plant);
  settings.text_tickets = true;
  settings.raw_printer_device = QString::fromStdString(port_file.string());
  keld::write_install_settings(plant, settings);
  keld::reports::PrintOptions options;
  options.raw_device = port_file.string();
  options.text_tickets = true;
  keld::reports::QtTicketPrinter printer(options);
  station->set_services({&dialogs, &status, &clock, &printer});
  station->state.reset_pass(station->today(), "001", "001");
  station->state.station_config.com1_use = "1";
  station->state.station_config.text_tickets = true;
  keld::load_step(*station);

  // Two orders; each queued from its schedule row as Enter does, then given a truck.
  xbase::Table& y = station->areas.at(10);
  y.go(1);
  y.replace(xbase::Assignments{{"SAHO", xbase::cp949("대한건설(주)")},
                               {"BCODE", "25210"},
                               {"BHAP", "25-210-15"},
                               {"YE", 30},
                               {"JAN", 30}});
  y.append({{"CODE", 2},
            {"SAHO", xbase::cp949("한빛산업")},
            {"BCODE", "25240"},
            {"BHAP", "25-240-12"},
            {"YE", 4},
            {"JAN", 4}});
  ASSERT_EQ(keld::plantlink::keld_ip(*station, 1), 1);
  ASSERT_EQ(keld::plantlink::keld_ip(*station, 2), 2);
  keld::plantlink::write_slot(*station, 1, 1,
                              {{"CNO", "0012"}, {"TIME", "-"}, {"S_LUBE", 6}, {"BNO", "1"}});
  keld::plantlink::write_slot(*station, 1, 2,
                              {{"CNO", "0345"}, {"TIME", "1105"}, {"S_LUBE", 4}, {"BNO", "1"}});

  // The panel: it checks the first frame, reports two batches and the next truck, and checks
  // the frame that follows.
  QProcess panel;
  QString pty;
  ASSERT_NO_FATAL_FAILURE(start_panel(panel,
                                      "expect frame order 1:5210/600/0012 2:5240/400/0345 3:-\n"
                                      "send B\nsleep 400ms\nsend B\nsleep 400ms\nsend N\n"
                                      "expect frame order 1:5240/400/0345 2:- 3:-\nquit\n",
                                      pty));
  const auto link = link_on(pty);
  ASSERT_TRUE(link->data_send());

  ASSERT_NO_FATAL_FAILURE(wait_for_script(panel));

  // One ticket for the first load, booked on its order and printed.
  xbase::Table so = open(station->state.day_files.lcSJfname);
  ASSERT_EQ(so.reccount(), 1u);
  so.go(1);
  EXPECT_EQ(so.integer("CONO"), 1);
  EXPECT_EQ(so.trimmed("CNO"), "0012");
  EXPECT_EQ(so.num("LUBE").to_string(2), "6.00");
  EXPECT_EQ(so.trimmed("TIME"), "1000");  // "-" took the clock's time
  xbase::Table ye = open(station->state.day_files.lcYJfname);
  ye.go(1);
  EXPECT_EQ(ye.num("CH").to_string(2), "6.00");
  EXPECT_EQ(ye.num("JAN").to_string(2), "24.00");
  EXPECT_EQ(ye.integer("NUGE"), 1);
  const std::string page = keldtest::read_bytes(port_file);
  EXPECT_NE(page.find(xbase::cp949("대한건설(주)")), std::string::npos);
  EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 48);  // one page for two B's

  // N moved the second load to the head, not yet issued.
  const keld::plantlink::Slot head = keld::plantlink::read_slot(*station, 1, 1);
  EXPECT_EQ(head.code, 2);
  EXPECT_EQ(head.cno, "0345");
  EXPECT_FALSE(keld::plantlink::is_printed(*station, 1, 1));
  EXPECT_EQ(keld::plantlink::read_slot(*station, 1, 2).code, 0);
}

// The entry line's commit on line: the order frame of the first three slots reaches the panel at
// once; the ticket waits for the panel's first batch.
TEST_F(MainRoad, EntryLineCommitOnLineSendsTheFrameToThePanel) {
  if (!fs::exists(kPanelsim.toStdString())) GTEST_SKIP() << "panelsim is not built";
  station->state.reset_pass(station->today(), "001", "001");
  station->state.station_config.com1_use = "1";
  keld::load_step(*station);
  xbase::Table& y = station->areas.at(10);
  y.go(1);
  y.replace(xbase::Assignments{{"SAHO", xbase::cp949("대한건설(주)")},
                               {"BCODE", "25210"},
                               {"BHAP", "25-210-15"},
                               {"YE", 30},
                               {"JAN", 30}});
  for (int s = 1; s <= keld::plantlink::kQueueRows; ++s) {
    keld::plantlink::clear_slot(*station, 1, s);
  }

  QProcess panel;
  QString pty;
  ASSERT_NO_FATAL_FAILURE(
      start_panel(panel, "expect frame order 1:5210/450/0012 2:- 3:-\nquit\n", pty));
  const auto link = link_on(pty);

  station->state.picker_protocol.RECPOS = 1;
  keld::plantlink::EntryLineBoxes line;
  keld::plantlink::fill_entry_line(*station, line);
  line.lube = *xbase::Decimal::parse("4.50");
  line.cno = "0012";
  line.time = "-";
  keld::plantlink::EntryLineHooks hooks;
  hooks.data_send = [&](int) { link->data_send(); };
  const auto r = keld::plantlink::commit_entry_line(*station, line, hooks);
  EXPECT_EQ(r.outcome, keld::plantlink::CommitOutcome::Sent);
  EXPECT_EQ(r.slot, 1);

  ASSERT_NO_FATAL_FAILURE(wait_for_script(panel));
  EXPECT_EQ(status.text8_, "1 호기 전송완료");
  EXPECT_EQ(status.label27_, "  1호기 생산 대기중!! ");
  EXPECT_EQ(open(station->state.day_files.lcSJfname).reccount(), 0u);
}

}  // namespace
