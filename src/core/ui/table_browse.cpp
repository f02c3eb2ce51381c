/*
 * Shows a work area's records in a grid and writes edits back to them. The model holds a list of
 * record numbers and reads a row's text only when the view asks for it, keeping it in a cache that
 * the timed re-read invalidates. Edits go from the cell through setData to the field, and the row
 * is then read afresh. The window moves the work area to the row under the cursor, finds that row
 * again by record number after a re-listing, and saves its layout as it closes.
 */
#include "core/ui/table_browse.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeySequence>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/station.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld {

namespace {

// Turns one field of the table's current record into cell text, so the caller must position the
// table first. An invalid date shows as blank.
QString show(const xbase::Table& t, int field) {
  const xbase::FieldDef& f = t.fields()[std::size_t(field)];
  switch (f.type) {
    case xbase::FieldType::Date: {
      const xbase::Date d = t.date(field);
      return d.valid() ? QString::fromStdString(d.text()) : QString();
    }
    case xbase::FieldType::Logical:
      // A logical that is not true is shown as F only if something is stored in it; a field
      // holding just blanks stays blank.
      return t.logical(field) ? "T" : (xbase::trim(t.text(field)).empty() ? "" : "F");
    case xbase::FieldType::Numeric:
      return QString::fromStdString(xbase::trim(t.text(field)));
    default:
      return QString::fromStdString(xbase::utf8(xbase::rtrim(t.text(field))));
  }
}
}  // namespace

TableBrowseModel::TableBrowseModel(Station& station, int area, std::vector<BrowseColumn> columns,
                                   QObject* parent)
    : RereadModel(parent), station_(station), area_(area), columns_(std::move(columns)) {
  reload();
}

// Walks the whole table in its current order and keeps just the record numbers. The walk moves the
// work area's own record pointer, so the old position is noted first and restored afterwards,
// unless the table stood at its end.
void TableBrowseModel::reload() {
  beginResetModel();
  recnos_.clear();
  station_.step("browse", [&] {
    xbase::Table& t = station_.areas.at(area_);
    const bool at_row = !t.eof();
    const std::uint32_t keep = t.recno();
    listed_count_ = t.reccount();
    for (t.go_top(); !t.eof(); t.skip()) recnos_.push_back(t.recno());
    if (at_row) t.go(keep);
  });
  // cache_ and cached_ run parallel to recnos_ and must have its length before endResetModel,
  // because the views may ask for cells from then on.
  cache_.assign(recnos_.size(), {});
  cached_.assign(recnos_.size(), false);
  endResetModel();
}

// Takes a finished list in place of the walk in reload(). The record count is still taken here,
// since reread_rows compares against it to decide whether to list again.
void TableBrowseModel::list(std::vector<std::uint32_t> recnos) {
  beginResetModel();
  recnos_ = std::move(recnos);
  station_.step("browse", [&] { listed_count_ = station_.areas.at(area_).reccount(); });
  cache_.assign(recnos_.size(), {});
  cached_.assign(recnos_.size(), false);
  endResetModel();
}

void TableBrowseModel::reread_rows(int first, int last) {
  std::uint32_t count = 0;
  if (!station_.step("browse", [&] { count = station_.areas.at(area_).reccount(); })) return;
  // Listed at 120 records and now 121: the list is out of date and is rebuilt. With an equal count
  // just the visible rows are read again.
  if (count != listed_count_) {
    reload();
    return;
  }
  reread(first, last);
}

