// The schedule grid Grid3 in an offscreen window: what it shows, the keys of the "No" column,
// typing into cells (Hangul through the input method), the shipped row's skipped code cell, the
// move buttons, the restore mode and another station's change appearing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/station_fixture.h"
#include "console/schedule.h"
#include "console/ui/schedule_grid.h"
#include "console/ui/tarvo_form.h"
#include "core/areas.h"
#include "core/console_interface.h"
#include "core/station.h"
#include "data/layouts.h"
#include "data/load_step.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

using xbase::Decimal;
using xbase::Table;
namespace col = keld::console::col;

// QApplication keeps a reference to the count and uses the argument array for as long as it lives,
// so both are namespace variables and not locals of the fixture's constructor.
int argc_ = 1;
char arg0_[] = "test_console";
char* argv_[] = {arg0_, nullptr};

// The parse result is dereferenced unchecked, so pass only literals that are well-formed numbers.
Decimal m3(const char* text) { return *Decimal::parse(text); }

// Takes the place of the picker forms: it notes which kind was asked for and returns an empty
// string at once, so no form waits for input during a test.
class NoPickers : public keld::Pickers {
 public:
  std::string open(keld::PickerKind kind) override {
    opened.push_back(kind);
    return {};
  }
  std::vector<keld::PickerKind> opened;
};

// Counts the recounts the grid asks for and does nothing else. Tests compare the count before and
// after a step, since earlier cursor moves may have added to it.
class CountingConsole : public keld::ConsoleInterface {
 public:
  void tot_yejung() override { ++recounts; }
  void data_send(int) override {}
  int key_chk(std::string_view, int) override { return 1; }
  int recounts = 0;
};

// One schedule row as a test writes it. The volumes are text so that they become exact decimals;
// the remaining volume is not given but worked out in rows(). A marked row is appended and then
// deleted.
struct Row {
  int code;
  const char* scode;
  const char* ye;
  const char* ch;
  bool marked = false;
};

// Opens the grid alone, without the console form. A test usually calls rows(), then sets any
// station state the grid should start with, then calls open_grid(). The helpers model(), cell(),
// shown() and editor() go through the grid member, so they need open_grid() first.
class ScheduleGridTest : public keldtest::StationTest {
 protected:
  ScheduleGridTest() {
    // A process can have only one QApplication. The first fixture creates it and later ones reuse
    // it, so it is never deleted here.
    if (!QApplication::instance()) new QApplication(argc_, argv_);
    keld::load_step(*station);
    station->set_console(&console);
    station->state.station_config.YYEJUNG = "Y";
    // Drops whatever the load step reported, so that a test sees only the dialogs it raises
    // itself.
    dialogs.shown.clear();
  }
  // The grid goes first, while the console is still registered. The station belongs to the base
  // class and outlives this fixture's members, so its pointer to the console member has to be
  // cleared here.
  ~ScheduleGridTest() override {
    grid.reset();
    station->set_console(nullptr);
  }

  // Replaces the day's schedule with the given rows. The area is closed before the file is created
  // anew under the same path, then opened again. Record numbers follow the list from 1, and the
  // current record becomes 1, or 0 for an empty list.
  void rows(const std::vector<Row>& list) {
    const std::string path = yejung().path();
    station->areas.close(keld::area::kSchedule);
    Table::create(path, keld::data::yejung_layout());
    station->areas.open(keld::area::kSchedule, path, "KELD_YEJUNG");
    for (const Row& r : list) {
      const Decimal ye = m3(r.ye), ch = m3(r.ch);
      // JAN is planned less shipped: a row of 10 and 4 is stored with 6 remaining.
      yejung().append(
          {{"CODE", r.code}, {"SCODE", r.scode}, {"YE", ye}, {"CH", ch}, {"JAN", ye - ch}});
      // Works on the record just appended. The row keeps its place in the file, so the records
      // after it still count it.
      if (r.marked) yejung().delete_();
    }
    station->state.picker_protocol.RECPOS = list.empty() ? 0 : 1;
  }

