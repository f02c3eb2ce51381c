/*
 * Shows the schedule as an editable grid and turns what the clerk does in a cell into calls on the
 * schedule's rules. The model keeps a copy of the rows, the delegate opens and commits editors,
 * the view reports leaving and entering cells, and OfficeGrid carries out what each call answers:
 * a message, a recount, a new cursor cell. A row is named by its record number together with its
 * order code; when a call answers that the order has moved, row_moved reads the list again and
 * looks the order up by code. RECPOS in the station state decides which row the cursor follows
 * after a refresh. Work that would rebuild rows or open a picker inside a Qt callback is put off
 * with a zero timer.
 */
#include "office/ui/office_grid.h"

#include <QApplication>
#include <QColor>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "core/areas.h"
#include "core/console_interface.h"
#include "core/services.h"
#include "core/station.h"
#include "core/ui/schedule_view.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::office {

namespace {

QColor qcolor(const Rgb& c) { return QColor(c.r, c.g, c.b); }

// Picks the right-aligned columns. The middle test is a range over the column numbers, so a column
// inserted between kPlanned and kTrucks becomes right-aligned without being named here.
bool numeric_column(int c) {
  return c == gcol::kNo || (c >= gcol::kPlanned && c <= gcol::kTrucks) || c == gcol::kLastLoad ||
         c == gcol::kInterval || c == gcol::kLayout;
}

// These columns are looked up instead of written as typed: setModelData sends their text to
// code_committed, and currentChanged treats leaving them differently. A column added here changes
// both paths.
bool code_column(int c) {
  return c == gcol::kCustomerCode || c == gcol::kSiteCode || c == gcol::kMixCode;
}

// RightClick breaks out to the last return, so that every path returns a value. There is no
// default case, which lets a compiler that checks switches point out a new CellAct value.
GridEvent grid_event_of(CellAct act) {
  switch (act) {
    case CellAct::Enter:
      return GridEvent::Enter;
    case CellAct::Click:
      return GridEvent::Click;
    case CellAct::DoubleClick:
      return GridEvent::DoubleClick;
    case CellAct::RightClick:
      break;
  }
  return GridEvent::RightClick;
}

// Null means no tip; data() then answers with an empty variant and Qt shows nothing.
const char* tooltip(int c) {
  switch (c) {
    case gcol::kSiteCode:
      return "우측 마우스를 클릭하면 현장관리 화면이 표시됩니다!!!";
    case gcol::kAggregate:
      return "우측 마우스를 클릭하면 골재관리 화면이 표시됩니다!!!";
    case gcol::kCement:
      return "우측 마우스를 클릭하면 시멘트관리 화면이 표시됩니다!!!";
    case gcol::kMixCode:
      return "우측 마우스를 클릭하면 배합관리 화면이 표시됩니다!!!";
    default:
      return nullptr;
  }
}

// Asks the clerk to check and enter again, so row_moved, which shows it, has to reread the
// schedule and does not repeat the entry itself.
constexpr const char* kMovedText =
    "출하실에서 예정이 바뀌었습니다. 예정을 다시 읽었으니 확인하고 다시 입력하세요.";

}  // namespace

// ------------------------------------------------------------------ model

OfficeGridModel::OfficeGridModel(Station& station, QObject* parent)
    : ShownRowsModel(station, kGridColumns, parent) {}

// Cells are indexed by column number and the loop starts at 1, so cells[0] stays empty. JAN and CH
// are kept as numbers because data() chooses the row's colours from them.
OfficeGridRow OfficeGridRow::read(const xbase::Table& r) {
  OfficeGridRow row;
  row.recno = r.recno();
  row.deleted = r.deleted();
  row.code = r.integer("CODE");
  for (int c = 1; c <= kGridColumns; ++c) {
    // A field the file does not have gives a negative index and leaves its cell blank.
    const int i = r.field_index(grid_field(c));
    if (i >= 0) row.cells[std::size_t(c)] = grid_cell_text(c, r.text(i));
  }
  row.jan = r.num("JAN");
  row.ch = r.num("CH");
  return row;
}

