/*
 * Shows a past day's schedule, tickets and truck statistics in one window and carries the clerk's
 * input to PastDay, which holds the data. LayoutModel keeps no rows: its callbacks read PastDay
 * while a cell is drawn, so after a change there the grids must be told to reset or repaint.
 * Leaving the date box, entering a schedule row, choosing a view or clicking in the statistics
 * panel calls PastDay through run() and then redraws. loading_ keeps cursor moves made by the
 * program from counting as the clerk's, and the schedule grid does not exist until a timer has
 * built it.
 */
#include "reports/ui/past_day_form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>
#include <tuple>

#include "core/station.h"
#include "core/tell_once.h"
#include "reports/layout.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::reports {

namespace {

constexpr Rgb kCurrentSchedule{128, 0, 0};
constexpr Rgb kGrey{128, 128, 128};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kCyan{0, 255, 255};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGold{240, 208, 48};
constexpr Rgb kRowBlue{40, 148, 255};
constexpr GridFrame kFrame{true, false, true};
constexpr int kScheduleRowHeight = 21;
constexpr int kTicketRowHeight = 21;
constexpr int kStatsRowHeight = 25;
// An index into schedule_columns. The combo delegate and the row handler of grid3 both test it, so
// it has to move with that column when the schedule's layout changes.
constexpr int kChoiceColumn = 14;  // "송", the view combo

QColor qcolor(Rgb c) { return QColor(c.r, c.g, c.b); }

// The layouts' sizes were drawn for this face; naming it keeps the grids alike on every station.
QFont grid_font(int points, bool bold = false) {
  // The length is passed along because the face name is taken as a character range, not as a
  // null-terminated string.
  QFont f(QString::fromUtf8(kDefaultFont.data(), int(kDefaultFont.size())), points);
  f.setBold(bold);
  return f;
}
// Row texts are CP949 and cross to Qt through UTF-8 here, and back through cp(). Column headers
// and the combo's items are UTF-8 already and must not pass through this.
QString qs(const std::string& cp949) { return QString::fromStdString(xbase::utf8(cp949)); }
std::string cp(const QString& s) { return xbase::to_cp949(s.toStdString()).text; }

QLineEdit* read_only_box(QWidget* parent, const QString& name, int x, int y, int w) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  // Without focus the box is no stop for Tab and takes no keys, so the clerk moves between the
  // date, the grids and the button.
  e->setFocusPolicy(Qt::NoFocus);
  e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  e->setGeometry(x, y, w, 24);
  return e;
}

QLabel* caption(QWidget* parent, const QString& text, int x, int y, int w) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, 24);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

QString figure(const xbase::Decimal& n, const char* mask) {
  // A mask can pad the figure with blanks; they are trimmed because the box aligns its text to the
  // right itself.
  return QString::fromStdString(xbase::transform(n, mask)).trimmed();
}

}  // namespace

// ------------------------------------------------------------------ model

LayoutModel::LayoutModel(Source source, QObject* parent)
    : QAbstractTableModel(parent), source_(std::move(source)) {}

// A reset, since the number of columns may change. Widths belong to the view, so LayoutView::apply
// has to follow with the same columns.
void LayoutModel::set_layout(ColumnLayout columns) {
  beginResetModel();
  columns_ = std::move(columns);
  endResetModel();
}

// Tells the view that the source's rows have changed, their number included. The view forgets its
// current cell on a reset, so callers that want one must set it again afterwards.
void LayoutModel::reset() {
  beginResetModel();
  endResetModel();
}

