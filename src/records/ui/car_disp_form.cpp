/*
 * Shows two windows over the day's tickets: one lists the trucks of a schedule row with the
 * actions on its tickets, the other lists one truck's trips. Both disable the console while they
 * stand and enable it again as they go. In the first, a button goes through run(), which calls the
 * logic object under guarded() and then redraws the header boxes, list and totals from that object
 * by refresh(). The grid's current row is the shared selection: the actions take it as a position
 * counted from 1, and moving it also sets NOW_RECNO and the re-print range. The second window is
 * filled once, in its constructor, and has no actions on tickets.
 */
#include "records/ui/car_disp_form.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "core/station.h"
#include "records/master_helpers.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::records {

namespace {

// Table text is CP949 and has to pass through here before Qt shows it; captions in this source are
// UTF-8 and go through QString::fromUtf8 instead.
QString u(const std::string& cp949) { return QString::fromStdString(xbase::utf8(cp949)); }

const QColor kGold(240, 208, 48), kBlue(40, 148, 255);

// Stands in for the selection highlight, which make_list() turns off: the current row turns gold
// and the others blue. With no current row (-1) no row matches and the whole list is blue. Cells
// without an item are skipped.
void paint_current(QTableWidget* grid) {
  const int cur = grid->currentRow();
  for (int r = 0; r < grid->rowCount(); ++r) {
    for (int c = 0; c < grid->columnCount(); ++c) {
      if (QTableWidgetItem* it = grid->item(r, c)) it->setBackground(r == cur ? kGold : kBlue);
    }
  }
}

// Builds the read-only grid both windows use. The headers fix the column count, so the column
// numbers given to set_cell() must follow their order.
QTableWidget* make_list(QWidget* parent, const std::vector<const char*>& headers) {
  auto* g = new QTableWidget(parent);
  g->setObjectName("Grid1");
  g->setColumnCount(int(headers.size()));
  QStringList h;
  for (const char* s : headers) h << QString::fromUtf8(s);
  g->setHorizontalHeaderLabels(h);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionMode(QAbstractItemView::NoSelection);
  // A list whose cursor stays on the first column: Tab goes on to the boxes and buttons.
  g->setTabKeyNavigation(false);
  g->verticalHeader()->hide();
  return g;
}

// The grid takes ownership of the new item and deletes the one it replaces, so refresh() can fill
// the same cells again and again.
void set_cell(QTableWidget* g, int r, int c, const QString& text,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* it = new QTableWidgetItem(text);
  it->setTextAlignment(align);
  g->setItem(r, c, it);
}

// Ctrl+P in the first column: the column widths for the developers.
bool width_key(Station& station, QTableWidget* grid, QKeyEvent* k, const char* name) {
  // False lets the key go on to the grid's own handling; true makes the event filter swallow it.
  if (k->key() != Qt::Key_P || !(k->modifiers() & Qt::ControlModifier)) return false;
  if (grid->currentColumn() > 0) return false;
  std::vector<int> widths;
  for (int c = 0; c < grid->columnCount(); ++c) widths.push_back(grid->columnWidth(c));
  guarded(station, "REPORT1.DOC", [&] { grid_width(station, name, widths); });
  return true;
}

}  // namespace