// Hands back the rows along with the path and record count they were read from, which reload()
// passes on to take_listed. Without a schedule in the area all three come back empty, and the list
// empties too.
std::vector<OfficeGridModel::Row> OfficeGridModel::read_rows(std::string& file,
                                                             std::uint32_t& count) {
  std::vector<Row> rows;
  xbase::Table* y = station_.areas.find(area::kSchedule);
  if (!y) return rows;
  // The handle is reused from one reload to the next and opened again only when the area holds a
  // file with another path.
  if (!reader_.is_open() || reader_.path() != y->path()) {
    reader_ = xbase::Table::open(station_.session, y->path());
  }
  file = y->path();
  // Taken before the scan, so a record appended while the rows are being read is not part of the
  // count.
  count = reader_.reccount();
  // A handle of the model's own: the schedule's record pointer stays where the console keeps it.
  reader_.scan([&](const xbase::Table& r) { rows.push_back(Row::read(r)); });
  return rows;
}

// Rereads only the rows from first to last. If the guarded work fails, r keeps its default values
// and is still passed to take_reread.
void OfficeGridModel::reread_rows(int first, int last) {
  Reread r;
  guarded(station_, "Grid3 refresh", [&] {
    // Another day's schedule in area 10 (or none): the list is built again.
    xbase::Table* y = station_.areas.find(area::kSchedule);
    if (!y) {
      r.read = r.other_file = true;
      return;
    }
    r = reread_shown_rows(y->path(), first, last);
  });
  take_reread(r, first);
}

// Reads into locals first: when the read fails, the rows on screen stay as they were instead of
// giving way to a half-filled list.
void OfficeGridModel::reload() {
  std::vector<Row> fresh;
  std::string file;
  std::uint32_t count = 0;
  if (!guarded(station_, "Grid3 refresh", [&] { fresh = read_rows(file, count); })) return;
  take_listed(fresh, file, count);
}

// Both cells are announced, the old one to lose the focus colours and the new one to get them.
// focus_ is set before the signals because data() compares against it when the view repaints. An
// invalid index clears the mark.
void OfficeGridModel::set_focus_cell(const QModelIndex& index) {
  const QModelIndex old = focus_;
  focus_ = index;
  if (old.isValid()) emit dataChanged(old, old);
  if (index.isValid()) emit dataChanged(index, index);
}

// A row outside the list gives a default ShownRow; callers test recno == 0 for "no row" before
// they touch the schedule.
ShownRow OfficeGridModel::shown(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  const Row& r = rows_[std::size_t(row)];
  return {r.recno, r.code};
}

// Finds an order whose record number can no longer be relied on. The first match wins, and -1
// means the order is not listed.
int OfficeGridModel::row_of_code(long long code) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].code == code) return int(i);
  }
  return -1;
}

QVariant OfficeGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& r = rows_[std::size_t(index.row())];
  const int c = index.column();
  // The focus colours take precedence over the row's colours below, but only in columns that
  // grid_focus_marked names.
  const bool focused = index == QModelIndex(focus_) && grid_focus_marked(c);
  switch (role) {
    case Qt::DisplayRole:
      if (c == gcol::kMark) return {};
      return QString::fromStdString(xbase::utf8(r.cells[std::size_t(c)]));
    // Trimmed because this text fills the editor, whose length is capped at the cell's mask: in a
    // one-character cell a single blank would use up all the room. currentChanged also takes it as
    // the typed text when a cell is left untouched.
    case Qt::EditRole:
      return QString::fromStdString(xbase::utf8(xbase::trim(r.cells[std::size_t(c)])));
    case Qt::CheckStateRole:
      if (c == gcol::kMark) return r.deleted ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::BackgroundRole:
      if (focused) return qcolor(kFocusBack);
      // The highlight is matched by record number, not by row, so it stays with its record when
      // rows shift.
      return qcolor(grid_row_colors(r.jan, r.ch, r.recno == highlighted_).back);
    case Qt::ForegroundRole:
      if (focused) return qcolor(kFocusText);
      return qcolor(grid_row_colors(r.jan, r.ch, r.recno == highlighted_).text);
    case Qt::TextAlignmentRole:
      return int((numeric_column(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::ToolTipRole:
      if (const char* t = tooltip(c)) return QString::fromUtf8(t);
      return {};
    default:
      return {};
  }
}

QVariant OfficeGridModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole || o != Qt::Horizontal) return {};
  return QString::fromUtf8(grid_header(section));
}