  // Shows the grid at the size of its region in the console, then sets it up. State such as work
  // or YYEJUNG has to be set before this call if the grid is to start with it.
  keld::console::ScheduleGrid& open_grid() {
    grid = std::make_unique<keld::console::ScheduleGrid>(*station, &pickers);
    grid->resize(760, 262);
    grid->show();
    grid->setup();
    return *grid;
  }

  // Looked up at each call, because rows() closes and reopens the area; do not keep the reference
  // across rows().
  Table& yejung() { return station->areas.at(keld::area::kSchedule); }
  QAbstractItemModel* model() { return grid->Grid3->model(); }
  QModelIndex cell(int row, int column) { return model()->index(row, column); }
  QString shown(int row, int column) { return cell(row, column).data().toString(); }
  // The open editor (a closed one may linger until its deferred delete).
  QLineEdit* editor() {
    for (QLineEdit* e : grid->Grid3->viewport()->findChildren<QLineEdit*>()) {
      if (e->isVisible()) return e;
    }
    return nullptr;
  }
  // Runs what the grid has queued, then deletes closed editors. The second call is needed because
  // processEvents() does not by itself carry out deleteLater() when no event loop is running.
  void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  NoPickers pickers;
  CountingConsole console;
  std::unique_ptr<keld::console::ScheduleGrid> grid;
};

TEST_F(ScheduleGridTest, ShowsTheDaysRowsWithClassColoursAndTheCurrentRow) {
  rows({{1, "200001", "6", "6"}, {2, "100001", "10", "4"}, {3, "100002", "5", "0", true}});
  // Work 1 is the locked state, set before the grid opens so that the code columns start hidden.
  station->state.work = 1;
  open_grid();
  ASSERT_EQ(model()->rowCount(), 2);  // the deleted row is hidden
  EXPECT_EQ(model()->headerData(col::kCustomer, Qt::Horizontal).toString(), "거 래 처");
  EXPECT_EQ(model()->headerData(col::kRemark, Qt::Horizontal).toString(), "차량현황");
  EXPECT_EQ(shown(1, col::kRemaining), "   6.00");
  // Row 1 is current: dark red; the others grey. Government and finished: green; other: white.
  EXPECT_EQ(cell(0, col::kNo).data(Qt::BackgroundRole).value<QColor>(), QColor(128, 0, 0));
  EXPECT_EQ(cell(1, col::kNo).data(Qt::BackgroundRole).value<QColor>(), QColor(128, 128, 128));
  EXPECT_EQ(cell(0, col::kSite).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 255, 0));
  EXPECT_EQ(cell(1, col::kSite).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 255, 255));
  // The schedule is locked: no code columns, no mark column.
  EXPECT_TRUE(grid->Grid3->isColumnHidden(col::kCustomerCode));
  EXPECT_TRUE(grid->Grid3->isColumnHidden(col::kSiteCode));
  EXPECT_TRUE(grid->Grid3->isColumnHidden(col::kMark));

  // The highlight follows the cursor.
  grid->Grid3->setCurrentIndex(cell(1, col::kPlanned));
  settle();
  // RECPOS is a record number counted from 1, while the model's rows count from 0: row 1 is record
  // 2 here, as no deleted record comes before it.
  EXPECT_EQ(station->state.picker_protocol.RECPOS, 2u);
  EXPECT_EQ(cell(1, col::kNo).data(Qt::BackgroundRole).value<QColor>(), QColor(128, 0, 0));
  EXPECT_EQ(cell(0, col::kNo).data(Qt::BackgroundRole).value<QColor>(), QColor(128, 128, 128));

  // Ticking Check4 opens the schedule for editing: work goes to 0, the code columns appear and the
  // status line tells the clerk to untick it when done.
  grid->Check4->setChecked(true);
  EXPECT_EQ(station->state.work, 0);
  EXPECT_FALSE(grid->Grid3->isColumnHidden(col::kCustomerCode));
  EXPECT_EQ(status.text8_, "예정 작업이 끝나면 예정작업을 다시눌러 주세요.(체크없어짐)");
}

