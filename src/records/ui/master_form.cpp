/*
 * Shows one master table in a grid window and turns keys, clicks and search boxes into calls on
 * its MasterScreen, which holds the mode, the row list and the current record. MasterModel reads
 * rows through a table handle of its own, while the dialog's key handling works on the station's
 * shared area and positions it on the current record first. Keys run from the view or the cell
 * editor's delegate into grid_key; cursor moves run into row_changed, which passes the new record
 * to the screen. After a change the usual sequence is reload the model, set the current record,
 * then select_current to put the cursor back. MasterPickers builds these dialogs: start() must run
 * before a dialog is shown, and the screen's is_open() tells whether opening worked and whether a
 * choice ended the form.
 */
#include "records/ui/master_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

#include "core/station.h"
#include "core/ui/platform_keys.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::records {

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }
// Trailing blanks are cut while the text is still CP949 bytes; the conversion to UTF-8 comes
// after.
QString from_table(const std::string& cp949) {
  return QString::fromStdString(xbase::utf8(xbase::rtrim(cp949)));
}
QColor qcolor(const Rgb& c) { return QColor(c.r, c.g, c.b); }

// The wording that differs between the masters. An empty name_tip leaves that box without a
// tooltip, while a null code_label hides the label, the box and the button for new codes.
struct FormTexts {
  const char* choose_tip;
  const char* number_label;
  const char* number_tip;
  const char* name_label;
  const char* name_tip;
  const char* code_label;  // new-code box; nullptr: none
};

FormTexts texts(MasterKind m) {
  switch (m) {
    case MasterKind::Customer:
      return {"거래처 관리 나가기",
              "찾는번호?",
              "찾는번호의 일부 또는 전부를 입력 하십시오!!!",
              "찾는업체?",
              "찾는거래처명의 일부 또는 전부를 입력 하십시오!!!",
              "거래처코드"};
    case MasterKind::Site:
      return {"현장 관리 나가기",
              "찾는번호?",
              "찾는번호의 일부 또는 전부를 입력 하십시오!!!",
              "찾는업체?",
              "찾는현장명의 일부 또는 전부를 입력 하십시오!!!",
              "현장코드"};
    case MasterKind::Truck:
      return {"출하관리 프로그램을 끝냄니다.",
              "찾는번호",
              "찾는번호의 일부 또는 전부를 입력 하고 엔터를 치십시오!!!",
              "찾는이름",
              "",
              nullptr};
    case MasterKind::Mix:
      return {"배합 관리 나가기",
              "찾는번호?(F3)",
              "찾는번호의 일부 또는 전부를 입력 하고 엔터를 치십시오!!!",
              "찾는규격?(F4)",
              "찾는번호의 일부 또는 전부를 입력 하고 엔터를 치십시오!!!",
              nullptr};
    case MasterKind::Aggregate:
      return {"골재 관리 나가기", "", "", "", "", nullptr};
    case MasterKind::Cement:
      return {"시멘트 관리 나가기", "", "", "", "", nullptr};
  }
  // Each MasterKind returns inside the switch, so this line serves just a value outside the
  // enumeration; its texts are null pointers.
  return {};
}

// The material forms have neither search boxes nor a new-code box, and their keys go through
// material_grid_key.
bool material(MasterKind m) { return m == MasterKind::Aggregate || m == MasterKind::Cement; }
// The forms with the new-code box, the code cell's duplicate check and the deleted view.
bool numbered(MasterKind m) { return m == MasterKind::Customer || m == MasterKind::Site; }

constexpr const char* kNewCodeTip = "찾는번호의 일부 또는 전부를 입력 하고 엔터를 치십시오!!!";
constexpr const char* kCodeCellTip = "추가 하려면 오른쪽 마우스를 클릭하세요";
constexpr const char* kGridTip = "헤더를 클릭하면 그 순으로 정렬됩니다.";

// Columns painted and unlocked by the mode.
int painted_columns(MasterKind m) {
  // The counts refer to model columns starting at 1, since column 0 is the deletion mark: 2 covers
  // columns 1 and 2, 9 covers columns 1 to 9.
  switch (m) {
    case MasterKind::Truck:
    case MasterKind::Aggregate:
    case MasterKind::Cement:
      return 2;
    case MasterKind::Mix:
      return 9;
    default:
      return 4;
  }
}

}  // namespace

// ------------------------------------------------------------------ model

MasterModel::MasterModel(Station& station, MasterScreen& screen, QObject* parent)
    : RereadModel(parent), station_(station), screen_(screen) {}

// Opened on first use, on the same file as the station's shared area. Listing rows moves this
// handle from record to record, so the shared area's position, which the key handling relies on,
// is left alone.
xbase::Table& MasterModel::reader() {
  if (!reader_.is_open()) {
    const xbase::Table& area = station_.areas.at(master_area(screen_.kind()));
    reader_ = xbase::Table::open(station_.session, area.path());
  }
  return reader_;
}

// A record that can't be reached (eof after go) yields blank cells and no deletion mark, but keeps
// one cell per column, so data() can index it like any other row.
MasterModel::Row MasterModel::read(std::uint32_t recno) {
  xbase::Table& t = reader();
  Row r;
  r.recno = recno;
  t.go(recno);
  r.deleted = !t.eof() && t.deleted();
  for (const MasterColumn& c : screen_.spec().columns) {
    r.cells.push_back(t.eof() ? std::string() : xbase::rtrim(t.text(c.field)));
  }
  return r;
}

// Column 0 is the deletion mark and has no field, so model column c belongs to spec().columns[c -
// 1] throughout this class.
int MasterModel::columnCount(const QModelIndex&) const {
  return 1 + int(screen_.spec().columns.size());
}

// The screen decides which records are listed and in what order. The record count is noted with
// the list, so reread can tell later that records were added.
void MasterModel::reload() {
  beginResetModel();
  rows_.clear();
  for (std::uint32_t recno : screen_.rows()) rows_.push_back(read(recno));
  listed_count_ = reader().reccount();
  endResetModel();
}

