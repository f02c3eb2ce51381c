/*
 * Runs the daily report window: it computes totals for a date range, shows one report view at a
 * time in a grid, adds sums or a chart under some views, and prints. A view button goes through
 * show_view(), which asks the DailyReport object for the view's table and columns and hands both
 * to the grid model. The model copies record numbers and cell texts, so painting texts needs no
 * table reads, while an edit goes back to the table by record number. Leaving the end date
 * recomputes the totals. Opening the form disables its opener, and finish() undoes that after the
 * quit question was answered with yes. A small child window edits the approval boxes in a table
 * record reached through the same report object.
 */
#include "reports/ui/rview.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QValueAxis>

#include "core/areas.h"
#include "core/grid_width.h"
#include "core/local_settings.h"
#include "core/station.h"
#include "core/ui/control_table.h"
#include "reports/ui/detail_export.h"
#include "reports/ui/layout_renderer.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::reports {

namespace {

const QColor kGold(240, 208, 48);
const QColor kBlue(40, 148, 255);

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

QFont bold_font() {
  QFont f("NanumGothic", 9);
  f.setBold(true);
  return f;
}

}  // namespace

// ------------------------------------------------------------------ grid model

ReportGridModel::ReportGridModel(keld::Station& station, QObject* parent)
    : QAbstractTableModel(parent), station_(station) {}

// Takes a snapshot of the whole table: one record number in rows_ and one list of texts in cells_
// per record, in the table's current order. The reset calls around it make attached views drop
// their old indexes. A null table leaves an empty grid, which finish() uses to let go of the
// table.
void ReportGridModel::show(xbase::Table* table, const std::vector<Column>& columns) {
  beginResetModel();
  table_ = table;
  columns_ = columns;
  rows_.clear();
  cells_.clear();
  field_index_.clear();
  // Colours belong to one view, so they go with each load; show_view() has to fill them after this
  // call, not before.
  header_colours.clear();
  current_ = 0;
  if (table_ != nullptr) {
    for (const Column& c : columns_)
      field_index_.push_back(table_->field_index(xbase::cp949(c.field)));
    xbase::DeletedGuard hidden(table_->session(), false);
    // The walk below ends past the last record, so the position is noted first and put back
    // afterwards.
    const std::uint32_t keep = table_->recno();
    for (table_->go_top(); !table_->eof(); table_->skip()) {
      rows_.push_back(table_->recno());
      std::vector<QString> row;
      // cell() reads the record the table stands on, so the texts must be taken here, before the
      // skip.
      for (std::size_t c = 0; c < columns_.size(); ++c) row.push_back(cell(rows_.back(), int(c)));
      cells_.push_back(std::move(row));
    }
    // A table that already stood at its end has a record number outside the range: with 5 records,
    // keep may be 6. There is no such record to return to, so the table then stays where the walk
    // ended.
    if (keep >= 1 && keep <= table_->reccount()) table_->go(keep);
  }
  endResetModel();
}

// Formats one field of the record the table stands on now. The record number passed in is not
// used, so the caller positions the table first: show() by its walk, setData() by go(). A column
// whose field the table lacks gives an empty text.
QString ReportGridModel::cell(std::uint32_t, int column) const {
  const int i = field_index_[std::size_t(column)];
  if (i < 0) return {};
  const std::string& mask = columns_[std::size_t(column)].mask;
  // Masks of texts ("XXXXXXXXXX") only limit the width; "9-999" shows the mix code's dash.
  const bool number = table_->fields()[std::size_t(i)].type == xbase::FieldType::Numeric;
  // Numbers take their column's mask as it is. Other fields take it just for the two listed
  // patterns, and an empty picture otherwise.
  const std::string picture = number || mask == "9-999" || mask == "99:99" ? mask : std::string();
  return q(field_text(*table_, i, picture));
}

