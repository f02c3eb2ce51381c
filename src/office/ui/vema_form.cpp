/*
 * Runs the office console window: the constructor builds the widgets group by group, fills them
 * from the station's tables and then starts the timers. Every 2 seconds Timer2 takes a look at the
 * shared folder and shows the plant's state; every 30 seconds Timer1 asks for a refresh, as Timer2
 * does when the monitor wants one at once. Both go through refresh_when_idle(), which holds the
 * refresh back while the clerk types or a box is open. The grid, the day buttons and the review
 * depend on station_.state.work, so changing it means redrawing them.
 */
#include "office/ui/vema_form.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QStyle>

#include "console/truck_trips.h"
#include "core/areas.h"
#include "core/station.h"
#include "core/ui/control_tab.h"
#include "core/ui/control_table.h"
#include "core/ui/table_browse.h"
#include "core/ui/table_structure.h"
#include "office/mix_send.h"
#include "office/office_load.h"
#include "office/ui/o_vema_form.h"
#include "records/station_set.h"
#include "records/ui/car_disp_form.h"
#include "records/ui/form_requester.h"
#include "records/ui/mdesign_editor.h"
#include "records/vehicle_status.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"
#include "xbase/work_areas.h"

namespace keld::office {

namespace {

constexpr int kMonitorMs = 2000;
constexpr int kRefreshMs = 30000;
// Pixels the trip list gains or loses in zoom_trips().
constexpr int kZoomStep = 400;

QString text_of(const std::string& cp949) {
  return QString::fromStdString(xbase::utf8(xbase::trim(cp949)));
}

// Each entry is header, field, mask and width in pixels. RowsModel formats numbers by the mask and
// right-aligns the column; a column with an empty mask shows its value as it is, with the default
// alignment.
const std::vector<ColumnSpec>& queue_columns() {
  static const std::vector<ColumnSpec> c = {{"No", "CODE", "99", 28},
                                            {"거 래 처", "SAHO", "", 150},
                                            {"현 장 명", "HYUN", "", 150},
                                            {"규격No", "BCODE", "9-999", 52},
                                            {"규  격", "TYPE", "", 76},
                                            {"m3", "LUBE", "99.99", 44},
                                            {"인쇄량", "S_LUBE", "99.99", 48},
                                            {"차번", "CNO", "", 40},
                                            {"기사명", "NAME", "", 60},
                                            {"시간", "TIME", "", 40},
                                            {"확인", "BNO", "", 30}};
  return c;
}

QTableView* make_grid(QWidget* parent, const QString& name, QAbstractItemModel* model,
                      const std::vector<ColumnSpec>* columns) {
  auto* v = new QTableView(parent);
  v->setObjectName(name);
  v->setModel(model);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->verticalHeader()->setDefaultSectionSize(20);
  v->verticalHeader()->setFixedWidth(14);
  // The model has to be set before this: a header without sections ignores a width. A null
  // `columns` leaves the widths to the caller, as for Grid2.
  if (columns) {
    for (int i = 0; i < int(columns->size()); ++i) v->setColumnWidth(i, (*columns)[i].width);
  }
  return v;
}

// The caption takes 70 pixels from x and the box starts at x + 72, so a figure is 152 wide: at x
// 832 its box runs from 904 to 984. It takes no focus, which keeps it out of the Tab order.
QLineEdit* figure(QWidget* parent, const QString& name, const QString& caption, int x, int y) {
  auto* l = new QLabel(caption, parent);
  l->setGeometry(x, y, 70, 22);
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setGeometry(x + 72, y, 80, 22);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  e->setAlignment(Qt::AlignRight);
  return e;
}

// A title's font: the label's own, larger and bold.
QFont title_font(const QLabel* label) {
  QFont big = label->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  return big;
}

}  // namespace

#ifndef KELD_MAKER_TEL
#define KELD_MAKER_TEL ""
#endif
#ifndef KELD_MAKER_TEL2
#define KELD_MAKER_TEL2 ""
#endif

QString maker_line() { return QString("별 솔 셈 틀   ☏ ") + KELD_MAKER_TEL; }

// maintenance() hands this line to settings_line_shown() together with the station's own text, to
// choose between the two kinds of maintenance.
QString settings_line() { return QString("별 솔 셈 틀   ☏ ") + KELD_MAKER_TEL2; }

// ------------------------------------------------------------------ models

RowsModel::RowsModel(Station& station, int area, std::vector<ColumnSpec> columns, QObject* parent)
    : QAbstractTableModel(parent), station_(station), area_(area), columns_(std::move(columns)) {}

// Reads the whole area again under a model reset, so a view on it loses its current cell and
// selection. When the area is not open the list ends up empty. rows_ and recnos_ grow together:
// the same index in both means the same record.
void RowsModel::reload() {
  beginResetModel();
  rows_.clear();
  recnos_.clear();
  if (xbase::Table* t = station_.areas.find(area_)) {
    t->scan([&](const xbase::Table& r) {
      QStringList cells;
      for (const ColumnSpec& c : columns_) {
        const int i = r.field_index(c.field);
        // A field the table lacks still gives an empty cell; leaving it out would shift the cells
        // after it under the wrong headers.
        if (i < 0) {
          cells << QString();
        } else if (r.fields()[std::size_t(i)].type == xbase::FieldType::Numeric) {
          cells << (c.mask[0] ? QString::fromStdString(xbase::transform(r.num(i), c.mask))
                              : QString::fromStdString(r.num(i).to_string()));
        } else {
          cells << text_of(r.text(i));
        }
      }
      rows_.push_back(cells);
      recnos_.push_back(r.recno());
    });
  }
  endResetModel();
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  if (role == Qt::DisplayRole) return rows_[std::size_t(index.row())].value(index.column());
  if (role == Qt::TextAlignmentRole && columns_[std::size_t(index.column())].mask[0]) {
    return int(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

QVariant RowsModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal && role == Qt::DisplayRole && section < int(columns_.size())) {
    return QString::fromUtf8(columns_[std::size_t(section)].header);
  }
  return {};
}

void TripsModel::set_rows(std::vector<TripRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// Moves only the marking; the rows keep their order here. The headers of all three columns are
// signalled, but only cells of columns 0 and 1, since the trip count has no sort colour.
void TripsModel::set_sorted_column(int column) {
  sorted_ = column;
  emit headerDataChanged(Qt::Horizontal, 0, 2);
  // With no rows the last index would be row -1, hence the test.
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 1));
}

QVariant TripsModel::data(const QModelIndex& index, int role) const {
  if (index.row() >= int(rows_.size())) return {};
  // The trips are a number (999): right-aligned like every figure.
  if (role == Qt::TextAlignmentRole && index.column() == 2) {
    return int(Qt::AlignRight | Qt::AlignVCenter);
  }
  const bool sorted = index.column() == sorted_;
  // Both sortable columns get an explicit background, yellow for the chosen one and white for the
  // other; the trip count keeps the view's own.
  if (role == Qt::BackgroundRole && index.column() < 2) {
    return sorted ? QColor(255, 255, 0) : QColor(255, 255, 255);
  }
  if (role == Qt::FontRole && sorted) {
    QFont f;
    f.setBold(true);
    return f;
  }
  if (role != Qt::DisplayRole) return {};
  const TripRow& r = rows_[std::size_t(index.row())];
  switch (index.column()) {
    case 0:
      return QString::fromStdString(xbase::utf8(r.cno));
    case 1:
      return QString::fromStdString(xbase::utf8(r.name));
    default:
      return r.trips;
  }
}

QVariant TripsModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || section < 0 || section > 2) return {};
  static const char* h[] = {"코드", "기사명", "회전수"};
  if (role == Qt::DisplayRole) return QString::fromUtf8(h[section]);
  // The trip count cannot be sorted by, so beyond its text its header gets no colour or weight.
  if (section > 1) return {};
  if (role == Qt::ForegroundRole) return section == sorted_ ? QColor(Qt::red) : QColor(Qt::black);
  if (role == Qt::FontRole) {
    QFont f;
    f.setBold(section == sorted_);
    return f;
  }
  return {};
}

