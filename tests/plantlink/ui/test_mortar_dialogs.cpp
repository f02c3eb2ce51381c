// The mortar and return-load dialogs in an offscreen window: the ratio box fills the mix boxes or
// opens the mix picker as the mortar dialog's own target, the ratio 0 closes without writing, and
// a confirm writes the slot and hands the focus to the queue grid's code cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/station_fixture.h"
#include "core/areas.h"
#include "core/picker_interface.h"
#include "core/station.h"
#include "data/load_step.h"
#include "plantlink/queues.h"
#include "plantlink/ui/mortar_dialogs.h"
#include "records/picker.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

namespace pl = keld::plantlink;

// QApplication keeps references to argc and argv for as long as it exists, so both stand at
// namespace scope and not inside the fixture that creates it.
int argc_ = 1;
char arg0_[] = "test_plantlink";
char* argv_[] = {arg0_, nullptr};

// Reads the whole file in binary, so two snapshots compare byte for byte. A file that cannot be
// opened gives an empty string.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Stands in for the real pickers: it notes each kind asked for and returns an empty string, so
// nothing is chosen.
class RecordingPickers : public keld::Pickers {
 public:
  explicit RecordingPickers(keld::Station& s) : station(s) {}
  std::string open(keld::PickerKind kind) override {
    opened.push_back(kind);
    // Copied at the moment of the call, because the station's own protocol can change afterwards.
    // Only the latest opening is kept, while `opened` grows with each one.
    protocol = station.state.picker_protocol;
    return {};
  }
  keld::Station& station;
  std::vector<keld::PickerKind> opened;
  keld::PickerProtocol protocol;
};

class MortarDialogs : public keldtest::StationTest {
 protected:
  // The base fixture builds the station first, so `pickers` can bind to it here. One QApplication
  // serves all the tests of the process and is never deleted.
  MortarDialogs() : keldtest::StationTest(true), pickers(*station) {
    if (!QApplication::instance()) new QApplication(argc_, argv_);
    keld::load_step(*station);
    // Every slot of unit 1 starts cleared, so what a test later reads there comes from the
    // clearing or from the dialog under test.
    for (int s = 1; s <= pl::kQueueRows; ++s) pl::clear_slot(*station, 1, s);
    pl::select_unit(station->state.unit_state, 1);
    // The dialogs work on this current slot: a confirm in the tests below lands in slot 2 unless
    // they move it.
    station->state.unit_state.ip_pos = 2;
    console = new QWidget;
    console->resize(300, 200);
    console->show();
  }
  // Runs before the members are destroyed, so whatever is still parented to the console goes while
  // `pickers`, `forms` and `code_cells` exist.
  ~MortarDialogs() override { delete console; }

  // Opens the dialog as the active window. Without activation the offscreen window would not get
  // the focus changes that leave_ratio() depends on.
  pl::MolDialog* mol() {
    auto* d = new pl::MolDialog(
        *station, &pickers, forms, [this](int unit) { code_cells.push_back(unit); }, console);
    d->show();
    QApplication::setActiveWindow(d);
    QApplication::processEvents();
    return d;
  }
  // The clerk leaves the ratio box with what it holds.
  void leave_ratio(pl::MolDialog* d, const char* typed) {
    // The box must hold the focus first, otherwise moving to Command1 would cause no focus-out on
    // it. The dialog may be closed on return, as with the ratio 0, so callers hold it in a
    // QPointer.
    d->Text2->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    d->Text2->setText(typed);
    d->Command1->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // A second pass gives work posted during the first one its turn.
    QApplication::processEvents();
  }
  std::string queue_bytes() { return file_bytes(station->areas.at(1).path()); }

  RecordingPickers pickers;
  keld::records::Requesters forms;
  QWidget* console;
  // One entry, the unit number, for each time a dialog hands the focus to the code cell.
  std::vector<int> code_cells;
};