// Members are initialised in the order the class declares them, and logic_ is given
// hooks_.active_set, so hooks_ must stay declared before logic_. The window has no parent and
// deletes itself on close.
car_disp::car_disp(Station& station, QWidget* console, CarDispHooks hooks)
    : QWidget(nullptr, Qt::Window),
      station_(station),
      console_(console),
      hooks_(std::move(hooks)),
      logic_(station, TicketActionHooks{hooks_.active_set, {}, false}) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("car_disp");
  setWindowTitle("차량관리");
  if (console_) console_->setEnabled(false);
  auto* top = new QVBoxLayout(this);
  auto* title = new QLabel("현장별 차량 현황", this);
  title->setObjectName("Label1");
  QFont f = title->font();
  f.setPointSize(f.pointSize() + 4);
  f.setBold(true);
  title->setFont(f);
  top->addWidget(title);

  build_header(top);
  Grid1 = make_list(
      this, {"No", "차번호", "이  름", "시간", "루베", "누  계", "대수", "구분", "송No", "호기"});
  top->addWidget(Grid1, 1);

  build_totals(top);
  build_actions(top);
  connect(Grid1, &QTableWidget::currentCellChanged, this, [this](int r, int c, int, int) {
    paint_current(Grid1);
    // The row is -1 when the grid has no current cell; without this check 0 would go into
    // NOW_RECNO and both range boxes. Moving to the third row gives 3 in all of them, so a
    // re-print covers just that ticket unless the range is changed afterwards.
    if (r >= 0) {
      station_.state.grid_cursors.NOW_RECNO = std::uint32_t(r + 1);
      to_box->setText(QString::number(r + 1));
      from_box->setText(QString::number(r + 1));
    }
    // Pushes the cursor back to the first column, where width_key() accepts its key. The call
    // enters this handler once more with column 0 and stops there.
    if (c > 0 && r >= 0) Grid1->setCurrentCell(r, 0);
  });
  Grid1->installEventFilter(this);

  // The marker is taken away first and written last, so if building the list throws, the steps
  // after it are skipped and no new marker is left.
  guarded(station_, "car_disp", [&] {
    remove_cardisp_marker(station_);
    logic_.build_full();
    for (const QString& s : logic_.combo_items()) Combo1->addItem(s);
    // A combo box selects the first item added to it. Clearing it keeps 전체수정 from passing
    // move_all() an entry nobody chose.
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText("");
    write_cardisp_marker(station_);
  });
  station_.state.picker_protocol.isEditing = false;
  station_.areas.select(4);
  // refresh() blocks the grid's signals, so opening the window puts the cursor on the first ticket
  // without setting NOW_RECNO; the range boxes keep their initial 1.
  refresh();
  resize(1020, 560);
}

// The schedule row's boxes: its code, customer, site, mix and materials.
void car_disp::build_header(QVBoxLayout* top) {
  auto* head = new QGridLayout;
  // One label and its box: the label stands at row and col, the box in the column after it. HYUN
  // at 2, 2 has its label in column 2 and its box in column 3.
  struct Box {
    const char* label;
    const char* field;
    int row, col, width;
  };
  const Box boxes[] = {
      {"예정코드", "CODE", 0, 0, 40},   {"번호", "SCODE", 1, 0, 70},
      {"거래처명", "SAHO", 1, 2, 200},  {"전화번호", "S_TEL", 1, 4, 110},
      {"비고", "S_GER", 1, 6, 150},     {"번호", "HCODE", 2, 0, 70},
      {"현 장 명", "HYUN", 2, 2, 200},  {"전화번호", "H_TEL", 2, 4, 110},
      {"비고", "S_HYUN", 2, 6, 150},    {"번호", "BCODE", 3, 0, 70},
      {"규격명", "BHAP", 3, 2, 200},    {"구분", "HONHWA1", 3, 4, 110},
      {"혼화제", "HONHWA2", 3, 6, 150}, {"골 재", "GOL", 4, 0, 70},
      {"시멘트", "SIMEN", 4, 2, 200},
  };
  for (const Box& b : boxes) {
    head->addWidget(new QLabel(QString::fromUtf8(b.label), this), b.row, b.col);
    auto* e = new QLineEdit(this);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setObjectName(b.field);
    e->setMinimumWidth(b.width);
    head->addWidget(e, b.row, b.col + 1);
    // refresh() finds the boxes by these names, so a field renamed or removed here must change
    // there too.
    header_boxes[b.field] = e;
  }
  top->addLayout(head);
}

// The count and volume, and the range of tickets to re-print.
void car_disp::build_totals(QVBoxLayout* top) {
  auto* totals = new QHBoxLayout;
  count_label = new QLabel(this);
  count_label->setObjectName("count");
  total_label = new QLabel(this);
  total_label->setObjectName("total");
  totals->addWidget(count_label);
  totals->addWidget(total_label);
  totals->addStretch();
  totals->addWidget(new QLabel("부터", this));
  from_box = new QLineEdit("1", this);
  from_box->setObjectName("from");
  // The mask admits at most three digits and lets positions stay blank; the re-print trims the
  // text before it reads the number.
  from_box->setInputMask("999");
  from_box->setMaximumWidth(50);
  totals->addWidget(from_box);
  totals->addWidget(new QLabel("까지", this));
  to_box = new QLineEdit("1", this);
  to_box->setObjectName("to");
  to_box->setInputMask("999");
  to_box->setMaximumWidth(50);
  totals->addWidget(to_box);
  top->addLayout(totals);
}

