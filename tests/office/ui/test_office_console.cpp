// The office console over a plant with a schedule and tickets, in an offscreen window: its
// figures, its trip grid, the monitor line and the quit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/install_settings.h"
#include "app/office_setup.h"
#include "common/station_fixture.h"
#include "core/areas.h"
#include "core/config.h"
#include "core/services.h"
#include "core/station.h"
#include "data/plant_folder.h"
#include "office/office_fixture.h"
#include "office/office_load.h"
#include "office/ui/o_vema_form.h"
#include "office/ui/office_gui.h"
#include "office/ui/vema_form.h"
#include "records/picker.h"
#include "records/ui/car_disp_form.h"
#include "records/ui/master_form.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;

// Qt widgets can't be constructed before a QApplication exists, so each test calls this first,
// ahead of building the plant and the console.
QApplication& gui() { return keldtest::office_gui(); }

TEST(OfficeConsole, FiguresTripsAndTheMonitorLine) {
  gui();
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  keld::SilentDialogs& dialogs = o.dialogs;
  int& EXT_CNT = o.EXT_CNT;
  // Two orders make the totals easy to follow: 30 + 70 = 100.00 booked, 33.33 shipped, 100 - 33.33
  // = 66.67 left, and 33.33 of 100 is also 33.33 as a percentage. The second order has no CH,
  // which must count as zero.
  xbase::Table& ye = station.areas.at(keld::area::kSchedule);
  ye.append({{"CODE", 1},
             {"YE", *xbase::Decimal::parse("30")},
             {"CH", *xbase::Decimal::parse("33.33")},
             {"NUGE", 2}});
  ye.append({{"CODE", 2}, {"YE", *xbase::Decimal::parse("70")}});
  xbase::Table& so = station.areas.at(keld::area::kTicket);
  // All three tickets belong to truck 0012, so the trip grid has a single row. The third carries
  // CHEK 1 and is not counted, which is why that row's trips column reads 2 and not 3.
  for (int cono : {1, 2, 3}) {
    so.append({{"CONO", cono}, {"CNO", std::string("0012")}, {"CHEK", cono == 3 ? 1 : 0}});
  }

  // The rows are appended before the console is built, because the figures are read straight after
  // construction with no refresh in between.
  keld::office::vema v(station, EXT_CNT);
  EXPECT_EQ(v.Text3->text().trimmed(), "100.00");
  EXPECT_EQ(v.Text4->text().trimmed(), "33.33");
  EXPECT_EQ(v.Text6->text().trimmed(), "66.67");
  EXPECT_EQ(v.Text7->text(), "33.33");
  EXPECT_EQ(v.Text1->text(), "2");
  ASSERT_EQ(v.Grid2->model()->rowCount(), 1);
  EXPECT_EQ(v.Grid2->model()->index(0, 2).data().toInt(), 2);
  EXPECT_EQ(v.Grid3->model()->rowCount(), 2);
  EXPECT_FALSE(v.Grid5->isVisibleTo(&v));  // one unit

  // No marker at the plant: red and state 3, whatever the look answered in time. The maker's
  // line and the station text take turns, the station text read from its stored CP949.
  station.state.station_config.nname_tel = xbase::cp949("대한레미콘 ☎ 02-123-4567");
  // The number of ticks matters. The label changes text on each tick, so the third leaves the
  // station text showing and the fourth, below, brings the maker's line. One tick more or less
  // here would swap the two expectations.
  for (int i = 0; i < 3; ++i) {
    QThread::msleep(20);
    v.tick_monitor();
  }
  EXPECT_EQ(v.Text5->text(), "출하관리 씨스템이 꺼졌슴.( 또는 연결이상)");
  EXPECT_EQ(EXT_CNT, 3);
  EXPECT_EQ(v.Label12->text(), "대한레미콘 ☎ 02-123-4567");
  v.tick_monitor();
  EXPECT_EQ(v.Label12->text(), keld::office::maker_line());

  // Quit asks and ends only on Yes.
  bool ended = false;
  // The hook stands in for ending the program, so the same console can be asked to quit several
  // times within one test.
  v.on_quit = [&] { ended = true; };
  dialogs.answer = false;
  EXPECT_FALSE(v.quit(true));
  EXPECT_FALSE(ended);
  dialogs.answer = true;
  // The argument picks the wording of the question. The declined call used the other one, so both
  // are covered, and the dialog text checked last belongs to this call.
  EXPECT_TRUE(v.quit(false));
  EXPECT_TRUE(ended);
  EXPECT_TRUE(dialogs.shown.last().startsWith("종료 확인| 종료하시겠습니까?"));
}

