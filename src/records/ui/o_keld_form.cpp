#include "records/ui/o_keld_form.h"

#include <QCloseEvent>
#include <QColor>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "core/areas.h"
#include "core/console_interface.h"
#include "core/picker_interface.h"
#include "core/station.h"
#include "core/tell_once.h"
#include "core/ui/platform_keys.h"
#include "records/water_trucks.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::records {

namespace {

const QColor kYellow(255, 255, 0);
const QColor kBlue(40, 148, 255);
// Clears itself when the closed form is deleted (WA_DeleteOnClose), so the next open builds a new
// one instead of raising a dead pointer.
QPointer<o_keld> g_open;

// Indexed by grid column. Column 0 is the deletion mark and has no field, hence the empty entry.
const char* const kFields[] = {"", "CNO", "NAME", "WA_NUGE1", "CHECK"};

QString shown(const std::string& cp949) {
  return QString::fromStdString(xbase::utf8(xbase::trim(cp949)));
}

// Every cell opens its editor on any key, so a stray one opens it at any time: an editor left
// with the text it opened with writes nothing (not even over what another station wrote since).
class KeepUnchanged : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    QStyledItemDelegate::setEditorData(editor, index);
    editor->setProperty("keld_opened_with", index.data(Qt::EditRole));
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line &&
        line->text().trimmed() == editor->property("keld_opened_with").toString().trimmed()) {
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }
};

}  // namespace

WaterModel::WaterModel(Station& station, QObject* parent)
    : QAbstractTableModel(parent), station_(station) {}

// Walks the table in its current order, so the index chosen by sort_by decides the row order. The
// walk moves the shared record pointer, which is put back at the end. The reset also drops the
// view's current index, so callers that need a cursor call go_recno afterwards.
void WaterModel::reload() {
  beginResetModel();
  recnos_.clear();
  if (xbase::Table* t = station_.areas.find(area::kWater)) {
    xbase::DeletedGuard all(station_.session, true);
    const std::uint32_t saved = t->recno();
    for (t->go_top(); !t->eof(); t->skip()) recnos_.push_back(t->recno());
    t->go(saved);
  }
  endResetModel();
}

// Returns 0 for a row outside the list, including the -1 of an invalid index. Record numbers start
// at 1, so callers can test for 0 as "no row".
std::uint32_t WaterModel::recno_at(int row) const {
  return row >= 0 && row < int(recnos_.size()) ? recnos_[std::size_t(row)] : 0;
}

int WaterModel::row_of(std::uint32_t recno) const {
  auto it = std::find(recnos_.begin(), recnos_.end(), recno);
  return it == recnos_.end() ? -1 : int(it - recnos_.begin());
}

// Repaints the whole grid, because the row that loses the yellow changes as well as the one that
// gains it.
void WaterModel::set_current(int row) {
  current_ = row;
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 4));
}

QVariant WaterModel::data(const QModelIndex& index, int role) const {
  xbase::Table* t = station_.areas.find(area::kWater);
  if (!t || !index.isValid()) return {};
  const std::uint32_t r = recno_at(index.row());
  if (role == Qt::BackgroundRole) {
    if (index.row() == current_) return kYellow;
    if (sorted_ && index.column() == sorted_) return kYellow;
    return index.column() == 1 || index.column() == 2 ? QColor(Qt::white) : kBlue;
  }
  if (role == Qt::ToolTipRole) {
    return index.column() == 1 ? QString("추가 하려면 오른쪽 마우스를 클릭하세요")
                               : QString("헤더를 클릭하면 그 순으로 정렬됩니다.");
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole) return {};
  const std::uint32_t saved = t->recno();
  t->go(r);
  QVariant v;
  if (index.column() == 0) {
    if (role == Qt::CheckStateRole) v = t->deleted() ? Qt::Checked : Qt::Unchecked;
  } else if (role != Qt::CheckStateRole) {
    if (index.column() == 3) {
      const xbase::Decimal trips = t->num("WA_NUGE1");
      if (trips.is_overflow()) {
        // Never shown as a figure: the cell stays empty and the value is named once.
        v = QString();
        name_unreadable(station_, t->path(), t->recno(), "WA_NUGE1", QString());
      } else {
        v = QString::number(trips.to_int());
      }
    } else {
      v = shown(t->text(kFields[index.column()]));
    }
  }
  t->go(saved);
  return v;
}

