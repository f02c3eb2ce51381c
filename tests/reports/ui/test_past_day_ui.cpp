// The past-day viewer in a real (offscreen) window, driven by keys as the clerk drives it: the
// date box, the schedule grid and its view combo, the ticket grid, the statistics panel, the close
// and the console's state around it; and that nothing of it writes a day file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/report_fixture.h"
#include "common/station_fixture.h"
#include "reports/ui/past_day_form.h"

namespace {

using keld::reports::o_keld1;

int argc_ = 1;
char arg0_[] = "test_reports";
char* argv_[] = {arg0_, nullptr};

std::map<std::string, std::string> day_file_bytes(const std::filesystem::path& plant) {
  std::map<std::string, std::string> out;
  for (const char* folder : {"yedbf", "sodbf", "wadbf"}) {
    for (const auto& e : std::filesystem::directory_iterator(plant / folder)) {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      out[e.path().filename().string()] = s.str();
    }
  }
  return out;
}

class PastDayUi : public keldtest::StationTest {
 protected:
  PastDayUi() {
    if (!QApplication::instance()) new QApplication(argc_, argv_);
    keldtest::write_report_fixture(plant);
    console_window = std::make_unique<QWidget>();
    console_window->setObjectName("console");
    console_button = new QPushButton("지난일자보기", console_window.get());
    console_button->setObjectName("Command4");
    console_window->resize(200, 100);
    console_window->show();
    console_window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(console_window.get()));
    console_button->setFocus();
  }

  ~PastDayUi() override {
    // A viewer a test left open goes with its station.
    std::vector<QPointer<o_keld1>> open;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* f = dynamic_cast<o_keld1*>(w)) open.emplace_back(f);
    }
    for (auto& f : open) delete f.data();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Opens the viewer from the console and waits until its schedule grid is built.
  o_keld1* open() {
    keld::reports::o_keld1::Hooks hooks;
    hooks.order_trucks = [this](int column) { ordered.push_back(column); };
    o_keld1* f = keld::reports::open_past_day(*station, console_window.get(), hooks);
    EXPECT_EQ(f->grid3, nullptr);  // built a moment after the form is on screen
    EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
    EXPECT_TRUE(QTest::qWaitFor([f] { return f->grid3 != nullptr; }));
    return f;
  }

  static void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(w, k, m);
    QApplication::processEvents();  // an editor commits on Enter through the event loop
  }

  // Types a date into the box and leaves it with Enter, as the clerk does.
  void type_date(o_keld1* f, const char* text) {
    f->Text1->setFocus();
    f->Text1->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(f->Text1, text);
    key(f->Text1, Qt::Key_Return);
    QApplication::processEvents();
  }

  static QString cell(QTableView* v, int row, int col) {
    return v->model()->index(row, col).data().toString();
  }

  std::unique_ptr<QWidget> console_window;
  QPushButton* console_button;
  std::vector<int> ordered;
};