// ------------------------------------------------------------------ the console

vema::vema(Station& station, int& EXT_CNT, QWidget* parent)
    : QWidget(parent),
      station_(station),
      EXT_CNT_(EXT_CNT),
      monitor_(station.state.station_config.SHA_D) {
  setObjectName("vema");
  setFixedSize(1024, 715);
  // Shared state is reset before any control is built: the grid's rebuild picks its columns and
  // widths by `work`, so a value left from earlier would give the wrong layout.
  station_.state.report_totals = {};
  station_.state.print_settings.PRT_CHK = 1;
  station_.state.work = 0;

  // The order matters. build_schedule_work() chains the Tab order over widgets the earlier steps
  // create, so it follows them, and the timers come last because their ticks write to Text5 and
  // Label12.
  build_queues_and_clock();
  build_schedule();
  build_trips();
  build_figures_and_message();
  build_bottom_row();
  build_schedule_work();
  start_timers();

  station_.step("vema init", [&] {
    tot_yejung();
    office_grid->rebuild();
    refresh_trips();
    refresh_queue(1);
    refresh_queue(2);
  });
}


void vema::build_queues_and_clock() {
  auto* title = new QLabel("레미콘 출하 현황", this);
  title->setObjectName("Label1");
  title->setGeometry(4, 2, 300, 22);
  title->setFont(title_font(title));

  // With two units the space above the schedule is split: Grid1 takes 26 to 154 and Grid5 156 to
  // 282. With one unit Grid1 runs down to 280 and Grid5 stays hidden, though its model exists and
  // is still filled at start.
  const bool two = station_.state.station_config.units() == 2;
  queue1_ = new RowsModel(station_, area::kQueue1, queue_columns(), this);
  queue2_ = new RowsModel(station_, area::kQueue2, queue_columns(), this);
  Grid1 = make_grid(this, "Grid1", queue1_, &queue_columns());
  Grid5 = make_grid(this, "Grid5", queue2_, &queue_columns());
  Grid1->setGeometry(4, 26, 760, two ? 128 : 254);
  Grid5->setGeometry(4, 156, 760, 126);
  Grid5->setVisible(two);
  for (QTableView* g : {Grid1, Grid5}) g->setEnabled(false);  // read only

  build_controls(this, {{"ClockTime", ControlKind::ReadOnly, 932, 2, 88, 22, {}, &ClockTime}});
  ClockTime->setAlignment(Qt::AlignCenter);
  auto* clock = new QTimer(this);
  connect(clock, &QTimer::timeout, this, &vema::show_time);
  clock->start(1000);
  // Shown once by hand, as the timer's first tick comes only after a second.
  show_time();
}

