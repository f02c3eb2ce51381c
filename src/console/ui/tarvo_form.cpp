/*
 * Lays the shipping console out at fixed pixel positions and passes the program's calls on to the
 * panel each one concerns. The form is built in three steps: its constructor makes empty frames
 * under a covering button, assemble() fills the frames with panels, and setup() runs the first
 * recount, sets the focus and lifts the cover. After that tot_yejung() is the main path of data: a
 * recount gives the ticket list, and the totals boxes and the schedule are redrawn after it. Panel
 * pointers are null until assemble(), so the forwarding methods test them first. The main window
 * keeps early messages until a console is attached.
 */
#include "console/ui/tarvo_form.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

#include "console/command_panel.h"
#include "console/ui/day_panel.h"
#include "console/ui/entry_line.h"
#include "console/ui/schedule_grid.h"
#include "console/ui/trip_grid.h"
#include "core/station.h"
#include "core/ui/control_tab.h"
#include "plantlink/queues.h"
#include "plantlink/ui/queue_grid.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::console {

// ------------------------------------------------------------------ ticket list

void TicketListModel::set_list(TicketList list) {
  // The reset makes the view drop its selection and current row, which is why tot_yejung() selects
  // the current ticket again after calling this.
  beginResetModel();
  list_ = std::move(list);
  endResetModel();
}

// Trimming and conversion to UTF-8 happen only for display; list() still hands out the cells as
// the recount filled them.
QVariant TicketListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const std::string& cell = list_.rows[std::size_t(index.row())][std::size_t(index.column())];
  if (role == Qt::DisplayRole) return QString::fromStdString(xbase::utf8(xbase::rtrim(cell)));
  if (role == Qt::TextAlignmentRole) {
    // Zero-based positions in the same order as kHeaders and the width table in the tarvo
    // constructor, so a column added to TicketList shifts all three.
    static const int numeric[] = {0, 1, 8, 9, 13, 20};
    for (int c : numeric) {
      if (index.column() == c) return int(Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  return {};
}

QVariant TicketListModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (o == Qt::Horizontal && section >= 0 && section < TicketList::kColumns) {
    return QString::fromUtf8(TicketList::kHeaders[section]);
  }
  return {};
}

// ------------------------------------------------------------------ main window

MainWindow::MainWindow() {
  // The same size as the console, which therefore fills the frameless window exactly.
  setFixedSize(1024, 715);
  setWindowTitle("기초 자료 정리중");
  // The console it holds has no title bar and no window buttons: it is neither moved, minimised,
  // maximised nor closed from a frame. The caption still names the start-up's progress to the
  // desktop's window list.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
}

void MainWindow::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // A show event comes again whenever the window is hidden and shown; only the first one may move
  // it.
  if (centred_) return;
  centred_ = true;
  if (const QScreen* s = screen()) {
    const QRect free = s->availableGeometry();
    // On a free area of 1920 x 1040 at 0,0 the window goes to 448,162. On one only 680 high the
    // half difference would be negative, and the 0 keeps the top edge on the screen.
    move(free.x() + std::max(0, (free.width() - frameGeometry().width()) / 2),
         free.y() + std::max(0, (free.height() - frameGeometry().height()) / 2));
  }
}

// Without a console only the latest text is kept, each call replacing the one before.
void MainWindow::set_text8(const QString& t) {
  if (console_)
    console_->set_text8(t);
  else
    pending_text8_ = t;
}
// The console is borrowed, not owned: attach(nullptr) has to come before it is destroyed, and
// texts are then kept here again. Empty pending texts are not handed over, so they do not wipe
// what the console already shows.
void MainWindow::attach(StatusLine* console) {
  console_ = console;
  if (!console_) return;
  if (!pending_text8_.isEmpty()) console_->set_text8(pending_text8_);
  if (!pending_label27_.isEmpty()) console_->set_label27(pending_label27_);
  pending_text8_.clear();
  pending_label27_.clear();
}

QString MainWindow::text8() const { return console_ ? console_->text8() : pending_text8_; }
void MainWindow::set_label27(const QString& t) {
  if (console_)
    console_->set_label27(t);
  else
    pending_label27_ = t;
}

