// The report form as the clerk uses it (offscreen): the greeting until a view is chosen, the
// opener disabled while it is open, the end date recomputing the boxes at once and the grid at the
// next view, the per-truck view's colours, totals and chart, the print to PDF with the approval
// titles, the spreadsheet export read back by an independent reader, the approval dialog, and the
// office's review as the opener.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>

#include "common/report_fixture.h"
#include "common/station_fixture.h"
#include "reports/ui/detail_export.h"
#include "reports/ui/layout_renderer.h"
#include "reports/ui/rview.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace {

namespace fs = std::filesystem;
using keld::reports::rview;

// Runs the report form on a station whose plant folder is filled from the fixture and whose
// current day is 2024.03.03. Each test opens the form over an opener widget, types into its boxes,
// picks a view by number, and compares the labels, the grid model and the files left in the
// working folder with figures known from the fixture. Typed dates take effect only after a
// focus-out is delivered to the end date box, so setText, leave and show_view come in that order.
// The tests share the scripted dialogs object, whose answer decides whether quit closes the form.
class RviewForm : public keldtest::StationTest {
 protected:
  // The first test creates the process's single QApplication and later ones find it through
  // instance(). If a plain QCoreApplication already exists, no widget can be built, so the cast
  // fails and the test is skipped.
  void SetUp() override {
    if (!QApplication::instance()) new QApplication(argc_, argv_);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
      GTEST_SKIP() << "the test binary has a non-widget application";
    }
    keldtest::write_report_fixture(plant);
    auto& f = station->state.day_files;
    // The date and both file names must agree on day 3, since the form opens on this day without
    // asking for one.
    f.yydate = "2024.03.03";
    f.lcSJfname = keld::Paths::day_file(keld::DayFile::Tickets, keldtest::fixture_day(3));
    f.lcYJfname = keld::Paths::day_file(keld::DayFile::Schedule, keldtest::fixture_day(3));
  }

  rview* open_over(QWidget* opener) {
    auto* form = keld::reports::open_plant_report(*station, opener);
    return form;
  }

  // setText moves no focus, so the form would not notice a typed value. sendEvent delivers the
  // focus-out synchronously, and its effects can be checked on the very next line.
  static void leave(QWidget* w) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
  }

  int argc_ = 1;
  char name_[16] = "test_reports";
  char* argv_[2] = {name_, nullptr};
};

TEST_F(RviewForm, GreetsUntilAViewIsChosenAndDisablesItsOpener) {
  QWidget console;
  console.show();
  rview* form = open_over(&console);
  EXPECT_FALSE(console.isEnabled());
  EXPECT_EQ(form->windowTitle(), "일보인쇄");
  EXPECT_EQ(form->Text1->text(), "2024.03.03");
  EXPECT_TRUE(form->Label_greet1->isVisible());
  EXPECT_EQ(form->Label_greet2->text(), "좋은 기분으로 일을 마치길...!");
  EXPECT_FALSE(form->Grid1->isVisible());
  // The month label runs from the first of the month to the end date, although the start box holds
  // 03.03.
  EXPECT_EQ(form->Label_month->text(), "월계: 2024.03.01 부터 2024.03.03까지");
  EXPECT_EQ(form->totals[0]->text(), "19.50");
  EXPECT_EQ(form->totals[3]->text(), "6.00");
  std::vector<QString> captions;
  for (auto& [n, b] : form->view_buttons) captions.push_back(b->text());
  EXPECT_EQ(captions, (std::vector<QString>{"거래처별", "인수증별", "규 격 별", "차 량 별",
                                            "거래처상세", "예정현황", "차량상세"}));

  // No close box: a close request is refused; the quit asks, No keeps the form.
  form->close();
  EXPECT_TRUE(form->isVisible());
  dialogs.answer = false;
  EXPECT_FALSE(form->quit());
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(dialogs.shown.contains("일보 인쇄| 일보 확인을 종료하시겠습니까?"));
  dialogs.answer = true;
  // The guarded pointer turns null when the form is destroyed, which proves that quit really
  // deletes it.
  QPointer<rview> alive(form);
  EXPECT_TRUE(form->quit());
  // No event loop runs in the test, so a deferred delete stays queued until it is flushed here.
  // Without this line the form would still be alive at the next check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(console.isEnabled());
}