void vema::build_schedule() {
  auto* plan_title = new QLabel("레미콘 예정현황 ", this);
  plan_title->setGeometry(4, 286, 300, 20);
  plan_title->setFont(title_font(plan_title));
  OfficeGridHooks grid_hooks;
  grid_hooks.message = [this](const QString& m) { Text5->setText(m); };
  grid_hooks.vehicle_status = [this](int row) { open_schedule_window(row); };
  // A refresh that came while the clerk typed runs once the cell is left.
  grid_hooks.edit_ended = [this] { deferred_.idle([this] { run_refresh(); }); };
  office_grid = new OfficeGrid(station_, this, std::move(grid_hooks));
  Grid3 = office_grid->Grid3;
  Grid3->setGeometry(4, 308, 1016, 344);
  office_grid->Check4->setGeometry(6, 658, 74, 22);
  office_grid->Check1->setGeometry(82, 658, 76, 22);
  for (QCheckBox* box : {office_grid->Check4, office_grid->Check1}) {
    box->setVisible(station_.state.station_config.YYEJUNG == "Y");
  }
}

void vema::build_trips() {
  trips_ = new TripsModel(this);
  Label10 = new QLabel("차량별 현황", this);
  Label10->setObjectName("Label10");
  Label10->setGeometry(768, 26, 160, 20);
  Label10->installEventFilter(this);  // its double click
  Grid2 = make_grid(this, "Grid2", trips_, nullptr);
  Grid2->setGeometry(768, 48, 252, 176);
  Grid2->setColumnWidth(0, 60);
  Grid2->setColumnWidth(1, 110);
  Grid2->setColumnWidth(2, 54);
  Grid2->setToolTip("헤더를 클릭하면 그 순으로 정렬됩니다.");
  // A table view gets its mouse events on the viewport but its keys on the view itself, so
  // eventFilter() has to watch both.
  Grid2->viewport()->installEventFilter(this);
  Grid2->installEventFilter(this);  // the menu key
  connect(Grid2->horizontalHeader(), &QHeaderView::sectionClicked, this, &vema::order_trucks);
  // A marker left by a window that never closed (a crash) would mislead the ticket editor.
  records::remove_cardisp_marker(station_);
  build_controls(this, {{"Command9", ControlKind::Button, 768, 226, 60, 24, "확대", &Command9,
                         [this] { zoom_trips(); }, "자료를 많이 보이게함"}});
}

