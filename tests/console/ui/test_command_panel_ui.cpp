// The command panel in an offscreen console: which controls the configuration shows, and what
// clicks and the command keys reach.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/ui/qt_dialogs.h"
#include "common/station_fixture.h"
#include "console/key_dispatch.h"
#include "console/schedule.h"
#include "console/ui/command_panel.h"
#include "console/ui/entry_line.h"
#include "console/ui/schedule_grid.h"
#include "console/ui/tarvo_form.h"
#include "console/ui/ticket_buttons.h"
#include "console/ui/trip_grid.h"
#include "core/areas.h"
#include "core/ui/table_browse.h"
#include "data/load_step.h"
#include "plantlink/queues.h"
#include "plantlink/ui/queue_grid.h"
#include "records/masters.h"
#include "records/ui/car_disp_form.h"
#include "records/ui/o_keld_form.h"
#include "reports/ui/past_day_form.h"
#include "reports/ui/rview.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

// QApplication keeps a reference to argc and the argv pointers for as long as it lives, so all
// three stand at namespace scope and outlast the test that creates it. arg0_ is a writable array
// because argv must be char**.
int argc_ = 1;
char arg0_[] = "test_console";
char* argv_[] = {arg0_, nullptr};

class CommandPanelUi : public keldtest::StationTest {
 protected:
  // A process may hold one QApplication, and widgets cannot be made before it exists. The first
  // test to run creates it; later tests find it and leave it alone. It is not deleted between
  // tests.
  CommandPanelUi() : keldtest::StationTest(true) {
    if (!QApplication::instance()) new QApplication(argc_, argv_);
  }

  keld::console::CommandPanel* open(const char* bpan, const char* com1, const char* com2) {
    auto& c = station->state.station_config;
    keld::load_step(*station);
    c.BPan = bpan;
    c.com1_use = com1;
    c.COM2_USE = com2;
    console = std::make_unique<keld::console::tarvo>(*station, nullptr);
    console->send_frame = [this](int unit) { ++sends[unit]; };
    keld::console::CommandPanelHooks hooks;
    hooks.set_link = [this](int unit, bool on) { links.push_back({unit, on}); };
    hooks.command2 = [this] { ++command2; };
    hooks.line_problem = [this] { return line_problem; };
    console->assemble(nullptr, {}, std::move(hooks));
    return console->command_panel();
  }

  QString line_problem;
  // Empty until open() or the test itself fills it. The fixture owns the console, which is given
  // no parent widget.
  std::unique_ptr<keld::console::tarvo> console;
  std::map<int, int> sends;
  // Unit and on/off state in the order of the calls, so a comparison catches an extra or a swapped
  // call as well as a missing one.
  std::vector<std::pair<int, bool>> links;
  int command2 = 0;
};

// The third case switches unit 1's controls off and leaves unit 2's on, which shows that the two
// com settings act independently of each other and of BPan.
TEST_F(CommandPanelUi, ControlsFollowTheConfiguration) {
  struct Case {
    const char *bpan, *com1, *com2;
  } cases[] = {{"1", "1", "0"}, {"2", "1", "1"}, {"2", "0", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bpan) + c.com1 + c.com2);
    keld::console::CommandPanel* p = open(c.bpan, c.com1, c.com2);
    const bool two = std::string(c.bpan) == "2";
    // isHidden() is asked rather than isVisible() because the console is not shown in this test:
    // every child would report itself not visible, while isHidden() still tells which ones were
    // hidden on purpose.
    EXPECT_EQ(p->Command3->isHidden(), !two);
    // Command2 and Command3 share one strip: with one unit Command2 is 186 wide, with two it
    // shrinks to 92 to leave room for its neighbour.
    EXPECT_EQ(p->Command2->width(), two ? 92 : 186);
    EXPECT_EQ(p->Optiongroup1->isHidden(), std::string(c.com1) != "1");
    EXPECT_EQ(p->Command11->isHidden(), std::string(c.com1) != "1");
    EXPECT_EQ(p->Label3->isHidden(), std::string(c.com2) != "1");
    EXPECT_EQ(p->Command12->isHidden(), std::string(c.com2) != "1");
    // From here on the expectations are the same in all three cases: this is the opening state of
    // the panel, whatever the configuration says.
    EXPECT_TRUE(p->Commandgroup1->isHidden());
    EXPECT_TRUE(p->link1_off->isChecked());
    EXPECT_TRUE(p->print_on->isChecked());
    EXPECT_EQ(p->mda_Cbo->count(), 10);
    EXPECT_EQ(p->Combo1->currentText(), "1");
    EXPECT_EQ(p->Command1->toolTip(), "출하관리 프로그램을 끝냄니다.");
    EXPECT_EQ(p->constants.at("Text7")->toolTip(), "배치당 루베량을 입력 하세요!!");
    // Exact clock texts can be expected because the station's time is fixed for the test; with the
    // real clock these two lines would fail.
    EXPECT_EQ(p->clock_date->text(), "2026.12.26");
    EXPECT_EQ(p->clock_time->text(), "10:00:00");
    EXPECT_NE(console->findChild<QWidget*>("Label28"), nullptr);
  }
}

