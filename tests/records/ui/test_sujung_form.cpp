// The ticket management form driven by keys in an offscreen window: its orders, its keys reaching
// the dispatcher from the first column, and its snapshot of the day.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include "core/picker_interface.h"
#include "records/ticket_day_fixture.h"
#include "records/ui/sujung_form.h"

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication* a = QApplication::instance()
                               ? static_cast<QApplication*>(QApplication::instance())
                               : new QApplication(argc, argv);
  return *a;
}

struct AppFirst {
  AppFirst() { app(); }
};

class SujungForm : public AppFirst, public keldtest::TicketDay {
 protected:
  keld::records::sujung* open_form() {
    auto* f = new keld::records::sujung(*station, &console_window, nullptr, nullptr, {});
    f->show();
    return f;
  }
  QWidget console_window;
};

TEST_F(SujungForm, UnitOrderListsEachDigitByTicketNumber) {
  // Four tickets of the copy with BNO {2, 1, 1, 3} and CONO {9, 10, 2, 1}.
  xbase::Table& copy = station->areas.at(13);
  const struct {
    const char* bno;
    int cono;
  } rows[] = {{"2", 9}, {"1", 10}, {"1", 2}, {"3", 1}};
  for (int i = 0; i < 4; ++i) {
    copy.go(std::uint32_t(i + 1));
    copy.replace(xbase::Assignments{{"BNO", rows[i].bno}, {"CONO", rows[i].cono}});
  }
  copy.go(5);
  copy.replace(xbase::Assignments{{"BNO", "4"}, {"CONO", 3}});
  const auto order = keld::records::sujung_order(copy, 14);
  std::vector<std::pair<std::string, long long>> got;
  for (auto r : order) {
    copy.go(r);
    got.emplace_back(copy.trimmed("BNO"), copy.integer("CONO"));
  }
  const std::vector<std::pair<std::string, long long>> want = {
      {"1", 2}, {"1", 10}, {"2", 9}, {"3", 1}, {"4", 3}};
  EXPECT_EQ(got, want);
}

TEST_F(SujungForm, KeysActOnTheRowShownAndTheSnapshotStays) {
  auto* f = open_form();
  EXPECT_FALSE(console_window.isEnabled());
  EXPECT_TRUE(station->state.unit_state.bInSong1);
  EXPECT_EQ(station->state.issue_modes.수정발행, 1);
  ASSERT_EQ(f->model->rowCount(), 5);
  // Opens on the last ticket.
  EXPECT_EQ(station->state.grid_cursors.NOW_RECNO, 5u);

  // A ticket issued while the form is open is not listed.
  ASSERT_EQ(issue(3, "0201"), keld::plantlink::IssueOutcome::Issued);
  f->model->reload();
  EXPECT_EQ(f->model->rowCount(), 5);

  // Up to ticket 4, then Del from a cell of another column: the focus goes back to the first.
  f->Grid1->setFocus();
  QTest::keyClick(f->Grid1, Qt::Key_Up);
  f->Grid1->setCurrentIndex(f->model->index(3, 5));
  QApplication::processEvents();
  EXPECT_EQ(f->Grid1->currentIndex().column(), 0);
  QTest::keyClick(f->Grid1, Qt::Key_Delete);
  EXPECT_EQ(day_pair(4), (Pair{1, "삭제"}));
  EXPECT_EQ(day_pair(6), (Pair{0, ""}));
  EXPECT_EQ(row(1).ch, "18.00");
  EXPECT_EQ(console.recounts, 1);
  EXPECT_EQ(f->model->data(f->model->index(3, 21), Qt::DisplayRole).toString(), "삭제");

  // F5 on the same row: refused, it is deleted.
  dialogs.shown.clear();
  QTest::keyClick(f->Grid1, Qt::Key_F5);
  ASSERT_EQ(dialogs.shown.size(), 2);
  EXPECT_EQ(dialogs.shown[1].section('|', 1), QString::fromUtf8(keld::records::kDeadTicket));

  // Esc closes: the console back, the modes cleared, the schedule on the ticket's order.
  QTest::keyClick(f->Grid1, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(console_window.isEnabled());
  EXPECT_FALSE(station->state.unit_state.bInSong1);
  EXPECT_EQ(station->state.issue_modes.수정발행, 0);
  EXPECT_EQ(station->areas.at(10).integer("CODE"), 1);
  EXPECT_EQ(console.recounts, 2);
}

TEST_F(SujungForm, SortHeadersAndWidthDump) {
  auto* f = open_form();
  // "차번" (column 12) goes to the first row of truck order; "출하량" has no sort.
  f->Grid1->horizontalHeader()->sectionClicked(11);
  EXPECT_EQ(f->model->sort_column(), 11);
  EXPECT_EQ(station->state.grid_cursors.NOW_RECNO, 1u);
  f->Grid1->horizontalHeader()->sectionClicked(8);
  EXPECT_EQ(f->model->sort_column(), 11);
  QTest::keyClick(f->Grid1, Qt::Key_P, Qt::ControlModifier);
  std::ifstream in(station->resolve("REPORT1.DOC"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.size(), 21u * 10u);
  EXPECT_EQ(text.substr(0, 10),
            " 1 : " + xbase::padl(std::to_string(f->Grid1->columnWidth(0)), 4) + "\r");
  EXPECT_EQ(text.substr(20, 10), " 3 :    1\r");  // the hidden customer code
  f->close_form();
}

// The picker cells open their master in the correction mode, for the ticket of the row.
struct KeptPickers : keld::Pickers {
  std::vector<keld::PickerKind> opened;
  std::string open(keld::PickerKind kind) override {
    opened.push_back(kind);
    return {};
  }
};

TEST_F(SujungForm, PickerCellsOpenTheirMasters) {
  KeptPickers pickers;
  auto* f = new keld::records::sujung(*station, &console_window, &pickers, nullptr, {});
  f->show();
  struct Case {
    int column;
    keld::PickerKind kind;
    const char* look;  // LOOK_CODE for ticket 3
  } cases[] = {{2, keld::PickerKind::Customer, "100001"}, {4, keld::PickerKind::Site, "0001"},
               {7, keld::PickerKind::Truck, "0103"},      {13, keld::PickerKind::Cement, ""},
               {14, keld::PickerKind::Mix, "1001"},       {16, keld::PickerKind::Mix, "1001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    station->state.issue_modes.임의발행 = 1;
    pickers.opened.clear();
    f->Grid1->doubleClicked(f->model->index(2, c.column));
    ASSERT_EQ(pickers.opened.size(), 1u);
    EXPECT_EQ(pickers.opened[0], c.kind);
    EXPECT_EQ(station->state.issue_modes.수정발행, 1);
    EXPECT_EQ(station->state.issue_modes.임의발행, 0);
    EXPECT_EQ(station->state.picker_protocol.SO_POS, 3u);
    EXPECT_EQ(station->state.picker_protocol.LOOK_CODE, c.look);
    EXPECT_EQ(station->state.picker_protocol.FORM_chk, "sujung");
  }
  // Another cell opens nothing.
  pickers.opened.clear();
  f->Grid1->doubleClicked(f->model->index(2, 5));
  EXPECT_TRUE(pickers.opened.empty());
  f->close_form();
}

}  // namespace
