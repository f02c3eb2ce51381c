// The office console's Grid3 in an offscreen window, driven by keys as a clerk would: typed cells,
// the mix code that only Enter takes, Del and the two boxes, the colours, and a refresh that comes
// while a cell is being typed into.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <fstream>
#include <iterator>

#include "core/areas.h"
#include "core/picker_interface.h"
#include "core/station.h"
#include "office/office_fixture.h"
#include "office/ui/office_gui.h"
#include "office/ui/vema_form.h"
#include "records/ui/car_disp_form.h"
#include "records/ui/master_form.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

namespace gcol = keld::office::gcol;
using xbase::Decimal;

QApplication& gui() { return keldtest::office_gui(); }

Decimal m3(const char* t) { return *Decimal::parse(t); }

class FakePickers : public keld::Pickers {
 public:
  std::string open(keld::PickerKind kind) override {
    opened.push_back(kind);
    return {};
  }
  std::vector<keld::PickerKind> opened;
};

class OfficeGridForm : public ::testing::Test {
 protected:
  OfficeGridForm() {
    gui();
    keld::Station& s = o.station();
    s.state.station_config.YYEJUNG = "Y";
    s.state.station_config.dDONG = "Y";  // the mix-design controls are shown
    y().append({{"CODE", 1}, {"YE", m3("30")}, {"JAN", m3("30")}, {"BCODE", std::string("1240")}});
    y().append({{"CODE", 2},
                {"YE", m3("10")},
                {"CH", m3("2")},
                {"JAN", m3("8")},
                {"NUGE", 1},
                {"BCODE", std::string("2180")}});
    y().append({{"CODE", 3}});  // nothing planned, nothing shipped
    s.areas.at(keld::area::kMix)
        .append({{"BCODE", "1240"}, {"BGMAX", "25"}, {"BHCGD", "240"}, {"BSLMP", "15"}});
    v = std::make_unique<keld::office::vema>(s, o.EXT_CNT);
    v->set_pickers(&pickers, nullptr);
    v->show();
    v->activateWindow();
    QApplication::processEvents();
  }
  xbase::Table& y() { return o.station().areas.at(keld::area::kSchedule); }
  xbase::Table& at(std::uint32_t n) {
    y().go(n);
    return y();
  }
  std::string bytes() {
    std::ifstream f(y().path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  keld::office::OfficeGrid& grid() { return *v->office_grid; }
  QModelIndex cell(int row, int column) { return grid().model->index(row, column); }
  void go(int row, int column) {
    v->Grid3->setFocus();
    v->Grid3->setCurrentIndex(cell(row, column));
    QApplication::processEvents();
  }
  void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : v->Grid3;
    QTest::keyClick(to, k, m);
    // What the key posted (an editor's release, the steps after it) runs too.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // Out of the grid with Ctrl+Tab, then Tab on to the control named.
  void tab_out_to(const char* name) {
    key(Qt::Key_Tab, Qt::ControlModifier);
    for (int i = 0; i < 20 && QApplication::focusWidget()->objectName() != name; ++i) {
      key(Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget()->objectName(), name);
  }
  // One key at a time to whatever has the focus: the first opens the cell's editor.
  void type(const char* text) {
    for (const char* c = text; *c; ++c) {
      QTest::keyClicks(QApplication::focusWidget(), QString(QChar(*c)));
      QApplication::processEvents();
    }
  }

  // Tab out of a typed mix code keeps the stored one; Enter on an emptied cell picks.
  void mix_code_road();

  keldtest::OfficePlant o;
  FakePickers pickers;
  std::unique_ptr<keld::office::vema> v;
};

TEST_F(OfficeGridForm, ColumnsAndColours) {
  auto* m = grid().model;
  ASSERT_EQ(m->rowCount(), 3);
  EXPECT_EQ(m->headerData(gcol::kRemark, Qt::Horizontal, Qt::DisplayRole).toString(), "비     고");
  // Monitoring: the customer and site codes are hidden; the mix code's look-up stays live.
  EXPECT_TRUE(v->Grid3->isColumnHidden(gcol::kCustomerCode));
  EXPECT_TRUE(v->Grid3->isColumnHidden(gcol::kSiteCode));
  EXPECT_FALSE(v->Grid3->isColumnHidden(gcol::kMixCode));
  QApplication::processEvents();
  EXPECT_EQ(v->Grid3->horizontalScrollBar()->maximum(), 0);  // every column in sight
  EXPECT_FALSE(v->Grid3->isColumnHidden(gcol::kLayout));
  const auto text = [&](int row) {
    return cell(row, gcol::kPlanned).data(Qt::ForegroundRole).value<QColor>();
  };
  EXPECT_EQ(text(0), QColor(255, 255, 0));  // nothing shipped
  EXPECT_EQ(text(1), QColor(255, 255, 255));
  EXPECT_EQ(text(2), QColor(0, 255, 128));  // nothing planned: green before "nothing shipped"
  // The built grid has its first row current (navy), the others grey.
  EXPECT_EQ(cell(0, gcol::kPlanned).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 128));
  EXPECT_EQ(cell(1, gcol::kPlanned).data(Qt::BackgroundRole).value<QColor>(),
            QColor(128, 128, 128));
  // The focused cell is white on dark red, but not the number.
  go(1, gcol::kPlanned);
  EXPECT_EQ(cell(1, gcol::kPlanned).data(Qt::BackgroundRole).value<QColor>(), QColor(128, 0, 0));
  EXPECT_EQ(cell(1, gcol::kNo).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 128));
  go(1, gcol::kNo);
  EXPECT_EQ(cell(1, gcol::kNo).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 128));
}