// Compares the rectangles of the two caption boxes with those of the visible line edits, buttons,
// combo boxes and labels. The console has to be shown and its events processed first, since
// visibility and the final layout are not settled before that.
TEST_F(CommandPanelUi, CaptionBoxesAreDisabledAndCoverNoControl) {
  keld::console::CommandPanel* p = open("2", "1", "1");
  console->show();
  QApplication::processEvents();
  struct Case {
    QLineEdit* box;
    const char* text;
  } cases[] = {{p->Text44, "재   전   송"}, {p->Text45, "출 하 지 시"}};
  std::vector<QWidget*> controls;
  for (QWidget* w : console->findChildren<QWidget*>()) {
    if (w->isVisible() && (qobject_cast<QLineEdit*>(w) || qobject_cast<QPushButton*>(w) ||
                           qobject_cast<QComboBox*>(w) || qobject_cast<QLabel*>(w))) {
      controls.push_back(w);
    }
  }
  for (const Case& c : cases) {
    ASSERT_NE(c.box, nullptr);
    EXPECT_EQ(c.box->text(), c.text);
    EXPECT_FALSE(c.box->isEnabled());
    EXPECT_TRUE(c.box->isVisible());
    // The boxes and the controls may have different parents, so their own positions cannot be
    // compared. Both are mapped to the console's coordinates first.
    const QRect at(c.box->mapTo(console.get(), QPoint(0, 0)), c.box->size());
    EXPECT_TRUE(console->rect().contains(at));
    for (QWidget* w : controls) {
      // Three widgets may overlap a caption rightly: the box itself, a container that holds it,
      // and Command5, which setup() takes away in the screenshot test but which is still in place
      // here because setup() is not called.
      if (w == c.box || w->objectName() == "Command5" || w->isAncestorOf(c.box)) continue;
      const QRect other(w->mapTo(console.get(), QPoint(0, 0)), w->size());
      // QRect works in whole pixels and intersects() needs at least one in common, so a control
      // ending at x = 99 beside a caption starting at x = 100 passes.
      EXPECT_FALSE(at.intersects(other)) << c.text << " covers " << w->objectName().toStdString();
    }
  }
}

// Goes through the panel in one long run on a single console, so later steps start from what the
// earlier ones left: the unit selected, the counters and the slots filled.
TEST_F(CommandPanelUi, ClicksAndKeysReachTheirRules) {
  keld::console::CommandPanel* p = open("2", "1", "1");
  keld::console::KeyDispatch& d = *console->dispatch();

  p->link1_on->click();
  p->link2_on->click();
  p->link1_off->click();
  // Exactly three calls: turning link1_on on does not also report link1_off going off, and unit
  // 2's switch leaves unit 1's alone. The status text checked next comes from the last click.
  EXPECT_EQ(links, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {1, false}}));
  EXPECT_EQ(status.text8_, "1호기 ON_LINE OFF!");

  p->print_off->click();
  EXPECT_EQ(station->state.print_settings.송장인쇄, 0);
  p->print_on->click();
  EXPECT_EQ(station->state.print_settings.송장인쇄, 1);

  // The resend buttons select their unit and send, as F11 / F12 do.
  p->Command12->click();
  // Unit 2 is pressed first so that both selections are real changes to be seen. The selection
  // ends at 1, and the map shows one frame for each unit.
  EXPECT_EQ(keld::plantlink::selected_unit(station->state.unit_state), 2);
  p->Command11->click();
  EXPECT_EQ(keld::plantlink::selected_unit(station->state.unit_state), 1);
  EXPECT_EQ(sends, (std::map<int, int>{{1, 1}, {2, 1}}));

  // F5 presses the entry-line button; F6 fills unit 2's first free slot.
  d.key_chk(keld::keys::F5);
  EXPECT_EQ(command2, 1);
  // RECPOS is the schedule row the fill takes its data from, so it has to be set before F6. Row 1
  // carries code 1, which is then expected in slot 1 of unit 2.
  station->state.picker_protocol.RECPOS = 1;
  d.key_chk(keld::keys::F6);
  EXPECT_EQ(keld::plantlink::read_slot(*station, 2, 1).code, 1);

  // The queue grid's code cell shows the return/mortar group; a code entered hides it.
  console->queues()->Grid5->entry().hooks().show_return_mortar(2);
  // The hook is called directly instead of typing into the grid, so this checks the wiring from
  // the queue grid to the panel and not the cell editing.
  EXPECT_FALSE(p->Commandgroup1->isHidden());
  d.controls().hide_return_mortar();
  EXPECT_TRUE(p->Commandgroup1->isHidden());

  // A constant typed into its box is stored when the box is left.
  QLineEdit* clerk = p->constants.at("Text12");
  // setText() alone stores nothing; the FocusOut sent below does. Sending the event straight to
  // the box works although the console is not shown and cannot hold the focus.
  clerk->setText("김기사");
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(clerk, &out);
  // Index 2 must stay the entry for Text12 in console_constants(); reordering that list would make
  // this read another constant.
  EXPECT_EQ(keld::console::read_constant(*station, keld::console::console_constants()[2]),
            "김기사");

  // The quit asks, takes unit 1 off line and ends the console.
  int quits = 0;
  // With on_quit replaced, ending the console is merely counted and the test process goes on. The
  // links are cleared so that the list compared below holds the quit's own call alone.
  console->on_quit = [&] { ++quits; };
  links.clear();
  p->Command1->click();
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(links, (std::vector<std::pair<int, bool>>{{1, false}}));
}