void MainWindow::closeEvent(QCloseEvent* e) {
  // The program ends through its quit button or Esc, never through the window's close box.
  e->ignore();
}

// ------------------------------------------------------------------ console

QFrame* tarvo::make_region(const QString& name, const QString& title, int x, int y, int w, int h) {
  // A direct child of the form under its control name, because region() looks only among direct
  // children and by that name.
  auto* f = new QFrame(this);
  f->setObjectName(name);
  f->setFrameShape(QFrame::StyledPanel);
  f->setGeometry(x, y, w, h);
  f->setToolTip(title);
  return f;
}

// Caption and box together take 120 pixels: at x 768 the box runs from 810 to 888, just short of
// the second column of totals at 894.
QLineEdit* tarvo::total_box(const QString& name, const QString& caption, int x, int y) {
  auto* l = new QLabel(caption, this);
  l->setGeometry(x, y, 38, 22);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* e = new QLineEdit(this);
  e->setObjectName(name);
  // Disabled, so neither Tab nor a form that gives the focus back lands in a total.
  e->setReadOnly(true);
  e->setEnabled(false);
  e->setAlignment(Qt::AlignRight);
  e->setGeometry(x + 42, y, 78, 22);
  // fill_totals() finds the box by this name and uses the pointer unchecked, so a name changed
  // here must change there too.
  totals[name] = e;
  return e;
}

tarvo::tarvo(Station& station, DayUploader* uploader, QWidget* parent)
    : QWidget(parent), station_(station), uploader_(uploader) {
  setObjectName("tarvo");
  setWindowTitle("레미콘 출하관리");
  setFixedSize(1024, 715);

  // Regions the schedule, queues, entry line, command panel, day switch and trip grid take.
  make_region("Grid3", "예정", 4, 4, 760, 262);
  make_region("DayPanel", "작업일 / 배합", 768, 4, 252, 96);
  // The trip area ends 390 above the bottom, so its zoom grows it by the whole step.
  make_region("Grid2", "차량별  현황", 768, 104, 252, 221);
  // The two unit frames with their gap of 4 end at 764, level with the schedule above; setup()
  // gives Grid1 the whole 760 when there is a single unit.
  make_region("Grid1", "1호기", 4, 270, 378, 150);
  make_region("Grid5", "2호기", 386, 270, 378, 150);
  make_region("EntryLine", "1호기 입력", 4, 424, 760, 34);
  make_region("CommandPanel", "명령", 4, 462, 760, 62);

  // Totals boxes: the day's on the left, the units' on the right.
  total_box("Text1", "예정", 768, 331);
  total_box("Text2", "출하", 768, 357);
  total_box("Text3", "잔량", 768, 383);
  total_box("Text4", "차", 768, 409);
  total_box("Text5", "출하1", 894, 331);
  total_box("Text16", "차1", 894, 357);
  total_box("Text30", "출하2", 894, 383);
  total_box("Text31", "차2", 894, 409);

  Label27 = new QLabel(this);
  Label27->setObjectName("Label27");
  Label27->setGeometry(846, 463, 174, 57);
  Label27->setWordWrap(true);
  Label27->setAlignment(Qt::AlignCenter);
  Label27->setFrameShape(QFrame::StyledPanel);

  Grid6 = new QTableView(this);
  Grid6->setObjectName("Grid6");
  Grid6->setGeometry(4, 528, 1016, 152);
  ticket_model = new TicketListModel(Grid6);
  Grid6->setModel(ticket_model);
  Grid6->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid6->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid6->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid6->verticalHeader()->setDefaultSectionSize(20);
  Grid6->verticalHeader()->hide();
  Grid6->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // In the ticket list's column order. The widths add up to 1264, more than the grid's 1016, so
  // the list scrolls sideways.
  static const int widths[TicketList::kColumns] = {52, 48, 1,  130, 1,  130, 52, 90, 56, 64, 44,
                                                   44, 70, 40, 36,  60, 60,  36, 56, 90, 56, 48};
  // Has to come before the widths are set: the header raises any smaller width to its minimum, and
  // the two 1-pixel columns would become visible.
  Grid6->horizontalHeader()->setMinimumSectionSize(1);
  for (int i = 0; i < TicketList::kColumns; ++i) Grid6->setColumnWidth(i, widths[i]);

  Text17 = new QLineEdit("메세지", this);
  Text17->setObjectName("Text17");
  Text17->setEnabled(false);
  Text17->setGeometry(4, 686, 60, 24);
  Text8 = new QLineEdit(this);
  Text8->setObjectName("Text8");
  Text8->setEnabled(false);
  // install_ticket_buttons() later narrows this box to make room for its buttons on the same row.
  Text8->setGeometry(68, 686, 952, 24);

  // Hides the console while it is being set up.
  Command5 = new QPushButton("즐거운 하루의 시작", this);
  Command5->setObjectName("Command5");
  Command5->setEnabled(false);
  Command5->setGeometry(0, 0, 1024, 715);
  Command5->raise();
}

