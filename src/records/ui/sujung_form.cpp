/*
 * Shows the working ticket copy as a sortable, coloured grid and turns keys, buttons and clicks
 * into the actions of TicketActions. SujungModel keeps a snapshot of the copy: record numbers in
 * sort order and, in step with them, the cell texts, so a change to the table shows only after
 * reload. The form ties three positions together: the grid's current cell, the copy's cursor and
 * NOW_RECNO, with current_recno_ as its own record of the row. Since a reload resets the view, it
 * is followed by go_recno to find the ticket again by record number, not by row. The constructor
 * disables the console, and leave enables it again before the window closes.
 */
#include "records/ui/sujung_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>

#include "core/areas.h"
#include "core/console_interface.h"
#include "core/picker_interface.h"
#include "core/station.h"
#include "core/ui/platform_keys.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::records {

namespace {

// Gold marks the current row and blue is the ground for the rest; data() puts yellow between them
// for the sorted column.
const QColor kGold(240, 208, 48);
const QColor kBlue(40, 148, 255);

// Trimmed while still in the stored code page, so the padding of fixed-width fields does not reach
// the grid.
QString shown(const std::string& cp949) {
  return QString::fromStdString(xbase::utf8(xbase::trim(cp949)));
}

// A code mask such as "9-999" over a code stored without its dash.
QString masked(const QString& value, const char* mask) {
  // Only a mask with a dash changes the text; "9999" or "99.99" returns the value as it is. A
  // value that already holds a dash is left alone too, so masking twice adds nothing.
  const std::string m = mask;
  if (m.find('-') == std::string::npos || value.contains('-') || value.isEmpty()) return value;
  QString out;
  int i = 0;
  // Mask letters 9 and X each take one character and anything else is copied in between. "1234"
  // under "9-999" becomes "1-234".
  for (char c : m) {
    if (c == '9' || c == 'X') {
      if (i < value.size()) out += value[i++];
    } else if (i < value.size()) {
      // A separator is written only while characters remain, so the short code "1" stays "1" and
      // does not become "1-". Characters beyond the mask's length are appended below, so nothing
      // stored is hidden.
      out += QChar(c);
    }
  }
  while (i < value.size()) out += value[i++];
  return out;
}

int grid_width(int column) {
  if (column == 2 || column == 4) return 1;  // customer and site codes stay hidden
  // One width for each entry of sujung_columns(), in the same order and without a range check: a
  // column added there needs a width here.
  static const int widths[] = {48, 40, 1,  120, 1,  140, 50, 90, 50, 60, 40,
                               40, 60, 36, 30,  70, 80,  30, 50, 90, 44, 40};
  return widths[column];
}

}  // namespace

// The position in this list is the column number used throughout: by the widths, the sorts, the
// picker cells and the model. Inserting an entry moves all of them. The last text is empty for a
// column whose header does not sort; apart from T_IDX, which has its own key, a named order sorts
// by the column's own field.
const std::vector<SujungColumn>& sujung_columns() {
  static const std::vector<SujungColumn> c = {
      {"송장No", "CONO", "", "A_IDX"},
      {"예정No", "CODE", "99", "B_IDX"},
      {"거래처No", "SCODE", "999999", "C_IDX"},
      {"거래처명", "SAHO", "", "D_IDX"},
      {"현장No", "HCODE", "9999", "E_IDX"},
      {"현장명", "HYUN", "", "F_IDX"},
      {"배합No", "BCODE", "9-999", "O_IDX"},
      {"배합명", "BHAP", "99-99.9-99XX", "P_IDX"},
      {"출하량", "LUBE", "99.99", ""},
      {"출하누계", "NUGE2", "9999.99", ""},
      {"시간", "TIME", "9999", "G_IDX"},
      {"차번", "CNO", "9999", "H_IDX"},
      {"기사명", "NAME", "", "I_IDX"},
      {"대수", "NUGE1", "9999", ""},
      {"호기", "BNO", "9", "T_IDX"},
      {"골 재", "GOL", "", ""},
      {"시 멘 트", "SIMEN", "", ""},
      {"몰탈", "MOLTAL", "9", ""},
      {"몰탈No", "M_BCODE", "9-999", ""},
      {"몰탈배합", "M_BHAP", "99-999-99XXX", ""},
      {"몰탈량", "MOLLUBE", "9.99", ""},
      {"구 분", "CHEK_CONT", "", ""},
  };
  return c;
}