// Moves the highlight by repainting two rows, the old one and the new one. An invalid index
// arrives as row -1 and is ignored, so the last row keeps its colour when the view has no current
// cell.
void ReportGridModel::set_current(int row) {
  if (row == current_ || row < 0 || row >= rowCount()) return;
  const int old = current_;
  current_ = row;
  emit dataChanged(index(old, 0), index(old, columnCount() - 1), {Qt::BackgroundRole});
  emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::BackgroundRole});
}

QVariant ReportGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto r = std::size_t(index.row()), c = std::size_t(index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // The editor opens with the same formatted text as the cell shows, so setData() gets that
      // text back if the clerk changes nothing.
      return cells_[r][c];
    case Qt::BackgroundRole:
      return index.row() == current_ ? kGold : kBlue;
    case Qt::FontRole:
      return bold_font();
    case Qt::TextAlignmentRole: {
      const int i = field_index_[c];
      const bool number =
          i >= 0 && table_->fields()[std::size_t(i)].type == xbase::FieldType::Numeric;
      return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default:
      return {};
  }
}

QVariant ReportGridModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return q(columns_[std::size_t(section)].header);
  if (role == Qt::FontRole) return bold_font();
  // The colour list may be shorter than the columns or empty; sections beyond its end keep the
  // style's plain look.
  if (role == Qt::BackgroundRole && std::size_t(section) < header_colours.size()) {
    return header_colours[std::size_t(section)];
  }
  return {};
}

Qt::ItemFlags ReportGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // A column without a matching field has nowhere to store an edit, so it stays read-only.
  if (field_index_[std::size_t(index.column())] >= 0) f |= Qt::ItemIsEditable;
  return f;
}

// Writes one typed cell straight into its record, converted by the field's type. Text that does
// not parse as the number or date, or a field of another type, leaves ok false: nothing is written
// and the old cell text stays.
bool ReportGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || table_ == nullptr) return false;
  const int i = field_index_[std::size_t(index.column())];
  if (i < 0) return false;
  const xbase::FieldDef& f = table_->fields()[std::size_t(i)];
  const QString typed = value.toString().trimmed();
  bool ok = false;
  keld::guarded(station_, "rview", [&] {
    // The table may stand on another record by now. The row's own record must be current both for
    // the replace and for cell(), which is called after the guarded step.
    table_->go(rows_[std::size_t(index.row())]);
    if (f.type == xbase::FieldType::Numeric) {
      // A cleared number cell counts as 0 instead of failing to parse.
      const auto d = xbase::Decimal::parse(typed.isEmpty() ? "0" : typed.toStdString());
      if (!d) return;
      table_->replace(f.name, *d);
    } else if (f.type == xbase::FieldType::Date) {
      const auto d = xbase::Date::from_text(typed.toStdString());
      if (!d) return;
      table_->replace(f.name, *d);
    } else if (f.type == xbase::FieldType::Character) {
      table_->replace(f.name, station_.stored_text(typed));
    } else {
      return;
    }
    ok = true;
  });
  if (!ok) return false;
  // The text is read back from the table, so the grid shows the stored value in its mask and not
  // the raw typing.
  cells_[std::size_t(index.row())][std::size_t(index.column())] =
      cell(rows_[std::size_t(index.row())], index.column());
  emit dataChanged(index, index);
  return true;
}

// ------------------------------------------------------------------ the form

rview* open_plant_report(keld::Station& station, QWidget* opener) {
  // The form deletes itself on close, so the caller must not delete it or use the returned pointer
  // after that.
  auto* form = new rview(station, opener, plant_sources(station), plant_day_files(station));
  form->show();
  form->activateWindow();
  return form;
}

namespace {

QLabel* label(QWidget* parent, const QString& text, int x, int y, int w, int h = 24) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, h);
  return l;
}

QLineEdit* box(QWidget* parent, const QString& name, int x, int y, int w) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setGeometry(x, y, w, 24);
  return e;
}

// A figure the viewer shows: right-aligned, never typed in.
QLineEdit* figure_box(QWidget* parent, const QString& name, int x, int y, int w) {
  QLineEdit* e = box(parent, name, x, y, w);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  e->setAlignment(Qt::AlignRight);
  return e;
}

}  // namespace