// Switches the trip list between its small and its large size. From height 176 it grows to 176 +
// 400 = 576, under the cap of 715 - 48 - 60 = 607, and the button moves to 48 + 576 + 2 = 626. The
// next click takes 400 off again and brings the button back to 226.
void vema::zoom_trips() {
  // The button's own position tells the state: above 400 the list is small, below it the list is
  // large. Moving the button in the layout therefore means checking this limit too.
  const bool down = Command9->y() <= 400;
  const int step = down ? kZoomStep : -kZoomStep;
  // The console's height caps how far the list can grow.
  const int grown = std::min(Grid2->height() + step, height() - Grid2->y() - 60);
  Grid2->resize(Grid2->width(), std::max(grown, 176));
  Command9->move(Command9->x(), Grid2->y() + Grid2->height() + 2);
  Command9->setText(down ? "축소" : "확대");
  // The enlarged list lies over the figures and the schedule grid; without raising it and its
  // button they could be covered by them.
  Grid2->raise();
  Command9->raise();
}

void vema::build_figures_and_message() {
  Text3 = figure(this, "Text3", "총예정량", 832, 226);
  Text4 = figure(this, "Text4", "총출하량", 832, 250);
  Text6 = figure(this, "Text6", "총잔량", 600, 284);
  Text7 = figure(this, "Text7", "출하율(%)", 832, 274);
  Text1 = figure(this, "Text1", "차대수", 440, 284);
  Text20 = figure(this, "Text20", "출하자", 160, 660);

  build_controls(this, {
                           {"Text5", ControlKind::ReadOnly, 4, 686, 700, 24, {}, &Text5},
                           {"Label12", ControlKind::Label, 708, 686, 270, 24, maker_line(),
                            &Label12},
                       });
  // The right-click is the maintenance, not the label's edit menu.
  Label12->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Label12, &QWidget::customContextMenuRequested, this, [this] { maintenance(); });
  maintenance_windows.choose_table = [this] {
    return choose_file(this, "화일 선택",
                       QString::fromStdString(station_.working_folder().string()), "dbf")
        .toStdString();
  };
  maintenance_windows.show_structure = [this](const xbase::Table& t) {
    show_structure(this, t, QString::fromStdString(t.path()));
  };
  maintenance_windows.browse = [this](const std::string& key) {
    // Expects the table to be open in kMaintenanceArea already. exec() returns only when the
    // window is closed, so the browse can live on the stack and take its title from t.
    xbase::Table& t = station_.areas.at(kMaintenanceArea);
    TableBrowse browse(station_, kMaintenanceArea, QString::fromStdString(t.path()), all_columns(t),
                       QString::fromStdString(key), this);
    browse.setObjectName(QString::fromStdString(key));
    browse.exec();
  };
}

