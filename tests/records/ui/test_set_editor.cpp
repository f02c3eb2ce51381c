// The mix-design set editor window: what is typed is written, Ctrl+Y appends, and it reopens as
// it was left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>

#include "records/mdesign_fixture.h"
#include "records/mdesign_sets.h"
#include "records/ui/mdesign_editor.h"

namespace {

using keldtest::MdesignSets;
using xbase::Table;

int argc_ = 1;
char arg0_[] = "test_records_ui";
char* argv_[] = {arg0_, nullptr};

class SetEditor : public MdesignSets {
 protected:
  SetEditor() {
    if (!QApplication::instance()) new QApplication(argc_, argv_);
  }
};

TEST_F(SetEditor, TypedCellsAreWrittenAndCtrlYAppends) {
  auto browse = keld::records::make_set_editor(*station, 1, true);
  EXPECT_EQ(browse->windowTitle().toStdString(), keld::records::set_editor_title(1));
  EXPECT_EQ(browse->windowTitle(),
            " >   1 번 배합재료량 직접입력   [ F1=규격/코드,종료=ESC키,추가=CTRL+Y ]  < ");
  QAbstractItemModel* m = browse->view->model();
  ASSERT_EQ(m->columnCount(), 25);
  EXPECT_EQ(m->headerData(6, Qt::Horizontal, Qt::DisplayRole).toString(), " G1 ");
  ASSERT_EQ(m->rowCount(), 6);
  EXPECT_EQ(m->data(m->index(0, 0), Qt::DisplayRole).toString(), "1001");

  EXPECT_TRUE(m->setData(m->index(0, 6), "955", Qt::EditRole));
  EXPECT_FALSE(m->setData(m->index(0, 6), "abc", Qt::EditRole));  // a number field
  EXPECT_TRUE(m->setData(m->index(0, 1), "40", Qt::EditRole));
  Table s = set(1);
  s.go(1);
  EXPECT_EQ(s.integer("GRAVEL"), 955);
  EXPECT_EQ(s.trimmed("GMAX"), "40");
  EXPECT_EQ(m->data(m->index(0, 6), Qt::DisplayRole).toString(), "955");

  browse->append_row();
  EXPECT_EQ(m->rowCount(), 7);
  EXPECT_EQ(s.reccount(), 7u);
  browse->reject();
  keld::records::close_set_editing(*station);
  EXPECT_EQ(s.reccount(), 7u);
}

// The plant's editor shows the menu bar while it is open, and its menus act on the set; the
// office's editor has none.
TEST_F(SetEditor, ThePlantsEditorHasTheMenuBarTheOfficesNone) {
  {
    auto office = keld::records::make_set_editor(*station, 2, false);
    office->show();
    EXPECT_EQ(office->findChild<QMenuBar*>(), nullptr);
    office->reject();
  }
  keld::records::close_set_editing(*station);

  auto browse = keld::records::make_set_editor(*station, 1, true);
  browse->show();
  ASSERT_NE(browse->menu_bar, nullptr);
  EXPECT_TRUE(browse->menu_bar->isVisible());
  QStringList menus;
  for (QAction* a : browse->menu_bar->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"편집(&E)", "표(&A)"}));
  auto action = [&](const char* menu, int i) {
    return browse->findChild<QMenu*>(menu)->actions().at(i);
  };

  // 표: a new row.
  QAbstractItemModel* m = browse->view->model();
  const int rows = m->rowCount();
  action("MenuTable", 0)->trigger();
  EXPECT_EQ(m->rowCount(), rows + 1);
  EXPECT_EQ(set(1).reccount(), std::uint32_t(rows + 1));

  // 편집: a cell copied into another row's cell, a text the number field refuses left out, a cut
  // empties the cell.
  // The rows are in code order: the new, blank row comes first.
  const std::uint32_t added = std::uint32_t(rows + 1);
  browse->view->setCurrentIndex(m->index(browse->model->row_of(1), 0));
  action("MenuEdit", 1)->trigger();  // copy 1001
  EXPECT_EQ(QApplication::clipboard()->text(), "1001");
  browse->view->setCurrentIndex(m->index(browse->model->row_of(added), 0));
  action("MenuEdit", 2)->trigger();  // paste
  Table s = set(1);
  s.go(added);
  EXPECT_EQ(s.integer("CODE"), 1001);
  QApplication::clipboard()->setText("abc\nmore");
  browse->view->setCurrentIndex(m->index(browse->model->row_of(added), 0));
  action("MenuEdit", 2)->trigger();
  s.go(added);
  EXPECT_EQ(s.integer("CODE"), 1001);
  browse->view->setCurrentIndex(m->index(browse->model->row_of(added), 0));
  action("MenuEdit", 0)->trigger();  // cut
  s.go(added);
  EXPECT_EQ(s.integer("CODE"), 0);
  EXPECT_EQ(QApplication::clipboard()->text(), "1001");

  action("MenuTable", 1)->trigger();  // close
  EXPECT_FALSE(browse->isVisible());
}

TEST_F(SetEditor, ReopensWithTheLayoutItWasLeftWith) {
  {
    auto browse = keld::records::make_set_editor(*station, 2, true);
    browse->resize(640, 333);
    browse->view->setColumnWidth(0, 91);
    browse->show();
    browse->reject();
  }
  keld::records::close_set_editing(*station);
  auto again = keld::records::make_set_editor(*station, 3, true);
  EXPECT_EQ(again->size(), QSize(640, 333));
  EXPECT_EQ(again->view->columnWidth(0), 91);
}

}  // namespace