// Opening a combo box's list moves the focus into the list (under a window manager with no
// popup reason): that is not leaving the box, and no question comes until the clerk really
// leaves it; then it comes once.
// A port that did not open: "판넬연결" leaves the option on "연결끊음", and the unit's label turns
// red with the reason on hover, until the port works.
TEST_F(CommandPanelUi, UnitOnesOptionShowsALineThatIsNotOpen) {
  line_problem = QString::fromUtf8("1호기 통신 포트 /dev/ttyS0 열기 실패: 장치가 없습니다");
  keld::console::CommandPanel* p = open("1", "1", "0");
  p->link1_on->click();
  EXPECT_TRUE(p->link1_off->isChecked());
  EXPECT_FALSE(p->link1_on->isChecked());
  EXPECT_EQ(station->state.unit_state.BP1_ON, 0);
  EXPECT_TRUE(links.empty()) << "nothing told to a line that is not there";
  EXPECT_EQ(status.text8_, keld::console::line_refused_text());
  EXPECT_EQ(p->Label2->toolTip(), line_problem);
  EXPECT_TRUE(p->Label2->styleSheet().contains("255,0,0"));
  line_problem.clear();
  p->tick();
  EXPECT_TRUE(p->Label2->toolTip().isEmpty());
  p->link1_on->click();
  EXPECT_TRUE(p->link1_on->isChecked());
  EXPECT_EQ(station->state.unit_state.BP1_ON, 1);
}

// Opening a combo box's list moves the focus into the list (under a window manager with no
// popup reason): that is not leaving the box, and no question comes until the clerk really
// leaves it; then it comes once.
TEST_F(CommandPanelUi, ComboListIsNotLeavingTheBox) {
  keld::console::CommandPanel* p = open("1", "1", "0");
  console->show();
  // Qt delivers focus changes to widgets of the active window, and offscreen there is no window
  // manager to activate it. Without this call setFocus() would raise no focus events and the test
  // would prove nothing.
  QApplication::setActiveWindow(console.get());
  // The question at the end of each round is answered No, so the first box's question is refused
  // before the second box has its turn on the same console.
  dialogs.answer = false;
  for (QComboBox* box : {p->mda_Cbo, p->Combo1}) {
    SCOPED_TRACE(box->objectName().toStdString());
    dialogs.shown.clear();
    box->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    box->showPopup();
    box->view()->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    // This moves the highlight in the open list and does not change the combo box's own choice.
    // The choice is made by setCurrentIndex(2) below, after the first check that nothing was
    // asked.
    box->view()->setCurrentIndex(box->model()->index(2, 0));
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(" / ").toStdString();
    box->setCurrentIndex(2);
    box->hidePopup();
    box->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(" / ").toStdString();
    EXPECT_EQ(box->currentText(), "2") << "coming back from the list keeps the choice";
    // Now the focus goes to another control, which is a real leaving. One question is expected,
    // not three, although the focus has left the box, come back and left again.
    p->Command2->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(dialogs.shown.size(), 1);
    // The text joins the unit and the choice: unit 1 with "2" chosen gives "1호기2 번".
    EXPECT_TRUE(dialogs.shown[0].contains("1호기2 번 생산 자료를"))
        << dialogs.shown[0].toStdString();
  }
}

// Questions that delete or issue (the stop icon) answer No to a stray Enter; others Yes.
TEST_F(CommandPanelUi, StrayEnterOnADestructiveQuestionIsNo) {
  struct Case {
    keld::Dialogs::Icon icon;
    bool want;
  } cases[] = {{keld::Dialogs::Icon::Stop, false}, {keld::Dialogs::Icon::Question, true}};
  // The real message boxes are used here instead of the fixture's recorded dialogs, because the
  // default button is what is being tested.
  keld::QtDialogs qt;
  for (const Case& c : cases) {
    // yes_no() blocks in its own event loop, so the Enter has to be queued before the call; the
    // zero timer then fires inside that loop, when the box is already the active modal widget.
    // Enter presses the default button, which gives the answer.
    QTimer::singleShot(0, [] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
      }
    });
    EXPECT_EQ(qt.yes_no("생산입력 자료 삭제", "1호기1 번 생산 자료를 삭제합니까?", c.icon), c.want);
  }
}