TEST_F(ScheduleGridTest, InsAndDelInTheNoColumnAddAndDeleteRows) {
  // Number 2 belongs to a deleted row that the grid hides but the file still holds, which is what
  // the numbering of the inserted row is tested against.
  rows({{1, "100001", "6", "0"}, {2, "100001", "6", "0", true}});
  open_grid();
  grid->Grid3->setFocus();
  grid->Grid3->setCurrentIndex(cell(0, col::kNo));

  QTest::keyClick(grid->Grid3, Qt::Key_Insert);  // edit mode off: nothing
  EXPECT_EQ(model()->rowCount(), 1);
  grid->Check4->setChecked(true);
  grid->Grid3->setCurrentIndex(cell(0, col::kNo));
  QTest::keyClick(grid->Grid3, Qt::Key_Insert);
  ASSERT_EQ(model()->rowCount(), 2);
  EXPECT_EQ(shown(1, col::kNo), " 3");  // the deleted row's 2 is not given again
  EXPECT_EQ(grid->Grid3->currentIndex(), cell(1, col::kCustomer));
  // Ins goes on to the customer cell and opens its picker. The empty reply leaves the new row in
  // place without a customer.
  ASSERT_EQ(pickers.opened.size(), 1u);
  EXPECT_EQ(pickers.opened[0], keld::PickerKind::Customer);

  grid->Grid3->setCurrentIndex(cell(0, col::kNo));
  dialogs.answer = true;
  QTest::keyClick(grid->Grid3, Qt::Key_Delete);
  ASSERT_EQ(model()->rowCount(), 1);
  // The first row is gone, so the inserted one, still numbered 3, moves up to row 0.
  EXPECT_EQ(shown(0, col::kNo), " 3");
  // The count runs from the start of the test: ticking, inserting and deleting together ask for a
  // single recount.
  EXPECT_EQ(console.recounts, 1);
}

TEST_F(ScheduleGridTest, KeyDispatchGetsTheConsolesKeys) {
  rows({{1, "100001", "6", "0"}});
  open_grid();
  std::vector<int> keys;
  // Catches the codes at the grid's own hook, so the console's key_chk() plays no part here.
  grid->key_chk = [&](int k) { keys.push_back(k); };
  grid->Grid3->setCurrentIndex(cell(0, col::kNo));
  QTest::keyClick(grid->Grid3, Qt::Key_Return);
  QTest::keyClick(grid->Grid3, Qt::Key_F3);
  grid->Grid3->setCurrentIndex(cell(0, col::kPlanned));
  QTest::keyClick(grid->Grid3, Qt::Key_F5);
  QTest::keyClick(grid->Grid3, Qt::Key_F11);  // only the name cells pass F11
  grid->Grid3->setCurrentIndex(cell(0, col::kCustomer));
  QTest::keyClick(grid->Grid3, Qt::Key_F12);
  // Return gives 13, F3 gives -2, F5 gives -4 and F12 gives 134. F11 was pressed in the planned
  // volume cell and leaves no entry, hence four codes for five keys.
  EXPECT_EQ(keys, (std::vector<int>{13, -2, -4, 134}));
}

// Leaving a volume cell recounts whichever way the cursor leaves it: sideways, up or down.
TEST_F(ScheduleGridTest, LeavingAVolumeCellAnyWayRecounts) {
  // The cursor starts in the middle row of three, so that both Up and Down have a row to go to.
  rows({{1, "100001", "6", "2"}, {2, "100002", "8", "0"}, {3, "100003", "4", "0"}});
  open_grid();
  struct Case {
    Qt::Key key;
    int row;  // where the cursor stands before the key
  } cases[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 1}, {Qt::Key_Up, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.key));
    grid->Grid3->setFocus();
    grid->Grid3->setCurrentIndex(cell(c.row, col::kPlanned));
    settle();
    // Read after the cursor is placed and the events have run, so only the key's own move is
    // counted.
    const int before = console.recounts;
    QTest::keyClick(grid->Grid3, c.key);
    settle();
    EXPECT_NE(grid->Grid3->currentIndex(), cell(c.row, col::kPlanned)) << "the cursor moved";
    EXPECT_EQ(console.recounts, before + 1);
  }
}