Qt::ItemFlags OfficeGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  const int c = index.column();
  // Shipped, remaining and truck count are the plant's: shown, never entered.
  if (c == gcol::kShipped || c == gcol::kRemaining || c == gcol::kTrucks) {
    // Without ItemIsEnabled Qt does not make the cell current, so the cursor cannot be put on it.
    return Qt::ItemIsSelectable;
  }
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // The mark is ticked, not typed: its change reaches setData under CheckStateRole, and no editor
  // opens.
  if (c == gcol::kMark) return f | Qt::ItemIsUserCheckable;
  // Asked anew on each call, since the answer depends on the station and on site_open, which
  // cell_event raises. The same column can therefore become typeable while the grid is open.
  if (grid_cell_typed(station_, c, site_open)) f |= Qt::ItemIsEditable;
  return f;
}

// Writes one cell or toggles the mark, with the row named by what was shown, not by position
// alone. Apart from a moved order, the rows are read again even after a refusal, so the grid shows
// what the file holds and not what was typed.
bool OfficeGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const ShownRow row = shown(index.row());
  if (row.recno == 0) return false;
  bool ok = false;
  bool moved = false;
  if (index.column() == gcol::kMark && role == Qt::CheckStateRole) {
    guarded(station_, "Grid3 mark", [&] {
      const DeleteResult r = toggle_grid_mark(station_, row);
      ok = r == DeleteResult::Deleted;
      moved = r == DeleteResult::Moved;
    });
  } else if (role == Qt::EditRole) {
    const std::string text = station_.stored_text(value.toString());
    WriteResult w;
    guarded(station_, "Grid3 write",
            [&] { w = write_grid_cell(station_, row, index.column(), text); });
    ok = w.written;
    moved = w.moved;
    if (!w.message.isEmpty() && on_message) on_message(w.message);
  }
  // No reload here: the handler posts row_moved, which reads the list itself once the editor's
  // commit is over.
  if (moved && on_moved) {
    on_moved(row);
    return false;
  }
  reload();
  return ok;
}

// ------------------------------------------------------------------ delegate

OfficeGridDelegate::OfficeGridDelegate(OfficeGrid& grid, QObject* parent)
    : EnterNotingDelegate(parent), grid_(grid) {}

QWidget* OfficeGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  // Codes, numbers and times take Latin digits; names and the remark keep the Korean input.
  if (editor && grid_column_latin(index.column())) {
    editor->setAttribute(Qt::WA_InputMethodEnabled, false);
  }
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    const int c = index.column();
    // A cell being typed into looks like the focused cell it is, not like the grey grid.
    if (grid_focus_marked(c)) {
      QPalette p = line->palette();
      p.setColor(QPalette::Base, qcolor(kFocusBack));
      p.setColor(QPalette::Text, qcolor(kFocusText));
      line->setPalette(p);
    }
    // As wide as the cell's mask.
    const int width = c == gcol::kPlanned        ? 7
                      : c == gcol::kCustomerCode ? 6
                      : c == gcol::kMixCode      ? 5
                      : c == gcol::kSiteCode     ? 4
                      : c == gcol::kLastLoad     ? 4
                      : c == gcol::kInterval     ? 3
                      : c == gcol::kLayout       ? 1
                      : c == gcol::kCement       ? 1
                                                 : 0;
    // Zero stands for a column without a mask and leaves Qt's own limit in place.
    if (width > 0) line->setMaxLength(width);
  }
  // Both flags are cleared for the new editor. A leftover via_enter_ would turn leaving by mouse
  // into an Enter look-up, and a leftover committed_ would suppress the Leave event of a cell that
  // was never committed.
  via_enter_ = false;
  grid_.committed_ = false;
  // From here until destroyEditor the model counts as being edited, which keeps follow_recpos from
  // moving the cursor. The editor is remembered for cancel_editing.
  grid_.model->set_editing(index);
  grid_.editor_ = editor;
  return editor;
}

void OfficeGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  QStyledItemDelegate::destroyEditor(editor, index);
  grid_.model->end_editing();
  if (grid_.hooks_.edit_ended) {
    // After the view has settled on its new cell.
    QTimer::singleShot(0, &grid_, [g = &grid_] {
      // Checked again when the timer fires: moving on by key may already have opened the next
      // editor, and then the editing has not ended. With the grid as the timer's context, the call
      // is dropped if the grid is destroyed first.
      if (!g->editing() && g->hooks_.edit_ended) g->hooks_.edit_ended();
    });
  }
}