QVariant WaterModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal) return {};
  static const char* headers[] = {"", "코드", "운전자", "회전수", "구분"};
  if (role == Qt::DisplayRole) return QString::fromUtf8(headers[section]);
  if (role == Qt::ForegroundRole && (section == 1 || section == 2)) {
    return sorted_ == section ? QColor(Qt::red) : QColor(Qt::black);
  }
  return {};
}

Qt::ItemFlags WaterModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Without the selectable and editable flags, a click here toggles the mark and opens no text
  // editor.
  if (index.column() == 0) return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool WaterModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  xbase::Table* t = station_.areas.find(area::kWater);
  if (!t || !index.isValid()) return false;
  const std::uint32_t r = recno_at(index.row());
  bool ok = false;
  if (index.column() == 0 && role == Qt::CheckStateRole) {
    ok = guarded(station_, "o_keld mark", [&] {
      t->go(r);
      if (value.toInt() == Qt::Checked) {
        t->delete_();
      } else {
        t->recall();
      }
    });
  } else if (index.column() > 0 && role == Qt::EditRole) {
    const char* field = kFields[index.column()];
    const std::string typed = station_.stored_text(value.toString());
    bool number = true;
    const long long n = index.column() == 3 ? value.toString().trimmed().toLongLong(&number) : 0;
    const bool bad_trips = index.column() == 3 && (!number || !valid_trips(n));
    // Judged on the row as it stands under its lock, and written before the lock goes; the
    // refusals are said once the lock is gone.
    WaterEdit edit = WaterEdit::Unchanged;
    if (!guarded(station_, "o_keld cell", [&] {
          const xbase::Lock row_lock = t->lock_record(r);
          t->go(r);
          edit = judge_water_edit(*t, field, typed);
          if (edit != WaterEdit::Write || bad_trips) return;
          t->replace(field, typed);
          ok = true;
        })) {
      return false;
    }
    if (edit == WaterEdit::EmptiedCode) {
      station_.dialogs().ok("물차", QString::fromUtf8(kEmptiedCode), Dialogs::Icon::Exclamation);
    } else if (edit == WaterEdit::Write && bad_trips) {
      station_.dialogs().ok("물차", "회전수는 0 ~ 9999 입니다.", Dialogs::Icon::Exclamation);
    }
  }
  if (ok) emit dataChanged(this->index(index.row(), 0), this->index(index.row(), 4));
  return ok;
}

o_keld* o_keld::open(Station& station, QWidget* owner, Pickers* pickers) {
  if (g_open) {
    g_open->raise();
    g_open->activateWindow();
    return g_open;
  }
  auto* f = new o_keld(station, owner, pickers);
  g_open = f;
  f->show();
  f->activateWindow();
  // Opened from a right-click, the console takes the activation back as the click ends: the
  // register comes to the front once more after it.
  QTimer::singleShot(0, f, [f] {
    f->raise();
    f->activateWindow();
  });
  return f;
}