// Passing through an empty customer or site code cell to another cell of the row, without typing,
// is leaving it empty: its picker opens. A cell holding a code, a shipped row's cell and a move to
// another row open nothing.
TEST_F(ScheduleGridTest, PassingThroughAnEmptyCodeCellOpensItsPicker) {
  // Row 1 has neither code. Row 2 gets a site code just below, so both its cells are filled. Row 3
  // has 3 shipped, which makes the grid skip its customer code cell.
  rows({{1, "", "6", "0"}, {2, "100001", "6", "0"}, {3, "", "6", "3"}, {4, "", "6", "0"}});
  yejung().go(2);
  yejung().replace("HCODE", "0001");
  open_grid();
  // The code columns are hidden until the schedule is open for editing, and the cursor has to
  // stand in them.
  grid->Check4->setChecked(true);
  using keld::PickerKind;
  struct Case {
    const char* name;
    int row, column;
    Qt::Key key;
    std::vector<PickerKind> opened;
  } cases[] = {
      {"empty customer, Tab", 0, col::kCustomerCode, Qt::Key_Tab, {PickerKind::Customer}},
      {"empty customer, Left", 0, col::kCustomerCode, Qt::Key_Left, {PickerKind::Customer}},
      {"empty site, Tab", 0, col::kSiteCode, Qt::Key_Tab, {PickerKind::Site}},
      {"empty site, Right", 0, col::kSiteCode, Qt::Key_Right, {PickerKind::Site}},
      {"customer with a code, Tab", 1, col::kCustomerCode, Qt::Key_Tab, {}},
      {"site with a code, Tab", 1, col::kSiteCode, Qt::Key_Tab, {}},
      {"empty customer, Down", 0, col::kCustomerCode, Qt::Key_Down, {}},
      {"shipped row, skipped", 2, col::kCustomerCode, Qt::Key_Tab, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grid->Grid3->setFocus();
    // Starting from the "No" column makes the next step a real entry into the cell, even when the
    // case before ended there.
    grid->Grid3->setCurrentIndex(cell(c.row, col::kNo));
    settle();
    grid->Grid3->setCurrentIndex(cell(c.row, c.column));
    settle();
    // In the shipped row, placing the cursor is enough: the grid moves it on by itself, so no key
    // is sent. The list is not cleared either, so a picker opened by that skip would fail the
    // case.
    if (c.row != 2) {
      pickers.opened.clear();
      QTest::keyClick(grid->Grid3, c.key);
      settle();
    }
    EXPECT_NE(grid->Grid3->currentIndex(), cell(c.row, c.column)) << "the cursor left the cell";
    EXPECT_EQ(pickers.opened, c.opened);
    pickers.opened.clear();
  }
}

// The same with a value typed: the cell is written, then the recount runs once.
TEST_F(ScheduleGridTest, LeavingAnEditedVolumeCellAnyWayRecounts) {
  rows({{1, "100001", "6", "2"}, {2, "100002", "8", "0"}, {3, "100003", "4", "0"}});
  open_grid();
  for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Down, Qt::Key_Up}) {
    SCOPED_TRACE(int(key));
    grid->Grid3->setFocus();
    grid->Grid3->setCurrentIndex(cell(1, col::kPlanned));
    settle();
    grid->Grid3->edit(cell(1, col::kPlanned));
    ASSERT_NE(editor(), nullptr);
    editor()->clear();
    QTest::keyClicks(editor(), "7");
    // Read after typing but before the key, so the one recount expected covers the write and the
    // move together.
    const int before = console.recounts;
    QTest::keyClick(editor(), key);
    settle();
    if (QLineEdit* e = editor()) QTest::keyClick(e, Qt::Key_Escape);  // Tab edits the next cell
    settle();
    // The grid shares this table and may have left it on another record, so the test goes to
    // record 2 before reading.
    yejung().go(2);
    EXPECT_EQ(yejung().num("YE"), m3("7"));
    EXPECT_NE(grid->Grid3->currentIndex(), cell(1, col::kPlanned)) << "the cursor moved";
    EXPECT_EQ(console.recounts, before + 1);
    // Puts the planned volume back to 8, so that typing 7 is a real change for the next key too.
    yejung().replace("YE", m3("8"));
  }
}

