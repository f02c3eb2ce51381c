/*
 * Shows the schedule table as an editable grid and turns the clerk's keys, clicks and typing into
 * calls on the schedule rules. ScheduleModel holds a copy of the rows and writes by record number,
 * ScheduleDelegate sends typed codes to the look-up instead of the plain write, and ScheduleView
 * reacts to cursor moves. ScheduleGrid ties them together: an action runs under guarded, the list
 * is then read again, and the cursor is put on the record in RECPOS. Work that could rebuild the
 * rows during a cursor change is put off with a zero timer.
 */
#include "console/ui/schedule_grid.h"

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "console/ui/tarvo_form.h"
#include "core/areas.h"
#include "core/console_interface.h"
#include "core/keys.h"
#include "core/station.h"
#include "core/ui/platform_keys.h"
#include "core/ui/schedule_view.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::console {

namespace {

QColor qcolor(const Rgb& c) { return QColor(c.r, c.g, c.b); }

// RightClick leaves the switch for the return at the end, so the function has a value on every
// path.
CellEvent cell_event_of(CellAct act) {
  switch (act) {
    case CellAct::Enter:
      return CellEvent::Enter;
    case CellAct::Click:
      return CellEvent::Click;
    case CellAct::DoubleClick:
      return CellEvent::DoubleClick;
    case CellAct::RightClick:
      break;
  }
  return CellEvent::RightClick;
}

// These columns are right-aligned. The test from kPlanned to kTrucks relies on the column order: a
// column put between them becomes numeric as well.
bool numeric_column(int c) {
  return c == col::kNo || (c >= col::kPlanned && c <= col::kTrucks) || c == col::kInterval ||
         c == col::kKm;
}

// Text typed in these columns goes to code_committed and not to setData, and entering one of them
// runs the FocusIn rules.
bool code_column(int c) {
  return c == col::kCustomerCode || c == col::kSiteCode || c == col::kMixCode;
}

}  // namespace

// ------------------------------------------------------------------ model

ScheduleModel::ScheduleModel(Station& station, QObject* parent)
    : ShownRowsModel(station, kScheduleColumns, parent) {}

// Cells are indexed by column number starting at 1. A column whose field the table lacks keeps an
// empty cell. SCODE and JAN are kept apart from the cells because the row colours are worked out
// from them.
ScheduleRow ScheduleRow::read(const xbase::Table& r) {
  ScheduleRow row;
  row.recno = r.recno();
  row.deleted = r.deleted();
  for (int c = 1; c <= kScheduleColumns; ++c) {
    const int i = r.field_index(schedule_field(c));
    if (i >= 0) row.cells[std::size_t(c)] = schedule_cell_text(c, r.text(i));
  }
  row.scode = r.text("SCODE");
  row.jan = r.num("JAN");
  return row;
}

std::vector<ScheduleModel::Row> ScheduleModel::read_rows() const {
  std::vector<Row> rows;
  xbase::Table* y = station_.areas.find(area::kSchedule);
  // A table that is not open gives an empty list and not an error.
  if (!y) return rows;
  y->scan([&](const xbase::Table& r) { rows.push_back(Row::read(r)); });
  return rows;
}

// Reads only the rows from first to last, by the table's path. When the table is not open,
// take_reread gets an empty result.
void ScheduleModel::reread_rows(int first, int last) {
  Reread r;
  reread_guard_.run(station_, "Grid3 refresh", [&] {
    if (xbase::Table* y = station_.areas.find(area::kSchedule)) {
      r = reread_shown_rows(y->path(), first, last);
    }
  });
  take_reread(r, first);
}

// Everything is collected in locals first, so a read that fails halfway returns early and the rows
// on show stay. A table that is not open is no failure: the list becomes empty.
void ScheduleModel::reload() {
  std::vector<Row> fresh;
  std::string file;
  std::uint32_t count = 0;
  // The count first: a row appended meanwhile makes the next re-read build the list again.
  if (!reread_guard_.run(station_, "Grid3 refresh", [&] {
        if (xbase::Table* y = station_.areas.find(area::kSchedule)) {
          file = y->path();
          count = y->reccount();
        }
        fresh = read_rows();
      })) {
    return;
  }
  take_listed(fresh, file, count);
}

