/*
 * Shows each unit's load queue as an editable table and turns keys, clicks and finished edits into
 * calls on QueueEntry, which holds the rules. QueueModel keeps a text copy of the queue and
 * announces just the rows that differ. The view and the delegate report to QueueGrid, whose
 * apply() carries out what a rule answers: reload, pause, move the cursor or wait for the panel.
 * Model rows count from 0 and slots from 1, so crossings between them add or subtract one. Rules
 * for the truck cell run later from a zero timer, and keep_selection() then restores the unit and
 * slot the clerk is working on.
 */
#include "plantlink/ui/queue_grid.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "core/error.h"
#include "core/station.h"
#include "core/ui/platform_keys.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::plantlink {

namespace {

constexpr int kPanelPollMs = 50;  // how often a waiting edit looks whether the panel is done
constexpr int kRecordMarkWidth = 12;

const QColor kSelectedColour(128, 255, 128);  // light green
const QColor kOtherColour(170, 255, 255);     // light cyan

bool right_aligned(int c) {
  return c == qcol::kSlot || c == qcol::kCode || c == qcol::kLube || c == qcol::kSLube;
}

bool centred(int c) { return c == qcol::kBcode || c == qcol::kTime || c == qcol::kBno; }

// The keys of the confirm cell; nullopt for keys it lets pass (modifiers, function keys, Esc).
std::optional<ConfirmKey> confirm_key(const QKeyEvent* e) {
  const int k = e->key();
  // A plain 7 becomes of_digit(7). With Ctrl or Alt held, the same key misses this branch, reaches
  // the default case below and counts as Other.
  if (k >= Qt::Key_0 && k <= Qt::Key_9 &&
      !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    return ConfirmKey::of_digit(k - Qt::Key_0);
  }
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return ConfirmKey::of(ConfirmKey::Kind::Enter);
    case Qt::Key_Delete:
      return ConfirmKey::of(ConfirmKey::Kind::Del);
    case Qt::Key_Space:
      return ConfirmKey::of(ConfirmKey::Kind::Blank);
    case Qt::Key_Escape:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_unknown:
    case 0:
      return std::nullopt;
    default:
      if (k >= Qt::Key_F1 && k <= Qt::Key_F35) return std::nullopt;
      return ConfirmKey::of(ConfirmKey::Kind::Other);
  }
}

}  // namespace

// ------------------------------------------------------------------ model

QueueModel::QueueModel(Station& station, QueueEntry& entry, QObject* parent)
    : RereadModel(parent), station_(station), entry_(entry) {}

// The rows are read into a separate list first and compared afterwards. A changed row count needs
// a model reset, which loses the view's current cell. With the same count only differing rows are
// announced, so the cursor and an open editor survive the regular refresh. A missing queue area
// yields no rows and empties the grid.
void QueueModel::reload() {
  std::vector<Row> fresh;
  const int unit = entry_.unit();
  reread_guard_.run(station_, unit == 1 ? "Grid1 refresh" : "Grid5 refresh", [&] {
    xbase::Table* q = station_.areas.find(queue_area(unit));
    if (!q) return;
    const int rows = std::min<int>(int(q->reccount()), kQueueRows);
    for (int r = 1; r <= rows; ++r) {
      const Slot s = read_slot(station_, unit, r);
      Row row;
      row.free = s.free();
      for (int c = 0; c < qcol::kCount; ++c) row.cells.push_back(queue_cell_text(unit, s, c));
      fresh.push_back(std::move(row));
    }
  });
  if (fresh.size() != rows_.size()) {
    beginResetModel();
    rows_ = std::move(fresh);
    endResetModel();
    return;
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i] == fresh[i]) continue;
    rows_[i] = std::move(fresh[i]);
    changed_row(int(i));
  }
}