TEST_F(PastDayUi, OpensOverADisabledConsoleAndEscGivesTheFocusBack) {
  o_keld1* f = open();
  EXPECT_FALSE(console_window->isEnabled());
  EXPECT_EQ(station->state.form_handles.Okeld1_name, "o_keld1");
  EXPECT_EQ(f->windowTitle(), "지난 출하");
  EXPECT_FALSE(f->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(f->Text1->date(), QDate(2026, 12, 25));  // the station clock's yesterday
  EXPECT_EQ(QApplication::focusWidget(), f->Text1);
  // Before a date: one blank row numbered 1, nothing else, zero totals.
  ASSERT_EQ(f->grid3->model()->rowCount(), 1);
  EXPECT_EQ(cell(f->grid3, 0, 0), "1");
  EXPECT_EQ(f->grid3->model()->columnCount(), 15);
  EXPECT_EQ(f->Grid1->model()->rowCount(), 0);
  EXPECT_EQ(f->Grid1->model()->columnCount(), 20);
  EXPECT_EQ(f->_grid_car1->grid->model()->rowCount(), 0);
  EXPECT_EQ(f->boxes.at("예정")->text(), "0.00");
  EXPECT_EQ(f->_grid_car1->total_caption->text(), "합   계");

  QPointer<o_keld1> alive = f;
  key(f->Text1, Qt::Key_Escape);
  QApplication::processEvents();
  QTest::qWait(0);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(console_window->isEnabled());
  EXPECT_TRUE(station->state.form_handles.Okeld1_name.empty());
  EXPECT_EQ(QApplication::focusWidget(), console_button);
}

// A window manager may still draw a close box: closing there is the same as "감 추 기".
TEST_F(PastDayUi, ClosedByTheWindowManagerItGivesTheConsoleBack) {
  o_keld1* f = open();
  QPointer<o_keld1> alive = f;
  f->close();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(console_window->isEnabled());
  EXPECT_TRUE(station->state.form_handles.Okeld1_name.empty());
  EXPECT_EQ(QApplication::focusWidget(), console_button);
}

TEST_F(PastDayUi, ADateTypedAndLeftShowsTheDayTheMonthAndTheStatistics) {
  o_keld1* f = open();
  type_date(f, "2024.03.02");
  ASSERT_EQ(f->grid3->model()->rowCount(), 3);
  EXPECT_EQ(cell(f->grid3, 0, 1), "(주)대한건설");
  EXPECT_EQ(cell(f->grid3, 2, 8), "2.50");       // 출하량
  EXPECT_EQ(f->grid3->currentIndex().row(), 2);  // the last row
  // The month up to the 2nd: six tickets and the water-truck row.
  EXPECT_EQ(f->Grid1->model()->rowCount(), 7);
  EXPECT_EQ(f->Grid1->currentIndex().row(), 6);
  EXPECT_EQ(f->boxes.at("예정")->text(), "90.00");
  EXPECT_EQ(f->boxes.at("출하")->text(), "2.50");
  EXPECT_EQ(f->boxes.at("잔량")->text(), "87.50");
  EXPECT_EQ(f->boxes.at("출하1")->text(), "6.00");
  EXPECT_EQ(f->boxes.at("차1")->text(), "2");
  EXPECT_EQ(f->boxes.at("출하2")->text(), "7.50");
  EXPECT_EQ(f->boxes.at("차2")->text(), "3");
  EXPECT_EQ(f->boxes.at("합계")->text(), "13.50");
  EXPECT_EQ(f->boxes.at("합계차")->text(), "5");
  // The panel: 0012, 0034 and 0099 with the month's figures and the sums.
  QTableView* stats = f->_grid_car1->grid;
  ASSERT_EQ(stats->model()->rowCount(), 3);
  EXPECT_EQ(cell(stats, 0, 0), "0012");
  EXPECT_EQ(cell(stats, 0, 1), "김철수");
  EXPECT_EQ(cell(stats, 0, 4), "3.00");   // 회차량
  EXPECT_EQ(cell(stats, 0, 8), "4.00");   // 삭제량
  EXPECT_EQ(cell(stats, 0, 10), "9.00");  // 월 출하량: 6.00 + 3.00
  EXPECT_EQ(cell(stats, 2, 14), "3");     // 0099's 일물차
  EXPECT_EQ(f->_grid_car1->sums[10 - 2]->text(), "16.50");
  EXPECT_EQ(f->_grid_car1->sums[15 - 2]->text(), "3");
}

TEST_F(PastDayUi, TodayIsRefusedAndTheFocusStaysInTheDateBox) {
  o_keld1* f = open();
  type_date(f, "2024.03.03");
  ASSERT_EQ(f->grid3->model()->rowCount(), 1);
  const int tickets = f->Grid1->model()->rowCount();
  for (int attempt = 1; attempt <= 2; ++attempt) {
    type_date(f, "2026.12.26");
    ASSERT_EQ(dialogs.shown.size(), std::size_t(attempt));
    EXPECT_EQ(dialogs.shown.back(), "날짜 확인|금일작업은 안됩니다");
    EXPECT_EQ(QApplication::focusWidget(), f->Text1);
    EXPECT_EQ(f->Grid1->model()->rowCount(), tickets);
    EXPECT_EQ(cell(f->grid3, 0, 1), "(주)대한건설");
  }
}

TEST_F(PastDayUi, AfterTheRefusalDigitsGoIntoTheDateAndOneTabLeaves) {
  o_keld1* f = open();
  type_date(f, "2026.12.26");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  ASSERT_EQ(QApplication::focusWidget(), f->Text1);
  // The clerk types again straight away, and leaves with one Tab.
  QTest::keyClicks(QApplication::focusWidget(), "2026.12.24");
  key(QApplication::focusWidget(), Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_EQ(f->Text1->date(), QDate(2026, 12, 24));
  EXPECT_EQ(dialogs.shown.size(), 1u);
  EXPECT_NE(QApplication::focusWidget(), f->Text1);
  // A click on the day part, then digits: the day is replaced.
  const QRect r = f->Text1->rect();
  QTest::mouseClick(f->Text1, Qt::LeftButton, {}, QPoint(r.width() * 3 / 4 - 8, r.height() / 2));
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), f->Text1);
  ASSERT_EQ(f->Text1->currentSection(), QDateTimeEdit::DaySection);
  QTest::keyClicks(f->Text1, "20");
  key(f->Text1, Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_EQ(f->Text1->date(), QDate(2026, 12, 20));
  EXPECT_NE(QApplication::focusWidget(), f->Text1);
}

TEST_F(PastDayUi, RowsAndTheViewComboByKeyboard) {
  o_keld1* f = open();
  type_date(f, "2024.03.02");
  // Up from the last row (CODE 3) to CODE 2: that row's choice 0 shows every ticket of the day.
  f->grid3->setFocus();
  key(f->grid3, Qt::Key_Up);
  EXPECT_EQ(f->logic().current_row(), 1);
  EXPECT_EQ(f->Grid1->model()->rowCount(), 4);
  EXPECT_EQ(f->Grid1->model()->columnCount(), 20);
  // Down to CODE 3, End to the view combo, choose "차량현황".
  key(f->grid3, Qt::Key_Down);
  key(f->grid3, Qt::Key_End);
  QApplication::processEvents();
  auto* combo = f->grid3->findChild<QComboBox*>("CBOCLIENT");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentIndex(), -1);  // PRT 0: no item
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(2), "차량현황");
  combo->setFocus();
  key(combo, Qt::Key_Down);  // 전체보기
  key(combo, Qt::Key_Down);  // 거래처별
  EXPECT_EQ(f->logic().schedule()[2].prt, 2);
  EXPECT_EQ(f->Grid1->model()->rowCount(), 2);
  key(combo, Qt::Key_Down);  // 차량현황
  EXPECT_EQ(f->logic().schedule()[2].prt, 3);
  ASSERT_EQ(f->Grid1->model()->columnCount(), 6);
  EXPECT_EQ(f->Grid1->model()->headerData(2, Qt::Horizontal).toString(), "기사명");
  EXPECT_EQ(cell(f->Grid1, 0, 2), "이영호");
  EXPECT_EQ(f->boxes.at("차2")->text(), "2");
  // Right click on the combo: the row's tickets in the full form, the choice kept.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(2, 2), combo->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(combo, &menu);
  EXPECT_EQ(f->Grid1->model()->columnCount(), 20);
  EXPECT_EQ(f->Grid1->model()->rowCount(), 2);
  EXPECT_EQ(f->logic().schedule()[2].prt, 3);
  // Left leaves the combo into the grid; up and down again show the truck list once more.
  key(combo, Qt::Key_Left);
  EXPECT_EQ(f->grid3->currentIndex().column(), 13);
  EXPECT_TRUE(f->grid3->hasFocus());
  key(f->grid3, Qt::Key_Up);
  key(f->grid3, Qt::Key_Down);
  EXPECT_EQ(f->Grid1->model()->columnCount(), 6);
}