void LayoutModel::row_changed(int row) {
  // A row out of range is ignored, so callers may pass the former current row even when there was
  // none or the set has since become shorter.
  if (row < 0 || row >= rowCount() || columns_.empty()) return;
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void LayoutModel::set_marked_column(int column) {
  marked_ = column;
  // The whole header is redrawn, because the caption that loses the mark changes along with the
  // one that gains it. A column of -1 marks nothing.
  if (!columns_.empty()) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int LayoutModel::rowCount(const QModelIndex& parent) const {
  // A flat table: a cell has no children, and a source without a count callback has no rows.
  if (parent.isValid() || !source_.count) return 0;
  return source_.count();
}

QVariant LayoutModel::data(const QModelIndex& index, int role) const {
  // The row is checked against the source's present count, as the view can still hold an index
  // from before the set shrank; past this line the callbacks may index their vectors directly.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const ColumnSpec& c = columns_[std::size_t(index.column())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return qs(source_.text(index.row(), c));
    case Qt::BackgroundRole:
      return qcolor(source_.colours(index.row()).first);
    case Qt::ForegroundRole:
      return qcolor(source_.colours(index.row()).second);
    case Qt::FontRole:
      return grid_font(c.cell_font);
    case Qt::TextAlignmentRole:
      return int((c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  return {};
}

QVariant LayoutModel::headerData(int section, Qt::Orientation o, int role) const {
  // The vertical header is a narrow strip used as the record mark, so it gets an empty text
  // instead of Qt's row numbers.
  if (o == Qt::Vertical) return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
  if (section < 0 || section >= columnCount()) return {};
  const ColumnSpec& c = columns_[std::size_t(section)];
  const bool marked = section == marked_;
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromUtf8(c.header.c_str());
    case Qt::ForegroundRole:
      // The mark goes before the column's own colour, and it also makes the caption bold where
      // bold headers are turned off.
      if (marked) return QColor(Qt::red);
      return bold_headers_ ? qcolor(c.header_colour) : QColor(Qt::black);
    case Qt::BackgroundRole:
      if (marked) return qcolor(kYellow);
      return {};
    case Qt::FontRole:
      return grid_font(c.header_font, bold_headers_ || marked);
    case Qt::TextAlignmentRole:
      return int(Qt::AlignCenter);
  }
  return {};
}

Qt::ItemFlags LayoutModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Two conditions: the model must be set editable and its source must have an edit callback. The
  // statistics panel gives no callback and switches editing off as well.
  if (editable_ && source_.edit) f |= Qt::ItemIsEditable;
  return f;
}

bool LayoutModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || !source_.edit) return false;
  // The text goes to the source as CP949. The signal then makes the view read the cell again, so
  // it shows what the source made of the text, not what was typed.
  source_.edit(index.row(), columns_[std::size_t(index.column())], cp(value.toString()));
  emit dataChanged(index, index);
  return true;
}

// ------------------------------------------------------------------ view

LayoutView::LayoutView(const QString& name, QWidget* parent) : QTableView(parent) {
  setObjectName(name);
  // The current row is shown by the colours the source returns; Qt's own selection would paint
  // over them.
  setSelectionMode(QAbstractItemView::NoSelection);
  // Tab then leaves the grid for the next widget instead of stepping through its cells.
  setTabKeyNavigation(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setMinimumSectionSize(1);  // the narrow code columns keep their width
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The record mark.
  verticalHeader()->setFixedWidth(10);
  // Texts wider than their column are cut, not shortened with dots.
  setTextElideMode(Qt::ElideNone);
  setWordWrap(false);
  // A one-pixel border and a scroll bar of 17, as the grid's width counts them.
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  setStyleSheet(
      "QTableView { gridline-color: rgb(192,192,192); }"
      "QScrollBar:vertical { width: 17px; }");
}

void LayoutView::apply(const ColumnLayout& columns, int row_height) {
  // One pixel more than the layout's width for the grid line: a column of 40 takes 41.
  // GridCar::place_sums counts the same way. Columns must be in the model already, since the width
  // is set on existing sections.
  for (std::size_t i = 0; i < columns.size(); ++i) setColumnWidth(int(i), columns[i].width + 1);
  verticalHeader()->setDefaultSectionSize(row_height);
  horizontalHeader()->setFixedHeight(row_height);
}

void LayoutView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Row colours depend on which row is current, so the old and the new row need repainting, not
  // just the two cells Qt redraws.
  viewport()->update();
  // Also fires for a step sideways within a row; a handler that cares about rows alone has to
  // compare them itself.
  if (on_current && current.isValid() && current != previous) on_current(current);
}

void LayoutView::contextMenuEvent(QContextMenuEvent* e) {
  const bool keyboard = e->reason() == QContextMenuEvent::Keyboard;
  // The menu key has no cell under a pointer, so the current cell stands in. A click beside the
  // rows gives an invalid index, which the handler has to expect.
  const QModelIndex index = keyboard ? currentIndex() : indexAt(e->pos());
  if (on_right_click) on_right_click(index, keyboard);
  e->accept();
}

// ------------------------------------------------------------------ view combo

ChoiceDelegate::ChoiceDelegate(o_keld1& form, QObject* parent)
    : QStyledItemDelegate(parent), form_(form) {}

QWidget* ChoiceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  if (index.column() != kChoiceColumn)
    return QStyledItemDelegate::createEditor(parent, option, index);
  auto* box = new QComboBox(parent);
  box->setObjectName("CBOCLIENT");
  for (const std::string& item : view_choice_items()) box->addItem(QString::fromStdString(item));
  box->view()->setMinimumWidth(100);
  // The delegate filters the combo's events itself. createEditor is const while a filter must not
  // be, hence the cast.
  box->installEventFilter(const_cast<ChoiceDelegate*>(this));
  // activated comes from the clerk's choice and not from setCurrentIndex, and it comes even when
  // the same item is picked again. The item index counts from 0 and the views from 1, so the first
  // item is view 1.
  connect(box, &QComboBox::activated, box, [this](int i) { form_.view_chosen(i + 1); });
  return box;
}

void ChoiceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* box = qobject_cast<QComboBox*>(editor);
  if (!box) return QStyledItemDelegate::setEditorData(editor, index);
  // The row comes from PastDay, not from the index. The two agree because grid3's handler enters
  // the row before it opens the editor.
  const int row = form_.logic().current_row();
  const auto& schedule = form_.logic().schedule();
  const int prt = row >= 0 && row < int(schedule.size()) ? schedule[std::size_t(row)].prt : 0;
  const QSignalBlocker block(box);
  // Values 1 to 3 select items 0 to 2; any other value, or no current row, leaves the combo blank.
  // The signals are blocked so that filling it in is not taken for a change.
  box->setCurrentIndex(prt >= 1 && prt <= 3 ? prt - 1 : -1);
}

void ChoiceDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
  // The choice is stored as it is made (activated); nothing more on closing the editor.
  if (qobject_cast<QComboBox*>(editor)) return;
  QStyledItemDelegate::setModelData(editor, model, index);
}

bool ChoiceDelegate::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QComboBox*>(watched);
  if (box && event->type() == QEvent::ContextMenu) {
    form_.combo_right_click();
    return true;
  }
  if (box && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // Left and Right leave the combo as they leave any other cell.
    if (k->key() == Qt::Key_Left || k->key() == Qt::Key_Right || k->key() == Qt::Key_Escape) {
      if (form_.grid3) {
        // The cell is read before the editor closes. NoHint keeps the view from moving on by
        // itself; Left then steps from column 14 to 13, while Right and Escape leave the current
        // cell where it is.
        const QModelIndex cur = form_.grid3->currentIndex();
        emit closeEditor(box, QAbstractItemDelegate::NoHint);
        if (k->key() == Qt::Key_Left && cur.isValid()) {
          form_.grid3->setCurrentIndex(cur.sibling(cur.row(), cur.column() - 1));
        }
        form_.grid3->setFocus();
      }
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(watched, event);
}

// ------------------------------------------------------------------ statistics panel

GridCar::GridCar(o_keld1& form, QWidget* parent) : QFrame(parent), form_(form) {
  setObjectName("_grid_car1");
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  LayoutModel::Source src;
  // The callbacks ask for the statistics anew at each call, so after PastDay has counted again a
  // reset of the model is enough. They use model and grid, which are assigned further down, before
  // anything is drawn.
  src.count = [this] { return int(form_.logic().statistics().size()); };
  src.text = [this](int row, const ColumnSpec& c) {
    const TruckStat& s = form_.logic().statistics()[std::size_t(row)];
    if (c.field == "CNO") return s.cno;
    if (c.field == "NAME") return s.name;
    const ColumnLayout& cols = model->columns();
    // The column is found by its field, but its position is what statistics_value takes. The order
    // of statistics_columns must therefore match the numbering of the figures, 2 to 15.
    for (std::size_t i = 2; i < cols.size(); ++i) {
      if (cols[i].field == c.field)
        return xbase::trim(xbase::transform(statistics_value(s, int(i)), c.mask));
    }
    return std::string();
  };
  src.colours = [this](int row) {
    const QModelIndex cur = grid->currentIndex();
    return std::pair{cur.isValid() && cur.row() == row ? kGold : kRowBlue, kBlack};
  };
  model = new LayoutModel(std::move(src), this);
  model->set_editable(false);
  // Its captions are plain black; a clicked code or driver caption is marked red and bold.
  model->set_bold_headers(false);
  model->set_layout(statistics_columns());
  grid = new LayoutView("Grid1", this);
  grid->setModel(model);
  grid->apply(model->columns(), kStatsRowHeight);
  grid->setToolTip("헤더를 클릭하면 그 순으로 정렬됩니다.");
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const GridGeometry g = grid_geometry(model->columns(), kFrame, 3);
  // Room for the header and six rows, 7 x 25 + 4 = 179 pixels; further rows are scrolled to.
  grid->setGeometry(3, 3, g.grid_width, 6 * kStatsRowHeight + kStatsRowHeight + 4);
  // A table's mouse events arrive at its viewport, so dragging and double clicks have to be caught
  // there.
  grid->viewport()->installEventFilter(this);
  // Moves are reported without a button held too, which keeps last_point_ close to the pointer
  // before a drag starts.
  grid->viewport()->setMouseTracking(true);
  connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int s) { header_clicked(s); });
  grid->on_current = [this](const QModelIndex& cur) {
    // The row becomes current with the focus on its first column, the panel in front.
    if (cur.column() != 0) {
      // Setting the cell calls this handler again with column 0, and that second call raises the
      // panel.
      grid->setCurrentIndex(cur.sibling(cur.row(), 0));
      return;
    }
    raise();
  };
  grid->on_right_click = [this](const QModelIndex& index, bool) {
    // Just the code column opens a truck's tickets; a right click on a figure or beside the rows
    // does nothing.
    if (!index.isValid() || index.column() != 0) return;
    grid->setCurrentIndex(index.sibling(index.row(), 0));
    form_.one_truck(index.row());
  };

  const int y = grid->geometry().bottom() + 3;
  total_caption = read_only_box(this, "Text1", 3 + 10, y, 0);
  total_caption->setText("합   계");
  total_caption->setAlignment(Qt::AlignCenter);
  // One box for each figure column: figure c is sums[c - 2], named Text2 to Text15. They have no
  // width until place_sums runs.
  for (int c = 2; c < 16; ++c) {
    sums.push_back(read_only_box(this, QString("Text%1").arg(c), 0, y, 0));
  }
  place_sums();
  resize(g.grid_width + 6, y + 24 + 4);
  // Comes last because it needs the model, the grid and all the sum boxes.
  show_statistics();
}