// Takes model rows, both ends included, so 0 to 2 reads slots 1 to 3. If the queue's length no
// longer matches the model, row numbers cannot be relied on and everything is reloaded instead.
// That happens after the guarded block because reload() enters the same guard itself.
void QueueModel::reread_rows(int first, int last) {
  const int unit = entry_.unit();
  bool rebuild = false;
  std::vector<std::pair<int, Row>> fresh;
  reread_guard_.run(station_, unit == 1 ? "Grid1 refresh" : "Grid5 refresh", [&] {
    xbase::Table* q = station_.areas.find(queue_area(unit));
    if (!q) return;
    if (std::min<int>(int(q->reccount()), kQueueRows) != rowCount()) {
      rebuild = true;
      return;
    }
    for (int i = first; i <= last; ++i) {
      const Slot s = read_slot(station_, unit, i + 1);
      Row row;
      row.free = s.free();
      for (int c = 0; c < qcol::kCount; ++c) row.cells.push_back(queue_cell_text(unit, s, c));
      fresh.emplace_back(i, std::move(row));
    }
  });
  if (rebuild) {
    reload();
    return;
  }
  for (auto& [i, row] : fresh) {
    if (rows_[std::size_t(i)] == row) continue;
    rows_[std::size_t(i)] = std::move(row);
    changed_row(i);
  }
}

void QueueModel::changed_row(int row) {
  // The view hands a changed range to the editors in it: leave out the cell being edited.
  const int c = editing_.isValid() && editing_.row() == row ? editing_.column() : -1;
  const int last = qcol::kCount - 1;
  if (c < 0) {
    emit dataChanged(index(row, 0), index(row, last));
    return;
  }
  // With column 1 being edited, column 0 is announced here and columns 2 to the last one below. An
  // edited first or last column leaves one of the two ranges empty, and that one is skipped.
  if (c > 0) emit dataChanged(index(row, 0), index(row, c - 1));
  if (c < last) emit dataChanged(index(row, c + 1), index(row, last));
}

void QueueModel::end_editing() {
  // The mark is cleared before the signal goes out. The cell was left out of updates while it was
  // edited, so it is announced now to show whatever was reread meanwhile.
  const QModelIndex i = editing_;
  editing_ = QPersistentModelIndex();
  if (i.isValid()) emit dataChanged(i, i);
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& r = rows_[std::size_t(index.row())];
  const int c = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return QString::fromStdString(xbase::utf8(r.cells[std::size_t(c)]));
    case Qt::TextAlignmentRole:
      if (right_aligned(c)) return int(Qt::AlignRight | Qt::AlignVCenter);
      if (centred(c)) return int(Qt::AlignCenter);
      return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant QueueModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (o == Qt::Horizontal) return QString::fromUtf8(queue_header(section));
  return QString();  // the record mark column shows only the current row's highlight
}

Qt::ItemFlags QueueModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= rowCount()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const int slot = index.row() + 1;
  const int c = index.column();
  // A free slot has no time to give.
  if (c == qcol::kTime && rows_[std::size_t(index.row())].free) return f;
  // QueueEntry decides per slot and column whether typing is allowed. The view relies on this flag
  // both for opening an editor and for swallowing double clicks.
  if (entry_.editable(slot, c)) f |= Qt::ItemIsEditable;
  return f;
}

// ------------------------------------------------------------------ delegate

QueueDelegate::QueueDelegate(QueueGrid& grid, QObject* parent)
    : QStyledItemDelegate(parent), grid_(grid) {}

QWidget* QueueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // The editor accepts no more characters than the column's width in the queue, so a longer text
    // cannot be typed.
    line->setMaxLength(queue_column_width(index.column()));
    line->setAlignment(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()));
  }
  // Codes, volumes and times are Latin digits: the input method stays off.
  if (editor) editor->setAttribute(Qt::WA_InputMethodEnabled, false);
  grid_.model->set_editing(index);
  // The unit's flag is true from here until destroyEditor() clears it. The two calls must stay
  // paired, together with set_editing() and end_editing(), or the unit would look as if it were
  // being edited for good.
  UnitState& us = grid_.station_.state.unit_state;
  (grid_.unit() == 1 ? us.bInSong1 : us.bInSong2) = true;
  return editor;
}

void QueueDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  QStyledItemDelegate::destroyEditor(editor, index);
  UnitState& us = grid_.station_.state.unit_state;
  (grid_.unit() == 1 ? us.bInSong1 : us.bInSong2) = false;
  grid_.model->end_editing();
}

// The text goes to the grid's commit path and not to the model's setData(), so the queue changes
// through QueueEntry and the model picks up the result on its next reload.
void QueueDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                 const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  grid_.commit_typed(index.row() + 1, index.column(), line ? line->text() : QString());
}

// ------------------------------------------------------------------ view

QueueView::QueueView(QueueGrid& grid, QWidget* parent) : QTableView(parent), grid_(grid) {}

// The order of the tests matters. Esc is passed up to the console even during a pause, and other
// keys are dropped while one runs. The slot is then made current before a key is interpreted,
// because code_key() takes no slot and works on the current one.
void QueueView::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    e->ignore();  // the console's quit question
    return;
  }
  if (grid_.holding_) return;
  const QModelIndex cur = currentIndex();
  if (!cur.isValid()) {
    QTableView::keyPressEvent(e);
    return;
  }
  const int slot = cur.row() + 1;
  const int c = cur.column();
  // A key in a cell makes this grid's unit the one the console works on.
  grid_.run("queue key", [&] { grid_.entry().row_changed(slot); });
  if (c == qcol::kCode) {
    const int code = platform_key_code(e->key());
    // A nonzero code means the key is a command for the code cell and must not open an editor.
    // Zero lets it fall through to the table view, where a digit starts editing.
    if (code != 0) {
      grid_.run("key_chk", [&] { grid_.entry().code_key(code); });
      grid_.model->reload();
      return;
    }
  } else if (c == qcol::kBno) {
    // Keys the confirm cell does not use give no value and go on to the table view. The others are
    // consumed here and never start an edit.
    if (const std::optional<ConfirmKey> k = confirm_key(e)) {
      EntryResult r;
      grid_.run("BNO", [&] { r = grid_.entry().confirm(slot, *k); });
      grid_.apply(r);
      return;
    }
  }
  QTableView::keyPressEvent(e);
}

void QueueView::mousePressEvent(QMouseEvent* e) {
  if (grid_.holding_) return;
  const QModelIndex idx = indexAt(e->position().toPoint());
  if (!idx.isValid()) {
    grid_.run("queue click", [&] { grid_.entry().click_outside(); });
    QTableView::mousePressEvent(e);
    return;
  }
  // Has to be worked out before the base class handles the press, since that call moves both the
  // current cell and the focus.
  const bool came_back = idx == currentIndex() && !hasFocus();
  QTableView::mousePressEvent(e);
  if (e->button() != Qt::LeftButton) return;
  // Clicking the cell that is already current raises no currentChanged(), so a return to the grid
  // would miss the cell's focus rule unless it is run here. Otherwise currentChanged() has already
  // handled a move, and only the slot needs to be made current.
  if (came_back) {
    grid_.enter_cell(idx);
  } else {
    grid_.run("queue click", [&] { grid_.entry().row_changed(idx.row() + 1); });
  }
  const int c = idx.column();
  grid_.run("queue click", [&] {
    // The code column of unit 1 matches neither branch, so a click there does nothing beyond
    // selecting the row.
    if (queue_column_checks_click(c)) {
      grid_.entry().click_cell();
    } else if (c != qcol::kCode || grid_.unit() == 2) {
      grid_.entry().click_display();
    }
  });
}