// The arrow keys move along the chain through real key events; with one unit the hidden
// Command3 is passed over. Leaving a combo box by an arrow key asks nothing.
TEST_F(CommandPanelUi, ArrowKeysMoveAlongTheFocusChain) {
  // Runs the table with two units and then with one. The cases are built anew for each console
  // because they hold pointers into it.
  for (const char* units : {"2", "1"}) {
    SCOPED_TRACE(units);
    keld::console::CommandPanel* p = open(units, "1", "0");
    console->show();
    QApplication::setActiveWindow(console.get());
    QApplication::processEvents();
    keld::console::ScheduleGrid* s = console->schedule();
    keld::plantlink::QueueGrid* q1 = console->queues()->Grid1;
    // With two units the first step goes from Command2 to Command3, with one straight to mda_Cbo.
    // The cast in the table gives both branches of the conditional a common pointer type.
    const bool two = std::string(units) == "2";
    QWidget* sched = s->Grid3;
    struct Case {
      QWidget* from;
      Qt::Key key;
      QWidget* to;
    };
    // In an order that leaves a combo box only by an arrow key: leaving it otherwise acts on it.
    const std::vector<Case> cases = {
        {p->Command2, Qt::Key_Right, two ? static_cast<QWidget*>(p->Command3) : p->mda_Cbo},
        {p->mda_Cbo, Qt::Key_Down, sched},
        {p->Command2, Qt::Key_Up, p->Command4},
        {p->Command4, Qt::Key_Left, s->Check5},
        {s->Check5, Qt::Key_Left, p->Combo1},
        {p->Combo1, Qt::Key_Up, s->Check4},
        {s->Check4, Qt::Key_Right, p->Combo1},
        {p->Combo1, Qt::Key_Down, s->Check5},
        {s->Check5, Qt::Key_Right, p->Command4},
        {p->Command4, Qt::Key_Right, q1},
        {s->Check4, Qt::Key_Left, p->mda_Cbo},
        {p->mda_Cbo, Qt::Key_Left, sched},
    };
    dialogs.shown.clear();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.from->objectName().toStdString() + " " + std::to_string(int(c.key)));
      // Where a case starts at the control the one before it ended on, the focus is not set again,
      // so the arrow key itself is what brought it there. In the other cases setFocus() must leave
      // _lastkey_chk clear, even right after a step into a grid, which leaves it set.
      if (QApplication::focusWidget() != c.from) {
        c.from->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), c.from);
        EXPECT_FALSE(station->state.grid_cursors._lastkey_chk);
      }
      QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
      QApplication::sendEvent(c.from, &press);
      QApplication::processEvents();
      // Set by the arrow key; the next control of the chain clears it as it gets the focus.
      EXPECT_EQ(station->state.grid_cursors._lastkey_chk, c.to == sched || c.to == q1);
      // A target may pass the focus on to a widget inside it, as the queue grid does.
      // isAncestorOf() is false for the widget itself, so both tests are needed.
      QWidget* now = QApplication::focusWidget();
      ASSERT_NE(now, nullptr);
      EXPECT_TRUE(now == c.to || c.to->isAncestorOf(now)) << now->objectName().toStdString();
      if (c.to == sched) {
        // Entering the schedule by an arrow key puts the cursor on the kNo column, whether it
        // comes from Down or from Left.
        EXPECT_EQ(s->Grid3->currentIndex().column(), keld::console::col::kNo);
      }
    }
    // Command3 is hidden with one unit and cannot take the focus, so its way back to Command2 is
    // tried with two units alone.
    if (two) {
      p->Command3->setFocus(Qt::OtherFocusReason);
      QApplication::processEvents();
      QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
      QApplication::sendEvent(p->Command3, &left);
      QApplication::processEvents();
      EXPECT_EQ(QApplication::focusWidget(), p->Command2);
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(" / ").toStdString();
    // The next open() builds the new console before the old one is destroyed, so the old one is
    // taken off the screen first.
    console->hide();
  }
}

// The whole console offscreen, every control in place, for the eye (the PNG beside the tests).
TEST_F(CommandPanelUi, WholeConsoleScreenshot) {
  keld::console::CommandPanel* p = open("2", "1", "1");
  // The size is fixed before showing, since both the bounds check on the controls and the size of
  // the picture depend on it.
  console->resize(1024, 715);
  console->setup();  // takes the start cover away
  console->show();
  QApplication::processEvents();
  for (const char* name :
       {"Command1",  "Command2", "Command3", "Command4", "Command10", "Command11",
        "Command12", "mda_Cbo",  "Combo1",   "Text7",    "Text6",     "Text12",
        "Text29",    "Text32",   "Text37",   "Text42",   "Grid3",     "Grid1",
        "Grid5",     "Check4",   "Check5",   "Text8",    "Label27"}) {
    SCOPED_TRACE(name);
    QWidget* w = console->findChild<QWidget*>(name);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    const QRect r(w->mapTo(console.get(), QPoint(0, 0)), w->size());
    EXPECT_TRUE(console->rect().contains(r)) << r.x() << "," << r.y();
  }
  // These constants have boxes in the map like the others, but box and caption are both kept
  // hidden. The caption is found by name: "Label_Text9" belongs to Text9.
  for (const char* hidden : {"Text9", "Text10", "Text11", "Text13", "Text14", "Text15"}) {
    SCOPED_TRACE(hidden);
    ASSERT_EQ(p->constants.count(hidden), 1u);
    EXPECT_TRUE(p->constants.at(hidden)->isHidden());
    QWidget* caption = console->findChild<QWidget*>(QString("Label_") + hidden);
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isHidden());
  }
  EXPECT_TRUE(console->Command5->isHidden());
  const QString png = QString(KELD_BINARY_DIR) + "/console_offscreen.png";
  const QPixmap shot = console->grab();
  // grab() gives its size in device pixels, so this equality also needs a pixel ratio of 1.
  EXPECT_EQ(shot.size(), QSize(1024, 715));
  EXPECT_TRUE(shot.save(png, "PNG"));
  // Reading the file back shows that a decodable picture was written, beyond save() reporting
  // success.
  EXPECT_FALSE(QImage(png).isNull());
}

}  // namespace

