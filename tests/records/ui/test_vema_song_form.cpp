// The ticket editor in a window: a correction from the ticket management form's F4, typed boxes,
// the print and the owner enabled again; an ad-hoc ticket from the console.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "core/picker_interface.h"
#include "records/masters.h"
#include "records/ticket_day_fixture.h"
#include "records/ui/master_form.h"
#include "records/ui/o_keld_form.h"
#include "records/ui/sujung_form.h"
#include "records/ui/vema_song_form.h"

namespace {

// The function-local statics are built on the first call and kept for the rest of the process.
// QApplication holds on to argc and argv, so they must live as long as it does, and an existing
// instance is reused because Qt allows just one per process.
QApplication& app() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication* a = QApplication::instance()
                               ? static_cast<QApplication*>(QApplication::instance())
                               : new QApplication(argc, argv);
  return *a;
}

// Listed first among the bases of the fixture, so its constructor runs before TicketDay and the
// QWidget member. A widget created without a QApplication aborts the program.
struct AppFirst {
  AppFirst() { app(); }
};

class VemaSongForm : public AppFirst, public keldtest::TicketDay {
 protected:
  // The windows a test closed go with its station.
  ~VemaSongForm() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  void type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->setText(text);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(box, &out);
  }
  // The ticket management form on ticket `recno`, and the editor its F4 opened, both real
  // windows with the keys where the clerk has them.
  void correct(std::uint32_t recno, keld::Pickers* pickers = nullptr,
               keld::records::Requesters* requesters = nullptr) {
    keld::records::SujungHooks hooks;
    hooks.open_editor = [this, pickers, requesters](QWidget* owner) {
      editor = new keld::records::vema_song(*station, owner, pickers, requesters, {});
      editor->show();
      editor->activateWindow();
    };
    form = new keld::records::sujung(*station, &console_window, pickers, requesters, hooks);
    form->show();
    form->activateWindow();
    form->Grid1->setFocus();
    form->Grid1->setCurrentIndex(form->model->index(int(recno) - 1, 0));
    QTest::keyClick(form->Grid1, Qt::Key_F4);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
  }
  // Tab as the clerk does, from whatever has the keys, `n` times.
  void tab(int n) {
    for (int i = 0; i < n; ++i) {
      QWidget* w = QApplication::focusWidget();
      ASSERT_NE(w, nullptr);
      QTest::keyClick(w, Qt::Key_Tab);
      QApplication::processEvents();
    }
  }
  xbase::Table& day(std::uint32_t n) {
    xbase::Table& t = station->areas.at(4);
    t.go(n);
    return t;
  }
  xbase::Table& buffer() {
    xbase::Table& b = station->areas.at(18);
    b.go(1);
    return b;
  }
  QWidget console_window;
  keld::records::sujung* form = nullptr;
  QPointer<keld::records::vema_song> editor;
};

// Keeps what the editor asked for; the form opens nothing.
struct KeptPickers : keld::Pickers {
  std::vector<keld::PickerKind> opened;
  std::string open(keld::PickerKind kind) override {
    opened.push_back(kind);
    return {};
  }
};

TEST_F(VemaSongForm, CorrectionFromF4WritesBackAndReturns) {
  keld::records::vema_song* editor = nullptr;
  keld::records::SujungHooks hooks;
  // Captures the local pointer by reference, so the key press below fills it in and the test can
  // drive the editor the form opened.
  hooks.open_editor = [&](QWidget* owner) {
    editor = new keld::records::vema_song(*station, owner, nullptr, nullptr, {});
    editor->show();
  };
  auto* form = new keld::records::sujung(*station, &console_window, nullptr, nullptr, hooks);
  form->show();
  form->Grid1->setFocus();
  form->Grid1->setCurrentIndex(form->model->index(1, 0));
  QTest::keyClick(form->Grid1, Qt::Key_F4);
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(form->isEnabled());
  // Already marked here, before anything is typed or printed.
  EXPECT_EQ(day_pair(2), (Pair{3, "수정"}));
  EXPECT_EQ(editor->boxes[26]->text(), "2");
  EXPECT_TRUE(editor->boxes[26]->isReadOnly());  // the ticket number stays
  type(editor->boxes[10], "5.50");
  editor->print_button->click();
  // Runs queued events before checking that the form is enabled again.
  QApplication::processEvents();
  EXPECT_EQ(row(1).ch, "23.50");
  EXPECT_EQ(row(1).nuge, 4);
  EXPECT_TRUE(form->isEnabled());
  EXPECT_EQ(station->state.issue_modes.수정발행, 0);
  EXPECT_EQ(form->model->data(form->model->index(1, 8), Qt::DisplayRole).toString(), "5.50");
  form->close_form();
}