void QueueView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (grid_.holding_) return;
  const QModelIndex idx = indexAt(e->position().toPoint());
  if (idx.isValid() && idx.column() == qcol::kCode && e->button() == Qt::LeftButton) {
    // The code cell's double click removes the load, as Del does.
    if (idx != currentIndex()) setCurrentIndex(idx);
    grid_.run("key_chk", [&] {
      grid_.entry().row_changed(idx.row() + 1);
      grid_.entry().code_double_click();
    });
    grid_.model->reload();
    return;
  }
  // A double click on a cell that cannot be edited stops here and does not reach the table view.
  if (idx.isValid() && !(model()->flags(idx) & Qt::ItemIsEditable)) return;
  QTableView::mouseDoubleClickEvent(e);
}

void QueueView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // While following_ is set the program is moving the cursor, not the clerk, so no leave or focus
  // rule may run.
  if (grid_.following_ || !current.isValid()) return;
  // Leaving the truck cell without a commit still owes its leave rule. If text was committed,
  // truck_committed_ is already true and the rule is not queued a second time.
  if (previous.isValid() && previous.column() == qcol::kCno && !grid_.truck_committed_) {
    grid_.leave_later(previous.row() + 1, qcol::kCno);
  }
  grid_.enter_cell(current);
}

QModelIndex QueueView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex cur = currentIndex();
  // The order's display cells lie between the code and the volume: Tab goes from one to the
  // other, as the clerk fills a slot.
  if (cur.isValid() && action == MoveNext && cur.column() == qcol::kCode) {
    return model()->index(cur.row(), qcol::kLube);
  }
  if (cur.isValid() && action == MovePrevious && cur.column() == qcol::kLube) {
    return model()->index(cur.row(), qcol::kCode);
  }
  return QTableView::moveCursor(action, modifiers);
}

void QueueView::keyboardSearch(const QString& /*search*/) {
  // The code cell refuses input only for a load whose ticket is out: say so again where the digit
  // was typed, as its truck and time cells do.
  const QModelIndex cur = currentIndex();
  if (cur.isValid() && cur.column() == qcol::kCode) grid_.enter_cell(cur);
}

void QueueView::focusOutEvent(QFocusEvent* e) {
  // Leaving the grid ends the visit of the truck cell: coming back elsewhere runs no look-up.
  QWidget* to = QApplication::focusWidget();
  // An open cell editor is a child of the view, so moving the focus into it does not end the
  // visit.
  if (!to || !isAncestorOf(to)) grid_.truck_committed_ = true;
  QTableView::focusOutEvent(e);
}

// ------------------------------------------------------------------ grid

QueueGrid::QueueGrid(Station& station, int unit, ConsoleInterface& console, Pickers* pickers,
                     QueueHooks hooks, QWidget* parent)
    : QWidget(parent),
      station_(station),
      entry_(std::make_unique<QueueEntry>(station, unit, console, pickers, std::move(hooks))) {
  setObjectName(unit == 1 ? "QueueGrid1" : "QueueGrid5");
  // The model keeps a reference to the entry object, which therefore has to exist before this
  // line.
  model = new QueueModel(station, *entry_, this);
  view = new QueueView(*this, this);
  view->setObjectName(unit == 1 ? "Grid1" : "Grid5");
  view->setModel(model);
  view->setItemDelegate(new QueueDelegate(*this, view));
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                        QAbstractItemView::EditKeyPressed);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setWordWrap(false);
  view->setTextElideMode(Qt::ElideNone);  // a narrow cell cuts its text, as the old grids did
  QFont font("NanumGothic");
  font.setPixelSize(12);
  view->setFont(font);
  QHeaderView* h = view->horizontalHeader();
  h->setSectionResizeMode(QHeaderView::Fixed);
  h->setSectionsClickable(false);
  h->setMinimumSectionSize(1);
  h->setFixedHeight(kRowHeight);
  h->setHighlightSections(false);
  QHeaderView* v = view->verticalHeader();
  v->setSectionResizeMode(QHeaderView::Fixed);
  v->setMinimumSectionSize(kRowHeight);
  v->setDefaultSectionSize(kRowHeight);
  v->setFixedWidth(kRecordMarkWidth);
  v->setHighlightSections(true);
  v->setSectionsClickable(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);

  // Tells the rereading model when a cell editor is open.
  model->busy = [this] { return view->editing(); };
  model->watch(view);
  reread = model->reread_timer();
  // The timer is only prepared here. apply() starts it when a rule is deferred, and
  // retry_waiting() stops it once nothing is pending.
  panel_wait = new QTimer(this);
  panel_wait->setInterval(kPanelPollMs);
  connect(panel_wait, &QTimer::timeout, this, [this] { retry_waiting(); });

  set_selected(unit == selected_unit(station.state.unit_state));
  model->reload();
  lay_out_columns();
}