// Refreshes a range of shown rows from disk. A changed record count means the list itself may be
// out of date, so everything is reloaded in place of a row by row comparison.
void MasterModel::reread(int first, int last) {
  if (reader().reccount() != listed_count_) {
    reload();
    return;
  }
  // The clamped range is empty for an empty list: rowCount() is 0, last becomes -1 and the loop
  // doesn't run.
  first = std::max(first, 0);
  last = std::min(last, rowCount() - 1);
  for (int i = first; i <= last; ++i) {
    Row now = read(rows_[std::size_t(i)].recno);
    // Unchanged rows send no signal, so a periodic reread repaints just what differs.
    if (now == rows_[std::size_t(i)]) continue;
    // With deleted rows hidden, a changed mark alters which rows belong in the list, so updating
    // the row in place isn't enough. The return is needed because reload has replaced rows_ and
    // the loop's range no longer applies.
    if (now.deleted != rows_[std::size_t(i)].deleted && !screen_.show_deleted()) {
      reload();  // another station deleted or recalled a row
      return;
    }
    rows_[std::size_t(i)] = std::move(now);
    emit dataChanged(index(i, 0), index(i, columnCount() - 1));
  }
}

void MasterModel::reread_rows(int first, int last) {
  guarded(station_, "reread master", [&] { reread(first, last); });
}

// 0 stands for no record, for instance with row -1 when the grid has no current cell. Callers test
// for it before using the number.
std::uint32_t MasterModel::recno_at(int row) const {
  return row >= 0 && row < rowCount() ? rows_[std::size_t(row)].recno : 0;
}

// A linear search giving the row, or -1 when the record isn't listed, as when it is deleted and
// deleted rows are hidden.
int MasterModel::row_of(std::uint32_t recno) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].recno == recno) return int(i);
  }
  return -1;
}

void MasterModel::set_colors(const GridColors& colors) {
  colors_ = colors;
  // With no rows there is no valid last index to announce, hence the test.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Column 0 means that no column is marked. Both header and cells are announced, because the truck
// form colours the cells of the sorted column too.
void MasterModel::set_sorted_column(int column) {
  sorted_ = column;
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// The checks on colour run from special to general: the truck form's two sortable columns, then
// the columns beyond the painted range, then the mode's colours.
QVariant MasterModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& r = rows_[std::size_t(index.row())];
  const int c = index.column();
  const bool truck = screen_.kind() == MasterKind::Truck;
  // The truck form marks the column it is sorted by.
  const bool truck_sorted = truck && (c == 1 || c == 2);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return c == 0 ? QVariant() : from_table(r.cells[std::size_t(c - 1)]);
    case Qt::CheckStateRole:
      return c == 0 ? QVariant(r.deleted ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::BackgroundRole: {
      if (c == 0) return QVariant();
      // The sort marking takes precedence over the mode colours. Sorted by name (sorted_ 2),
      // column 2 is yellow and column 1 white in every truck row, in either mode.
      if (truck_sorted) return QColor(c == sorted_ ? QColor(255, 255, 0) : QColor(255, 255, 255));
      if (c > colors_.columns) return QColor(255, 255, 255);
      if (colors_.editable) return qcolor(colors_.background(c, r.recno));
      // In select mode the whole painted part of the current record is highlighted. The colour
      // depends on screen_.current(), so a change of record needs a repaint even though no cell
      // data changed; row_changed requests it.
      return qcolor(r.recno == screen_.current() ? colors_.current_row_back : colors_.row_back);
    }
    case Qt::ForegroundRole:
      return QColor(0, 0, 0);
    case Qt::FontRole:
      if (truck_sorted && c == sorted_) {
        QFont f;
        f.setBold(true);
        return f;
      }
      return {};
    case Qt::ToolTipRole:
      return c == 1 ? q(kCodeCellTip) : QVariant();
    default:
      return {};
  }
}

QVariant MasterModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    if (section == 0) return q("삭제");
    const auto& cols = screen_.spec().columns;
    return section <= int(cols.size()) ? q(cols[std::size_t(section - 1)].header) : QVariant();
  }
  // Sections 1 and 2 are the ones header_clicked accepts, so no other header shows a sort colour.
  if (role == Qt::ForegroundRole && (section == 1 || section == 2)) {
    return QColor(section == sorted_ ? QColor(255, 0, 0) : QColor(0, 0, 0));
  }
  return {};
}

// The deletion box can be ticked whenever column 0 is visible, in either mode, while the text
// cells need manage mode. apply_colors sets the matching edit triggers on the view; an edit by
// mouse or key needs both.
Qt::ItemFlags MasterModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  if (index.column() == 0) return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (screen_.editing()) f |= Qt::ItemIsEditable;
  return f;
}

// Writes a cell or a deletion mark straight into the table through the model's own handle. There
// is no pending state to save or cancel afterwards.
bool MasterModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= rowCount()) return false;
  const int c = index.column();
  Row& r = rows_[std::size_t(index.row())];
  bool ok = false;
  if (c == 0 && role == Qt::CheckStateRole) {
    ok = guarded(station_, "mark", [&] {
      xbase::Table& t = reader();
      t.go(r.recno);
      if (t.eof()) return;
      if (value.toInt() == Qt::Checked) {
        t.delete_();
      } else {
        t.recall();
      }
    });
  } else if (c >= 1 && role == Qt::EditRole && screen_.editing()) {
    const char* field = screen_.spec().columns[std::size_t(c - 1)].field;
    ok = guarded(station_, "master cell", [&] {
      // The typed text goes through the station's stored_text before it reaches the field, inside
      // the guarded call, so a failure there leaves the field unwritten.
      const std::string text = station_.stored_text(value.toString());
      xbase::Table& t = reader();
      t.go(r.recno);
      if (!t.eof()) t.replace(field, text);
    });
  }
  if (!ok) return false;
  // The row is read back from the table, not filled with the typed value, so the grid shows what
  // the field really holds.
  r = read(r.recno);
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
  // Called last, when the row and the view already hold the new code.
  if (c == 1 && code_written) code_written(r.recno);
  return true;
}