TEST_F(VemaSongForm, AdHocLooksUpAndStaysOpen) {
  // Set before the editor is built; Esc must clear it again at the end.
  station->state.issue_modes.임의발행 = 1;
  auto* editor = new keld::records::vema_song(*station, &console_window, nullptr, nullptr, {});
  editor->show();
  EXPECT_FALSE(console_window.isEnabled());
  // Five digits go in, and leaving the box completes them to a full code and fills the name beside
  // it.
  type(editor->boxes[2], "10000");
  EXPECT_EQ(editor->boxes[2]->text(), "100001");
  EXPECT_EQ(editor->boxes[3]->text(), "(주)대한건설");
  type(editor->boxes[19], "7");
  EXPECT_EQ(editor->boxes[19]->text(), "1");
  EXPECT_EQ(editor->kind->text(), "타사송장");
  // Taken after the lookups, so the comparison covers the print alone. SONG3_PRT is dropped from
  // both sides because it may differ; the other files must stay the same.
  const auto before = files();
  editor->print_button->click();
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(printer.printed.size(), 1u);
  auto after = files();
  after.erase(station->resolve_table("SODBF\\SONG3_PRT"));
  auto was = before;
  was.erase(station->resolve_table("SODBF\\SONG3_PRT"));
  EXPECT_EQ(after, was);
  QTest::keyClick(editor->boxes[2], Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(console_window.isEnabled());
  EXPECT_EQ(station->state.issue_modes.임의발행, 0);
}

TEST_F(VemaSongForm, LayoutMaintenanceInTextModeOpensNothing) {
  station->state.issue_modes.임의발행 = 1;
  station->state.print_settings.prt_use = "DOS";
  auto* editor = new keld::records::vema_song(*station, &console_window, nullptr, nullptr, {});
  editor->show();
  editor->layout_maintenance();
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_EQ(dialogs.shown[0],
            "송장 내용 수정|송장 인쇄 내용을 수정하는 화면입니다.\n임의로 하지읺으시길 바람니다.");
  EXPECT_TRUE(status.text8_.contains("DOS"));
  // Declined: not a word in the message line.
  status.text8_.clear();
  // The line was cleared first, so text left by the accepted call cannot hide a new message.
  dialogs.answer = false;
  editor->layout_maintenance();
  EXPECT_TRUE(status.text8_.isEmpty());
  editor->close_editor();
}

TEST_F(VemaSongForm, BlankTicketKindIsOurOwnFormOnCorrectionAndReissue) {
  day(2).replace("PRT", "");
  actions().refill_copy();
  correct(2);
  EXPECT_EQ(editor->kind->text(), "자사송장");
  // Through the kind box and on without a change: still our own.
  editor->boxes[19]->setFocus();
  tab(1);
  EXPECT_EQ(editor->kind->text(), "자사송장");
  editor->print_button->setFocus();
  QTest::keyClick(editor->print_button, Qt::Key_Return);  // Enter presses the button
  QApplication::processEvents();
  EXPECT_EQ(day(2).integer("PRT"), 0);
  ASSERT_EQ(printer.printed.size(), 1u);
  EXPECT_EQ(printer.printed[0].substr(0, 19), "layout print\\SONG30");
  // The re-issue of the same ticket prints on the same form.
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
  ASSERT_EQ(printer.printed.size(), 2u);
  EXPECT_EQ(printer.printed[1].substr(0, 19), "layout print\\SONG30");
  form->close_form();
}

TEST_F(VemaSongForm, TextTicketsOfTheInstallationServeEveryReprint) {
  printer.text = true;  // [print] text_tickets=true, nothing in PRT_INI
  station->state.print_settings.송장인쇄 = 1;
  correct(3);
  editor->print_button->click();
  QApplication::processEvents();
  ASSERT_EQ(printer.printed.size(), 1u);
  EXPECT_EQ(printer.printed[0], "text");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
  ASSERT_EQ(printer.printed.size(), 2u);
  EXPECT_EQ(printer.printed[1], "text");
  // The range re-print of the schedule-row window.
  EXPECT_EQ(actions().reissue(4, false, true), keld::records::ActionResult::Done);
  ASSERT_EQ(printer.printed.size(), 3u);
  EXPECT_EQ(printer.printed[2], "text");
  form->close_form();
}

TEST_F(VemaSongForm, AReissueThatDidNotPrintIsNotMarked) {
  printer.fails = "프린터가 없습니다";
  correct(2);
  editor->close_editor();
  QApplication::processEvents();
  dialogs.shown.clear();
  form->Grid1->setCurrentIndex(form->model->index(3, 0));
  QTest::keyClick(form->Grid1, Qt::Key_F3);
  ASSERT_GE(dialogs.shown.size(), 2);  // the question, then the error dialog
  EXPECT_TRUE(dialogs.shown[1].startsWith("에러 발생|")) << dialogs.shown[1].toStdString();
  EXPECT_EQ(day_pair(4), (Pair{0, ""}));
  EXPECT_EQ(copy_pair(4), (Pair{0, ""}));
  EXPECT_EQ(form->model->data(form->model->index(3, 21), Qt::DisplayRole).toString(), "");
  // A correction's mark stays until its editor prints; a re-issue of it that did not print
  // leaves it "수정".
  form->Grid1->setCurrentIndex(form->model->index(1, 0));
  QTest::keyClick(form->Grid1, Qt::Key_F3);
  EXPECT_EQ(day_pair(2), (Pair{3, "수정"}));
  form->close_form();
}

TEST_F(VemaSongForm, TabThroughACorrectionOpensNoPickerAndEntersTheDate) {
  KeptPickers pickers;
  correct(3, &pickers);
  EXPECT_EQ(editor->title->text(), "임 의 발 행");
  // A corrected ticket has no aggregate or cement code and its mortar ratio is empty.
  EXPECT_EQ(editor->boxes[12]->text(), "");
  const std::uint32_t cono = std::uint32_t(day(3).integer("CONO"));
  int dates = 0;
  for (int i = 0; i < 40; ++i) {
    tab(1);
    QApplication::processEvents();
    if (QApplication::focusWidget() == editor->boxes[17]) {
      ++dates;
      EXPECT_EQ(editor->title->text(), "수정발행");
    }
    EXPECT_NE(QApplication::focusWidget(), editor->boxes[26]);  // the number stays
  }
  EXPECT_GE(dates, 1);
  EXPECT_TRUE(pickers.opened.empty()) << pickers.opened.size();
  EXPECT_EQ(day(3).integer("CONO"), cono);
  editor->close_editor();
  form->close_form();
}

TEST_F(VemaSongForm, ACodeThePickerPutsIntoABoxStaysThere) {
  KeptPickers pickers;
  correct(3, &pickers);
  // The aggregate and cement pickers write only the names into the buffer, the codes into the
  // boxes (as their protocol does), then the clerk goes on to another box.
  editor->set_box(12, "2");
  editor->set_box(13, xbase::cp949("쇄석"));
  editor->set_box(22, "1");
  type(editor->boxes[9], "3");
  EXPECT_EQ(editor->boxes[12]->text(), "2");
  EXPECT_EQ(editor->boxes[22]->text(), "1");
  EXPECT_EQ(buffer().trimmed("GNO"), "2");
  EXPECT_EQ(buffer().trimmed("SNO"), "1");
  editor->close_editor();
  form->close_form();
}

TEST_F(VemaSongForm, DateIsWrittenBackAndABadDateIsRefusedInKorean) {
  correct(2);
  EXPECT_TRUE(editor->boxes[26]->isReadOnly());
  EXPECT_FALSE(editor->boxes[17]->isReadOnly());
  dialogs.shown.clear();
  type(editor->boxes[17], "2026.13.40");
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_TRUE(dialogs.shown[0].startsWith("일자 확인|")) << dialogs.shown[0].toStdString();
  EXPECT_EQ(buffer().date("DATE").text(), day(2).date("DATE").text());
  type(editor->boxes[17], "2026.12.25");
  editor->print_button->click();
  QApplication::processEvents();
  EXPECT_EQ(day(2).date("DATE").text(), "2026.12.25");
  EXPECT_EQ(day(2).integer("CONO"), 2);
  form->close_form();
}

TEST_F(VemaSongForm, FormHasTheKeysOnItsTicketAfterTheEditorCloses) {
  for (bool printed : {false, true}) {
    SCOPED_TRACE(printed);
    correct(3);
    // A picker opened meanwhile moved the shared current-row number to its master's row.
    station->state.grid_cursors.NOW_RECNO = 1;
    if (printed) {
      editor->print_button->click();
    } else {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    QApplication::processEvents();
    EXPECT_TRUE(editor.isNull() || !editor->isVisible());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), form->Grid1);
    EXPECT_EQ(form->Grid1->currentIndex().row(), 2);
    EXPECT_EQ(form->model->recno_at(form->Grid1->currentIndex().row()), 3u);
    // The next key acts on the same ticket.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_EQ(day_pair(3), (Pair{6, "탕수"}));
    form->close_form();
    QApplication::processEvents();
    editor = nullptr;
  }
}