TEST_F(PastDayUi, PanelOneTruckHeaderClicksDragAndMonthLoad) {
  o_keld1* f = open();
  type_date(f, "2024.03.02");
  keld::reports::GridCar* panel = f->_grid_car1;
  QTableView* stats = panel->grid;
  // Right click on 0012's code: its tickets of the day in the 9-column list.
  const QRect code = stats->visualRect(stats->model()->index(0, 0));
  QContextMenuEvent menu(QContextMenuEvent::Mouse, code.center(),
                         stats->viewport()->mapToGlobal(code.center()));
  QApplication::sendEvent(stats->viewport(), &menu);
  ASSERT_EQ(f->Grid1->model()->columnCount(), 9);
  EXPECT_EQ(f->Grid1->model()->rowCount(), 2);
  EXPECT_EQ(f->Grid1->currentIndex().row(), 0);
  EXPECT_EQ(f->boxes.at("차1")->text(), "1");  // the deleted one counts nowhere
  EXPECT_EQ(f->boxes.at("출하1")->text(), "0.00");
  EXPECT_EQ(stats->model()->rowCount(), 3);  // the statistics stay
  EXPECT_EQ(panel->sums[10 - 2]->text(), "16.50");

  // Header clicks on "코드" and "기사명" order the truck master; the rows keep their order.
  stats->horizontalHeader()->sectionClicked(1);
  stats->horizontalHeader()->sectionClicked(0);
  stats->horizontalHeader()->sectionClicked(5);
  EXPECT_EQ(ordered, (std::vector<int>{2, 1}));
  EXPECT_EQ(cell(stats, 0, 0), "0012");
  EXPECT_EQ(stats->model()->headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
            QColor(Qt::red));
  // The other of the two back to black and not bold.
  EXPECT_EQ(stats->model()->headerData(1, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
            QColor(Qt::black));
  EXPECT_FALSE(stats->model()->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
  EXPECT_TRUE(stats->model()->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());

  // A drag moves the panel by the pointer's movement, never out of the viewer.
  const QPoint start = panel->pos();
  QWidget* vp = stats->viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(30, 30));
  QMouseEvent move1(QEvent::MouseMove, QPointF(10, 20), vp->mapToGlobal(QPointF(10, 20)),
                    Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(vp, &move1);
  EXPECT_EQ(panel->pos(), start + QPoint(-20, -10));
  QMouseEvent move2(QEvent::MouseMove, QPointF(-3000, -3000),
                    vp->mapToGlobal(QPointF(-3000, -3000)), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(vp, &move2);
  EXPECT_EQ(panel->pos(), QPoint(0, 0));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(10, 10));

  // A double click loads the month again.
  QTest::mouseDClick(vp, Qt::LeftButton, {}, QPoint(30, 30));
  EXPECT_EQ(f->Grid1->model()->columnCount(), 20);
  EXPECT_EQ(f->Grid1->model()->rowCount(), 7);
}

TEST_F(PastDayUi, TicketHeaderOrdersByNumberAndMarksTheColumn) {
  o_keld1* f = open();
  type_date(f, "2024.03.03");
  f->Grid1->setFocus();
  // From the last row (a water-truck row) up to the 2nd's ticket 4, the only one so numbered.
  for (int i = 0; i < 4; ++i) key(f->Grid1, Qt::Key_Up);
  const int before = f->Grid1->currentIndex().row();
  ASSERT_EQ(cell(f->Grid1, before, 0), "4");
  const QString cno = cell(f->Grid1, before, 9);
  f->Grid1->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(station->state.grid_cursors.old_colm, 1);
  EXPECT_EQ(f->Grid1->model()->headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
            QColor(Qt::red));
  const int rows = f->Grid1->model()->rowCount();
  for (int r = 1; r < rows; ++r) {
    EXPECT_LE(cell(f->Grid1, r - 1, 0).toInt(), cell(f->Grid1, r, 0).toInt()) << r;
  }
  EXPECT_EQ(cell(f->Grid1, f->Grid1->currentIndex().row(), 0), "4");
  EXPECT_EQ(cell(f->Grid1, f->Grid1->currentIndex().row(), 9), cno);
  EXPECT_EQ(f->Grid1->currentIndex().row(), rows - 1);
}

TEST_F(PastDayUi, EditsSortsAndChoicesNeverWriteADayFile) {
  const auto before = day_file_bytes(plant);
  o_keld1* f = open();
  type_date(f, "2024.03.02");
  // Edit a schedule cell and a ticket cell in place, by keys and by the input method.
  f->grid3->setFocus();
  f->grid3->setCurrentIndex(f->grid3->model()->index(0, 7));
  QTest::keyClick(f->grid3, '5');
  ASSERT_NE(QApplication::focusWidget(), f->grid3);  // the cell's editor
  QTest::keyClick(QApplication::focusWidget(), '5');
  key(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(cell(f->grid3, 0, 7), "55.00");
  f->Grid1->setFocus();
  f->Grid1->setCurrentIndex(f->Grid1->model()->index(0, 10));
  key(f->Grid1, Qt::Key_F2);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, f->Grid1);
  QInputMethodEvent ime;
  ime.setCommitString("박");
  QApplication::sendEvent(editor, &ime);
  key(editor, Qt::Key_Return);
  EXPECT_TRUE(cell(f->Grid1, 0, 10).contains("박"));
  f->Grid1->horizontalHeader()->sectionClicked(0);
  f->view_chosen(3);
  f->combo_right_click();
  f->one_truck(0);
  f->month_load();
  type_date(f, "2024.03.01");
  f->Command1->click();
  QApplication::processEvents();
  EXPECT_EQ(day_file_bytes(plant), before);
}

TEST_F(PastDayUi, Screenshot) {
  o_keld1* f = open();
  type_date(f, "2024.03.03");
  f->grid3->setFocus();
  QApplication::processEvents();
  const QImage img = f->grab().toImage();
  const QString path = QString(KELD_BINARY_DIR) + "/past-day.png";
  ASSERT_TRUE(img.save(path));
  EXPECT_GT(std::filesystem::file_size(path.toStdString()), 1000u);
  // The panel is in front: its current row is drawn gold where it sits.
  QTableView* stats = f->_grid_car1->grid;
  const QRect r = stats->visualRect(stats->model()->index(0, 3));
  const QPoint at = stats->viewport()->mapTo(f, r.center() + QPoint(-r.width() / 2 + 3, 0));
  EXPECT_EQ(img.pixelColor(at), QColor(240, 208, 48));
}

}  // namespace