// Builds a text key for each scanned record and sorts the pairs. The scan moves the table's
// cursor, so a caller that needs the position saves it first, as reload does.
std::vector<std::uint32_t> sujung_order(xbase::Table& copy, int column) {
  const SujungColumn& col = sujung_columns()[std::size_t(column)];
  std::vector<std::pair<std::string, std::uint32_t>> keys;
  const int index = copy.field_index(col.field);
  copy.scan([&](const xbase::Table& r) {
    std::string key;
    // Tickets of one unit stay together, in ticket order. The number is padded to four places
    // because the keys compare as text: unit 1 with tickets 9 and 12 gives "1   9" and "1  12",
    // where unpadded "112" would come before "19".
    if (std::string(col.order) == "T_IDX") {
      key = r.text("BNO") + xbase::padl(std::to_string(r.integer("CONO")), 4);
    } else if (index >= 0 && copy.fields()[std::size_t(index)].type == xbase::FieldType::Numeric) {
      // Numbers sort by value: right-aligned as stored.
      key = r.text(index);
    } else if (index >= 0) {
      // Text compares byte by byte as stored, not by the rules of a language. If the field is not
      // in the table the keys stay empty, and the stable sort then leaves the records in scan
      // order.
      key = r.text(index);
    }
    keys.emplace_back(std::move(key), r.recno());
  });
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::uint32_t> out;
  for (auto& k : keys) out.push_back(k.second);
  return out;
}

SujungModel::SujungModel(Station& station, QObject* parent)
    : QAbstractTableModel(parent), station_(station) {}

int SujungModel::columnCount(const QModelIndex&) const { return int(sujung_columns().size()); }

// Without the copy's table the model simply becomes empty. The reset also takes away the view's
// current cell, so callers select a row again afterwards.
void SujungModel::reload() {
  beginResetModel();
  recnos_.clear();
  cells_.clear();
  if (xbase::Table* copy = station_.areas.find(area::kTicketCopy)) {
    // Sorting and reading both move the copy's cursor, so it is saved before either and put back
    // at the end.
    const std::uint32_t saved = copy->recno();
    recnos_ = sujung_order(*copy, sort_column_);
    for (std::uint32_t r : recnos_) {
      copy->go(r);
      std::vector<QString> row;
      for (const SujungColumn& c : sujung_columns()) {
        const int i = copy->field_index(c.field);
        QString v;
        if (i >= 0) {
          const xbase::FieldDef& f = copy->fields()[std::size_t(i)];
          // A blank numeric field skips this branch and shows as an empty cell rather than as
          // zero.
          if (f.type == xbase::FieldType::Numeric && !xbase::trim(copy->text(i)).empty()) {
            const xbase::Decimal d = copy->num(i);
            // A number that does not fit shows as asterisks over the field's full length, so a
            // field of length 5 gives "*****".
            v = d.is_overflow() ? QString(f.length, '*')
                                : QString::fromStdString(d.to_string(f.decimals));
          } else {
            v = masked(shown(copy->text(i)), c.mask);
          }
        }
        row.push_back(v);
      }
      cells_.push_back(std::move(row));
    }
    copy->go(saved);
  }
  endResetModel();
}

void SujungModel::sort_by(int column) {
  sort_column_ = column;
  reload();
}

// Record numbers start at 1, so 0 stands for "no such row"; del_input tests for it before moving
// the copy.
std::uint32_t SujungModel::recno_at(int row) const {
  return row >= 0 && row < int(recnos_.size()) ? recnos_[std::size_t(row)] : 0;
}