TEST_F(VemaSongForm, FormHasTheKeysAfterTheWaterRegisterCloses) {
  keld::records::SujungHooks hooks;
  QPointer<keld::records::o_keld> reg;
  hooks.open_register = [&](QWidget* owner) {
    reg = keld::records::o_keld::open(*station, owner, nullptr);
  };
  form = new keld::records::sujung(*station, &console_window, nullptr, nullptr, hooks);
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  form->Grid1->setCurrentIndex(form->model->index(2, 0));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_M);
  ASSERT_FALSE(reg.isNull());
  ASSERT_TRUE(QTest::qWaitForWindowActive(reg));
  reg->hide_button->click();
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the register goes
  EXPECT_TRUE(reg.isNull());
  EXPECT_EQ(QApplication::focusWidget(), form->Grid1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
  EXPECT_EQ(day_pair(3), (Pair{6, "탕수"}));
  form->close_form();
}

TEST_F(VemaSongForm, AdHocPrintShowsOnlyItsOwnTruckAndNoMark) {
  // The buffer holds the last correction, a truck with a registration.
  buffer().replace(xbase::Assignments{{"CNO1", xbase::cp949("서울12가3456")},
                                      {"CHEK", 3},
                                      {"CHEK_CONT", xbase::cp949("수정")}});
  station->state.issue_modes.임의발행 = 1;
  editor = new keld::records::vema_song(*station, &console_window, nullptr, nullptr, {});
  editor->show();
  type(editor->boxes[7], "9876");  // not in the masters: kept, no driver
  EXPECT_EQ(editor->boxes[7]->text(), "9876");
  editor->print_button->click();
  EXPECT_EQ(buffer().trimmed("CNO1"), "");
  EXPECT_EQ(buffer().integer("CHEK"), 0);
  EXPECT_EQ(buffer().trimmed("CHEK_CONT"), "");
  editor->close_editor();
}

TEST_F(VemaSongForm, EscClosesThePickerOfTheCorrection) {
  keld::records::MasterPickers pickers(*station, nullptr);
  correct(3, &pickers, &pickers.requesters());
  type(editor->boxes[12], "7");  // no such aggregate: the picker opens
  QApplication::processEvents();
  keld::records::MasterDialog* gol = pickers.open_form(keld::records::MasterKind::Aggregate);
  ASSERT_NE(gol, nullptr);
  ASSERT_TRUE(gol->isVisible());
  QTest::keyClick(gol->Grid1, Qt::Key_Escape);
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(pickers.open_form(keld::records::MasterKind::Aggregate), nullptr);
  EXPECT_EQ(buffer().trimmed("GNO"), "7");  // the typed code stays
  EXPECT_TRUE(editor->isEnabled());
  editor->close_editor();
  form->close_form();
  // The closed windows go before the pickers they are registered with.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