bool QueueGrid::run(const char* where, const std::function<void()>& fn) {
  return guarded(station_, where, fn);
}

// A unit with no current slot yet counts as being on slot 1, so callers can always build a row
// from the result.
int QueueGrid::current_slot_of_unit() const {
  const int s = current_slot(station_.state.unit_state, unit());
  return s >= 1 ? s : 1;
}

void QueueGrid::set_selected(bool selected) {
  background_ = selected ? kSelectedColour : kOtherColour;
  view->setStyleSheet(QString("QTableView#%1 { background-color: rgb(%2,%3,%4); }")
                          .arg(view->objectName())
                          .arg(background_.red())
                          .arg(background_.green())
                          .arg(background_.blue()));
}

void QueueGrid::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  lay_out_columns();
}

void QueueGrid::lay_out_columns() {
  // The numbers keep their width; the names share what is left, so no column runs off the side.
  struct Col {
    int column, wide, narrow, share;
  };
  static const Col cols[] = {
      {qcol::kSlot, 20, 12, 0}, {qcol::kCode, 26, 16, 0},  {qcol::kSaho, 0, 0, 3},
      {qcol::kHyun, 0, 0, 4},   {qcol::kBcode, 44, 30, 0}, {qcol::kType, 0, 0, 3},
      {qcol::kLube, 40, 28, 0}, {qcol::kSLube, 44, 30, 0}, {qcol::kCno, 36, 28, 0},
      {qcol::kName, 0, 0, 2},   {qcol::kTime, 36, 28, 0},  {qcol::kBno, 32, 22, 0},
  };
  // The width left for columns once the record mark column and the frame on both sides are taken
  // off; never negative.
  const int room = std::max(0, view->width() - kRecordMarkWidth - 2 * view->frameWidth());
  const bool narrow = room < 600;
  // Half the console's width (two units) takes a smaller type so codes and times stay whole.
  QFont font = view->font();
  font.setPixelSize(narrow ? 10 : 12);
  view->setFont(font);
  view->horizontalHeader()->setFont(font);
  int fixed = 0, shares = 0;
  for (const Col& c : cols) {
    fixed += narrow ? c.narrow : c.wide;
    shares += c.share;
  }
  const int flexible = std::max(0, room - fixed);
  int given = 0, last_share = -1;
  for (const Col& c : cols) {
    int w = narrow ? c.narrow : c.wide;
    if (c.share > 0) {
      // At a room of 800 the fixed columns take 278 and leave 522 for 12 shares. The shares of 3,
      // 4, 3 and 2 become 130, 174, 130 and 87 pixels.
      w = flexible * c.share / shares;
      given += w;
      last_share = c.column;
    }
    view->setColumnWidth(c.column, w);
  }
  // Integer division loses a few pixels, which go to the last shared column. In the example 521 of
  // 522 are given out, so the name column grows from 87 to 88 and the row fills the width exactly.
  if (last_share >= 0) {
    view->setColumnWidth(last_share, view->columnWidth(last_share) + flexible - given);
  }
}

// Moves the cursor without running the focus rules, which following_ holds back. A caller that
// wants them calls enter_cell() afterwards.
void QueueGrid::move_cursor(int slot, int column) {
  const QModelIndex idx = model->index(slot - 1, column);
  if (!idx.isValid() || idx == view->currentIndex()) return;
  following_ = true;
  view->setCurrentIndex(idx);
  following_ = false;
}

