// The water-truck register: "차 등록" and its exact-pair refusal, the searches, the start-up day on
// every added row, and the form driven by keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "common/station_fixture.h"
#include "console/day_switch.h"
#include "core/areas.h"
#include "core/picker_interface.h"
#include "data/load_step.h"
#include "records/ui/o_keld_form.h"
#include "records/water_trucks.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication* a = QApplication::instance()
                               ? static_cast<QApplication*>(QApplication::instance())
                               : new QApplication(argc, argv);
  return *a;
}

struct AppFirst {
  AppFirst() { app(); }
};

// The truck form as a test answers it: the result it is told to give.
struct ScriptedTrucks : keld::Pickers {
  std::string result;
  int head = -1;
  std::string form;
  keld::Station* station = nullptr;
  std::string open(keld::PickerKind) override {
    head = station->state.picker_protocol.HEAD;
    form = station->state.picker_protocol.FORM_chk;
    return result;
  }
};

class WaterTrucks : public AppFirst, public keldtest::StationTest {
 protected:
  WaterTrucks() : keldtest::StationTest(true) {
    keld::load_step(*station);
    trucks.station = station.get();
  }
  std::string k(const char* utf8) { return xbase::cp949(utf8); }
  xbase::Table day_file() { return open("wadbf\\WA261226.DBF"); }
  ScriptedTrucks trucks;
  QWidget owner;
};

TEST_F(WaterTrucks, RegisterRefusesOnlyTheExactPair) {
  using keld::records::register_water_truck;
  EXPECT_NE(register_water_truck(*station, "0012", k("김기사")), 0u);
  EXPECT_EQ(register_water_truck(*station, "0012", k("김기사")), 0u);
  EXPECT_NE(register_water_truck(*station, "0012", k("박기사")), 0u);
  // The truck form closed with Esc: empty code and driver, once.
  const auto [code, driver] = keld::records::split_truck("");
  EXPECT_NE(register_water_truck(*station, code, driver), 0u);
  EXPECT_EQ(register_water_truck(*station, code, driver), 0u);
  xbase::Table t = day_file();
  EXPECT_EQ(t.reccount(), 3u);
  t.go(1);
  EXPECT_EQ(t.date("DATE").text(), "2026.12.26");
  EXPECT_EQ(keld::records::split_truck("0012 " + k("김기사")),
            std::make_pair(std::string("0012"), k("김기사")));
}

// Trips stored as ABCD showed as 0: the cell stays empty and the value is named once.
TEST_F(WaterTrucks, TripsThatCannotBeReadShowNoFigureAndAreNamed) {
  const auto row = keld::records::add_water_row(*station, "0012", k("김기사"));
  station->areas.at(keld::area::kWater).go(row);
  station->areas.at(keld::area::kWater).replace({{"WA_NUGE1", xbase::Decimal::overflow()}});
  keld::records::WaterModel model(*station);
  model.reload();
  const QVariant shown = model.data(model.index(model.row_of(row), 3), Qt::DisplayRole);
  EXPECT_EQ(shown.toString(), QString());
  EXPECT_TRUE(status.text8_.contains(QString::fromUtf8("필드 WA_NUGE1 의 값을 읽을 수 없습니다")))
      << status.text8_.toStdString();
}

TEST_F(WaterTrucks, SearchesFollowTheirOrder) {
  using keld::records::add_water_row;
  const auto r1112 = add_water_row(*station, "1112", k("이기사"));
  const auto r0012 = add_water_row(*station, "0012", k("김기사"));
  add_water_row(*station, "0345", k("김철수"));
  EXPECT_EQ(keld::records::find_water_number(*station, "12"), r0012);
  EXPECT_EQ(keld::records::find_water_number(*station, "112"), r1112);
  EXPECT_EQ(keld::records::find_water_number(*station, "99"), 0u);
  xbase::Table& t = station->areas.at(19);
  const auto found = keld::records::find_water_name(*station, k("김"));
  t.go(found);
  EXPECT_EQ(t.trimmed("CNO"), "0012");  // 김기사 before 김철수 in name order
  EXPECT_FALSE(keld::records::valid_trips(10000));
  EXPECT_TRUE(keld::records::valid_trips(9999));
  EXPECT_FALSE(keld::records::valid_trips(-1));
}

TEST_F(WaterTrucks, RowsStayOnTheStartUpDay) {
  // After midnight and a switch of the working day, the register still writes the start-up day.
  clock.at = QDateTime(QDate(2026, 12, 27), QTime(0, 30));
  keld::console::switch_working_day(*station, *xbase::Date::make(2026, 12, 28));
  EXPECT_NE(station->state.day_files.lcSJfname.find("261228"), std::string::npos);
  keld::records::register_water_truck(*station, "0101", k("김기사"));
  xbase::Table t = day_file();
  ASSERT_EQ(t.reccount(), 1u);
  t.go(1);
  EXPECT_EQ(t.date("DATE").text(), "2026.12.26");
}

