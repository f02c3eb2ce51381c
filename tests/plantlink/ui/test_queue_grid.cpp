// The queue grids Grid1 and Grid5 in the real console, offscreen, driven by keys and clicks along
// the main road: a schedule row into a slot, volume, truck and time, the confirmation off line
// (ticket issued, queue moved up) and on line (frame sent, print question), a print-only load, a
// refused issue that keeps its load, unit 2's grid, the removal waiting for the panel, and a
// screenshot of the console with both queues filled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "common/station_fixture.h"
#include "console/ui/schedule_grid.h"
#include "console/ui/tarvo_form.h"
#include "core/picker_interface.h"
#include "data/load_step.h"
#include "plantlink/queues.h"
#include "plantlink/ui/queue_grid.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace {

namespace pl = keld::plantlink;
namespace qcol = keld::plantlink::qcol;
using xbase::Decimal;

int argc_ = 1;
char arg0_[] = "test_plantlink";
char* argv_[] = {arg0_, nullptr};

// The widgets need a QApplication, and it must be the binary's first application object: other
// tests of the area make a core application when they find none. An environment is set up before
// any test runs.
class WidgetApplication : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance()) new QApplication(argc_, argv_);
  }
};
[[maybe_unused]] ::testing::Environment* const widget_application =
    ::testing::AddGlobalTestEnvironment(new WidgetApplication);

Decimal m3(const char* t) { return *Decimal::parse(t); }
std::string k(const char* utf8) { return xbase::cp949(utf8); }

// The truck form: writes master row `choose` into the selected unit's current slot, as the real
// form does, and answers "CNO NAME".
class TruckPicker : public keld::Pickers {
 public:
  explicit TruckPicker(keld::Station& s) : station(s) {}
  std::string open(keld::PickerKind kind) override {
    if (kind != keld::PickerKind::Truck) return {};
    const keld::UnitState& u = station.state.unit_state;
    const int unit = pl::selected_unit(u);
    opened.push_back({station.state.grid_cursors.car_RECNO, unit, pl::current_slot(u, unit)});
    xbase::Table& car = station.areas.at(5);
    car.go(choose);
    pl::write_slot(station, unit, pl::current_slot(u, unit),
                   {{"CNO", car.text("CNO")}, {"NAME", car.text("NAME")}});
    return car.text("CNO") + " " + car.text("NAME");
  }
  struct Opened {
    std::uint32_t on;
    int unit, slot;
  };
  keld::Station& station;
  std::vector<Opened> opened;
  std::uint32_t choose = 3;  // 0103 박민수
};