namespace {

// "지난일자보기" opens the past-day viewer over the disabled console; its panel's header clicks put
// the truck master in the trip grid's orders; closing it gives the console and its focus back.
TEST_F(CommandPanelUi, PastDayButtonOpensTheViewerOverTheConsole) {
  keld::console::CommandPanel* p = open("1", "1", "0");
  console->show();
  console->activateWindow();
  // Activation is asynchronous, so the test waits for it; key clicks and the focus check after
  // closing depend on an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(console.get()));
  ASSERT_NE(p->Command4, nullptr);
  EXPECT_EQ(p->Command4->text(), "지난일자보기");
  p->Command4->setFocus();
  QTest::keyClick(p->Command4, Qt::Key_Space);
  keld::reports::o_keld1* viewer = nullptr;
  // The button does not hand back the window it opens, so it is looked for among the top-level
  // widgets. Checking isVisible() passes over windows that are closed but not yet destroyed.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* f = dynamic_cast<keld::reports::o_keld1*>(w); f && f->isVisible()) viewer = f;
  }
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(console->isEnabled());
  EXPECT_EQ(station->state.form_handles.Okeld1_name, "o_keld1");
  // A second press while it is open (the console's keys are off) would only bring it forward.
  EXPECT_EQ(keld::reports::open_past_day(*station, console.get(), {}), viewer);

  QHeaderView* header = viewer->_grid_car1->grid->horizontalHeader();
  // The signal is emitted directly in place of a mouse click. Section 1 is tried first, so that
  // the following click on section 0 has a different order to change back.
  header->sectionClicked(1);
  EXPECT_EQ(station->areas.at(keld::area::kTruck).order(), "T_NAME");
  header->sectionClicked(0);
  EXPECT_EQ(station->areas.at(keld::area::kTruck).order(), "T_CODE");

  viewer->Command1->click();
  QApplication::processEvents();
  EXPECT_TRUE(console->isEnabled());
  EXPECT_TRUE(station->state.form_handles.Okeld1_name.empty());
  EXPECT_EQ(QApplication::focusWidget(), p->Command4);
  // processEvents() does not carry out deferred deletions, so a window closed with deleteLater()
  // would linger into the next test. This destroys it now.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // The arrow chain: back to the restore box, on to unit 1's queue.
  QTest::keyClick(p->Command4, Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), console->schedule()->Check5);
  p->Command4->setFocus();
  QTest::keyClick(p->Command4, Qt::Key_Right);
  EXPECT_TRUE(console->queues()->Grid1->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(CommandPanelUi, Command10OpensTheDailyReportOverTheDisabledConsole) {
  keld::console::CommandPanel* p = open("1", "1", "0");
  ASSERT_NE(p->Command10, nullptr);
  EXPECT_EQ(p->Command10->text(), "일보인쇄");
  p->Command10->click();
  keld::reports::rview* report = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == "rview" && w->isVisible())
      report = qobject_cast<keld::reports::rview*>(w);
  }
  // The loop above finds the report by its object name; qobject_cast gives null for any other
  // type, and this stops the test before it is used.
  ASSERT_NE(report, nullptr);
  EXPECT_FALSE(console->isEnabled());
  EXPECT_EQ(station->state.form_handles.Rview_name, "rview");
  EXPECT_EQ(report->Text2->text(), QString::fromStdString(station->state.day_files.yydate));
  // Set before quit(), so that a question asked on the way out is answered Yes. quit() then
  // returns true, enables the console and clears the stored form name.
  dialogs.answer = true;
  EXPECT_TRUE(report->quit());
  EXPECT_TRUE(console->isEnabled());
  EXPECT_TRUE(station->state.form_handles.Rview_name.empty());
}

// Its right-click opens the water-truck register.
TEST_F(CommandPanelUi, PastDayButtonsRightClickOpensTheWaterRegister) {
  keld::console::CommandPanel* p = open("1", "1", "0");
  // The right-click is connected here and not in open(), so the event below would reach nothing
  // without this call.
  keld::console::install_ticket_buttons(*console, *station, nullptr, nullptr);
  console->show();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(4, 4),
                         p->Command4->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(p->Command4, &menu);
  keld::records::o_keld* reg = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* f = dynamic_cast<keld::records::o_keld*>(w); f && f->isVisible()) reg = f;
  }
  ASSERT_NE(reg, nullptr);
  EXPECT_FALSE(console->isEnabled());
  reg->hide_button->click();
  QApplication::processEvents();
  EXPECT_TRUE(console->isEnabled());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The vehicle windows from the console: the remark of a shipped schedule row and a truck code in