QFrame* tarvo::region(const QString& name) const {
  // Panels put their own grids (named like the region) inside; the region is the outer frame.
  for (QFrame* f : findChildren<QFrame*>(name, Qt::FindDirectChildrenOnly)) return f;
  // Null for a name no region carries. setup() uses Grid1 and Grid5 without a test, so these two
  // must exist.
  return nullptr;
}

// The order matters: the day panel is given the schedule and the trip grid, so both are installed
// before it, and the idle hook and the fill button need the queues and the entry line.
void tarvo::assemble(Pickers* pickers, ConsoleControls controls, CommandPanelHooks panel) {
  dispatch_ = std::make_unique<KeyDispatch>(station_, *this, pickers, std::move(controls));
  schedule_ = install_schedule_grid(*this, station_, pickers);
  // Replaces the grid's own handling of Ins and Del with the console's dispatch, under the
  // schedule's mode name.
  schedule_->key_chk = [this](int key) { key_chk("예정", key); };
  trips_ = install_trip_grid(*this, station_);
  day_panel_ = install_day_panel(*this, station_, schedule_, trips_);
  queues_ = plantlink::install_queue_grids(*this, *this, station_, pickers);
  // The controls were moved into the dispatch above, so they are completed there and no longer in
  // the parameter. A hook the caller has set is kept.
  ConsoleControls& c = dispatch_->controls();
  if (!c.when_panel_idle) {
    c.when_panel_idle = [q = queues_](std::function<void()> fn) {
      q->when_panel_idle(std::move(fn));
    };
  }
  entry_line_ = install_entry_line(*this, station_, pickers);
  // Has to be filled in before the hooks are moved into the command panel on the next line.
  if (!panel.command2 && entry_line_) panel.command2 = [e = entry_line_] { e->fill(); };
  command_panel_ = install_command_panel(*this, station_, std::move(panel));
  leave_by_control_tab_all(this);
}

void tarvo::data_send(int unit) {
  // The unit is selected even when no send_frame is set, so the station's state changes although
  // nothing goes out.
  plantlink::select_unit(station_.state.unit_state, unit);
  if (send_frame) send_frame(unit);
}

int tarvo::key_chk(std::string_view mode, int key) {
  // Until assemble() has made the dispatch, every key is answered with 1.
  return dispatch_ ? dispatch_->key_chk(mode, key) : 1;
}

void tarvo::click_chk() {
  if (dispatch_) dispatch_->click_chk();
}

void tarvo::refresh_schedule() {
  if (schedule_) schedule_->refresh();
}

void tarvo::refresh_queue(int unit) {
  if (queues_) queues_->grid(unit)->refresh();
}

void tarvo::refresh_trips() {
  if (trips_) trips_->requery();
}

void tarvo::highlight_truck(std::string_view cno) {
  if (trips_) trips_->highlight_truck(cno);
}

void tarvo::colour_queues(int selected_unit) {
  if (queues_) queues_->colour(selected_unit);
}