// The correction works in the ticket editor; the list is built again once it closes.
void car_disp::open_correction() {
  // Any result but Done ends here, before an editor is opened.
  if (logic_.start_correction(current_position()) != ActionResult::Done) return;
  QWidget* editor = hooks_.open_editor ? hooks_.open_editor(this) : nullptr;
  // Without an editor no destroyed signal will come, so the editor-open state is cleared at once.
  if (!editor) {
    logic_.set_editor_open(false);
    return;
  }
  // Runs when the editor object is destroyed, not merely hidden, so the editor must be deleted as
  // it closes. With this window as the context, the connection ends if the window goes first.
  connect(editor, &QObject::destroyed, this, [this] {
    logic_.set_editor_open(false);
    // The write-back may have booked the ticket to another row: the window follows it.
    if (const auto r = station_.state.picker_protocol.RECPOS) station_.areas.at(10).go(r);
    logic_.build_full();
    refresh();
    activateWindow();
    Grid1->setFocus();
  });
}

// The ticket actions; a station that only views has the re-print and the close.
void car_disp::build_actions(QVBoxLayout* top) {
  auto* row = new QHBoxLayout;
  Combo1 = new QComboBox(this);
  Combo1->setObjectName("Combo1");
  Combo1->setEditable(true);
  Combo1->setMinimumWidth(360);
  auto button = [&](const char* caption, std::function<void()> fn) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    buttons[caption] = b;
    row->addWidget(b);
    // The caption is kept as a bare pointer and used at each click, so button() must be given
    // string literals or other text that outlives the window.
    connect(b, &QPushButton::clicked, this, [this, caption, fn] { run(caption, fn); });
    return b;
  };
  button("삭  제", [this] { logic_.remove(current_position()); });
  button("수정발행", [this] { open_correction(); });
  button("회  차", [this] {
    // The dialog opens only if prepare_return() accepts the ticket at the cursor and the hook is
    // set.
    if (logic_.prepare_return(current_position()) && hooks_.open_return_dialog) {
      hooks_.open_return_dialog(this);
    }
  });
  button("누계 및 차대수 수정", [this] { logic_.renumber(); });
  button("탕수수정", [this] { logic_.toggle_tangsu(current_position()); });
  row->addWidget(Combo1);
  button("전체수정", [this] { logic_.move_all(Combo1->currentText()); });
  button("재발행", [this] {
    logic_.reprint(xbase::val(from_box->text().trimmed().toStdString()).to_int(),
                   xbase::val(to_box->text().trimmed().toStdString()).to_int());
  });
  close_button = new QPushButton("닫  기", this);
  close_button->setObjectName("close");
  close_button->setToolTip("출하관리 프로그램을 끝냄니다.");
  row->addWidget(close_button);
  connect(close_button, &QPushButton::clicked, this, [this] { close_window(true); });
  top->addLayout(row);

  if (!CarDisp::full_actions(station_.state.station_config.ch_vema)) {
    // The captions are the keys of buttons, so they must match the ones given to button() above to
    // the character, inner spaces included.
    for (const char* c : {"삭  제", "수정발행", "회  차", "누계 및 차대수 수정", "전체수정"}) {
      buttons[c]->hide();
    }
    Combo1->hide();
  }
}

car_disp::~car_disp() = default;

// Position of the current ticket counted from 1, as the logic object's actions take it; 0 when the
// grid has no current row.
int car_disp::current_position() const {
  const int r = Grid1->currentRow();
  return r < 0 ? 0 : r + 1;
}

