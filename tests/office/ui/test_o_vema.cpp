// The past-days review in an offscreen window: the opening collection, the range boxes, the
// ticket grid's sort and row copy, the quits that give the console back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <optional>

#include "common/report_fixture.h"
#include "common/station_fixture.h"
#include "core/areas.h"
#include "office/ui/o_vema_form.h"
#include "office/ui/office_gui.h"
#include "records/ui/master_form.h"
#include "reports/ui/rview.h"
#include "xbase/table.h"

namespace {

// Each widget needs the application to exist first, so the fixture goes through this before it
// builds one.
QApplication& gui() { return keldtest::office_gui(); }

// Each test gets a plant folder holding three days of tickets and schedules, a station pointed at
// it, and a bare widget standing in for the console. The forms are locals of the test bodies, so
// they are gone before the console and the station are.
class ReviewForm : public keldtest::StationTest {
 protected:
  ReviewForm() {
    gui();
    // The trailing backslash belongs to the value: the form puts the file name straight after it,
    // as in "sodbf\SO" plus the date in the first test.
    station->state.day_files.PATH_YEDBF = "yedbf\\";
    station->state.day_files.PATH_SODBF = "sodbf\\";
    // The quit tests expect this back at 0, so it has to start at something else.
    station->state.work = 1;
    for (int d = 1; d <= 3; ++d) {
      keldtest::write_fixture_tickets(plant, keldtest::fixture_day(d),
                                      keldtest::fixture_tickets(d));
      keldtest::write_fixture_schedule(plant, keldtest::fixture_day(d),
                                       keldtest::fixture_tickets(d));
    }
  }
  // Sends the focus-out event straight to the box, so no real focus or shown window is needed. The
  // box's handler has run by the time this returns, but a collection it starts may still be going;
  // call wait_collected() before reading the grids.
  static void leave(QLineEdit* box, const QString& text) {
    box->setText(text);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(box, &out);
  }
  // Collects 1 to 3 March 2024. The order matters: leaving a start box copies its text into the
  // end box, so the end day 3 must come after the start day 1, or the copy would turn it back into
  // 1.
  void set_range(keld::office::o_vema& f) {
    leave(f.Text24, "2024");
    leave(f.Text25, "3");
    leave(f.Text26, "1");
    leave(f.Text6, "3");
    f.wait_collected();
  }
  // Member initialisers run before the constructor body, so the comma expression calls gui() here
  // first; the call in the body would come too late for this QWidget.
  std::unique_ptr<QWidget> console_holder{(gui(), new QWidget)};
  // Must stay declared after console_holder, since members are initialised in order of
  // declaration.
  QWidget& console = *console_holder;
};

TEST_F(ReviewForm, OpensOnTodayThenCollectsTheRangeLeftInTheEndBoxes) {
  keld::office::o_vema f(*station, &console);
  EXPECT_FALSE(console.isEnabled());
  f.wait_collected();
  // The opening collection is for today, which has no schedule file in the plant folder, so the
  // message names the file by prefix and date.
  const std::string ymd = station->today().yymmdd();
  EXPECT_EQ(f.Text1->text().toStdString(), "sodbf\\SO" + ymd + ".DBF화일이 없습니다.");
  EXPECT_EQ(f.Text5->text(), "  0.0");
  EXPECT_EQ(f.Grid1->model()->rowCount(), 1);  // the blank row

  // A start box copies into its end box and collects nothing.
  leave(f.Text24, "2024");
  leave(f.Text25, "3");
  leave(f.Text26, "1");
  EXPECT_EQ(f.Text6->text(), "1");
  EXPECT_FALSE(f.collecting());
  EXPECT_EQ(f.Grid1->model()->rowCount(), 1);
  leave(f.Text6, "3");
  f.wait_collected();
  // Days 1 to 3: 2 + 2 + 1 tickets, the deleted and returned ones of day 2 and the row marked
  // deleted of day 3 left out; the schedule's five rows of 30 m3.
  EXPECT_EQ(f.Grid1->model()->rowCount(), 5);
  EXPECT_EQ(f.Grid3->model()->rowCount(), 6);
  // The total agrees with the row count: six schedule rows of 30 make 180.00.
  EXPECT_EQ(f.Text2->text().trimmed(), "180.00");
  EXPECT_EQ(f.Text1->text().trimmed(), "");
  EXPECT_EQ(f.Grid3->model()->headerData(2, Qt::Horizontal).toString(),
            QString::fromUtf8("거 래 처"));

  // Month 13 is refused while the box is being left, so there is nothing to wait for, and the five
  // rows of the last good range stay in the grid.
  leave(f.Text7, "13");
  EXPECT_EQ(f.Text1->text(), QString::fromUtf8("날짜를 확인하세요."));
  EXPECT_EQ(f.Grid1->model()->rowCount(), 5);
}

TEST_F(ReviewForm, SortCopyAndTheStateColours) {
  keld::office::o_vema f(*station, &console);
  set_range(f);
  auto* m = f.Grid1->model();
  // The header counts sections from 0 while sort_column() counts from 1, so section 10 here is the
  // column that sort_column(11) sorts.
  f.Grid1->horizontalHeader()->sectionClicked(10);  // "출하량"
  // The sort is ascending: the ticket with nothing shipped comes to the top, and the cursor goes
  // to that first row.
  EXPECT_EQ(m->data(m->index(0, 10)).toString().trimmed(), "0.00");
  EXPECT_EQ(m->headerData(10, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  EXPECT_EQ(f.Grid1->currentIndex().row(), 0);
  // Sorting by another column must not move the station off its record, so the position is taken
  // before and compared after.
  const std::uint32_t current = station->state.picker_protocol.SO_POS;
  f.sort_column(1);
  EXPECT_EQ(station->state.picker_protocol.SO_POS, current);
  // Only the header of the column sorted by is red; the previous one goes back to black.
  EXPECT_EQ(m->headerData(10, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
            QColor(Qt::black));

  // The copied row joins the five collected ones, and both the message and the model must say 6.
  f.copy_row();
  EXPECT_EQ(f.Text1->text(), QString::fromUtf8("총 6 건"));
  EXPECT_EQ(m->rowCount(), 6);

  // A schedule row with nothing shipped shows white text; a shipped-out one is green.
  auto* s = f.Grid3->model();
  // Remembers that at least one white row was met; without it the loop would also pass on a
  // schedule where each row had shipped something.
  bool white = false;
  for (int r = 0; r < s->rowCount(); ++r) {
    const QString ch = s->data(s->index(r, 10)).toString().trimmed();
    const QColor fg = s->data(s->index(r, 2), Qt::ForegroundRole).value<QColor>();
    // Compares two truth values, so it fails both when a row with nothing shipped is not white and
    // when a white row has shipped something.
    EXPECT_EQ(fg == QColor(Qt::white), ch == "0" || ch == "0.00") << r;
    white = white || fg == QColor(Qt::white);
  }
  EXPECT_TRUE(white);
  EXPECT_FALSE(s->flags(s->index(0, 2)) & Qt::ItemIsEditable);
}

TEST_F(ReviewForm, ALargeCopysNewOrderIsBuiltOnAWorkerAndTheGridWaitsForIt) {
  keld::office::o_vema f(*station, &console);
  set_range(f);
  f.sort_on_worker_rows = 0;  // every copy counts as large
  auto* m = f.Grid1->model();
  // Kept to show later that the 0.00 on top came from the sort and was not there already.
  const QString first_before = m->data(m->index(0, 10)).toString();
  f.sort_column(11);  // "출하량"
  ASSERT_TRUE(f.sorting());
  // Cells cannot be edited while the worker builds the order; the triggers come back once
  // wait_sorted() has finished the sort.
  EXPECT_EQ(f.Grid1->editTriggers(), QAbstractItemView::NoEditTriggers);
  f.copy_row();  // refused while the order is built: no question, no row
  EXPECT_TRUE(dialogs.shown.isEmpty());
  f.wait_sorted();
  EXPECT_NE(f.Grid1->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(m->rowCount(), 5);
  EXPECT_EQ(m->data(m->index(0, 10)).toString().trimmed(), "0.00");
  EXPECT_NE(first_before.trimmed(), "0.00");
  EXPECT_EQ(f.Grid1->currentIndex().row(), 0);
  EXPECT_EQ(m->headerData(10, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  EXPECT_EQ(station->state.grid_cursors.old_colm, 11);
  // Built once: clicking it again sorts at once.
  f.sort_column(1);
  f.sort_column(11);
  // The threshold is still 0, so a fresh build would have gone to the worker again. Not sorting
  // here means the order built the first time was reused.
  EXPECT_FALSE(f.sorting());
  EXPECT_EQ(station->state.grid_cursors.old_colm, 11);
}

TEST_F(ReviewForm, TheCellsThatOpenAFormOrCopyARowSayHow) {
  keld::office::o_vema f(*station, &console);
  set_range(f);
  struct Case {
    QTableView* grid;
    int column;
    const char* tip;  // "" for none of its own
  } cases[] = {
      {f.Grid3, 5, "우측 마우스를 클릭하면 골재관리 화면이 표시됩니다!!!"},
      {f.Grid3, 6, "우측 마우스를 클릭하면 시멘트관리 화면이 표시됩니다!!!"},
      {f.Grid3, 7, "우측 마우스를 클릭하면 배합관리 화면이 표시됩니다!!!"},
      {f.Grid3, 4, ""},
      {f.Grid3, 2, ""},
      {f.Grid1, 0, "추가 하려면 오른쪽 마우스를 클릭하세요"},
      {f.Grid1, 2, ""},
  };
  for (const Case& c : cases) {
    auto* m = c.grid->model();
    // With more than one row, the first and last rows checked below are different ones, which
    // shows that the tip goes by column and not by row.
    ASSERT_GT(m->rowCount(), 1);
    for (int row : {0, m->rowCount() - 1})
      EXPECT_EQ(m->data(m->index(row, c.column), Qt::ToolTipRole).toString().toStdString(), c.tip)
          << c.grid->objectName().toStdString() << " " << c.column;
  }
  // The sorting hint is set on the grid itself, apart from the tips its cells give through the
  // model.
  EXPECT_EQ(f.Grid1->toolTip().toStdString(), "헤더를 클릭하면 그 순으로 정렬됩니다.");
}

TEST_F(ReviewForm, TheUnitButtonsShowBySettingAndHandTheCopyOver) {
  station->state.station_config.dDONG = "Y";
  station->state.station_config.BPan = "1";
  keld::office::o_vema f(*station, &console);
  set_range(f);
  // isHidden() is used because the form is not shown in this test: isVisible() would be false for
  // both buttons and tell nothing.
  EXPECT_FALSE(f.Command5->isHidden());
  EXPECT_TRUE(f.Command3->isHidden());
  // At the default threshold this small copy is handed over within the click, so the results can
  // be read without wait_handed().
  f.Command5->click();
  EXPECT_TRUE(f.Text1->text().contains("DORVO1.DBF")) << f.Text1->text().toStdString();
  EXPECT_EQ(station->state.report_totals.LUBE_TOTAL.to_string(2), "19.50");
}

TEST_F(ReviewForm, ALargeCopysHandOffIsWrittenOnAWorkerAndTheGridWaitsForIt) {
  station->state.station_config.dDONG = "Y";
  keld::office::o_vema f(*station, &console);
  set_range(f);
  f.sort_on_worker_rows = 0;  // every copy counts as large
  // The total and the message are emptied first, so the values checked after wait_handed() can
  // only come from this hand-off.
  station->state.report_totals.LUBE_TOTAL = {};
  f.Text1->clear();
  f.Command5->click();
  ASSERT_TRUE(f.handing());
  EXPECT_TRUE(f.busy());
  f.copy_row();  // refused meanwhile: no question, no row
  EXPECT_TRUE(dialogs.shown.isEmpty());
  f.wait_handed();
  EXPECT_TRUE(f.Text1->text().contains("DORVO1.DBF")) << f.Text1->text().toStdString();
  EXPECT_EQ(station->state.report_totals.LUBE_TOTAL.to_string(2), "19.50");
  // The date left behind is the day before today, not the first day of the collected range.
  EXPECT_EQ(station->state.day_files.START_DATE, station->today().add_days(-1).text());
  EXPECT_EQ(f.Grid1->model()->rowCount(), 5);
  EXPECT_NE(f.Grid1->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(ReviewForm, TheUnitsProgramIsGivenTheHandOffAndAMissingOneIsTold) {
  station->state.station_config.dDONG = "Y";
  station->state.station_config.BPan = "2";
  const std::filesystem::path program = station->working_folder() / "dorvo2";
  // The script is never run, as start_program is replaced below. It gives unit 2 a real file to
  // find, where unit 1 has none.
  std::ofstream(program) << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  keld::office::o_vema f(*station, &console);
  // Keyed by unit number: Command5 starts unit 1 and Command3 unit 2. A relative path is resolved
  // against the station's working folder, so "dorvo2" becomes the program written above.
  f.dorvo_programs = {{1, "bin/missing"}, {2, "dorvo2"}};
  QStringList started;
  // Puts the program and its arguments in one flat list, so a size of 2 later means the program
  // and exactly one argument, the hand-off file.
  f.start_program = [&](const QString& p, const QStringList& args) {
    started << p << args;
    return true;
  };
  set_range(f);

  f.Command5->click();
  EXPECT_TRUE(f.Text1->text().contains("DORVO1.DBF"));  // written all the same
  ASSERT_FALSE(dialogs.shown.isEmpty());
  // The fixture records a dialog as its title, a bar and its text.
  EXPECT_TRUE(dialogs.shown.last().startsWith(
      QString::fromUtf8("동하중(1)관리|실행할 프로그램이 없습니다: ")))
      << dialogs.shown.last().toStdString();
  EXPECT_TRUE(dialogs.shown.last().contains("bin/missing"));
  EXPECT_TRUE(started.isEmpty());

  // Emptied so that the next check speaks for unit 2 alone.
  dialogs.shown.clear();
  f.Command3->click();
  EXPECT_TRUE(dialogs.shown.isEmpty());
  ASSERT_EQ(started.size(), 2);
  EXPECT_EQ(started[0].toStdString(), program.string());
  EXPECT_TRUE(started[1].endsWith("DORVO2.DBF")) << started[1].toStdString();
  EXPECT_TRUE(std::filesystem::exists(started[1].toStdString()));
  EXPECT_TRUE(f.Text1->text().startsWith(started[1]));
}

// What a master form was asked for, as the picker protocol stood when it opened.
struct RecordingPickers : keld::Pickers {
  explicit RecordingPickers(keld::Station& s) : station(s) {}
  // Copies the protocol fields at the moment of the call, because the station's state is shared
  // and may change afterwards. No window opens, and the empty result stands for nothing chosen.
  std::string open(keld::PickerKind kind) override {
    const keld::PickerProtocol& p = station.state.picker_protocol;
    asked.push_back({kind, p.HEAD, p.isEditing, p.FORM_chk, p.LOOK_CODE, p.ED_name});
    return {};
  }
  struct Ask {
    keld::PickerKind kind;
    int HEAD;
    bool isEditing;
    std::string FORM_chk, LOOK_CODE, ED_name;
  };
  keld::Station& station;
  std::vector<Ask> asked;
};

TEST_F(ReviewForm, ADoubleClickOnACodeCellOpensItsMasterAsAManagementScreen) {
  keld::office::o_vema f(*station, &console);
  RecordingPickers pickers(*station);
  f.pickers = &pickers;
  f.show();
  // The cell editors and the setFocus() below depend on keyboard focus, which Qt gives only within
  // the active window.
  QApplication::setActiveWindow(&f);
  set_range(f);
  using K = keld::PickerKind;
  // A cell editor open in the ticket grid.
  const auto editing = [&] {
    // An item view makes its editors children of the viewport. A closed editor can linger there
    // until it is deleted, hence the check for visibility.
    for (QWidget* w : f.Grid1->viewport()->findChildren<QWidget*>())
      if (w->isVisible() && w->inherits("QLineEdit")) return true;
    return false;
  };
  struct Case {
    QTableView* grid;
    int column;
    bool right_click;
    std::optional<K> kind;  // nullopt: nothing opens
  } cases[] = {
      {f.Grid1, 2, false, K::Customer},  {f.Grid1, 4, false, K::Site},
      {f.Grid1, 7, false, K::Truck},     {f.Grid1, 12, false, K::Aggregate},
      {f.Grid1, 13, false, K::Cement},   {f.Grid1, 14, false, K::Mix},
      {f.Grid1, 16, false, K::Mix},      {f.Grid1, 10, false, std::nullopt},
      {f.Grid1, 3, true, std::nullopt},  {f.Grid3, 3, false, K::Site},
      {f.Grid3, 5, false, K::Aggregate}, {f.Grid3, 6, false, K::Cement},
      {f.Grid3, 7, false, K::Mix},       {f.Grid3, 5, true, K::Aggregate},
      {f.Grid3, 7, true, K::Mix},        {f.Grid3, 3, true, std::nullopt},
      {f.Grid3, 2, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string what = c.grid->objectName().toStdString() + " column " +
                             std::to_string(c.column) + (c.right_click ? " right" : "");
    pickers.asked.clear();
    auto* m = c.grid->model();
    const QModelIndex i = m->index(1, c.column);
    // The right click is given as a point, so the cell has to be scrolled into view before its
    // rectangle is taken.
    c.grid->scrollTo(i);
    const QPoint at = c.grid->visualRect(i).center();
    ASSERT_FALSE(f.busy()) << what;
    // Both signals are emitted by hand. The context menu signal carries only a position, from
    // which the form must find the cell, while the double click carries the index itself.
    if (c.right_click)
      c.grid->customContextMenuRequested(at);
    else
      c.grid->doubleClicked(i);
    QApplication::processEvents();
    if (!c.kind) {
      EXPECT_TRUE(pickers.asked.empty()) << what;
      // The ticket copy's other cells open for editing instead.
      if (c.grid == f.Grid1 && !c.right_click) {
        EXPECT_TRUE(editing()) << what;
      }
      f.Grid1->setFocus();  // closes an editor left open
      continue;
    }
    ASSERT_EQ(pickers.asked.size(), 1u) << what;
    const RecordingPickers::Ask& a = pickers.asked.front();
    EXPECT_EQ(a.kind, *c.kind) << what;
    EXPECT_EQ(a.HEAD, 10) << what;
    EXPECT_TRUE(a.isEditing) << what;
    EXPECT_EQ(a.FORM_chk, "o_vema") << what;
    EXPECT_EQ(a.ED_name, keld::picker_form_name(*c.kind)) << what;
    // The ticket's cell value; from the schedule nothing.
    EXPECT_EQ(QString::fromStdString(a.LOOK_CODE),
              c.grid == f.Grid1 ? m->data(i).toString().trimmed() : QString())
        << what;
    EXPECT_FALSE(editing()) << what;
  }
  // The double click is the forms' alone: the view itself never opens an editor on it.
  EXPECT_FALSE(f.Grid1->editTriggers() & QAbstractItemView::DoubleClicked);
  // Row 1 really has a truck code, so the LOOK_CODE comparison above was not just one empty string
  // against another.
  const QModelIndex truck = f.Grid1->model()->index(1, 7);
  EXPECT_FALSE(f.Grid1->model()->data(truck).toString().trimmed().isEmpty());
}

TEST_F(ReviewForm, TheMasterFormHoldsTheReviewUntilItCloses) {
  keld::records::MasterPickers pickers(*station, nullptr);  // outlives the review, as at start
  keld::office::o_vema f(*station, &console);
  f.pickers = &pickers;
  f.requesters = &pickers.requesters();
  f.show();
  set_range(f);
  // Column 3 of the schedule is the site. Column 0, tried at the end, has no master, and
  // open_master() answers false.
  ASSERT_TRUE(f.open_master(f.Grid3, f.Grid3->model()->index(0, 3)));  // the site form
  QWidget* form = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "hyun" && w->isVisible()) form = w;
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(f.isEnabled());
  EXPECT_FALSE(console.isEnabled());
  form->close();
  // Processing events outside a running event loop does not carry out deferred deletes, so they
  // are sent explicitly to have the closed form really gone.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(f.isEnabled());
  EXPECT_FALSE(console.isEnabled());  // still the review's
  EXPECT_FALSE(f.open_master(f.Grid3, f.Grid3->model()->index(0, 0)));
}

TEST_F(ReviewForm, TheReportListsTheReviewsScheduleAndGivesBackOnlyTheReview) {
  keld::office::o_vema f(*station, &console);
  set_range(f);
  f.Command2->click();
  keld::reports::rview* r = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* v = dynamic_cast<keld::reports::rview*>(w)) r = v;
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(f.isEnabled());
  r->show_view(7);
  // Compares addresses: the report must read the station's own schedule copy, the same six records
  // Grid3 shows, and not a table of its own.
  EXPECT_EQ(&r->report().view_table(), &station->areas.at(keld::area::kScheduleCopy));
  EXPECT_EQ(r->report().view_table().reccount(), 6u);
  EXPECT_TRUE(r->quit());
  QApplication::processEvents();
  EXPECT_TRUE(f.isEnabled());
  // Each window gives back only the one that opened it: the report frees the review, and the
  // console stays held until the review quits.
  EXPECT_FALSE(console.isEnabled());
}

TEST_F(ReviewForm, TheCopiesReplacedByACollectionAreGoneOnceTheReviewIsGone) {
  std::string copy;
  {
    keld::office::o_vema f(*station, &console);
    f.wait_collected();  // today's range, over whatever copies the plant folder held
    // The second collection replaces the copies made by the first, which is what leaves retired
    // files to clear away.
    set_range(f);
    copy = station->areas.at(keld::area::kTicketCopy).path();
    EXPECT_EQ(f.Grid1->model()->rowCount(), 5);
  }
  // The current copy outlives the form; the retired one and the ".new" one beside it must both be
  // gone.
  EXPECT_TRUE(std::filesystem::exists(copy));
  EXPECT_FALSE(std::filesystem::exists(keld::office::retired_name(copy)));
  EXPECT_FALSE(std::filesystem::exists(copy + ".new"));
}

TEST_F(ReviewForm, EscAndTheQuitButtonGiveTheConsoleBack) {
  for (bool esc : {true, false}) {
    station->state.work = 1;
    // Starts from another date, so that finding today's afterwards proves the quit put it back.
    station->state.day_files.lcymd = "240301";
    keld::office::o_vema f(*station, &console);
    f.wait_collected();
    bool closed = false;
    f.on_closed = [&] { closed = true; };
    if (esc) {
      QTest::keyClick(&f, Qt::Key_Escape);
    } else {
      f.Command1->click();
    }
    EXPECT_TRUE(closed) << esc;
    EXPECT_EQ(station->state.work, 0) << esc;
    EXPECT_TRUE(console.isEnabled()) << esc;
    EXPECT_EQ(station->state.day_files.lcymd, station->today().yymmdd());
    EXPECT_EQ(
        dialogs.shown.last().toStdString(),
        esc ? "종료 확인| 종료하시겠습니까?" : "종료 확인|지난 일자 출하 확인\r 종료하시겠습니까?");
  }
}

}  // namespace

namespace {

TEST_F(ReviewForm, AWindowManagersCloseLeavesTheReviewOpenUntilItsQuit) {
  station->state.day_files.lcymd = "240301";
  keld::office::o_vema f(*station, &console);
  f.wait_collected();
  const Qt::WindowFlags flags = f.windowFlags();
  // This hint turns off the default title bar set, so the close and maximize buttons stay away
  // unless asked for.
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  bool closed = false;
  f.on_closed = [&] { closed = true; };
  f.show();
  // close() returns false when the window ignores the close event; nothing of the quit may have
  // happened by then.
  EXPECT_FALSE(f.close());  // what Alt+F4 asks of the window
  EXPECT_TRUE(f.isVisible());
  EXPECT_FALSE(closed);
  EXPECT_EQ(station->state.work, 1);
  EXPECT_FALSE(console.isEnabled());
  f.Command1->click();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(f.isVisible());
  EXPECT_TRUE(console.isEnabled());
}

TEST_F(ReviewForm, TheAdHocTicketButtonOpensTheEditorAndTheReviewWaitsForIt) {
  keld::office::o_vema f(*station, &console);
  f.show();
  f.wait_collected();
  station->state.issue_modes.수정발행 = 1;  // left over from elsewhere: an ad-hoc ticket is not one
  f.Command6->click();
  QWidget* editor = nullptr;
  // The editor is a window of its own, so it is looked up by object name among the visible
  // top-level widgets.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "vema_song" && w->isVisible()) editor = w;
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(f.Command6->text().toStdString(), "송장임의발행");
  EXPECT_EQ(station->state.issue_modes.임의발행, 1);
  EXPECT_EQ(station->state.issue_modes.수정발행, 0);
  EXPECT_EQ(station->state.form_handles.lsong_name, "vema_song");
  EXPECT_FALSE(f.isEnabled());
  editor->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(f.isEnabled());
  // Closing the editor must also end the ad-hoc mode, or later tickets would still count as
  // ad-hoc.
  EXPECT_EQ(station->state.issue_modes.임의발행, 0);
}

// Ctrl+Tab and Ctrl+Shift+Tab take the keyboard out of either grid of the review.
TEST_F(ReviewForm, CtrlTabLeavesBothGrids) {
  keld::office::o_vema f(*station, &console);
  f.show();
  // Without an active window the hasFocus() check below could not succeed.
  QApplication::setActiveWindow(&f);
  set_range(f);
  for (QTableView* g : {f.Grid3, f.Grid1}) {
    SCOPED_TRACE(g->objectName().toStdString());
    ASSERT_GT(g->model()->rowCount(), 1);
    for (bool forward : {true, false}) {
      g->setFocus();
      g->setCurrentIndex(g->model()->index(0, 1));
      QApplication::processEvents();
      ASSERT_TRUE(g->hasFocus());
      QTest::keyClick(g, Qt::Key_Tab,
                      forward ? Qt::ControlModifier : (Qt::ControlModifier | Qt::ShiftModifier));
      QApplication::processEvents();
      QWidget* w = QApplication::focusWidget();
      ASSERT_NE(w, nullptr);
      // Focus on a child, such as a cell editor, still counts as being inside the grid, so
      // descendants are ruled out too.
      EXPECT_FALSE(w == g || g->isAncestorOf(w)) << w->objectName().toStdString();
    }
  }
}

}  // namespace
