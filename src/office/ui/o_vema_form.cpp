/*
 * Shows the schedule rows and tickets of a range of past days, collected into two copy tables that
 * the grids browse, and lets the clerk sort, extend, report and hand off the tickets. A change of
 * the range runs collect(), start(), a worker thread, then finished(), which installs the result,
 * fills the totals and calls bind(). Long sorts and hand-offs go through on_worker() in the same
 * way: the work off the window's thread, its outcome back on it by a queued call. SO_POS ties the
 * ticket grid to the copy's current record. quit() joins the workers before it closes the copies.
 */
#include "office/ui/o_vema_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QVBoxLayout>

#include "core/areas.h"
#include "core/error.h"
#include "core/station.h"
#include "core/ui/control_tab.h"
#include "records/picker.h"
#include "records/station_set.h"
#include "records/ui/form_requester.h"
#include "records/ui/vema_song_form.h"
#include "reports/report_run.h"
#include "reports/ui/rview.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::office {

namespace {

// Field and header of the schedule grid's columns.
struct ScheduleColumn {
  // `field` is looked up by name in the copy when the models are made, so the order here is the
  // order on screen, not that of the file.
  const char* header;
  const char* field;
  int width;
};
const ScheduleColumn kScheduleColumns[] = {
    {"No", "CODE", 4},        {"CODE", "SCODE", 6},  {"거 래 처", "SAHO", 16}, {"CODE", "HCODE", 5},
    {"현 장 명", "HYUN", 18}, {"골재", "GOL", 4},    {"시멘", "SIMEN", 4},     {"CODE", "BCODE", 5},
    {"규격명", "BHAP", 10},   {"예정량", "YE", 7},   {"출하량", "CH", 7},      {"잔량", "JAN", 7},
    {"차수", "NUGE", 4},      {"막차", "F_TIME", 5}, {"전화번호", "REMK", 12},
};
// Positions in kScheduleColumns, counted from 0: kLeft 11 is JAN, kShipped 10 is CH. Colours and
// tooltips go by these numbers, so a column put in or moved above must be followed here.
constexpr int kCustomer = 2, kSite = 4, kAggregate = 5, kCement = 6, kMix = 7, kShipped = 10,
              kLeft = 11;
// A range of 31 days is read without the progress window; one of 32 days shows it.
constexpr int kLongRangeDays = 31;

// Thousands commas are dropped before parsing, so "1,250.5" reads as 1250.5. Text that does not
// parse gives the default Decimal, the same value the row colour compares with, so such a 잔량
// counts as done.
xbase::Decimal cell_number(const QVariant& v) {
  const auto d = xbase::Decimal::parse(v.toString().remove(',').toStdString());
  return d ? *d : xbase::Decimal();
}

// The validator takes whole numbers from 0 to 9999 for years, months and days alike; whether they
// form a date is decided later by plan_review(). The width is that of two digits more than asked
// plus 12 pixels: six digits for a year.
QLineEdit* number_box(QWidget* parent, const char* name, int width_chars) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setValidator(new QIntValidator(0, 9999, e));
  e->setMaximumWidth(e->fontMetrics().horizontalAdvance('0') * (width_chars + 2) + 12);
  return e;
}

QLineEdit* total_box(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setEnabled(false);
  e->setAlignment(Qt::AlignRight);
  return e;
}

}  // namespace

QVariant ReviewScheduleModel::data(const QModelIndex& index, int role) const {
  const int c = index.column();
  if (role == Qt::ToolTipRole) {
    if (c == kAggregate)
      return QString::fromUtf8("우측 마우스를 클릭하면 골재관리 화면이 표시됩니다!!!");
    if (c == kCement)
      return QString::fromUtf8("우측 마우스를 클릭하면 시멘트관리 화면이 표시됩니다!!!");
    if (c == kMix) return QString::fromUtf8("우측 마우스를 클릭하면 배합관리 화면이 표시됩니다!!!");
    return {};
  }
  if (role == Qt::BackgroundRole && (c == kCustomer || c == kSite || c == kLeft)) {
    // The colour of the customer and site cells comes from the 잔량 cell of the same row, read
    // through the base model. A 잔량 of 0 or below turns all three cells green; with 5.00 left, 잔량
    // is pink and the other two pale blue.
    const bool done = cell_number(TableBrowseModel::data(this->index(index.row(), kLeft),
                                                         Qt::DisplayRole)) <= xbase::Decimal();
    if (done) return QColor(0, 128, 64);
    return c == kLeft ? QColor(255, 128, 255) : QColor(215, 215, 255);
  }
  if (role == Qt::ForegroundRole && (c == kCustomer || c == kSite || c == kShipped)) {
    // A row with nothing shipped yet has white text in these cells, whatever their background.
    const bool none =
        cell_number(TableBrowseModel::data(this->index(index.row(), kShipped), Qt::DisplayRole))
            .is_zero();
    return none ? QColor(Qt::white) : QColor(Qt::black);
  }
  return TableBrowseModel::data(index, role);
}

