// The customer, site and truck forms in offscreen windows: opened by the schedule's own caller,
// searched by typing (Hangul through the input method), chosen with Enter, and where the choice
// landed; the keys of both modes, the new-code box with "추가", header sorts, the deleted view,
// and the modal truck form with its result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>

#include "common/recording_console.h"
#include "common/station_fixture.h"
#include "console/schedule.h"
#include "core/areas.h"
#include "core/station.h"
#include "data/load_step.h"
#include "plantlink/queue_entry.h"
#include "plantlink/queues.h"
#include "plantlink/ticket_issue.h"
#include "records/masters.h"
#include "records/picker.h"
#include "records/ui/master_form.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

namespace fs = std::filesystem;
using keld::records::MasterDialog;
using keld::records::MasterKind;
using xbase::Table;

int argc_ = 1;
char arg0_[] = "test_records";
char* argv_[] = {arg0_, nullptr};

std::string k(const char* utf8) { return xbase::cp949(utf8); }

class Console : public keld::records::PickRequester {
 public:
  void set_enabled(bool e) override { enabled = e; }
  bool enabled = true;
};

class Line : public keld::records::EntryLine {
 public:
  void set_truck(const std::string& c, const std::string& n) override {
    cno = xbase::rtrim(c);
    name = xbase::rtrim(n);
  }
  std::string cno, name;
};

// Hangul cannot be typed key by key offscreen; the input method commits it.
void commit_text(QWidget* w, const char* utf8) {
  w->setFocus();
  QInputMethodEvent ev;
  ev.setCommitString(QString::fromUtf8(utf8));
  QApplication::sendEvent(w, &ev);
}

class PickerForms : public keldtest::StationTest {
 protected:
  PickerForms() : keldtest::StationTest(true) {
    if (!QApplication::instance()) new QApplication(argc_, argv_);
    keld::load_step(*station);
    station->state.station_config.ch_vema = "KELD";
    y().append({{"CODE", 2}});
    y().append({{"CODE", 3}});
    pickers = std::make_unique<keld::records::MasterPickers>(*station, nullptr);
    pickers->requesters().add("tarvo", &console);
    pickers->set_entry_line(&line);
    pickers->after_write = [this] { ++writes; };
    dialogs.shown.clear();
  }
  ~PickerForms() override {
    for (MasterKind m : {MasterKind::Customer, MasterKind::Site}) delete pickers->open_form(m);
    pickers.reset();
  }

  Table& y() { return station->areas.at(keld::area::kSchedule); }
  Table& master(MasterKind m) { return station->areas.at(keld::records::master_area(m)); }

  // The schedule cell's own way of opening a picker on row `recno`.
  MasterDialog* open_on_row(keld::PickerKind kind, std::uint32_t recno, const char* look = "") {
    station->state.picker_protocol.RECPOS = recno;
    keld::console::open_schedule_picker(*station, pickers.get(), kind, look);
    return pickers->open_form(kind == keld::PickerKind::Customer ? MasterKind::Customer
                                                                 : MasterKind::Site);
  }

  // Lets a closed form go (it deletes itself later).
  void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  std::string current_code(MasterDialog* f) {
    const int row = f->Grid1->currentIndex().row();
    return f->model().index(row, 1).data().toString().toStdString();
  }

  Console console;
  Line line;
  int writes = 0;
  std::unique_ptr<keld::records::MasterPickers> pickers;
};

