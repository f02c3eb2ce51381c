// The trip grid Grid2 and the day panel in the console (offscreen): rows, highlight, zoom and the
// header click; the day buttons, a typed date and the set box's choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/form1.h"
#include "common/station_fixture.h"
#include "console/ui/day_panel.h"
#include "console/ui/tarvo_form.h"
#include "console/ui/trip_grid.h"
#include "core/station.h"
#include "data/load_step.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

// QApplication keeps referring to the argc and argv it was given for as long as it lives, so these
// sit in static storage instead of in the fixture.
int argc_ = 1;
char arg0_[] = "test_console";
char* argv_[] = {arg0_, nullptr};

class TripDayUi : public keldtest::StationTest {
 protected:
  // The application object must exist before the first widget. It is made once per process and
  // left alive, so later tests find it through instance(). The state is reset and loaded before
  // the console is built on it, and the dialog list is cleared last so that tests count only their
  // own dialogs.
  TripDayUi() {
    if (!QApplication::instance()) new QApplication(argc_, argv_);
    station->state.reset_pass(station->today(), "", "");
    keld::load_step(*station);
    console = std::make_unique<keld::console::tarvo>(*station, nullptr);
    dialogs.shown.clear();
  }
  // The console was built on *station, so it goes first, while the base fixture still holds the
  // station.
  ~TripDayUi() override { console.reset(); }

  // The tickets differ in number, truck, CHEK and quantity. lube must be text that Decimal::parse
  // accepts, since the result is dereferenced directly.
  void ticket(int cono, const char* cno, int chek, const char* lube) {
    station->areas.at(4).append({{"CONO", cono},
                                 {"CNO", cno},
                                 {"NAME", xbase::cp949("김철수")},
                                 {"CHEK", chek},
                                 {"LUBE", *xbase::Decimal::parse(lube)}});
  }
  // Returns the text untrimmed, so expected values must include the padding, as in "  2".
  QString cell(keld::console::TripGrid* g, int row, int column) {
    return g->model->data(g->model->index(row, column), Qt::DisplayRole).toString();
  }
  // Column 2 stands for the whole row's colour.
  QColor back(keld::console::TripGrid* g, int row) {
    return g->model->data(g->model->index(row, 2), Qt::BackgroundRole).value<QColor>();
  }

  std::unique_ptr<keld::console::tarvo> console;
};

// Tickets 1 and 3 share truck 0107, so three tickets give two rows, and row 1 shows 2 loads and
// 6.00 + 2.00 = 8.00. The CHEK of 5 does not keep ticket 3 out of the sum.
TEST_F(TripDayUi, TripGridShowsTheTrucksAndHighlightsTheLastOne) {
  ticket(1, "0107", 0, "6.00");
  ticket(2, "0103", 0, "5.00");
  ticket(3, "0107", 5, "2.00");
  // The truck is set before the install because the highlight is expected right after it, with no
  // requery in between.
  station->state.unit_state.ccno = "0107";
  keld::console::TripGrid* g = keld::console::install_trip_grid(*console, *station);
  EXPECT_EQ(g->Grid2->objectName(), "Grid2");
  ASSERT_EQ(g->model->rowCount(), 2);
  EXPECT_EQ(g->model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "㎥");
  EXPECT_EQ(cell(g, 1, 0), "0107");
  EXPECT_EQ(cell(g, 1, 2), "  2");
  EXPECT_EQ(cell(g, 1, 3), "  8.00");
  // NO_RECNO counts from 1 while model rows count from 0, so 2 here is model row 1.
  EXPECT_EQ(station->state.grid_cursors.NO_RECNO, 2u);
  EXPECT_EQ(back(g, 1), QColor(240, 208, 48));
  EXPECT_EQ(back(g, 0), QColor(40, 148, 255));

  // A truck not in the list leaves the highlight where it was; a new ticket's truck takes it.
  station->state.unit_state.ccno = "0999";
  g->requery();
  EXPECT_EQ(station->state.grid_cursors.NO_RECNO, 2u);
  ticket(4, "0103", 0, "1.00");
  station->state.unit_state.ccno = "0103";
  // Truck 0103 sorts before 0107, so the cursor goes to 1 and the highlight colour moves to row 0.
  g->requery();
  EXPECT_EQ(station->state.grid_cursors.NO_RECNO, 1u);
  EXPECT_EQ(back(g, 0), QColor(240, 208, 48));
}

