// The vehicle windows in an offscreen window: the marker for as long as the schedule-row window is
// open, the buttons by station mode, the actions from the keyboard on the row shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTableWidget>
#include <QTest>

#include "records/ticket_day_fixture.h"
#include "records/ui/car_disp_form.h"
#include "records/ui/vema_song_form.h"

namespace {

// QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// static. An instance that already exists is taken over, because a process may hold only one.
QApplication& app() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication* a = QApplication::instance()
                               ? static_cast<QApplication*>(QApplication::instance())
                               : new QApplication(argc, argv);
  return *a;
}

// Base classes are built in the order they are listed, so naming this one first creates the
// application before the fixture's day and before the console_window member. Qt aborts when a
// QWidget is made without a QApplication.
struct AppFirst {
  AppFirst() { app(); }
};

class CarDispForm : public AppFirst, public keldtest::TicketDay {
 protected:
  // The mode and the order row are set before the window is built, so its constructor already
  // finds them. Callers keep the result in a QPointer, since closing destroys the window.
  keld::records::car_disp* open_window(const char* mode, keld::records::CarDispHooks hooks = {}) {
    station->state.station_config.ch_vema = mode;
    station->areas.at(10).go(1);  // order A
    auto* w = new keld::records::car_disp(*station, &console_window, std::move(hooks));
    w->show();
    return w;
  }
  bool marker() { return std::filesystem::exists(station->working_folder() / "CARDISP.$$$"); }
  QWidget console_window;
};

