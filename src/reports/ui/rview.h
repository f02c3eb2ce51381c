#pragma once
// The daily report form "일보인쇄" (rview) and its approval-box dialog (결재난대화상자). The form
// disables the window that opened it (the console, or the office's review) until its quit button
// closes it; it has no close box.
#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "reports/report_run.h"

class QChartView;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace keld {
class Station;
}

namespace keld::reports {

// The view's table in the grid: the view's columns over myResult (or the schedule copy), the
// current row gold on blue rows, bold cells; an edit writes the table's row.
class ReportGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ReportGridModel(keld::Station& station, QObject* parent = nullptr);
  void show(xbase::Table* table, const std::vector<Column>& columns);
  void set_current(int row);
  int current() const { return current_; }
  const std::vector<Column>& columns() const { return columns_; }

  int rowCount(const QModelIndex& = {}) const override { return int(rows_.size()); }
  int columnCount(const QModelIndex& = {}) const override { return int(columns_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  // Header colours by column (empty: the style's own).
  std::vector<QColor> header_colours;

 private:
  QString cell(std::uint32_t recno, int column) const;
  keld::Station& station_;
  xbase::Table* table_ = nullptr;
  std::vector<Column> columns_;
  std::vector<int> field_index_;
  std::vector<std::uint32_t> rows_;
  std::vector<std::vector<QString>> cells_;
  int current_ = 0;
};

class ApprovalDialog;

class rview : public QWidget {
  Q_OBJECT
 public:
  // Opens the report for `opener` (disabled until the report closes) over the given sources.
  rview(keld::Station& station, QWidget* opener, ReportSources sources, DayPathFn day_path = {});
  ~rview() override;

  DailyReport& report() { return *report_; }
  void show_view(int n);
  void print();
  // The quit button: asks, and on Yes closes the form. Returns whether it closed.
  bool quit();
  // Right-click on "결재난 수정": print or preview from now on.
  void preview_question();
  void open_approval();
  void recompute();

  QLineEdit* Text1 = nullptr;  // 시작일자
  QLineEdit* Text2 = nullptr;  // 종료일자
  QLabel* Label_month = nullptr;
  std::array<QLineEdit*, 6> totals{};  // month 총합계, 사급, 관급; period the same
  QLabel* Label_title = nullptr;
  QLabel* Label_greet1 = nullptr;
  QLabel* Label_greet2 = nullptr;
  QTableView* Grid1 = nullptr;
  ReportGridModel* model = nullptr;
  QLabel* Label_sum = nullptr;              // "합   계" of view 5
  std::vector<QLineEdit*> truck_sum_boxes;  // columns 3 to 13 of view 5
  QLineEdit* Text_cnt1 = nullptr;           // CNT1_TOTAL under view 3's "매수"
  QChartView* chart_spec = nullptr;         // view 4
  QChartView* chart_truck = nullptr;        // view 5
  std::map<int, QPushButton*> view_buttons;
  QPushButton* Command_print = nullptr;
  QPushButton* Command_seo = nullptr;
  QPushButton* Command_quit = nullptr;
  QPointer<ApprovalDialog> approval;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The constructor's steps, in their order.
  void build_dates();
  void build_totals();
  void build_grid_and_sums();
  void build_greeting();
  void build_buttons();
  void show_boxes();
  void show_chart(QChartView* view, const std::string& text);
  void place_truck_totals();
  void open_designer(const std::string& layout);
  void finish();
  void come_back(QWidget* focus);  // after a message box or preview of the main window

  keld::Station& station_;
  QPointer<QWidget> opener_;
  QPointer<QWidget> opener_focus_;  // where the clerk was when the report opened
  std::unique_ptr<DailyReport> report_;
  bool closing_ = false;
};

// "결재": the approval boxes of the current layout's row in TDBF\SEO, each box stored as it is
// left. "완 료" takes the new titles at once and closes; "취  소" only closes.
class ApprovalDialog : public QWidget {
  Q_OBJECT
 public:
  ApprovalDialog(keld::Station& station, rview& report);
  QLineEdit* count_box = nullptr;
  std::array<QLineEdit*, 6> title_boxes{};
  QPushButton* Command_ok = nullptr;
  QPushButton* Command_cancel = nullptr;
  void store(QLineEdit* box);
  void done_clicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void back_to_report();
  keld::Station& station_;
  rview& report_;
  std::uint32_t recno_ = 0;
};

// Opens the report from the plant console (its own working copies) and returns it.
rview* open_plant_report(keld::Station& station, QWidget* opener);

}  // namespace keld::reports