TEST_F(PickerForms, NameSearchAndEnterWriteTheScheduleRow) {
  MasterDialog* f = open_on_row(keld::PickerKind::Customer, 2);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isVisible());
  EXPECT_FALSE(console.enabled);
  EXPECT_TRUE(fs::exists(station->working_folder() / "GER.$$$"));
  EXPECT_EQ(f->Label1->text(), QString::fromUtf8("거래처 선택"));
  EXPECT_EQ(f->focusWidget(), f->Text2);

  commit_text(f->Text2, "우리");
  QTest::keyClick(f->Text2, Qt::Key_Return);
  EXPECT_EQ(current_code(f), "100003");
  // The grid stays in name order after a name search, and its header says so.
  EXPECT_EQ(master(MasterKind::Customer).order(), "T_SAHO");
  EXPECT_EQ(f->model().headerData(2, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
            QColor(255, 0, 0));

  QTest::keyClick(f->Grid1, Qt::Key_Return);
  settle();
  EXPECT_EQ(pickers->open_form(MasterKind::Customer), nullptr);
  y().go(2);
  EXPECT_EQ(y().trimmed("SCODE"), "100003");
  EXPECT_EQ(y().trimmed("SAHO"), k("우리종합건설"));
  y().go(1);
  EXPECT_EQ(y().trimmed("SCODE"), "");
  EXPECT_TRUE(console.enabled);
  EXPECT_EQ(writes, 1);
  EXPECT_FALSE(fs::exists(station->working_folder() / "GER.$$$"));
}

// A pick opened on row 3; a ticket issued on row 1 and the console on row 1 before the choice.
TEST_F(PickerForms, ChoiceAfterATicketIssueStillLandsOnItsRow) {
  Table& mix = station->areas.at(6);
  mix.go_top();
  y().go(1);
  y().replace({{"SCODE", "100001"}, {"BCODE", mix.text("BCODE")}, {"YE", 30}});
  keld::plantlink::write_slot(*station, 1, 1,
                              {{"CODE", 1}, {"CNO", "0101"}, {"LUBE", 6}, {"S_LUBE", 6}});

  MasterDialog* f = open_on_row(keld::PickerKind::Site, 3, "0007");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(current_code(f), "0007");  // started on LOOK_CODE
  keld::plantlink::IssueOptions opt;
  opt.recount = false;
  ASSERT_EQ(keld::plantlink::issue_ticket(*station, 1, 1, opt),
            keld::plantlink::IssueOutcome::Issued);
  station->state.picker_protocol.RECPOS = 1;

  QTest::keyClick(f->Grid1, Qt::Key_Return);
  settle();
  y().go(3);
  EXPECT_EQ(y().trimmed("HCODE"), "0007");
  y().go(1);
  EXPECT_EQ(y().trimmed("HCODE"), "");
}

TEST_F(PickerForms, MovedRowsRefuseTheChoiceWithAMessage) {
  MasterDialog* f = open_on_row(keld::PickerKind::Customer, 3);
  ASSERT_NE(f, nullptr);
  station->state.work = 0;
  ASSERT_EQ(keld::console::move_schedule_up(*station), keld::console::MoveResult::Moved);
  QTest::keyClick(f->Grid1, Qt::Key_Return);
  settle();
  EXPECT_EQ(pickers->open_form(MasterKind::Customer), nullptr);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  for (std::uint32_t n = 1; n <= 3; ++n) {
    y().go(n);
    EXPECT_EQ(y().trimmed("SCODE"), "") << n;
  }
  EXPECT_EQ(writes, 0);
  EXPECT_TRUE(console.enabled);
}