o_keld::o_keld(Station& station, QWidget* owner, Pickers* pickers)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      station_(station),
      owner_(owner),
      pickers_(pickers) {
  setObjectName("o_keld");
  setWindowTitle("물차 확인 및 입력");
  setAttribute(Qt::WA_DeleteOnClose);
  resize(460, 480);
  if (owner_) owner_->setEnabled(false);
  water_table(station_);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("오늘은", this));
  today = new QLineEdit(QDate::currentDate().toString("yyyy.MM.dd"), this);
  today->setObjectName("Text1");
  today->setReadOnly(true);
  today->setFocusPolicy(Qt::NoFocus);
  top->addWidget(today);
  top->addStretch();
  layout->addLayout(top);
  layout->addWidget(new QLabel("차량별 물차", this));

  model = new WaterModel(station_, this);
  model->reload();
  Grid1 = new QTableView(this);
  Grid1->setObjectName("Grid1");
  Grid1->setModel(model);
  Grid1->setToolTip("헤더를 클릭하면 그 순으로 정렬됩니다.");
  Grid1->setColumnWidth(0, 24);
  Grid1->setColumnWidth(1, 60);
  Grid1->setColumnWidth(2, 110);
  Grid1->setColumnWidth(3, 60);
  Grid1->setColumnWidth(4, 90);
  Grid1->verticalHeader()->setDefaultSectionSize(20);
  Grid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
  Grid1->setItemDelegate(new KeepUnchanged(Grid1));
  // Tab leaves the grid for the searches and buttons.
  Grid1->setTabKeyNavigation(false);
  Grid1->installEventFilter(this);
  Grid1->viewport()->installEventFilter(this);
  layout->addWidget(Grid1, 1);
  connect(Grid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
    if (s == 1 || s == 2) sort_by(s);
  });
  connect(Grid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& now, const QModelIndex&) {
            if (now.isValid()) model->set_current(now.row());
          });

  auto* search = new QGridLayout;
  search->addWidget(new QLabel("찾는번호", this), 0, 0);
  number_box = new QLineEdit(this);
  number_box->setObjectName("Text2");
  number_box->setMaxLength(4);
  number_box->setValidator(new QIntValidator(0, 9999, number_box));
  number_box->setToolTip("찾는번호의 일부 또는 전부를 입력 하고 엔터를 치십시오!!!");
  number_box->installEventFilter(this);
  search->addWidget(number_box, 0, 1);
  search->addWidget(new QLabel("찾는이름", this), 0, 2);
  name_box = new QLineEdit(this);
  name_box->setObjectName("Text3");
  name_box->installEventFilter(this);
  search->addWidget(name_box, 0, 3);
  layout->addLayout(search);

  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  register_button = button("Command1", "차 등록");
  add_button = button("Command2", "추가");
  delete_button = button("Command3", "삭제");
  hide_button = button("Command4", "감추기");
  layout->addLayout(buttons);
  connect(register_button, &QPushButton::clicked, this, [this] { register_truck(); });
  connect(add_button, &QPushButton::clicked, this, [this] { add_row(); });
  connect(delete_button, &QPushButton::clicked, this, [this] { delete_row(true); });
  connect(hide_button, &QPushButton::clicked, this, [this] { close(); });

  notice = new QLabel("이미 존재함니다.", this);
  notice->setObjectName("notice");
  notice->setStyleSheet("QLabel { background: yellow; color: red; font-weight: bold; }");
  notice->hide();
  layout->addWidget(notice);

  // Another station's rows appear; only what is shown is re-read.
  connect(&reread_, &QTimer::timeout, this, [this] { Grid1->viewport()->update(); });
  reread_.start(2000);
  if (model->rowCount() > 0) go_recno(model->recno_at(0));
  Grid1->setFocus();
}

o_keld::~o_keld() = default;

// The owner is enabled before it is activated, since a disabled window cannot take the focus.
void o_keld::closeEvent(QCloseEvent* e) {
  if (owner_) {
    owner_->setEnabled(true);
    owner_->activateWindow();
    // Back to the console's schedule grid, or to the form that opened this one.
    if (auto* console = dynamic_cast<ConsoleInterface*>(owner_)) {
      console->focus_after_issue(1);
    } else {
      owner_->setFocus();
    }
  }
  e->accept();
}

// Gives 0 when the grid has no current cell, since the invalid index has row -1.
std::uint32_t o_keld::current_recno() const { return model->recno_at(Grid1->currentIndex().row()); }

// Moves the grid cursor, the yellow row and the table's record pointer together. A record that is
// not listed changes none of them. set_current is called directly because the selection signal
// does not fire when the index is already current.
void o_keld::go_recno(std::uint32_t recno, int column) {
  const int row = model->row_of(recno);
  if (row < 0) return;
  Grid1->setCurrentIndex(model->index(row, column));
  Grid1->scrollTo(model->index(row, column));
  model->set_current(row);
  if (xbase::Table* t = station_.areas.find(area::kWater)) t->go(recno);
}

void o_keld::add_row() {
  std::uint32_t r = 0;
  guarded(station_, "o_keld add", [&] { r = add_water_row(station_); });
  model->reload();
  // Always the new row: after a search the grid's last row is an existing truck's, and a code
  // typed there would rewrite that truck's trips.
  if (r) go_recno(r, 1);
  Grid1->setFocus();
}

// Deletes by marking the record, the same mark the check box in column 0 sets and can recall. The
// button's question names the truck and driver; the Del key asks the short one.
void o_keld::delete_row(bool from_button) {
  xbase::Table* t = station_.areas.find(area::kWater);
  const std::uint32_t r = current_recno();
  if (!t || r == 0) return;
  t->go(r);
  QString q = "자료를 지움니까?";
  if (from_button) {
    q = "차번호:" + shown(t->text("CNO")) + " 운전자:" + shown(t->text("NAME")) +
        "\n\n자료를 정말로 지움니까?";
  }
  if (!station_.dialogs().yes_no("삭제", q, Dialogs::Icon::Stop)) {
    Grid1->setFocus();
    return;
  }
  guarded(station_, "o_keld delete", [&] {
    // The question dialog ran in between, so the pointer is placed on r again right before the
    // mark.
    t->go(r);
    t->delete_();
  });
  model->reload();
  go_recno(r);
  Grid1->setFocus();
}