Qt::ItemFlags ReviewScheduleModel::flags(const QModelIndex& index) const {
  return TableBrowseModel::flags(index) & ~Qt::ItemIsEditable;
}

QVariant ReviewTicketModel::data(const QModelIndex& index, int role) const {
  // Other cells show the grid's own tooltip on sorting.
  if (role == Qt::ToolTipRole && index.column() == 0)
    return QString::fromUtf8("추가 하려면 오른쪽 마우스를 클릭하세요");
  // `highlighted` counts columns from 0 and is -1 when old_colm is 0; then no column matches and
  // none is lit.
  const bool lit = index.column() == highlighted;
  if (role == Qt::BackgroundRole) return lit ? QColor(255, 255, 0) : QColor(Qt::white);
  if (role == Qt::FontRole && lit) {
    QFont f;
    f.setBold(true);
    return f;
  }
  return TableBrowseModel::data(index, role);
}

QVariant ReviewTicketModel::headerData(int section, Qt::Orientation o, int role) const {
  const bool lit = o == Qt::Horizontal && section == highlighted;
  if (role == Qt::ForegroundRole) return lit ? QColor(Qt::red) : QColor(Qt::black);
  if (role == Qt::FontRole && lit) {
    QFont f;
    f.setBold(true);
    return f;
  }
  return TableBrowseModel::headerData(section, o, role);
}

o_vema::o_vema(Station& station, QWidget* console, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint),
      station_(station),
      console_(console) {
  setObjectName("o_vema");
  setWindowTitle(QString::fromUtf8("송장관리"));
  // The console stays disabled for as long as the review is open; quit() enables it again.
  if (console_) console_->setEnabled(false);

  QHBoxLayout* top = build_range_row();
  // The rows and grids come before the layout and before the tab chain and connections, which use
  // the widgets made here.
  QHBoxLayout* totals = build_totals_row();
  build_grids();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(totals);
  layout->addWidget(Grid3, 1);
  layout->addWidget(Grid1, 1);
  layout->addWidget(Text1);
  resize(1100, 700);

  chain_range_boxes();
  connect_actions();

  // Opening: today's range, collected with its notes kept.
  const ReviewRange today = open_review(station_);
  show_range(today);
  const std::optional<ReviewPlan> plan = plan_review(station_, today);
  // The read started here reports by queued calls, so the grids get their models only once the
  // event loop runs. Until then schedule_ and tickets_ are null, which is why the actions on
  // tickets test tickets_ first.
  if (plan) start(*plan, true);
  leave_by_control_tab_all(this);
}

// The dates of the range: from year, month, day to year, month, day.
QHBoxLayout* o_vema::build_range_row() {
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QString::fromUtf8("확인 할 날자"), this));
  const auto add = [&](QLineEdit* box, const char* label) {
    top->addWidget(box);
    top->addWidget(new QLabel(QString::fromUtf8(label), this));
  };
  Text24 = number_box(this, "Text24", 4);
  Text25 = number_box(this, "Text25", 2);
  Text26 = number_box(this, "Text26", 2);
  // The end date runs Text8, Text7, Text6 for year, month and day, against the order of the
  // numbers in the names.
  Text8 = number_box(this, "Text8", 4);
  Text7 = number_box(this, "Text7", 2);
  Text6 = number_box(this, "Text6", 2);
  add(Text24, "년");
  add(Text25, "월");
  add(Text26, "일");
  top->addWidget(new QLabel(QString::fromUtf8("부터"), this));
  add(Text8, "년");
  add(Text7, "월");
  add(Text6, "일");
  top->addWidget(new QLabel(QString::fromUtf8("까지"), this));
  top->addStretch();

  return top;
}