// the trip grid, each over the disabled console.
TEST_F(CommandPanelUi, RemarkAndTruckCodeRightClicksOpenTheVehicleWindows) {
  open("1", "1", "0");
  keld::console::install_ticket_buttons(*console, *station, nullptr, nullptr);
  station->state.station_config.ch_vema = "KELD";
  xbase::Table& y = station->areas.at(keld::area::kSchedule);
  // The schedule row and the ticket are tied by CODE 1: the window opened from the remark shows
  // code 1 in its header and this one ticket as its single row.
  y.go(1);
  y.replace(xbase::Assignments{{"CODE", 1},
                               {"YE", *xbase::Decimal::parse("30")},
                               {"CH", *xbase::Decimal::parse("6")},
                               {"NUGE", 1}});
  xbase::Table& so = station->areas.at(keld::area::kTicket);
  so.append(xbase::Assignments{{"CONO", 1},
                               {"CODE", 1},
                               {"CNO", std::string("0012")},
                               {"NAME", xbase::cp949("김기사")},
                               {"TIME", std::string("0930")},
                               {"LUBE", *xbase::Decimal::parse("6")}});
  console->show();
  // The tables were changed directly, behind the grids, so both have to read them again before a
  // cell can be clicked.
  console->schedule()->refresh();
  console->trips()->requery();
  QApplication::processEvents();
  // The argument is a null pointer that carries nothing but its type: T is deduced from it, and
  // the visible top-level window of that type is returned, or null when there is none.
  auto find = [](auto* none) {
    using T = std::remove_pointer_t<decltype(none)>;
    T* out = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* f = dynamic_cast<T*>(w); f && f->isVisible()) out = f;
    }
    return out;
  };

  auto* grid = console->schedule()->Grid3;
  // visualRect() answers in viewport coordinates, so the click has to go to the viewport and not
  // to the grid itself.
  const QRect remark = grid->visualRect(grid->model()->index(0, keld::console::col::kRemark));
  QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, remark.center());
  QApplication::processEvents();
  auto* rows = find(static_cast<keld::records::car_disp*>(nullptr));
  ASSERT_NE(rows, nullptr);
  EXPECT_FALSE(console->isEnabled());
  EXPECT_EQ(rows->logic().header().code, 1);
  EXPECT_EQ(rows->Grid1->rowCount(), 1);
  EXPECT_TRUE(rows->buttons["전체수정"]->isVisible());
  rows->close_button->click();
  QApplication::processEvents();
  EXPECT_TRUE(console->isEnabled());
  // Closing the window leaves the schedule on the cell it was opened from.
  EXPECT_EQ(grid->currentIndex().column(), keld::console::col::kRemark);

  auto* trips = console->trips()->Grid2;
  const QRect code = trips->visualRect(trips->model()->index(0, 0));
  QTest::mouseClick(trips->viewport(), Qt::RightButton, {}, code.center());
  QApplication::processEvents();
  auto* truck = find(static_cast<keld::records::car_disp1*>(nullptr));
  ASSERT_NE(truck, nullptr);
  // The label is put together from the ticket's CNO and NAME: "0012" and "김기사" give "0012호(김기사)".
  // The name lies in the table as cp949 and has to be converted for display.
  EXPECT_EQ(truck->truck_label->text(), QString::fromUtf8("0012호(김기사)"));
  EXPECT_FALSE(console->isEnabled());
  truck->close();
  QApplication::processEvents();
  EXPECT_TRUE(console->isEnabled());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The entry line on the console: the fill puts the focus on the volume box, the time box turns to
// "-" as it is entered, Del in the commit box empties the line and goes back to the schedule.
TEST_F(CommandPanelUi, EntryLineFillTimeBoxAndClear) {
  open("1", "1", "0");
  console->setup();
  console->show();
  QApplication::setActiveWindow(console.get());
  QApplication::processEvents();
  keld::console::EntryLineWidget* line = console->entry_line();
  ASSERT_NE(line, nullptr);
  xbase::Table& y = station->areas.at(10);
  y.go(1);
  y.replace(xbase::Assignments{{"SAHO", xbase::cp949("대한건설")}, {"BHAP", "25-240-15"}});
  station->state.picker_protocol.RECPOS = 1;
  line->fill();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), line->Text37);
  EXPECT_EQ(line->Text29->text(), "입력");
  EXPECT_EQ(line->Text32->text(), "1");
  EXPECT_EQ(line->Text33->text(), "대한건설");
  EXPECT_EQ(line->Text36->text(), "25-240-15");
  EXPECT_EQ(line->Text37->text(), "6.00");
  // "550" typed over the selected volume is 5.50.
  line->Text37->selectAll();
  QTest::keyClicks(line->Text37, "550");
  EXPECT_EQ(line->Text37->text(), "5.50");
  line->Text41->setText("0930");
  line->Text41->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(line->Text41->text(), "-");
  EXPECT_EQ(status.text8_, "1 호기 시간을 입력하세요. (『-』는 자동)");

  const std::string queue = [&] {
    xbase::Table& q = station->areas.at(1);
    std::string all;
    for (std::uint32_t r = 1; r <= q.reccount(); ++r) {
      q.go(r);
      all += q.raw_record();
    }
    return all;
  }();
  line->Text42->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(line->Text42, &del);
  QApplication::processEvents();
  EXPECT_EQ(line->Text32->text(), "0");
  EXPECT_EQ(line->Text33->text(), "");
  EXPECT_EQ(line->Text37->text(), "6.00");
  EXPECT_EQ(line->Text41->text(), "");
  EXPECT_EQ(line->Text29->text(), "입력");
  EXPECT_EQ(status.text8_, "");  // the time prompt went with the line
  EXPECT_EQ(QApplication::focusWidget(), console->schedule()->Grid3);
  // Enter on the emptied line writes nothing.
  line->Text42->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(line->Text42, &enter);
  QApplication::processEvents();
  xbase::Table& q = station->areas.at(1);
  std::string after;
  for (std::uint32_t r = 1; r <= q.reccount(); ++r) {
    q.go(r);
    after += q.raw_record();
  }
  EXPECT_EQ(after, queue);
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

}  // namespace