// Lets the clerk pick a truck, asks for confirmation and adds it to the water trucks. The request
// fields are filled before open, because the truck form starts from picker_protocol. The form is
// modal, so its result, the number, a blank and the name, is ready for split_truck on return.
void o_keld::register_truck() {
  std::string result;
  if (pickers_) {
    AppState& s = station_.state;
    s.picker_protocol.HEAD = 10;
    s.picker_protocol.FORM_chk = "o_keld";
    s.picker_protocol.LOOK_CODE.clear();
    guarded(station_, "o_keld car", [&] { result = pickers_->open(PickerKind::Truck); });
  }
  const auto [code, driver] = split_truck(result);
  const QString q = "차번호:" + shown(code) + " 운전자:" + shown(driver) + "\n\n등록 하시겠슴니까?";
  if (!station_.dialogs().yes_no("차량등록", q, Dialogs::Icon::Question)) {
    activateWindow();
    Grid1->setFocus();
    return;
  }
  std::uint32_t r = 0;
  guarded(station_, "o_keld register", [&] { r = register_water_truck(station_, code, driver); });
  activateWindow();
  // r stays 0 when no row was registered. The notice then shows for 1000 ms; being the timer's
  // context object, it cancels the callback if the form is destroyed first.
  if (r == 0) {
    notice->show();
    QTimer::singleShot(1000, notice, [n = notice] { n->hide(); });
    Grid1->setFocus();
    return;
  }
  model->reload();
  go_recno(r);
  Grid1->setFocus();
}

void o_keld::search_number() {
  std::uint32_t r = 0;
  guarded(station_, "o_keld number",
          [&] { r = find_water_number(station_, number_box->text().toStdString()); });
  number_box->setModified(false);
  sort_by(1);
  if (r) go_recno(r);
  Grid1->setFocus();
}

// Works like search_number but in name order. The typed text goes through stored_text first, so it
// is compared in the form the table stores.
void o_keld::search_name() {
  std::uint32_t r = 0;
  guarded(station_, "o_keld name",
          [&] { r = find_water_name(station_, station_.stored_text(name_box->text())); });
  sort_by(2);
  if (r) go_recno(r);
  Grid1->setFocus();
}

void o_keld::sort_by(int column) {
  // Taken before the reload, which clears the current index; afterwards the old row could no
  // longer be found.
  const std::uint32_t r = current_recno();
  guarded(station_, "o_keld order",
          [&] { water_table(station_).set_order(column == 1 ? "T_CODE" : "T_NAME"); });
  model->set_sorted(column);
  model->reload();
  Grid1->horizontalHeader()->viewport()->update();
  // A column below 1, such as the -1 of a cleared index, becomes 1, so the cursor lands on the
  // code column and not on the mark.
  if (r) go_recno(r, Grid1->currentIndex().column() < 1 ? 1 : Grid1->currentIndex().column());
}

bool o_keld::eventFilter(QObject* watched, QEvent* event) {
  if (watched == number_box && event->type() == QEvent::FocusOut) {
    // Only a number typed since the last search searches: Tab through the box on the way to the
    // buttons must not pull the focus back into the grid.
    if (!number_box->text().isEmpty() && number_box->isModified()) search_number();
  }
  if (watched == Grid1->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(event);
    const QModelIndex i = Grid1->indexAt(m->position().toPoint());
    if (m->button() == Qt::RightButton && i.isValid() && i.column() == 1) {
      add_row();
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (watched == name_box && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
      search_name();
      return true;
    }
    if (watched == number_box && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
      Grid1->setFocus();  // leaving the box searches
      return true;
    }
    if (watched == Grid1 && Grid1->currentIndex().column() == 1) {
      switch (platform_key_code(k->key())) {
        case 22:  // Ins
          add_row();
          return true;
        case 7:  // Del
          delete_row(false);
          return true;
        case -2:  // F3
          number_box->setFocus();
          return true;
        case -3:  // F4
          name_box->setFocus();
          return true;
        default:
          break;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace keld::records