void TableBrowseModel::reread(int first, int last) {
  if (recnos_.empty()) return;
  // The range is clamped to the list: -1..20 over ten rows becomes 0..9.
  first = std::max(first, 0);
  last = std::min(last, int(recnos_.size()) - 1);
  if (first > last) return;
  // Nothing is read here; the flags are dropped and cells() reads a row when the view next asks
  // for it.
  for (int r = first; r <= last; ++r) cached_[std::size_t(r)] = false;
  emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

// Gives 0 for a row outside the list, which callers take as no record.
std::uint32_t TableBrowseModel::recno_at(int row) const {
  return row >= 0 && row < int(recnos_.size()) ? recnos_[std::size_t(row)] : 0;
}

int TableBrowseModel::row_of(std::uint32_t recno) const {
  for (std::size_t i = 0; i < recnos_.size(); ++i) {
    if (recnos_[i] == recno) return int(i);
  }
  return -1;
}

// Reads a whole row at its first request and answers from the cache until reread() or a new
// listing clears the flag. The row must be within the list, as it is not checked here.
const QStringList& TableBrowseModel::cells(int row) const {
  const std::size_t r = std::size_t(row);
  if (!cached_[r]) {
    QStringList out;
    try {
      xbase::Table& t = station_.areas.at(area_);
      const bool at_row = !t.eof();
      const std::uint32_t keep = t.recno();
      t.go(recnos_[r]);
      for (const BrowseColumn& c : columns_) {
        // A column without a valid field still adds an empty text, so the positions in the list
        // match the column numbers.
        out << (c.field >= 0 && c.field < t.field_count() ? show(t, c.field) : QString());
      }
      // Painting must not shift the row the rest of the program stands on, so the pointer goes
      // back; the move is skipped when it is already there.
      if (at_row && keep != recnos_[r]) t.go(keep);
    } catch (const std::exception&) {
      // A row that cannot be read now (locked, the area closed) shows blank until the next read.
      out.clear();
      for (std::size_t i = 0; i < columns_.size(); ++i) out << QString();
    }
    cache_[r] = out;
    // Set after a failed read too, so a locked row is not tried again at each repaint but after
    // the next re-read.
    cached_[r] = true;
  }
  return cache_[r];
}

QVariant TableBrowseModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    return cells(index.row()).value(index.column());
  if (role == Qt::TextAlignmentRole) {
    const xbase::Table* t = station_.areas.find(area_);
    const int f = columns_[std::size_t(index.column())].field;
    if (t && f >= 0 && f < t->field_count() &&
        t->fields()[std::size_t(f)].type == xbase::FieldType::Numeric) {
      return int(Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  return {};
}

QVariant TableBrowseModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (o == Qt::Horizontal) return columns_.at(std::size_t(section)).header;
  return section + 1;
}

// Each valid cell is offered for editing; whether its field takes the text is settled in setData.
Qt::ItemFlags TableBrowseModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// Parses the text by the field's type, then goes to the record and replaces the field. written
// turns true only after replace() has returned, so a refused text or an early return ends in a
// beep and false.
bool TableBrowseModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  const int field = columns_[std::size_t(index.column())].field;
  const std::uint32_t recno = recno_at(index.row());
  const QString text = value.toString();
  bool written = false;
  station_.step("browse", [&] {
    xbase::Table& t = station_.areas.at(area_);
    if (field < 0 || field >= t.field_count() || recno == 0) return;
    const xbase::FieldDef& f = t.fields()[std::size_t(field)];
    // Stays empty when the text does not parse, and an empty value means nothing is written.
    std::optional<xbase::Value> v;
    switch (f.type) {
      case xbase::FieldType::Numeric:
        if (auto d = xbase::Decimal::parse(text.trimmed().toStdString())) v = *d;
        break;
      case xbase::FieldType::Date:
        if (auto d = xbase::Date::from_text(text.trimmed().toStdString())) v = *d;
        break;
      case xbase::FieldType::Logical: {
        const QString u = text.trimmed().toUpper();
        // Case does not matter: "y" stores true, "n" false. Blank text also stores false, while
        // "x" leaves the value empty and is refused.
        if (u.isEmpty() || u == "T" || u == "Y")
          v = (u == "T" || u == "Y");
        else if (u == "F" || u == "N")
          v = false;
        break;
      }
      default:
        v = station_.stored_text(text);
    }
    if (!v) return;
    t.go(recno);
    t.replace(f.name, *v);
    written = true;
  });
  if (!written) QApplication::beep();
  // Done after a refusal as well, so that the cell goes back to the stored value.
  reread(index.row(), index.row());
  return written;
}

// ------------------------------------------------------------------ window

std::filesystem::path TableBrowse::layout_file(const Station& station) {
  return station.working_folder() / "layout.ini";
}

TableBrowse::TableBrowse(Station& station, int area, const QString& title,
                         std::vector<BrowseColumn> columns, const QString& layout_key,
                         QWidget* parent)
    : QDialog(parent), station_(station), area_(area), key_(layout_key) {
  setObjectName("TableBrowse");
  setWindowTitle(title);
  setSizeGripEnabled(true);
  view = new QTableView(this);
  view->setObjectName("Browse");
  // The view is the model's parent, so Qt deletes the model along with it.
  model = new TableBrowseModel(station, area, std::move(columns), view);
  view->setModel(model);
  view->setEditTriggers(QAbstractItemView::AllEditTriggers);
  view->verticalHeader()->setDefaultSectionSize(20);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);

  const int digit = view->fontMetrics().horizontalAdvance('0');
  int total = 40;
  for (int c = 0; c < model->columnCount(); ++c) {
    // With digits 7 pixels wide, a 10-character column gets 7 * 10 + 12 = 82 pixels.
    const int w = model->columns()[std::size_t(c)].width_chars * digit + 12;
    view->setColumnWidth(c, w);
    total += w;
  }
  resize(std::min(total, 1000), 420);

  // Restored after the computed widths and size, so a saved layout wins over them; a browse
  // without one keeps the computed values.
  QSettings ini(QString::fromStdString(layout_file(station).string()), QSettings::IniFormat);
  ini.beginGroup("browse_" + key_);
  if (ini.contains("geometry")) restoreGeometry(ini.value("geometry").toByteArray());
  if (ini.contains("columns"))
    view->horizontalHeader()->restoreState(ini.value("columns").toByteArray());
  ini.endGroup();

  // The row the clerk stands on is the work area's current row, as in every browse.
  connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& cur) {
            const std::uint32_t r = model->recno_at(cur.row());
            // An invalid index gives record 0 and leaves current_ alone, so the clerk's row is
            // still known when the list has been reset.
            if (r) current_ = r;
            if (r) station_.step("browse", [&] { station_.areas.at(area_).go(r); });
          });
  auto* add = new QShortcut(QKeySequence("Ctrl+Y"), this);
  connect(add, &QShortcut::activated, this, &TableBrowse::append_row);

  // After a re-listing the cursor goes back to the row the clerk stood on.
  model->after_reread = [this] {
    const int row = model->row_of(current_);
    if (row >= 0 && row != view->currentIndex().row()) {
      // After a reset there is no current index and its column is -1; max() turns that into column
      // 0.
      view->setCurrentIndex(model->index(row, std::max(0, view->currentIndex().column())));
    }
  };
  model->watch(view);
  reread = model->reread_timer();
  // Comes after the connect above, so that selecting the first row also moves the work area to it.
  if (model->rowCount() > 0) view->setCurrentIndex(model->index(0, 0));
}