int SujungModel::row_of(std::uint32_t recno) const {
  auto it = std::find(recnos_.begin(), recnos_.end(), recno);
  return it == recnos_.end() ? -1 : int(it - recnos_.begin());
}

// Repaints just the row that loses the gold colour and the one that gains it. Both are checked
// against the row count, since a reload may have left fewer rows than the old position needs.
void SujungModel::set_current(int row) {
  const int old = current_;
  current_ = row;
  if (old >= 0 && old < rowCount()) emit dataChanged(index(old, 0), index(old, columnCount() - 1));
  if (row >= 0 && row < rowCount()) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

QVariant SujungModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& row = cells_[std::size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return row[std::size_t(index.column())];
    case Qt::BackgroundRole:
      // The order of the tests is the priority: the current row stays gold even in the sorted
      // column. Sorting by column 0, the default, paints no column yellow.
      if (index.row() == current_) return kGold;
      if (index.column() == sort_column_ && sort_column_ != 0) return QColor(Qt::yellow);
      return kBlue;
    case Qt::FontRole: {
      QFont f;
      f.setBold(true);
      return f;
    }
    case Qt::ToolTipRole:
      if (index.column() == 0) return QString("추가 하려면 오른쪽 마우스를 클릭하세요");
      return QString("헤더를 클릭하면 그 순으로 정렬됩니다.");
    default:
      return {};
  }
}

QVariant SujungModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole)
    return QString::fromUtf8(sujung_columns()[std::size_t(section)].header);
  if (role == Qt::ForegroundRole)
    return section == sort_column_ ? QColor(Qt::red) : QColor(Qt::black);
  return {};
}

Qt::ItemFlags SujungModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The first column takes the action keys; the others may be typed into (the copy only).
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() != 0) f |= Qt::ItemIsEditable;
  return f;
}

// Writes one typed cell to the copy and then to the snapshot. The row keeps its place even if the
// sorted column was changed, and the text shows as typed, without its mask, until the next reload.
bool SujungModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() == 0) return false;
  xbase::Table* copy = station_.areas.find(area::kTicketCopy);
  if (!copy) return false;
  const SujungColumn& c = sujung_columns()[std::size_t(index.column())];
  bool ok = guarded(station_, "IM_SONG cell", [&] {
    const std::uint32_t saved = copy->recno();
    // The row is turned into a record number first, because grid rows follow the sort order and
    // not the table's.
    copy->go(recno_at(index.row()));
    copy->replace(c.field, station_.stored_text(value.toString()));
    copy->go(saved);
  });
  // The snapshot changes only after the write succeeded, so a failed edit leaves the old text in
  // the grid.
  if (ok) {
    cells_[std::size_t(index.row())][std::size_t(index.column())] = value.toString();
    emit dataChanged(index, index);
  }
  return ok;
}

// Members are initialised in their declared order, hooks_ before actions_. That is why active_set
// is read from the member: the parameter has already been moved from.
sujung::sujung(Station& station, QWidget* console, Pickers* pickers, Requesters* requesters,
               SujungHooks hooks)
    : QWidget(nullptr, Qt::Window),
      station_(station),
      console_(console),
      pickers_(pickers),
      requesters_(requesters),
      hooks_(std::move(hooks)),
      actions_(station, TicketActionHooks{hooks_.active_set, {}, true}) {
  setObjectName("sujung");
  setWindowTitle("송장관리");
  // Closing deletes the form, so it must be created with new and not used after it has closed.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(1000, 600);
  AppState& s = station_.state;
  // The selected work area is remembered here, and leave selects it again on a full close.
  selected_area_ = station_.areas.selected();
  if (console_) console_->setEnabled(false);
  s.grid_cursors.old_colm = 1;
  s.picker_protocol.SO_POS = 1;
  s.form_handles.sujung_name = "sujung";
  s.issue_modes.수정발행 = 1;
  if (requesters_) requesters_->add("sujung", this);

  // Refilled before build_grid, whose first reload reads the copy.
  guarded(station_, "IM_SONG", [&] { actions_.refill_copy(); });

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  Label1 = new QLabel("제목을 마우스로 찍으면 그 순서데로 정렬 됩니다!!!", this);
  Label1->setObjectName("Label1");
  Label1->installEventFilter(this);
  top->addWidget(Label1);
  top->addStretch();
  layout->addLayout(top);

  build_grid(layout);
  build_buttons(layout);

  // The last ticket in ticket-number order.
  if (model->rowCount() > 0) go_recno(model->recno_at(model->rowCount() - 1));
  s.unit_state.bInSong1 = true;
  s.unit_state.bInSong2 = true;
  // Whoever hands the keys back to this form (the editor, the register, a dialog) gives them to
  // the grid, where the action keys work.
  setFocusProxy(Grid1);
  Grid1->setFocus();
}