void rview::build_dates() {
  using K = keld::ControlKind;
  // Both dates start with the same day, so the first compute in the constructor covers a single
  // day.
  const QString today = q(station_.state.day_files.yydate);
  keld::build_controls(this, {
                                 {"", K::Label, 10, 10, 56, 24, "시작일자"},
                                 {"Text1", K::Box, 66, 10, 90, 24, today, &Text1},
                                 {"", K::Label, 166, 10, 56, 24, "종료일자"},
                                 {"Text2", K::Box, 222, 10, 90, 24, today, &Text2},
                             });
  Text1->setMaxLength(10);
  Text2->setMaxLength(10);
  // Only the end date is watched: a changed start date takes effect when the focus next leaves
  // Text2.
  Text2->installEventFilter(this);
}

// The month's and the period's totals, all, private and public.
void rview::build_totals() {
  auto* month = new QGroupBox("월계", this);
  month->setObjectName("Group_month");
  month->setGeometry(330, 2, 330, 70);
  Label_month = label(month, "", 8, 16, 314, 20);
  Label_month->setObjectName("Label_month");
  auto* period = new QGroupBox("기간", this);
  period->setObjectName("Group_period");
  period->setGeometry(670, 2, 336, 70);
  const char* captions[] = {"총합계:", "사급:", "관급:"};
  for (int g = 0; g < 2; ++g) {
    QWidget* parent = g == 0 ? static_cast<QWidget*>(month) : period;
    for (int i = 0; i < 3; ++i) {
      // Boxes stand 108 pixels apart. The month's row sits lower (38 against 24) because
      // Label_month takes the space from 16 to 36 above it.
      const int x = 6 + i * 108, y = g == 0 ? 38 : 24;
      label(parent, captions[i], x, y, 42);
      // totals holds the month in 0 to 2 and the period in 3 to 5, the order show_boxes() fills
      // them in. The period's second box has g = 1 and i = 1, so it is totals[4], named
      // Text_total5.
      totals[std::size_t(g * 3 + i)] =
          figure_box(parent, QString("Text_total%1").arg(g * 3 + i + 1), x + 40, y, 64);
    }
  }
}

// The view's title, its grid, the sums under it and the charts.
void rview::build_grid_and_sums() {
  Label_title = label(this, "", 10, 80, 600, 30);
  Label_title->setObjectName("Label_title");
  QFont title_font("NanumGothic", 16);
  title_font.setBold(true);
  Label_title->setFont(title_font);

  Grid1 = new QTableView(this);
  Grid1->setObjectName("Grid1");
  Grid1->setGeometry(10, 114, 996, 430);
  model = new ReportGridModel(station_, this);
  Grid1->setModel(model);
  Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  // Some native styles ignore a header section's background colour. Fusion paints it, which
  // header_colours relies on.
  Grid1->horizontalHeader()->setStyle(QStyleFactory::create("Fusion"));
  Grid1->installEventFilter(this);
  // setModel() creates the selection model, so this connection has to come after it; replacing the
  // grid's model would lose it.
  connect(Grid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& now) { model->set_current(now.row()); });

  Label_sum = label(this, "합   계", 10, 546, 94);
  Label_sum->setObjectName("Label_sum");
  Label_sum->setAlignment(Qt::AlignCenter);
  Label_sum->setFrameShape(QFrame::Box);
  // Eleven boxes, Text_sum3 to Text_sum13, for the grid columns with index 2 to 12. Their x
  // position and width here are placeholders until place_truck_totals() lines them up.
  for (int i = 0; i < 11; ++i) {
    truck_sum_boxes.push_back(figure_box(this, QString("Text_sum%1").arg(i + 3), 0, 546, 40));
  }
  Text_cnt1 = figure_box(this, "Text_cnt1", 0, 546, 52);

  for (QChartView** v : {&chart_spec, &chart_truck}) {
    *v = new QChartView(this);
    (*v)->setGeometry(10, 574, 996, 1);
    (*v)->hide();
  }
  chart_spec->setObjectName("chart_spec");
  chart_truck->setObjectName("chart_truck");
}