TEST_F(PickerForms, KeysOfBothModes) {
  MasterDialog* f = open_on_row(keld::PickerKind::Customer, 2);
  ASSERT_NE(f, nullptr);
  auto editable = [&] {
    return bool(f->model().flags(f->Grid1->currentIndex()) & Qt::ItemIsEditable);
  };
  EXPECT_FALSE(editable());

  QTest::keyClick(f->Grid1, Qt::Key_F2);
  EXPECT_TRUE(station->state.picker_protocol.isEditing);
  EXPECT_EQ(f->Label1->text(), QString::fromUtf8("거래처 관리"));
  EXPECT_TRUE(editable());
  QTest::keyClick(f->Grid1, Qt::Key_F2);
  EXPECT_EQ(f->Label1->text(), QString::fromUtf8("거래처 선택"));
  EXPECT_FALSE(editable());

  const std::uint32_t before = master(MasterKind::Customer).reccount();
  QTest::keyClick(f->Grid1, Qt::Key_Insert);
  EXPECT_TRUE(station->state.picker_protocol.isEditing);
  EXPECT_EQ(master(MasterKind::Customer).reccount(), before + 1);
  EXPECT_EQ(f->screen().current(), before + 1);
  EXPECT_EQ(f->Grid1->currentIndex().column(), 2);

  QTest::keyClick(f->Grid1, Qt::Key_F3);
  EXPECT_EQ(f->focusWidget(), f->Text1);
  QTest::keyClick(f->Grid1, Qt::Key_F4);
  EXPECT_EQ(f->focusWidget(), f->Text2);

  // Del asks and marks the current row deleted.
  f->Grid1->setCurrentIndex(f->model().index(f->model().row_of(2), 1));
  QTest::keyClick(f->Grid1, Qt::Key_Delete);
  master(MasterKind::Customer).go(2);
  EXPECT_TRUE(master(MasterKind::Customer).deleted());

  // Esc with an empty LOOK_CODE closes; the blank row of Ins goes with the form.
  QTest::keyClick(f->Grid1, Qt::Key_Escape);
  settle();
  EXPECT_EQ(pickers->open_form(MasterKind::Customer), nullptr);
  EXPECT_FALSE(station->state.picker_protocol.isEditing);
  master(MasterKind::Customer).go(before + 1);
  EXPECT_TRUE(master(MasterKind::Customer).deleted());
}

// Typing into the code cell of a new row: Enter numbers it; a duplicate is emptied on leaving.
TEST_F(PickerForms, CodeCellNumbersAndRefusesDuplicates) {
  MasterDialog* f = open_on_row(keld::PickerKind::Customer, 2);
  ASSERT_NE(f, nullptr);
  QApplication::setActiveWindow(f);
  Table& g = master(MasterKind::Customer);
  struct Case {
    const char* typed;
    Qt::Key leave_with;
    const char* stored;
  };
  for (const Case c : {Case{"2", Qt::Key_Return, "200000"}, Case{"100002", Qt::Key_Tab, ""}}) {
    SCOPED_TRACE(c.typed);
    QTest::keyClick(f->Grid1, Qt::Key_Insert);
    const std::uint32_t row = f->screen().current();
    f->Grid1->setCurrentIndex(f->model().index(f->model().row_of(row), 1));
    f->Grid1->edit(f->Grid1->currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, c.typed);
    QTest::keyClick(editor, c.leave_with);
    QCoreApplication::processEvents();
    g.go(row);
    EXPECT_EQ(g.trimmed("GCODE"), c.stored);
  }
}

TEST_F(PickerForms, EscStaysForACodeNoRowBeginsWith) {
  MasterDialog* f = open_on_row(keld::PickerKind::Customer, 2, "999");
  ASSERT_NE(f, nullptr);
  QTest::keyClick(f->Grid1, Qt::Key_Escape);
  settle();
  EXPECT_EQ(pickers->open_form(MasterKind::Customer), f);
  EXPECT_TRUE(f->isVisible());
}

TEST_F(PickerForms, NewCodeBoxProposesAndAddTakesIt) {
  station->state.picker_protocol.HEAD = 10;
  station->state.picker_protocol.isEditing = true;
  station->state.picker_protocol.FORM_chk = "tarvo";
  ASSERT_EQ(pickers->open(keld::PickerKind::Customer), "");
  MasterDialog* f = pickers->open_form(MasterKind::Customer);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Label1->text(), QString::fromUtf8("거래처 관리"));

  QApplication::setActiveWindow(f);  // focus changes reach an active window only
  f->Text3->setFocus();
  QTest::keyClicks(f->Text3, "1");
  f->Grid1->setFocus();  // leaving the box proposes
  EXPECT_EQ(f->Text3->text(), "100005");
  QTest::mouseClick(f->Command2, Qt::LeftButton);
  const std::uint32_t added = f->screen().current();
  Table& g = master(MasterKind::Customer);
  g.go(added);
  EXPECT_EQ(g.trimmed("GCODE"), "100005");
  EXPECT_EQ(f->Grid1->currentIndex().column(), 2);
  EXPECT_EQ(f->model().row_of(added), f->Grid1->currentIndex().row());

  // Choosing on a management screen only closes it and gives HEAD back.
  QTest::mouseClick(f->Command1, Qt::LeftButton);
  settle();
  EXPECT_EQ(station->state.picker_protocol.HEAD, 0);
  g.go(added);
  EXPECT_FALSE(g.deleted());
  EXPECT_EQ(writes, 0);
}

