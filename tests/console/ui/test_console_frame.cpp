// The console frame in a real (offscreen) window: its controls, the set-up by configuration, the
// recount shown in the boxes and the list, and the quit by Esc.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <vector>

#include "common/station_fixture.h"
#include "console/schedule.h"
#include "console/ui/schedule_grid.h"
#include "console/ui/tarvo_form.h"
#include "data/load_step.h"
#include "plantlink/queues.h"
#include "plantlink/ui/queue_grid.h"
#include "records/ui/form_requester.h"
#include "records/ui/master_form.h"
#include "xbase/codepage.h"

namespace {

int argc_ = 1;
char arg0_[] = "test_console";
char* argv_[] = {arg0_, nullptr};

class ConsoleFrame : public keldtest::StationTest {
 protected:
  ConsoleFrame() : keldtest::StationTest(true) {
    if (!QApplication::instance()) new QApplication(argc_, argv_);
  }

  std::unique_ptr<keld::console::tarvo> open_console(const std::string& bpan = "1") {
    std::string cfg = keldtest::read_bytes(plant / "config.kel");
    cfg[4] = bpan[0];
    keldtest::write_bytes(plant / "config.kel", cfg);
    station->state.station_config.BPan = bpan;
    keld::load_step(*station);
    auto c = std::make_unique<keld::console::tarvo>(*station, nullptr);
    c->assemble(nullptr, {});
    c->setup();
    return c;
  }

  void add_ticket(int cono, const char* bno, int chek, const char* lube) {
    xbase::Table t = open(station->state.day_files.lcSJfname);
    t.append({{"CONO", cono},
              {"CODE", 1},
              {"SAHO", xbase::cp949("대한건설")},
              {"BNO", bno},
              {"CHEK", chek},
              {"LUBE", *xbase::Decimal::parse(lube)}});
  }
};

TEST_F(ConsoleFrame, ShowsItsControlsAndTheRecountAfterSetUp) {
  auto c = open_console();
  EXPECT_EQ(c->size(), QSize(1024, 715));
  EXPECT_FALSE(c->Command5->isVisible() && !c->Command5->isHidden());
  EXPECT_TRUE(c->Command5->isHidden());
  EXPECT_EQ(c->Text17->text(), "메세지");
  ASSERT_EQ(c->Grid6->model()->columnCount(), 22);
  EXPECT_EQ(c->Grid6->model()->headerData(0, Qt::Horizontal).toString(), "송장No");
  EXPECT_EQ(c->Grid6->model()->headerData(21, Qt::Horizontal).toString(), "구 분");
  EXPECT_LE(c->Grid6->columnWidth(2), 1);  // customer code: practically hidden
  EXPECT_EQ(c->totals.at("Text1")->text(), "   0.00");
  // The schedule grid sits in its region and shows the day's seed row.
  auto* grid3 = c->region("Grid3")->findChild<QTableView*>("Grid3");
  ASSERT_NE(grid3, nullptr);
  EXPECT_EQ(grid3->model()->rowCount(), 1);
  for (const char* region : {"Grid3", "Grid1", "Grid2", "CommandPanel", "EntryLine"}) {
    EXPECT_NE(c->region(region), nullptr) << region;
  }
  // One unit: unit 2's queue is hidden and unit 1's takes the width of both.
  EXPECT_TRUE(c->region("Grid5")->isHidden());
  EXPECT_EQ(c->region("Grid1")->width(), 760);
}

// The console's set-up ends with the schedule open for the picks (work 0), as its first recount
// leaves it; a schedule the clerk locks afterwards stays locked through later recounts.
// The console's window has no title bar and no buttons: it is not minimised, maximised or closed
// from a frame, and a close request from the window manager is ignored.
TEST_F(ConsoleFrame, TheMainWindowHasNoTitleBarAndNoWindowButtons) {
  keld::console::MainWindow w;
  const Qt::WindowFlags f = w.windowFlags();
  EXPECT_TRUE(f.testFlag(Qt::FramelessWindowHint));
  for (Qt::WindowType button :
       {Qt::WindowTitleHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
        Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint}) {
    EXPECT_FALSE(f.testFlag(button)) << int(button);
  }
  EXPECT_EQ(w.windowTitle(), "기초 자료 정리중");
  w.show();
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.size(), QSize(1024, 715));
}

// What the start says before the console opens (an update check given up) reaches the console's
// message line once it is attached.
TEST_F(ConsoleFrame, WhatTheStartSaidBeforeTheConsoleShowsInItsMessageLine) {
  keld::console::MainWindow w;
  w.set_text8("업데이트 확인을 그만두었습니다");
  w.set_label27("0개 전송");
  keld::MemoryStatusLine console;
  w.attach(&console);
  EXPECT_EQ(console.text8_, QString::fromUtf8("업데이트 확인을 그만두었습니다"));
  EXPECT_EQ(console.label27_, QString::fromUtf8("0개 전송"));
  EXPECT_EQ(w.text8(), console.text8_);
}