// The range's totals and the actions.
QHBoxLayout* o_vema::build_totals_row() {
  auto* totals = new QHBoxLayout;
  Text2 = total_box(this, "Text2");
  Text3 = total_box(this, "Text3");
  Text4 = total_box(this, "Text4");
  Text5 = total_box(this, "Text5");
  const std::pair<QLineEdit*, const char*> boxes[] = {
      {Text2, "총예정량(m3)"}, {Text3, "총출하량(m3)"}, {Text4, "잔량(m3)"}, {Text5, "출하율(%)"}};
  for (const auto& [box, label] : boxes) {
    totals->addWidget(new QLabel(QString::fromUtf8(label), this));
    totals->addWidget(box);
  }
  Command2 = new QPushButton(QString::fromUtf8("일보 인쇄"), this);
  Command2->setObjectName("Command2");
  Command1 = new QPushButton(QString::fromUtf8("종료"), this);
  Command1->setObjectName("Command1");
  Command1->setToolTip(QString::fromUtf8("출하관리 프로그램을 끝냄니다."));
  Command6 = new QPushButton(QString::fromUtf8("송장임의발행"), this);
  Command6->setObjectName("Command6");
  Command5 = new QPushButton(QString::fromUtf8("동하중(1)관리"), this);
  Command5->setObjectName("Command5");
  Command3 = new QPushButton(QString::fromUtf8("동하중(2)관리"), this);
  Command3->setObjectName("Command3");
  const DorvoButtons shown = dorvo_buttons(station_);
  Command5->setVisible(shown.unit1);
  Command3->setVisible(shown.unit2);
  totals->addStretch();
  totals->addWidget(Command5);
  totals->addWidget(Command3);
  totals->addWidget(Command6);
  totals->addWidget(Command2);
  totals->addWidget(Command1);
  return totals;
}

// The schedule rows of the range (Grid3) over their tickets (Grid1), and the message line.
void o_vema::build_grids() {
  Text1 = new QLineEdit(this);
  Text1->setObjectName("Text1");
  Text1->setReadOnly(true);
  Text1->setFocusPolicy(Qt::NoFocus);

  Grid3 = new QTableView(this);
  Grid3->setObjectName("Grid3");
  Grid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid3->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid3->setContextMenuPolicy(Qt::CustomContextMenu);
  Grid1 = new QTableView(this);
  Grid1->setObjectName("Grid1");
  Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // A double click opens the master form of a code cell; other cells it opens for editing.
  Grid1->setEditTriggers(Grid1->editTriggers() & ~QAbstractItemView::DoubleClicked);
  // Kept so that on_worker() can give the grid the same triggers back after it has switched
  // editing off.
  edit_triggers_ = Grid1->editTriggers();
  Grid1->setToolTip(QString::fromUtf8("헤더를 클릭하면 그 순으로 정렬됩니다."));
  Grid1->setContextMenuPolicy(Qt::CustomContextMenu);
  Grid1->installEventFilter(this);
}

// Enter goes from date box to date box; Tab runs through the dates, the grids and two buttons.
void o_vema::chain_range_boxes() {
  for (QLineEdit* box : {Text24, Text25, Text26, Text8, Text7, Text6}) {
    box->installEventFilter(this);
    // focusNextChild() follows the tab order set below. Enter in Text6 therefore moves to Grid1,
    // and losing the focus is what starts the collection. Enter does nothing while the validator
    // does not accept the text, as in an empty box.
    connect(box, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
  }
  setTabOrder(Text24, Text25);
  setTabOrder(Text25, Text26);
  setTabOrder(Text26, Text8);
  setTabOrder(Text8, Text7);
  setTabOrder(Text7, Text6);
  setTabOrder(Text6, Grid1);
  setTabOrder(Grid1, Grid3);
  setTabOrder(Grid3, Command2);
  setTabOrder(Command2, Command1);
}

void o_vema::connect_actions() {
  connect(Command1, &QPushButton::clicked, this, [this] { quit(true); });
  connect(Command2, &QPushButton::clicked, this, [this] { open_report(); });
  connect(Command6, &QPushButton::clicked, this, [this] { open_ticket_editor(); });
  connect(Command5, &QPushButton::clicked, this, [this] { hand_off(1); });
  connect(Command3, &QPushButton::clicked, this, [this] { hand_off(2); });
  // Header sections count from 0 and the sort columns from 1: a click on section 2 sorts by column
  // 3.
  connect(Grid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { sort_column(section + 1); });
  connect(Grid3, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& i) { open_master(Grid3, i); });
  connect(Grid3, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { open_master(Grid3, Grid3->indexAt(p), true); });
  connect(Grid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    // open_master() also gives false while a worker runs, and edit() opens an editor whatever the
    // edit triggers say. Without the second busy() test a cell could be edited while a worker
    // reads the copy.
    if (!open_master(Grid1, i) && i.isValid() && !busy()) Grid1->edit(i);
  });
  connect(Grid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    const QModelIndex i = Grid1->indexAt(p);
    if (!i.isValid() || i.column() != 0) return;
    // Making the row current sets SO_POS through the selection model, so the record is chosen
    // before copy_row() asks its question.
    Grid1->setCurrentIndex(i);
    copy_row();
  });
}