void GridCar::place_sums() {
  const ColumnLayout& cols = model->columns();
  // The boxes follow the grid's columns pixel by pixel. With code and name columns of 50 and 60,
  // the caption starts at 14 and is 112 wide, and the first sum starts at 14 + 51 + 61 = 126.
  int x = 3 + 1 + 10;  // the grid's border and record mark
  const int y = total_caption->y();
  total_caption->setGeometry(x, y, cols[0].width + cols[1].width + 2, 24);
  x += cols[0].width + 1 + cols[1].width + 1;
  for (std::size_t i = 2; i < cols.size(); ++i) {
    sums[i - 2]->setGeometry(x, y, cols[i].width + 1, 24);
    x += cols[i].width + 1;
  }
}

void GridCar::show_statistics() {
  model->reset();
  const TruckStat& t = form_.logic().statistics_sums();
  for (int c = 2; c < 16; ++c) {
    // The sums have masks of their own, apart from the columns' masks, since a sum can need more
    // digits than a single truck's figure.
    sums[std::size_t(c - 2)]->setText(QString::fromStdString(
        xbase::trim(xbase::transform(statistics_value(t, c), statistics_sum_mask(c)))));
  }
  // The reset has dropped the current row, so the first is made current again. That also raises
  // the panel, by way of on_current.
  if (model->rowCount() > 0) grid->setCurrentIndex(model->index(0, 0));
}

void GridCar::header_clicked(int section) {
  if (section != 0 && section != 1) return;
  model->set_marked_column(section);
  if (form_.hooks_.order_trucks) {
    // Sections count from 0 and the hook's orders from 1: the code column gives 1, the name column
    // 2.
    form_.run("_grid_car1 header", [&] { form_.hooks_.order_trucks(section + 1); });
  }
}

bool GridCar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != grid->viewport()) return QFrame::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(event);
      // Screen coordinates, not the panel's own: the panel moves under the pointer during a drag,
      // and its own coordinates would move with it.
      if (m->button() == Qt::LeftButton) last_point_ = m->globalPosition().toPoint();
      raise();
      break;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(event);
      const QPoint p = m->globalPosition().toPoint();
      if (m->buttons() & Qt::LeftButton) {
        // Moved by the step since the last event. Press and move are passed on afterwards, so a
        // click still makes its row current.
        QPoint to = pos() + (p - last_point_);
        // Kept inside the viewer so it can always be taken again.
        if (QWidget* host = parentWidget()) {
          // In a viewer 1024 wide, a panel of 700 can go from 0 to 324. The inner max keeps the
          // upper bound from falling below 0 if the panel is wider than its host, which clamp does
          // not allow.
          to.setX(std::clamp(to.x(), 0, std::max(0, host->width() - width())));
          to.setY(std::clamp(to.y(), 0, std::max(0, host->height() - height())));
        }
        move(to);
      }
      last_point_ = p;
      break;
    }
    case QEvent::MouseButtonDblClick:
      form_.month_load();
      // The double click ends here, so the table does not act on it too.
      return true;
    default:
      break;
  }
  return QFrame::eventFilter(watched, event);
}

// ------------------------------------------------------------------ the form