// ------------------------------------------------------------------ delegate and view

MasterDelegate::MasterDelegate(MasterDialog& form, QObject* parent)
    : QStyledItemDelegate(parent), form_(form) {}

// The code column accepts digits up to the master's code width. The input method is off there, so
// a Korean input mode can't intercept the digits.
QWidget* MasterDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
  if (auto* line = qobject_cast<QLineEdit*>(w); line && index.column() == 1) {
    const int width = form_.screen().spec().code_width;
    line->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QString("[0-9]{0,%1}").arg(width)), line));
    line->setAttribute(Qt::WA_InputMethodEnabled, false);
  }
  return w;
}

// Handles the keys that end cell editing before the base delegate sees them. Esc commits as well,
// where Qt's own handling would discard the text, and then goes no further: it closes the editor,
// not the form.
bool MasterDelegate::eventFilter(QObject* editor, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int code = platform_key_code(static_cast<QKeyEvent*>(event)->key());
    auto* w = qobject_cast<QWidget*>(editor);
    const bool ours = code == keys::kEnter || code == keys::kF2 || code == keys::kF3 ||
                      code == keys::kF4 || code == keys::kIns;
    if (w && (ours || code == keys::kEsc)) {
      // What was typed is kept: cells write straight into their row.
      emit commitData(w);
      emit closeEditor(w, QAbstractItemDelegate::NoHint);
      if (ours) {
        // The column is taken now, and the key is handled through the event queue once the editor
        // has finished closing. grid_key may reload the list or close the form, which must not
        // happen inside the editor's own event. With the form as context, the call is dropped if
        // the form is destroyed first.
        const int column = form_.Grid1->currentIndex().column();
        MasterDialog* f = &form_;
        QMetaObject::invokeMethod(
            f, [f, code, column] { f->grid_key(code, column); }, Qt::QueuedConnection);
      }
      // Consumed, otherwise the base delegate would process the same key a second time.
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(editor, event);
}

MasterView::MasterView(MasterDialog& form, QWidget* parent) : QTableView(parent), form_(form) {}

// platform_key_code gives 0 for a key without a code of its own here. Such keys, and those
// grid_key declines, keep the table view's normal behaviour such as cursor movement.
void MasterView::keyPressEvent(QKeyEvent* e) {
  const int code = platform_key_code(e->key());
  // An empty master has no cell to stand in: the grid itself takes the code cell's keys, so the
  // first row can be added.
  const int column = currentIndex().isValid() ? currentIndex().column() : 1;
  if (code != 0 && form_.grid_key(code, column)) {
    e->accept();
    return;
  }
  QTableView::keyPressEvent(e);
}

void MasterView::mousePressEvent(QMouseEvent* e) {
  // The base class is not called for the right button, so a right click doesn't move the current
  // cell.
  if (e->button() == Qt::RightButton) {
    form_.right_click(indexAt(e->position().toPoint()));
    e->accept();
    return;
  }
  QTableView::mousePressEvent(e);
}

void MasterView::mouseDoubleClickEvent(QMouseEvent* e) {
  const QModelIndex index = indexAt(e->position().toPoint());
  if (form_.double_click(index)) {
    e->accept();
    return;
  }
  QTableView::mouseDoubleClickEvent(e);
}

// The base class runs first, so the view has finished its own cursor change before the form reacts
// to it.
void MasterView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  form_.row_changed(current, previous);
}

void TitleLabel::mouseDoubleClickEvent(QMouseEvent* e) {
  if (double_clicked) double_clicked();
  e->accept();
}

// ------------------------------------------------------------------ the form

MasterDialog::MasterDialog(Station& station, MasterKind kind, Requesters& forms,
                           EntryLine* entry_line, QWidget* parent)
    : QDialog(parent),
      station_(station),
      kind_(kind),
      entry_line_(entry_line),
      screen_(station, kind, forms) {
  const MasterSpec& spec = screen_.spec();
  setObjectName(master_form_name(kind));
  setWindowTitle(q(spec.caption));
  // Always on top, without a close box: the form closes by a choice or by Esc.
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint |
                 (kind == MasterKind::Mix ? Qt::WindowMaximizeButtonHint : Qt::WindowType(0)));

  // The order matters: the search boxes' handlers and the layout use Grid1, lay_out needs all the
  // widgets, and the watcher needs both model and grid.
  build_title_and_grid();
  build_choose_button();
  build_search_boxes();
  lay_out();
  watch_other_stations();
}

void MasterDialog::build_title_and_grid() {
  const MasterSpec& spec = screen_.spec();
  Label1 = new TitleLabel(q(spec.title_select), this);
  Label1->setObjectName("Label1");
  QFont title_font = Label1->font();
  title_font.setBold(true);
  title_font.setPointSize(title_font.pointSize() + 4);
  Label1->setFont(title_font);

  model_ = new MasterModel(station_, screen_, this);
  Grid1 = new MasterView(*this, this);
  Grid1->setObjectName("Grid1");
  Grid1->setModel(model_);
  Grid1->setItemDelegate(new MasterDelegate(*this, Grid1));
  Grid1->setToolTip(q(kGridTip));
  Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid1->setSelectionBehavior(QAbstractItemView::SelectItems);
  // No editing until apply_colors enables it for manage mode.
  Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid1->verticalHeader()->setDefaultSectionSize(20);
  Grid1->verticalHeader()->setFixedWidth(12);
  Grid1->horizontalHeader()->setSectionsClickable(true);
  // The deletion column appears with the deleted view; toggle_deleted_view switches both together.
  Grid1->setColumnHidden(0, true);
  Grid1->setColumnWidth(1, 60);
  Grid1->setColumnWidth(2, 180);
  Grid1->setColumnWidth(3, 110);
  Grid1->horizontalHeader()->setStretchLastSection(true);
  connect(Grid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { header_clicked(section); });
}