class QueueGridTest : public keldtest::StationTest {
 protected:
  QueueGridTest() : keldtest::StationTest(true), pickers(*station) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
      ADD_FAILURE() << "another test made a core application first";
    }
    std::string cfg = keldtest::read_bytes(plant / "config.kel");
    cfg[4] = '2';
    keldtest::write_bytes(plant / "config.kel", cfg);
    station->state.station_config.BPan = "2";
    keld::load_step(*station);
    xbase::Table& y = station->areas.at(10);
    y.go(1);
    y.replace(xbase::Assignments{{"SCODE", "100001"},
                                 {"SAHO", k("(주)대한건설")},
                                 {"HYUN", k("동탄2 아파트 신축현장")},
                                 {"BCODE", "1002"},
                                 {"BHAP", "25-210-15"},
                                 {"HONHWA", k("AE감수제")},
                                 {"YE", 30},
                                 {"JAN", 30}});
    y.append({{"CODE", 2},
              {"SCODE", "200001"},
              {"SAHO", k("경기도 건설본부")},
              {"HYUN", k("안산 배수지 공사")},
              {"BCODE", "2001"},
              {"BHAP", "40-180-08"},
              {"YE", 12},
              {"JAN", 12}});
    station->state.picker_protocol.RECPOS = 1;

    console = std::make_unique<keld::console::tarvo>(*station, nullptr);
    console->send_frame = [this](int unit) { sent.push_back(unit); };
    console->assemble(&pickers, {});
    grids = console->queues();
    station->set_console(console.get());
    console->setup();
    console->show();
    console->activateWindow();
    settle();
    dialogs.shown.clear();
  }
  ~QueueGridTest() override {
    station->set_console(nullptr);
    console.reset();
  }

  void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  pl::QueueView* view(int unit) { return grids->grid(unit)->view; }
  QModelIndex cell(int unit, int slot, int column) {
    return view(unit)->model()->index(slot - 1, column);
  }
  QString shown(int unit, int slot, int column) {
    return cell(unit, slot, column).data().toString();
  }
  void click(int unit, int slot, int column) {
    QTest::mouseClick(view(unit)->viewport(), Qt::LeftButton, {},
                      view(unit)->visualRect(cell(unit, slot, column)).center());
    settle();
  }
  // Keys go where the focus is, as the clerk's keyboard does.
  QWidget* focused() {
    QWidget* w = QApplication::focusWidget();
    EXPECT_NE(w, nullptr);
    return w ? w : view(1);
  }
  void type(const char* ascii) {
    for (const char* p = ascii; *p; ++p) QTest::keyClick(focused(), *p);
    settle();
  }
  void key(Qt::Key k) {
    QTest::keyClick(focused(), k);
    settle();
  }
  void load(int unit, int slot, long long code, const char* lube, const char* cno) {
    pl::write_slot(*station, unit, slot,
                   {{"CODE", code},
                    {"SAHO", k("(주)대한건설")},
                    {"HYUN", k("동탄2 아파트 신축현장")},
                    {"BCODE", "1002"},
                    {"TYPE", k("25-210-15 AE감수제")},
                    {"CNO", cno},
                    {"NAME", k("김철수")},
                    {"TIME", "0930"},
                    {"LUBE", m3(lube)},
                    {"S_LUBE", m3(lube)},
                    {"BNO", std::to_string(unit)}});
    grids->grid(unit)->refresh();
  }
  pl::Slot slot(int unit, int s) { return pl::read_slot(*station, unit, s); }
  xbase::Table tickets() { return open(station->state.day_files.lcSJfname); }
  QColor colour_below_rows(int unit) {
    const QImage img = view(unit)->viewport()->grab().toImage();
    return img.pixelColor(img.width() / 2, img.height() - 2);
  }

  TruckPicker pickers;
  std::unique_ptr<keld::console::tarvo> console;
  pl::QueueGrids* grids = nullptr;
  std::vector<int> sent;
};