o_vema::~o_vema() {
  // The requester is taken out of the registry before it is freed with this form.
  if (registered_) registered_->remove(kReviewForm, requester_.get());
  cancel_ = true;
  // A std::thread destroyed while joinable ends the program, and the workers use members of this
  // form. cancel_ is set first so that a long read can stop early instead of holding up the join.
  if (worker_.joinable()) worker_.join();
  if (sorter_.joinable()) sorter_.join();
  if (handing_.joinable()) handing_.join();
  if (sweeper_.joinable()) sweeper_.join();
}

// Removes files no longer in use on a thread of its own, so that the window does not wait for the
// disk. An empty list starts no thread.
void o_vema::sweep(std::vector<std::string> files) {
  if (files.empty()) return;
  // The previous removal ended long ago: a collection lay between the two.
  if (sweeper_.joinable()) sweeper_.join();
  sweeper_ = std::thread([files = std::move(files)] { remove_retired(files); });
}

// An empty box reads as 0, since toInt() gives 0 for text that is no number.
ReviewRange o_vema::boxes() const {
  return {Text24->text().toInt(), Text25->text().toInt(), Text26->text().toInt(),
          Text8->text().toInt(),  Text7->text().toInt(),  Text6->text().toInt()};
}

void o_vema::show_range(const ReviewRange& r) {
  Text24->setText(QString::number(r.YY1));
  Text25->setText(QString::number(r.MM1));
  Text26->setText(QString::number(r.DD1));
  Text8->setText(QString::number(r.YY2));
  Text7->setText(QString::number(r.MM2));
  Text6->setText(QString::number(r.DD2));
}

// Reads the range in the boxes, one read at a time. True means that a read was started or will
// follow the running one; false means that the boxes hold no usable range, with the reason in
// Text1.
bool o_vema::collect() {
  // worker_ stays joinable until finished() has joined it, so a read whose answer still waits in
  // the event queue counts as running too.
  if (worker_.joinable()) {
    // The clerk changed the range again: the running read is dropped and the new one follows.
    cancel_ = true;
    again_ = true;
    return true;
  }
  const std::optional<ReviewPlan> plan = plan_review(station_, boxes());
  if (!plan) {
    Text1->setText(QString::fromUtf8(kBadDate));
    return false;
  }
  start(*plan, false);
  return true;
}