void MasterDialog::build_choose_button() {
  const FormTexts t = texts(kind_);
  Command1 = new QPushButton(this);
  Command1->setObjectName("Command1");
  Command1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  Command1->setToolTip(q(t.choose_tip));
  // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a search box would
  // then press this one and make a choice.
  Command1->setAutoDefault(false);
  connect(Command1, &QPushButton::clicked, this, [this] {
    ChoiceResult r;
    bool ran = run("choose", [&] { r = screen_.choose(entry_line_); });
    // If choosing failed, the form stays open and its result is unchanged.
    if (!ran) return;
    if (r.outcome == ChoiceOutcome::Written && after_write) after_write();
    // Whether the choice ended the form is read from the screen, not from the outcome. The truck
    // text is stored before finish(), which derives Accepted or Rejected from it.
    if (!screen_.is_open()) {
      result_ = r.truck;
      finish();
    }
  });
}

// The number and name searches, and the box that adds a new code.
void MasterDialog::build_search_boxes() {
  const MasterSpec& spec = screen_.spec();
  const FormTexts t = texts(kind_);
  const MasterKind kind = kind_;
  Label2 = new QLabel(q(t.number_label), this);
  Label2->setObjectName("Label2");
  Text1 = new QLineEdit(this);
  Text1->setObjectName("Text1");
  Text1->setToolTip(q(t.number_tip));
  // The mix number box is shown as 9-999.
  Text1->setValidator(new QRegularExpressionValidator(
      QRegularExpression(kind == MasterKind::Mix ? QString("[0-9]-?[0-9]{0,3}")
                                                 : QString("[0-9]{0,%1}").arg(spec.code_width)),
      Text1));
  Text1->setAttribute(Qt::WA_InputMethodEnabled, false);
  Text1->installEventFilter(this);
  // Enter doesn't search directly: it moves the focus, and the resulting FocusOut runs
  // number_search in eventFilter. Calling the search here too would run it twice.
  connect(Text1, &QLineEdit::returnPressed, this, [this] { Grid1->setFocus(); });

  Label3 = new QLabel(q(t.name_label), this);
  Label3->setObjectName("Label3");
  Text2 = new QLineEdit(this);
  Text2->setObjectName("Text2");
  if (*t.name_tip) Text2->setToolTip(q(t.name_tip));
  if (kind == MasterKind::Mix) {
    // The spec box, shown as 99-999-99, searches when it is left.
    Text2->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9 :-]{0,9}"), Text2));
    Text2->setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(Text2, &QLineEdit::returnPressed, this, [this] { Grid1->setFocus(); });
  } else {
    // Outside the mix form the name search is started by Enter; leaving the box with Tab or the
    // mouse doesn't search.
    connect(Text2, &QLineEdit::returnPressed, this, [this] { name_search(); });
  }

  // Needed on every form for the Down key, and on the mix form also for the search on leaving.
  Text2->installEventFilter(this);

  Label4 = new QLabel(this);
  Label4->setObjectName("Label4");
  Text3 = new QLineEdit(this);
  Text3->setObjectName("Text3");
  Text3->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QString("[0-9]{0,%1}").arg(spec.code_width)), Text3));
  Text3->setAttribute(Qt::WA_InputMethodEnabled, false);
  Text3->setToolTip(q(kNewCodeTip));
  Text3->installEventFilter(this);
  Command2 = new QPushButton(q("추가"), this);
  Command2->setObjectName("Command2");
  Command2->setAutoDefault(false);
  connect(Command2, &QPushButton::clicked, this, [this] { add_code(); });
  // The widgets exist on every form and are merely hidden where not used, so the rest of the class
  // can use their pointers without null checks.
  if (t.code_label) {
    Label4->setText(q(t.code_label));
  } else {
    Label4->hide();
    Text3->hide();
    Command2->hide();
  }
  if (material(kind)) {
    for (QWidget* w : std::initializer_list<QWidget*>{Label2, Text1, Label3, Text2}) w->hide();
  }
}