// The quit, the mix transfer, the set editor and the past days' review.
void vema::build_bottom_row() {
  using K = ControlKind;
  build_controls(
      this,
      {
          {"Command1", K::Button, 980, 656, 40, 54, {}, &Command1, [this] { quit(true); },
           "출하관리 프로그램을 끝냄니다."},
          {"Command3", K::Button, 900, 656, 76, 26, "배합전송", &Command3,
           [this] { station_.step("Command3", [&] { 배합전송(station_); }); }, "배합자료"},
          {"Label_Combo3", K::Label, 604, 656, 56, 26, "배합설정", &Label_Combo3},
          {"Combo3", K::Combo, 660, 656, 126, 26, {}, &Combo3},
          {"Command2", K::Button, 790, 656, 106, 26, "지난일자 출하확인", &Command2,
           [this] { open_review(); }},
      });
  Command1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  const bool sets_shown = xbase::trim(station_.state.station_config.dDONG) != "N";
  // A dDONG of "N" hides the mix transfer together with the set box and its caption. The box is
  // then left without items too.
  Command3->setVisible(sets_shown);
  if (sets_shown) {
    for (int n = 0; n <= 9; ++n) Combo3->addItem(QString::fromStdString(records::set_box_item(n)));
    Combo3->setCurrentIndex(0);
  }
  Label_Combo3->setVisible(sets_shown);
  Combo3->setVisible(sets_shown);
  // Kept as a replaceable function, which choose_set() tests before calling.
  open_set_editor = [this](int digit) { records::mixbrow1(station_, digit, this); };
  // activated comes only from the clerk's choice, not from setCurrentIndex() above, and it also
  // comes when the item already shown is picked, so the same set can be opened twice in a row.
  connect(Combo3, &QComboBox::activated, this, &vema::choose_set);
}

void vema::open_review() {
  // The refresh pauses while the review works on the copies; its quit sets work back to 0.
  station_.state.work = 1;
  station_.state.form_handles.vema = "vema";
  // The review deletes itself on closing, so no pointer to it is kept. It gets the pickers and
  // requesters as they are now, which means set_pickers() has to run before it is opened.
  auto* review = new o_vema(station_, this);
  review->setAttribute(Qt::WA_DeleteOnClose);
  review->on_closed = [this] { review_closed(); };
  review->dorvo_programs = dorvo_programs;
  review->pickers = pickers_;
  review->requesters = requesters_;
  review->show();
}

void vema::build_schedule_work() {
  ScheduleDayHooks work_hooks;
  // The first row, on its customer name, has the keys.
  work_hooks.rebuild_schedule = [this] { office_grid->rebuild(); };
  work_hooks.tickets_changed = [this] { refresh_trips(); };
  work_hooks.message = [this](const QString& m) { Text5->setText(m); };
  // The hooks use office_grid and Text5, which the earlier build steps have already created.
  schedule_work = new ScheduleWork(station_, this, std::move(work_hooks));
  // Tab runs from the grid through the schedule buttons, the two boxes and the rest of the bottom
  // row, then to the trip list, and back to the grid.
  ScheduleWork& w = *schedule_work;
  QWidget* const order[] = {Grid3,
                            w.Command4,
                            w.Command5,
                            w.Command6,
                            w.Command8,
                            w.Command7,
                            office_grid->Check4,
                            office_grid->Check1,
                            Combo3,
                            Command2,
                            Command3,
                            Command1,
                            Grid2,
                            Command9};
  // Each call places one widget after another, so the pairs have to be set from the front of the
  // list to its end: 14 widgets make 13 calls.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    QWidget::setTabOrder(order[i], order[i + 1]);
  }
  // The trip list is read only: Tab leaves it.
  Grid2->setTabKeyNavigation(false);
  leave_by_control_tab_all(this);
}