TEST_F(WaterTrucks, FormByKeys) {
  auto* f = keld::records::o_keld::open(*station, &owner, &trucks);
  EXPECT_FALSE(owner.isEnabled());
  EXPECT_EQ(keld::records::o_keld::open(*station, &owner, &trucks), f);  // exists once
  trucks.result = "0012 " + k("김기사");
  f->register_truck();
  EXPECT_EQ(trucks.head, 10);
  EXPECT_EQ(trucks.form, "o_keld");
  ASSERT_EQ(f->model->rowCount(), 1);
  EXPECT_EQ(dialogs.shown.last(), "차량등록|차번호:0012 운전자:김기사\n\n등록 하시겠슴니까?");
  f->register_truck();
  EXPECT_EQ(f->model->rowCount(), 1);
  EXPECT_FALSE(f->notice->isHidden());

  // Trips typed into the cell; a number out of range is refused.
  EXPECT_TRUE(f->model->setData(f->model->index(0, 3), "7", Qt::EditRole));
  EXPECT_FALSE(f->model->setData(f->model->index(0, 3), "10000", Qt::EditRole));
  station->areas.at(19).go(1);
  EXPECT_EQ(station->areas.at(19).integer("WA_NUGE1"), 7);

  // Del in the code cell marks the row; unmarking restores it.
  f->Grid1->setFocus();
  f->Grid1->setCurrentIndex(f->model->index(0, 1));
  QTest::keyClick(f->Grid1, Qt::Key_Delete);
  EXPECT_EQ(dialogs.shown.last(), "삭제|자료를 지움니까?");
  station->areas.at(19).go(1);
  EXPECT_TRUE(station->areas.at(19).deleted());
  EXPECT_TRUE(f->model->setData(f->model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
  station->areas.at(19).go(1);
  EXPECT_FALSE(station->areas.at(19).deleted());

  // "추가": a blank row dated the start-up day, current, in the code column.
  f->add_button->click();
  EXPECT_EQ(f->model->rowCount(), 2);
  EXPECT_EQ(f->model->recno_at(f->Grid1->currentIndex().row()), 2u);
  EXPECT_EQ(f->Grid1->currentIndex().column(), 1);
  f->hide_button->click();
  QApplication::processEvents();
  EXPECT_TRUE(owner.isEnabled());
}

// Every cell opens its editor on any key. A stray Space then Tab in an existing truck's code cell
// keeps its code (refused with a word), and an editor opened and left as it was writes nothing,
// not even over what another station wrote meanwhile; what the clerk does type is stored.
TEST_F(WaterTrucks, AStrayKeyInACellLosesNothing) {
  keld::records::add_water_row(*station, "0301", k("김기사"));
  station->areas.at(19).go(1);
  station->areas.at(19).replace("WA_NUGE1", 3);
  auto* f = keld::records::o_keld::open(*station, &owner, &trucks);
  ASSERT_TRUE(QTest::qWaitForWindowActive(f));
  auto keys = [&](std::vector<Qt::Key> ks) {
    for (Qt::Key key : ks) QTest::keyClick(QApplication::focusWidget(), key);
    QApplication::processEvents();
    QApplication::processEvents();  // the editor commits as it closes
  };
  auto stored = [&](const char* field) {
    xbase::Table t = day_file();
    t.go(1);
    return xbase::utf8(t.trimmed(field));
  };
  auto to_cell = [&](int column) {
    f->Grid1->setFocus();
    f->Grid1->setCurrentIndex(f->model->index(0, column));
    QApplication::processEvents();
    // Moving onto the cell opens its editor; on the cell already, F2 does.
    if (QApplication::focusWidget() == f->Grid1) QTest::keyClick(f->Grid1, Qt::Key_F2);
  };

  // The register opens on the first row's code cell, no editor open: Space opens one over the
  // whole code, Tab leaves it.
  ASSERT_EQ(f->Grid1->currentIndex(), f->model->index(0, 1));
  ASSERT_EQ(QApplication::focusWidget(), f->Grid1);
  dialogs.shown.clear();
  keys({Qt::Key_Space, Qt::Key_Tab});
  EXPECT_EQ(stored("CNO"), "0301");
  EXPECT_EQ(stored("WA_NUGE1"), "3");
  EXPECT_EQ(dialogs.shown.join(" / "),
            QString("물차|") + QString::fromUtf8(keld::records::kEmptiedCode));
  EXPECT_EQ(f->model->data(f->model->index(0, 1), Qt::DisplayRole).toString(), "0301");

  // The driver's cell opens on 김기사; another station renames him meanwhile; Tab leaves it.
  dialogs.shown.clear();
  to_cell(2);
  ASSERT_NE(QApplication::focusWidget(), f->Grid1);  // the editor
  {
    xbase::Table other = day_file();
    other.go(1);
    other.replace("NAME", k("박기사"));
  }
  keys({Qt::Key_Tab});
  EXPECT_EQ(stored("NAME"), "박기사");
  // The trips cell opened and left.
  to_cell(3);
  keys({Qt::Key_Tab});
  EXPECT_EQ(stored("WA_NUGE1"), "3");
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(" / ").toStdString();
  // A code the clerk types over the old one is stored.
  to_cell(1);
  keys({Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace});
  for (const char* c : {"0", "1", "0", "4"}) QTest::keyClicks(QApplication::focusWidget(), c);
  keys({Qt::Key_Return});
  EXPECT_EQ(stored("CNO"), "0104");
  EXPECT_EQ(stored("WA_NUGE1"), "3");

  // The rule itself, on the row as stored.
  using keld::records::WaterEdit;
  xbase::Table t = day_file();
  t.go(1);
  struct Case {
    const char* field;
    std::string typed;
    WaterEdit edit;
  } cases[] = {
      {"CNO", "0104", WaterEdit::Unchanged},   {"CNO", " 0104 ", WaterEdit::Unchanged},
      {"CNO", " ", WaterEdit::EmptiedCode},    {"CNO", "", WaterEdit::EmptiedCode},
      {"CNO", "0105", WaterEdit::Write},       {"NAME", "", WaterEdit::Write},
      {"WA_NUGE1", "3", WaterEdit::Unchanged}, {"WA_NUGE1", "4", WaterEdit::Write},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keld::records::judge_water_edit(t, c.field, c.typed), c.edit)
        << c.field << " '" << c.typed << "'";
  }
  const auto blank = keld::records::add_water_row(*station);
  t.go(blank);
  EXPECT_EQ(keld::records::judge_water_edit(t, "CNO", " "), WaterEdit::Unchanged);
  f->hide_button->click();
  QApplication::processEvents();
}

TEST_F(WaterTrucks, AddAfterASearchTypesIntoANewRowOnly) {
  keld::records::add_water_row(*station, "0301", k("김기사"));
  station->areas.at(19).go(1);
  station->areas.at(19).replace("WA_NUGE1", 3);
  keld::records::add_water_row(*station, "0401", k("박기사"));
  auto* f = keld::records::o_keld::open(*station, &owner, &trucks);
  ASSERT_TRUE(QTest::qWaitForWindowActive(f));
  // The number search puts the grid in code order on 0301.
  f->number_box->setFocus();
  QTest::keyClicks(f->number_box, "0301");
  QTest::keyClick(f->number_box, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(f->model->recno_at(f->Grid1->currentIndex().row()), 1u);
  // Tab on to "추가" through the number box, which does not search again, and Space.
  for (int i = 0; i < 6 && QApplication::focusWidget() != f->add_button; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
  }
  ASSERT_EQ(QApplication::focusWidget(), f->add_button);
  QTest::keyClick(f->add_button, Qt::Key_Space);
  EXPECT_EQ(f->model->recno_at(f->Grid1->currentIndex().row()), 3u);
  EXPECT_EQ(f->Grid1->currentIndex().column(), 1);
  // The clerk types the code and Enter.
  ASSERT_EQ(QApplication::focusWidget(), f->Grid1);
  for (const char* c : {"0", "1", "0", "4"}) QTest::keyClicks(QApplication::focusWidget(), c);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();  // the cell's editor commits after the key
  xbase::Table t = day_file();
  t.go(1);
  EXPECT_EQ(t.trimmed("CNO"), "0301");
  EXPECT_EQ(t.integer("WA_NUGE1"), 3);
  t.go(3);
  EXPECT_EQ(t.trimmed("CNO"), "0104");
  // Ins in the code cell adds the same way; a table error reaches the error dialog.
  f->Grid1->setFocus();
  f->Grid1->setCurrentIndex(f->model->index(0, 1));
  QTest::keyClick(f->Grid1, Qt::Key_Insert);
  EXPECT_EQ(f->model->rowCount(), 4);
  EXPECT_EQ(f->model->recno_at(f->Grid1->currentIndex().row()), 4u);
  dialogs.shown.clear();
  station->areas.close(19);
  f->Grid1->setCurrentIndex(f->model->index(0, 1));
  QTest::keyClick(f->Grid1, Qt::Key_Insert);
  ASSERT_FALSE(dialogs.shown.isEmpty());
  EXPECT_TRUE(dialogs.shown[0].startsWith("에러 발생|")) << dialogs.shown[0].toStdString();
  f->hide_button->click();
  QApplication::processEvents();
}

}  // namespace