// Runs after all the widgets exist. The general size is set first; the mix and material forms then
// replace it, along with their column widths.
void MasterDialog::lay_out() {
  const MasterKind kind = kind_;
  auto* top = new QHBoxLayout;
  top->addWidget(Label1, 1);
  top->addWidget(Command1);
  auto* search = new QGridLayout;
  search->addWidget(Label2, 0, 0);
  search->addWidget(Text1, 0, 1);
  search->addWidget(Label3, 0, 2);
  search->addWidget(Text2, 0, 3);
  search->addWidget(Label4, 1, 0);
  search->addWidget(Text3, 1, 1);
  search->addWidget(Command2, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(Grid1, 1);
  layout->addLayout(search);
  resize(560, 480);

  if (numbered(kind)) Label1->double_clicked = [this] { toggle_deleted_view(); };
  if (kind == MasterKind::Mix) {
    Grid1->setColumnWidth(1, 50);
    for (int c = 2; c <= 4; ++c) Grid1->setColumnWidth(c, 44);
    Grid1->setColumnWidth(5, 90);
    resize(760, 480);
  } else if (material(kind)) {
    Grid1->setColumnWidth(1, 40);
    Grid1->setColumnWidth(2, 160);
    resize(360, 400);
  }
}

void MasterDialog::watch_other_stations() {
  // Other stations' changes to the shown rows appear; the cursor stays on the current record.
  model_->busy = [this] { return Grid1->editing(); };
  model_->after_reread = [this] {
    const std::uint32_t keep = screen_.current();
    // A reload resets the view's cursor. It is put back when the current record is still listed
    // but the cursor stands elsewhere; a cursor already in place is left alone, which spares a
    // needless scroll.
    if (model_->row_of(keep) >= 0 && model_->recno_at(Grid1->currentIndex().row()) != keep) {
      // currentIndex().column() is -1 after a reset, and column 0 is the hidden deletion mark, so
      // at least the code column is taken.
      select_current(std::max(1, Grid1->currentIndex().column()));
    }
  };
  model_->watch(Grid1);
  model_->pause_rereading();  // until the form has listed its rows
  reread = model_->reread_timer();
}

MasterDialog::~MasterDialog() {
  // Covers a form destroyed without a choice or Esc having closed the screen, so the screen is not
  // left open behind it.
  if (screen_.is_open()) guarded(station_, "close master form", [&] { screen_.close(); });
}

bool MasterDialog::run(const char* where, const std::function<void()>& fn) {
  return guarded(station_, where, fn);
}

// To be called once, before the form is shown. If the screen fails to open, it returns early with
// nothing listed and the timer not started; the caller learns this from screen().is_open().
void MasterDialog::start() {
  // Opening disables the caller, which loses its focus; it gets it back when the form goes.
  caller_focus_ = QApplication::focusWidget();
  if (!run("open master form", [&] { screen_.open(); })) return;
  const MasterSpec& spec = screen_.spec();
  Label1->setText(q(screen_.editing() ? spec.title_manage : spec.title_select));
  run("list master", [&] { model_->reload(); });
  // The truck form marks the order it opened in: the one the trip list's headers chose.
  if (kind_ == MasterKind::Truck) {
    // An order that is neither the name order nor the code order gives 0, so no column is marked.
    const std::string order = station_.areas.at(master_area(kind_)).order();
    model_->set_sorted_column(order == spec.name_order ? 2 : order == spec.code_order ? 1 : 0);
  }
  repaint_mode();
  select_current(1);
  // The customer and site forms begin in the name search, the others in the list.
  if (!numbered(kind_)) {
    Grid1->setFocus();
  } else {
    Text2->setFocus();
  }
  reread->start();
}

// The flag makes a second call harmless and is set before done(), so a close event arriving from
// then on is accepted by closeEvent without asking the screen again. An empty result_ means
// Rejected, which is also how the forms without a truck text end.
void MasterDialog::finish() {
  if (finished_) return;
  finished_ = true;
  reread->stop();
  done(result_.empty() ? QDialog::Rejected : QDialog::Accepted);
  give_focus_back();
}

// The focus widget is held by QPointer because it may be destroyed before the timer fires. If it
// is still disabled by then, the focus is left where it is.
void MasterDialog::give_focus_back() {
  QPointer<QWidget> back = caller_focus_;
  if (!back) return;
  // After the caller is enabled again and this window has gone.
  QTimer::singleShot(0, back, [back] {
    if (!back || !back->isEnabled()) return;
    back->activateWindow();
    back->setFocus(Qt::OtherFocusReason);
  });
}

// The screen decides whether Esc closes the form; if it doesn't, the form stays as it is. On
// closing, the result is cleared so the caller sees no truck chosen.
void MasterDialog::escape() {
  bool closed = false;
  run("Esc", [&] { closed = screen_.escape(); });
  if (!closed) return;
  result_.clear();
  finish();
}

// QDialog turns an Esc that no child consumed into reject(). Routing it to escape() keeps the
// dialog from closing while its screen is still open.
void MasterDialog::reject() { escape(); }

// A close request from outside, such as the window system's, follows the same rule as Esc: the
// screen may refuse, and then the event is ignored. The steps of finish() are repeated here
// without done(), as the window is already closing.
void MasterDialog::closeEvent(QCloseEvent* e) {
  if (!finished_) {
    bool closed = !screen_.is_open();
    if (!closed) run("Esc", [&] { closed = screen_.escape(); });
    if (!closed) {
      e->ignore();
      return;
    }
    finished_ = true;
    reread->stop();
    result_.clear();
    setResult(QDialog::Rejected);
    give_focus_back();
  }
  e->accept();
}

bool MasterDialog::eventFilter(QObject* watched, QEvent* event) {
  // Down from a search box goes to the list, leaving the box (the number box searches then).
  if (event->type() == QEvent::KeyPress && (watched == Text1 || watched == Text2) &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
    // The focus change itself sends FocusOut to the box, so on Down the number search has run by
    // the time the list has the focus.
    Grid1->setFocus(Qt::TabFocusReason);
    return true;
  }
  if (event->type() == QEvent::FocusOut) {
    // A message box or a menu taking the focus is not the clerk leaving the box.
    const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
    if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) {
      if (watched == Text1) number_search();
      if (watched == Text2 && kind_ == MasterKind::Mix) name_search();
      if (watched == Text3) propose();
    }
  }
  // The event goes on to the box after the search, so the box still does its own focus-out work.
  return QDialog::eventFilter(watched, event);
}

// Selects the shared area and puts it on the current record before grid_color runs. With no
// current record (0) the position is left as it is.
void MasterDialog::repaint_mode() {
  run("grid_color", [&] {
    station_.areas.select(master_area(kind_));
    if (screen_.current() != 0) station_.areas.at(master_area(kind_)).go(screen_.current());
    grid_color(station_, painted_columns(kind_), *this);
  });
}

// Puts the cursor on the screen's current record. If that record isn't listed, the first row is
// taken, and row_changed then makes it the current record; an empty list leaves everything
// unchanged.
void MasterDialog::select_current(int column) {
  int row = model_->row_of(screen_.current());
  if (row < 0 && model_->rowCount() > 0) row = 0;
  if (row < 0) return;
  const QModelIndex index = model_->index(row, column);
  Grid1->setCurrentIndex(index);
  Grid1->scrollTo(index);
}