bool OfficeGridDelegate::eventFilter(QObject* editor, QEvent* event) {
  // A one-character cell (the ticket layout digit, the cement code) takes the typed character in
  // place of its content, wherever the cursor stands: a full cell would refuse it.
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (line && line->maxLength() == 1 && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    const QString t = k->text();
    // A cell holding "1" becomes "2" when 2 is typed. Enter and Backspace carry no printable text
    // and go on to the base class, as do Ctrl combinations such as copy and paste.
    if (t.size() == 1 && t[0].isPrint() && !(k->modifiers() & Qt::ControlModifier)) {
      line->setText(t);
      return true;
    }
  }
  return EnterNotingDelegate::eventFilter(editor, event);
}

// Ordinary columns go through the base class to the model's setData. A code column writes nothing
// here; its text is posted to code_committed, which lets the look-up decide what is stored.
void OfficeGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const {
  if (!code_column(index.column())) {
    QStyledItemDelegate::setModelData(editor, model, index);
    return;
  }
  auto* line = qobject_cast<QLineEdit*>(editor);
  const QString text = line ? line->text() : QString();
  const bool enter = via_enter_;
  via_enter_ = false;
  // Tells currentChanged that this cell's text is already on its way, so the cursor move that
  // follows the commit does not send a second Leave for it.
  grid_.committed_ = true;
  const int column = index.column();
  // The look-up may open a picker: not from inside the editor's commit.
  QTimer::singleShot(0, &grid_,
                     [g = &grid_, column, text, enter] { g->code_committed(column, text, enter); });
}

// ------------------------------------------------------------------ view

OfficeGridView::OfficeGridView(OfficeGrid& grid, QWidget* parent)
    : ActionGridView(gcol::kNo, parent), grid_(grid) {}

void OfficeGridView::contextMenuEvent(QContextMenuEvent*) {
  // The mouse's right click is taken on the press, the menu key as a key.
}

void OfficeGridView::focusInEvent(QFocusEvent* e) {
  ActionGridView::focusInEvent(e);
  grid_.model->set_focus_cell(currentIndex());
}

void OfficeGridView::focusOutEvent(QFocusEvent* e) {
  ActionGridView::focusOutEvent(e);
  // An open editor is still this grid's focus; a picker or another control is not.
  if (state() != EditingState) grid_.model->set_focus_cell({});
}