TEST_F(QueueGridTest, OffLineRoadFromScheduleRowToIssuedTicket) {
  // Enter on the schedule row queues it and sends the clerk to the m3 cell of unit 1's grid.
  keld::console::ScheduleGrid* schedule = console->schedule();
  schedule->Grid3->setFocus();
  schedule->Grid3->setCurrentIndex(schedule->model->index(0, keld::console::col::kNo));
  QTest::keyClick(schedule->Grid3, Qt::Key_Return);
  settle();
  EXPECT_EQ(slot(1, 1).code, 1);
  EXPECT_EQ(shown(1, 1, qcol::kSaho), "(주)대한건설");
  EXPECT_EQ(shown(1, 1, qcol::kLube), "6.00");
  EXPECT_EQ(focused(), view(1));
  EXPECT_EQ(view(1)->currentIndex(), cell(1, 1, qcol::kLube));
  EXPECT_EQ(status.text8_, "1 호기 생산량을 입력하세요.");

  type("5");  // opens the m3 editor with the digit
  key(Qt::Key_Tab);
  EXPECT_EQ(slot(1, 1).lube.to_string(2), "5.00");
  // Into the printed volume: it starts from the load; Tab takes it and goes on to the truck.
  EXPECT_EQ(slot(1, 1).s_lube.to_string(2), "5.00");
  key(Qt::Key_Tab);
  EXPECT_EQ(view(1)->currentIndex(), cell(1, 1, qcol::kCno));
  type("05");
  key(Qt::Key_Tab);
  EXPECT_EQ(xbase::trim(slot(1, 1).cno), "0105");
  EXPECT_EQ(shown(1, 1, qcol::kName), "정대현");
  EXPECT_TRUE(pickers.opened.empty());
  key(Qt::Key_Tab);  // the time cell: blank shows the dash
  EXPECT_EQ(shown(1, 1, qcol::kTime), "-");
  key(Qt::Key_Tab);
  EXPECT_EQ(view(1)->currentIndex(), cell(1, 1, qcol::kBno));
  EXPECT_EQ(status.text8_, "『0』수정 『1』확인   『 』취소 ");

  dialogs.answer = true;
  type("1");
  EXPECT_TRUE(dialogs.shown.contains("아니오 예|송장을 인쇄 합니까?"));
  xbase::Table t = tickets();
  ASSERT_EQ(t.reccount(), 1u);
  t.go(1);
  EXPECT_EQ(t.integer("CODE"), 1);
  EXPECT_EQ(t.num("LUBE").to_string(2), "5.00");
  EXPECT_EQ(t.trimmed("CNO"), "0105");
  EXPECT_EQ(t.trimmed("TIME"), "1000");  // the dash took the clock
  EXPECT_EQ(t.trimmed("BNO"), "1");
  EXPECT_EQ(slot(1, 1).code, 0);  // issued and gone
  EXPECT_EQ(shown(1, 1, qcol::kCode), "0");
  EXPECT_EQ(status.text8_, "1 호기 송장인쇄");
  EXPECT_EQ(focused(), schedule->Grid3);
  EXPECT_TRUE(sent.empty());
}

TEST_F(QueueGridTest, OnLineConfirmationSendsAndAsksToPrintTheHead) {
  station->state.unit_state.BP1_ON = 1;
  load(1, 1, 1, "6.00", "0101");
  // A code typed into slot 2, its truck from the picker (the cell left blank), then the digit.
  click(1, 2, qcol::kCode);
  EXPECT_EQ(status.text8_, "1호기『회차(F3)』『몰탈(F4)』『예정』 중 택일");
  type("2");
  key(Qt::Key_Tab);
  EXPECT_EQ(slot(1, 2).code, 2);
  EXPECT_EQ(shown(1, 2, qcol::kHyun), "안산 배수지 공사");
  click(1, 2, qcol::kCno);
  EXPECT_EQ(status.text8_, "1 호기 자료수정..");  // the click check, after the cell's own text
  click(1, 2, qcol::kTime);
  ASSERT_EQ(pickers.opened.size(), 1u);
  EXPECT_EQ(pickers.opened[0].on, 1u);
  EXPECT_EQ(pickers.opened[0].slot, 2);
  EXPECT_EQ(shown(1, 2, qcol::kCno), "0103");
  EXPECT_EQ(shown(1, 2, qcol::kName), "박민수");
  click(1, 2, qcol::kSLube);  // passing the cell fills the volume to print

  click(1, 2, qcol::kBno);
  dialogs.answer = true;
  type("1");
  EXPECT_EQ(sent, std::vector<int>{1});
  EXPECT_EQ(status.label27_, "  1호기 생산 대기중!! ");
  xbase::Table t = tickets();
  ASSERT_EQ(t.reccount(), 1u);
  t.go(1);
  EXPECT_EQ(t.integer("CODE"), 1);  // the head's ticket
  EXPECT_EQ(slot(1, 1).code, 1);    // both loads stay for the panel's letters
  EXPECT_EQ(slot(1, 2).chk, 1);
  EXPECT_EQ(status.text8_, "1 호기 송장인쇄");

  // Asked again, the head is issued already: said, and the grid holds still a moment.
  click(1, 2, qcol::kBno);
  type("1");
  EXPECT_EQ(status.text8_, "1 호기 이미 인쇄 하였슴");
  EXPECT_TRUE(grids->Grid1->holding());
  EXPECT_EQ(tickets().reccount(), 1u);
}