TEST_F(ScheduleGridTest, TypedVolumesAndHangulRemarksAreStored) {
  rows({{1, "100001", "6", "2"}});
  open_grid();
  grid->Grid3->setFocus();
  grid->Grid3->setCurrentIndex(cell(0, col::kPlanned));
  grid->Grid3->edit(cell(0, col::kPlanned));
  ASSERT_NE(editor(), nullptr);
  editor()->clear();
  QTest::keyClicks(editor(), "12.5");
  const int before = console.recounts;
  QTest::keyClick(editor(), Qt::Key_Tab);
  settle();
  yejung().go(1);
  EXPECT_EQ(yejung().num("YE"), m3("12.5"));
  // The remaining volume follows the typed one: 12.5 planned less 2 shipped is 10.5.
  EXPECT_EQ(yejung().num("JAN"), m3("10.5"));
  EXPECT_EQ(shown(0, col::kRemaining), "  10.50");
  EXPECT_EQ(console.recounts, before + 1);  // leaving the planned volume recounts
  // Tab went on editing the shipped volume; leave it as it is.
  ASSERT_NE(editor(), nullptr);
  QTest::keyClick(editor(), Qt::Key_Escape);
  settle();

  grid->Grid3->setCurrentIndex(cell(0, col::kRemark));
  grid->Grid3->edit(cell(0, col::kRemark));
  ASSERT_NE(editor(), nullptr);
  // Hangul reaches a widget as text committed by the input method, not as key presses, so the test
  // sends that event to the editor.
  QInputMethodEvent ime;
  ime.setCommitString("펌프카 대기");
  QApplication::sendEvent(editor(), &ime);
  QTest::keyClick(editor(), Qt::Key_Return);
  settle();
  yejung().go(1);
  // The table holds the remark in its own code page and padded to the field's width; both are
  // undone before comparing.
  EXPECT_EQ(xbase::utf8(yejung().trimmed("REMK")), "펌프카 대기");
  EXPECT_EQ(shown(0, col::kRemark), "펌프카 대기");

  // A value the picture does not take is refused with a message.
  grid->Grid3->setCurrentIndex(cell(0, col::kTrucks));
  grid->Grid3->edit(cell(0, col::kTrucks));
  ASSERT_NE(editor(), nullptr);
  QTest::keyClicks(editor(), "abc");
  QTest::keyClick(editor(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(status.text8_.contains("차수"));
}

TEST_F(ScheduleGridTest, CustomerCodeIsLookedUpAndAShippedRowSkipsIt) {
  // Area 7 is where the customer lookup finds its names. With this record, typing 1 ends as code
  // 100001 and fills in the name beside it.
  station->areas.at(7).append({{"GCODE", "100001"}, {"GERAE", xbase::cp949("대한건설")}});
  rows({{1, "", "6", "0"}, {2, "200001", "6", "3"}});
  open_grid();
  grid->Check4->setChecked(true);
  grid->Grid3->setFocus();
  grid->Grid3->setCurrentIndex(cell(0, col::kCustomerCode));
  settle();
  grid->Grid3->edit(cell(0, col::kCustomerCode));
  ASSERT_NE(editor(), nullptr);
  QTest::keyClicks(editor(), "1");
  QTest::keyClick(editor(), Qt::Key_Tab);
  settle();
  EXPECT_EQ(shown(0, col::kCustomerCode), "100001");
  EXPECT_EQ(shown(0, col::kCustomer), "대한건설");

  // Row 2 has shipments: Right from "No" jumps over its customer code.
  grid->Grid3->setCurrentIndex(cell(1, col::kNo));
  QTest::keyClick(grid->Grid3, Qt::Key_Right);
  settle();
  EXPECT_EQ(grid->Grid3->currentIndex(), cell(1, col::kCustomer));
  // ...and Left from the name goes back over it.
  QTest::keyClick(grid->Grid3, Qt::Key_Left);
  settle();
  EXPECT_EQ(grid->Grid3->currentIndex(), cell(1, col::kNo));
}

TEST_F(ScheduleGridTest, MoveButtonsAndCompleteReorderTheGrid) {
  rows({{1, "1", "6", "6"}, {2, "1", "5", "0"}, {3, "1", "3", "3"}, {4, "1", "3", "0"}});
  open_grid();
  // Rows 1 and 3 have nothing remaining (6 less 6, 3 less 3) and go to the end. Both groups keep
  // their order, so 1 2 3 4 becomes 2 4 1 3.
  grid->complete->click();
  ASSERT_EQ(model()->rowCount(), 4);
  QStringList codes;
  for (int r = 0; r < 4; ++r) codes << shown(r, col::kNo).trimmed();
  EXPECT_EQ(codes.join(" "), "2 4 1 3");

  grid->Grid3->setCurrentIndex(cell(3, col::kPlanned));
  settle();
  // The buttons move a row to the very top or bottom, not by one place: number 3 goes from the
  // last row to the first and back, and the cursor goes with it to the "No" column.
  grid->move_up->click();
  EXPECT_EQ(shown(0, col::kNo), " 3");
  EXPECT_EQ(grid->Grid3->currentIndex(), cell(0, col::kNo));
  grid->move_down->click();
  EXPECT_EQ(shown(3, col::kNo), " 3");
  EXPECT_EQ(grid->Grid3->currentIndex(), cell(3, col::kNo));
}

TEST_F(ScheduleGridTest, RestoreModeShowsDeletedRowsAndItsMarkRestoresThem) {
  rows({{1, "1", "6", "0"}, {2, "1", "6", "0", true}});
  open_grid();
  ASSERT_EQ(model()->rowCount(), 1);
  grid->Check5->setChecked(true);
  ASSERT_EQ(model()->rowCount(), 2);
  EXPECT_FALSE(grid->Grid3->isColumnHidden(col::kMark));
  EXPECT_EQ(cell(1, col::kMark).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  // Set through the model, as a click on the check box would do. A ticked mark means deleted, so
  // unticking it restores the row.
  model()->setData(cell(1, col::kMark), Qt::Unchecked, Qt::CheckStateRole);
  grid->Check5->setChecked(false);
  EXPECT_TRUE(grid->Grid3->isColumnHidden(col::kMark));
  EXPECT_EQ(model()->rowCount(), 2);  // restored
  EXPECT_EQ(status.text8_, "예정 복구 작업이 끝났습니다.");
}

TEST_F(ScheduleGridTest, AnotherStationsChangeAppearsOnTheNextReread) {
  rows({{1, "1", "6", "0"}});
  open_grid();
  EXPECT_TRUE(grid->reread->isActive());
  EXPECT_LE(grid->reread->interval(), 2000);
  // A second station with its own session on the same file, so the grid can learn of the change
  // only by reading the file again.
  auto other = new_station();
  Table t = Table::open(other->session, yejung().path());
  t.go(1);
  t.replace("REMK", xbase::cp949("2호기로"));
  t.append({{"CODE", 2}});
  // Fires the timer's signal by name instead of waiting for the interval to pass.
  QMetaObject::invokeMethod(grid->reread, "timeout");
  ASSERT_EQ(model()->rowCount(), 2);
  EXPECT_EQ(shown(0, col::kRemark), "2호기로");
}

// While the clerk types from cell to cell, another station's bookings still show: the 2-second
// re-read passes over the typed cell only. A list that changed (a row added or deleted elsewhere)
// is built again once the typing has ended, so the editor and what it holds are never taken away.
TEST_F(ScheduleGridTest, TheRereadShowsOtherStationsBookingsWhileACellIsTyped) {
  rows({{1, "100001", "30", "0"}, {2, "100002", "8", "0"}});
  open_grid();
  grid->Grid3->setFocus();
  grid->Grid3->setCurrentIndex(cell(0, col::kRemark));
  settle();
  QTest::keyClick(grid->Grid3, Qt::Key_Return);  // Enter opens the remark for typing
  ASSERT_NE(editor(), nullptr);
  QTest::keyClicks(editor(), "abc");
  auto other = new_station();
  Table t = Table::open(other->session, yejung().path());
  const auto book = [&](std::uint32_t recno, const char* ch, const char* jan, int trucks,
                        const char* last) {
    t.go(recno);
    t.replace({{"CH", m3(ch)},
               {"JAN", m3(jan)},
               {"NUGE", trucks},
               {"F_TIME", std::string(last)},
               {"REMK", std::string("xyz")}});
  };
  const auto still_typing = [&](const char* text) {
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), text);
    EXPECT_TRUE(editor()->hasFocus());
  };
  book(1, "6", "24", 1, "0910");
  QMetaObject::invokeMethod(grid->reread, "timeout");
  settle();
  EXPECT_EQ(shown(0, col::kShipped), "   6.00");
  EXPECT_EQ(shown(0, col::kRemaining), "  24.00");
  EXPECT_EQ(shown(0, col::kTrucks), "  1");
  EXPECT_EQ(shown(0, col::kLastLoad), "0910");
  still_typing("abc");
  EXPECT_EQ(grid->Grid3->currentIndex(), cell(0, col::kRemark));

  // Another station adds a row and deletes the second (deleted rows are hidden): the list waits,
  // the rows still shown go on showing the bookings, and the console's own redraw (a recount)
  // leaves the editor alone too.
  t.append({{"CODE", 3}, {"YE", m3("5")}, {"JAN", m3("5")}});
  t.go(2);
  t.delete_();
  book(1, "12", "18", 2, "0930");
  QMetaObject::invokeMethod(grid->reread, "timeout");
  settle();
  grid->refresh();
  settle();
  ASSERT_EQ(model()->rowCount(), 2);
  EXPECT_EQ(shown(0, col::kShipped), "  12.00");
  EXPECT_EQ(shown(0, col::kTrucks), "  2");
  still_typing("abc");

  // Enter stores what was typed, over the other station's remark; the next re-read builds the
  // list again.
  QTest::keyClick(editor(), Qt::Key_Return);
  settle();
  yejung().go(1);
  EXPECT_EQ(yejung().trimmed("REMK"), "abc");
  EXPECT_EQ(yejung().num("CH"), m3("12"));
  EXPECT_EQ(model()->rowCount(), 2);
  QMetaObject::invokeMethod(grid->reread, "timeout");
  settle();
  ASSERT_EQ(model()->rowCount(), 2);  // row 2 gone, row 3 come
  EXPECT_EQ(shown(1, col::kNo).trimmed(), "3");
  EXPECT_EQ(shown(0, col::kRemark), "abc");
  // The cursor stays in the cell the clerk left, not in "No", whose Enter would queue a load.
  EXPECT_EQ(grid->Grid3->currentIndex(), cell(0, col::kRemark));
}

// Tab keeps an editor open from cell to cell: the re-read goes on beside each of them, and what
// each cell was given is stored.
TEST_F(ScheduleGridTest, TheRereadGoesOnWhileTabTypesFromCellToCell) {
  rows({{1, "100001", "30", "0"}});
  open_grid();
  grid->Grid3->setFocus();
  grid->Grid3->setCurrentIndex(cell(0, col::kInterval));
  settle();
  grid->Grid3->edit(cell(0, col::kInterval));
  ASSERT_NE(editor(), nullptr);
  editor()->clear();
  QTest::keyClicks(editor(), "15");
  QTest::keyClick(editor(), Qt::Key_Tab);
  settle();
  ASSERT_NE(editor(), nullptr);
  ASSERT_EQ(grid->Grid3->currentIndex().column(), col::kKm);
  editor()->clear();
  QTest::keyClicks(editor(), "7");
  auto other = new_station();
  Table t = Table::open(other->session, yejung().path());
  t.go(1);
  t.replace({{"CH", m3("6")}, {"JAN", m3("24")}, {"NUGE", 1}, {"HON", 3}});
  QMetaObject::invokeMethod(grid->reread, "timeout");
  settle();
  EXPECT_EQ(shown(0, col::kShipped), "   6.00");
  EXPECT_EQ(shown(0, col::kInterval).trimmed(), "15");
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->text(), "7");
  QTest::keyClick(editor(), Qt::Key_Return);
  settle();
  yejung().go(1);
  EXPECT_EQ(yejung().trimmed("SPC_TIME"), "15");
  EXPECT_EQ(yejung().integer("HON"), 7);
  EXPECT_EQ(yejung().num("CH"), m3("6"));
}

