// The grid model base: only the rows the view shows are read again, nothing while the view is
// busy with an editor, the re-reading pauses and resumes, and the grid hears of each re-read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <utility>
#include <vector>

#include "core/ui/reread_model.h"

namespace {

int argc_ = 1;
char arg0_[] = "test_core_ui";
char* argv_[] = {arg0_, nullptr};

// Notes which rows it was asked to read again.
class NotingModel : public keld::RereadModel {
 public:
  int rows = 100;
  std::vector<std::pair<int, int>> reread;
  int rowCount(const QModelIndex& = {}) const override { return rows; }
  int columnCount(const QModelIndex& = {}) const override { return 1; }
  QVariant data(const QModelIndex& i, int role) const override {
    return role == Qt::DisplayRole ? QVariant(i.row()) : QVariant();
  }

 protected:
  void reread_rows(int first, int last) override { reread.push_back({first, last}); }
};

// The application object comes before any widget of the fixture.
struct Gui {
  Gui() {
    if (!QApplication::instance()) new QApplication(argc_, argv_);
  }
};

class RereadModelTest : public ::testing::Test {
 protected:
  RereadModelTest() {
    view.setModel(&model);
    view.verticalHeader()->setDefaultSectionSize(20);
    view.resize(200, 230);
    view.show();
    model.watch(&view);
  }
  Gui gui;
  NotingModel model;
  QTableView view;
};

TEST_F(RereadModelTest, OnlyTheShownRowsAreReadAgain) {
  EXPECT_TRUE(model.rereading());
  EXPECT_LE(model.reread_timer()->interval(), 2000);
  ASSERT_TRUE(model.reread_shown());
  ASSERT_EQ(model.reread.size(), 1u);
  EXPECT_EQ(model.reread[0].first, 0);
  EXPECT_GE(model.reread[0].second, 5);
  EXPECT_LT(model.reread[0].second, 15) << "about ten of the hundred rows are shown";

  view.scrollTo(model.index(60, 0), QAbstractItemView::PositionAtTop);
  model.reread_shown();
  ASSERT_EQ(model.reread.size(), 2u);
  EXPECT_EQ(model.reread[1].first, 60);
  EXPECT_LT(model.reread[1].second, 75);

  // Fewer rows than the view holds: every row, and none at all when the table is empty (the
  // model still looks, so rows added elsewhere appear).
  model.rows = 3;
  view.reset();
  view.scrollToTop();
  model.reread_shown();
  EXPECT_EQ(model.reread.back(), (std::pair<int, int>{0, 2}));
  model.rows = 0;
  view.reset();
  model.reread_shown();
  EXPECT_EQ(model.reread.back(), (std::pair<int, int>{0, -1}));
}

TEST_F(RereadModelTest, ABusyViewWaitsAndTheGridHearsOfEachReread) {
  bool busy = true;
  int heard = 0;
  model.busy = [&] { return busy; };
  model.after_reread = [&] { ++heard; };
  EXPECT_FALSE(model.reread_shown());
  EXPECT_TRUE(model.reread.empty());
  EXPECT_EQ(heard, 0);
  busy = false;
  EXPECT_TRUE(model.reread_shown());
  EXPECT_EQ(model.reread.size(), 1u);
  EXPECT_EQ(heard, 1);

  model.pause_rereading();
  EXPECT_FALSE(model.rereading());
  model.resume_rereading();
  EXPECT_TRUE(model.rereading());
}

}  // namespace