// The day's tickets; the copy's cursor follows the grid's.
void sujung::build_grid(QVBoxLayout* layout) {
  model = new SujungModel(station_, this);
  model->reload();
  Grid1 = new QTableView(this);
  Grid1->setObjectName("Grid1");
  Grid1->setModel(model);
  Grid1->setToolTip("헤더를 클릭하면 그 순으로 정렬됩니다.");
  Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid1->setTabKeyNavigation(false);  // Tab goes on to the buttons
  Grid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  Grid1->verticalHeader()->setDefaultSectionSize(20);
  QFont bold = Grid1->horizontalHeader()->font();
  bold.setBold(true);
  Grid1->horizontalHeader()->setFont(bold);
  // Needed before the widths are set: the header's usual minimum would widen the one-pixel code
  // columns and make them visible.
  Grid1->horizontalHeader()->setMinimumSectionSize(1);
  for (int c = 0; c < model->columnCount(); ++c) Grid1->setColumnWidth(c, grid_width(c));
  // Two filters, because keys arrive at the view itself while mouse presses arrive at its
  // viewport.
  Grid1->installEventFilter(this);
  Grid1->viewport()->installEventFilter(this);
  // Double-clicks on the seven picker cells open pickers; the rest edit the copy.
  Grid1->setEditTriggers(QAbstractItemView::EditKeyPressed);
  layout->addWidget(Grid1, 1);
  connect(Grid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { header_clicked(section); });
  connect(Grid1, &QTableView::doubleClicked, this,
          [this](const QModelIndex& i) { double_clicked(i); });
  connect(Grid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& now, const QModelIndex&) { follow_current(now); });
}

// Runs on each change of the grid's current cell and brings the highlight, current_recno_,
// NOW_RECNO and the copy's cursor to that row. An invalid cell changes nothing, so the last ticket
// is remembered.
void sujung::follow_current(const QModelIndex& now) {
  if (!now.isValid()) return;
  model->set_current(now.row());
  const std::uint32_t r = model->recno_at(now.row());
  current_recno_ = r;
  station_.state.grid_cursors.NOW_RECNO = r;
  if (xbase::Table* copy = station_.areas.find(area::kTicketCopy)) copy->go(r);
  // The action keys reach the dispatcher from the first column only.
  if (now.column() != 0) {
    // Queued, so that the current cell is not changed again while the selection model is still
    // reporting this change. A click on row 3, column 5 ends on row 3, column 0; that second
    // change comes back here and stops at the column test.
    QMetaObject::invokeMethod(
        this, [this, row = now.row()] { Grid1->setCurrentIndex(model->index(row, 0)); },
        Qt::QueuedConnection);
  }
}