TEST_F(CarDispForm, MarkerLivesWithTheWindowAndAStaleOneIsReplaced) {
  {
    // The inner block closes the stream, so the old text is on disk before the window opens.
    std::ofstream stale(station->working_folder() / "CARDISP.$$$");
    stale << "old marker";
  }
  QPointer<keld::records::car_disp> w = open_window("KELD");
  EXPECT_TRUE(marker());
  std::ifstream in(station->working_folder() / "CARDISP.$$$", std::ios::binary);
  // Compared whole, so leftovers of the old text, or new text appended to it, would fail here.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "Ye_R");
  EXPECT_FALSE(console_window.isEnabled());
  EXPECT_EQ(w->Grid1->rowCount(), 4);
  EXPECT_EQ(w->count_label->text(), QString::fromUtf8("총:     4 회"));
  // t1 to t4 of order A, 4 x 6.00 = 24.00.
  EXPECT_TRUE(w->total_label->text().contains("24.00"));
  QTest::keyClick(w->Grid1, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(w.isNull());
  EXPECT_FALSE(marker());
  EXPECT_TRUE(console_window.isEnabled());
}

TEST_F(CarDispForm, AnOfficeStationKeepsOnlyTangsuReprintAndClose) {
  struct Case {
    const char* mode;
    bool full;
  } cases[] = {{"KELD", true}, {"VEMA", false}, {"LAN ", false}};
  for (const Case& c : cases) {
    // isVisible() is also false for a child of a hidden window, so the checks below rely on
    // open_window having shown it.
    QPointer<keld::records::car_disp> w = open_window(c.mode);
    for (const char* b : {"삭  제", "수정발행", "회  차", "누계 및 차대수 수정", "전체수정"}) {
      EXPECT_EQ(w->buttons[b]->isVisible(), c.full) << c.mode << " " << b;
    }
    EXPECT_EQ(w->Combo1->isVisible(), c.full) << c.mode;
    EXPECT_TRUE(w->buttons["탕수수정"]->isVisible()) << c.mode;
    EXPECT_TRUE(w->buttons["재발행"]->isVisible()) << c.mode;
    EXPECT_TRUE(w->close_button->isVisible()) << c.mode;
    w->close();
    QApplication::processEvents();
  }
}

// The console's recount settles RECPOS on the schedule's record pointer, as the real one does.
struct SettlingConsole : keldtest::CountingConsole {
  // Must be set before the first recount, which dereferences it.
  keld::Station* station = nullptr;
  void tot_yejung() override {
    CountingConsole::tot_yejung();
    station->state.picker_protocol.RECPOS = station->areas.at(10).recno();
  }
};

TEST_F(CarDispForm, TheWindowFollowsATicketItsCorrectionMovedToANewRow) {
  SettlingConsole settling;
  settling.station = station.get();
  station->set_console(&settling);
  QPointer<keld::records::vema_song> editor;
  keld::records::CarDispHooks hooks;
  hooks.open_editor = [&](QWidget*) -> QWidget* {
    editor = new keld::records::vema_song(*station, nullptr, nullptr, nullptr, {});
    editor->with_copy = false;
    editor->show();
    return editor;
  };
  QPointer<keld::records::car_disp> w = open_window("KELD", std::move(hooks));
  ASSERT_EQ(w->logic().header().code, 1);
  w->buttons["수정발행"]->click();
  ASSERT_FALSE(editor.isNull());
  // Another site: the ticket leaves order 1 for a new order 4.
  editor->boxes[4]->setFocus();
  editor->boxes[4]->setText("0002");
  // Sent straight to the box, so its handling of losing focus runs without depending on a real
  // focus change in the offscreen window.
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(editor->boxes[4], &out);
  editor->print_button->click();
  QApplication::processEvents();
  // processEvents() can leave deferred deletions pending, so they are delivered explicitly before
  // the editor is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(editor.isNull() || !editor->isVisible());
  // The day has orders 1 to 3, so the moved ticket's new order gets code 4 and is its only row.
  // Order 1 drops from 24.00 to 18.00.
  EXPECT_EQ(w->logic().header().code, 4);
  EXPECT_EQ(w->Grid1->rowCount(), 1);
  EXPECT_EQ(row(1).ch, "18.00");
  w->close();
  QApplication::processEvents();
  // The settling console is a local, so the station is handed back the fixture's console before it
  // goes out of scope.
  station->set_console(&console);
}

TEST_F(CarDispForm, TheRowShownTakesTheActionAndTheCloseButtonGoesBackToTheRow) {
  // No order has code -1, so the final check also proves that the hook ran.
  long long back_to = -1;
  keld::records::CarDispHooks hooks;
  hooks.after_close = [&](long long code) { back_to = code; };
  QPointer<keld::records::car_disp> w = open_window("KELD", std::move(hooks));
  w->Grid1->setFocus();
  QTest::keyClick(w->Grid1, Qt::Key_Down);
  ASSERT_EQ(w->current_position(), 2);
  EXPECT_EQ(w->from_box->text(), "2");
  // Positions count from 1 and rows() from 0, so position 2 is rows()[1].
  const long long cono = w->logic().rows()[1].cono;
  w->buttons["탕수수정"]->click();
  xbase::Table& d = station->areas.at(4);
  std::uint32_t r = 1;
  // The ticket is found by its CONO, not by its place in the list. The scan runs to the end, and r
  // stays 1 if nothing matches.
  for (d.go_top(); !d.eof(); d.skip()) {
    if (d.integer("CONO") == cono) r = d.recno();
  }
  EXPECT_EQ(day_pair(r), (Pair{5, "탕수"}));
  // The mark leaves the order's booking; the window's total leaves out code 5.
  EXPECT_EQ(row(1).ch, "24.00");
  // Three tickets still count here, 3 x 6.00 = 18.00, while the order's CH keeps all four.
  EXPECT_TRUE(w->total_label->text().contains("18.00"));
  EXPECT_EQ(w->current_position(), 2);
  w->close_button->click();
  QApplication::processEvents();
  EXPECT_EQ(back_to, 1);
  EXPECT_FALSE(marker());
}

TEST_F(CarDispForm, TruckWindowShowsTheTruckAndItsTrips) {
  xbase::Table& d = station->areas.at(4);
  d.go(1);
  // The issued tickets carry trucks 0101 to 0105, so 0012 belongs to this record alone and the
  // window must show exactly one trip. Table text is CP949, the labels are compared as Unicode.
  d.replace(xbase::Assignments{{"CNO", "0012"}, {"NAME", xbase::cp949("김기사")}});
  QPointer<keld::records::car_disp1> w =
      new keld::records::car_disp1(*station, &console_window, "0012", xbase::cp949("김기사"));
  w->show();
  EXPECT_FALSE(console_window.isEnabled());
  EXPECT_EQ(w->truck_label->text(), QString::fromUtf8("0012호(김기사)"));
  EXPECT_EQ(w->trips_label->text(), QString::fromUtf8("총 1 회"));
  EXPECT_EQ(w->Grid1->rowCount(), 1);
  QTest::keyClick(w->Grid1, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(w.isNull());
  EXPECT_TRUE(console_window.isEnabled());
}

// Both windows' lists keep the cursor on their first column; Tab leaves them for the controls
// below, so the buttons are reached from the list by keyboard.
TEST_F(CarDispForm, TabLeavesTheListsForTheButtons) {
  xbase::Table& d = station->areas.at(4);
  d.go(1);
  d.replace(xbase::Assignments{{"CNO", "0012"}, {"NAME", xbase::cp949("김기사")}});
  // A failed ASSERT returns from the lambda only, so the caller still goes on to delete the
  // window.
  const auto tab_from_list = [](QWidget* w) {
    w->show();
    w->activateWindow();
    // QApplication::focusWidget() reports a widget only in the active window, so the window is
    // activated before the grid takes the focus.
    QApplication::setActiveWindow(w);
    auto* grid = w->findChild<QTableWidget*>("Grid1");
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), grid);
    QTest::keyClick(grid, Qt::Key_Tab);
    QApplication::processEvents();
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f, grid);
    EXPECT_EQ(f->window(), w);
  };
  {
    SCOPED_TRACE("car_disp");
    // This mode hides five buttons and Combo1, so Tab has to pass over them to a control that is
    // still shown.
    QPointer<keld::records::car_disp> w = open_window("VEMA");
    tab_from_list(w);
    // Deleted directly, without waiting for events, so this window is gone before the next one
    // opens on the same console_window.
    delete w;
  }
  {
    SCOPED_TRACE("car_disp1");
    QPointer<keld::records::car_disp1> w =
        new keld::records::car_disp1(*station, &console_window, "0012", xbase::cp949("김기사"));
    tab_from_list(w);
    delete w;
  }
}

}  // namespace