TEST_F(MortarDialogs, RatioBoxFillsTheMixBoxesOrOpensTheMixPicker) {
  // The QPointer turns null if the dialog deletes itself, which makes the closing delete harmless.
  QPointer<pl::MolDialog> d = mol();
  EXPECT_EQ(d->windowTitle(), QString::fromUtf8("몰탈추가  생산 입력"));
  EXPECT_EQ(d->Text2->text(), "5");  // its own default; nothing of SONG3_PRT
  EXPECT_EQ(d->Text4->text(), "1.00");
  EXPECT_EQ(station->state.picker_protocol.MOLTAL1, 1);

  leave_ratio(d, "3");  // the demo plant's 1:3 mortar
  // The ratio 3 is found among the mixes, so the boxes fill and no picker opens. The 7 below is
  // not, and goes to the picker as LOOK_CODE.
  EXPECT_TRUE(pickers.opened.empty());
  EXPECT_EQ(d->Text5->text(), "9003");
  EXPECT_EQ(d->Text3->text(), "  -1:3-");

  leave_ratio(d, "7");
  ASSERT_EQ(pickers.opened.size(), 1u);
  EXPECT_EQ(pickers.opened[0], keld::PickerKind::Mix);
  EXPECT_EQ(pickers.protocol.HEAD, 1);
  EXPECT_EQ(pickers.protocol.MOLTAL1, 1);
  EXPECT_EQ(pickers.protocol.FORM_chk, "mol");
  EXPECT_EQ(pickers.protocol.LOOK_CODE, "7");

  // The picker's choice of an ordinary mix lands in the dialog with the ratio 9.
  keld::PickerProtocol& p = station->state.picker_protocol;
  // The recording picker chose nothing, so the protocol is set by hand to the state in which
  // capture_target() must find the mortar dialog's boxes.
  p.HEAD = 1;
  p.FORM_chk = "mol";
  p.MOLTAL1 = 1;
  const auto t = keld::records::capture_target(*station, keld::records::MasterKind::Mix, forms);
  EXPECT_EQ(t.kind, keld::records::PickTarget::Kind::MortarBoxes);
  xbase::Table& mixes = station->areas.at(keld::area::kMix);
  mixes.go_top();
  // Record number and code are read before the choice is applied, so the expectation does not hang
  // on where the table stands afterwards.
  const std::uint32_t first = mixes.recno();
  const std::string code = xbase::rtrim(mixes.text("BCODE"));
  keld::records::apply_choice(*station, t, first, forms, nullptr);
  EXPECT_EQ(d->Text2->text(), "9");
  EXPECT_EQ(d->Text5->text().toStdString(), code);
  delete d;
}

TEST_F(MortarDialogs, RatioZeroClosesWithoutWriting) {
  // Taken before the dialog opens, so a write made by merely opening it would show as well.
  const std::string before = queue_bytes();
  QPointer<pl::MolDialog> d = mol();
  leave_ratio(d, "0");
  QApplication::processEvents();
  EXPECT_TRUE(d.isNull() || !d->isVisible());
  EXPECT_EQ(queue_bytes(), before);
  EXPECT_EQ(station->state.picker_protocol.MOLTAL1, 0);
  // Closing without a write still hands the focus back, once, for unit 1.
  EXPECT_EQ(code_cells, std::vector<int>{1});
  delete d.data();
}

TEST_F(MortarDialogs, ConfirmWritesTheSlotAndHandsTheFocusToTheCodeCell) {
  QPointer<pl::MolDialog> d = mol();
  d->Text4->setText("1.50");
  leave_ratio(d, "3");
  d->Command1->click();
  QApplication::processEvents();
  EXPECT_TRUE(d.isNull() || !d->isVisible());
  EXPECT_EQ(code_cells, std::vector<int>{1});
  // The mortar touches two slots: slot 2 records 1.50 as its mortar share, and slot 3 becomes a
  // load of 1.50. That is why a confirm needs a free slot after the current one.
  EXPECT_EQ(pl::read_slot(*station, 1, 2).mollube.to_string(2), "1.50");
  EXPECT_EQ(pl::read_slot(*station, 1, 3).lube.to_string(2), "1.50");
  EXPECT_TRUE(status.text8_.contains(QString::fromUtf8("몰탈량 : 1.50")))
      << status.text8_.toStdString();
  delete d.data();

  // A refused quantity keeps the dialog open and writes nothing.
  code_cells.clear();
  station->state.unit_state.ip_pos = 1;
  // A fresh snapshot, since the first confirm has changed the queue file.
  const std::string before = queue_bytes();
  QPointer<pl::MolDialog> again = mol();
  again->Text4->setText("7.00");
  again->Command1->click();
  QApplication::processEvents();
  EXPECT_TRUE(again->isVisible());
  EXPECT_TRUE(code_cells.empty());
  EXPECT_EQ(queue_bytes(), before);
  delete again.data();
}