// A code that a look-up left behind is not taken for a maintenance request when the clerk quits:
// a declined quit keeps it, a quit ends with it empty.
TEST(OfficeConsole, TheQuitLeavesNoMaintenanceRequest) {
  gui();
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  keld::office::vema v(station, o.EXT_CNT);
  bool ended = false;
  v.on_quit = [&] { ended = true; };
  // Both wordings of the question go through the same two steps, No and then Yes. The code is set
  // again each round because the accepted quit of the round before has emptied it.
  for (bool long_question : {true, false}) {
    station.state.picker_protocol.LOOK_CODE = "2";  // the customer code the clerk typed last
    o.dialogs.answer = false;
    EXPECT_FALSE(v.quit(long_question));
    EXPECT_EQ(station.state.picker_protocol.LOOK_CODE, "2");
    o.dialogs.answer = true;
    EXPECT_TRUE(v.quit(long_question));
    EXPECT_TRUE(ended);
    EXPECT_EQ(station.state.picker_protocol.LOOK_CODE, "");
    // Reset so that the second round has to prove its own call of the hook and can't pass on the
    // flag left by the first.
    ended = false;
  }
}

TEST(OfficeConsole, TruckCodeRightClickOpensTheTrucksWindowAndAStaleMarkerGoes) {
  gui();
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  int& EXT_CNT = o.EXT_CNT;
  const fs::path& office = o.office;
  xbase::Table& so = station.areas.at(keld::area::kTicket);
  so.append({{"CONO", 1},
             {"CNO", std::string("0012")},
             {"NAME", xbase::cp949("김기사")},
             {"TIME", std::string("0930")},
             {"LUBE", *xbase::Decimal::parse("6")}});
  // The second ticket has CHEK 5. It still counts as a trip, so the truck's window says 2, but its
  // 4 is kept out of the amount: the total shows 6.00 and not 10.00.
  so.append({{"CONO", 2},
             {"CNO", std::string("0012")},
             {"NAME", xbase::cp949("김기사")},
             {"TIME", std::string("1030")},
             {"LUBE", *xbase::Decimal::parse("4")},
             {"CHEK", 5},
             {"CHEK_CONT", xbase::cp949("탕수")}});
  { std::ofstream(office / "CARDISP.$$$") << "Ye_R"; }

  // The marker was written and its stream closed in a scope of its own, so the file is complete on
  // disk before the constructor runs. Construction alone must remove it; no window has been opened
  // yet.
  keld::office::vema v(station, EXT_CNT);
  EXPECT_FALSE(fs::exists(office / "CARDISP.$$$"));
  v.show();
  ASSERT_EQ(v.Grid2->model()->rowCount(), 1);
  // The click goes to the viewport, since visualRect gives viewport coordinates and the view
  // receives its cell clicks there. The window is shown beforehand so that the cell has a laid-out
  // position.
  const QRect cell = v.Grid2->visualRect(v.Grid2->model()->index(0, 0));
  QTest::mouseClick(v.Grid2->viewport(), Qt::RightButton, {}, cell.center());
  QApplication::processEvents();
  keld::records::car_disp1* truck = nullptr;
  // The console hands out no pointer to the window it opens, so the test looks for it by type
  // among the application's top-level widgets.
  for (QWidget* t : QApplication::topLevelWidgets()) {
    if (auto* c = dynamic_cast<keld::records::car_disp1*>(t)) truck = c;
  }
  ASSERT_NE(truck, nullptr);
  EXPECT_FALSE(v.isEnabled());
  EXPECT_EQ(truck->truck_label->text(), QString::fromUtf8("0012호(김기사)"));
  EXPECT_EQ(truck->trips_label->text(), QString::fromUtf8("총 2 회"));
  EXPECT_TRUE(truck->total_label->text().contains("6.00"));
  // The truck window holds the console disabled while it is open. Closing it and letting the
  // events run must give the console back, or the clerk would be left with a dead main window.
  truck->close();
  QApplication::processEvents();
  EXPECT_TRUE(v.isEnabled());
}