TEST_F(TripDayUi, ZoomTwiceGivesBackTheHeightAndCaption) {
  keld::console::TripGrid* g = keld::console::install_trip_grid(*console, *station);
  // The console is shown so that the heights and positions compared below come from a real layout.
  console->show();
  QFrame* frame = console->region("Grid2");
  const int frame_h = frame->height();
  EXPECT_EQ(g->Command9->text(), "확대");
  g->Command9->click();
  EXPECT_EQ(g->Command9->text(), "축소");
  EXPECT_EQ(frame->height(), frame_h + 390);                   // the whole step
  EXPECT_LE(frame->y() + frame->height(), console->height());  // stays inside the console
  // Pending layout events must run before the positions are compared; the button then starts
  // exactly where the grid ends.
  QApplication::processEvents();
  EXPECT_EQ(g->Command9->y(), g->Grid2->y() + g->Grid2->height());
  g->Command9->click();
  EXPECT_EQ(g->Command9->text(), "확대");
  EXPECT_EQ(frame->height(), frame_h);
}

// The names run against the codes: by name 0200 comes first, by code 0100 does. A grid that
// followed the master's new order would therefore show 0200 in row 0.
TEST_F(TripDayUi, DriverHeaderOrdersTheTruckMasterNotTheGrid) {
  ticket(1, "0200", 0, "1");
  ticket(2, "0100", 0, "1");
  xbase::Table& car = station->areas.at(5);
  car.append({{"CNO", "0100"}, {"NAME", xbase::cp949("하")}});
  car.append({{"CNO", "0200"}, {"NAME", xbase::cp949("가")}});
  keld::console::TripGrid* g = keld::console::install_trip_grid(*console, *station);
  // Emits the header's signal directly, which spares the test from working out where to click.
  g->Grid2->horizontalHeader()->sectionClicked(1);
  EXPECT_EQ(car.order(), "T_NAME");
  EXPECT_EQ(cell(g, 0, 0), "0100");  // the grid keeps truck-code order
  EXPECT_EQ(g->model->headerData(1, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
            QColor(Qt::red));
  EXPECT_FALSE(g->model->headerData(0, Qt::Horizontal, Qt::ForegroundRole).isValid());
}

TEST_F(TripDayUi, DayButtonsAndTypedDate) {
  keld::console::DayPanel* p =
      keld::console::install_day_panel(*console, *station, nullptr, nullptr);
  EXPECT_EQ(p->Text18->text(), "2026.12.26 예정작업중");
  EXPECT_EQ(p->Combo3->currentText(), "1 번배합");
  EXPECT_EQ(p->Combo3->count(), 10);
  p->Command13->click();
  EXPECT_EQ(p->Text18->text(), "2026.12.27 예정작업중");
  // The day's file name carries the date as yymmdd, so 2026.12.27 gives YE261227.
  EXPECT_EQ(station->state.day_files.lcYJfname, "yedbf\\YE261227.DBF");
  // Two steps back from the 27th pass the starting day and end on the 25th.
  p->Command14->click();
  p->Command14->click();
  EXPECT_EQ(station->state.day_files.yydate, "2026.12.25");

  // A key other than Enter only edits the box.
  p->Text18->setText("2027.01.09 예정작업중");
  QTest::keyClick(p->Text18, Qt::Key_End);
  EXPECT_EQ(station->state.day_files.yydate, "2026.12.25");
  QTest::keyClick(p->Text18, Qt::Key_Return);
  EXPECT_EQ(station->state.day_files.yydate, "2027.01.09");
  EXPECT_EQ(p->Text18->text(), "2027.01.09 예정작업중");

  // February 30 does not exist, so the working day stays at 2027.01.09. The count of one dialog
  // also shows that the earlier steps raised none.
  p->Text18->setText("2027.02.30");
  QTest::keyClick(p->Text18, Qt::Key_Return);
  EXPECT_EQ(station->state.day_files.yydate, "2027.01.09");
  EXPECT_EQ(dialogs.shown.size(), 1);

  // The buttons step from the date the box shows, typed over or not.
  struct Step {
    const char* shown;
    bool next;
    const char* want;
  } steps[] = {{"2027.03.01", false, "2027.02.28"},
               {"2026.12.31 예정작업중", true, "2027.01.01"},
               {"not a date", true, "2027.01.02"}};  // no date: from the working day
  // The order of the cases matters. The last one shows no date, so it steps from 2027.01.01, the
  // working day left by the case before it. The first one crosses a month end in a year without a
  // leap day.
  for (const Step& k : steps) {
    SCOPED_TRACE(k.shown);
    p->Text18->setText(QString::fromUtf8(k.shown));
    (k.next ? p->Command13 : p->Command14)->click();
    EXPECT_EQ(station->state.day_files.yydate, k.want);
  }
}

TEST_F(TripDayUi, SetBoxChoiceStoresTheDigitAndOpensTheEditor) {
  keld::console::DayPanel* p =
      keld::console::install_day_panel(*console, *station, nullptr, nullptr);
  std::vector<int> edited;
  p->open_set_editor = [&](int digit) { edited.push_back(digit); };
  p->Combo3->setCurrentIndex(0);
  // Qt sends activated for a user's choice and not for setCurrentIndex, so the test emits it by
  // hand.
  p->Combo3->activated(0);
  EXPECT_EQ(edited, std::vector<int>{0});
  // Opens the table afresh, so the digit is checked in the file and not in the panel's own state.
  xbase::Table etc = open("madbf\\etc.dbf");
  etc.go_top();
  EXPECT_EQ(etc.trimmed("PRT_INI"), "0");
}

TEST_F(TripDayUi, Form1ShowsTitleMessageAndThePackedButtons) {
  // The captions are packed in slots of 8 bytes. A Hangul syllable takes two bytes in cp949, so
  // the first caption is 2 + 2 blanks + 2 = 6 bytes, and two more blanks fill its slot. The second
  // starts at byte offset 8 and may end short.
  keld::Form1 f("새로운 예정 번호를 선택해야합니다.", "주의하세요.!!", 2, 8,
                xbase::cp949("확  인  취  소"), console.get());
  EXPECT_TRUE(f.windowTitle().isEmpty());
  EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(f.isModal());
  EXPECT_EQ(f.title_label->text(), "주의하세요.!!");
  EXPECT_EQ(f.message_label->text(), "새로운 예정 번호를 선택해야합니다.");
  ASSERT_EQ(f.buttons.size(), 2u);
  EXPECT_EQ(f.buttons[0]->text(), "확  인");
  EXPECT_EQ(f.buttons[1]->text(), "취  소");
  f.buttons[1]->click();
  // pressed() counts from 1, so buttons[1] reports 2.
  EXPECT_EQ(f.pressed(), 2);
}

}  // namespace