// The list is rebuilt before the new record is looked up, as it is not in the old one. If nothing
// was appended, added stays 0, no row matches and the cursor is not set.
void TableBrowse::append_row() {
  std::uint32_t added = 0;
  station_.step("browse append", [&] { added = station_.areas.at(area_).append_blank(); });
  model->reload();
  const int row = model->row_of(added);
  if (row >= 0) {
    view->setCurrentIndex(model->index(row, 0));
    view->scrollTo(model->index(row, 0));
  }
}

void TableBrowse::show_menu_bar() {
  // The bar is built on the first call; later calls just show it again.
  if (!menu_bar) {
    menu_bar = new QMenuBar(this);
    menu_bar->setObjectName("MenuBar");
    // The keys stay the window's own (Ctrl+Y, Esc, the cells' editing keys): the menus only
    // name them.
    QMenu* edit = menu_bar->addMenu("편집(&E)");
    edit->setObjectName("MenuEdit");
    connect(edit->addAction("잘라내기(&T)\tCtrl+X"), &QAction::triggered, this,
            &TableBrowse::cut_cell);
    connect(edit->addAction("복사(&C)\tCtrl+C"), &QAction::triggered, this,
            &TableBrowse::copy_cell);
    connect(edit->addAction("붙여넣기(&P)\tCtrl+V"), &QAction::triggered, this,
            &TableBrowse::paste_cell);
    QMenu* table = menu_bar->addMenu("표(&A)");
    table->setObjectName("MenuTable");
    connect(table->addAction("행 추가(&N)\tCtrl+Y"), &QAction::triggered, this,
            &TableBrowse::append_row);
    connect(table->addAction("닫기(&X)\tEsc"), &QAction::triggered, this, &QDialog::reject);
    layout()->setMenuBar(menu_bar);
  }
  menu_bar->show();
}

void TableBrowse::copy_cell() {
  const QModelIndex at = view->currentIndex();
  if (!at.isValid()) return;
  QApplication::clipboard()->setText(model->data(at, Qt::DisplayRole).toString().trimmed());
}

// The clearing goes through setData, so an empty text meets the same checks as one typed in.
void TableBrowse::cut_cell() {
  const QModelIndex at = view->currentIndex();
  if (!at.isValid()) return;
  copy_cell();
  model->setData(at, QString(), Qt::EditRole);
}

void TableBrowse::paste_cell() {
  const QModelIndex at = view->currentIndex();
  if (!at.isValid() || !(model->flags(at) & Qt::ItemIsEditable)) return;
  // One cell takes one line.
  const QString text = QApplication::clipboard()->text().section('\n', 0, 0).trimmed();
  model->setData(at, text, Qt::EditRole);
}

void TableBrowse::save_layout() {
  QSettings ini(QString::fromStdString(layout_file(station_).string()), QSettings::IniFormat);
  ini.beginGroup("browse_" + key_);
  ini.setValue("geometry", saveGeometry());
  ini.setValue("columns", view->horizontalHeader()->saveState());
  ini.endGroup();
  ini.sync();
}

// Accepting, rejecting and closing the dialog all come through here, so the layout is saved in
// each case. The timer is stopped first, so no re-read starts on a closing window.
void TableBrowse::done(int r) {
  reread->stop();
  save_layout();
  QDialog::done(r);
}

}  // namespace keld