// The boxes, labels and buttons placed on the console itself (not the areas' frames, which hold
// their own) each have a place of their own: none covers another.
TEST_F(ConsoleFrame, NoControlCoversAnother) {
  auto c = open_console("2");
  c->show();
  std::vector<QWidget*> placed;
  for (QWidget* w : c->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w->isHidden() || w->metaObject() == &QFrame::staticMetaObject) {
      continue;
    }
    placed.push_back(w);
  }
  ASSERT_GT(placed.size(), 20u);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    EXPECT_TRUE(c->rect().contains(placed[i]->geometry())) << placed[i]->objectName().toStdString();
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      EXPECT_FALSE(placed[i]->geometry().intersects(placed[j]->geometry()))
          << placed[i]->objectName().toStdString() << " / "
          << placed[j]->objectName().toStdString();
    }
  }
}

TEST_F(ConsoleFrame, SetUpLeavesTheScheduleOpenAndARecountKeepsTheClerksLock) {
  auto c = open_console();
  EXPECT_EQ(station->state.work, 0);
  EXPECT_TRUE(keld::console::schedule_cell_typed(*station, keld::console::col::kMixCode));
  station->state.work = 1;  // the clerk unticks 예정작업
  c->tot_yejung();
  EXPECT_EQ(station->state.work, 1);
}

// The code columns of the schedule are the edit mode's: an issue (or a closed form) that hands
// the focus back to the schedule leaves them as the clerk set them with 예정작업, although the
// start-up has left the schedule open for the picks.
TEST_F(ConsoleFrame, TheCodeColumnsFollowTheEditModeThroughIssues) {
  auto c = open_console();
  c->show();
  QTableView* grid3 = c->schedule()->Grid3;
  using keld::console::col::kCustomerCode;
  using keld::console::col::kSiteCode;
  for (bool edit : {false, true, false}) {
    SCOPED_TRACE(edit);
    if (c->schedule()->Check4->isChecked() != edit) {
      c->schedule()->Check4->setFocus();
      QTest::keyClick(c->schedule()->Check4, Qt::Key_Space);
    }
    for (int issues = 0; issues < 2; ++issues) {
      EXPECT_EQ(grid3->isColumnHidden(kCustomerCode), !edit);
      EXPECT_EQ(grid3->isColumnHidden(kSiteCode), !edit);
      c->focus_after_issue(1);
    }
  }
}

TEST_F(ConsoleFrame, TwoUnitsShowBothQueues) {
  auto c = open_console("2");
  EXPECT_FALSE(c->region("Grid5")->isHidden());
  EXPECT_LT(c->region("Grid1")->width(), 760);
}

TEST_F(ConsoleFrame, RecountFillsBoxesAndListFromTheDaysTickets) {
  auto c = open_console();
  add_ticket(1, "1", 0, "6.00");
  add_ticket(2, "3", 0, "2.50");
  add_ticket(3, "2", 0, "4.00");
  add_ticket(4, "1", 1, "6.00");  // deleted: in no total
  add_ticket(5, "2", 5, "3.00");  // return load: a truck, no m3
  c->tot_yejung();
  EXPECT_EQ(c->totals.at("Text5")->text(), "   8.50");
  EXPECT_EQ(c->totals.at("Text16")->text(), "   2");
  EXPECT_EQ(c->totals.at("Text30")->text(), "   4.00");
  EXPECT_EQ(c->totals.at("Text31")->text(), "   2");
  ASSERT_EQ(c->Grid6->model()->rowCount(), 3);
  EXPECT_EQ(c->Grid6->model()->data(c->Grid6->model()->index(0, 3)).toString(), "대한건설");
  EXPECT_EQ(c->Grid6->currentIndex().row() >= 0
                ? c->Grid6->selectionModel()->selectedRows()[0].row()
                : -1,
            1);  // the last row but one

  // A screenshot for a reviewer's eye.
  c->show();
  QApplication::processEvents();
  c->grab().save(QString(KELD_BINARY_DIR) + "/console-frame.png");
}