// Called by the view at each cursor move, also when select_current causes it. The current record
// of the screen follows the cursor from here.
void MasterDialog::row_changed(const QModelIndex& current, const QModelIndex& previous) {
  // The check runs when the cursor really leaves a code cell: from row 3 column 1 to row 3 column
  // 2 or to row 4 column 1, but not from column 2 to column 3.
  if (numbered(kind_) && previous.isValid() && previous.column() == 1 && screen_.editing() &&
      (current.row() != previous.row() || current.column() != 1)) {
    // The record number is kept, not the row: the check is queued, and a reload in between could
    // put another record on that row. Queuing is needed because the check may reload the model,
    // which must not happen while the view is still changing its cursor.
    const std::uint32_t left = model_->recno_at(previous.row());
    QMetaObject::invokeMethod(
        this,
        [this, left] {
          bool emptied = false;
          run("code check", [&] { emptied = screen_.leave_code_cell(left); });
          if (emptied) {
            run("list master", [&] { model_->reload(); });
            select_current(1);
          }
        },
        Qt::QueuedConnection);
  }
  if (!current.isValid()) return;
  const std::uint32_t recno = model_->recno_at(current.row());
  // Skips records that are already current, so moves within a row, and select_current itself,
  // don't set the record again.
  if (recno != 0 && recno != screen_.current()) {
    run("master row", [&] { screen_.set_current(recno); });
  }
  station_.state.grid_cursors.NOW_RECNO = screen_.current();
  // Queued because setting the cursor inside its own change notice would nest the two. The second
  // pass arrives with column 1 and ends there.
  if (!screen_.editing() && current.column() != 1) {
    // In select mode the cursor stays in the code cell.
    const QModelIndex code = model_->index(current.row(), 1);
    QMetaObject::invokeMethod(
        this, [this, code] { Grid1->setCurrentIndex(code); }, Qt::QueuedConnection);
  }
  // The highlight covers the painted columns of the record left and of the one entered, more than
  // the two cells the view repaints by itself.
  Grid1->viewport()->update();
}

// Returns true when the key is used up; false hands it back to the table view. The column is a
// parameter because the call may come from a closed editor or from an empty grid.
bool MasterDialog::grid_key(int code, int column) {
  // A key queued by the delegate can arrive after the form has finished; it is swallowed so that
  // it can't act on a closed screen.
  if (finished_) return true;
  if (code == keys::kEsc) {
    escape();
    return true;
  }
  xbase::Table* t = station_.areas.find(master_area(kind_));
  if (t == nullptr) return false;
  // The key actions work on the shared area's current record, which other code may have moved, so
  // it is first set to the record under the cursor.
  if (screen_.current() != 0) run("master row", [&] { t->go(screen_.current()); });

  if (kind_ == MasterKind::Mix && column != 1) return false;  // only the code cell has keys
  if (material(kind_)) return material_grid_key(code, column);
  if (kind_ != MasterKind::Truck) {
    KeyOutcome o = KeyOutcome::NotHandled;
    run("gkey_chk",
        [&] { o = gkey_chk(station_, code, 0, screen_.spec().gkey_name, column, *this); });
    if (o == KeyOutcome::RowAdded) {
      screen_.note_appended(t->recno());
      select_current(2);
    } else if (o == KeyOutcome::Numbered) {
      // The record is made current before the list is reloaded, so select_current finds it in its
      // new place.
      screen_.set_current(t->recno());
      run("list master", [&] { model_->reload(); });
      select_current(1);
    } else if (o == KeyOutcome::Deleted) {
      // If the table ends at eof after the deletion, 0 is stored and select_current falls back to
      // the first listed row.
      screen_.set_current(t->eof() ? 0 : t->recno());
      select_current(1);
    }
    return o != KeyOutcome::NotHandled;
  }

  switch (truck_key(code, screen_.editing(), column)) {
    case KeyAction::None:
      return false;
    case KeyAction::Choose:
      choose();
      return true;
    case KeyAction::ToggleMode:
      screen_.set_editing(!screen_.editing());
      repaint_mode();
      return true;
    case KeyAction::AddRow:
      // Manage mode comes first, because focus_cell opens the cell editor just when the screen is
      // editing. refresh() lists the new row before the cursor is put on it.
      screen_.set_editing(true);
      repaint_mode();
      run("append truck", [&] { screen_.append_row(); });
      refresh();
      focus_cell(1);
      return true;
    case KeyAction::NumberSearch:
      focus_number_search();
      return true;
    case KeyAction::NameSearch:
      focus_name_search();
      return true;
    case KeyAction::Delete:
      run("delete truck", [&] { screen_.delete_current(); });
      refresh();
      return true;
  }
  return false;
}

// Follows the contract of grid_key. The search keys count as not handled because these forms hide
// their search boxes.
bool MasterDialog::material_grid_key(int code, int column) {
  switch (material_key(kind_, code, screen_.editing(), column)) {
    case KeyAction::None:
    case KeyAction::NumberSearch:
    case KeyAction::NameSearch:
      return false;
    case KeyAction::Choose:
      choose();
      return true;
    case KeyAction::ToggleMode:
      screen_.set_editing(!screen_.editing());
      repaint_mode();
      return true;
    case KeyAction::AddRow:
      // Manage mode and a blank row; the grid is not repainted for the mode.
      screen_.set_editing(true);
      run("append aggregate", [&] { screen_.append_row(); });
      refresh();
      return true;
    case KeyAction::Delete:
      run("delete", [&] { screen_.delete_key(); });
      refresh();
      return true;
  }
  return false;
}

// Returning true keeps the table view from its own double-click handling, which could open the
// cell editor. That holds also when the action failed, since the click was meant for it.
bool MasterDialog::double_click(const QModelIndex& index) {
  if (kind_ != MasterKind::Cement || !index.isValid() || index.column() != 1) return false;
  const std::uint32_t recno = model_->recno_at(index.row());
  if (recno == 0) return false;
  ChoiceResult r;
  if (!run("cement", [&] { r = screen_.double_click(recno); })) return true;
  if (r.outcome == ChoiceOutcome::Written && after_write) after_write();
  if (!screen_.is_open()) finish();
  return true;
}