void rview::build_greeting() {
  Label_greet1 = label(this, "일보 인쇄", 200, 220, 600, 60);
  Label_greet1->setObjectName("Label_greet1");
  Label_greet1->setAlignment(Qt::AlignCenter);
  QFont big("NanumGothic", 28);
  big.setBold(true);
  Label_greet1->setFont(big);
  Label_greet2 = label(this, "좋은 기분으로 일을 마치길...!", 200, 290, 600, 40);
  Label_greet2->setObjectName("Label_greet2");
  Label_greet2->setAlignment(Qt::AlignCenter);
  QFont mid("NanumGothic", 16);
  Label_greet2->setFont(mid);

}

// One button a view, then the print, the approval boxes and the quit.
void rview::build_buttons() {
  // x runs on past the last view button and places the next two. Seven views, for example, would
  // leave it at 710, putting print at 720 and approval at 804, clear of the quit button at 966.
  int x = 10;
  for (int n : view_numbers()) {
    auto* b = new QPushButton(q(view_spec(n).button), this);
    b->setObjectName(QString("Command_view%1").arg(n));
    b->setGeometry(x, 656, 96, 36);
    connect(b, &QPushButton::clicked, this, [this, n] { show_view(n); });
    view_buttons[n] = b;
    x += 100;
  }
  using K = keld::ControlKind;
  keld::build_controls(
      this,
      {
          {"Command_print", K::SpaceButton, x + 10, 656, 80, 36, "인쇄", &Command_print,
           [this] { print(); }},
          {"Command_seo", K::SpaceButton, x + 94, 656, 96, 36, "결재난 수정", &Command_seo,
           [this] { open_approval(); }},
          {"Command_quit", K::SpaceButton, 966, 652, 40, 44, {}, &Command_quit, [this] { quit(); },
           "출하관리 프로그램을 끝냄니다."},
      });
  // The filter on these two buttons catches right clicks: on print it opens the layout editor, on
  // approval it asks the preview question.
  Command_print->installEventFilter(this);
  Command_seo->installEventFilter(this);
  Command_quit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
}

rview::rview(keld::Station& station, QWidget* opener, ReportSources sources, DayPathFn day_path)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      station_(station),
      opener_(opener) {
  setObjectName("rview");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("일보인쇄");
  setFixedSize(1016, 700);
  // Filled while the form is open; finish() clears it again.
  station_.state.form_handles.Rview_name = "rview";
  if (!day_path) day_path = plant_day_files(station_);
  report_ = std::make_unique<DailyReport>(station_, sources, std::move(day_path));
  report_->export_detail = [this](const ResultTable& rows) {
    write_detail_xlsx(rows, station_.working_folder() / kDetailSheetName);
  };
  // Read before the opener is disabled, because a disabled widget loses the focus and the one to
  // return to would no longer be known.
  opener_focus_ = QApplication::focusWidget();
  if (opener_) opener_->setEnabled(false);

  build_dates();
  build_totals();
  build_grid_and_sums();
  build_greeting();
  build_buttons();
  Grid1->hide();
  Label_sum->hide();
  for (QLineEdit* e : truck_sum_boxes) e->hide();
  Text_cnt1->hide();

  // Must follow the build steps: recompute() reads both date boxes, hides the charts and fills the
  // total boxes.
  keld::guarded(station_, "rview", [this] { recompute(); });
  Text1->setFocus();
}

rview::~rview() = default;

// Computes for the dates as they are typed now. The charts are hidden because they were drawn from
// the previous figures; they return when view 4 or 5 is chosen again.
void rview::recompute() {
  report_->compute(Text1->text().toStdString(), Text2->text().toStdString());
  chart_spec->hide();
  chart_truck->hide();
  show_boxes();
}

// The report's box texts are matched to totals by position alone, so both must keep the same order
// and the report may not return more than there are boxes.
void rview::show_boxes() {
  Label_month->setText(q(report_->month_caption()));
  const auto b = report_->boxes();
  for (std::size_t i = 0; i < b.size(); ++i) totals[i]->setText(q(b[i]));
}