// The menu key on the trip list's current truck does what the right click does.
TEST(OfficeConsole, TheMenuKeyOnATruckOpensItsWindow) {
  gui();
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  xbase::Table& so = station.areas.at(keld::area::kTicket);
  int cono = 0;
  // Two trucks are needed to show that the key follows the current row: the second row is made
  // current below, so a handler that took the first row would open 0012 instead of 0015.
  for (const char* cno : {"0012", "0015"}) {
    so.append({{"CONO", ++cono},
               {"CNO", std::string(cno)},
               {"NAME", xbase::cp949("김기사")},
               {"TIME", std::string("0930")},
               {"LUBE", *xbase::Decimal::parse("6")}});
  }
  keld::office::vema v(station, o.EXT_CNT);
  v.show();
  // A widget gets keyboard focus only while its window is active, so the window is activated
  // before the grid is given the focus.
  QApplication::setActiveWindow(&v);
  ASSERT_EQ(v.Grid2->model()->rowCount(), 2);
  EXPECT_EQ(v.Grid2->model()->index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
            Qt::AlignRight);  // the trips, a figure
  v.Grid2->setFocus();
  v.Grid2->setCurrentIndex(v.Grid2->model()->index(1, 0));
  QTest::keyClick(v.Grid2, Qt::Key_Menu);
  QApplication::processEvents();
  keld::records::car_disp1* truck = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets()) {
    // The visibility check passes over a truck window that has been closed but not yet destroyed.
    if (auto* c = dynamic_cast<keld::records::car_disp1*>(t); c && c->isVisible()) truck = c;
  }
  ASSERT_NE(truck, nullptr);
  EXPECT_EQ(truck->truck_label->text(), QString::fromUtf8("0015호(김기사)"));
  truck->close();
  QApplication::processEvents();
  EXPECT_TRUE(v.isEnabled());
}

TEST(OfficeConsole, ShippedRowsRemarkRightClickOpensTheRowsWindowWithTheOfficeButtons) {
  gui();
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  int& EXT_CNT = o.EXT_CNT;
  const fs::path& office = o.office;
  xbase::Table& ye = station.areas.at(keld::area::kSchedule);
  ye.append({{"CODE", 1}, {"YE", *xbase::Decimal::parse("30")}});
  // The second order agrees with the ticket below: 6 shipped in one trip, and 30 - 6 = 24 left.
  // The first order has shipped nothing, so the two rows cover both outcomes of the right click.
  ye.append({{"CODE", 2},
             {"YE", *xbase::Decimal::parse("30")},
             {"CH", *xbase::Decimal::parse("6")},
             {"JAN", *xbase::Decimal::parse("24")},
             {"NUGE", 1}});
  xbase::Table& so = station.areas.at(keld::area::kTicket);
  so.append({{"CONO", 1},
             {"CODE", 2},
             {"CNO", std::string("0012")},
             {"TIME", std::string("0930")},
             {"LUBE", *xbase::Decimal::parse("6")}});

  keld::office::vema v(station, EXT_CNT);
  v.show();
  ASSERT_EQ(v.Grid3->model()->rowCount(), 2);
  const int remark = keld::office::gcol::kRemark;
  // Collects the windows of this type that are visible now, so the same helper can show both that
  // nothing opened and that exactly one did.
  auto windows = [] {
    std::vector<keld::records::car_disp*> out;
    for (QWidget* t : QApplication::topLevelWidgets()) {
      if (auto* c = dynamic_cast<keld::records::car_disp*>(t); c && c->isVisible()) {
        out.push_back(c);
      }
    }
    return out;
  };
  auto right_click = [&](int row) {
    const QRect cell = v.Grid3->visualRect(v.Grid3->model()->index(row, remark));
    QTest::mouseClick(v.Grid3->viewport(), Qt::RightButton, {}, cell.center());
    QApplication::processEvents();
  };
  right_click(0);  // nothing shipped yet
  EXPECT_TRUE(windows().empty());
  right_click(1);
  // A fatal check, because front() on an empty vector is undefined.
  ASSERT_EQ(windows().size(), 1u);
  keld::records::car_disp* w = windows().front();
  // The marker file exists for as long as the row's window is open; the end of the test checks
  // that closing the window removes it.
  EXPECT_TRUE(fs::exists(office / "CARDISP.$$$"));
  EXPECT_FALSE(v.isEnabled());
  EXPECT_EQ(w->logic().header().code, 2);
  EXPECT_EQ(w->Grid1->rowCount(), 1);
  // Opened from the office, the window hides deletion and the combo box but keeps the button that
  // toggles CHEK.
  EXPECT_FALSE(w->buttons["삭  제"]->isVisible());
  EXPECT_FALSE(w->Combo1->isVisible());
  EXPECT_TRUE(w->buttons["탕수수정"]->isVisible());
  // The toggle writes the plant's ticket, and leaves its order's booking.
  ye.go(ye.reccount());
  ASSERT_EQ(ye.integer("CODE"), 2);
  const std::string ch_before = ye.num("CH").to_string(2);
  w->buttons["탕수수정"]->click();
  so.go(1);
  // The ticket was appended without a CHEK value, so the 5 comes from the click.
  EXPECT_EQ(so.integer("CHEK"), 5);
  ye.go(ye.reccount());
  EXPECT_EQ(ye.num("CH").to_string(2), ch_before);
  // Guards the comparison above it: two zero bookings would also be equal, while the order really
  // holds 6.00.
  EXPECT_NE(ch_before, "0.00");
  w->close_button->click();
  QApplication::processEvents();
  EXPECT_FALSE(fs::exists(office / "CARDISP.$$$"));
  EXPECT_TRUE(v.isEnabled());
  // The console comes back with the clicked row current, so the clerk continues on the same order.
  EXPECT_EQ(v.Grid3->currentIndex().row(), 1);
}