void tarvo::focus_after_issue(int unit) {
  // Unit 1 goes back to the schedule, whose setup() puts the focus on the first column. For the
  // other unit a hidden fill button leaves the focus where it is.
  if (unit == 1) {
    if (schedule_) schedule_->setup();
  } else if (command_panel_ && command_panel_->Command3->isVisible()) {
    // Unit 2's loads go on from its fill button (F6).
    command_panel_->Command3->setFocus(Qt::OtherFocusReason);
  }
}

void tarvo::focus_after_delete(int unit) {
  if (command_panel_) command_panel_->focus_after_delete(unit);
}

void tarvo::focus_after_manual_issue(int unit) {
  if (command_panel_) command_panel_->focus_after_manual_issue(unit);
}

void tarvo::focus_queue_m3(int unit) {
  if (queues_) queues_->grid(unit)->focus_m3();
}

void tarvo::focus_queue_code(int unit) {
  if (!queues_) return;
  // The dispatcher's message (a free slot...) stays; entering the cell would replace it.
  const QString said = station_.status().text8();
  queues_->grid(unit)->focus_code();
  station_.status().set_text8(said);
}

void tarvo::focus_queue_slot_code(int unit, int slot) {
  if (queues_ && queues_->grid(unit)) queues_->grid(unit)->focus_cell(slot, plantlink::qcol::kCode);
}

void tarvo::setup() {
  const StationConfig& c = station_.state.station_config;
  // Only a form without its queue grids colours the bare frames.
  if (!queues_) {
    region("Grid1")->setStyleSheet("QFrame#Grid1 { background: rgb(128,255,128); }");
    region("Grid5")->setStyleSheet("QFrame#Grid5 { background: rgb(170,255,255); }");
  }
  region("Grid5")->setVisible(c.units() == 2);
  // 760 is both unit frames and the gap between them: 378 + 4 + 378.
  if (c.units() != 2) region("Grid1")->setGeometry(4, 270, 760, 150);
  if (schedule_) schedule_->setup();
  tot_yejung();
  // The schedule is open for the picks once the console stands, as its first recount always left
  // it; later recounts leave the lock as the clerk set it.
  station_.state.work = 0;
  if (schedule_) {
    schedule_->Grid3->setFocus();
  } else if (QWidget* g3 = region("Grid3")) {
    g3->setFocus();
  }
  // The cover goes last, once the totals are filled and the focus is set.
  Command5->hide();
  update();
}

// Reads the totals from the station's state, so tot_yejung() calls it only after the recount.
void tarvo::fill_totals() {
  const ReportTotals& t = station_.state.report_totals;
  auto put = [&](const char* box, const xbase::Decimal& d) {
    totals[box]->setText(QString::fromStdString(xbase::transform(d, "9999.99")));
  };
  auto put_n = [&](const char* box, long long n) {
    totals[box]->setText(
        QString::fromStdString(xbase::transform(xbase::Decimal::from_int(n), "9999")));
  };
  put("Text1", t.TOT_YE);
  put("Text2", t.TOT_CH);
  put("Text3", t.TOT_JAN);
  put_n("Text4", t.schedule_trucks);
  put("Text5", t.unit1_m3);
  put("Text30", t.unit2_m3);
  put_n("Text16", t.unit1_trucks);
  put_n("Text31", t.unit2_trucks);
}

void tarvo::tot_yejung() {
  recount_run_.run([this] {
    TicketList list = recount(station_, uploader_);
    // Read before the list is moved into the model, after which the local list may no longer be
    // used.
    const int current = list.current;
    ticket_model->set_list(std::move(list));
    // A negative position means no current ticket; the list then stays without a selection, as the
    // model's reset left it.
    if (current >= 0) {
      Grid6->selectRow(current);
      Grid6->scrollTo(ticket_model->index(current, 0));
    }
    fill_totals();
    if (schedule_) schedule_->refresh();
  });
  update();
}

void tarvo::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    if (ask_quit(station_)) {
      station_.state.picker_protocol.LOOK_CODE.clear();
      if (on_quit) on_quit();
    } else if (bp_test) {
      bp_test();
    }
    // Esc ends here whatever the answer was and never reaches the parent window. Both on_quit and
    // bp_test may be unset.
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace keld::console