o_keld1::o_keld1(Station& station, Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      station_(station),
      hooks_(std::move(hooks)) {
  setObjectName("o_keld1");
  setWindowTitle("지난 출하");
  setFixedSize(1024, 715);
  // Created before the widgets, because the grids' callbacks and GridCar's constructor read from
  // it.
  logic_ = std::make_unique<PastDay>(
      station_.paths(), station_.session, station_.dialogs(), station_.today(),
      [this](std::string_view where, const std::function<void()>& fn) {
        return station_.step(where, fn);
      });
  logic_->on_unreadable = [this](const Unreadables& values) {
    name_unreadables(station_, values, QString::fromUtf8("0 으로 셉니다"));
  };

  build_day_and_totals();
  build_schedule_frame();
  build_ticket_grid();
  build_unit_totals();

  _grid_car1 = new GridCar(*this, this);
  _grid_car1->move(std::max(0, width() - _grid_car1->width() - 8), 380);

  Timer1 = new QTimer(this);
  // The schedule grid is built once, 200 ms after the form is first shown, so the window can
  // appear first. Until then grid3 is null, which the code that redraws the schedule checks for.
  Timer1->setSingleShot(true);
  Timer1->setInterval(200);
  connect(Timer1, &QTimer::timeout, this, [this] { build_schedule_grid(); });

  // Start: empty ticket set in the full form, zero totals.
  show_tickets();
  show_totals();
  // The order without the schedule grid; build_schedule_grid puts grid3 between Text1 and Grid1
  // when it exists.
  setTabOrder(Text1, Grid1);
  setTabOrder(Grid1, _grid_car1->grid);
  setTabOrder(_grid_car1->grid, Command1);
}

// The day to read and the schedule's day totals.
void o_keld1::build_day_and_totals() {
  auto* date_caption = new QLabel("읽어올 날자", this);
  date_caption->setGeometry(8, 6, 76, 24);
  Text1 = new QDateEdit(this);
  Text1->setObjectName("Text1");
  Text1->setDisplayFormat("yyyy.MM.dd");
  Text1->setGeometry(86, 6, 110, 24);
  // The box starts on the day before the station's today. Nothing is read for it until the clerk
  // leaves the box.
  const xbase::Date yesterday = station_.today().add_days(-1);
  Text1->setDate(QDate(yesterday.year, yesterday.month, yesterday.day));
  Text1->installEventFilter(this);

  // The day totals of the schedule.
  int x = 220;
  // The first text is the key under which show_totals finds the box, the second the caption beside
  // it; a key changed here must be changed there. Starting at 220, the first box stands at 256 and
  // the next caption at 344.
  for (const auto& [key, text, width] : std::vector<std::tuple<QString, QString, int>>{
           {"예정", "예정", 80}, {"출하", "출하", 80}, {"잔량", "잔량", 80}, {"차", "차", 50}}) {
    caption(this, text, x, 6, 34);
    boxes[key] = read_only_box(this, "box_" + key, x + 36, 6, width);
    x += 36 + width + 8;
  }
}

void o_keld1::build_schedule_frame() {
  Container1 = new QFrame(this);
  Container1->setObjectName("Container1");
  Container1->setFrameShape(QFrame::Box);
  {
    // The frame takes its width from the same columns the grid will get later, so nothing shifts
    // when the timer adds the grid. The columns depend on the company of the station's
    // configuration.
    const GridGeometry g =
        grid_geometry(schedule_columns(station_.state.station_config.company), kFrame, 2);
    Container1->setGeometry(g.container_left, 36, g.container_width, 250);
  }
}

// The day's tickets, over their own frame.
void o_keld1::build_ticket_grid() {
  Container4 = new QFrame(this);
  Container4->setObjectName("Container4");
  Container4->setFrameShape(QFrame::Box);
  Container4->setAutoFillBackground(true);
  LayoutModel::Source tickets;
  tickets.count = [this] { return int(logic_->tickets().size()); };
  tickets.text = [this](int row, const ColumnSpec& c) {
    const SetRow& r = logic_->tickets()[std::size_t(row)];
    // A water-truck row brings its truck and driver; its other cells stay empty.
    if (r.kind == RowKind::Water && c.field != "CNO" && c.field != "NAME") return std::string();
    return cell_text(r, c.field, c.mask);
  };
  tickets.edit = [this](int row, const ColumnSpec& c, const std::string& text) {
    edit_cell(logic_->tickets()[std::size_t(row)], c.field, text);
  };
  tickets.colours = [this](int row) {
    return std::pair{row == logic_->current_ticket() ? kGold : kRowBlue, kBlack};
  };
  ticket_model = new LayoutModel(std::move(tickets), this);
  ticket_model->set_layout(ticket_columns());
  Grid1 = new LayoutView("Grid1", Container4);
  Grid1->setModel(ticket_model);
  Grid1->setToolTip("헤더를 클릭하면 그 순으로 정렬됩니다.");
  Grid1->on_current = [this](const QModelIndex& cur) {
    // show_tickets and the header click move the cursor themselves; without this check that would
    // count as the clerk choosing a ticket.
    if (loading_) return;
    // Read before PastDay changes it, so that the row losing the gold colour is repainted as well
    // as the one gaining it.
    const int old = logic_->current_ticket();
    logic_->set_current_ticket(cur.row());
    ticket_model->row_changed(old);
    ticket_model->row_changed(cur.row());
    Container4->raise();
  };
  connect(Grid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int s) { ticket_header_clicked(s); });
}

// The production by unit, and the hide button.
void o_keld1::build_unit_totals() {
  const int by = 648;
  caption(this, "생산", 4, by, 30);
  int x = 40;
  for (const auto& [key, text, width] :
       std::vector<std::tuple<QString, QString, int>>{{"출하1", "출하1", 80},
                                                      {"차1", "차1", 50},
                                                      {"출하2", "출하2", 80},
                                                      {"차2", "차2", 50},
                                                      {"합계", "합계", 80},
                                                      {"합계차", "합계", 50}}) {
    caption(this, text, x, by, 40);
    boxes[key] = read_only_box(this, "box_" + key, x + 42, by, width);
    x += 42 + width + 6;
  }
  caption(this, "m3", x - 4, by, 24)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  Command1 = new QPushButton("감 추 기", this);
  Command1->setObjectName("Command1");
  Command1->setGeometry(900, by - 4, 110, 32);
  connect(Command1, &QPushButton::clicked, this, [this] { hide_form(); });
}