void QueueGrid::refresh() {
  model->reload();
  // While a cell is being edited the cursor stays put, because moving it would take the clerk out
  // of the editor. Otherwise it follows the unit's current slot and keeps its column.
  if (view->editing()) return;
  const QModelIndex cur = view->currentIndex();
  move_cursor(current_slot_of_unit(), cur.isValid() ? cur.column() : qcol::kCode);
}

void QueueGrid::enter_cell(const QModelIndex& index) {
  const int slot = index.row() + 1;
  // A new visit to the truck cell starts here, and leaving it without a commit will then run the
  // leave rule.
  if (index.column() == qcol::kCno) truck_committed_ = false;
  EntryResult r;
  run("queue focus", [&] {
    entry_->row_changed(slot);
    r = entry_->focus(slot, index.column());
  });
  apply(r);
}

// The move itself is silent and enter_cell() is called once at the end, so the focus rule runs
// even when the cursor was already on this cell. A slot beyond the rows present is ignored.
void QueueGrid::focus_cell(int slot, int column) {
  model->reload();
  const QModelIndex idx = model->index(slot - 1, column);
  if (!idx.isValid()) return;
  move_cursor(slot, column);
  view->setFocus();
  enter_cell(idx);
}

void QueueGrid::open_code_entry() {
  const int slot = current_slot_of_unit();
  focus_cell(slot, qcol::kCode);
  view->edit(model->index(slot - 1, qcol::kCode));
}

void QueueGrid::apply(const EntryResult& r) {
  model->reload();
  // A deferred action waits for the panel. The timer is left alone if it is already running, so a
  // new entry does not push back the next look.
  if (r.deferred && !panel_wait->isActive()) panel_wait->start();
  if (r.pause_ms > 0) {
    // Until the timer clears this flag the view drops key presses, apart from Esc, and mouse
    // presses.
    holding_ = true;
    QTimer::singleShot(r.pause_ms, this, [this] { holding_ = false; });
  }
  if (r.to_code_cell) {
    const QModelIndex cur = view->currentIndex();
    const int slot = cur.isValid() ? cur.row() + 1 : current_slot_of_unit();
    // Not from inside the view's own cursor change.
    QTimer::singleShot(0, this, [this, slot] { focus_cell(slot, qcol::kCode); });
  }
  // A negative column means no move was asked for. The slot is fixed now because the cursor may be
  // elsewhere when the queued call runs.
  if (r.to_column >= 0) {
    const QModelIndex cur = view->currentIndex();
    const int slot = cur.isValid() ? cur.row() + 1 : current_slot_of_unit();
    const int column = r.to_column;
    QTimer::singleShot(0, this, [this, slot, column] { focus_cell(slot, column); });
  }
}

void QueueGrid::commit_typed(int slot, int column, const QString& text) {
  const std::string typed = station_.stored_text(text);
  if (column == qcol::kCno) {
    // Marking the commit at once matters: the cursor usually moves on right after the edit, and
    // currentChanged() would otherwise queue the leave rule as well. The rule itself waits until
    // the editor has finished closing.
    truck_committed_ = true;
    QTimer::singleShot(0, this, [this, slot, column, typed] {
      after_posted([&] { return entry_->commit(slot, column, typed); });
    });
    return;
  }
  EntryResult r;
  run("queue commit", [&] { r = entry_->commit(slot, column, typed); });
  apply(r);
}

void QueueGrid::leave_later(int slot, int column) {
  truck_committed_ = true;
  QTimer::singleShot(
      0, this, [this, slot, column] { after_posted([&] { return entry_->leave(slot, column); }); });
}

void QueueGrid::after_posted(const std::function<EntryResult()>& op) {
  EntryResult r;
  // The rule runs inside keep_selection(), but apply() comes after it, so cursor moves the rule
  // asks for start from the restored selection.
  keep_selection([&] { run("queue commit", [&] { r = op(); }); });
  apply(r);
}