namespace {
// On line with nothing to print the commit asks first; Yes puts the clerk back in the box of the
// volume to print with the line as it was, nothing queued.
TEST_F(CommandPanelUi, EntryLineWithNothingToPrintGoesBackToItsBox) {
  open("1", "1", "0");
  console->setup();
  console->show();
  QApplication::setActiveWindow(console.get());
  QApplication::processEvents();
  keld::console::EntryLineWidget* line = console->entry_line();
  ASSERT_NE(line, nullptr);
  station->state.unit_state.BP1_ON = 1;
  station->state.picker_protocol.RECPOS = 1;
  line->fill();
  QApplication::processEvents();
  line->Text38->setText("0.00");
  line->Text39->setText("0101");
  const std::uint32_t slot_code = [&] {
    xbase::Table& q = station->areas.at(1);
    q.go(1);
    return std::uint32_t(q.integer("CODE"));
  }();
  dialogs.answer = true;
  line->Text42->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(line->Text42, &enter);
  QApplication::processEvents();
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_TRUE(dialogs.shown[0].contains("송장 없이 출하됩니다")) << dialogs.shown[0].toStdString();
  EXPECT_EQ(QApplication::focusWidget(), line->Text38);
  EXPECT_EQ(line->Text32->text(), "1");  // the line stays filled
  xbase::Table& q = station->areas.at(1);
  q.go(1);
  EXPECT_EQ(std::uint32_t(q.integer("CODE")), slot_code);
}

TEST_F(CommandPanelUi, Text7RightClickBrowsesTheSettingsAndTheTicketModeFollows) {
  keld::console::CommandPanel* p = open("1", "1", "0");
  QLineEdit* text7 = p->constants.at("Text7");
  EXPECT_EQ(text7->contextMenuPolicy(), Qt::CustomContextMenu);
  struct Case {
    const char* typed;
    const char* mode;
  } cases[] = {{"DOS", "DOS"}, {"2", "2"}};
  for (const Case& c : cases) {
    // The browse runs inside the emit below and returns when it is closed, so the timer has to be
    // set beforehand. It acts as the clerk inside that loop. If no browse is found, shown stays
    // false and the case fails.
    bool shown = false;
    QTimer::singleShot(0, [&] {
      auto* browse = console->findChild<keld::TableBrowse*>("etc");
      if (!browse) return;
      // The menu bar is shown while the settings are browsed.
      shown = browse->isVisible() && browse->menu_bar && browse->menu_bar->isVisible();
      keld::TableBrowseModel* m = browse->model;
      // The column is found by its header and not by a fixed index, so adding fields to the
      // settings does not send the edit to the wrong one.
      for (int col = 0; col < m->columnCount(); ++col) {
        if (m->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString() == "PRT_INI") {
          m->setData(m->index(0, col), QString(c.typed), Qt::EditRole);
        }
      }
      // The edit was already handed over by setData(), so closing with reject() does not take it
      // back. The print mode is expected to follow it.
      browse->reject();
    });
    emit text7->customContextMenuRequested(QPoint(2, 2));
    EXPECT_TRUE(shown) << c.typed;
    // Table fields are padded with blanks to their width, so the value is trimmed before it is
    // compared.
    EXPECT_EQ(xbase::trim(station->state.print_settings.prt_use), c.mode);
    // The settings table is open while it is browsed and has to be closed again afterwards.
    EXPECT_FALSE(station->areas.used(keld::area::kSettings));
  }
}
}  // namespace

namespace {
// The truck form as the entry line opens it: notes whether Esc would close it then.
class EscNotingPickers : public keld::Pickers {
 public:
  explicit EscNotingPickers(keld::Station& s) : station(s) {}
  // Opens no window. Whether Esc would close the truck form is worked out at the moment of the
  // call, because the look-up state it depends on can change again afterwards.
  std::string open(keld::PickerKind kind) override {
    if (kind == keld::PickerKind::Truck) {
      esc_would_close.push_back(
          keld::records::esc_closes(station, keld::records::MasterKind::Truck));
    }
    return {};
  }
  keld::Station& station;
  // One entry for each opening of the truck picker, so its size also tells how often it was
  // opened.
  std::vector<bool> esc_would_close;
};

TEST_F(CommandPanelUi, EntryLineTruckPickerClosesOnEscAfterAScheduleLookUp) {
  auto& c = station->state.station_config;
  keld::load_step(*station);
  c.BPan = "1";
  c.com1_use = "1";
  c.COM2_USE = "0";
  // open() assembles the console without pickers, so this test does the same steps itself and
  // passes its own.
  EscNotingPickers pickers(*station);
  console = std::make_unique<keld::console::tarvo>(*station, nullptr);
  console->send_frame = [this](int unit) { ++sends[unit]; };
  console->assemble(&pickers, {});
  console->setup();
  console->show();
  QApplication::setActiveWindow(console.get());
  QApplication::processEvents();
  keld::console::EntryLineWidget* line = console->entry_line();
  ASSERT_NE(line, nullptr);
  station->state.picker_protocol.RECPOS = 1;
  line->fill();
  QApplication::processEvents();

  // A mix code looked up in the schedule leaves its code behind, which no truck code matches.
  station->state.picker_protocol.LOOK_CODE = "2001";
  // Confirms the starting point: with the code left behind, Esc would not close the form. Without
  // this check the expectation below could pass with nothing having been reset.
  ASSERT_FALSE(keld::records::esc_closes(*station, keld::records::MasterKind::Truck));
  line->Text39->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  // Tab out of Text39 with no truck given opens the picker. The entry line has to deal with the
  // left-over code before that call, and the focus still moves on to Text40 although nothing was
  // picked.
  QTest::keyClick(line->Text39, Qt::Key_Tab);
  QApplication::processEvents();
  ASSERT_EQ(pickers.esc_would_close.size(), 1u);
  EXPECT_TRUE(pickers.esc_would_close[0]);
  EXPECT_EQ(QApplication::focusWidget(), line->Text40);
}
}  // namespace