TEST_F(ConsoleFrame, EscAsksAndQuitsOrStartsThePanelKeys) {
  auto c = open_console();
  int quits = 0, keys = 0;
  c->on_quit = [&] { ++quits; };
  c->bp_test = [&] { ++keys; };
  station->state.picker_protocol.LOOK_CODE = "123";
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);

  dialogs.answer = false;
  QApplication::sendEvent(c.get(), &esc);
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(station->state.picker_protocol.LOOK_CODE, "123");

  dialogs.answer = true;
  QApplication::sendEvent(c.get(), &esc);
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(station->state.picker_protocol.LOOK_CODE.empty());
  ASSERT_FALSE(dialogs.shown.isEmpty());
  EXPECT_TRUE(dialogs.shown.last().startsWith("종료 확인|레미콘 출하 관리 프로그램 1.0"));
  EXPECT_TRUE(dialogs.shown.last().endsWith("을 모두 종료하시겠습니까?"));
}

}  // namespace

namespace {

// A day file that cannot be read gives the error dialog at the load step; after Yes the console
// opens with that area empty and keeps working instead of failing on every redraw.
TEST_F(ConsoleFrame, ADamagedDayFileLeavesAWorkingConsole) {
  const xbase::Date today = station->today();
  for (auto kind : {keld::DayFile::Schedule, keld::DayFile::Tickets}) {
    keldtest::write_bytes(station->paths().day_path(kind, today), std::string(20, 'x'));
  }
  keld::load_step(*station);
  EXPECT_FALSE(station->areas.used(10));
  EXPECT_FALSE(station->areas.used(4));
  const int dialogs_at_load = dialogs.shown.size();
  EXPECT_GE(dialogs_at_load, 2);

  auto c = std::make_unique<keld::console::tarvo>(*station, nullptr);
  c->assemble(nullptr, {});
  c->setup();
  c->show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  c->tot_yejung();
  // Each later failure is reported, but a redraw does not raise a dialog of its own.
  const int after = dialogs.shown.size();
  for (int i = 0; i < 5; ++i) {
    c->update();
    QApplication::processEvents();
  }
  EXPECT_EQ(dialogs.shown.size(), after);
  EXPECT_EQ(c->Grid6->model()->rowCount(), 0);
}

// A picker or management screen opened from the console gives the focus back where the clerk
// was when it closes (the grid of the requesting cell), never to a totals box, which is disabled.
TEST_F(ConsoleFrame, FocusGoesBackToTheRequestingGridAfterAPicker) {
  keld::load_step(*station);
  auto c = std::make_unique<keld::console::tarvo>(*station, nullptr);
  keld::records::MasterPickers pickers(*station, nullptr);
  keld::records::FormRequester requester(c.get());
  pickers.requesters().add("tarvo", &requester);
  c->assemble(&pickers, {});
  c->setup();
  c->show();
  QApplication::setActiveWindow(c.get());
  for (const char* box : {"Text1", "Text2", "Text3"}) {
    EXPECT_FALSE(c->totals.at(box)->isEnabled()) << box;
  }
  QTableView* grid3 = c->schedule()->Grid3;
  QTableView* grid1 = c->queues()->Grid1->view;
  keld::plantlink::write_slot(*station, 1, 1,
                              {{"CODE", 1}, {"LUBE", 6}, {"S_LUBE", 6}, {"CNO", ""}});

  // Esc on the form that opened, through a real key event.
  auto esc_on_the_form = [] {
    QTimer::singleShot(0, [] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* f = dynamic_cast<keld::records::MasterDialog*>(w);
        if (f && f->isVisible()) QTest::keyClick(f->Grid1, Qt::Key_Escape);
      }
    });
  };
  struct Case {
    const char* opener;
    QWidget* home;
    std::function<void()> open;
  } cases[] = {
      {"customer management screen (header click)", grid3,
       [&] {
         grid3->setFocus();
         grid3->setCurrentIndex(grid3->model()->index(0, keld::console::col::kCustomer));
         esc_on_the_form();
         QTest::mouseClick(grid3->horizontalHeader()->viewport(), Qt::LeftButton, {},
                           QPoint(grid3->horizontalHeader()->sectionViewportPosition(
                                      keld::console::col::kCustomer) +
                                      5,
                                  5));
       }},
      {"site picker", grid3,
       [&] {
         grid3->setFocus();
         grid3->setCurrentIndex(grid3->model()->index(0, keld::console::col::kSite));
         esc_on_the_form();
         keld::console::open_schedule_picker(*station, &pickers, keld::PickerKind::Site, "");
       }},
      {"truck picker from a queue cell", grid1,
       [&] {
         grid1->setFocus();
         grid1->setCurrentIndex(grid1->model()->index(0, keld::plantlink::qcol::kCno));
         esc_on_the_form();
         c->queues()->Grid1->entry().commit(1, keld::plantlink::qcol::kCno, "");
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.opener);
    k.open();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* f = dynamic_cast<keld::records::MasterDialog*>(w)) {
        EXPECT_FALSE(f->isVisible()) << "Esc closed the form";
      }
    }
    EXPECT_TRUE(c->isEnabled());
    QWidget* now = QApplication::focusWidget();
    EXPECT_TRUE(now == k.home || (now && k.home->isAncestorOf(now)))
        << (now ? now->objectName().toStdString() : std::string("no focus"));
    // The next Tab stays out of the totals.
    QTest::keyClick(now ? now : c.get(), Qt::Key_Tab);
    for (const auto& [name, box] : c->totals) EXPECT_FALSE(box->hasFocus()) << name.toStdString();
  }
}

