// The command panel in an offscreen console: which controls the configuration shows, and what
// clicks and the command keys reach.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QPushButton>

#include "common/station_fixture.h"
#include "console/key_dispatch.h"
#include "console/ui/command_panel.h"
#include "console/ui/tarvo_form.h"
#include "data/load_step.h"
#include "plantlink/queues.h"
#include "plantlink/ui/queue_grid.h"

namespace {

// The tests build a command panel on a fixture station, set three configuration strings, and
// compare widget state or what clicks and keys change. open() writes the configuration, constructs
// the console and hands its hooks to assemble(), in that order, then returns the panel. Frames
// sent, link changes and entry-line presses land in the fixture's own members, so a test can
// compare them as plain values. Keys go through the console's dispatcher and meet the buttons at
// the same records.
int argc_ = 1;
// QApplication holds on to argc and argv after its constructor returns, so these need static
// storage; the closing nullptr matches what main() receives.
char arg0_[] = "test_console";
char* argv_[] = {arg0_, nullptr};

class CommandPanelUi : public keldtest::StationTest {
 protected:
  CommandPanelUi() : keldtest::StationTest(true) {
    // A process may hold only one QApplication and widgets need it first, so later tests reuse the
    // one made by the first.
    if (!QApplication::instance()) new QApplication(argc_, argv_);
  }

  // A second call replaces the console, so take the panel pointer afresh after each one, as the
  // case loop does.
  keld::console::CommandPanel* open(const char* bpan, const char* com1, const char* com2) {
    auto& c = station->state.station_config;
    keld::load_step(*station);
    // Assigned after load_step() and before the console is built, so these are the values that
    // construction and assemble() find.
    c.BPan = bpan;
    c.com1_use = com1;
    c.COM2_USE = com2;
    console = std::make_unique<keld::console::tarvo>(*station, nullptr);
    console->send_frame = [this](int unit) { ++sends[unit]; };
    keld::console::CommandPanelHooks hooks;
    hooks.set_link = [this](int unit, bool on) { links.push_back({unit, on}); };
    hooks.command2 = [this] { ++command2; };
    console->assemble(nullptr, {}, std::move(hooks));
    return console->command_panel();
  }

  std::unique_ptr<keld::console::tarvo> console;
  // A unit that never sends has no key, so comparing the whole map also shows that no other unit
  // was sent to.
  std::map<int, int> sends;
  std::vector<std::pair<int, bool>> links;
  int command2 = 0;
};

TEST_F(CommandPanelUi, ControlsFollowTheConfiguration) {
  struct Case {
    const char *bpan, *com1, *com2;
  } cases[] = {{"1", "1", "0"}, {"2", "1", "1"}, {"2", "0", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bpan) + c.com1 + c.com2);
    keld::console::CommandPanel* p = open(c.bpan, c.com1, c.com2);
    const bool two = std::string(c.bpan) == "2";
    // isHidden() reports the widget's own flag; isVisible() would also depend on every ancestor
    // being shown.
    EXPECT_EQ(p->Command3->isHidden(), !two);
    EXPECT_EQ(p->Command2->width(), two ? 92 : 186);
    EXPECT_EQ(p->Optiongroup1->isHidden(), std::string(c.com1) != "1");
    EXPECT_EQ(p->Command11->isHidden(), std::string(c.com1) != "1");
    EXPECT_EQ(p->Label3->isHidden(), std::string(c.com2) != "1");
    EXPECT_EQ(p->Command12->isHidden(), std::string(c.com2) != "1");
    EXPECT_TRUE(p->Commandgroup1->isHidden());
    EXPECT_TRUE(p->link1_off->isChecked());
    EXPECT_TRUE(p->print_on->isChecked());
    EXPECT_EQ(p->mda_Cbo->count(), 10);
    EXPECT_EQ(p->Combo1->currentText(), "1");
    EXPECT_EQ(p->Command1->toolTip(), "출하관리 프로그램을 끝냄니다.");
    EXPECT_EQ(p->constants.at("Text7")->toolTip(), "배치당 루베량을 입력 하세요!!");
    EXPECT_EQ(p->clock_date->text(), "2026.12.26");
    EXPECT_EQ(p->clock_time->text(), "10:00:00");
    EXPECT_NE(console->findChild<QWidget*>("Label28"), nullptr);
  }
}

TEST_F(CommandPanelUi, ClicksAndKeysReachTheirRules) {
  keld::console::CommandPanel* p = open("2", "1", "1");
  keld::console::KeyDispatch& d = *console->dispatch();

  p->link1_on->click();
  p->link2_on->click();
  p->link1_off->click();
  EXPECT_EQ(links, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {1, false}}));
  EXPECT_EQ(status.text8_, "1호기 ON_LINE OFF!");

  p->print_off->click();
  EXPECT_EQ(station->state.print_settings.송장인쇄, 0);
  p->print_on->click();
  EXPECT_EQ(station->state.print_settings.송장인쇄, 1);

  // The resend buttons select their unit and send, as F11 / F12 do.
  p->Command12->click();
  EXPECT_EQ(keld::plantlink::selected_unit(station->state.unit_state), 2);
  p->Command11->click();
  EXPECT_EQ(keld::plantlink::selected_unit(station->state.unit_state), 1);
  // One frame per resend click: selecting a unit by its button must not send a second time.
  EXPECT_EQ(sends, (std::map<int, int>{{1, 1}, {2, 1}}));

  // F5 presses the entry-line button; F6 fills unit 2's first free slot.
  d.key_chk(keld::keys::F5);
  EXPECT_EQ(command2, 1);
  station->state.picker_protocol.RECPOS = 1;
  // Unit 1 is the selected unit at this point, so the row landing in unit 2 shows that F6 does not
  // follow the selection.
  d.key_chk(keld::keys::F6);
  EXPECT_EQ(keld::plantlink::read_slot(*station, 2, 1).code, 1);

  // The queue grid's code cell shows the return/mortar group; a code entered hides it.
  console->queues()->Grid5->entry().hooks().show_return_mortar(2);
  EXPECT_FALSE(p->Commandgroup1->isHidden());
  d.controls().hide_return_mortar();
  EXPECT_TRUE(p->Commandgroup1->isHidden());

  // A constant typed into its box is stored when the box is left.
  QLineEdit* clerk = p->constants.at("Text12");
  clerk->setText("김기사");
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  // setText() does not count as leaving the box, so the focus event is delivered by hand;
  // sendEvent() returns after it is handled.
  QApplication::sendEvent(clerk, &out);
  // Index 2 has to be the entry behind Text12, so reordering console_constants() breaks this
  // check.
  EXPECT_EQ(keld::console::read_constant(*station, keld::console::console_constants()[2]),
            "김기사");

  // The quit asks, takes unit 1 off line and ends the console.
  int quits = 0;
  console->on_quit = [&] { ++quits; };
  links.clear();
  p->Command1->click();
  EXPECT_EQ(quits, 1);
  // Unit 1 was already switched off above and is reported off again, while unit 2, still on, is
  // not reported.
  EXPECT_EQ(links, (std::vector<std::pair<int, bool>>{{1, false}}));
}

}  // namespace