// A confirm the queue refuses keeps the dialog on its quantity and says why in the message line,
// after the quantity box's own prompt.
TEST_F(MortarDialogs, ARefusedConfirmSaysWhyInTheMessageLine) {
  // `slot` is the current slot, `m3` the quantity typed, `next_taken` puts a load into the slot
  // after it, and `said` is the exact message expected.
  struct Case {
    int slot;
    const char* m3;
    bool next_taken;
    const char* said;
  } cases[] = {
      {2, "7.00", false, "몰탈량이 생산량보다 많습니다. 몰탈량을 다시 입력하세요."},
      {5, "1.00", false, "5 번 이후에는 몰탈을 추가할 수 없습니다."},
      {6, "1.00", false, "5 번 이후에는 몰탈을 추가할 수 없습니다."},
      {2, "1.00", true, "몰탈을 넣을 다음 자리에 생산 자료가 있습니다."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    for (int s = 1; s <= pl::kQueueRows; ++s) pl::clear_slot(*station, 1, s);
    // For slot 2 this fills slot 3. It must come before the snapshot, or the test's own write
    // would count as the dialog's.
    if (c.next_taken) pl::write_slot(*station, 1, c.slot + 1, {{"CODE", 1}});
    station->state.unit_state.ip_pos = c.slot;
    const std::string before = queue_bytes();
    QPointer<pl::MolDialog> d = mol();
    d->Text4->setText(c.m3);
    leave_ratio(d, "9");
    ASSERT_EQ(QApplication::focusWidget(), d->Command1);
    // A real key press on the focused button, so the road from keyboard to refusal is covered and
    // not just the click.
    QTest::keyClick(d->Command1, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_FALSE(d.isNull());
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), d->Text4);
    EXPECT_EQ(status.text8_, QString::fromUtf8(c.said));
    EXPECT_EQ(queue_bytes(), before);
    delete d.data();
  }

  station->state.unit_state.ip_pos = 2;
  auto* h = new pl::HoyDialog(
      *station, [this](int unit) { code_cells.push_back(unit); }, console);
  QPointer<pl::HoyDialog> guard = h;
  h->show();
  QApplication::setActiveWindow(h);
  h->Text4->setFocus();
  h->Text4->setText("7.00");
  QTest::keyClick(h->Text4, Qt::Key_Tab);
  QTest::keyClick(h->Command1, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(h->isVisible());
  EXPECT_EQ(status.text8_,
            QString::fromUtf8("회차량이 생산량보다 많습니다. 회차량을 다시 입력하세요."));
  // Never cleared in this test, so it also proves that none of the refused mortar confirms handed
  // the focus away.
  EXPECT_TRUE(code_cells.empty());
  delete guard.data();
}

TEST_F(MortarDialogs, ReturnDialogTakesTheQuantityOffTheSlot) {
  auto* h = new pl::HoyDialog(
      *station, [this](int unit) { code_cells.push_back(unit); }, console);
  QPointer<pl::HoyDialog> guard = h;
  h->show();
  EXPECT_EQ(h->windowTitle(), QString::fromUtf8("회차 생산"));
  h->Text4->setText("2.00");
  h->Command1->click();
  QApplication::processEvents();
  // The 2.00 returned moves from the load to the slot's other quantity: 4.00 + 2.00 = 6.00, the
  // volume the cleared slot began with.
  EXPECT_EQ(pl::read_slot(*station, 1, 2).lube.to_string(2), "4.00");
  EXPECT_EQ(pl::read_slot(*station, 1, 2).mollube.to_string(2), "2.00");
  EXPECT_EQ(code_cells, std::vector<int>{1});
  delete guard.data();
}

TEST_F(MortarDialogs, EnterOnTheConfirmButtonConfirmsBothDialogs) {
  QPointer<pl::MolDialog> d = mol();
  d->Text4->setText("1.50");
  leave_ratio(d, "3");
  ASSERT_EQ(QApplication::focusWidget(), d->Command1);
  QTest::keyClick(d->Command1, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(d.isNull() || !d->isVisible());
  EXPECT_EQ(pl::read_slot(*station, 1, 2).mollube.to_string(2), "1.50");
  delete d.data();

  station->state.unit_state.ip_pos = 3;
  auto* h = new pl::HoyDialog(
      *station, [this](int unit) { code_cells.push_back(unit); }, console);
  QPointer<pl::HoyDialog> guard = h;
  h->show();
  QApplication::setActiveWindow(h);
  h->Text4->setFocus();
  h->Text4->setText("2.00");
  QTest::keyClick(h->Text4, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), h->Command1);
  // Key_Enter is the keypad's key, where the mortar dialog above got the main Return; both must
  // confirm.
  QTest::keyClick(h->Command1, Qt::Key_Enter);
  QApplication::processEvents();
  EXPECT_EQ(pl::read_slot(*station, 1, 3).mollube.to_string(2), "2.00");
  // One hand-off from each dialog, both for unit 1.
  EXPECT_EQ(code_cells, (std::vector<int>{1, 1}));
  delete guard.data();
}

TEST_F(MortarDialogs, TheMortarDialogHasNoCloseBoxAndOnlyItsOwnWaysCloseIt) {
  const std::string before = queue_bytes();
  QPointer<pl::MolDialog> d = mol();
  const Qt::WindowFlags flags = d->windowFlags();
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
  // close() returns false when the widget ignores the close event, so the refusal itself is tested
  // and not only the visible result. Escape follows because it would dismiss an ordinary QDialog.
  EXPECT_FALSE(d->close());  // a window manager's close (Alt+F4)
  QTest::keyClick(d->Text4, Qt::Key_Escape);
  QApplication::processEvents();
  ASSERT_FALSE(d.isNull());
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(queue_bytes(), before);
  delete d.data();
}

TEST_F(MortarDialogs, TheReturnDialogIsAnOrdinaryWindowWhoseCloseWritesNothing) {
  const std::string before = queue_bytes();
  auto* h = new pl::HoyDialog(
      *station, [this](int unit) { code_cells.push_back(unit); }, console);
  QPointer<pl::HoyDialog> guard = h;
  h->show();
  QApplication::processEvents();
  const Qt::WindowFlags flags = h->windowFlags();
  EXPECT_FALSE(flags & Qt::CustomizeWindowHint);  // the window manager's full title bar
  EXPECT_TRUE(h->close());
  QApplication::processEvents();
  // Either outcome counts as closed: deleted, or merely hidden. The null test comes first so a
  // deleted dialog is not touched.
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());
  EXPECT_EQ(queue_bytes(), before);
  delete guard.data();
}

}  // namespace