namespace {
// After a confirmation, an issue or a removal the focus waits on the unit's fill button: Enter
// presses it, as Space does, and so do the resend buttons.
TEST_F(CommandPanelUi, EnterPressesTheFocusedPanelButton) {
  keld::console::CommandPanel* p = open("2", "1", "1");
  console->show();
  QApplication::setActiveWindow(console.get());
  QApplication::processEvents();
  station->state.picker_protocol.RECPOS = 1;
  p->Command3->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(p->Command3, Qt::Key_Return);
  EXPECT_EQ(keld::plantlink::read_slot(*station, 2, 1).code, 1);
  p->Command2->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(p->Command2, Qt::Key_Enter);
  EXPECT_EQ(command2, 1);
  p->Command12->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(p->Command12, Qt::Key_Return);
  EXPECT_EQ(keld::plantlink::selected_unit(station->state.unit_state), 2);
  p->Command11->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(p->Command11, Qt::Key_Return);
  EXPECT_EQ(keld::plantlink::selected_unit(station->state.unit_state), 1);
  EXPECT_EQ(sends, (std::map<int, int>{{1, 1}, {2, 1}}));
}

// The buttons that open other forms and have no key of their own are on the console's Tab chain:
// the message line's row right after the schedule grid, the reports after the trip grid's zoom
// button; Tab and Shift+Tab walk them both ways, Enter presses them, and when the form a button
// opened has gone the focus is on that button again.
TEST_F(CommandPanelUi, TheFormButtonsAreOnTheTabChainAndTakeTheFocusBack) {
  keld::console::CommandPanel* p = open("1", "1", "0");
  const keld::console::TicketButtons b =
      keld::console::install_ticket_buttons(*console, *station, nullptr, nullptr);
  console->setup();
  console->show();
  QApplication::setActiveWindow(console.get());
  QApplication::processEvents();
  keld::console::ScheduleGrid* s = console->schedule();
  QWidget* zoom = console->trips()->Command9;
  auto tab = [](bool forward) {
    QWidget* f = QApplication::focusWidget();
    const bool grid = qobject_cast<QAbstractItemView*>(f) != nullptr;
    Qt::KeyboardModifiers m = grid ? Qt::ControlModifier : Qt::NoModifier;
    if (!forward) m |= Qt::ShiftModifier;
    QTest::keyClick(f, Qt::Key_Tab, m);
    QApplication::processEvents();
    return QApplication::focusWidget();
  };
  auto name = [](QWidget* w) { return w ? w->objectName().toStdString() : std::string("-"); };
  const std::vector<QWidget*> row = {s->Grid3,     b.Command7,   b.Command8, b.Command6,
                                     p->Command15, p->Command17, s->Check4};  // 일괄전송 hidden
  s->Grid3->setFocus();
  for (std::size_t i = 1; i < row.size(); ++i) EXPECT_EQ(name(tab(true)), name(row[i]));
  for (std::size_t i = row.size() - 1; i-- > 0;) EXPECT_EQ(name(tab(false)), name(row[i]));
  zoom->setFocus();
  EXPECT_EQ(name(tab(true)), name(p->Command10));
  EXPECT_EQ(name(tab(true)), name(p->Command4));
  EXPECT_NE(tab(true), zoom);
  EXPECT_EQ(name(tab(false)), name(p->Command4));
  EXPECT_EQ(name(tab(false)), name(p->Command10));
  EXPECT_EQ(name(tab(false)), name(zoom));

  // Enter on each opens its form; closing the form gives its button the focus again.
  auto shown = [](const char* object) -> QWidget* {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == object && w->isVisible()) return w;
    }
    return nullptr;
  };
  auto settle = [] {
    for (int i = 0; i < 4; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  };
  struct Case {
    QPushButton* button;
    const char* form;
    std::function<void(QWidget*)> close;
  } cases[] = {
      {b.Command7, "sujung", [](QWidget* f) { QTest::keyClick(f->focusWidget(), Qt::Key_Escape); }},
      {b.Command8, "vema_song",
       [](QWidget* f) { QTest::keyClick(f->focusWidget(), Qt::Key_Escape); }},
      {b.Command6, "o_keld",
       [](QWidget* f) { static_cast<keld::records::o_keld*>(f)->hide_button->click(); }},
      {p->Command10, "rview",
       [this](QWidget* f) {
         dialogs.answer = true;
         static_cast<keld::reports::rview*>(f)->quit();
       }},
      {p->Command4, "o_keld1",
       [](QWidget* f) { static_cast<keld::reports::o_keld1*>(f)->Command1->click(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    c.button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(c.button, Qt::Key_Return);
    settle();
    QWidget* form = shown(c.form);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(console->isEnabled());
    QApplication::setActiveWindow(form);
    QApplication::processEvents();
    c.close(form);
    settle();
    EXPECT_TRUE(console->isEnabled());
    EXPECT_EQ(name(QApplication::focusWidget()), name(c.button));
  }
}

}  // namespace