o_keld1::~o_keld1() = default;

bool o_keld1::run(const char* where, const std::function<void()>& fn) {
  // Handlers call PastDay through here, with a name for the place. They don't look at the result
  // but redraw from PastDay's state, whatever the step came to.
  return guarded(station_, where, fn);
}

void o_keld1::closeEvent(QCloseEvent* e) {
  // A window manager that still offers a close box: closing is "감 추 기", so the console is
  // never left disabled behind a viewer that is gone.
  e->ignore();
  hide_form();
}

void o_keld1::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A form can be shown more than once; the timer is not started again while it runs or after the
  // grid exists.
  if (!grid3 && !Timer1->isActive()) Timer1->start();
}

void o_keld1::build_schedule_grid() {
  if (grid3) return;
  LayoutModel::Source src;
  src.count = [this] { return int(logic_->schedule().size()); };
  src.text = [this](int row, const ColumnSpec& c) {
    return cell_text(logic_->schedule()[std::size_t(row)], c.field, c.mask);
  };
  src.edit = [this](int row, const ColumnSpec& c, const std::string& text) {
    edit_cell(logic_->schedule()[std::size_t(row)], c.field, text);
  };
  src.colours = [this](int row) {
    const ScheduleRow& r = logic_->schedule()[std::size_t(row)];
    const bool public_customer = !r.scode.empty() && r.scode[0] == '2';
    const bool done = r.jan <= xbase::Decimal();
    // The customer code's first character picks the pair of colours and the remaining amount picks
    // from it. A code starting with 2 and 3.5 remaining is yellow, with 0 green; other codes are
    // white and cyan.
    const Rgb text = public_customer ? (done ? kGreen : kYellow) : (done ? kCyan : kWhite);
    return std::pair{row == logic_->current_row() ? kCurrentSchedule : kGrey, text};
  };
  schedule_model = new LayoutModel(std::move(src), this);
  schedule_model->set_layout(schedule_columns(station_.state.station_config.company));
  grid3 = new LayoutView("grid3", Container1);
  grid3->setModel(schedule_model);
  grid3->setItemDelegate(new ChoiceDelegate(*this, grid3));
  grid3->apply(schedule_model->columns(), kScheduleRowHeight);
  const GridGeometry g = grid_geometry(schedule_model->columns(), kFrame, 2);
  grid3->setGeometry(g.grid_left, 3, g.grid_width, Container1->height() - 6);
  grid3->on_current = [this](const QModelIndex& cur) {
    if (loading_) return;
    // The row is entered before the combo opens, because the combo's editor reads the view of
    // PastDay's current row. Opening it here saves the clerk a double click.
    schedule_row_entered(cur.row());
    if (cur.column() == kChoiceColumn) grid3->edit(cur);
  };
  grid3->on_right_click = [this](const QModelIndex&, bool) {
    // The grid's background colour, as the clerk likes it.
    const QColor c = QColorDialog::getColor(grid3->palette().color(QPalette::Base), this);
    if (c.isValid()) {
      QPalette p = grid3->palette();
      p.setColor(QPalette::Base, c);
      grid3->setPalette(p);
    }
    grid3->setFocus();
  };
  setTabOrder(Text1, grid3);
  setTabOrder(grid3, Grid1);
  // A child created after its parent has become visible stays hidden until it is shown.
  grid3->show();
  // The date may have been read before this grid existed, so whatever PastDay holds by now is
  // shown at once.
  show_schedule(true);
}

void o_keld1::show_schedule(bool rebuilt) {
  if (!grid3) return;
  // Without the flag, setting the cell below would enter the row as if the clerk had, and load and
  // redraw its tickets again.
  loading_ = true;
  if (rebuilt) schedule_model->reset();
  const int row = logic_->current_row();
  // With no current row the grid keeps no current cell, and the clerk's first click then enters a
  // row.
  if (row >= 0 && row < schedule_model->rowCount()) {
    grid3->setCurrentIndex(schedule_model->index(row, 0));
    grid3->scrollTo(schedule_model->index(row, 0));
  }
  grid3->viewport()->update();
  loading_ = false;
}

void o_keld1::place_ticket_grid() {
  const GridGeometry g = grid_geometry(ticket_model->columns(), kFrame, 2);
  // The frame shrinks or grows with the columns: the truck list and the single truck have other
  // widths than the full form.
  Container4->setGeometry(g.container_left, 292, g.container_width, 348);
  Grid1->setGeometry(g.grid_left, 3, g.grid_width, Container4->height() - 6);
}