// Switches the form to view n. The report prepares the view first, then all extras of the previous
// view are hidden, and the extras of this one are shown at the end. The grid must have its new
// size before the sums and charts are placed, since both are measured from its bottom edge.
void rview::show_view(int n) {
  keld::guarded(station_, "rview", [&] {
    const ViewSpec& spec = report_->show(n);
    chart_spec->hide();
    chart_truck->hide();
    Label_greet1->hide();
    Label_greet2->hide();
    Label_sum->hide();
    for (QLineEdit* e : truck_sum_boxes) e->hide();
    Text_cnt1->hide();
    model->show(&report_->view_table(), spec.columns);
    if (n == 5) {
      model->header_colours.clear();
      // View 5 has 13 columns in three colour groups: 0 and 1 green, 2 to 9 yellow, 10 to 12
      // orange. The model's reset came before the colours were set, so the header is told to
      // repaint itself.
      for (int c = 0; c < 13; ++c) {
        model->header_colours.push_back(c < 2    ? QColor(0, 255, 128)
                                        : c < 10 ? QColor(255, 255, 128)
                                                 : QColor(255, 128, 0));
      }
      emit model->headerDataChanged(Qt::Horizontal, 0, 12);
    }
    for (std::size_t c = 0; c < spec.columns.size(); ++c) {
      Grid1->setColumnWidth(int(c), spec.columns[c].width);
    }
    Grid1->verticalHeader()->setDefaultSectionSize(n == 5 ? 18 : 24);
    // Views with a chart leave room for it under the grid.
    const bool chart = n == 4 || n == 5;
    // The heights decide where everything below goes. View 5 starts at 114 with height 220, so its
    // bottom is 333; the sums start at 335 and the chart at 363. View 4 ends at 363 and its chart
    // starts at 367.
    Grid1->setGeometry(10, 114, 996, chart ? (n == 5 ? 220 : 250) : 430);
    Label_title->setText(q(spec.title));
    Grid1->show();
    if (n == 3) {
      // Adds the form margin, the row header and the first eight columns to find the left edge of
      // the ninth, so the count box stands right under column 8. View 3 must therefore keep at
      // least nine columns.
      int left = 10 + Grid1->verticalHeader()->width();
      for (int c = 0; c < 8; ++c) left += Grid1->columnWidth(c);
      Text_cnt1->setGeometry(left, 546, spec.columns[8].width, 24);
      Text_cnt1->setText(QString::number(station_.state.report_totals.CNT1_TOTAL));
      Text_cnt1->show();
    }
    if (n == 5) place_truck_totals();
    if (n == 4) show_chart(chart_spec, report_->chart_text());
    if (n == 5) show_chart(chart_truck, report_->chart_text());
    // Only the detail and schedule views write the period's 총합계 box; the others leave the six
    // boxes as the compute filled them.
    if (n == 6 || n == 7) totals[3]->setText(q(report_->boxes()[3]));
    Grid1->setFocus();
    // The reset left the grid without a current cell. Starting at the first one lets the arrow
    // keys work at once and meets the column 0 condition of the Ctrl+P key in eventFilter().
    if (model->rowCount() > 0) Grid1->setCurrentIndex(model->index(0, 0));
  });
}

// Lines up the sums with the columns above them: the caption spans columns 0 and 1, and box i
// stands under column i + 2. Needs the grid's final size and column widths. A box without a
// matching sum is shown blank.
void rview::place_truck_totals() {
  const std::vector<std::string> sums = report_->truck_totals();
  const int top = Grid1->geometry().bottom() + 2;
  int left = 10 + Grid1->verticalHeader()->width();
  Label_sum->setGeometry(left, top, Grid1->columnWidth(0) + Grid1->columnWidth(1), 24);
  Label_sum->show();
  left += Grid1->columnWidth(0) + Grid1->columnWidth(1);
  for (std::size_t i = 0; i < truck_sum_boxes.size(); ++i) {
    const int w = Grid1->columnWidth(int(i) + 2);
    truck_sum_boxes[i]->setGeometry(left, top, w, 24);
    truck_sum_boxes[i]->setText(i < sums.size() ? q(sums[i]) : QString());
    truck_sum_boxes[i]->show();
    left += w;
  }
}