TEST_F(RviewForm, ANewEndDateMovesTheBoxesAtOnceAndTheGridAtTheNextView) {
  QWidget console;
  rview* form = open_over(&console);
  // Only the start date is typed, yet the focus-out goes to the end date box. The range becomes
  // 03.01 to 03.03, which gives five rows in view 6.
  form->Text1->setText("2024.03.01");
  leave(form->Text2);
  form->show_view(6);
  EXPECT_TRUE(form->Grid1->isVisible());
  EXPECT_FALSE(form->Label_greet1->isVisible());
  EXPECT_EQ(form->model->rowCount(), 5);
  EXPECT_EQ(form->model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "코드");
  EXPECT_EQ(form->Grid1->columnWidth(1), 115);
  EXPECT_EQ(form->Label_title->text(), "거래처별 상세");
  EXPECT_TRUE(fs::exists(station->working_folder() / keld::reports::kDetailSheetName));

  // Narrowing the range to one day separates the two moments of update: the boxes and END_DATE
  // change on leaving the box, while the grid drops from 5 rows to 2 only when the view is built
  // again.
  form->Text2->setText("2024.03.01");
  leave(form->Text2);
  EXPECT_EQ(form->totals[0]->text(), "11.00");
  EXPECT_EQ(station->state.day_files.END_DATE, "2024.03.01");
  EXPECT_EQ(form->model->rowCount(), 5);  // still the rows built for the earlier dates
  form->show_view(6);
  EXPECT_EQ(form->model->rowCount(), 2);
  form->quit();
}