// Works in a fixed order: the old cell is left, the new row is checked, a redraw is posted, and
// then a code cell is told it was entered. An order found moved in either of the first two steps
// ends the sequence, because row_moved will reread the list and place the cursor itself.
void OfficeGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  ActionGridView::currentChanged(current, previous);
  grid_.model->set_focus_cell(hasFocus() || state() == EditingState ? current : QModelIndex());
  if (!current.isValid()) return;
  const int pc = previous.isValid() ? previous.column() : -1;
  // Taken before any event runs, while the previous index still points at the row the clerk was
  // on.
  const ShownRow prev_row = previous.isValid() ? grid_.model->shown(previous.row()) : ShownRow{};
  if (previous.isValid() && previous != current) {
    GridOutcome out;
    GridInput in;
    // Cleared as soon as it is read, so one commit covers one cursor move. It counts only when the
    // cell being left is a code cell.
    const bool committed = code_column(pc) && grid_.committed_;
    grid_.committed_ = false;
    // Only the clerk leaves a cell: a move of the grid's own (a rebuild, a picker's refresh)
    // looks nothing up.
    const bool by_clerk = hasFocus();
    // Passing through a code cell without typing is leaving it with what it shows.
    in.typed = xbase::cp949(previous.data(Qt::EditRole).toString().toStdString());
    // A code cell sends Leave only if it was not just committed and the grid has the focus; any
    // other column sends it in either case.
    if (!committed && (by_clerk || !code_column(pc))) {
      grid_.run("Grid3 leave", [&] {
        out = grid_cell_event(grid_.station_, grid_.pickers_, prev_row, pc, GridEvent::Leave, in);
      });
    }
    if (out.moved) {
      // Posted because row_moved reloads the rows and sets the current cell, which must not happen
      // while the view is still changing it.
      QTimer::singleShot(0, &grid_, [g = &grid_, prev_row] { g->row_moved(prev_row); });
      return;
    }
    if (out.recount) {
      grid_.run("Grid3 recount", [&] {
        if (ConsoleInterface* c = grid_.station_.console()) c->tot_yejung();
      });
    }
  }
  if (previous.isValid() && previous.row() == current.row() && pc == current.column()) return;
  const ShownRow row = grid_.model->shown(current.row());
  if (row.recno == 0) return;
  // The check also runs for a move along the same row, not just between rows. Same is the starting
  // value, so a call that fails is not taken for a moved order.
  RowCheck check = RowCheck::Same;
  grid_.run("Grid3 row change", [&] { check = grid_row_changed(grid_.station_, row); });
  if (check == RowCheck::Moved) {
    QTimer::singleShot(0, &grid_, [g = &grid_, row] { g->row_moved(row); });
    return;
  }
  // The redraw may have to rebuild the rows; not from inside the view's own cursor change.
  QTimer::singleShot(0, &grid_, [g = &grid_] { g->refresh(); });
  // Moving up or down within one code column is not a new entry: going from the site code of one
  // row to that of the next sends no FocusIn, coming from another column does.
  if ((current.column() == gcol::kCustomerCode || current.column() == gcol::kSiteCode) &&
      pc != current.column()) {
    GridOutcome out;
    GridInput in;
    in.from_left = came_left();
    grid_.run("Grid3 focus", [&] {
      out = grid_cell_event(grid_.station_, grid_.pickers_, row, current.column(),
                            GridEvent::FocusIn, in);
    });
    if (out.focus_to >= 0) {
      const int target = out.focus_to;
      QTimer::singleShot(0, &grid_, [g = &grid_, target] { g->focus_cell(target); });
    }
  }
}

// ------------------------------------------------------------------ grid

OfficeGrid::OfficeGrid(Station& station, QWidget* form, OfficeGridHooks hooks)
    : QObject(form), station_(station), hooks_(std::move(hooks)) {
  // The model is a child of this object, while the grid and the two boxes are children of the
  // form; Qt's parents delete them, so nothing here does.
  model = new OfficeGridModel(station, this);
  Grid3 = new OfficeGridView(*this, form);
  Grid3->setObjectName("Grid3");
  Grid3->setModel(model);
  Grid3->setItemDelegate(new OfficeGridDelegate(*this, Grid3));
  style_schedule_view(*Grid3);
  Grid3->setTabKeyNavigation(true);
  connect(Grid3->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    // "No" and "잔량" keep the stored order: the plant's order is what both stations read.
    run("Grid3 header", [&] { open_grid_manager(station_, pickers_, section); });
  });

  Check4 = new QCheckBox("예정삭제", form);
  Check4->setObjectName("Check4");
  Check1 = new QCheckBox("예정복구", form);
  Check1->setObjectName("Check1");
  connect(Check4, &QCheckBox::toggled, this, [this](bool on) { check_delete(on); });
  connect(Check1, &QCheckBox::toggled, this, [this](bool on) { recovery(on); });

  model->on_message = [this](const QString& m) { say(m); };
  model->on_moved = [this](const ShownRow& row) {
    // Posted because the model calls this from setData, while the delegate is still committing its
    // editor.
    QTimer::singleShot(0, this, [this, row] { row_moved(row); });
  };
  // A reread can shift the rows, so the cursor is put back on the record that RECPOS names.
  model->after_reread = [this] { follow_recpos(); };
  model->watch(Grid3);
  // Comes after Grid3 is created, since actions() passes the grid on to schedule_cell_actions.
  Grid3->set_actions(actions());
}