// 0 stands for "no such row", as record numbers start at 1; callers test for it before they touch
// the table.
std::uint32_t ScheduleModel::recno_at(int row) const {
  return row >= 0 && row < rowCount() ? rows_[std::size_t(row)].recno : 0;
}

QVariant ScheduleModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& r = rows_[std::size_t(index.row())];
  const int c = index.column();
  switch (role) {
    case Qt::DisplayRole:
      if (c == col::kMark) return {};
      return QString::fromStdString(xbase::utf8(r.cells[std::size_t(c)]));
    case Qt::EditRole:
      // The editor gets the text without its padding, so the clerk does not type behind blanks;
      // the display above keeps the padding.
      return QString::fromStdString(xbase::utf8(xbase::trim(r.cells[std::size_t(c)])));
    case Qt::CheckStateRole:
      // The mark is the record's deleted flag itself, not a value stored in a cell.
      if (c == col::kMark) return r.deleted ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
      const RowColors rc = schedule_row_colors(r.scode, r.jan, r.recno == highlighted_);
      return qcolor(role == Qt::BackgroundRole ? rc.back : rc.text);
    }
    case Qt::TextAlignmentRole:
      return int((numeric_column(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant ScheduleModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole || o != Qt::Horizontal) return {};
  return QString::fromUtf8(schedule_header(section));
}

Qt::ItemFlags ScheduleModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == col::kMark) return f | Qt::ItemIsUserCheckable;
  // Asked anew on each call, so a change of edit mode takes effect without rebuilding the model.
  if (schedule_cell_typed(station_, index.column())) f |= Qt::ItemIsEditable;
  return f;
}

// The row is turned into a record number before anything is written, because reload may change
// which record stands in which row. Ticks go to the mark toggle, typed text to the cell write;
// another role writes nothing and returns false.
bool ScheduleModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const std::uint32_t recno = recno_at(index.row());
  if (recno == 0) return false;
  bool ok = false;
  if (index.column() == col::kMark && role == Qt::CheckStateRole) {
    guarded(station_, "Grid3 mark", [&] { ok = toggle_schedule_mark(station_, recno); });
  } else if (role == Qt::EditRole) {
    const std::string text = station_.stored_text(value.toString());
    guarded(station_, "Grid3 write",
            [&] { ok = write_schedule_cell(station_, recno, index.column(), text); });
  }
  // Read again even after a refused write, so that the cell shows what the table holds and not
  // what was typed.
  reload();
  return ok;
}

// ------------------------------------------------------------------ delegate

ScheduleDelegate::ScheduleDelegate(ScheduleGrid& grid, QObject* parent)
    : EnterNotingDelegate(parent), grid_(grid) {}

QWidget* ScheduleDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  // Codes and numbers take Latin digits: the input method stays off in their cells.
  if (editor && column_takes_latin(index.column())) {
    editor->setAttribute(Qt::WA_InputMethodEnabled, false);
  }
  // Cleared for each new editor; an Enter noted in the previous one must not count for this cell.
  via_enter_ = false;
  // While this is set, follow_recpos does not move the cursor; destroyEditor ends it.
  grid_.model->set_editing(index);
  return editor;
}

void ScheduleDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  QStyledItemDelegate::destroyEditor(editor, index);
  grid_.model->end_editing();
}

// Plain cells take the usual way through the model's setData. A code goes to the schedule rules,
// together with whether Enter ended the typing.
void ScheduleDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
  if (!code_column(index.column())) {
    QStyledItemDelegate::setModelData(editor, model, index);
    return;
  }
  auto* line = qobject_cast<QLineEdit*>(editor);
  const QString text = line ? line->text() : QString();
  const bool enter = via_enter_;
  // Taken and cleared before the call, since code_committed can move the cursor and open another
  // editor before it returns.
  via_enter_ = false;
  grid_.code_committed(index.column(), text, enter);
}