// Confirmed on line before the cursor passed the 인쇄량 cell: asked first, and Yes puts the clerk
// back on that cell, filled, in the grid, with nothing sent.
TEST_F(QueueGridTest, OnLineConfirmationWithNothingToPrintGoesBackToTheCell) {
  station->state.unit_state.BP1_ON = 1;
  load(1, 1, 1, "6.00", "0101");
  pl::write_slot(*station, 1, 1, {{"S_LUBE", m3("0")}});
  grids->grid(1)->refresh();
  click(1, 1, qcol::kBno);
  dialogs.answer = true;
  type("1");
  settle();
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_TRUE(dialogs.shown[0].contains("인쇄량이 0 입니다")) << dialogs.shown[0].toStdString();
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(focused(), view(1));
  EXPECT_EQ(view(1)->currentIndex(), cell(1, 1, qcol::kSLube));
  EXPECT_EQ(shown(1, 1, qcol::kSLube), "6.00");
  EXPECT_EQ(status.text8_, " 1 호기 송장에 인쇄할량을 입력하세요.");
  EXPECT_EQ(tickets().reccount(), 0u);
}

TEST_F(QueueGridTest, PrintOnlyLoadIsIssuedAndLeavesWithoutAFrame) {
  station->state.unit_state.BP1_ON = 1;
  load(1, 1, 1, "6.00", "0101");
  load(1, 2, 2, "6.00", "0202");
  click(1, 1, qcol::kLube);
  type("0");
  key(Qt::Key_Tab);  // into the printed volume, which now starts from 0
  EXPECT_EQ(slot(1, 1).s_lube.to_string(2), "0.00");
  QLineEdit* e = qobject_cast<QLineEdit*>(focused());
  ASSERT_NE(e, nullptr);
  e->selectAll();
  type("3");
  key(Qt::Key_Return);
  EXPECT_EQ(slot(1, 1).s_lube.to_string(2), "3.00");
  click(1, 1, qcol::kBno);
  type("1");
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(dialogs.shown.contains("아니오 예|송장을 인쇄 합니까?"));
  xbase::Table t = tickets();
  ASSERT_EQ(t.reccount(), 1u);
  t.go(1);
  EXPECT_EQ(t.num("LUBE").to_string(2), "3.00");
  EXPECT_EQ(shown(1, 1, qcol::kCno), "0202");  // the next load moved up
}

TEST_F(QueueGridTest, RefusedIssueKeepsTheLoadAndSaysWhy) {
  load(1, 1, 1, "6.00", "0101");
  // A slip of the finger in the volume is told and changes nothing.
  click(1, 1, qcol::kLube);
  type("x");
  key(Qt::Key_Return);
  EXPECT_EQ(status.text8_, "1 호기 생산량은 숫자로 입력하세요. (99.99)");
  EXPECT_EQ(slot(1, 1).lube.to_string(2), "6.00");
  {
    // Another station deletes the order meanwhile.
    xbase::Table y = open(station->state.day_files.lcYJfname);
    y.go(1);
    y.delete_();
  }
  click(1, 1, qcol::kBno);
  dialogs.answer = true;
  key(Qt::Key_Return);  // Enter stands for the digit the slot holds
  EXPECT_TRUE(dialogs.shown.contains("아니오 예|송장을 인쇄 합니까?"));
  EXPECT_EQ(status.text8_, "1 호기 송장 발행실패.   확인요.");
  EXPECT_EQ(tickets().reccount(), 0u);
  EXPECT_EQ(slot(1, 1).code, 1);
  EXPECT_EQ(shown(1, 1, qcol::kCno), "0101");
}