void car_disp::refresh() {
  const VehicleHeader& h = logic_.header();
  auto set = [&](const char* f, const QString& v) { header_boxes[f]->setText(v); };
  set("CODE", QString::number(h.code).rightJustified(2));
  set("SCODE", u(xbase::trim(h.scode)));
  set("SAHO", u(xbase::trim(h.saho)));
  set("S_TEL", u(xbase::trim(h.s_tel)));
  set("S_GER", u(xbase::trim(h.s_ger)));
  set("HCODE", u(xbase::trim(h.hcode)));
  set("HYUN", u(xbase::trim(h.hyun)));
  set("H_TEL", u(xbase::trim(h.h_tel)));
  set("S_HYUN", u(xbase::trim(h.s_hyun)));
  set("BCODE", u(xbase::trim(h.bcode)));
  set("BHAP", u(xbase::trim(xbase::left(h.bhap, 10))));
  set("HONHWA1", u(xbase::trim(xbase::left(h.honhwa, 9))));
  set("HONHWA2", u(xbase::trim(xbase::right(xbase::rtrim(h.honhwa), 16))));
  set("GOL", u(xbase::trim(h.gol)));
  set("SIMEN", u(xbase::trim(h.simen)));

  // Read before the row count changes, since shrinking the grid can move the cursor. With the
  // cursor on index 7 and five rows left, it ends on index 4, the last one.
  const int keep = std::max(0, Grid1->currentRow());
  const auto& rows = logic_.rows();
  // Keeps the cursor handler from running while the list is refilled, which would overwrite
  // NOW_RECNO and a range typed for re-printing. The handler's colouring is missed as well, hence
  // the paint_current() call below.
  Grid1->blockSignals(true);
  Grid1->setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r) {
    const VehicleTicket& t = rows[std::size_t(r)];
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    set_cell(Grid1, r, 0, QString::number(r + 1), right);
    set_cell(Grid1, r, 1, u(xbase::trim(t.cno)));
    set_cell(Grid1, r, 2, u(xbase::trim(t.name)));
    set_cell(Grid1, r, 3, u(xbase::trim(t.time)));
    set_cell(Grid1, r, 4, QString::fromStdString(t.lube.to_string(2)), right);
    set_cell(Grid1, r, 5, QString::fromStdString(t.nuge2.to_string(2)), right);
    set_cell(Grid1, r, 6, QString::number(t.nuge1), right);
    set_cell(Grid1, r, 7, u(xbase::trim(t.chek_cont)));
    set_cell(Grid1, r, 8, QString::number(t.cono), right);
    set_cell(Grid1, r, 9, u(xbase::trim(t.bno)), Qt::AlignCenter);
  }
  if (!rows.empty()) Grid1->setCurrentCell(std::min(keep, int(rows.size()) - 1), 0);
  Grid1->blockSignals(false);
  paint_current(Grid1);
  count_label->setText(
      QString::fromUtf8("총: ") +
      QString::fromStdString(xbase::transform(xbase::Decimal::from_int(logic_.count()), "9,999")) +
      QString::fromUtf8(" 회"));
  total_label->setText(QString::fromUtf8("총합계: ") +
                       QString::fromStdString(xbase::transform(logic_.total(), "99,999.99")) +
                       " m3");
}

// The redraw follows whatever the action did, so the list shows the logic object's present state
// even when the action changed nothing. Focus returns to the grid, where Escape and Ctrl+P are
// caught.
void car_disp::run(const char* what, const std::function<void()>& fn) {
  guarded(station_, what, fn);
  refresh();
  activateWindow();
  Grid1->setFocus();
}

// by_button_ must be set before close(), because closeEvent() runs inside that call and reads it.
void car_disp::close_window(bool by_button) {
  by_button_ = by_button;
  close();
}

void car_disp::closeEvent(QCloseEvent* e) {
  remove_cardisp_marker(station_);
  if (console_) {
    console_->setEnabled(true);
    console_->activateWindow();
  }
  // The hook gets the CODE of the row shown. The close button leads here; Escape closes the window
  // without calling the hook.
  if (by_button_ && hooks_.after_close) hooks_.after_close(logic_.header().code);
  e->accept();
}