TEST_F(ScheduleGridTest, DoubleClickOnTheBlankAreaAsksTheStationsPermission) {
  rows({{1, "1", "6", "0"}});
  station->state.station_config.YYEJUNG = "N";
  open_grid();
  // Five pixels above the bottom edge, well below the only row, so the click hits no cell.
  const QPoint below(40, grid->Grid3->viewport()->height() - 5);
  QTest::mouseDClick(grid->Grid3->viewport(), Qt::LeftButton, {}, below);
  // Joining the whole list also proves that exactly one dialog was shown; a second one would
  // lengthen the text.
  EXPECT_EQ(dialogs.shown.join(""), "예정 입력 확인|예정 입력은 영업부에서......");
  EXPECT_EQ(model()->rowCount(), 1);
}

TEST_F(ScheduleGridTest, SitsInTheConsolesGrid3Region) {
  rows({{1, "1", "6", "0"}});
  // This grid belongs to the form's region and not to the fixture's grid member, which stays
  // empty. The helpers model(), cell() and shown() cannot be used here.
  keld::console::tarvo console_form(*station, nullptr);
  keld::console::ScheduleGrid* g =
      keld::console::install_schedule_grid(console_form, *station, &pickers);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->parentWidget(), console_form.region("Grid3"));
  EXPECT_EQ(console_form.region("Grid3")->size(), QSize(760, 262));
  EXPECT_EQ(g->Grid3->objectName(), "Grid3");
  // The test makes no setup() call of its own, so the row must already be there when the installer
  // returns.
  EXPECT_EQ(g->model->rowCount(), 1);
}

}  // namespace