// ------------------------------------------------------------------ view

ScheduleView::ScheduleView(ScheduleGrid& grid, QWidget* parent)
    : ActionGridView(col::kNo, parent), grid_(grid) {}

// Runs the rules for leaving the old cell first, then those for the row, then those for entering a
// code cell. After a model reset previous is invalid, so the leaving rules are skipped and the
// entering rules still run.
void ScheduleView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // An open editor hands its text to the code look-up as it closes; a cell passed through
  // without typing is looked up here.
  const bool was_editing = state() == EditingState;
  const int pc = previous.isValid() ? previous.column() : -1;
  // Example: moving right from an empty customer code opens its picker, while moving down from it
  // does not, because the row differs. The mix code is not among the columns tested here.
  const bool passed_empty_code = !was_editing && current.isValid() && previous.isValid() &&
                                 previous.row() == current.row() && pc != current.column() &&
                                 (pc == col::kCustomerCode || pc == col::kSiteCode) &&
                                 previous.data(Qt::EditRole).toString().trimmed().isEmpty();
  ActionGridView::currentChanged(current, previous);
  if (!current.isValid()) return;
  auto* m = grid_.model;
  if (passed_empty_code) {
    // Left empty, the cell opens its picker (a shipped row keeps its code); not from inside the
    // view's own cursor change.
    QTimer::singleShot(0, &grid_, [g = &grid_, pc] { g->code_committed(pc, QString(), false); });
  }
  // Leaving a volume cell recounts, whether its value changed or not.
  if (pc >= col::kPlanned && pc <= col::kRemaining && previous != current) {
    // The count belongs to the console; without one there is nothing to recount.
    grid_.run("Grid3 recount", [&] {
      if (ConsoleInterface* c = grid_.station_.console()) c->tot_yejung();
    });
  }
  if (previous.isValid() && previous.row() == current.row() && pc == current.column()) return;
  const std::uint32_t recno = m->recno_at(current.row());
  if (recno == 0) return;
  // Runs on a move to another column of the same row too; only a change that ends in the same cell
  // has returned above.
  grid_.run("Grid3 row change", [&] { schedule_row_changed(grid_.station_, recno); });
  // The redraw may have to rebuild the rows; not from inside the view's own cursor change.
  QTimer::singleShot(0, &grid_, [g = &grid_] { g->refresh(); });
  // Moving straight up or down inside one code column does not run the entering rules again.
  if (code_column(current.column()) && pc != current.column()) {
    CellOutcome out;
    CellInput in;
    // Tells the rules whether the cursor came in from the left.
    in.from_left = came_left();
    grid_.run("Grid3 focus", [&] {
      out = schedule_cell_event(grid_.station_, grid_.pickers_, current.column(),
                                CellEvent::FocusIn, in);
    });
    if (out.focus_to >= 0) {
      const int target = out.focus_to;
      // The rules may send the cursor on to another cell; a negative focus_to means it stays. The
      // move waits until the view has finished this one.
      QTimer::singleShot(0, &grid_, [g = &grid_, target] { g->focus_cell(target); });
    }
  }
}

// ------------------------------------------------------------------ grid

