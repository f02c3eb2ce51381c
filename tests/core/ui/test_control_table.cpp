// The control tables: each kind makes the control its forms rely on (what Enter does, whether the
// focus enters, whether the clerk can type), under the row's parent, kept in the row's slot, and
// a click reaches its handler only while the form lives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "core/ui/control_table.h"

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "test_core_ui";
  static char* argv[] = {name, nullptr};
  static QApplication* a = QApplication::instance()
                               ? static_cast<QApplication*>(QApplication::instance())
                               : new QApplication(argc, argv);
  return *a;
}

TEST(ControlTable, KindsPlacesSlotsAndClicks) {
  app();
  QWidget host;
  auto form = std::make_unique<QWidget>(&host);
  QPushButton *enter = nullptr, *space = nullptr;
  QLineEdit *box = nullptr, *shown = nullptr, *caption = nullptr, *read_only = nullptr;
  QLabel* middle = nullptr;
  QComboBox* combo = nullptr;
  int clicks = 0;
  using K = keld::ControlKind;
  keld::build_controls(form.get(),
                       {
                           {"Enter", K::Button, 1, 2, 30, 20, "가", &enter, [&] { ++clicks; }},
                           {"Space", K::SpaceButton, 40, 2, 30, 20, "나", &space},
                           {"Box", K::Box, 1, 30, 50, 24, "3", &box},
                           {"Shown", K::Shown, 60, 30, 50, 24, {}, &shown},
                           {"Caption", K::Caption, 120, 30, 50, 24, "다", &caption},
                           {"ReadOnly", K::ReadOnly, 180, 30, 50, 24, {}, &read_only},
                           {"", K::MiddleLabel, 1, 60, 50, 20, "라", &middle, {}, "설명"},
                           {"Combo", K::Combo, 60, 60, 50, 24, {}, &combo, {}, {}, &host},
                       });
  ASSERT_TRUE(enter && space && box && shown && caption && read_only && middle && combo);
  EXPECT_EQ(enter->objectName(), "Enter");
  EXPECT_EQ(enter->geometry(), QRect(1, 2, 30, 20));
  EXPECT_EQ(enter->text(), QString::fromUtf8("가"));
  EXPECT_TRUE(enter->autoDefault());
  EXPECT_FALSE(space->autoDefault());
  EXPECT_TRUE(box->isEnabled());
  EXPECT_FALSE(box->isReadOnly());
  EXPECT_EQ(box->text(), "3");
  EXPECT_FALSE(shown->isEnabled());
  EXPECT_FALSE(caption->isEnabled());
  EXPECT_EQ(caption->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_TRUE(read_only->isEnabled());
  EXPECT_TRUE(read_only->isReadOnly());
  EXPECT_EQ(read_only->focusPolicy(), Qt::NoFocus);
  // A caption nobody looks up stays unnamed.
  EXPECT_TRUE(middle->objectName().isEmpty());
  EXPECT_EQ(middle->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_EQ(middle->toolTip(), QString::fromUtf8("설명"));
  EXPECT_EQ(combo->parentWidget(), &host);
  EXPECT_EQ(enter->parentWidget(), form.get());
  // The rows are made in the table's order, which is the order Tab visits them.
  EXPECT_EQ(enter->nextInFocusChain(), space);

  enter->click();
  EXPECT_EQ(clicks, 1);
  // A control placed outside the form outlives it; its click no longer reaches the form's code.
  QComboBox* kept = combo;
  keld::build_controls(form.get(), {{"Outside", K::Button, 0, 0, 10, 10, "x", {},
                                     [&] { ++clicks; }, {}, &host}});
  auto* outside = host.findChild<QPushButton*>("Outside");
  ASSERT_NE(outside, nullptr);
  form.reset();
  outside->click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(kept->parentWidget(), &host);
}

}  // namespace