// The plant monitor over the shared folder, and the refresh.
void vema::start_timers() {
  const StationConfig& c = station_.state.station_config;
  // Both paths are resolved once, here; a later change of SHA_D does not reach the look.
  look_ = std::make_unique<ShareLook>(station_.resolve(plant_prefix(station_) + "KELD.$$$"),
                                      station_.resolve(c.SHA_D + "\\ws1.bat"));
  // The first look starts now, so that the first monitor tick 2 seconds later can already find a
  // result.
  look_->start();

  Timer2 = new QTimer(this);
  connect(Timer2, &QTimer::timeout, this,
          [this] { station_.step("Timer2", [&] { tick_monitor(); }); });
  Timer2->start(kMonitorMs);
  Timer1 = new QTimer(this);
  connect(Timer1, &QTimer::timeout, this,
          [this] { station_.step("Timer1", [&] { tick_refresh(); }); });
  Timer1->start(kRefreshMs);
}

vema::~vema() {
  // The list holds a plain pointer to the requester, which dies with this window. It has to be
  // taken out first, and the list must still exist at this point.
  if (requesters_ && requester_) requesters_->remove("vema", requester_.get());
}

void vema::set_pickers(Pickers* pickers, records::Requesters* requesters) {
  // May be called again: the requester leaves the old list before the new one is stored, or the
  // old list would keep an entry nobody removes. The requester itself is made once and reused. A
  // null list just leaves the console unregistered.
  if (requesters_ && requester_) requesters_->remove("vema", requester_.get());
  pickers_ = pickers;
  requesters_ = requesters;
  office_grid->set_pickers(pickers);
  if (!requester_) requester_ = std::make_unique<records::FormRequester>(this);
  if (requesters_) requesters_->add("vema", requester_.get());
}

void vema::tot_yejung() {
  recount_.run([&] {
    const OfficeTotals t = office_recount(station_);
    Text3->setText(QString::fromStdString(xbase::transform(t.TOT_YE, "9999.99")));
    Text4->setText(QString::fromStdString(xbase::transform(t.TOT_CH, "9999.99")));
    Text6->setText(QString::fromStdString(xbase::transform(t.TOT_JAN, "9999.99")));
    Text7->setText(t.rate);
    Text1->setText(QString::number(t.trucks));
    // The shipper's name comes from the first record of the area. The field name is converted to
    // CP949 for the look-up; if the area is closed, the field is missing or the table is empty,
    // Text20 keeps what it showed.
    if (xbase::Table* h = station_.areas.find(area::kHoching)) {
      h->go_top();
      const int i = h->field_index(xbase::cp949("출하자"));
      if (i >= 0 && !h->eof()) Text20->setText(text_of(h->text(i)));
    }
  });
}

void vema::refresh_schedule() { office_grid->refresh(); }

// Any unit other than 2 means the first queue.
void vema::refresh_queue(int unit) { (unit == 2 ? queue2_ : queue1_)->reload(); }

void vema::refresh_trips() {
  // When the ticket area is not open the old list stays, unlike the queues, which are emptied.
  if (xbase::Table* t = station_.areas.find(area::kTicket)) trips_->set_rows(office_trip_list(*t));
}

// Only asks for a repaint; nothing is read again. The data comes through run_refresh().
void vema::refresh() { update(); }

void vema::set_message(const QString& text, MonitorColour colour) {
  Text5->setText(text);
  QPalette p = Text5->palette();
  p.setColor(QPalette::Text, colour == MonitorColour::Red ? Qt::red : Qt::blue);
  Text5->setPalette(p);
}

// Takes the result of the look begun a tick earlier and starts the next one, so what is shown is
// about 2 seconds old. The result is optional and goes to the monitor as it is, even when there is
// none.
void vema::tick_monitor() {
  const std::optional<MarkerLook> look = look_->take();
  look_->start();
  const MonitorTick t = monitor_.tick(look, station_.clock().now(), EXT_CNT_);
  // The plant seen again: the refresh at once, but never under the clerk's typing or a box.
  if (t.refresh_now) refresh_when_idle();
  // Comes after the refresh, so the monitor's text and colour replace what the refresh appended to
  // Text5. A message from the grid or the day buttons likewise lasts only until the next tick.
  set_message(t.text, t.colour);
  // Label12 alternates between the maker's line and the station's text every tick; maintenance()
  // reads this flag to know which one is on show.
  maker_line_ = !maker_line_;
  Label12->setText(
      maker_line_ ? maker_line()
                  : QString::fromStdString(xbase::utf8(station_.state.station_config.nname_tel)));
}