// Builds the table of keys and clicks the grid answers to. The keys are limited to NotEditing, so
// that Del, Ins and Enter keep their usual meaning inside an open editor.
std::vector<GridAction> OfficeGrid::actions() {
  using namespace grid_key;
  // Wraps a plain function as a handler that returns true whatever the function did.
  const auto take = [](std::function<void()> fn) {
    return [fn = std::move(fn)](const GridHit&) {
      fn();
      return true;
    };
  };
  const ColumnSet number{gcol::kNo};
  // Ins adds a row from every enabled cell but these.
  const ColumnSet takes_ins =
      ColumnSet::all().without({gcol::kCustomerCode, gcol::kSiteCode, gcol::kRemark,
                                gcol::kInterval, gcol::kShipped, gcol::kRemaining, gcol::kTrucks});
  std::vector<GridAction> table{
      {GridTrigger::Key, {kDel}, number, GridWhen::NotEditing, take([this] { delete_current(); })},
      {GridTrigger::Key, {kCtrlP}, number, GridWhen::NotEditing, take([this] { widths_box(); })},
      {GridTrigger::Key, {kIns}, takes_ins, GridWhen::NotEditing, take([this] { new_row(); })},
      {GridTrigger::Key,
       {kMenu, kShiftF10},
       ColumnSet::all(),
       GridWhen::NotEditing,
       [this](const GridHit& hit) {
         if (hit.index.isValid()) cell_event(hit.column, GridEvent::RightClick);
         return true;
       }},
      // The office queues no loads.
      {GridTrigger::Key, {kEnter}, number, GridWhen::NotEditing, take([] {})},
      {GridTrigger::BlankDoubleClick, {}, {}, GridWhen::Always, take([this] { new_row(); })},
  };
  const ColumnSet row_cells{gcol::kCustomer, gcol::kSite,    gcol::kAggregate,
                            gcol::kCement,   gcol::kMixCode, gcol::kMix};
  const ScheduleColumns columns{row_cells,
                                {gcol::kCustomer, gcol::kSite, gcol::kAggregate, gcol::kCement,
                                 gcol::kMixCode, gcol::kMix, gcol::kRemark},
                                gcol::kMixCode,
                                gcol::kMix};
  // The shared schedule actions end in the same cell_event as the menu key above, so mouse and
  // keyboard follow the same rules.
  for (GridAction& a : schedule_cell_actions(
           *Grid3, columns, [this](int column, CellAct act, const std::string&typed) {
             GridInput in;
             in.typed = typed;
             cell_event(column, grid_event_of(act), in);
           })) {
    table.push_back(std::move(a));
  }
  return table;
}

// Work that fails leaves the caller's result as it was set beforehand. That is why callers start
// from Declined, Same or record 0, values that lead to no further step.
bool OfficeGrid::run(const char* where, const std::function<void()>& fn) {
  return guarded(station_, where, fn);
}

// Either sign is enough: the model's flag lasts from createEditor to destroyEditor, which need not
// coincide with the view's own state.
bool OfficeGrid::editing() const { return Grid3->editing() || model->editing(); }

// Closes the editor without a commit signal, so setModelData does not run and the typed text is
// dropped. The grid takes the focus whether or not an editor was open.
void OfficeGrid::cancel_editing() {
  if (editor_) {
    emit Grid3->itemDelegate()->closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
  }
  Grid3->setFocus();
}

void OfficeGrid::say(const QString& text) {
  if (hooks_.message) hooks_.message(text);
}

ShownRow OfficeGrid::current_row() const {
  const QModelIndex cur = Grid3->currentIndex();
  return cur.isValid() ? model->shown(cur.row()) : ShownRow{};
}

// Shows, hides and sizes the columns from the work mode and Check1, so it has to run again
// whenever either changes. The width table is indexed by column number, with the mark at 0.
void OfficeGrid::set_columns() {
  const bool work = station_.state.work == 1;
  Grid3->setColumnHidden(gcol::kMark, !Check1->isChecked());
  for (int c = 1; c <= kGridColumns; ++c)
    Grid3->setColumnHidden(c, !grid_column_shown(station_, c));
  // The names give the always-shown mix code its room, so every column fits the grid's width.
  static const int widths[kGridColumns + 1] = {20, 26, 56, 148, 40, 148, 60, 34, 44,
                                               80, 60, 60, 60,  36, 110, 40, 34, 34};
  for (int c = 0; c <= kGridColumns; ++c) {
    int w = widths[c];
    if (work && (c == gcol::kCustomer || c == gcol::kSite)) w = 100;          // room for the codes
    // The remark gives up exactly what the mark column takes, so these two together are as wide
    // with the box ticked as without.
    if (c == gcol::kRemark && Check1->isChecked()) w -= widths[gcol::kMark];  // room for the marks
    Grid3->setColumnWidth(c, w);
  }
}

