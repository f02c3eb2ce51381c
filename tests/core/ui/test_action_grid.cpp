// A grid whose keys and mouse actions are a table: the first entry that fits decides, a key needs
// its modifiers but ignores others held with it, an action can hand the key on to the view, an
// open cell editor keeps the keys it takes (an action of the same key does not run) and leaves the
// others to the table, and the mouse puts the cursor where it acts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <memory>
#include <string>

#include "core/ui/action_grid.h"

namespace {

using keld::ColumnSet;
using keld::GridAction;
using keld::GridHit;
using keld::GridTrigger;
using keld::GridWhen;
namespace gk = keld::grid_key;

QApplication& app() {
  static int argc = 1;
  static char name[] = "test_core_ui";
  static char* argv[] = {name, nullptr};
  static QApplication* a = QApplication::instance()
                               ? static_cast<QApplication*>(QApplication::instance())
                               : new QApplication(argc, argv);
  return *a;
}

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Three rows of four columns; only column 2 takes typing. Column 0 is the number, column 1 an
// action cell (the "mix": Enter, click and double click act), column 3 the "mix code" whose events
// carry its text.
struct Bench {
  Bench() {
    app();
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) {
        auto* item = new QStandardItem(QString("r%1c%2").arg(r).arg(c));
        if (c != 2) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        model.setItem(r, c, item);
      }
    }
    view = std::make_unique<keld::ActionGridView>(0, nullptr);
    view->setModel(&model);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    const auto note = [this](const char* what, bool taken) {
      return [this, what, taken](const GridHit& hit) {
        log += std::string(log.empty() ? "" : " ") + what + "@" + std::to_string(hit.column);
        return taken;
      };
    };
    std::vector<GridAction> table{
        {GridTrigger::Key, {gk::kDel}, {0}, GridWhen::NotEditing, note("del", true)},
        {GridTrigger::Key, {gk::kCtrlP}, {0}, GridWhen::NotEditing, note("widths", true)},
        {GridTrigger::Key,
         {gk::kDel, gk::kF5},
         ColumnSet::all(),
         GridWhen::Always,
         note("f5", true)},
        // Handed on: the view's own Esc and F2 follow.
        {GridTrigger::Key,
         {gk::kEsc, gk::kF2},
         ColumnSet::all(),
         GridWhen::Always,
         note("passed", false)},
        {GridTrigger::BlankDoubleClick, {}, {}, GridWhen::Always, note("blank", true)},
        {GridTrigger::BlankRightClick, {}, {}, GridWhen::Always, note("blank right", true)},
    };
    const keld::ScheduleColumns columns{{1, 3}, {1, 3}, 3, 1};
    for (GridAction& a : keld::schedule_cell_actions(
             *view, columns, [this](int column, keld::CellAct act, const std::string&typed) {
               static const char* names[] = {"enter", "click", "double", "right"};
               log += std::string(log.empty() ? "" : " ") + names[int(act)] + "@" +
                      std::to_string(column) + (typed.empty() ? "" : "=" + typed);
             })) {
      table.push_back(std::move(a));
    }
    view->set_actions(std::move(table));
    view->resize(500, 200);
    view->show();
    view->activateWindow();
    settle();
  }
  QLineEdit* editor() {
    for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>()) {
      if (e->isVisible()) return e;
    }
    return nullptr;
  }
  QPoint at(int row, int column) { return view->visualRect(model.index(row, column)).center(); }
  std::string where() {
    const QModelIndex c = view->currentIndex();
    return std::to_string(c.row()) + "," + std::to_string(c.column());
  }

  QStandardItemModel model;
  std::unique_ptr<keld::ActionGridView> view;
  std::string log;
};

struct KeyCase {
  int column;
  bool editing;  // an editor open in column 2 (the key goes to it)
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  const char* log;     // what the table ran
  const char* editor;  // the editor's text after the key ("" when none is open)
};