// On a two-unit plant, unit 2's confirmations, issues and Del end on its fill button F6.
TEST_F(ConsoleFrame, UnitTwoEndsOnItsFillButton) {
  auto c = open_console("2");
  c->show();
  QApplication::setActiveWindow(c.get());
  QTableView* grid5 = c->queues()->Grid5->view;
  QWidget* command3 = c->command_panel()->Command3;
  struct Case {
    const char* what;
    Qt::Key key;
  } cases[] = {{"off-line confirmation and issue", Qt::Key_2}, {"Del", Qt::Key_Delete}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    keld::plantlink::write_slot(*station, 2, 1,
                                {{"CODE", 1}, {"LUBE", 6}, {"S_LUBE", 6}, {"CNO", "0101"}});
    grid5->setFocus();
    grid5->setCurrentIndex(grid5->model()->index(0, keld::plantlink::qcol::kBno));
    QApplication::processEvents();
    QTest::keyClick(grid5, k.key);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_TRUE(command3->hasFocus())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : std::string("no focus"));
  }
}

// After F6 has put the current order into unit 2's first free slot, Tab takes the clerk on to
// the m3 cell, as it does from any code cell: the order is not looked up again.
TEST_F(ConsoleFrame, TabAfterF6ReachesTheVolume) {
  auto c = open_console("2");
  c->show();
  QApplication::setActiveWindow(c.get());
  station->state.picker_protocol.RECPOS = 1;
  QTableView* grid5 = c->queues()->Grid5->view;
  c->command_panel()->Command3->setFocus();
  QTest::keyClick(c->command_panel()->Command3, Qt::Key_Space);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  ASSERT_EQ(keld::plantlink::read_slot(*station, 2, 1).code, 1);
  auto where = [&] {
    QWidget* f = QApplication::focusWidget();
    return (f == grid5 || (f && grid5->isAncestorOf(f))) ? grid5->currentIndex().column() : -1;
  };
  EXPECT_EQ(where(), keld::plantlink::qcol::kCode);
  std::vector<int> columns;
  for (int i = 0; i < 2; ++i) {
    QWidget* f = QApplication::focusWidget();
    QTest::keyClick(f ? f : grid5, Qt::Key_Tab);
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    columns.push_back(where());
  }
  EXPECT_EQ(columns[0], keld::plantlink::qcol::kLube);
  EXPECT_EQ(columns[1], keld::plantlink::qcol::kSLube);
}

// Tab moves between a grid's cells; Ctrl+Tab and Ctrl+Shift+Tab leave every grid of the console
// for the next or previous control, from the grid and from a cell being typed into, on both kinds
// of plant.
TEST_F(ConsoleFrame, CtrlTabLeavesEveryGrid) {
  for (const std::string bpan : {"1", "2"}) {
    SCOPED_TRACE("BPan " + bpan);
    auto c = open_console(bpan);
    c->show();
    QApplication::setActiveWindow(c.get());
    QApplication::processEvents();
    int grids = 0;
    for (QAbstractItemView* g : c->findChildren<QAbstractItemView*>()) {
      if (!g->isVisible() || !g->isEnabled() || !(g->focusPolicy() & Qt::TabFocus)) continue;
      ++grids;
      SCOPED_TRACE(g->objectName().toStdString());
      for (bool forward : {true, false}) {
        g->setFocus();
        if (g->model()->rowCount() > 0) g->setCurrentIndex(g->model()->index(0, 0));
        QApplication::processEvents();
        ASSERT_TRUE(g->hasFocus());
        const Qt::KeyboardModifiers m =
            forward ? Qt::ControlModifier : (Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(g, Qt::Key_Tab, m);
        QApplication::processEvents();
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        EXPECT_NE(f, g);
        EXPECT_FALSE(g->isAncestorOf(f)) << f->objectName().toStdString();
        EXPECT_EQ(f->window(), c->window());
      }
    }
    EXPECT_GE(grids, bpan == "2" ? 5 : 4);
  }
}

}  // namespace