// Starts the grid over on its first row. The order is settled before the first row is made
// current, since which row comes first depends on it.
void OfficeGrid::rebuild() {
  run("Grid3 rebuild", [&] {
    if (xbase::Table* y = station_.areas.find(area::kSchedule)) y->set_order("");
    first_row_current(station_);
  });
  set_columns();
  model->reload();
  if (model->rowCount() > 0) {
    const ShownRow row = model->shown(0);
    run("Grid3 row change", [&] { grid_row_changed(station_, row); });
  }
  // Read again so that the list shows whatever the row change left in the schedule.
  model->reload();
  focus_cell(gcol::kCustomer);
}

void OfficeGrid::refresh() {
  model->reload();
  follow_recpos();
}

// Puts the cursor on the row of RECPOS and keeps its column. If RECPOS is record 12 and that is
// listed at row 3, the cursor goes to row 3; if it is not listed, to row 0; an empty list moves
// nothing. An open editor is left alone, since moving the cursor would close it.
void OfficeGrid::follow_recpos() {
  if (editing()) return;
  const int row = model->row_of(station_.state.picker_protocol.RECPOS);
  const QModelIndex cur = Grid3->currentIndex();
  const int target = row >= 0 ? row : (model->rowCount() > 0 ? 0 : -1);
  if (target < 0) return;
  // Moving the cursor makes currentChanged post another refresh, which ends up here again; once
  // the cursor is on the target row, that pass moves nothing.
  if (!cur.isValid() || cur.row() != target) {
    const int c = cur.isValid() ? cur.column() : gcol::kCustomer;
    Grid3->setCurrentIndex(model->index(target, c));
  }
}

void OfficeGrid::follow_work() {
  // Taken before the columns change, to tell whether the cursor's column has just been hidden; if
  // so, the cursor moves to the customer in the same row.
  const QModelIndex cur = Grid3->currentIndex();
  set_columns();
  if (cur.isValid() && Grid3->isColumnHidden(cur.column())) {
    Grid3->setCurrentIndex(model->index(cur.row(), gcol::kCustomer));
  }
}

// The row comes from RECPOS, not from the view's cursor, with row 0 as the fallback. A hidden
// column is replaced by the customer, and an empty list only takes the focus.
void OfficeGrid::focus_cell(int column) {
  model->reload();
  int row = model->row_of(station_.state.picker_protocol.RECPOS);
  if (row < 0) row = 0;
  if (Grid3->isColumnHidden(column)) column = gcol::kCustomer;
  if (row < model->rowCount()) Grid3->setCurrentIndex(model->index(row, column));
  Grid3->setFocus();
}

// An order that is not listed leaves the cursor where it is. The column is used as given, so
// callers have to pass one that is shown.
void OfficeGrid::focus_code(long long code, int column) {
  model->reload();
  const int row = model->row_of_code(code);
  if (row >= 0) Grid3->setCurrentIndex(model->index(row, column));
  Grid3->setFocus();
}

void OfficeGrid::row_moved(const ShownRow& row) {
  say(QString::fromUtf8(kMovedText));
  model->reload();
  // The order the clerk worked on, where it stands now.
  const int at = model->row_of_code(row.code);
  const QModelIndex cur = Grid3->currentIndex();
  const int column = cur.isValid() ? cur.column() : gcol::kCustomer;
  if (at >= 0) {
    Grid3->setCurrentIndex(model->index(at, column));
  } else if (model->rowCount() > 0) {
    Grid3->setCurrentIndex(model->index(0, column));
  }
  Grid3->setFocus();
}