void o_keld1::show_tickets() {
  // Resetting the model and moving to the current ticket would otherwise call on_current, which
  // changes PastDay's ticket and raises the ticket frame over the statistics panel.
  loading_ = true;
  ColumnLayout layout;
  switch (logic_->layout()) {
    case PastDay::Layout::Full:
      layout = ticket_columns();
      break;
    case PastDay::Layout::TruckList:
      layout = truck_list_columns();
      break;
    case PastDay::Layout::OneTruck:
      layout = one_truck_columns();
      break;
  }
  // With the columns unchanged, a reset for the new rows will do; otherwise the new columns go in,
  // which resets the model too.
  const bool same = layout.size() == ticket_model->columns().size();
  if (same) {
    ticket_model->reset();
  } else {
    ticket_model->set_layout(std::move(layout));
  }
  // The red caption says that the tickets are in that order, so it goes as soon as they are not.
  if (!logic_->ordered_by_cono()) ticket_model->set_marked_column(-1);
  // After the model has its columns, since widths are set on existing sections; the frame is then
  // fitted to the same columns.
  Grid1->apply(ticket_model->columns(), kTicketRowHeight);
  place_ticket_grid();
  const int cur = logic_->current_ticket();
  if (cur >= 0 && cur < ticket_model->rowCount()) {
    Grid1->setCurrentIndex(ticket_model->index(cur, 0));
    Grid1->scrollTo(ticket_model->index(cur, 0));
  }
  loading_ = false;
  show_totals();
}

void o_keld1::show_totals() {
  const DayTotals& t = logic_->totals();
  boxes["예정"]->setText(figure(t.planned, "9999.99"));
  boxes["출하"]->setText(figure(t.shipped, "9999.99"));
  boxes["잔량"]->setText(figure(t.remaining, "9999.99"));
  boxes["차"]->setText(figure(t.trucks, "9999"));
  const UnitTotals& u = logic_->units();
  boxes["출하1"]->setText(figure(u.m3_1, "9999.99"));
  boxes["차1"]->setText(QString::number(u.tickets_1));
  boxes["출하2"]->setText(figure(u.m3_2, "9999.99"));
  boxes["차2"]->setText(QString::number(u.tickets_2));
  boxes["합계"]->setText(figure(u.m3(), "9999.99"));
  boxes["합계차"]->setText(QString::number(u.tickets()));
}

void o_keld1::date_left() {
  const QDate d = Text1->date();
  const xbase::Date day{d.year(), d.month(), d.day()};
  // Refused until PastDay says otherwise, so a step that breaks off before giving a result sends
  // the clerk back to the date as well.
  PastDay::DateResult result = PastDay::DateResult::Refused;
  run("o_keld1 date", [&] { result = logic_->choose_date(day); });
  if (result == PastDay::DateResult::Refused) {
    // The refusal's box took the focus; the date is to be typed again, from its year.
    Text1->setFocus(Qt::OtherFocusReason);
    Text1->setSelectedSection(QDateTimeEdit::YearSection);
    return;
  }
  show_schedule(true);
  show_tickets();
  _grid_car1->show_statistics();
  // Brings the panel to the front even when the day has no trucks, where show_statistics sets no
  // row and so does not raise it.
  _grid_car1->raise();
}

void o_keld1::schedule_row_entered(int row) {
  // Taken before enter_row changes it; afterwards both rows are repainted, since the dark red
  // moves from one to the other.
  const int old = logic_->current_row();
  run("grid3 row", [&] { logic_->enter_row(row); });
  schedule_model->row_changed(old);
  schedule_model->row_changed(row);
  show_tickets();
  show_totals();
}

void o_keld1::view_chosen(int choice) {
  run("CBOCLIENT", [&] { logic_->choose_view(choice); });
  // The choice belongs to the schedule row, so its cells are drawn again before the tickets the
  // view selects.
  if (grid3) schedule_model->row_changed(logic_->current_row());
  show_tickets();
}

void o_keld1::combo_right_click() {
  run("CBOCLIENT right", [&] { logic_->row_tickets_only(); });
  show_tickets();
}

void o_keld1::ticket_header_clicked(int section) {
  if (section != 0) return;
  station_.state.grid_cursors.old_colm = 1;
  run("Grid1 header", [&] { logic_->order_by_cono(); });
  // Read after the ordering, as the current ticket may stand at another position now.
  const int cur = logic_->current_ticket();
  // The columns and their widths stay, so the rows and the mark are redrawn here without going
  // through show_tickets. The reset drops the current cell, which is then put back under the flag.
  loading_ = true;
  ticket_model->reset();
  ticket_model->set_marked_column(0);
  if (cur >= 0) Grid1->setCurrentIndex(ticket_model->index(cur, 0));
  loading_ = false;
}

void o_keld1::month_load() {
  run("_grid_car1 month", [&] { logic_->month_load(); });
  show_tickets();
  _grid_car1->show_statistics();
}

