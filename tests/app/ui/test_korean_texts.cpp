// The toolkit's own texts come in Korean: the buttons of the station's message boxes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTranslator>

#include "app/ui/korean_texts.h"

namespace {

// Installs the translator on the application object, then builds a message box with three standard
// buttons and checks that each caption differs from the English one and contains Hangul.
int argc_ = 1;
char arg0_[] = "test_app_ui";
char* argv_[] = {arg0_, nullptr};

TEST(KoreanTexts, MessageBoxButtonsAreKorean) {
  if (!QApplication::instance()) new QApplication(argc_, argv_);
  auto* app = QCoreApplication::instance();
  QTranslator* t = keld::install_korean_texts(*app);
  ASSERT_NE(t, nullptr) << "qtbase_ko.qm (qt6-translations-l10n) is not installed";
  // Built after the install, because Qt looks the button texts up while it creates the buttons.
  QMessageBox box(QMessageBox::Question, "아니오 예", "송장을 인쇄 합니까?",
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
  struct Case {
    QMessageBox::StandardButton button;
    const char* english;
  } cases[] = {{QMessageBox::Yes, "&Yes"}, {QMessageBox::No, "&No"}, {QMessageBox::Ok, "OK"}};
  for (const Case& c : cases) {
    const QString text = box.button(c.button)->text();
    EXPECT_NE(text, QString(c.english));
    bool hangul = false;
    // AC00 to D7A3 is Unicode's range of composed Hangul syllables; one is enough, so "예(&Y)"
    // would pass.
    for (QChar ch : text) hangul = hangul || (ch.unicode() >= 0xAC00 && ch.unicode() <= 0xD7A3);
    EXPECT_TRUE(hangul) << text.toStdString();
  }
  QCoreApplication::removeTranslator(t);
  delete t;
}

}  // namespace