// Clicks on the grid are taken by MasterView, so this sees those on the form around it. The
// message comes first, then the dashes are removed and the list is read again.
void MasterDialog::mousePressEvent(QMouseEvent* e) {
  if (kind_ == MasterKind::Mix && e->button() == Qt::RightButton) {
    station_.dialogs().ok(QString(), q("KK"), Dialogs::Icon::None);
    run("mix codes", [&] { remove_mix_code_dashes(station_); });
    refresh();
    e->accept();
    return;
  }
  QDialog::mousePressEvent(e);
}

void MasterDialog::right_click(const QModelIndex& index) {
  // On an empty master there is no cell under the mouse: the grid stands for its code cell.
  if (!index.isValid() && model_->rowCount() > 0) return;
  const int c = index.isValid() ? index.column() : 1;
  if (kind_ == MasterKind::Truck) {
    // On the truck form a right click on the code or the name adds a row; other columns do
    // nothing.
    if (c != 1 && c != 2) return;
    run("append truck", [&] { screen_.append_row(); });
    refresh();
    return;
  }
  // The code cell's tooltip promises a new row: the same as Ins.
  if (c == 1 && numbered(kind_)) grid_key(keys::kIns, 1);
}

// Runs when the box loses the focus, so it doesn't set the focus itself. If nothing is found (0),
// the current record stays; a hit is made current after the reload and just before the cursor is
// placed.
void MasterDialog::number_search() {
  std::uint32_t found = 0;
  const std::string typed = Text1->text().toStdString();
  run("number search",
      [&] { found = records::number_search(station_, kind_, typed, screen_.show_deleted()); });
  model_->set_sorted_column(1);
  run("list master", [&] { model_->reload(); });
  if (found != 0) screen_.set_current(found);
  select_current(1);
}

void MasterDialog::name_search() {
  std::uint32_t found = 0;
  // The search text is converted to CP949, the encoding of the table's text. The number box needs
  // no conversion, as its validator admits digits and, on the mix form, a dash.
  const std::string typed = xbase::cp949(Text2->text().toStdString());
  run("name search",
      [&] { found = records::name_search(station_, kind_, typed, screen_.show_deleted()); });
  model_->set_sorted_column(2);
  run("list master", [&] { model_->reload(); });
  if (found != 0) screen_.set_current(found);
  select_current(1);
  Grid1->setFocus();
}

// Runs when the new-code box is left. A proposed code replaces what was typed; an empty one leaves
// the box alone, and a message can come with either.
void MasterDialog::propose() {
  if (kind_ == MasterKind::Truck) return;
  Proposal p;
  const std::string box = Text3->text().toStdString();
  if (!run("code proposal", [&] { p = propose_code(station_, kind_, box); })) return;
  if (!p.code.empty()) Text3->setText(QString::fromStdString(p.code));
  if (!p.message.isEmpty()) {
    station_.dialogs().ok(q(screen_.spec().caption), p.message, Dialogs::Icon::Exclamation);
  }
}

void MasterDialog::add_code() {
  MasterScreen::AddResult r;
  const std::string box = Text3->text().toStdString();
  if (!run("추가", [&] { r = screen_.add(box); })) return;
  // A message ends the attempt: the title, the list and the cursor stay as they were, and the
  // typed code remains in the box.
  if (!r.message.isEmpty()) {
    station_.dialogs().ok(q(screen_.spec().caption), r.message, Dialogs::Icon::Exclamation);
    return;
  }
  Label1->setText(q(screen_.spec().title_manage));
  run("list master", [&] { model_->reload(); });
  if (kind_ == MasterKind::Truck && screen_.sorted_by_name()) model_->set_sorted_column(2);
  repaint_mode();
  // The code is already in the new row, so the cursor goes to the next column. focus_cell takes
  // the record from the shared area, which is why the list must be reloaded before it.
  focus_cell(2);
}

void MasterDialog::header_clicked(int section) {
  if (section != 1 && section != 2) return;
  if (kind_ == MasterKind::Mix) return;  // no header sorts
  // Sorting changes the order of the rows but not the current record, so select_current finds the
  // same record at its new place after the reload.
  run("sort master", [&] { screen_.sort_by_name(section == 2); });
  model_->set_sorted_column(section);
  run("list master", [&] { model_->reload(); });
  select_current(std::max(1, Grid1->currentIndex().column()));
}

// The deletion column is shown exactly while deleted rows are listed. The reload is needed because
// the set of rows changes, and with it the row numbers.
void MasterDialog::toggle_deleted_view() {
  screen_.set_show_deleted(!screen_.show_deleted());
  Grid1->setColumnHidden(0, !screen_.show_deleted());
  run("list master", [&] { model_->reload(); });
  select_current(1);
}

// ------------------------------------------------------------------ keld::records::MasterForm

void MasterDialog::choose() {
  // Taking the focus first makes an open cell editor or a search box finish its work before the
  // choice. The click then runs the same handler as the mouse, so both ways end the form alike.
  Command1->setFocus();
  Command1->click();
}

// Moving the focus here is enough to start a search entry; the search itself runs later, when the
// number box is left.
void MasterDialog::focus_number_search() { Text1->setFocus(Qt::ShortcutFocusReason); }
void MasterDialog::focus_name_search() { Text2->setFocus(Qt::ShortcutFocusReason); }

// The MasterForm side works in CP949 and the widgets in Unicode, so title() and set_title()
// convert in opposite directions.
std::string MasterDialog::title() const { return xbase::cp949(Label1->text().toStdString()); }

void MasterDialog::set_title(const std::string& cp949) {
  Label1->setText(QString::fromStdString(xbase::utf8(cp949)));
}