// The console asks the station's pickers under the name "vema": a picker working for it
// disables it, and closing the picker gives the keys back to the grid it came from.
TEST(OfficeConsole, RegistersWithThePickersAsVema) {
  gui();
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  station.areas.at(keld::area::kSchedule).append({{"CODE", 1}});
  // Declared outside the block so that it outlives the console and can still be asked for the name
  // after the console is destroyed.
  keld::records::Requesters forms;
  {
    keld::office::vema v(station, o.EXT_CNT);
    v.show();
    // Construction alone does not register the console; set_pickers does. It accepts a null picker
    // pointer, as only the registry is used here.
    ASSERT_EQ(forms.find("vema"), nullptr);
    v.set_pickers(nullptr, &forms);
    keld::records::PickRequester* r = forms.find("vema");
    ASSERT_NE(r, nullptr);
    // The grid has to hold the focus before the console is disabled, since the focus at that
    // moment is what enabling must bring back.
    v.Grid3->setFocus();
    QApplication::processEvents();
    r->set_enabled(false);
    EXPECT_FALSE(v.isEnabled());
    r->set_enabled(true);
    QApplication::processEvents();
    EXPECT_TRUE(v.isEnabled());
    EXPECT_TRUE(v.Grid3->hasFocus() || QApplication::focusWidget() == v.Grid3);
  }
  // Gone with the console: a late FORM_chk "vema" names nobody.
  EXPECT_EQ(forms.find("vema"), nullptr);
}

// The past-days review opened from the console gets the console's pickers and the installation's
// outside programs, and the console waits for it.
TEST(OfficeConsole, TheReviewGetsThePickersAndTheUnitPrograms) {
  gui();
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  keld::records::Requesters forms;
  // Its open is a stub that returns an empty string. The test only compares the pointer the review
  // received with this object's address.
  struct NoPickers : keld::Pickers {
    std::string open(keld::PickerKind) override { return {}; }
  } pickers;
  keld::office::vema v(station, o.EXT_CNT);
  v.set_pickers(&pickers, &forms);
  v.dorvo_programs = {{1, "/opt/plant/dorvo"}};
  QPushButton* open = nullptr;
  // The button is found by its caption, so a change to that caption also has to be made here.
  for (auto* b : v.findChildren<QPushButton*>())
    if (b->text() == QString::fromUtf8("지난일자 출하확인")) open = b;
  ASSERT_NE(open, nullptr);
  open->click();
  keld::office::o_vema* review = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* r = dynamic_cast<keld::office::o_vema*>(w)) review = r;
  ASSERT_NE(review, nullptr);
  // The review collects its data apart from the click that opens it, so the test waits for that to
  // finish before checking and quitting.
  review->wait_collected();
  EXPECT_FALSE(v.isEnabled());
  EXPECT_EQ(station.state.work, 1);
  EXPECT_EQ(review->pickers, &pickers);
  EXPECT_EQ(review->requesters, &forms);
  EXPECT_EQ(review->dorvo_programs, v.dorvo_programs);
  EXPECT_TRUE(review->quit(true));
  // Delivers pending deleteLater requests explicitly, because processEvents does not run deferred
  // deletions. The console is checked after the closed review has been dealt with.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(v.isEnabled());
}