// Supplies the steps of a refresh; which of them run, and in what order, is up to
// office_refresh(), which gets `work` and the counter shared with the monitor.
void vema::run_refresh() {
  RefreshHooks h;
  h.refresh_queues = [this] {
    refresh_queue(1);
    if (station_.state.station_config.units() == 2) refresh_queue(2);
  };
  h.append = [this](const QString& s) { Text5->setText(Text5->text() + s); };
  h.recount = [this] { tot_yejung(); };
  h.message_blue = [this] { set_message(Text5->text(), MonitorColour::Blue); };
  h.rebuild_trips = [this] { refresh_trips(); };
  // A rebuild puts the cursor back on the first row, while refresh_form below keeps it on RECPOS;
  // swapping the two would throw the clerk off the row.
  h.rebuild_schedule = [this] { office_grid->rebuild(); };
  h.refresh_form = [this] {
    refresh_schedule();
    update();
  };
  office_refresh(station_.state.work, EXT_CNT_, h);
}

void vema::tick_refresh() { refresh_when_idle(); }

void vema::refresh_when_idle() {
  // A box open over the console waits for the clerk: the refresh runs once it is closed.
  const bool busy = QApplication::activeModalWidget() != nullptr || office_grid->editing();
  // The grid's edit_ended hook asks the same deferred_, so a refresh held back by typing need not
  // wait for the next 30-second tick.
  deferred_.due(busy, [this] { run_refresh(); });
}

// Returns false and changes nothing when the clerk says no. The button asks the long question, Esc
// the short one.
bool vema::quit(bool long_question) {
  const QString q =
      long_question ? "레미콘 출하 관리 프로그램 1.0\r종료하시겠습니까?" : " 종료하시겠습니까?";
  if (!station_.dialogs().yes_no("종료 확인", q, Dialogs::Icon::Question)) return false;
  // Stopped before on_quit, so that no monitor look or refresh runs while the program is being
  // ended.
  Timer1->stop();
  Timer2->stop();
  // A code a look-up left here would read as a maintenance request once the loop ends: the
  // office start-up ends the program.
  station_.state.picker_protocol.LOOK_CODE.clear();
  if (on_quit) on_quit();
  return true;
}

// Returns null when the row is out of range or the window could not be opened; w is set last,
// after the window is shown and has the keys. t refers into the model's rows, which the next
// refresh_trips() replaces, so it must not be kept.
QWidget* vema::open_truck_window(int row) {
  if (row < 0 || row >= trips_->rowCount()) return nullptr;
  const TripRow& t = trips_->rows()[std::size_t(row)];
  station_.state.form_handles.CDIS_name = "car_disp1";
  QWidget* w = nullptr;
  guarded(station_, "car_disp1", [&] {
    auto* f = new records::car_disp1(station_, this, t.cno, t.name);
    f->show();
    f->activateWindow();
    f->Grid1->setFocus();
    w = f;
  });
  return w;
}

QWidget* vema::open_schedule_window(int row) {
  const std::uint32_t recno = office_grid->model->recno_at(row);
  xbase::Table* y = station_.areas.find(area::kSchedule);
  // Record numbers start at 1, so 0 stands for no row.
  if (!recno || !y) return nullptr;
  QWidget* w = nullptr;
  guarded(station_, "car_disp", [&] {
    // The row as it stands now: the plant may have moved rows since the grid was read.
    y->go(recno);
    // Only a row with a shipped amount has vehicles to show: a CH of 0 opens nothing and the
    // result stays null. The end test covers a record that is gone by now.
    if (y->eof() || !(y->num("CH") > xbase::Decimal())) return;
    station_.state.picker_protocol.RECPOS = recno;
    records::CarDispHooks hooks;
    // The cursor returns by code, not by row number, since rows may have moved while the window
    // was open.
    hooks.after_close = [this](long long code) { office_grid->focus_code(code, gcol::kRemark); };
    auto* f = new records::car_disp(station_, this, std::move(hooks));
    f->show();
    f->activateWindow();
    f->Grid1->setFocus();
    w = f;
  });
  return w;
}