namespace {
TEST_F(ScheduleGridTest, CodeAndNumberColumnsShowTheirTextsInFull) {
  rows({{1, "100001", "1000", "14"}, {2, "200002", "6", "0"}});
  yejung().go_top();
  yejung().replace({{"HCODE", "000001"}, {"BCODE", "1000"}});
  // Whatever font the station has: a large one cuts texts at narrow widths.
  grid = std::make_unique<keld::console::ScheduleGrid>(*station, &pickers);
  QFont big = grid->Grid3->font();
  big.setPixelSize(18);
  grid->Grid3->setFont(big);
  grid->resize(760, 262);
  grid->show();
  // The edit mode shows the code columns.
  grid->Check4->setChecked(true);
  using namespace keld::console;
  static const int least[kScheduleColumns] = {20, 24, 50, 110, 36, 110, 24, 24, 44,
                                              66, 52, 52, 52,  30, 36,  30, 22};
  const QFontMetrics fm(grid->Grid3->font());
  for (int c = 0; c < kScheduleColumns; ++c) {
    if (grid->Grid3->isColumnHidden(c)) continue;
    // The names give up room to the codes beside them.
    if (c == col::kCustomer || c == col::kSite || c == col::kMix) continue;
    EXPECT_GE(grid->Grid3->columnWidth(c), least[c]) << c;
    for (int r = 0; r < model()->rowCount(); ++r) {
      EXPECT_LT(fm.horizontalAdvance(shown(r, c)), grid->Grid3->columnWidth(c))
          << "column " << c << " cuts " << shown(r, c).toStdString();
    }
  }
  // A row without codes yet: a code picked later fits its column too.
  rows({{1, "", "6", "0"}});
  grid->setup();
  for (auto [c, longest] :
       {std::pair{col::kCustomerCode, "200001"}, std::pair{col::kSiteCode, "0001"},
        std::pair{col::kMixCode, "20240"}, std::pair{col::kLastLoad, "1430"}}) {
    EXPECT_LT(fm.horizontalAdvance(longest), grid->Grid3->columnWidth(c)) << "column " << c;
  }
}
}  // namespace