TEST_F(PickerForms, DeletedViewAndHeaderSortStayInTheForm) {
  Table& g = master(MasterKind::Customer);
  g.go(1);
  g.delete_();
  MasterDialog* f = open_on_row(keld::PickerKind::Customer, 2);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->model().row_of(1), -1);
  QTest::mouseDClick(f->Label1, Qt::LeftButton);
  EXPECT_FALSE(f->Grid1->isColumnHidden(0));
  EXPECT_NE(f->model().row_of(1), -1);
  EXPECT_FALSE(station->session.show_deleted());

  f->Grid1->setCurrentIndex(f->model().index(f->model().row_of(4), 1));
  const int name_x = f->Grid1->horizontalHeader()->sectionViewportPosition(2) + 5;
  QTest::mouseClick(f->Grid1->horizontalHeader()->viewport(), Qt::LeftButton, {},
                    QPoint(name_x, 5));
  EXPECT_EQ(g.order(), "T_SAHO");
  EXPECT_EQ(f->screen().current(), 4u);  // the current row stays current
  EXPECT_EQ(f->model().recno_at(f->Grid1->currentIndex().row()), 4u);
}

TEST_F(PickerForms, ModalTruckFormReturnsCodeBlankDriver) {
  struct Case {
    int head;
    bool esc;
    const char* result;  // UTF-8, trailing blanks removed
    const char* line;    // what the entry line got
    const char* slot;    // what the current slot got
  };
  const Case cases[] = {
      {5, false, "0102 이영호", "0102", ""},
      {0, false, "0102 이영호", "", "0102"},
      {0, true, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    keld::plantlink::write_slot(*station, 1, 2, {{"CODE", 3}, {"CNO", ""}});
    keld::plantlink::select_unit(station->state.unit_state, 1);
    station->state.unit_state.ip_pos = 2;
    station->state.grid_cursors.car_RECNO = 2;
    station->state.picker_protocol.HEAD = c.head;
    station->state.picker_protocol.FORM_chk = "tarvo";
    station->state.picker_protocol.LOOK_CODE = "";
    line = Line();
    QTimer::singleShot(0, [&] {
      auto* f = dynamic_cast<MasterDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(f, nullptr);
      EXPECT_FALSE(console.enabled);
      EXPECT_TRUE(fs::exists(station->working_folder() / "CAR.$$$"));
      QTest::keyClick(f->Grid1, c.esc ? Qt::Key_Escape : Qt::Key_Return);
    });
    const std::string got = pickers->open(keld::PickerKind::Truck);
    EXPECT_EQ(xbase::rtrim(got), k(c.result));
    EXPECT_EQ(line.cno, c.line);
    EXPECT_EQ(xbase::trim(keld::plantlink::read_slot(*station, 1, 2).cno), c.slot);
    EXPECT_TRUE(console.enabled);
    EXPECT_FALSE(fs::exists(station->working_folder() / "CAR.$$$"));
    EXPECT_EQ(station->state.picker_protocol.HEAD, c.head == 5 && !c.esc ? 0 : c.head);
  }
}

// The truck form opened from a queue cell starts on the truck the cell names and closes on Esc
// without writing anything, whatever code an earlier look-up left for the pickers.
TEST_F(PickerForms, TruckFormFromAQueueCellClosesOnEscWhateverLookCodeHolds) {
  keldtest::RecordingConsole queue_console;
  keld::plantlink::QueueEntry entry(*station, 1, queue_console, pickers.get(), {});
  struct Case {
    const char* look_code;  // left by the schedule's last look-up
    const char* typed;      // in the truck cell
  } cases[] = {{"100001", ""}, {"0001", "99"}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.look_code);
    keld::plantlink::write_slot(*station, 1, 2, {{"CODE", 3}, {"CNO", ""}, {"NAME", ""}});
    station->state.picker_protocol.LOOK_CODE = c.look_code;
    bool closed_by_esc = false;
    std::uint32_t started_on = 0;
    QTimer::singleShot(0, [&] {
      auto* f = dynamic_cast<MasterDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(f, nullptr);
      started_on = f->screen().current();
      QTest::keyClick(f->Grid1, Qt::Key_Escape);
      closed_by_esc = !f->isVisible();
      if (!closed_by_esc) QTest::keyClick(f->Grid1, Qt::Key_Return);  // the only way out
    });
    entry.commit(2, keld::plantlink::qcol::kCno, c.typed);
    EXPECT_TRUE(closed_by_esc);
    xbase::Table& car = station->areas.at(keld::area::kTruck);
    car.go_top();
    EXPECT_EQ(started_on, car.recno()) << "the first truck";
    EXPECT_EQ(xbase::trim(keld::plantlink::read_slot(*station, 1, 2).cno), "");
  }
}

}  // namespace
namespace {

// Down in a search box takes the cursor to the list, as leaving the box does: the number box
// searches as it is left and the list goes to code order; the name box only searches on Enter,
// so the list keeps its order and row.
TEST_F(PickerForms, DownFromASearchBoxGoesToTheList) {
  MasterDialog* f = open_on_row(keld::PickerKind::Customer, 2);
  ASSERT_NE(f, nullptr);
  QApplication::setActiveWindow(f);
  // A name search first, so that the list stands in name order on 우리종합건설.
  commit_text(f->Text2, "우리");
  QTest::keyClick(f->Text2, Qt::Key_Return);
  ASSERT_EQ(master(MasterKind::Customer).order(), "T_SAHO");
  ASSERT_EQ(current_code(f), "100003");

  f->Text2->setFocus();
  QApplication::processEvents();
  QTest::keyClick(f->Text2, Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), f->Grid1);
  EXPECT_EQ(master(MasterKind::Customer).order(), "T_SAHO");
  EXPECT_EQ(current_code(f), "100003");