// Starts the read on worker_, which must have been joined before: assigning to a joinable
// std::thread ends the program. `show_note` travels with the read to finished(), where it decides
// whether the result's note is shown.
void o_vema::start(const ReviewPlan& plan, bool show_note) {
  cancel_ = false;
  if (static_cast<int>(plan.days.size()) > kLongRangeDays) {
    if (!progress) {
      progress = new QProgressDialog(this);
      progress->setObjectName("progress");
      progress->setWindowModality(Qt::NonModal);
      progress->setMinimumDuration(0);
      // Reaching the maximum neither closes nor resets the window; finished() hides it once the
      // result is there.
      progress->setAutoClose(false);
      progress->setAutoReset(false);
      // Cancel only raises the flag; the read ends by itself and still reports through finished().
      connect(progress, &QProgressDialog::canceled, this, [this] { cancel_ = true; });
    }
    progress->setLabelText(QString::fromUtf8("일자 읽는 중 ..."));
    // Two steps are counted for each day: 40 days give a range of 0 to 80.
    progress->setRange(0, static_cast<int>(plan.days.size()) * 2);
    progress->setValue(0);
    progress->show();
  }
  worker_ = std::thread([this, plan, show_note] {
    std::optional<ReviewResult> result;
    QString error;
    ReviewProgress p;
    // The worker reads the flag through this pointer. The form outlives the thread because the
    // destructor joins it.
    p.cancel = &cancel_;
    p.step = [this](int done, int) {
      // Widgets may be touched only on the window's thread, so the worker posts each step there.
      QMetaObject::invokeMethod(
          this,
          [this, done] {
            if (progress && progress->isVisible()) progress->setValue(done);
          },
          Qt::QueuedConnection);
    };
    // An exception that left the thread function would end the program; it is carried to
    // finished() as text instead.
    try {
      result = collect_review(plan, p);
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
    QMetaObject::invokeMethod(
        this, [this, result, error, show_note] { finished(result, error, show_note); },
        Qt::QueuedConnection);
  });
}

// Runs on the window's thread after each read. An error clears the totals and is shown, a result
// is installed or dropped, and with neither the screen keeps what it had. A range changed
// meanwhile is then collected.
void o_vema::finished(std::optional<ReviewResult> result, QString error, bool show_note) {
  // Joined first: collect() below takes a joinable worker_ for a running read and would only set
  // again_ once more.
  if (worker_.joinable()) worker_.join();
  if (progress) progress->hide();
  if (!error.isEmpty()) {
    // The totals on screen must belong to the dates shown: those of the range before go.
    for (QLineEdit* box : {Text2, Text3, Text4, Text5}) box->clear();
    station_.dialogs().ok(QString::fromUtf8("에러 발생"), error, Dialogs::Icon::Stop);
  } else if (result) {
    // A newer range is waiting, so this result is not installed; its files only have to be moved
    // away and removed.
    if (again_) {
      // A year's files: moved aside here, removed off this thread.
      sweep(set_aside_review(*result, ++set_aside_));
    } else {
      std::vector<std::string> retired;
      station_.step("지난일자 자료", [&] { retired = install_review(station_, *result); });
      // Marks the copies as new ones, so that a sort order built from the copies before is not
      // applied to them.
      ++installs_;
      sweep(std::move(retired));
      // The models must list the new copies before anything else uses their row numbers.
      bind(&*result);
      const ReportTotals& t = station_.state.report_totals;
      Text2->setText(QString::fromStdString(xbase::transform(t.TOT_YE, "99999.99")));
      Text3->setText(QString::fromStdString(xbase::transform(t.TOT_CH, "99999.99")));
      Text4->setText(QString::fromStdString(xbase::transform(t.TOT_JAN, "99999.99")));
      Text5->setText(QString::fromStdString(rate_text(t.TOT_YE, t.TOT_CH)));
      // After a change of range, 18 blanks take the place of the note, which also wipes an earlier
      // kBadDate message.
      Text1->setText(show_note ? result->note : QString(18, ' '));
    }
  }
  // However often the range changed during the read, one new read follows, with the boxes as they
  // stand now.
  if (again_) {
    again_ = false;
    collect();
  }
}

// Events must be processed while waiting, since worker_ is joined by the queued finished(); a
// plain wait would never end. A read that finished() starts anew is waited for as well.
void o_vema::wait_collected() {
  while (worker_.joinable()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Puts the installed copies into the grids. The models are made at the first call and kept; later
// calls only list the rows again. With `prepared` null both grids read their listing from the
// copies.
void o_vema::bind(const ReviewResult* prepared) {
  if (!schedule_) {
    const xbase::Table& s = station_.areas.at(area::kScheduleCopy);
    std::vector<BrowseColumn> sc;
    for (const ScheduleColumn& c : kScheduleColumns)
      sc.push_back({s.field_index(c.field), QString::fromUtf8(c.header), c.width});
    schedule_ = new ReviewScheduleModel(station_, area::kScheduleCopy, sc, this);
    Grid3->setModel(schedule_);
    const xbase::Table& t = station_.areas.at(area::kTicketCopy);
    std::vector<BrowseColumn> tc;
    for (const TicketColumn& c : ticket_columns())
      tc.push_back({t.field_index(c.field), QString::fromUtf8(c.header), 8});
    tickets_ = new ReviewTicketModel(station_, area::kTicketCopy, tc, this);
    Grid1->setModel(tickets_);
    // Connected after setModel(), which gives the grid a new selection model. From here on the row
    // under the cursor decides SO_POS, the record the ticket actions work on.
    connect(Grid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) {
              if (i.isValid()) station_.state.picker_protocol.SO_POS = tickets_->recno_at(i.row());
            });
  }
  // The listings made on the worker are taken when they cover the copies as installed.
  const auto list = [&](TableBrowseModel* m, int area, const std::shared_ptr<ReviewOrder>& o) {
    // A listing that is empty or of another length than the copy is not used: 120 entries for 121
    // records would leave a row out, so the model reloads instead.
    if (o && !o->listing.empty() && o->listing.size() == station_.areas.at(area).reccount())
      m->list(o->listing);
    else
      m->reload();
  };
  list(schedule_, area::kScheduleCopy, prepared ? prepared->schedule_order : nullptr);
  // old_colm counts from 1, the model's columns from 0: old_colm 3 lights column 2.
  tickets_->highlighted = station_.state.grid_cursors.old_colm - 1;
  list(tickets_, area::kTicketCopy, prepared ? prepared->ticket_order : nullptr);
  if (schedule_->rowCount() > 0) Grid3->setCurrentIndex(schedule_->index(0, 0));
  follow_ticket();
}

// Lists the ticket copy again after its order or number of rows changed. When the step fails the
// grid keeps the listing it had.
void o_vema::relist() {
  std::vector<std::uint32_t> rows;
  if (station_.step("지난일자 목록",
                    [&] { rows = copy_listing(station_.areas.at(area::kTicketCopy)); }))
    tickets_->list(std::move(rows));
}

// Puts the cursor on the record SO_POS names, in the sorted column, or in column 0 when none is
// sorted. It searches the model's listing, so relist() has to come first. A record not listed
// leaves the cursor where it is.
void o_vema::follow_ticket() {
  const int row = tickets_->row_of(station_.state.picker_protocol.SO_POS);
  if (row >= 0) Grid1->setCurrentIndex(tickets_->index(row, std::max(0, tickets_->highlighted)));
}

// Sorts at once when the order already exists or the copy has fewer than sort_on_worker_rows
// records; otherwise the order is built on a worker first. `n` counts from 1.
void o_vema::sort_column(int n) {
  if (!tickets_ || busy()) return;
  bool ready = true;
  station_.step("지난일자 정렬", [&] {
    ready = ticket_order_ready(station_, n) ||
            station_.areas.at(area::kTicketCopy).reccount() < sort_on_worker_rows;
  });
  if (!ready) {
    start_sort(n);
    return;
  }
  apply_sort(n);
}

void o_vema::start_sort(int n) {
  const std::string copy = station_.areas.at(area::kTicketCopy).path();
  // The number of the collection the sort belongs to; it is compared again when the worker is
  // done.
  const int installed = installs_;
  // The copy is not written while its order is built beside it.
  auto entries = std::make_shared<xbase::Table::OrderEntries>();
  // The worker gets the path and fills only `entries`; the open table and the station's state are
  // left to the second function, which runs on the window's thread.
  on_worker(
      sorter_, [copy, n, entries] { *entries = build_ticket_order(copy, n); },
      [this, n, installed, entries] {
        // A collection put in place meanwhile has copies of its own.
        if (installed != installs_) return;
        station_.step("지난일자 정렬",
                      [&] { take_ticket_order(station_, n, std::move(*entries)); });
        apply_sort(n);
      });
}

// Runs `work` on `worker` and then `done` on the window's thread. `worker` must be a member of
// this form that is not joinable, since the thread and the queued call keep a reference to it.
// When `work` throws, the error is shown and `done` is left out.
void o_vema::on_worker(std::thread& worker, std::function<void()> work,
                       std::function<void()> done) {
  // No editor may open while the worker reads the copy; the triggers come back once it has ended,
  // failed or not.
  Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  worker = std::thread([this, &worker, work = std::move(work), done = std::move(done)] {
    QString error;
    try {
      work();
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
    QMetaObject::invokeMethod(
        this,
        [this, &worker, done, error] {
          // quit() may have joined the thread already while this call was still in the queue.
          if (worker.joinable()) worker.join();
          Grid1->setEditTriggers(edit_triggers_);
          // After quit() the copies are closed, so `done` has nothing left to work on.
          if (closed_) return;
          if (!error.isEmpty()) {
            station_.dialogs().ok(QString::fromUtf8("에러 발생"), error, Dialogs::Icon::Stop);
            return;
          }
          done();
        },
        Qt::QueuedConnection);
  });
}

void o_vema::wait_sorted() {
  while (sorter_.joinable()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Sorting comes first because old_colm is read after it, and the new listing must be in place
// before the cursor looks for its record.
void o_vema::apply_sort(int n) {
  station_.step("지난일자 정렬", [&] { sort_tickets(station_, n); });
  tickets_->highlighted = station_.state.grid_cursors.old_colm - 1;
  relist();
  // The header's colours and bold type depend on `highlighted`, which the header view does not
  // watch, so it is repainted here.
  Grid1->horizontalHeader()->viewport()->update();
  follow_ticket();
}

void o_vema::copy_row() {
  if (!tickets_ || busy()) return;
  if (!station_.dialogs().yes_no(QString::fromUtf8("레코드추가"),
                                 QString::fromUtf8("현재 자료를 복사합니다. 진행할까요 ?")))
    return;
  station_.step("지난일자 복사", [&] { Text1->setText(copy_ticket_row(station_)); });
  // The added record is not in the old listing; without this the cursor could not be put on it.
  relist();
  follow_ticket();
  Grid1->setFocus();
}

void o_vema::open_report() {
  if (busy()) return;
  station_.step("일보 인쇄", [&] {
    // The report gets the review's two copies, not the tables of the shown day.
    reports::ReportSources sources{&station_.areas.at(area::kTicketCopy),
                                   &station_.areas.at(area::kScheduleCopy), false};
    auto* r = new reports::rview(station_, this, sources, reports::plant_day_files(station_));
    r->setAttribute(Qt::WA_DeleteOnClose);
    station_.state.form_handles.Rview_name = "rview";
    r->show();
  });
}

QWidget* o_vema::open_ticket_editor() {
  IssueModes& m = station_.state.issue_modes;
  // The modes are set before the form is made, so it finds them in place from its constructor on.
  m.임의발행 = 1;
  m.수정발행 = 0;
  auto* form = new records::vema_song(station_, this, pickers, requesters,
                                      [this] { return records::station_set(station_); });
  form->show();
  form->activateWindow();
  return form;
}

// Opens the master form that belongs to a code cell. False means that nothing was opened for the
// cell: it is no valid cell, has no master, or a worker is running. The kind of click matters in
// the schedule grid only.
bool o_vema::open_master(QTableView* grid, const QModelIndex& index, bool right_click) {
  if (!index.isValid() || busy()) return false;
  const bool tickets = grid == Grid1;
  const std::optional<PickerKind> kind =
      tickets ? ticket_master(index.column()) : schedule_master(index.column(), right_click);
  if (!kind) return false;
  // The requester is made once and registered at first use; if `requesters` has been changed
  // since, it leaves the old registry before it joins the new one.
  if (requesters && registered_ != requesters) {
    if (registered_) registered_->remove(kReviewForm, requester_.get());
    if (!requester_) requester_ = std::make_unique<records::FormRequester>(this);
    requesters->add(kReviewForm, requester_.get());
    registered_ = requesters;
  }
  grid->setCurrentIndex(index);
  station_.step("지난일자 마스터", [&] {
    const std::string code =
        tickets ? ticket_cell(station_, tickets_->recno_at(index.row()), index.column()) : "";
    review_master_protocol(station_, *kind, code);
    if (pickers) pickers->open(*kind);
  });
  return true;
}

// Writes the ticket copy out for the program of `unit`, 1 or 2, in three steps: plan_dorvo() here,
// write_dorvo() here or on a worker by the number of rows, and handed() on the window's thread.
void o_vema::hand_off(int unit) {
  if (!tickets_ || busy()) return;
  std::optional<DorvoPlan> plan;
  std::uint32_t rows = 0;
  station_.step("동하중", [&] {
    plan = plan_dorvo(station_, unit);
    rows = station_.areas.at(area::kTicketCopy).reccount();
  });
  if (!plan) return;
  relist();  // in order 1
  follow_ticket();
  if (rows < sort_on_worker_rows) {
    std::optional<DorvoWritten> written;
    station_.step("동하중", [&] { written = write_dorvo(*plan); });
    // `written` stays empty when the step failed; then nothing is applied and no program is
    // started.
    if (written) handed(unit, *plan, *written);
    return;
  }
  // A year's copy is read on a worker; the copy is not written meanwhile.
  auto written = std::make_shared<std::optional<DorvoWritten>>();
  // The plan is copied into both functions, as this call returns before either has run.
  on_worker(
      handing_, [plan = *plan, written] { *written = write_dorvo(plan); },
      [this, unit, plan = *plan, written] { handed(unit, plan, **written); });
}

void o_vema::wait_handed() {
  while (handing_.joinable()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Last step of both ways through hand_off(): enters what was written into the station's state,
// names the two files in Text1 and starts the program. A problem with the start is shown after the
// step.
void o_vema::handed(int unit, const DorvoPlan& plan, const DorvoWritten& written) {
  DorvoStart started;
  station_.step("동하중", [&] {
    const DorvoHandoff h = apply_dorvo(station_, plan, written);
    Text1->setText(QString::fromStdString(h.table) + ", " + QString::fromStdString(h.ini));
    started = start_dorvo_program(dorvo_programs, unit, station_.working_folder(), h.table,
                                  start_program);
  });
  if (!started.problem.isEmpty()) {
    // The hand-off is written all the same; the clerk is told what to set right.
    station_.dialogs().ok(QString::fromUtf8(unit == 2 ? "동하중(2)관리" : "동하중(1)관리"),
                          started.problem, Dialogs::Icon::Stop);
    Grid1->setFocus();
  }
  follow_ticket();
}

// Asks, then ends the review; false means the clerk said no and nothing changed. The button asks
// the long question, Esc the short one.
bool o_vema::quit(bool long_question) {
  const QString text = long_question ? QString::fromUtf8("지난 일자 출하 확인\r 종료하시겠습니까?")
                                     : QString::fromUtf8(" 종료하시겠습니까?");
  if (!station_.dialogs().yes_no(QString::fromUtf8("종료 확인"), text)) return false;
  cancel_ = true;
  // Without this a waiting change of range could start another read after the review has ended.
  again_ = false;
  // The three workers may still be using the review's files, so they end before close_review().
  if (worker_.joinable()) worker_.join();
  if (sorter_.joinable()) sorter_.join();
  if (handing_.joinable()) handing_.join();
  close_review(station_);
  // Set before close(), because closeEvent() refuses to close until then.
  closed_ = true;
  if (console_) {
    console_->setEnabled(true);
    console_->activateWindow();
  }
  close();
  // Called last; no member is used after it.
  if (on_closed) on_closed();
  return true;
}

void o_vema::closeEvent(QCloseEvent* e) {
  // No close box: the review ends only through its quit button or Esc, which ask first, set
  // `work` back and give the console back. A window manager's close (Alt+F4) is ignored.
  if (!closed_) {
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

bool o_vema::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::FocusIn && qobject_cast<QLineEdit*>(o)) {
    // A box entered takes the typed number whole, not appended to the old one.
    auto* box = static_cast<QLineEdit*>(o);
    // Queued so that it runs after the event in hand: a mouse press that gives the focus would
    // otherwise set the cursor and undo the selection.
    QMetaObject::invokeMethod(
        box, [box] { box->selectAll(); }, Qt::QueuedConnection);
  }
  // Closing the window also takes the focus from a box; closed_ keeps that from starting a new
  // read.
  if (e->type() == QEvent::FocusOut && !closed_) {
    // Leaving a start box copies its number to the end box of the same kind: 2024 in Text24 puts
    // 2024 into Text8. Nothing is read yet; that waits until an end box is left, changed or not.
    if (o == Text24 || o == Text25 || o == Text26) {
      ReviewRange r = boxes();
      const int box = o == Text24 ? 0 : o == Text25 ? 1 : 2;
      copy_start_to_end(r, box);
      QLineEdit* end = box == 0 ? Text8 : box == 1 ? Text7 : Text6;
      end->setText(static_cast<QLineEdit*>(o)->text());
    } else if (o == Text8 || o == Text7 || o == Text6) {
      collect();
    }
  }
  if (o == Grid1 && e->type() == QEvent::KeyPress && tickets_ && !busy()) {
    auto* k = static_cast<QKeyEvent*>(e);
    const QModelIndex i = Grid1->currentIndex();
    // With 10 rows listed this holds on row 9 only. An empty grid has no valid current index, so
    // Down adds nothing there.
    if (k->key() == Qt::Key_Down && i.isValid() && i.row() == tickets_->rowCount() - 1) {
      // Moving below the last row adds a blank row to the copy only.
      station_.step("지난일자 추가", [&] {
        xbase::Table& t = station_.areas.at(area::kTicketCopy);
        // Pointing SO_POS at the new record lets follow_ticket() move the cursor onto it.
        station_.state.picker_protocol.SO_POS = t.append_blank();
      });
      relist();
      follow_ticket();
      // The key is used up; the grid must not move the cursor a second time.
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

void o_vema::keyPressEvent(QKeyEvent* e) {
  // Handled here so that Esc goes through the question in quit().
  if (e->key() == Qt::Key_Escape) {
    quit(false);
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace keld::office