// Builds a new bar chart from the report's text and puts it between the grid and the button row.
// Which of the two views is passed decides the captions and the gap under the grid.
void rview::show_chart(QChartView* view, const std::string& text) {
  const ChartData data = parse_chart_text(text);
  auto* chart = new QChart();
  auto* set = new QBarSet(view == chart_spec ? "출하량" : "회전수");
  QStringList labels;
  double top = 0;
  for (std::size_t i = 0; i < data.labels.size(); ++i) {
    *set << data.values[i];
    labels << q(data.labels[i]);
    top = std::max(top, data.values[i]);
  }
  auto* series = new QBarSeries();
  series->append(set);
  chart->addSeries(series);
  auto* x = new QBarCategoryAxis();
  x->append(labels);
  chart->addAxis(x, Qt::AlignBottom);
  series->attachAxis(x);
  auto* y = new QValueAxis();
  // The axis ends a tenth above the tallest bar: 50 gives 55. With no data or only zeros it runs
  // to 1, as an axis from 0 to 0 would have no height.
  y->setRange(0, top > 0 ? top * 1.1 : 1);
  chart->addAxis(y, Qt::AlignLeft);
  series->attachAxis(y);
  chart->legend()->hide();
  chart->setTitle(view == chart_spec ? "규격별 출하량" : "차량별 회전수");
  // The view takes ownership of the new chart and gives up the old one, so the old chart has to be
  // fetched before the swap and deleted after it. This also covers the empty chart a new view
  // starts with.
  QChart* old = view->chart();
  view->setChart(chart);
  delete old;
  // The larger gap of 30 clears the row of truck sums, which starts 2 pixels under the grid and is
  // 24 high.
  const int top_y = Grid1->geometry().bottom() + (view == chart_truck ? 30 : 4);
  view->setGeometry(10, top_y, 996, 650 - top_y);
  view->show();
}

// Prints through the station's own layout printer when the station has a Qt ticket printer, and
// otherwise through one set up from this machine's local settings. The form comes forward again
// afterwards in both cases.
void rview::print() {
  keld::guarded(station_, "rview", [this] {
    const LocalSettings settings = read_local_settings(station_.working_folder());
    QtTicketPrinter* ticket = dynamic_cast<QtTicketPrinter*>(station_.printer());
    QtLayoutPrinter own(print_options(settings, this));
    report_->print(ticket ? static_cast<LayoutPrinter&>(ticket->layouts()) : own);
  });
  come_back(Command_print);
}

bool rview::quit() {
  const bool yes = station_.dialogs().yes_no("일보 인쇄", " 일보 확인을 종료하시겠습니까?",
                                             Dialogs::Icon::Question);
  if (!yes) {
    come_back(Command_quit);
    return false;
  }
  // closeEvent() refuses to close while this flag is unset, so it has to be set before close().
  closing_ = true;
  close();
  return true;
}

// Undoes what opening the form did. The order matters: the approval window works on the report's
// tables and goes first, and the model drops its table pointer before the work area is closed.
void rview::finish() {
  if (approval) approval->close();
  model->show(nullptr, {});
  keld::guarded(station_, "rview", [this] {
    if (xbase::Table* h = station_.areas.find(area::kHoching)) {
      station_.areas.select(area::kHoching);
      h->go_top();
    }
    station_.areas.close(98);
  });
  station_.state.form_handles.Rview_name.clear();
  // The opener is enabled before it gets the focus, since a disabled widget cannot take it.
  if (opener_) {
    opener_->setEnabled(true);
    opener_->window()->activateWindow();
    // The former focus widget is used only if it still lies inside the opener. If the opener
    // itself had the focus, isAncestorOf() is false and the other branch gives the same result.
    if (opener_focus_ && opener_->isAncestorOf(opener_focus_)) {
      opener_focus_->setFocus();
    } else {
      opener_->setFocus();
    }
  }
}