void o_keld1::one_truck(int stats_row) {
  const auto& stats = logic_->statistics();
  if (stats_row < 0 || stats_row >= int(stats.size())) return;
  // A copy, not a reference into the statistics: PastDay owns that vector and may count it anew
  // during the call.
  const std::string cno = stats[std::size_t(stats_row)].cno;
  run("_grid_car1 truck", [&] { logic_->one_truck(cno); });
  show_tickets();
}

void o_keld1::hide_form() {
  if (closing_) return;
  // Set before anything else, because the focus leaves the date box on the way out, and without
  // the flag that would read the date once more.
  closing_ = true;
  Timer1->stop();
  // The console comes back with its focus before this window goes, so the window manager hands
  // the activation to it.
  if (hooks_.closed) hooks_.closed();
  hide();
  // Deleted later, not here: this runs inside the form's own key, click and close handlers, which
  // still use the object when it returns.
  deleteLater();
}

bool o_keld1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Text1) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      auto* k = static_cast<QKeyEvent*>(event);
      // A full year or month moves on to the next part by itself; the dot the clerk types after
      // it must not skip another part.
      const bool digit = k->key() >= Qt::Key_0 && k->key() <= Qt::Key_9;
      if (event->type() == QEvent::KeyRelease) {
        // With the cursor in the year, the fourth digit moves the box on to the month: the part at
        // release differs from the part at press. The flag then swallows one dot typed next, which
        // would have skipped the month.
        if (digit && Text1->currentSectionIndex() != section_at_press_) date_advanced_ = true;
        return QWidget::eventFilter(watched, event);
      }
      if (k->key() == Qt::Key_Period && date_advanced_) {
        date_advanced_ = false;
        return true;
      }
      // Any other key press ends the wait for that dot, so a dot typed later works as usual.
      date_advanced_ = false;
      section_at_press_ = Text1->currentSectionIndex();
      if (k->key() == Qt::Key_Escape) {
        hide_form();
        return true;
      }
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Tab) {
        // Enter leaves the box, and so does one Tab: the box's parts are not stops of their own.
        focusNextChild();
        return true;
      }
      if (k->key() == Qt::Key_Backtab) {
        focusPreviousChild();
        return true;
      }
    } else if (event->type() == QEvent::FocusIn) {
      // Digits typed after entering the box (after a refusal too) replace the date from its year;
      // a part left half-typed or with the cursor at its end would take no digit at all.
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
        // Put off until the box has dealt with the focus itself, which would undo a part selected
        // now. With the box as context the call is dropped if the box is deleted first.
        QTimer::singleShot(0, Text1, [box = Text1] {
          if (box->hasFocus()) box->setSelectedSection(QDateTimeEdit::YearSection);
        });
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      // A click selects the part clicked on, so that the digits typed replace it.
      QTimer::singleShot(0, Text1, [box = Text1] {
        if (box->hasFocus()) box->setSelectedSection(box->currentSection());
      });
    } else if (event->type() == QEvent::FocusOut && !closing_) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Another window or a popup taking the focus is not the clerk leaving the box.
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        // Run after the focus change is complete, because reading the date can open a message box.
        // The form may have begun to close in between, so closing_ is checked again.
        QTimer::singleShot(0, this, [this] {
          if (!closing_) date_left();
        });
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

o_keld1* open_past_day(Station& station, QWidget* console, o_keld1::Hooks hooks) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* open = dynamic_cast<o_keld1*>(w); open && open->isVisible()) {
      // One viewer at a time: a visible one is brought forward and returned, and the hooks passed
      // in are not used.
      open->raise();
      open->activateWindow();
      return open;
    }
  }
  // Noted before the new form takes the focus. Both pointers are QPointers, so a widget deleted
  // while the viewer is open is skipped on the way back.
  QPointer<QWidget> back_to = QApplication::focusWidget();
  QPointer<QWidget> host = console;
  // Taken out first because the next statement replaces it; the wrapper calls it at the end, once
  // the console is usable again.
  auto closed = std::move(hooks.closed);
  hooks.closed = [&station, host, back_to, closed] {
    station.state.form_handles.Okeld1_name.clear();
    if (host) {
      // Enabled before the focus is given back, since a disabled widget cannot take it.
      host->setEnabled(true);
      host->window()->activateWindow();
    }
    if (back_to) back_to->setFocus(Qt::OtherFocusReason);
    if (closed) closed();
  };
  // The form has no parent and deletes itself in hide_form, so the caller does not own the
  // returned pointer. The station is held by reference and must outlive the form.
  auto* form = new o_keld1(station, std::move(hooks));
  station.state.form_handles.Okeld1_name = "o_keld1";
  // Disabled after the form has been constructed, so an exception from the constructor does not
  // leave the console locked.
  if (console) console->setEnabled(false);
  form->show();
  form->activateWindow();
  form->Text1->setFocus(Qt::OtherFocusReason);
  return form;
}

}  // namespace keld::reports