TEST(ActionGrid, KeysGoToTheFirstEntryThatFitsAndAnEditorKeepsItsOwn) {
  const KeyCase cases[] = {
      {0, false, Qt::Key_Delete, Qt::NoModifier, "del@0", ""},
      {0, false, Qt::Key_Delete, Qt::ShiftModifier, "del@0", ""},  // other modifiers ignored
      {1, false, Qt::Key_Delete, Qt::NoModifier, "f5@1", ""},      // the next entry that fits
      {0, false, Qt::Key_P, Qt::ControlModifier, "widths@0", ""},
      {0, false, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, "widths@0", ""},
      {0, false, Qt::Key_P, Qt::NoModifier, "", ""},  // the modifier it needs is missing
      {1, false, Qt::Key_Return, Qt::NoModifier, "enter@1", ""},
      {1, false, Qt::Key_Enter, Qt::KeypadModifier, "enter@1", ""},  // Enter is Return's twin
      {3, false, Qt::Key_Return, Qt::NoModifier, "enter@3=r0c3", ""},
      {2, false, Qt::Key_Return, Qt::NoModifier, "", "r0c2"},      // into a typed cell: its editor
      {0, false, Qt::Key_Return, Qt::NoModifier, "", ""},          // nothing to type: nothing
      {2, false, Qt::Key_F2, Qt::NoModifier, "passed@2", "r0c2"},  // the view's F2 follows
      {2, false, Qt::Key_Escape, Qt::NoModifier, "passed@2", ""},
      // The editor takes Del (the text goes) before the table sees it; F5 it leaves to the table.
      {2, true, Qt::Key_Delete, Qt::NoModifier, "", ""},
      {2, true, Qt::Key_F5, Qt::NoModifier, "f5@2", "r0c2"},
      {2, true, Qt::Key_A, Qt::NoModifier, "", "a"},
      {2, true, Qt::Key_P, Qt::ControlModifier, "", "r0c2"},  // a NotEditing entry stays out
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << " key " << c.key << " mods "
                                    << int(c.mods) << (c.editing ? " editing" : ""));
    Bench b;
    b.view->setFocus();
    b.view->setCurrentIndex(b.model.index(0, c.column));
    if (c.editing) {
      b.view->edit(b.model.index(0, 2));
      settle();
      ASSERT_NE(b.editor(), nullptr);
      b.editor()->setFocus();
      b.editor()->selectAll();
    }
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : b.view.get();
    QTest::keyClick(to, c.key, c.mods);
    settle();
    EXPECT_EQ(b.log, c.log);
    QLineEdit* e = b.editor();
    EXPECT_EQ(e ? e->text().toStdString() : std::string(), c.editor);
  }
}

enum class Mouse { Click, Right, Double, BlankDouble, BlankRight };

struct MouseCase {
  Mouse mouse;
  int row, column;
  const char* log;
  const char* cursor;  // where the cursor stands after
  bool edits;          // the view's own double click opened an editor
};

TEST(ActionGrid, TheMousePutsTheCursorWhereItActs) {
  const MouseCase cases[] = {
      {Mouse::Click, 1, 1, "click@1", "1,1", false},  // after the view's own press
      {Mouse::Click, 1, 3, "", "1,3", false},
      {Mouse::Right, 2, 0, "right@0", "2,0", false},  // every cell, the cursor first
      {Mouse::Right, 2, 3, "right@3", "2,3", false},
      {Mouse::Double, 2, 3, "double@3=r2c3", "2,3", false},
      {Mouse::Double, 2, 1, "click@1 double@1", "2,1", false},  // the press is a click first
      {Mouse::Double, 1, 2, "", "1,2", true},                   // no action: the view's own edit
      {Mouse::BlankDouble, 0, 0, "blank@0", "0,0", false},
      {Mouse::BlankRight, 0, 0, "blank right@0", "0,0", false},
  };
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "mouse " << int(c.mouse) << " at " << c.row << "," << c.column);
    Bench b;
    b.view->setFocus();
    b.view->setCurrentIndex(b.model.index(0, 0));
    QWidget* vp = b.view->viewport();
    const QPoint blank(b.at(2, 0).x(), b.view->visualRect(b.model.index(2, 0)).bottom() + 30);
    switch (c.mouse) {
      case Mouse::Click:
        QTest::mouseClick(vp, Qt::LeftButton, {}, b.at(c.row, c.column));
        break;
      case Mouse::Right:
        QTest::mouseClick(vp, Qt::RightButton, {}, b.at(c.row, c.column));
        break;
      case Mouse::Double:  // as a hand makes it: a click, then the double click
        QTest::mouseClick(vp, Qt::LeftButton, {}, b.at(c.row, c.column));
        QTest::mouseDClick(vp, Qt::LeftButton, {}, b.at(c.row, c.column));
        break;
      case Mouse::BlankDouble:
        QTest::mouseDClick(vp, Qt::LeftButton, {}, blank);
        break;
      case Mouse::BlankRight:
        QTest::mouseClick(vp, Qt::RightButton, {}, blank);
        break;
    }
    settle();
    EXPECT_EQ(b.log, c.log);
    EXPECT_EQ(b.where(), c.cursor);
    EXPECT_EQ(b.editor() != nullptr, c.edits);
  }
}

}  // namespace