TEST_F(OfficeGridForm, TypedPlannedVolumeAndIntervalByKeys) {
  go(0, gcol::kPlanned);
  type("45.5");
  key(Qt::Key_Tab);
  EXPECT_EQ(at(1).num("YE").to_string(2), "45.50");
  EXPECT_EQ(at(1).num("JAN").to_string(2), "45.50");
  // The cells take no more than their masks.
  go(0, gcol::kLastLoad);
  type("093012");
  key(Qt::Key_Tab);
  EXPECT_EQ(at(1).text("F_TIME"), "0930");
  go(0, gcol::kInterval);
  type("5");
  key(Qt::Key_Return);
  EXPECT_EQ(at(1).text("SPC_TIME"), "  5");
  EXPECT_TRUE(v->Grid3->hasFocus());
}

TEST_F(OfficeGridForm, MixCodeLeftByTabKeepsTheStoredCodeAndEnterOnAnEmptyCellPicks) {
  // In schedule work and in monitoring alike.
  for (int work : {1, 0}) {
    SCOPED_TRACE(work);
    pickers.opened.clear();
    o.station().state.work = work;
    grid().rebuild();
    mix_code_road();
  }
  // A typed code that exists, taken by Enter in monitoring.
  go(0, gcol::kMixCode);
  key(Qt::Key_F2);
  qobject_cast<QLineEdit*>(QApplication::focusWidget())->clear();
  type("124");
  key(Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(at(1).trimmed("BCODE"), "1240");
  EXPECT_EQ(at(1).trimmed("BHAP"), "25-240-15");
}

void OfficeGridForm::mix_code_road() {
  ASSERT_FALSE(v->Grid3->isColumnHidden(gcol::kMixCode));
  const std::string before = bytes();
  go(0, gcol::kMixCode);
  key(Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->clear();
  type("2180");
  key(Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(cell(0, gcol::kMixCode).data().toString(), "1240");
  EXPECT_TRUE(pickers.opened.empty());
  // Enter on an emptied cell opens the mix picker.
  go(0, gcol::kMixCode);
  key(Qt::Key_F2);
  qobject_cast<QLineEdit*>(QApplication::focusWidget())->clear();
  key(Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(pickers.opened.size(), 1u);
  EXPECT_EQ(pickers.opened[0], keld::PickerKind::Mix);
  EXPECT_EQ(o.station().state.picker_protocol.FORM_chk, "vema");
}

TEST_F(OfficeGridForm, DelOnTheNumber) {
  // A shipped row: refused, the file as it was.
  go(1, gcol::kNo);
  const std::string before = bytes();
  key(Qt::Key_Delete);
  EXPECT_EQ(o.dialogs.shown, QStringList({"|출하량이 있는 것은 삭제가 안됩니다."}));
  EXPECT_EQ(bytes(), before);
  // Yes on another: CODE 0, deleted, hidden, the first row current.
  o.dialogs.shown.clear();
  go(2, gcol::kNo);
  key(Qt::Key_Delete);
  EXPECT_EQ(o.dialogs.shown, QStringList({"아니오 예|삭제 하시겠습니까?"}));
  EXPECT_EQ(at(3).integer("CODE"), 0);
  EXPECT_TRUE(at(3).deleted());
  EXPECT_EQ(grid().model->rowCount(), 2);
  EXPECT_EQ(v->Grid3->currentIndex().row(), 0);
  EXPECT_EQ(o.station().state.picker_protocol.RECPOS, 1u);
  EXPECT_TRUE(v->Grid3->hasFocus());
}

TEST_F(OfficeGridForm, TheTwoBoxesDeleteAndRecover) {
  go(0, gcol::kCustomer);
  grid().Check4->setChecked(true);  // "예정삭제" on row 1
  EXPECT_FALSE(grid().Check4->isChecked());
  EXPECT_TRUE(at(1).deleted());
  EXPECT_EQ(at(1).integer("CODE"), 1);
  EXPECT_EQ(v->Text5->text(), "예정( 1)을 삭제 했습니다.");
  EXPECT_EQ(grid().model->rowCount(), 2);
  // Recovery: the marks show, the deleted row comes back by its mark.
  grid().Check1->setChecked(true);
  EXPECT_FALSE(v->Grid3->isColumnHidden(gcol::kMark));
  ASSERT_EQ(grid().model->rowCount(), 3);
  EXPECT_EQ(cell(0, gcol::kMark).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  go(0, gcol::kMark);
  key(Qt::Key_Space);
  EXPECT_FALSE(at(1).deleted());
  // A shipped row's mark is refused.
  o.dialogs.shown.clear();
  go(1, gcol::kMark);
  key(Qt::Key_Space);
  EXPECT_FALSE(at(2).deleted());
  EXPECT_EQ(o.dialogs.shown, QStringList({"|출하량이 있는 것은 삭제가 안됩니다."}));
  grid().Check1->setChecked(false);
  EXPECT_TRUE(v->Grid3->isColumnHidden(gcol::kMark));
  EXPECT_EQ(v->Text5->text(), "예정 복구 작업이 끝났습니다.");
}

TEST_F(OfficeGridForm, ARefreshDueWhileTypingWaitsForTheCell) {
  go(0, gcol::kRemark);
  key(Qt::Key_F2);
  ASSERT_TRUE(grid().editing());
  type("abc");
  // The plant writes meanwhile, and the 30-second refresh comes.
  at(1).replace("YE", m3("31"));
  v->tick_refresh();
  EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text(), "abc");
  // Tab stores it and goes on typing in the next cell: the refresh still waits.
  key(Qt::Key_Tab);
  EXPECT_EQ(at(1).trimmed("REMK"), "abc");
  EXPECT_EQ(at(1).num("YE").to_string(2), "31.00");
  EXPECT_TRUE(grid().editing());
  EXPECT_EQ(v->Text3->text().trimmed(), "40.00");
  // Enter ends the typing: the refresh that waited runs and counts the plant's write.
  type("0815");
  key(Qt::Key_Return);
  EXPECT_EQ(at(1).trimmed("F_TIME"), "0815");
  EXPECT_FALSE(grid().editing());
  EXPECT_EQ(v->Text3->text().trimmed(), "41.00");
}

TEST_F(OfficeGridForm, NewRowsOnlyDuringScheduleWork) {
  go(0, gcol::kCustomer);
  key(Qt::Key_Insert);
  EXPECT_EQ(y().reccount(), 3u);
  o.station().state.work = 1;
  grid().rebuild();
  go(0, gcol::kCustomer);
  key(Qt::Key_Insert);
  ASSERT_EQ(y().reccount(), 4u);
  EXPECT_EQ(at(4).integer("CODE"), 4);
  EXPECT_EQ(v->Grid3->currentIndex().row(), 3);
  ASSERT_EQ(pickers.opened.size(), 1u);
  EXPECT_EQ(pickers.opened[0], keld::PickerKind::Customer);
}

TEST_F(OfficeGridForm, TypedCustomerCodeLeftByTabTakesTheFirstCustomerItBegins) {
  xbase::Table& ger = o.station().areas.at(keld::area::kCustomer);
  for (auto [code, name] : {std::pair{"200001", "수원시청"}, {"100002", "한빛산업"}}) {
    ger.append({{"GCODE", code}, {"GERAE", xbase::cp949(name)}});
  }
  o.station().state.work = 1;
  grid().rebuild();
  go(0, gcol::kCustomerCode);
  type("1");
  key(Qt::Key_Tab);
  EXPECT_EQ(at(1).trimmed("SCODE"), "100002");
  EXPECT_EQ(at(1).trimmed("SAHO"), xbase::cp949("한빛산업"));
  EXPECT_TRUE(pickers.opened.empty());  // the edit was the leaving: no second look-up
  EXPECT_EQ(v->Grid3->currentIndex().column(), gcol::kCustomer);
  // Passing through the cell again with its code in it looks that code up, quietly.
  key(Qt::Key_Backtab);
  key(Qt::Key_Tab);
  EXPECT_TRUE(pickers.opened.empty());
  EXPECT_EQ(at(1).trimmed("SCODE"), "100002");
}

TEST_F(OfficeGridForm, HeaderClicksAndTheWidthsBox) {
  auto* header = v->Grid3->horizontalHeader();
  const auto click = [&](int section) {
    const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    QApplication::processEvents();
  };
  click(gcol::kSite);
  click(gcol::kMix);
  click(gcol::kRemaining);  // keeps the stored order: no screen
  ASSERT_EQ(pickers.opened.size(), 2u);
  EXPECT_EQ(pickers.opened[0], keld::PickerKind::Site);
  EXPECT_EQ(pickers.opened[1], keld::PickerKind::Mix);
  EXPECT_EQ(o.station().state.picker_protocol.HEAD, 10);
  // Ctrl+P on the number: one line per column, its width as the grid has it.
  go(0, gcol::kNo);
  key(Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(o.dialogs.shown.size(), 1);
  const QStringList lines = o.dialogs.shown[0].section('|', 1).split('\r');
  ASSERT_EQ(lines.size(), 16);
  EXPECT_EQ(lines[2], QString(" 3 : %1").arg(v->Grid3->columnWidth(3), 4));
  EXPECT_TRUE(v->Grid3->hasFocus());
}

// The clerk's road through a real picker: the customer name's double click opens it for the row,
// the console waits disabled, Enter on a customer writes it into the row, and the keys come back
// to the grid.
TEST(OfficeGridPicker, DoubleClickPickEnterAndTheKeysComeBack) {
  gui();
  keldtest::OfficePlant o;
  keld::Station& s = o.station();
  xbase::Table& ger = s.areas.at(keld::area::kCustomer);
  ger.append({{"GCODE", "100001"},
              {"GERAE", xbase::cp949("대한건설")},
              {"TEL", "02-1"},
              {"REMK", xbase::cp949("선결제")}});
  xbase::Table& y = s.areas.at(keld::area::kSchedule);
  y.append({{"CODE", 1}, {"YE", m3("6")}, {"CH", m3("6")}, {"NUGE", 1}});  // shipped: still picks
  keld::records::MasterPickers pickers(s, nullptr);
  keld::office::vema v(s, o.EXT_CNT);
  v.set_pickers(&pickers, &pickers.requesters());
  pickers.after_write = [&] { v.refresh_schedule(); };
  v.show();
  QApplication::setActiveWindow(&v);
  auto& grid = *v.office_grid;
  v.Grid3->setFocus();
  const QRect cell = v.Grid3->visualRect(grid.model->index(0, gcol::kCustomer));
  QTest::mouseDClick(v.Grid3->viewport(), Qt::LeftButton, {}, cell.center());
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  keld::records::MasterDialog* form = pickers.open_form(keld::records::MasterKind::Customer);
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(v.isEnabled());
  QTest::keyClick(form->Grid1, Qt::Key_Return);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  y.go(1);
  EXPECT_EQ(y.trimmed("SCODE"), "100001");
  EXPECT_EQ(y.trimmed("SAHO"), xbase::cp949("대한건설"));
  EXPECT_EQ(y.trimmed("S_GER"), xbase::cp949("선결제"));
  EXPECT_EQ(pickers.open_form(keld::records::MasterKind::Customer), nullptr);
  EXPECT_TRUE(v.isEnabled());
  EXPECT_EQ(grid.model->index(0, gcol::kCustomer).data().toString(), "대한건설");
  EXPECT_EQ(QApplication::focusWidget(), v.Grid3);
}

TEST_F(OfficeGridForm, AnEditOnARowThePlantMovedIsRefusedAndTheGridReadAgain) {
  go(0, gcol::kPlanned);
  // The plant moves its first row to the end meanwhile.
  const std::string one = at(1).raw_record(), two = at(2).raw_record(), three = at(3).raw_record();
  at(1).write_raw_record(two);
  at(2).write_raw_record(three);
  at(3).write_raw_record(one);
  const std::string before = bytes();
  type("99");
  key(Qt::Key_Tab);
  EXPECT_EQ(bytes(), before);
  EXPECT_TRUE(v->Text5->text().startsWith("출하실에서 예정이 바뀌었습니다."))
      << v->Text5->text().toStdString();
  // The grid shows the plant's order, the cursor on the order the clerk was typing for.
  EXPECT_EQ(cell(2, gcol::kNo).data().toString().trimmed(), "1");
  EXPECT_EQ(v->Grid3->currentIndex().row(), 2);
  EXPECT_TRUE(v->Grid3->hasFocus());
}

TEST_F(OfficeGridForm, ARebuildLeavingAnEmptyCodeCellOpensNoPicker) {
  o.station().state.work = 1;
  grid().rebuild();
  go(2, gcol::kSiteCode);                  // no site code on the row
  v->schedule_work->Command6->setFocus();  // the clerk goes to a button of the day controls
  QApplication::processEvents();
  grid().rebuild();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_TRUE(pickers.opened.empty());
  EXPECT_EQ(v->Grid3->currentIndex(), cell(0, gcol::kCustomer));
  // The clerk's own Tab out of the same empty cell does look it up: the picker.
  go(2, gcol::kSiteCode);
  key(Qt::Key_Tab);
  ASSERT_EQ(pickers.opened.size(), 1u);
  EXPECT_EQ(pickers.opened[0], keld::PickerKind::Site);
}

// The 2-second re-read shows the other stations' writes, and another day's schedule in area 10
// as a whole new list.
TEST_F(OfficeGridForm, TheRereadFollowsThePlantAndTheDayInAreaTen) {
  at(1).replace("CH", m3("6"));  // the plant books
  grid().model->reread_shown();
  EXPECT_EQ(cell(0, gcol::kShipped).data().toString().trimmed(), "6.00");
  const std::string other = (o.plant / "yedbf" / "YE991231.DBF").string();
  xbase::Table::create(other, y().fields());
  {
    xbase::Table t = xbase::Table::open(o.station().session, other);
    t.append({{"CODE", 7}});
  }
  o.station().areas.open(keld::area::kSchedule, other, "VEMA_YEJUNG");
  grid().model->reread_shown();
  ASSERT_EQ(grid().model->rowCount(), 1);
  EXPECT_EQ(cell(0, gcol::kNo).data().toString().trimmed(), "7");
}

}  // namespace

namespace keys {

QString focus_name() {
  QWidget* f = QApplication::focusWidget();
  // A cell's editor stands for its grid.
  while (f && f->objectName().isEmpty()) f = f->parentWidget();
  return f ? f->objectName() : QString();
}

}  // namespace keys

TEST_F(OfficeGridForm, CtrlTabLeavesTheGridAndTabThenReachesEveryControlInTurn) {
  go(0, gcol::kPlanned);
  // Tab itself goes on from cell to cell.
  key(Qt::Key_Tab);
  EXPECT_EQ(keys::focus_name(), "Grid3");
  key(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(keys::focus_name(), "Command4");
  QStringList road;
  for (int i = 0; i < 11; ++i) {
    key(Qt::Key_Tab);
    road << keys::focus_name();
  }
  EXPECT_EQ(road, QStringList({"Command5", "Command6", "Check4", "Check1", "Combo3", "Command2",
                               "Command3", "Command1", "Grid2", "Command9", "Grid3"}));
  // And back the other way, out of the grid to the control before it.
  key(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(keys::focus_name(), "Command9");
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(keys::focus_name(), "Grid2");
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(keys::focus_name(), "Command1");
}

TEST_F(OfficeGridForm, CtrlTabFromACellBeingTypedKeepsWhatWasTyped) {
  go(1, gcol::kPlanned);
  type("12");
  ASSERT_TRUE(grid().editing());
  key(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(keys::focus_name(), "Command4");
  EXPECT_FALSE(grid().editing());
  EXPECT_EQ(at(2).num("YE").to_string(2), "12.00");
  EXPECT_EQ(at(2).num("JAN").to_string(2), "10.00");
}

TEST_F(OfficeGridForm, TheBoxesByKeyboardAndTheGridHasTheKeysAfter) {
  // Recovery on with the space bar: the marks show and the grid has the keys on the first mark.
  go(0, gcol::kPlanned);
  tab_out_to("Check1");
  key(Qt::Key_Space);
  EXPECT_TRUE(v->office_grid->Check1->isChecked());
  EXPECT_EQ(keys::focus_name(), "Grid3");
  EXPECT_EQ(v->Grid3->currentIndex().column(), gcol::kMark);
  // The space bar on a mark deletes the row, and again brings it back.
  key(Qt::Key_Space);
  EXPECT_TRUE(at(1).deleted());
  key(Qt::Key_Space);
  EXPECT_FALSE(at(1).deleted());
  // Off again the same way.
  tab_out_to("Check1");
  key(Qt::Key_Space);
  EXPECT_FALSE(v->office_grid->Check1->isChecked());
  EXPECT_EQ(keys::focus_name(), "Grid3");

  // "예정삭제" on the row the clerk left the grid from; answered Yes, the grid has the keys again.
  o.dialogs.answer = true;
  go(2, gcol::kPlanned);
  tab_out_to("Check4");
  key(Qt::Key_Space);
  EXPECT_TRUE(at(3).deleted());
  EXPECT_EQ(at(3).num("CODE").to_string(0), "3");
  EXPECT_FALSE(v->office_grid->Check4->isChecked());
  EXPECT_EQ(keys::focus_name(), "Grid3");
}

// The menu key on a cell is its right click: the aggregate's line, and the vehicle status window
// from a shipped row's remark (a row with nothing shipped opens nothing).
TEST_F(OfficeGridForm, TheMenuKeyIsTheCellsRightClick) {
  const auto window = [] {
    for (QWidget* t : QApplication::topLevelWidgets()) {
      if (auto* c = dynamic_cast<keld::records::car_disp*>(t); c && c->isVisible()) return c;
    }
    return static_cast<keld::records::car_disp*>(nullptr);
  };
  at(1).replace("GOL", std::string("25mm"));
  go(0, gcol::kAggregate);
  key(Qt::Key_Menu);
  EXPECT_TRUE(v->Text5->text().startsWith("골재:=25mm")) << v->Text5->text().toStdString();
  go(0, gcol::kRemark);
  key(Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_EQ(window(), nullptr);
  go(1, gcol::kRemark);
  key(Qt::Key_Menu);
  keld::records::car_disp* w = window();
  ASSERT_NE(w, nullptr);
  w->close();
  QApplication::processEvents();
  EXPECT_TRUE(v->isEnabled());
}

// A cell being typed into keeps the focused cell's white on dark red; Tab out of a typed cell
// opens the next one for typing, and it looks the same.
TEST_F(OfficeGridForm, ACellBeingTypedIntoLooksFocused) {
  go(0, gcol::kPlanned);
  type("4");
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->palette().color(QPalette::Base), QColor(128, 0, 0));
  EXPECT_EQ(editor->palette().color(QPalette::Text), QColor(255, 255, 255));
  key(Qt::Key_Tab);
  editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(v->Grid3->currentIndex().column(), gcol::kRemark);
  EXPECT_EQ(editor->palette().color(QPalette::Base), QColor(128, 0, 0));
}

namespace {

QLineEdit* editor() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

// While the clerk types from cell to cell, the plant's bookings still show on the row: the 2-second
// re-read passes over the typed cell only; a new list (a row the plant added) waits for the end of
// the typing, so the editor is never taken away.
TEST_F(OfficeGridForm, TheRereadShowsThePlantsBookingWhileACellIsTyped) {
  go(0, gcol::kRemark);
  key(Qt::Key_F2);
  type("abc");
  ASSERT_TRUE(grid().editing());
  at(1).replace({{"CH", m3("6")}, {"JAN", m3("24")}, {"NUGE", 1}, {"REMK", std::string("xyz")}});
  grid().model->reread_shown();
  EXPECT_EQ(cell(0, gcol::kShipped).data().toString().trimmed(), "6.00");
  EXPECT_EQ(cell(0, gcol::kRemaining).data().toString().trimmed(), "24.00");
  EXPECT_EQ(cell(0, gcol::kTrucks).data().toString().trimmed(), "1");
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->text(), "abc");
  // The plant adds a row: the list is built again only once the typing has ended.
  y().append({{"CODE", 4}});
  grid().model->reread_shown();
  EXPECT_EQ(grid().model->rowCount(), 3);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->text(), "abc");
  key(Qt::Key_Return);
  EXPECT_EQ(at(1).trimmed("REMK"), "abc");
  grid().model->reread_shown();
  EXPECT_EQ(grid().model->rowCount(), 4);
}

// A row deleted elsewhere while a cell is typed: neither the re-read nor a redraw of the grid's
// own (a row change, a recount) takes the list away under the editor; the rows still listed show
// the plant's work, and the row leaves once the typing has ended.
TEST_F(OfficeGridForm, ARowDeletedElsewhereLeavesOnceTheTypingHasEnded) {
  go(0, gcol::kRemark);
  key(Qt::Key_F2);
  type("abc");
  ASSERT_TRUE(grid().editing());
  at(2).delete_();
  at(1).replace({{"CH", m3("6")}, {"JAN", m3("24")}, {"NUGE", 1}});
  grid().model->reread_shown();
  grid().refresh();
  QApplication::processEvents();
  EXPECT_EQ(grid().model->rowCount(), 3);
  EXPECT_EQ(cell(0, gcol::kShipped).data().toString().trimmed(), "6.00");
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->text(), "abc");
  EXPECT_EQ(v->Grid3->currentIndex(), cell(0, gcol::kRemark));
  key(Qt::Key_Return);
  EXPECT_EQ(at(1).trimmed("REMK"), "abc");
  grid().model->reread_shown();
  ASSERT_EQ(grid().model->rowCount(), 2);
  EXPECT_EQ(grid().model->shown(1).code, 3);
}

// The plant seen again while a cell is typed: the refresh that comes at once waits for the typing,
// as the 30-second one does; the typed text stays and the cursor stays on its row.
TEST_F(OfficeGridForm, ThePlantSeenAgainWaitsForTheTypedCell) {
  std::ofstream(o.plant / "KELD.$$$") << "";  // the plant runs
  ASSERT_EQ(o.EXT_CNT, 3);
  go(1, gcol::kRemark);
  key(Qt::Key_F2);
  type("abc");
  for (int i = 0; i < 200 && o.EXT_CNT == 3; ++i) {
    QTest::qWait(5);
    v->tick_monitor();
  }
  ASSERT_EQ(o.EXT_CNT, 1);  // seen; the rebuild it asks for is due
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->text(), "abc");
  EXPECT_EQ(v->Grid3->currentIndex().row(), 1);
  key(Qt::Key_Return);
  EXPECT_EQ(at(2).trimmed("REMK"), "abc");
  EXPECT_EQ(o.EXT_CNT, 0);  // the refresh that waited ran and rebuilt
}

// A one-character cell takes the typed character in place of its content, wherever the cursor
// stands in it (a click puts it after the old character).
TEST_F(OfficeGridForm, AOneCharacterCellTakesTheTypedCharacterInPlace) {
  at(1).replace({{"PRT", 2}, {"SNO", std::string("1")}});
  grid().refresh();
  struct Case {
    int column;
    const char* typed;
    const char* field;
  } cases[] = {{gcol::kLayout, "3", "PRT"}, {gcol::kCement, "4", "SNO"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    go(0, c.column);
    key(Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    editor()->deselect();
    editor()->end(false);
    type(c.typed);
    key(Qt::Key_Tab);
    EXPECT_EQ(at(1).trimmed(c.field), c.typed);
  }
}

// Esc in a cell being typed cancels the typing; only Esc outside an editor asks to quit.
TEST_F(OfficeGridForm, EscWhileTypingCancelsTheTypingAndAsksNothing) {
  o.dialogs.answer = false;
  go(0, gcol::kRemark);
  key(Qt::Key_F2);
  type("ab");
  ASSERT_TRUE(grid().editing());
  key(Qt::Key_Escape);
  EXPECT_TRUE(o.dialogs.shown.isEmpty()) << o.dialogs.shown.join(";").toStdString();
  EXPECT_FALSE(grid().editing());
  EXPECT_EQ(at(1).trimmed("REMK"), "");
  EXPECT_EQ(QApplication::focusWidget(), v->Grid3);
  // The same when the Esc reaches the console itself while a cell is typed.
  go(1, gcol::kRemark);
  key(Qt::Key_F2);
  type("cd");
  ASSERT_TRUE(grid().editing());
  QTest::keyClick(v.get(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(o.dialogs.shown.isEmpty()) << o.dialogs.shown.join(";").toStdString();
  EXPECT_FALSE(grid().editing());
  EXPECT_EQ(at(2).trimmed("REMK"), "");
  EXPECT_EQ(QApplication::focusWidget(), v->Grid3);
  key(Qt::Key_Escape);
  EXPECT_EQ(o.dialogs.shown, QStringList({"종료 확인| 종료하시겠습니까?"}));
}

}  // namespace
