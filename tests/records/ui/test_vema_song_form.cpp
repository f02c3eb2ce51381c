// The ticket editor in a window: a correction from the ticket management form's F4, typed boxes,
// the print and the owner enabled again; an ad-hoc ticket from the console.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "records/ui/sujung_form.h"
#include "records/ui/vema_song_form.h"
#include "records/ticket_day_fixture.h"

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
  // Setting the text from code does not count as finishing an edit, so a FocusOut is sent straight
  // to the box. sendEvent returns after the box has handled it, so results can be checked at once.
  void type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->setText(text);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(box, &out);
  }
  QWidget console_window;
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

}  // namespace