TEST_F(QueueGridTest, UnitTwosGridTakesTheSelectionAndItsOwnDigits) {
  EXPECT_EQ(colour_below_rows(1), QColor(128, 255, 128));
  EXPECT_EQ(colour_below_rows(2), QColor(170, 255, 255));
  load(2, 1, 2, "4.00", "0201");
  EXPECT_EQ(shown(2, 1, qcol::kSlot), "4");
  click(2, 1, qcol::kBno);
  EXPECT_EQ(pl::selected_unit(station->state.unit_state), 2);
  EXPECT_EQ(colour_below_rows(2), QColor(128, 255, 128));
  EXPECT_EQ(colour_below_rows(1), QColor(170, 255, 255));

  type("1");
  EXPECT_TRUE(status.text8_.startsWith("2 호기는")) << status.text8_.toStdString();
  EXPECT_TRUE(dialogs.shown.isEmpty());
  dialogs.answer = true;
  type("2");
  xbase::Table t = tickets();
  ASSERT_EQ(t.reccount(), 1u);
  t.go(1);
  EXPECT_EQ(t.trimmed("BNO"), "2");
  EXPECT_EQ(status.text8_, "2 호기 송장인쇄!");
  EXPECT_EQ(slot(2, 1).code, 0);

  // A click beside the rows of unit 1's grid takes the selection back.
  QTest::mouseClick(view(1)->viewport(), Qt::LeftButton, {},
                    QPoint(5, view(1)->viewport()->height() - 3));
  settle();
  EXPECT_EQ(pl::selected_unit(station->state.unit_state), 1);
  EXPECT_EQ(colour_below_rows(1), QColor(128, 255, 128));

  // Grid5's code cell hands its keys to the dispatch: F11 sends unit 1's frame and selects unit 1
  // without recolouring the grids.
  click(2, 2, qcol::kCode);
  EXPECT_EQ(status.text8_, "2호기『회차(F3)』『몰탈(F4)』『예정』 중 택일");
  EXPECT_EQ(colour_below_rows(2), QColor(128, 255, 128));
  key(Qt::Key_F11);
  EXPECT_EQ(sent, std::vector<int>{1});
  EXPECT_EQ(pl::selected_unit(station->state.unit_state), 1);
  EXPECT_EQ(colour_below_rows(2), QColor(128, 255, 128));
}

TEST_F(QueueGridTest, SecondCodeBoxAfterTheDialogsLoadsTheTypedNumber) {
  pl::select_unit(station->state.unit_state, 1);
  station->state.unit_state.ip_pos = 3;
  grids->Grid1->open_code_entry();
  settle();
  ASSERT_NE(qobject_cast<QLineEdit*>(focused()), nullptr);
  type("2");
  key(Qt::Key_Return);
  EXPECT_EQ(slot(1, 3).code, 2);
  EXPECT_EQ(shown(1, 3, qcol::kSaho), "경기도 건설본부");
  EXPECT_EQ(view(1)->currentIndex(), cell(1, 3, qcol::kCode));
}

TEST_F(QueueGridTest, EditsAndRemovalsWaitWhileAPanelMessageIsHandled) {
  load(1, 1, 1, "6.00", "0101");
  load(1, 2, 2, "6.00", "0202");
  station->state.unit_state.pbSangSan = true;
  click(1, 2, qcol::kLube);
  type("4");
  key(Qt::Key_Return);
  EXPECT_EQ(slot(1, 2).lube.to_string(2), "6.00");
  EXPECT_TRUE(grids->Grid1->panel_wait->isActive());
  // The double click on the code cell asks, then waits to remove the load.
  dialogs.answer = true;
  const QPoint code = view(1)->visualRect(cell(1, 1, qcol::kCode)).center();
  QTest::mouseDClick(view(1)->viewport(), Qt::LeftButton, {}, code);
  settle();
  EXPECT_TRUE(dialogs.shown.contains("아니오 예|입력을 삭제 합니까?"));
  EXPECT_EQ(slot(1, 1).code, 1);

  station->state.unit_state.pbSangSan = false;
  grids->Grid1->retry_waiting();
  grids->run_when_idle();
  settle();
  EXPECT_EQ(slot(1, 1).code, 2);  // slot 1 removed; the edited load moved up with its 4 m3
  EXPECT_EQ(slot(1, 1).lube.to_string(2), "4.00");
  EXPECT_EQ(status.text8_, "1 호기 삭제성공");
  EXPECT_FALSE(grids->Grid1->panel_wait->isActive());
}