// The common route for clicks, keys and committed codes. A moved order ends it at once; otherwise
// the outcome is applied in order, with the reload before the cursor moves, so that the target row
// is found in fresh rows.
void OfficeGrid::cell_event(int column, GridEvent ev, const GridInput& input) {
  const ShownRow row = current_row();
  if (row.recno == 0) return;
  GridOutcome out;
  if (!run("Grid3 cell",
           [&] { out = grid_cell_event(station_, pickers_, row, column, ev, input); })) {
    return;
  }
  if (out.moved) {
    row_moved(row);
    return;
  }
  // Raised before the reload, because flags() reads it to decide which cells take typing. It is
  // not lowered here.
  if (out.open_site) model->site_open = true;
  if (!out.message.isEmpty()) say(out.message);
  if (out.recount) {
    run("Grid3 recount", [&] {
      if (ConsoleInterface* c = station_.console()) c->tot_yejung();
    });
  }
  model->reload();
  // A click on the grade text (규격명) goes to the mix code only where that column is shown.
  if (out.focus_to >= 0 && !Grid3->isColumnHidden(out.focus_to)) focus_cell(out.focus_to);
  // Runs last, so the hook gets the row the cursor stands on after any move above.
  if (out.vehicle_status && hooks_.vehicle_status)
    hooks_.vehicle_status(Grid3->currentIndex().row());
}

void OfficeGrid::code_committed(int column, const QString& text, bool via_enter) {
  GridInput in;
  in.typed = station_.stored_text(text);
  // Enter in the mix code is its look-up; any other way out of it puts the stored code back.
  cell_event(column, via_enter ? GridEvent::Enter : GridEvent::Leave, in);
}

// Record 0 means no row was added, or the call failed, and leaves the grid untouched. A new row is
// found by its record number after the reload, and the cursor starts at its customer.
void OfficeGrid::new_row() {
  std::uint32_t recno = 0;
  run("yun_input", [&] { recno = office_new_row(station_, pickers_); });
  if (recno == 0) return;
  model->reload();
  const int row = model->row_of(recno);
  if (row >= 0) Grid3->setCurrentIndex(model->index(row, gcol::kCustomer));
  Grid3->setFocus();
}

void OfficeGrid::delete_current() {
  const ShownRow row = current_row();
  if (row.recno == 0) return;
  DeleteResult r = DeleteResult::Declined;
  run("yejung delete", [&] { r = delete_with_del(station_, row); });
  if (r == DeleteResult::Moved) {
    row_moved(row);
    return;
  }
  // After a deletion the cursor goes to the number column of the first row, the column in which
  // Del acts. A declined deletion changes nothing but still returns the focus to the grid.
  if (r == DeleteResult::Deleted) {
    model->reload();
    if (model->rowCount() > 0) Grid3->setCurrentIndex(model->index(0, gcol::kNo));
  }
  Grid3->setFocus();
}

void OfficeGrid::widths_box() {
  std::vector<int> widths;
  // Starts at 1, so the mark column is left out; a hidden column reports width 0.
  for (int c = 1; c <= kGridColumns; ++c) widths.push_back(Grid3->columnWidth(c));
  station_.dialogs().ok(QString(), column_widths_text(widths), Dialogs::Icon::None);
  Grid3->setFocus();
}

// The box works as a button: ticking it deletes the current row, and with no current row it is
// merely unticked again.
void OfficeGrid::check_delete(bool on) {
  if (!on) return;
  const ShownRow row = current_row();
  DeleteResult r = DeleteResult::Declined;
  QString line;
  if (row.recno != 0) run("예정삭제", [&] { r = delete_with_check(station_, row, line); });
  // The box is always unticked at the end.
  {
    // Blocked so that the untick does not come back as another toggle. It happens before the
    // results are looked at, so the box is off on the moved path as well.
    const QSignalBlocker quiet(Check4);
    Check4->setChecked(false);
  }
  if (r == DeleteResult::Moved) {
    row_moved(row);
    return;
  }
  model->reload();
  if (r == DeleteResult::Deleted) {
    if (model->rowCount() > 0) Grid3->setCurrentIndex(model->index(0, gcol::kNo));
    say(line);
  }
  Grid3->setFocus();
}

// The mode is set before the rows are read again, and set_columns finds Check1 already in its new
// state. Switched on, the cursor goes to the marks; switched off, to the number column, as the
// mark column is hidden by then.
void OfficeGrid::recovery(bool on) {
  QString line;
  run("예정복구", [&] { line = set_recovery_mode(station_, on); });
  set_columns();
  model->reload();
  if (model->rowCount() > 0) {
    Grid3->setCurrentIndex(model->index(0, on ? gcol::kMark : gcol::kNo));
  }
  say(line);
  Grid3->setFocus();
}

}  // namespace keld::office