// One button an action key, then the close.
void sujung::build_buttons(QVBoxLayout* layout) {
  auto* row = new QHBoxLayout;
  struct B {
    const char* text;
    int key;
  } defs[] = {{"회차발행(F2)", ticket_key::kReturnLoad}, {"재발행(F3)", ticket_key::kReissue},
              {"수정발행(F4)", ticket_key::kCorrect},    {"호기수정(F5)", ticket_key::kUnitChange},
              {"삭제(Del)", ticket_key::kDelete},        {"복구(Ins)", ticket_key::kRestore},
              {"탕수수정(F6)", ticket_key::kTangsu}};
  int n = 1;
  for (const B& d : defs) {
    auto* b = new QPushButton(QString::fromUtf8(d.text), this);
    b->setObjectName("Command" + QString::number(n++));
    b->installEventFilter(this);
    // The button sends the same code as its key, so both go through del_input. The code is
    // captured by value because defs is gone when the click comes.
    connect(b, &QPushButton::clicked, this, [this, k = d.key] { del_input(k); });
    row->addWidget(b);
    buttons.push_back(b);
  }
  close_button = new QPushButton("닫기", this);
  close_button->setObjectName("Command_close");
  close_button->setToolTip("출하관리 프로그램을 끝냄니다.");
  close_button->installEventFilter(this);
  connect(close_button, &QPushButton::clicked, this, [this] { close_form(); });
  row->addWidget(close_button);
  layout->addLayout(row);
}

sujung::~sujung() {
  // Taken out under the name the constructor registered, so the requester list keeps no pointer to
  // a deleted form.
  if (requesters_) requesters_->remove("sujung", this);
}

void sujung::go_recno(std::uint32_t recno) {
  const int row = model->row_of(recno);
  // A record that is no longer in the grid, or number 0, leaves the selection and all positions as
  // they were.
  if (row < 0) return;
  Grid1->setCurrentIndex(model->index(row, 0));
  Grid1->scrollTo(model->index(row, 0));
  // Setting a cell that is already current sends no signal, so follow_current would not run; its
  // steps are repeated here to hold in that case too.
  model->set_current(row);
  current_recno_ = recno;
  station_.state.grid_cursors.NOW_RECNO = recno;
  if (xbase::Table* copy = station_.areas.find(area::kTicketCopy)) copy->go(recno);
}

// Runs one action on the current ticket, shows the copy again and then opens whatever the action
// asks for. The key may come from the keyboard, a button or the label.
void sujung::del_input(int key) {
  FollowUp next = FollowUp::None;
  const std::uint32_t at = current_recno_;
  // NOW_RECNO is shared and pickers may have moved it, so it and the copy's cursor are set to this
  // form's own row before the action runs.
  station_.state.grid_cursors.NOW_RECNO = at;
  if (xbase::Table* copy = station_.areas.find(area::kTicketCopy); copy && at) copy->go(at);
  guarded(station_, "del_input", [&] { next = actions_.del_input(key); });
  model->reload();
  go_recno(at);
  switch (next) {
    case FollowUp::ReturnDialog:
      // The form leaves first and the dialog opens over an enabled console. The hook can still be
      // called after that, because deletion on close waits for the event loop. The close steps are
      // skipped, so the issue modes stay set.
      leave(false);
      if (hooks_.open_return_dialog) hooks_.open_return_dialog();
      return;
    case FollowUp::Editor:
      if (hooks_.open_editor) hooks_.open_editor(this);
      return;
    case FollowUp::WaterRegister:
      if (hooks_.open_register) hooks_.open_register(this);
      return;
    case FollowUp::None:
      break;
  }
  Grid1->setFocus();
}

