// A plant made from nothing has empty masters: every master form adds its first row from the
// keyboard with the focus on the empty grid (Ins), and the forms whose rows come by a right-click
// take one on the empty grid, where there is no cell under the mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "common/station_fixture.h"
#include "core/areas.h"
#include "core/station.h"
#include "data/load_step.h"
#include "records/masters.h"
#include "records/picker.h"
#include "records/ui/master_form.h"
#include "xbase/table.h"

namespace {

using keld::PickerKind;
using keld::records::MasterDialog;
using keld::records::MasterKind;

int argc_ = 1;
char arg0_[] = "test_records_ui";
char* argv_[] = {arg0_, nullptr};

class Console : public keld::records::PickRequester {
 public:
  void set_enabled(bool) override {}
};

struct Form {
  PickerKind pick;
  MasterKind kind;
  const char* name;
};

const Form kForms[] = {
    {PickerKind::Customer, MasterKind::Customer, "customer"},
    {PickerKind::Site, MasterKind::Site, "site"},
    {PickerKind::Mix, MasterKind::Mix, "mix"},
    {PickerKind::Aggregate, MasterKind::Aggregate, "aggregate"},
    {PickerKind::Cement, MasterKind::Cement, "cement"},
    {PickerKind::Truck, MasterKind::Truck, "truck"},
};

class EmptyMasters : public keldtest::StationTest {
 protected:
  EmptyMasters() {
    if (!QApplication::instance()) new QApplication(argc_, argv_);
    keld::load_step(*station);
    station->state.station_config.ch_vema = "KELD";
    pickers = std::make_unique<keld::records::MasterPickers>(*station, nullptr);
    pickers->requesters().add("tarvo", &console);
  }
  ~EmptyMasters() override {
    for (const Form& f : kForms) delete pickers->open_form(f.kind);
    pickers.reset();
  }

  xbase::Table& master(MasterKind m) { return station->areas.at(keld::records::master_area(m)); }

  // Opens the form as the schedule's column headers open a management screen, and runs `act`
  // on it while it is open (the truck form is modal).
  void with_form(const Form& f, const std::function<void(MasterDialog&)>& act) {
    keld::PickerProtocol& p = station->state.picker_protocol;
    p.HEAD = 10;
    p.LOOK_CODE.clear();
    p.FORM_chk = "tarvo";
    p.isEditing = false;
    if (f.kind == MasterKind::Truck) {
      bool ran = false;
      QTimer::singleShot(0, [&] {
        auto* form = dynamic_cast<MasterDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        ran = true;
        act(*form);
        QTest::keyClick(form->Grid1, Qt::Key_Escape);
      });
      pickers->open(f.pick);
      EXPECT_TRUE(ran) << f.name;
      return;
    }
    pickers->open(f.pick);
    MasterDialog* form = pickers->open_form(f.kind);
    ASSERT_NE(form, nullptr) << f.name;
    act(*form);
  }

  Console console;
  std::unique_ptr<keld::records::MasterPickers> pickers;
};

TEST_F(EmptyMasters, InsOnTheEmptyGridAddsTheFirstRowOfEveryMaster) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ(master(f.kind).reccount(), 0u);
    with_form(f, [&](MasterDialog& form) {
      ASSERT_EQ(form.model().rowCount(), 0);
      form.Grid1->setFocus();
      QTest::keyClick(form.Grid1, Qt::Key_Insert);
      EXPECT_EQ(master(f.kind).reccount(), 1u);
      EXPECT_TRUE(station->state.picker_protocol.isEditing) << "manage mode for the new row";
      EXPECT_EQ(form.model().rowCount(), 1);
      EXPECT_TRUE(form.Grid1->currentIndex().isValid()) << "the new row is where the cursor is";
      // A second Ins in the code cell adds a second row, as on a grid with rows.
      form.Grid1->setCurrentIndex(form.model().index(0, 1));
      form.Grid1->setFocus();
      QTest::keyClick(form.Grid1, Qt::Key_Insert);
      EXPECT_EQ(master(f.kind).reccount(), 2u);
    });
  }
}

TEST_F(EmptyMasters, ARightClickOnTheEmptyGridAddsWhereARightClickAdds) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    const bool adds =
        f.kind == MasterKind::Truck || f.kind == MasterKind::Customer || f.kind == MasterKind::Site;
    with_form(f, [&](MasterDialog& form) {
      QTest::mouseClick(form.Grid1->viewport(), Qt::RightButton, {}, QPoint(40, 30));
      EXPECT_EQ(master(f.kind).reccount(), adds ? 1u : 0u);
      if (!adds) return;
      // With a row there, a right-click beside the rows adds nothing; one on the code cell does.
      const QRect cell = form.Grid1->visualRect(form.model().index(0, 1));
      QTest::mouseClick(form.Grid1->viewport(), Qt::RightButton, {},
                        QPoint(cell.center().x(), form.Grid1->viewport()->height() - 5));
      EXPECT_EQ(master(f.kind).reccount(), 1u);
      QTest::mouseClick(form.Grid1->viewport(), Qt::RightButton, {}, cell.center());
      EXPECT_EQ(master(f.kind).reccount(), 2u);
    });
  }
}

}  // namespace