TEST_F(QueueGridTest, TheReturnLoadSlotIsNotShownAsAQueuedLoad) {
  // A return-load re-issue left its load in slot 6 of unit 1's queue.
  xbase::Table& q = station->areas.at(1);
  while (q.reccount() < 6) q.append_blank();
  pl::write_slot(*station, 1, 6, {{"CODE", 2}, {"CNO", "0104"}, {"LUBE", xbase::Decimal::from_units(600, 2)}});
  grids->grid(1)->refresh();
  settle();
  EXPECT_EQ(view(1)->model()->rowCount(), 5);
  for (int r = 0; r < 5; ++r) {
    EXPECT_NE(view(1)->model()->index(r, qcol::kCno).data().toString(), "0104") << r;
  }
}

TEST_F(QueueGridTest, ShowsBothQueuesWithTheirColumnsAndLeavesAScreenshot) {
  for (pl::QueueView* v : {view(1), view(2)}) {
    EXPECT_EQ(v->model()->columnCount(), qcol::kCount);
    EXPECT_EQ(v->model()->rowCount(), 5);
    EXPECT_EQ(v->verticalHeader()->sectionSize(0), 21);
    EXPECT_EQ(v->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(v->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(v->model()->headerData(qcol::kSaho, Qt::Horizontal).toString(), "거 래 처");
    EXPECT_EQ(v->model()->headerData(qcol::kBno, Qt::Horizontal).toString(), "확인");
    // Every column inside the grid's width.
    int total = 0;
    for (int c = 0; c < qcol::kCount; ++c) total += v->columnWidth(c);
    EXPECT_LE(total, v->viewport()->width());
  }
  EXPECT_EQ(console->findChild<QTableView*>("Grid1"), view(1));
  EXPECT_EQ(console->findChild<QTableView*>("Grid5"), view(2));

  station->state.unit_state.BP1_ON = 1;
  load(1, 1, 1, "6.00", "0101");
  load(1, 2, 2, "6.00", "0102");
  load(1, 3, 1, "4.50", "0103");
  load(2, 1, 2, "6.00", "0201");
  load(2, 2, 1, "5.00", "0202");
  pl::write_slot(*station, 1, 1, {{"BNO", "1"}, {"CHK", 1}});
  grids->grid(1)->refresh();
  grids->grid(2)->refresh();
  EXPECT_EQ(shown(2, 2, qcol::kSlot), "5");
  EXPECT_EQ(shown(1, 3, qcol::kLube), "4.50");
  EXPECT_EQ(shown(1, 1, qcol::kBcode), "1-002");
  settle();
  const QString file = QString(KELD_BINARY_DIR) + "/queue-grids.png";
  ASSERT_TRUE(console->grab().save(file));
  EXPECT_FALSE(QImage(file).isNull());
}

}  // namespace

namespace {
// A digit typed into the code cell of a load whose ticket is out is refused where it was typed:
// the cursor stays on that load and the clerk reads why, in either unit's grid.
TEST_F(QueueGridTest, DigitInTheCodeCellOfAnIssuedLoadStaysThereAndSaysWhy) {
  for (int unit : {1, 2}) {
    SCOPED_TRACE(unit);
    load(unit, 1, 2, "6.00", "0201");
    load(unit, 2, 1, "6.00", "0202");
    pl::set_printed(*station, unit, 1, true);
    click(unit, 1, qcol::kCno);
    click(unit, 1, qcol::kCode);
    status.text8_.clear();
    type("1");
    EXPECT_EQ(view(unit)->currentIndex(), cell(unit, 1, qcol::kCode));
    EXPECT_EQ(pl::current_slot(station->state.unit_state, unit), 1);
    EXPECT_EQ(status.text8_, QString::number(unit) + " 호기 이미 발행된 송장임니다.   !!!!!!!!!!");
    EXPECT_EQ(slot(unit, 1).code, 2);
    EXPECT_EQ(slot(unit, 2).code, 1);
  }
}
}  // namespace