void MasterDialog::apply_colors(const GridColors& colors) {
  model_->set_colors(colors);
  // Editing follows the colours' editable flag: in manage mode a double click, a click on the
  // selected cell or any typed key opens the editor, in select mode nothing does.
  Grid1->setEditTriggers(colors.editable ? QAbstractItemView::DoubleClicked |
                                               QAbstractItemView::SelectedClicked |
                                               QAbstractItemView::AnyKeyPressed
                                         : QAbstractItemView::NoEditTriggers);
  const Rgb& s = colors.selected_cell;
  Grid1->setStyleSheet(
      QString("QTableView { selection-background-color: rgb(%1,%2,%3); selection-color: black; }")
          .arg(s.r)
          .arg(s.g)
          .arg(s.b));
}

// Reads the shared area's current record, not the grid, so it is right even before the list is
// reloaded. Text comes back with its field padding. Column 1 is the first field; a column out of
// range, a closed area or eof gives an empty string.
std::string MasterDialog::cell_text(int column) const {
  const auto& cols = screen_.spec().columns;
  if (column < 1 || column > int(cols.size())) return {};
  xbase::Table* t = station_.areas.find(master_area(kind_));
  if (t == nullptr || t->eof()) return {};
  return t->text(cols[std::size_t(column - 1)].field);
}

void MasterDialog::set_cell_text(int column, const std::string& cp949) {
  const auto& cols = screen_.spec().columns;
  if (column < 1 || column > int(cols.size())) return;
  xbase::Table* t = station_.areas.find(master_area(kind_));
  if (t == nullptr || t->eof()) return;
  const char* field = cols[std::size_t(column - 1)].field;
  // Trailing blanks don't count as a difference, so "12" against a padded "12   " writes nothing.
  // The row is then read again in any case, if it is listed.
  if (xbase::rtrim(t->text(field)) != xbase::rtrim(cp949)) t->replace(field, cp949);
  const int row = model_->row_of(t->recno());
  if (row >= 0) model_->reread(row, row);
}

// The shared area's record becomes the current one before the cursor is placed; otherwise the
// cursor would return to the previous row after a new record was added.
void MasterDialog::focus_cell(int column) {
  if (xbase::Table* t = station_.areas.find(master_area(kind_)); t && !t->eof()) {
    screen_.set_current(t->recno());
  }
  select_current(column);
  Grid1->setFocus();
  if (screen_.editing()) Grid1->edit(Grid1->currentIndex());
}

void MasterDialog::refresh() {
  xbase::Table* t = station_.areas.find(master_area(kind_));
  // The record to keep is fixed before the reload, and the shared area takes precedence over the
  // screen: after an append or a delete the area's position tells where the work went on. At eof
  // the screen's own record is used.
  const std::uint32_t keep = t && !t->eof() ? t->recno() : screen_.current();
  run("list master", [&] { model_->reload(); });
  if (keep != 0) screen_.set_current(keep);
  select_current(std::max(1, Grid1->currentIndex().column()));
}

// ------------------------------------------------------------------ pickers

MasterPickers::MasterPickers(Station& station, QWidget* parent)
    : station_(station), parent_(parent) {}

// Each non-modal picker has one slot that remembers its open window. The truck picker has none,
// because it runs modally inside open().
QPointer<MasterDialog>* MasterPickers::slot_of(MasterKind kind) {
  switch (kind) {
    case MasterKind::Customer:
      return &customer_;
    case MasterKind::Site:
      return &site_;
    case MasterKind::Mix:
      return &mix_;
    case MasterKind::Aggregate:
      return &aggregate_;
    case MasterKind::Cement:
      return &cement_;
    case MasterKind::Truck:
      break;
  }
  return nullptr;
}

MasterDialog* MasterPickers::open_form(MasterKind kind) const {
  // The cast serves to share slot_of with the non-const callers; nothing is changed through it.
  auto* self = const_cast<MasterPickers*>(this);
  QPointer<MasterDialog>* slot = self->slot_of(kind);
  return slot ? slot->data() : nullptr;
}

// The returned text is meaningful for the truck picker, which waits for the choice. The other
// masters return an empty string at once, and their choice is carried out later by the screen.
std::string MasterPickers::open(PickerKind kind) {
  MasterKind m;
  switch (kind) {
    case PickerKind::Customer:
      m = MasterKind::Customer;
      break;
    case PickerKind::Site:
      m = MasterKind::Site;
      break;
    case PickerKind::Truck:
      m = MasterKind::Truck;
      break;
    case PickerKind::Mix:
      m = MasterKind::Mix;
      break;
    case PickerKind::Aggregate:
      m = MasterKind::Aggregate;
      break;
    case PickerKind::Cement:
      m = MasterKind::Cement;
      break;
    default:
      // Kinds that are no master go to the next picker in line, if one is set; without it the
      // answer is empty, the same as no choice.
      return other_ ? other_->open(kind) : std::string();
  }
  if (m == MasterKind::Truck) {
    // A local object is enough, as exec() returns after the form has closed; the result is read
    // before it is destroyed.
    MasterDialog form(station_, m, forms_, entry_line_, parent_);
    form.after_write = after_write;
    form.start();
    if (!form.screen().is_open()) return {};
    form.exec();
    return form.result_text();
  }
  // The truck kind has returned above, so slot_of can't give a null pointer here.
  QPointer<MasterDialog>& slot = *slot_of(m);
  if (slot) {
    // The caller is disabled while its picker is open; a second request only brings it forward.
    slot->raise();
    slot->activateWindow();
    return {};
  }
  auto* form = new MasterDialog(station_, m, forms_, entry_line_, parent_);
  // The window deletes itself on closing, and the QPointer slot then becomes null, so the next
  // request opens a new one.
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->after_write = after_write;
  form->start();
  if (!form->screen().is_open()) {
    // The form was not shown and is not yet in the slot, so no close event would delete it; it has
    // to be done here.
    delete form;
    return {};
  }
  slot = form;
  form->show();
  // The clerk goes on in the picker at once, by the keyboard.
  form->raise();
  form->activateWindow();
  return {};
}

}  // namespace keld::records