// The trip list's headers choose the truck master's order, and the truck form opened by the double
// click on "차량별 현황" lists the trucks in that order, as its management screen.
TEST(OfficeConsole, TripHeadersOrderTheTruckFormOpenedFromTheCaption) {
  gui();
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  xbase::Table& car = station.areas.at(keld::area::kTruck);
  // The names run against the codes, so the two orders can't be confused: by code the list is 하,
  // 가, 나, and by name it is 가, 나, 하.
  for (auto [cno, name] : {std::pair{"0100", "하기사"}, {"0200", "가기사"}, {"0300", "나기사"}}) {
    car.append({{"CNO", std::string(cno)}, {"NAME", xbase::cp949(name)}});
  }
  xbase::Table& so = station.areas.at(keld::area::kTicket);
  int cono = 0;
  // The tickets are entered with 0200 first, so finding 0100 in the first row shows that the trip
  // list sorts by truck code and does not follow entry order.
  for (const char* cno : {"0200", "0100"}) {
    so.append({{"CONO", ++cono}, {"CNO", std::string(cno)}, {"NAME", xbase::cp949("기사")}});
  }
  // Declared before the console, and so destroyed after it: the registry the console was given
  // stays alive for the console's whole life.
  keld::records::MasterPickers pickers(station, nullptr);
  keld::office::vema v(station, o.EXT_CNT);
  v.set_pickers(&pickers, &pickers.requesters());
  v.show();
  QApplication::setActiveWindow(&v);
  auto* trips = v.Grid2->model();
  auto* header = v.Grid2->horizontalHeader();
  const auto click_header = [&](int section) {
    // Aims at the middle of the section, away from its edges, where a press would start a resize
    // instead of a click.
    const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    QApplication::processEvents();
  };
  // The names the truck form lists, read while it is open; Esc closes it.
  const auto listed_by_truck_form = [&] {
    QStringList names;
    bool disabled = false;
    // Queued before the double click, because the truck form is modal and the double click does
    // not return until the form is closed. The form's own event loop runs this function, which
    // reads the rows and then sends Esc to let the test go on.
    QTimer::singleShot(0, [&] {
      auto* f = dynamic_cast<keld::records::MasterDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(f, nullptr);
      disabled = !v.isEnabled();
      EXPECT_EQ(station.state.picker_protocol.FORM_chk, "vema");
      EXPECT_TRUE(station.state.picker_protocol.isEditing);
      EXPECT_EQ(station.state.picker_protocol.HEAD, 10);
      for (int r = 0; r < f->model().rowCount(); ++r) {
        names << f->model().index(r, 2).data().toString().trimmed();
      }
      QTest::keyClick(f->Grid1, Qt::Key_Escape);
    });
    // A leftover code must not narrow the list: all three trucks are expected in both orders.
    station.state.picker_protocol.LOOK_CODE = "0300";  // left by an earlier look-up
    QTest::mouseDClick(v.Label10, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(v.isEnabled());
    // HEAD is 10 while the form is open and must be back at 0 afterwards, so that the next look-up
    // does not inherit the management mode.
    EXPECT_EQ(station.state.picker_protocol.HEAD, 0);
    return names;
  };
  // One click has three effects: the truck table switches to its name index, the header turns red
  // and bold, and the name column turns yellow. The trip rows themselves do not move.
  click_header(1);  // "기사명"
  EXPECT_EQ(car.order(), "T_NAME");
  EXPECT_EQ(trips->index(0, 0).data().toString(), "0100");  // the list keeps truck-code order
  EXPECT_EQ(trips->headerData(1, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
            QColor(Qt::red));
  EXPECT_TRUE(trips->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(trips->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
  EXPECT_EQ(trips->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 255));
  EXPECT_EQ(listed_by_truck_form(), QStringList({"가기사", "나기사", "하기사"}));
  click_header(0);  // "코드": the marks change sides
  EXPECT_EQ(car.order(), "T_CODE");
  EXPECT_EQ(trips->headerData(1, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
            QColor(Qt::black));
  EXPECT_FALSE(trips->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(trips->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
  EXPECT_EQ(trips->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 255));
  EXPECT_EQ(listed_by_truck_form(), QStringList({"하기사", "가기사", "나기사"}));
}

TEST(OfficeConsole, TheClockShowsTheTimeOfDay) {
  gui();
  keldtest::OfficePlant o;
  keldtest::FixedClock clock;
  clock.at = QDateTime(QDate(2026, 12, 26), QTime(9, 41, 7));
  // The fixed clock is installed before the console is built, so the first text already comes from
  // it.
  o.station().set_services({&o.dialogs, &o.status, &clock, nullptr});
  keld::office::vema v(o.station(), o.EXT_CNT);
  ASSERT_NE(v.ClockTime, nullptr);
  EXPECT_EQ(v.ClockTime->text(), "09:41:07");
  EXPECT_EQ(v.ClockTime->focusPolicy(), Qt::NoFocus);
  // 09:41:07 plus 65 seconds is 09:42:12, which carries into the minutes. The loop then lets the
  // console's own timer run for up to 300 waits of 10 ms, about three seconds, and stops as soon
  // as the text is right.
  clock.at = clock.at.addSecs(65);
  for (int i = 0; i < 300 && v.ClockTime->text() != "09:42:12"; ++i) QTest::qWait(10);
  EXPECT_EQ(v.ClockTime->text(), "09:42:12");
}

// The review's quit ends a schedule work in progress: the console then shows monitoring (no day
// label, no code columns, no day steps) on the day it showed.
TEST(OfficeConsole, AfterTheReviewDuringScheduleWorkTheConsoleShowsMonitoring) {
  gui();
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  station.state.station_config.YYEJUNG = "Y";
  station.areas.at(keld::area::kSchedule).append({{"CODE", 1}});
  keld::office::vema v(station, o.EXT_CNT);
  v.show();
  keld::office::ScheduleWork& w = *v.schedule_work;
  // Runs once for today's schedule and once for tomorrow's, on the same console, so the second
  // round also shows that schedule work can be started again after the first was ended.
  for (bool tomorrow : {false, true}) {
    SCOPED_TRACE(tomorrow);
    ASSERT_TRUE(tomorrow ? w.익일예정() : w.금일예정());
    // Taken once the chosen day is open. The same path after the review shows that the console
    // stayed on that day's schedule file.
    const std::string shown = station.areas.at(keld::area::kSchedule).path();
    ASSERT_TRUE(w.Label11->isVisible());
    ASSERT_FALSE(v.Grid3->isColumnHidden(keld::office::gcol::kCustomerCode));
    QPushButton* command2 = v.findChild<QPushButton*>("Command2");
    command2->setFocus();
    QTest::keyClick(command2, Qt::Key_Return);  // Enter presses it
    keld::office::o_vema* review = nullptr;
    // A review from the first round may still be listed, so only a visible one is accepted.
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* r = dynamic_cast<keld::office::o_vema*>(t); r && r->isVisible()) review = r;
    ASSERT_NE(review, nullptr);
    review->wait_collected();
    ASSERT_TRUE(review->quit(true));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(station.state.work, 0);
    EXPECT_FALSE(w.Label11->isVisible());
    EXPECT_FALSE(w.steps_frame->isVisible());
    EXPECT_TRUE(v.Grid3->isColumnHidden(keld::office::gcol::kCustomerCode));
    EXPECT_TRUE(v.Grid3->isColumnHidden(keld::office::gcol::kSiteCode));
    EXPECT_EQ(station.areas.at(keld::area::kSchedule).path(), shown);
    // A day step must be refused as well as hidden, since the work can be asked for one directly.
    EXPECT_FALSE(w.next_day());  // no day is worked on
  }
}

// Enter on a focused button of the console presses it, as Space does.
TEST(OfficeConsole, EnterPressesTheFocusedButton) {
  gui();
  keldtest::OfficePlant o;
  // Answering No keeps the console running after the quit question, so the next button can still
  // be pressed.
  o.dialogs.answer = false;
  o.station().state.station_config.dDONG = "Y";
  keld::office::vema v(o.station(), o.EXT_CNT);
  v.show();
  QApplication::setActiveWindow(&v);
  const auto enter_on = [&](QPushButton* b) {
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Return);
    QApplication::processEvents();
  };
  // This button asks nothing, so its effect is read from its changed caption. The two dialogs
  // counted below therefore belong to Command1 and Command3, in the order they were pressed.
  enter_on(v.Command9);
  EXPECT_EQ(v.Command9->text(), "축소");
  enter_on(v.Command1);
  enter_on(v.Command3);
  ASSERT_EQ(o.dialogs.shown.size(), 2);
  EXPECT_TRUE(o.dialogs.shown[0].startsWith("종료 확인|"));
  EXPECT_TRUE(o.dialogs.shown[1].startsWith("배합이동|"));
}

}  // namespace