ScheduleGrid::ScheduleGrid(Station& station, Pickers* pickers, QWidget* parent)
    : QWidget(parent), station_(station), pickers_(pickers) {
  setObjectName("ScheduleGrid");
  // The model comes first, as the view and its delegate reach it through the grid as soon as they
  // are used.
  model = new ScheduleModel(station, this);
  Grid3 = new ScheduleView(*this, this);
  Grid3->setObjectName("Grid3");
  Grid3->setModel(model);
  Grid3->setItemDelegate(new ScheduleDelegate(*this, Grid3));
  style_schedule_view(*Grid3);
  connect(Grid3->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    run("Grid3 header", [&] { open_schedule_manager(station_, pickers_, section); });
  });

  Check4 = new QCheckBox("예정작업", this);
  Check4->setObjectName("Check4");
  Check5 = new QCheckBox("예정복구", this);
  Check5->setObjectName("Check5");
  auto* group = new QWidget(this);
  group->setObjectName("Commandgroup2");
  move_down = new QPushButton("아래로", group);
  move_down->setObjectName("Commandgroup2_Command1");
  move_up = new QPushButton(" 위 로", group);
  move_up->setObjectName("Commandgroup2_Command2");
  complete = new QPushButton(" 완결▼ ", group);
  complete->setObjectName("Commandgroup2_Command3");
  auto* gl = new QHBoxLayout(group);
  gl->setContentsMargins(0, 0, 0, 0);
  gl->addWidget(move_down);
  gl->addWidget(move_up);
  gl->addWidget(complete);
  Text43 = new QLineEdit(this);
  Text43->setObjectName("Text43");
  // The range 0 to 99 goes with the two characters allowed below.
  Text43->setValidator(new QIntValidator(0, 99, Text43));
  Text43->setMaxLength(2);
  Text43->setFixedWidth(40);
  // Shown only between begin_renumber and finish_renumber.
  Text43->hide();

  auto* strip = new QHBoxLayout;
  strip->setContentsMargins(0, 0, 0, 0);
  strip->addWidget(Check4);
  strip->addWidget(Check5);
  strip->addWidget(Text43);
  strip->addStretch(1);
  strip->addWidget(group);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(Grid3, 1);
  layout->addLayout(strip);

  Check4->installEventFilter(this);
  Check5->installEventFilter(this);
  Text43->installEventFilter(this);
  // setup follows even when the mode change failed, because it reads both check boxes to decide
  // which columns are hidden.
  connect(Check4, &QCheckBox::toggled, this, [this](bool on) {
    run("Check4", [&] { set_schedule_edit_mode(station_, on); });
    setup();
  });
  connect(Check5, &QCheckBox::toggled, this, [this](bool on) {
    run("Check5", [&] { set_schedule_restore_mode(station_, on); });
    setup();
  });
  // The result starts as Unchanged, so a move that fails still reads the list again and returns
  // the cursor to the "No" column. The other two buttons work the same way.
  connect(move_down, &QPushButton::clicked, this, [this] {
    MoveResult r = MoveResult::Unchanged;
    run("예정 아래로", [&] { r = move_schedule_down(station_); });
    after_move(r);
  });
  connect(move_up, &QPushButton::clicked, this, [this] {
    MoveResult r = MoveResult::Unchanged;
    run("예정 위로", [&] { r = move_schedule_up(station_); });
    after_move(r);
  });
  connect(complete, &QPushButton::clicked, this, [this] {
    MoveResult r = MoveResult::Unchanged;
    run("예정 완결", [&] { r = complete_schedule(station_); });
    after_move(r);
  });

  // The default handler knows Ins and Del only and ignores other key codes. dispatch calls
  // whatever stands in key_chk, so a handler put in its place gets all the keys.
  key_chk = [this](int key) {
    if (key == keys::Ins) {
      add_row();
    } else if (key == keys::Del) {
      delete_current_row();
    }
  };
  // Needs Grid3 to exist, since the table built by actions() refers to it.
  Grid3->set_actions(actions());

  // Other stations' changes: the rows shown are read again (the cell being typed is left alone),
  // and the cursor stays on RECPOS.
  model->after_reread = [this] { follow_recpos(); };
  // A list built again takes the view's cursor away: it comes back in the column it stood in,
  // not in "No", whose Enter would queue a load.
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    const QModelIndex cur = Grid3->currentIndex();
    if (cur.isValid()) reset_column_ = cur.column();
  });
  model->watch(Grid3);
  reread = model->reread_timer();
}