// The one way out, for the button, Esc, the title bar and the return dialog. With close steps it
// also clears the issue modes, moves the schedule to the current ticket's order and has the
// console refresh and recount.
void sujung::leave(bool with_close_steps) {
  if (closing_) return;
  // Set before anything else: close() below raises closeEvent, which would otherwise start leaving
  // again, and changeEvent must not reload a form on its way out.
  closing_ = true;
  AppState& s = station_.state;
  if (with_close_steps) {
    s.issue_modes.수정발행 = 0;
    s.issue_modes.임의발행 = 0;
    guarded(station_, "sujung close", [&] {
      xbase::Table* copy = station_.areas.find(area::kTicketCopy);
      long long code = 0;
      if (copy && !copy->eof()) code = copy->integer("CODE");
      // A ticket without an order code, or one whose order is not found, gives 0 and keeps the
      // earlier RECPOS, so the schedule goes back to where it was.
      if (const std::uint32_t r = code ? actions_.schedule_row_of(code) : 0) {
        s.picker_protocol.RECPOS = r;
      }
      station_.areas.at(area::kSchedule).go(s.picker_protocol.RECPOS);
      if (ConsoleInterface* c = station_.console()) {
        c->refresh_schedule();
        c->tot_yejung();
      }
    });
    station_.areas.select(selected_area_);
  }
  s.unit_state.bInSong1 = false;
  s.unit_state.bInSong2 = false;
  if (console_) {
    // Enabled before it is activated, since a disabled window takes no input.
    console_->setEnabled(true);
    console_->activateWindow();
  }
  if (with_close_steps) {
    if (ConsoleInterface* c = station_.console()) c->focus_after_issue(1);
  }
  close();
}

void sujung::close_form() { leave(true); }

void sujung::closeEvent(QCloseEvent* e) {
  // Closing from the title bar arrives here without leave having run; the button and Esc have been
  // through it already.
  if (!closing_) {
    leave(true);
  }
  e->accept();
}

void sujung::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Only the return to the enabled state counts. The model test covers a change that comes before
  // build_grid has made it.
  if (e->type() == QEvent::EnabledChange && isEnabled() && !closing_ && model) {
    // The form's own row: the pickers opened meanwhile moved NOW_RECNO to their masters' rows.
    const std::uint32_t at = current_recno_;
    model->reload();
    go_recno(at);
    activateWindow();
    Grid1->setFocus();
  }
}

void sujung::header_clicked(int section) {
  const SujungColumn& c = sujung_columns()[std::size_t(section)];
  // A column without an order, such as LUBE, ignores the click.
  if (*c.order == 0) return;
  const std::uint32_t current = current_recno_;
  model->sort_by(section);
  // Counted from 1, so column 3 is stored as 4; the constructor's 1 is the ticket number column.
  station_.state.grid_cursors.old_colm = section + 1;
  Grid1->horizontalHeader()->viewport()->update();
  // Back in ticket-number order the current ticket stays selected; in the other orders the grid
  // jumps to the first row.
  if (section == 0) {
    go_recno(current);
  } else if (model->rowCount() > 0) {
    go_recno(model->recno_at(0));
  }
  Grid1->setFocus();
}

// Opens the picker listed for the column, or the cell's own editor if there is none. Column 0 does
// neither.
void sujung::double_clicked(const QModelIndex& index) {
  struct Pick {
    int column;
    PickerKind kind;
    const char* field;
  } picks[] = {{2, PickerKind::Customer, "SCODE"}, {4, PickerKind::Site, "HCODE"},
               {7, PickerKind::Truck, "CNO"},      {12, PickerKind::Aggregate, "GOL"},
               {13, PickerKind::Cement, "SIMEN"},  {14, PickerKind::Mix, "BCODE"},
               {16, PickerKind::Mix, "BCODE"}};
  for (const Pick& p : picks) {
    if (p.column != index.column()) continue;
    // Without pickers a listed cell does nothing; it does not fall through to typing.
    if (!pickers_) return;
    AppState& s = station_.state;
    const std::uint32_t r = model->recno_at(index.row());
    xbase::Table* copy = station_.areas.find(area::kTicketCopy);
    if (!copy) return;
    copy->go(r);
    s.issue_modes.수정발행 = 1;
    s.issue_modes.임의발행 = 0;
    // The request is complete before the picker opens: the copy's record, the code now in the
    // field, and the name under which this form is registered as requester.
    s.picker_protocol.SO_POS = r;
    s.picker_protocol.LOOK_CODE = xbase::trim(copy->text(p.field));
    s.picker_protocol.FORM_chk = "sujung";
    guarded(station_, "sujung picker", [&] { pickers_->open(p.kind); });
    model->reload();
    go_recno(r);
    return;
  }
  // The cell is passed explicitly because follow_current sends the current cell back to column 0;
  // edit() does not depend on it.
  if (index.column() != 0) Grid1->edit(index);
}