// Brings the form back in front after a dialog or a print. A null focus leaves the focus where it
// is.
void rview::come_back(QWidget* focus) {
  raise();
  activateWindow();
  if (focus) focus->setFocus();
}

// Closing by the window system, such as Alt+F4, arrives here too and is ignored unless quit() has
// set closing_.
void rview::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    event->ignore();  // no close box: only the quit button closes the report
    return;
  }
  finish();
  event->accept();
}

void rview::preview_question() {
  const bool yes = station_.dialogs().yes_no("미리보기 설정", "미리보기로 설정하시겠습니가?",
                                             Dialogs::Icon::Stop);
  // The setting is inverted against the answer: yes stores 0, no stores 1.
  station_.state.print_settings.송장인쇄 = yes ? 0 : 1;
  come_back(Command_seo);
}

// Keeps to one approval window: pressing the button while it is open only brings it to the front.
void rview::open_approval() {
  if (approval) {
    approval->raise();
    approval->activateWindow();
    return;
  }
  keld::guarded(station_, "rview", [this] {
    approval = new ApprovalDialog(station_, *this);
    approval->show();
    approval->activateWindow();
  });
}

// Starts the configured editor on a layout from the print folder. It is started detached, so it
// keeps running after the report closes. An empty setting and a failed start lead to the same
// message.
void rview::open_designer(const std::string& layout) {
  const LocalSettings settings = read_local_settings(station_.working_folder());
  const QString file =
      QString::fromStdString(layout_path(station_.paths(), "print\\" + layout).string());
  if (settings.designer.isEmpty() || !QProcess::startDetached(settings.designer, {file})) {
    station_.dialogs().ok("일보 인쇄", "레이아웃 편집기가 설정되지 않았습니다: " + file);
    come_back(Command_print);
  }
}