std::vector<GridAction> ScheduleGrid::actions() {
  using namespace grid_key;
  // Builds a handler that sends the key's platform code to dispatch and then answers with taken:
  // true keeps the key from the view, false lets it go on.
  const auto dispatch_key = [this](bool taken) {
    return [this, taken](const GridHit& hit) {
      dispatch(platform_key_code(hit.key->key()));
      return taken;
    };
  };
  const ColumnSet number{col::kNo, col::kMark};
  // The "No" column hands every key with a code to the console's dispatch; Del, Ins and Enter are
  // its own, the others go on to the view as well.
  std::vector<GridAction> table{
      {GridTrigger::Key, {kDel, kIns, kEnter}, number, GridWhen::Always, dispatch_key(true)},
      {GridTrigger::Key,
       {kEsc, kF2, kF3, kF4, kF5, kF6, kF11, kF12},
       number,
       GridWhen::Always,
       dispatch_key(false)},
      {GridTrigger::Key, {kF5, kF6}, ColumnSet::all(), GridWhen::Always, dispatch_key(true)},
      {GridTrigger::Key,
       {kF11, kF12},
       {col::kCustomer, col::kSite},
       GridWhen::Always,
       dispatch_key(true)},
      // The clerk's own background for the area outside the rows.
      {GridTrigger::BlankRightClick,
       {},
       {},
       GridWhen::Always,
       [this](const GridHit&) {
         const QColor c = QColorDialog::getColor(Grid3->palette().color(QPalette::Base), Grid3);
         // A cancelled dialog returns an invalid colour, and the palette stays as it was.
         if (c.isValid()) {
           QPalette p = Grid3->palette();
           p.setColor(QPalette::Base, c);
           Grid3->setPalette(p);
         }
         return true;
       }},
      {GridTrigger::BlankDoubleClick,
       {},
       {},
       GridWhen::Always,
       [this](const GridHit&) {
         blank_double_click();
         return true;
       }},
  };
  const ColumnSet row_cells{col::kCustomer, col::kSite,    col::kAggregate,
                            col::kCement,   col::kMixCode, col::kMix};
  const ScheduleColumns columns{row_cells,
                                {col::kCustomer, col::kSite, col::kAggregate, col::kCement,
                                 col::kMixCode, col::kMix, col::kRemark},
                                col::kMixCode,
                                col::kMix};
  // The click, double-click, right-click and Enter rules of the cells come as ready actions. Their
  // callback translates the act and passes the cell's text to cell_event.
  for (GridAction& a : schedule_cell_actions(
           *Grid3, columns, [this](int column, CellAct act, const std::string&typed) {
             CellInput in;
             in.typed = typed;
             cell_event(column, cell_event_of(act), in);
           })) {
    table.push_back(std::move(a));
  }
  return table;
}

bool ScheduleGrid::run(const char* where, const std::function<void()>& fn) {
  return guarded(station_, where, fn);
}