// Adds a byte-for-byte copy of the current record at the end of the working copy, ticket number
// included. Its sort key equals the original's, so the stable sort places it after the original,
// which stays selected.
void sujung::row_copy() {
  if (!station_.dialogs().yes_no("레코드추가", "현재 자료를 복사합니다. 진행할까요 ?",
                                 Dialogs::Icon::Question)) {
    return;
  }
  guarded(station_, "row copy", [&] {
    xbase::Table& copy = station_.areas.at(area::kTicketCopy);
    copy.go(current_recno_);
    if (copy.eof()) return;
    const std::string bytes = copy.raw_record();
    copy.append_raw(bytes);
  });
  model->reload();
  go_recno(current_recno_);
}

void sujung::width_dump() {
  std::string text;
  QString shown_text;
  for (int c = 0; c < 21; ++c) {
    // Column 1 at width 48 gives " 1 :   48" and a carriage return; the dialog's text gets a line
    // feed as well.
    const std::string line = xbase::padl(std::to_string(c + 1), 2) + " : " +
                             xbase::padl(std::to_string(Grid1->columnWidth(c)), 4) + "\r";
    text += line;
    shown_text += QString::fromStdString(line) + "\n";
  }
  guarded(station_, "REPORT1.DOC", [&] {
    std::ofstream out(station_.resolve("REPORT1.DOC"), std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open only sets the stream's state, so it is turned into an exception for guarded to
    // handle.
    if (!out) throw Error("cannot write REPORT1.DOC");
  });
  station_.dialogs().ok("", shown_text, Dialogs::Icon::Information);
}

bool sujung::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
    del_input(ticket_key::kWaterTrucks);
    return true;
  }
  if (watched == Grid1->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(event);
    if (m->button() == Qt::RightButton) {
      // The event comes from the viewport, so its position is already in the coordinates indexAt
      // expects.
      const QModelIndex i = Grid1->indexAt(m->position().toPoint());
      if (i.isValid() && i.column() == 0) {
        // Selected first: follow_current runs at once and sets current_recno_, which row_copy
        // reads.
        Grid1->setCurrentIndex(i);
        row_copy();
        return true;
      }
    }
  }
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    const bool on_button = watched == close_button ||
                           std::find(buttons.begin(), buttons.end(), watched) != buttons.end();
    // A cell being typed into has its own editor, which keeps its keys.
    const bool in_grid = watched == Grid1 && Grid1->currentIndex().column() <= 0;
    if (!on_button && !in_grid) return QWidget::eventFilter(watched, event);
    if (k->key() == Qt::Key_Escape) {
      close_form();
      return true;
    }
    if (in_grid && k->key() == Qt::Key_P && (k->modifiers() & Qt::ControlModifier)) {
      width_dump();
      return true;
    }
    if (k->key() == Qt::Key_M && !(k->modifiers() & Qt::ControlModifier)) {
      del_input(ticket_key::kWaterTrucks);
      return true;
    }
    // Translates Qt's key into the numbering of ticket_key, the same codes the buttons send.
    const int code = platform_key_code(k->key());
    switch (code) {
      case ticket_key::kDelete:
      case ticket_key::kRestore:
      case ticket_key::kReturnLoad:
      case ticket_key::kReissue:
      case ticket_key::kCorrect:
      case ticket_key::kUnitChange:
      case ticket_key::kTangsu:
        del_input(code);
        return true;
      // Other keys, such as the arrows and Tab, go on to the widget.
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace keld::records