// Handles the end date, right clicks on two buttons and one key of the grid. The focus event is
// passed on so that the box still finishes its own handling; the clicks and the key stop here.
bool rview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Text2 && event->type() == QEvent::FocusOut) {
    keld::guarded(station_, "rview", [this] { recompute(); });
  }
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    if (watched == Command_print) {
      // shown() is 0 until a view has been chosen; view 1's layout is opened then.
      const int n = report_->shown() != 0 ? report_->shown() : 1;
      open_designer(view_spec(n).layout);
      return true;
    }
    if (watched == Command_seo) {
      preview_question();
      return true;
    }
  }
  // Ctrl+P in the first column hands the widths of columns 0 to 10 to grid_width(). For a view
  // with fewer columns the missing ones are passed as 0.
  if (watched == Grid1 && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_P && (k->modifiers() & Qt::ControlModifier) &&
        Grid1->currentIndex().column() == 0) {
      std::vector<int> widths;
      for (int c = 0; c < 11; ++c) widths.push_back(Grid1->columnWidth(c));
      keld::guarded(station_, "rview", [&] { grid_width(station_, "Grid1", widths); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------------ approval boxes

ApprovalDialog::ApprovalDialog(keld::Station& station, rview& report)
    : QWidget(&report, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      station_(station),
      report_(report) {
  setObjectName("결재난대화상자");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("결재");
  setFixedSize(260, 300);
  // gul() runs before the record is read. Its number is then kept, because the table is shared
  // with the report and may stand elsewhere when a box is stored later.
  report_.report().gul();
  xbase::Table& seo = report_.report().seo();
  recno_ = seo.recno();

  auto* heading = new QLabel("결재칸 수정", this);
  heading->setGeometry(10, 6, 240, 26);
  QFont f("NanumGothic", 12);
  f.setBold(true);
  heading->setFont(f);
  auto* cl = new QLabel("결재 칸수", this);
  cl->setGeometry(10, 40, 90, 24);
  count_box = new QLineEdit(this);
  count_box->setObjectName("Text_no1");
  count_box->setGeometry(110, 40, 40, 24);
  count_box->setInputMask("9");
  // A stored count outside 0 to 6 is shown as the nearest limit, so 9 appears as 6. The input mask
  // lets one digit through, and store() limits it again.
  count_box->setText(QString::number(std::clamp<long long>(seo.integer("NO1"), 0, 6)));
  count_box->installEventFilter(this);
  for (int i = 0; i < 6; ++i) {
    auto* l = new QLabel(QString("결재<%1 >").arg(i + 1), this);
    l->setGeometry(10, 70 + i * 30, 90, 24);
    QLineEdit* e = new QLineEdit(this);
    e->setObjectName(QString("Text_man%1").arg(i + 1));
    e->setGeometry(110, 70 + i * 30, 140, 24);
    // The six title boxes match the fields MAN1 to MAN6, box index 0 going to MAN1; store() uses
    // the same rule in reverse.
    e->setText(q(xbase::utf8(xbase::trim(seo.text("MAN" + std::to_string(i + 1))))));
    e->installEventFilter(this);
    title_boxes[std::size_t(i)] = e;
  }
  Command_ok = new QPushButton("완 료", this);
  Command_ok->setObjectName("Command_ok");
  Command_ok->setGeometry(30, 256, 90, 32);
  Command_cancel = new QPushButton("취  소", this);
  Command_cancel->setObjectName("Command_cancel");
  Command_cancel->setGeometry(140, 256, 90, 32);
  connect(Command_ok, &QPushButton::clicked, this, [this] { done_clicked(); });
  connect(Command_cancel, &QPushButton::clicked, this, [this] {
    // focusWidget() may be a button or nothing; the cast then gives null and store() does nothing.
    store(qobject_cast<QLineEdit*>(focusWidget()));
    close();
    back_to_report();
  });
  count_box->setFocus();
}

// Writes one box to its field as soon as it is left, so edits reach the table box by box and not
// together at the end. A null box is ignored.
void ApprovalDialog::store(QLineEdit* box) {
  if (box == nullptr) return;
  keld::guarded(station_, "결재", [&] {
    xbase::Table& seo = report_.report().seo();
    seo.go(recno_);
    if (box == count_box) {
      // An emptied count box reads as 0, and 8 becomes 6. The limited number is put back in the
      // box so that it shows what was stored.
      const int n = std::clamp(box->text().toInt(), 0, 6);  // 0 to 6 boxes
      box->setText(QString::number(n));
      seo.replace("NO1", n);
      return;
    }
    for (std::size_t i = 0; i < title_boxes.size(); ++i) {
      if (title_boxes[i] == box) {
        seo.replace("MAN" + std::to_string(i + 1), station_.stored_text(box->text()));
      }
    }
  });
}

// Stores the box still being edited before gul() runs, since it may not have lost the focus yet.
// Command_cancel takes the same path without the gul() call.
void ApprovalDialog::done_clicked() {
  store(qobject_cast<QLineEdit*>(focusWidget()));
  keld::guarded(station_, "결재", [this] { report_.report().gul(); });
  close();
  // Still valid after close(): deletion on close is deferred to the event loop, so the members
  // outlive this call.
  back_to_report();
}

void ApprovalDialog::back_to_report() {
  report_.raise();
  report_.activateWindow();
  report_.Command_seo->setFocus();
}

// Stores the box being left, whichever of the seven it is, and lets the event go on to the box.
bool ApprovalDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) store(qobject_cast<QLineEdit*>(watched));
  return QWidget::eventFilter(watched, event);
}

// A right click on the window opens the layout named in FINAME in the editor. Unlike
// rview::open_designer(), it gives no message when no editor is configured.
void ApprovalDialog::contextMenuEvent(QContextMenuEvent* event) {
  const LocalSettings settings = read_local_settings(station_.working_folder());
  const QString file = QString::fromStdString(
      layout_path(station_.paths(), "print\\" + station_.state.print_settings.FINAME).string());
  if (!settings.designer.isEmpty()) QProcess::startDetached(settings.designer, {file});
  event->accept();
}

}  // namespace keld::reports