  f->Text1->setFocus();
  QTest::keyClicks(f->Text1, "100002");
  QTest::keyClick(f->Text1, Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), f->Grid1);
  EXPECT_EQ(master(MasterKind::Customer).order(), "T_CODE");
  EXPECT_EQ(current_code(f), "100002");
  // And the next Down moves along the list.
  QTest::keyClick(f->Grid1, Qt::Key_Down);
  EXPECT_EQ(current_code(f), "100003");
}

}  // namespace

// Every master form stays on top and offers no close box (it closes by a choice or Esc, and a
// window manager's close runs the same Esc); only the mix-design form may be maximised.
TEST_F(PickerForms, WindowFlagsOfEveryMasterForm) {
  struct Case {
    MasterKind kind;
    bool maximise;
  };
  for (const Case& c : {Case{MasterKind::Customer, false}, Case{MasterKind::Site, false},
                        Case{MasterKind::Truck, false}, Case{MasterKind::Mix, true},
                        Case{MasterKind::Aggregate, false}, Case{MasterKind::Cement, false}}) {
    MasterDialog f(*station, c.kind, pickers->requesters(), &line);
    const Qt::WindowFlags flags = f.windowFlags();
    const int k = static_cast<int>(c.kind);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint) << k;
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << k;
    EXPECT_TRUE(flags & Qt::WindowTitleHint) << k;
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint) << k;
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint) << k;
    EXPECT_EQ(static_cast<bool>(flags & Qt::WindowMaximizeButtonHint), c.maximise) << k;
  }
}

TEST_F(PickerForms, AWindowManagersCloseIsTheFormsEsc) {
  MasterDialog* f = open_on_row(keld::PickerKind::Customer, 2);
  ASSERT_NE(f, nullptr);
  QPointer<MasterDialog> guard = f;
  f->close();
  settle();
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());
  EXPECT_TRUE(console.enabled);
  y().go(2);
  EXPECT_EQ(y().trimmed("SCODE"), "");
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(dialogs.shown.size(), 0) << dialogs.shown.join("\n").toStdString();
}