// The order matters: the check boxes decide which columns show, the rows are loaded before their
// texts are measured, the remark gets the width left by the others, and the cursor is placed last.
// Run again after each change of mode.
void ScheduleGrid::setup() {
  run("Grid3 setup", [&] {
    if (xbase::Table* y = station_.areas.find(area::kSchedule)) y->set_order("");
  });
  // The code columns belong to the edit mode the clerk chose with 예정작업. The lock `work` alone
  // is not enough: the start-up and the uploads leave it 0 for the picks, and every later set-up
  // (an issue, a closed form, a day switch) would show the codes until the station restarts.
  const bool codes = Check4->isChecked() && station_.state.work != 1;
  Grid3->setColumnHidden(col::kMark, !Check5->isChecked());
  Grid3->setColumnHidden(col::kCustomerCode, !codes);
  Grid3->setColumnHidden(col::kSiteCode, !codes);
  static const int widths[kScheduleColumns + 1] = {20, 24, 50, 110, 36, 110, 24, 24, 44,
                                                   66, 52, 52, 52,  30, 36,  30, 22, 0};
  model->reload();
  // Codes, numbers and times are read in full: a column is at least as wide as its widest text.
  const QFontMetrics cells(Grid3->font());
  const QFontMetrics heads(Grid3->horizontalHeader()->font());
  // The greatest of header, cell texts and longest expected entry, each with 8 pixels added.
  // Example: a header of 30, a widest cell of 41 and a longest entry of 36 give 38, 49 and 44, so
  // the column needs 49.
  const auto widest = [&](int c) {
    int w =
        heads.horizontalAdvance(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
        8;
    for (int r = 0; r < model->rowCount(); ++r) {
      w = std::max(w, cells.horizontalAdvance(model->index(r, c).data().toString()) + 8);
    }
    // Room for the longest code or time the cell takes, so a code picked later is not cut.
    const char* longest = c == col::kCustomerCode ? "999999"
                          : c == col::kSiteCode   ? "9999"
                          : c == col::kMixCode    ? "99999"
                          : c == col::kLastLoad   ? "9999"
                          : c == col::kInterval   ? "999"
                                                  : "";
    return std::max(w, cells.horizontalAdvance(QString::fromLatin1(longest)) + 8);
  };
  int used = 0;
  for (int c = 0; c < kScheduleColumns; ++c) {
    int w = widths[c];
    if (codes && (c == col::kCustomer || c == col::kSite)) w = 80;  // room for the codes
    // The customer, site and mix names keep their set width and may be cut; the other columns grow
    // to fit their text.
    if (c != col::kCustomer && c != col::kSite && c != col::kMix) w = std::max(w, widest(c));
    Grid3->setColumnWidth(c, w);
    // Hidden columns take no room, so they do not reduce the remark's share.
    if (!Grid3->isColumnHidden(c)) used += w;
  }
  // The remark takes what is left of the frame's width.
  const int room = 760 - 12 - 18 - used;
  Grid3->setColumnWidth(col::kRemark, std::max(60, room));
  refresh();
  focus_cell(col::kNo);
}

// The rows come first, because follow_recpos looks for the record in the new list.
void ScheduleGrid::refresh() {
  model->reload();
  follow_recpos();
}

void ScheduleGrid::follow_recpos() {
  // A move would close the editor under the clerk's typing.
  if (model->editing()) return;
  const int row = model->row_of(station_.state.picker_protocol.RECPOS);
  const QModelIndex cur = Grid3->currentIndex();
  // The row of RECPOS, or the first row when that record is not listed, or -1 for an empty list.
  const int target = row >= 0 ? row : (model->rowCount() > 0 ? 0 : -1);
  if (target < 0) return;
  // A cursor already on the right row is left alone, so the clerk's column is kept and no
  // row-change rules run.
  if (!cur.isValid() || cur.row() != target) {
    int c = cur.isValid() ? cur.column() : reset_column_;
    // Coming back into a code cell would run its entering rules: the name beside it takes the
    // cursor.
    if (!cur.isValid() && code_column(c)) ++c;
    // The remembered column may have been hidden since, for example when the edit mode was
    // switched off.
    if (Grid3->isColumnHidden(c)) c = col::kNo;
    Grid3->setCurrentIndex(model->index(target, c));
  }
  // The remembered column serves once. The returns above, for an open editor or an empty list,
  // keep it for a later call.
  reset_column_ = col::kNo;
}

// Unlike follow_recpos, this moves the cursor even when the row is already right, and takes the
// keyboard focus. An empty list gets the focus without a current cell.
void ScheduleGrid::focus_cell(int column) {
  model->reload();
  int row = model->row_of(station_.state.picker_protocol.RECPOS);
  if (row < 0) row = 0;
  if (row < model->rowCount()) Grid3->setCurrentIndex(model->index(row, column));
  Grid3->setFocus();
}

// Runs one cell event through the schedule rules and then does what the outcome asks. If the rules
// fail, neither the list nor the cursor is touched.
void ScheduleGrid::cell_event(int column, CellEvent ev, const CellInput& input, bool via_enter) {
  CellOutcome out;
  if (!run("Grid3 cell",
           [&] { out = schedule_cell_event(station_, pickers_, column, ev, input, via_enter); })) {
    return;
  }
  // The event may have changed the table, so the rows are read again whether or not the cursor
  // moves on.
  model->reload();
  if (out.focus_to >= 0) focus_cell(out.focus_to);
  if (out.vehicle_status && open_vehicle_status) open_vehicle_status();
}

void ScheduleGrid::code_committed(int column, const QString& text, bool via_enter) {
  CellInput in;
  // The editor's text is Unicode; the rules get it in the table's code page 949.
  in.typed = xbase::cp949(text.toStdString());
  cell_event(column, CellEvent::Commit, in, via_enter);
}

void ScheduleGrid::dispatch(int key_code) {
  if (key_chk) key_chk(key_code);
}

void ScheduleGrid::add_row() {
  // Starts as NotEditing, so a failed run is not taken for an added row.
  NewRowResult r = NewRowResult::NotEditing;
  run("yun_input", [&] { r = new_schedule_row(station_, pickers_); });
  // The new row must be in the list before focus_cell can find it; the cursor goes to the row of
  // RECPOS.
  refresh();
  if (r == NewRowResult::Added) focus_cell(col::kCustomer);
}

void ScheduleGrid::delete_current_row() {
  bool deleted = false;
  run("yejung delete", [&] { deleted = delete_schedule_row(station_); });
  // Read again even when nothing was deleted; only a real deletion moves the cursor to "No".
  refresh();
  if (deleted) focus_cell(col::kNo);
}

// Adds a row directly, without going through key_chk as the Ins key does.
void ScheduleGrid::blank_double_click() { add_row(); }

void ScheduleGrid::after_move(MoveResult r) {
  refresh();
  // On Busy the list is still refreshed, but the focus is not pulled to the grid.
  if (r != MoveResult::Busy) focus_cell(col::kNo);
}

// Opens Text43 over the code of the record in RECPOS. The code is read from the table and not from
// the list, and a failed read returns before the box appears.
void ScheduleGrid::begin_renumber() {
  xbase::Table* y = station_.areas.find(area::kSchedule);
  std::uint32_t recno = station_.state.picker_protocol.RECPOS;
  if (!y || recno < 1) return;
  long long code = 0;
  if (!run("Text43", [&] {
        y->go(recno);
        code = y->integer("CODE");
      })) {
    return;
  }
  Text43->setText(QString::number(code));
  // Set before the box gets the focus, because losing that focus is what calls finish_renumber.
  renumbering_ = true;
  Text43->show();
  Text43->setFocus();
  Text43->selectAll();
}

void ScheduleGrid::finish_renumber() {
  if (!renumbering_) return;
  // Cleared first: hiding the focused box sends another FocusOut, which calls this method again,
  // and the flag keeps the row from being renumbered twice.
  renumbering_ = false;
  const int code = Text43->text().toInt();
  run("Text43", [&] { renumber_schedule_row(station_, code); });
  Text43->hide();
  refresh();
}

bool ScheduleGrid::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == Check4 || watched == Check5) && event->type() == QEvent::FocusIn) {
    // Entering either check box clears the prompt left in the status line. The event is only
    // watched here and still reaches the box.
    station_.status().set_text8(QString());
  }
  if (watched == Text43 && event->type() == QEvent::FocusOut) finish_renumber();
  return QWidget::eventFilter(watched, event);
}

ScheduleGrid* install_schedule_grid(tarvo& console, Station& station, Pickers* pickers) {
  QFrame* frame = console.region("Grid3");
  auto* grid = new ScheduleGrid(station, pickers, frame);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid);
  // Called once the grid sits in its frame: it fills the list, sets the widths and gives the grid
  // the focus.
  grid->setup();
  return grid;
}

}  // namespace keld::console