TEST_F(RviewForm, PerTruckViewColoursItsHeadersAndSumsItsColumns) {
  QWidget console;
  rview* form = open_over(&console);
  // Two days are needed to tell the figures apart: 03.03 alone gives 6.00, while 03.02 to 03.03
  // gives 8.50, so the earlier day adds 2.50.
  form->Text1->setText("2024.03.02");
  leave(form->Text2);
  form->show_view(5);
  ASSERT_EQ(form->model->columnCount(), 13);
  // The view sets LUBE_TOTAL to the end date's 6.00; the period box keeps the compute's figure.
  EXPECT_EQ(form->totals[3]->text(), "8.50");
  // Columns 0, 9 and 12 are sampled because each carries a different header colour.
  EXPECT_EQ(form->model->headerData(0, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(),
            QColor(0, 255, 128));
  EXPECT_EQ(form->model->headerData(9, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(),
            QColor(255, 255, 128));
  EXPECT_EQ(form->model->headerData(12, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(),
            QColor(255, 128, 0));
  EXPECT_TRUE(form->Label_sum->isVisible());
  EXPECT_EQ(form->truck_sum_boxes.front()->text(), "8.50");
  EXPECT_EQ(form->truck_sum_boxes.back()->text(), "6");
  EXPECT_TRUE(form->chart_truck->isVisible());
  EXPECT_FALSE(form->chart_spec->isVisible());
  EXPECT_EQ(form->model->data(form->model->index(0, 1), Qt::DisplayRole).toString(), "김철수");
  EXPECT_EQ(form->model->data(form->model->index(0, 0), Qt::BackgroundRole).value<QColor>(),
            QColor(240, 208, 48));
  EXPECT_EQ(form->model->data(form->model->index(1, 0), Qt::BackgroundRole).value<QColor>(),
            QColor(40, 148, 255));
  // Moving to another view must also undo what view 5 showed: the charts change places and the
  // sums row is hidden.
  form->show_view(4);
  EXPECT_TRUE(form->chart_spec->isVisible());
  EXPECT_FALSE(form->chart_truck->isVisible());
  EXPECT_FALSE(form->Label_sum->isVisible());

  // An edit changes the result table only.
  ASSERT_TRUE(form->model->setData(form->model->index(0, 2), "7.25", Qt::EditRole));
  // The value is read back through a separately opened table, so it must have reached the file and
  // not just the model. Model row 0 is record 1, as records count from one.
  xbase::Table result = open("myResult");
  result.go(1);
  EXPECT_EQ(result.num(xbase::cp949("출하량")).to_string(2), "7.25");
  form->quit();
}

// Text taken from a PDF is spaced and broken by layout, so blanks are dropped before searching; a
// title stored as "담  당" is then found as "담당". Working byte by byte is harmless in UTF-8, where
// no byte of a multibyte character equals one of these ASCII values.
std::string squeeze(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\n' && c != '\t' && c != '\f' && c != '\x01') out += c;
  }
  return out;
}

TEST_F(RviewForm, PrintWritesTheLayoutWithItsApprovalTitles) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "no pdftotext";
  const fs::path folder = tmp.path() / "pdf";
  fs::create_directories(folder);
  keld::reports::PrintOptions options;
  options.pdf_folder = QString::fromStdString(folder.string());
  keld::reports::QtTicketPrinter printer(options);
  // The real PDF printer takes the printer's place, while the dialogs, status and clock stay the
  // scripted ones.
  station->set_services({&dialogs, &status, &clock, &printer});
  QWidget console;
  rview* form = open_over(&console);
  // 1 is the value that answering No to the preview question stores, so this run prints instead of
  // previewing.
  station->state.print_settings.송장인쇄 = 1;
  form->print();  // before any view: view 1
  const fs::path pdf = printer.layouts().last_pdf();
  ASSERT_FALSE(pdf.empty());
  ASSERT_EQ(QProcess::execute("pdftotext", {"-enc", "UTF-8", QString::fromStdString(pdf.string()),
                                            QString::fromStdString(pdf.string() + ".txt")}),
            0);
  const std::string text = squeeze(keldtest::read_bytes(pdf.string() + ".txt"));
  for (const char* want :
       {"거래처별출하일보", "담당", "대리", "실장", "(주)대한건설", "2024.03.03"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << " in " << text;
  }
  form->quit();
}

TEST_F(RviewForm, CtrlPInTheFirstColumnReportsElevenColumnWidths) {
  QWidget console;
  rview* form = open_over(&console);
  form->show_view(6);
  // The refused case has to come first: once REPORT1.DOC exists, its absence can no longer show
  // that column 1 ignores the key.
  form->Grid1->setCurrentIndex(form->model->index(0, 1));
  QKeyEvent off_first(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
  QApplication::sendEvent(form->Grid1, &off_first);
  EXPECT_FALSE(fs::exists(station->working_folder() / "REPORT1.DOC"));
  form->Grid1->setCurrentIndex(form->model->index(0, 0));
  QKeyEvent first(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
  QApplication::sendEvent(form->Grid1, &first);
  const std::string text = keldtest::read_bytes(station->working_folder() / "REPORT1.DOC");
  EXPECT_NE(text.find("115"), std::string::npos) << text;  // the customer name's width
  form->quit();
}

TEST_F(RviewForm, PreviewQuestionSetsTheStationsPrintSetting) {
  QWidget console;
  rview* form = open_over(&console);
  dialogs.answer = true;
  form->preview_question();
  // The setting runs opposite to the answer: Yes to preview stores 0, No stores 1.
  EXPECT_EQ(station->state.print_settings.송장인쇄, 0);
  EXPECT_TRUE(dialogs.shown.contains("미리보기 설정|미리보기로 설정하시겠습니가?"));
  dialogs.answer = false;
  form->preview_question();
  EXPECT_EQ(station->state.print_settings.송장인쇄, 1);
  // quit asks through the same dialogs object, and a No left over from above would keep the form
  // open.
  dialogs.answer = true;
  form->quit();
}

TEST_F(RviewForm, ApprovalDialogStoresEachBoxAndTakesTheTitlesOnDone) {
  QWidget console;
  rview* form = open_over(&console);
  form->open_approval();
  ASSERT_TRUE(form->approval);
  keld::reports::ApprovalDialog* d = form->approval;
  EXPECT_EQ(d->windowTitle(), "결재");
  EXPECT_EQ(d->count_box->text(), "3");
  EXPECT_EQ(d->title_boxes[0]->text(), "담  당");
  d->count_box->setText("2");
  leave(d->count_box);
  d->title_boxes[1]->setText("과  장");
  leave(d->title_boxes[1]);
  // Leaving a box writes to SEO at once, before Done is pressed, so a second handle on the table
  // already sees the new values.
  xbase::Table seo = open("TDBF\\SEO");
  seo.go(1);
  EXPECT_EQ(seo.integer("NO1"), 2);
  EXPECT_EQ(xbase::trim(seo.text("MAN2")), xbase::cp949("과  장"));
  d->count_box->setText("8");
  leave(d->count_box);
  // This handle still holds the record as it was read earlier, so it must be refreshed to see what
  // the dialog has written since.
  seo.refresh();
  EXPECT_EQ(seo.integer("NO1"), 6);  // six boxes at most
  // Back to two boxes, since the count decides where Done places the titles.
  d->count_box->setText("2");
  leave(d->count_box);
  d->done_clicked();
  const auto& a = station->state.approval_boxes;
  EXPECT_EQ(a.결재칸수, 2);
  // Titles are stored in reverse within the row for their count. With 2 boxes the row index is 1,
  // the first title goes to column 1 and the second to column 0.
  EXPECT_EQ(a.결재[1][1], xbase::cp949("담  당"));  // 결재22
  EXPECT_EQ(a.결재[1][0], xbase::cp949("과  장"));  // 결재21
  form->quit();
}

TEST_F(RviewForm, ExportHoldsTheTwelveFieldsOneRowPerTicketReplacedByTheNextRun) {
  const char* python = "/usr/bin/python3";
  // A missing interpreter also gives a nonzero result, so one check covers both Python and the
  // module.
  if (QProcess::execute(python, {"-c", "import openpyxl"}) != 0) GTEST_SKIP() << "no openpyxl";
  QWidget console;
  rview* form = open_over(&console);
  form->Text1->setText("2024.03.01");
  leave(form->Text2);
  form->show_view(6);
  const fs::path sheet = station->working_folder() / keld::reports::kDetailSheetName;
  // Empty cells are printed as empty text, which keeps the twelve columns aligned between the
  // bars. Skipping empty parts removes the piece after the final newline, so the number of lines
  // equals the number of sheet rows.
  auto read_back = [&] {
    QProcess p;
    p.start(python, {"-c",
                     "import sys, openpyxl\n"
                     "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                     "for r in ws.iter_rows(values_only=True):\n"
                     "    print('|'.join('' if v is None else str(v) for v in r))\n",
                     QString::fromStdString(sheet.string())});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  };
  QStringList lines = read_back();
  // One header line and five tickets, the same five rows the grid shows for these dates.
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], "SCODE|SAHO|HCODE|HYUN|BCODE|BHAP|CONO|CNO|NAME|TIME|LUBE|출하량");
  EXPECT_TRUE(lines[1].startsWith(
      "100001|(주)대한건설|0001|동탄2 아파트 신축현장|1003|25-240-15|1|0012|김철수"))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith("|6|6")) << lines[1].toStdString();
  form->Text2->setText("2024.03.01");
  leave(form->Text2);
  form->show_view(6);
  lines = read_back();
  // The header and two tickets. Had the second run added to the old sheet, the earlier lines would
  // still be counted.
  EXPECT_EQ(lines.size(), 3);
  form->quit();
}

TEST_F(RviewForm, OfficeReviewAsOpenerKeepsTheOfficeConsoleDisabled) {
  QWidget office;
  QWidget review;
  office.setEnabled(false);  // the review disabled the office console when it opened
  const fs::path copy = tmp.path() / "review_yejung.dbf";
  xbase::Table::create(copy.string(), keld::data::yejung_layout());
  // The form receives a pointer to this table, so it is declared before the form and stays open
  // until the form has been deleted.
  xbase::Table ye = xbase::Table::open(station->session, copy.string(), xbase::Mode::Exclusive);
  for (int d : {1, 2, 3}) {
    xbase::Table day =
        open(keld::Paths::day_file(keld::DayFile::Schedule, keldtest::fixture_day(d)));
    // Whole records are copied as raw bytes, which works only because the copy was created with
    // the schedule's own layout.
    day.scan([&](const xbase::Table& r) { ye.append_raw(r.raw_record()); });
  }
  auto* form = new rview(*station, &review, keld::reports::ReportSources{nullptr, &ye, false});
  form->show();
  EXPECT_FALSE(review.isEnabled());
  form->show_view(7);
  EXPECT_EQ(form->model->rowCount(), 6);
  EXPECT_EQ(form->totals[3]->text(), "180.00");
  form->quit();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Quitting enables the form's direct opener and nothing above it; the office console stays
  // disabled because the review is still open over it.
  EXPECT_TRUE(review.isEnabled());
  EXPECT_FALSE(office.isEnabled());
}

}  // namespace