// Sees the grid's keys before the grid does, and only while the grid has the focus. Returning true
// stops a key there.
bool car_disp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Grid1 && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Escape) {
      close_window(false);
      return true;
    }
    if (width_key(station_, Grid1, k, "car_disp.Grid1")) return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The list for one truck, named by cno and name. It stays on top of other windows, and the console
// is disabled until the destructor runs.
car_disp1::car_disp1(Station& station, QWidget* console, const std::string& cno,
                     const std::string& name)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint),
      station_(station),
      console_(console) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("car_disp1");
  setWindowTitle("차량관리");
  if (console_) console_->setEnabled(false);
  auto* top = new QVBoxLayout(this);
  auto* title = new QLabel("차량별 현장 현황", this);
  QFont f = title->font();
  f.setPointSize(f.pointSize() + 4);
  f.setBold(true);
  title->setFont(f);
  top->addWidget(title);
  auto* boxes = new QHBoxLayout;
  truck_label = new QLabel(this);
  truck_label->setObjectName("truck");
  trips_label = new QLabel(this);
  trips_label->setObjectName("trips");
  total_label = new QLabel(this);
  total_label->setObjectName("total");
  boxes->addWidget(truck_label);
  boxes->addWidget(trips_label);
  boxes->addStretch();
  boxes->addWidget(total_label);
  top->addLayout(boxes);
  Grid1 = make_list(this, {"거래처", "현장명", "시간", "배합", "루베", "호기", "구분"});
  top->addWidget(Grid1, 1);
  close_button = new QPushButton("닫  기", this);
  close_button->setObjectName("close");
  close_button->setToolTip("출하관리 프로그램을 끝냄니다.");
  connect(close_button, &QPushButton::clicked, this, &QWidget::close);
  top->addWidget(close_button, 0, Qt::AlignRight);

  TruckDay day;
  guarded(station, "car_disp1", [&] { day = build_truck_day(station, cno, name); });
  // A day that was not set up leaves the labels blank and the list without rows; the window still
  // opens and can be closed.
  if (day.set_up) {
    trips_label->setText(day.trips);
    truck_label->setText(day.truck);
    total_label->setText(QString::fromUtf8("총합계: ") +
                         QString::fromStdString(xbase::transform(day.total, "9,999,999.99")) +
                         " m3");
    Grid1->setRowCount(int(day.rows.size()));
    for (int r = 0; r < int(day.rows.size()); ++r) {
      const VehicleTicket& t = day.rows[std::size_t(r)];
      set_cell(Grid1, r, 0, u(xbase::trim(t.saho)));
      set_cell(Grid1, r, 1, u(xbase::trim(t.hyun)));
      set_cell(Grid1, r, 2, u(xbase::trim(t.time)));
      set_cell(Grid1, r, 3, u(xbase::trim(t.bhap)));
      set_cell(Grid1, r, 4, QString::fromStdString(t.lube.to_string(2)),
               Qt::AlignRight | Qt::AlignVCenter);
      set_cell(Grid1, r, 5, u(xbase::trim(t.bno)), Qt::AlignCenter);
      set_cell(Grid1, r, 6, u(xbase::trim(t.chek_cont)));
    }
    Grid1->setCurrentCell(0, 0);
  }
  // Connected after the list is filled, so filling does not trigger it; the first colouring is
  // therefore done by hand below.
  connect(Grid1, &QTableWidget::currentCellChanged, this, [this](int r, int c, int, int) {
    paint_current(Grid1);
    if (c > 0 && r >= 0) Grid1->setCurrentCell(r, 0);
  });
  paint_current(Grid1);
  Grid1->installEventFilter(this);
  resize(760, 420);
}

// The console comes back here rather than in a close event, so the window has to be destroyed, not
// just hidden; WA_DeleteOnClose sees to that.
car_disp1::~car_disp1() {
  if (console_) {
    console_->setEnabled(true);
    console_->activateWindow();
  }
}

// Escape closes the window just as the button does, since no hook depends on how it was closed.
bool car_disp1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Grid1 && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Escape) {
      close();
      return true;
    }
    if (width_key(station_, Grid1, k, "car_disp1.Grid1")) return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace keld::records