// Sorts by code (column 0) or name (column 1); a click on the trip count is ignored. The header is
// marked only after the ordering succeeded, so on a failure the old mark stays.
void vema::order_trucks(int column) {
  if (column < 0 || column > 1) return;
  if (!guarded(station_, "Grid2 header", [&] {
        // The console's own work area stays selected.
        xbase::SelectGuard keep(station_.areas);
        console::order_truck_master(
            station_, column == 0 ? console::TruckOrder::Code : console::TruckOrder::Name);
      })) {
    return;
  }
  trips_->set_sorted_column(column);
}

void vema::open_truck_manager() {
  // The namespace is spelled out because the plain name would find this method itself.
  guarded(station_, "Label10", [&] { office::open_truck_manager(station_, pickers_); });
}

void vema::show_time() { ClockTime->setText(station_.clock().now().toString("HH:mm:ss")); }

void vema::review_closed() {
  // The review's quit ended any schedule work (work 0): the console shows monitoring.
  if (station_.state.work != 0) return;
  // Both are needed: the first turns the label and the step buttons back to monitoring, the second
  // gives the grid the columns and widths that go with `work` 0.
  schedule_work->work_ended();
  office_grid->follow_work();
}

// An item beginning with "3" opens the editor for set 3. An item without a leading digit opens
// nothing, but the keys still go back to the schedule grid.
void vema::choose_set(int index) {
  // The set digit is the item's first character.
  const QString item = Combo3->itemText(index);
  if (!item.isEmpty() && item[0].isDigit() && open_set_editor) {
    open_set_editor(item[0].digitValue());
  }
  Grid3->setFocus();
}

void vema::maintenance() {
  // The right click acts on what Label12 shows at that moment: the same click one tick later can
  // lead to the other maintenance.
  const bool station_text_shown = !maker_line_;
  const std::string text = xbase::utf8(station_.state.station_config.nname_tel);
  guarded(station_, "Label12", [&] {
    if (settings_line_shown(station_text_shown, text, settings_line().toStdString())) {
      office_settings_maintenance(station_, maintenance_windows);
    } else {
      office_table_maintenance(station_, maintenance_windows);
    }
  });
}

bool vema::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label10 && event->type() == QEvent::MouseButtonDblClick) {
    open_truck_manager();
    return true;
  }
  // The menu key (or Shift+F10) on a truck is its right click; the context event some platforms
  // send ahead of that key is not a second one.
  if (watched == Grid2 && event->type() == QEvent::ContextMenu &&
      static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    return true;
  }
  if (watched == Grid2 && event->type() == QEvent::KeyPress &&
      is_menu_key(*static_cast<QKeyEvent*>(event))) {
    const QModelIndex at = Grid2->currentIndex();
    // The menu key works from any column of the current row, while the right click below needs the
    // code column. The key is used up even when no row is current.
    if (at.isValid()) open_truck_window(at.row());
    return true;
  }
  if (watched == Grid2->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::RightButton) {
      const QModelIndex at = Grid2->indexAt(me->position().toPoint());
      if (at.isValid() && at.column() == 0) {
        Grid2->setCurrentIndex(trips_->index(at.row(), 0));
        open_truck_window(at.row());
      }
      // A right press is swallowed over the whole list, so outside the code column it neither
      // opens a window nor moves the selection. Other buttons go on to the view.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Receives the keys the focused child did not use, since Qt passes an ignored key on to the
// parent.
void vema::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // Esc in a cell being typed cancels the typing; only Esc outside an editor asks to quit.
    if (office_grid->editing()) {
      office_grid->cancel_editing();
      return;
    }
    quit(false);
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace keld::office