void QueueGrid::keep_selection(const std::function<void()>& fn) {
  // A rule that runs late acts on the slot it was typed in; afterwards the console works where
  // the clerk is now, which may be another row or the other grid.
  UnitState& us = station_.state.unit_state;
  // The rule may change the selection of both units, so all four values are saved, not just this
  // grid's.
  const int sele1 = us.BP1_SELE, sele2 = us.BP2_SELE, pos1 = us.ip_pos, pos2 = us.ip_pos2;
  fn();
  QWidget* focus = QApplication::focusWidget();
  const QModelIndex cur = view->currentIndex();
  // With the focus in this grid, the view's current row is made current again, even if the clerk
  // has moved since. With the focus elsewhere, the saved values go back unchanged.
  if (focus && (focus == view || view->isAncestorOf(focus)) && cur.isValid()) {
    entry_->row_changed(cur.row() + 1);
  } else {
    us.BP1_SELE = sele1;
    us.BP2_SELE = sele2;
    us.ip_pos = pos1;
    us.ip_pos2 = pos2;
  }
}

void QueueGrid::retry_waiting() {
  std::vector<EntryResult> done;
  keep_selection([&] { run("queue wait", [&] { done = entry_->run_pending(); }); });
  // Stopping comes before the results are applied, because a result that is deferred again must be
  // able to restart the timer.
  if (!entry_->has_pending()) panel_wait->stop();
  for (const EntryResult& r : done) apply(r);
  model->reload();
}

// ------------------------------------------------------------------ both grids

QueueGrids::QueueGrids(Station& station, QObject* parent) : QObject(parent), station_(station) {
  idle_wait = new QTimer(this);
  idle_wait->setInterval(kPanelPollMs);
  connect(idle_wait, &QTimer::timeout, this, [this] { run_when_idle(); });
}

void QueueGrids::colour(int selected_unit) {
  if (Grid1) Grid1->set_selected(selected_unit == 1);
  if (Grid5) Grid5->set_selected(selected_unit == 2);
}

// Runs the function at once only if neither panel flag is set and nobody is waiting. The second
// condition keeps the order: a newcomer queues behind earlier requests even when the panels have
// just become idle.
void QueueGrids::when_panel_idle(std::function<void()> fn) {
  const UnitState& us = station_.state.unit_state;
  if (!us.pbSangSan && !us.pbSangSan2 && waiting_.empty()) {
    fn();
    return;
  }
  waiting_.push_back(std::move(fn));
  if (!idle_wait->isActive()) idle_wait->start();
}

void QueueGrids::run_when_idle() {
  const UnitState& us = station_.state.unit_state;
  if (us.pbSangSan || us.pbSangSan2) return;
  idle_wait->stop();
  std::vector<std::function<void()>> now;
  // The list is emptied before its functions run. One of them may call when_panel_idle() again,
  // which would otherwise grow the list while it is being walked.
  now.swap(waiting_);
  for (auto& fn : now) fn();
}

QueueGrids* install_queue_grids(QWidget& form, ConsoleInterface& console, Station& station,
                                Pickers* pickers, QueueHooks hooks) {
  auto* grids = new QueueGrids(station, &form);
  for (int unit : {1, 2}) {
    // The search stays among the form's direct children because the table view inside each grid
    // carries the same object name and is itself a QFrame.
    QFrame* frame =
        form.findChild<QFrame*>(unit == 1 ? "Grid1" : "Grid5", Qt::FindDirectChildrenOnly);
    if (!frame) throw keld::Error("the console has no queue region", "install_queue_grids");
    // The hooks are passed as a copy, not moved, since the second unit's grid needs them too.
    auto* grid = new QueueGrid(station, unit, console, pickers, hooks, frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    (unit == 1 ? grids->Grid1 : grids->Grid5) = grid;
  }
  grids->colour(selected_unit(station.state.unit_state));
  return grids;
}

}  // namespace keld::plantlink