namespace {
TEST_F(TripDayUi, DoubleClickOnTheAreaCaptionOpensTheTruckManager) {
  keld::console::TripGrid* g = keld::console::install_trip_grid(*console, *station);
  ASSERT_NE(g->Label10, nullptr);
  EXPECT_EQ(g->Label10->text(), "차량별  현황");
  int opened = 0;
  g->open_truck_manager = [&] { ++opened; };
  QTest::mouseClick(g->Label10, Qt::LeftButton);
  EXPECT_EQ(opened, 0);
  struct Case {
    QWidget* target;
    int expected;
  } cases[] = {{g->Label10, 1}, {g->Shape4, 2}, {g->Grid2->viewport(), 2}};
  // The counter runs on across the cases: the label makes it 1, the bar 2, and the grid leaves it
  // at 2. The viewport is the target because a scroll area takes its mouse events there.
  for (const Case& c : cases) {
    QTest::mouseDClick(c.target, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(opened, c.expected) << c.target->objectName().toStdString();
  }
  // The caption bar sits above the grid and never covers it.
  g->parentWidget()->layout()->activate();
  // bottom() is the last pixel row, y + height - 1, so a bar ending right above the grid gives one
  // less than the grid's top.
  EXPECT_LE(g->Shape4->geometry().bottom(), g->geometry().top());
}
}  // namespace
