#pragma once
// The past-day viewer "지난 출하" (o_keld1): a past day's schedule grid, its ticket grid, the day
// and unit totals, and the per-truck statistics panel _grid_car1 floating over them. The rules are
// in reports/past_day.h; this file turns keys and clicks into them and draws the result.
#include <QAbstractTableModel>
#include <QDateEdit>
#include <QFrame>
#include <QLineEdit>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "reports/grid_columns.h"
#include "reports/past_day.h"

namespace keld {
class Station;
}

namespace keld::reports {

// A grid's rows through its column layout: the texts by field name, the edits into the scratch
// rows, the colours by row.
class LayoutModel : public QAbstractTableModel {
 public:
  struct Source {
    std::function<int()> count;
    std::function<std::string(int row, const ColumnSpec&)> text;  // CP949
    std::function<void(int row, const ColumnSpec&, const std::string& cp949)> edit;
    // Background and text colour of a row.
    std::function<std::pair<Rgb, Rgb>(int row)> colours;
  };
  LayoutModel(Source source, QObject* parent);

  void set_layout(ColumnLayout columns);
  const ColumnLayout& columns() const { return columns_; }
  // Rows re-read from the source (the number may have changed).
  void reset();
  void row_changed(int row);
  void set_editable(bool editable) { editable_ = editable; }
  // The header look of one column: marked (yellow, red bold caption) or plain.
  void set_marked_column(int column);
  int marked_column() const { return marked_; }
  void set_bold_headers(bool bold) { bold_headers_ = bold; }

  int rowCount(const QModelIndex& = {}) const override;
  int columnCount(const QModelIndex& = {}) const override { return int(columns_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  Source source_;
  ColumnLayout columns_;
  bool editable_ = true;
  int marked_ = -1;
  bool bold_headers_ = true;
};

// A grid of the viewer: no resizing or moving of columns, the fonts and widths of its layout.
class LayoutView : public QTableView {
 public:
  LayoutView(const QString& name, QWidget* parent);
  // The layout's widths, fonts and height rules; the row height in pixels.
  void apply(const ColumnLayout& columns, int row_height);

  std::function<void(const QModelIndex& current)> on_current;
  std::function<void(const QModelIndex& index, bool by_keyboard)> on_right_click;

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
};

class o_keld1;

// The view combo of the schedule grid's column 15 ("전체보기", "거래처별", "차량현황").
class ChoiceDelegate : public QStyledItemDelegate {
 public:
  ChoiceDelegate(o_keld1& form, QObject* parent);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  o_keld1& form_;
};

// The statistics panel: the per-truck grid, the "합   계" box and the sum boxes under columns 3
// to 16. Dragged across the viewer by its grid.
class GridCar : public QFrame {
 public:
  GridCar(o_keld1& form, QWidget* parent);
  // The figures shown again (after a month load).
  void show_statistics();

  LayoutView* grid;
  LayoutModel* model;
  QLineEdit* total_caption;
  std::vector<QLineEdit*> sums;  // columns 3 to 16

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void header_clicked(int section);
  void place_sums();

  o_keld1& form_;
  QPoint last_point_;
};

class o_keld1 : public QWidget {
 public:
  struct Hooks {
    // The truck master in code (column 1) or driver (column 2) order, as the console's trip grid
    // puts it.
    std::function<void(int column)> order_trucks;
    // Runs after the viewer closed (the console enabled again, its focus back).
    std::function<void()> closed;
  };
  o_keld1(Station& station, Hooks hooks, QWidget* parent = nullptr);
  ~o_keld1() override;

  PastDay& logic() { return *logic_; }

  // Steps of the clerk, also used by tests.
  void date_left();  // the date box was left
  void schedule_row_entered(int row);
  void view_chosen(int choice);
  void combo_right_click();
  void ticket_header_clicked(int section);
  void month_load();
  void one_truck(int stats_row);
  void hide_form();  // "감 추 기"

  QDateEdit* Text1;  // "읽어올 날자"
  QFrame* Container1;
  LayoutView* grid3 = nullptr;  // built by Timer1 after the form is shown
  LayoutModel* schedule_model = nullptr;
  QFrame* Container4;
  LayoutView* Grid1;
  LayoutModel* ticket_model;
  std::map<QString, QLineEdit*> boxes;  // by caption key: "예정", "출하", ..., "합계차"
  QPushButton* Command1;                // "감 추 기"
  GridCar* _grid_car1;
  QTimer* Timer1;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The constructor's steps, in their order.
  void build_day_and_totals();
  void build_schedule_frame();
  void build_ticket_grid();
  void build_unit_totals();
  friend class GridCar;
  friend class ChoiceDelegate;
  void build_schedule_grid();
  void show_schedule(bool rebuilt);
  void show_tickets();
  void show_totals();
  void place_ticket_grid();
  bool run(const char* where, const std::function<void()>& fn);

  Station& station_;
  Hooks hooks_;
  std::unique_ptr<PastDay> logic_;
  bool loading_ = false;  // the grids are being rebuilt: current-row changes are not the clerk's
  bool closing_ = false;
  int section_at_press_ = -1;   // the date box's part when a key went down
  bool date_advanced_ = false;  // that key filled the part and the box moved on
};

// "지난일자보기": opens the viewer under the form name Okeld1_name and disables `console` while it
// is open; a second call brings the open one forward. The console's focus comes back on close.
o_keld1* open_past_day(Station& station, QWidget* console, o_keld1::Hooks hooks);

}  // namespace keld::reports
