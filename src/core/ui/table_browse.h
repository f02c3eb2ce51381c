#pragma once
// The table browse window: any work area's rows in an editable grid, each cell written to its row
// as the clerk leaves it. The window's place, size and column widths are remembered per browse
// (layout.ini in the working folder), so it reopens as it was left. Rows other stations change
// appear within two seconds.
#include <QDialog>
#include <QMenuBar>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/ui/reread_model.h"

namespace keld {

class Station;

struct BrowseColumn {
  int field = -1;  // field index in the table
  QString header;
  int width_chars = 8;  // display width in characters
};

// The rows the station's deleted switch lets through, in the table's current order.
class TableBrowseModel : public RereadModel {
 public:
  TableBrowseModel(Station& station, int area, std::vector<BrowseColumn> columns,
                   QObject* parent = nullptr);

  // Lists the rows again (after an append, or when another station added rows).
  void reload();
  // Lists the given rows: a listing of the table as it is now, made elsewhere (on a worker) so
  // the window need not read every row.
  void list(std::vector<std::uint32_t> recnos);
  // Drops what was read of rows first..last and has the view read them again.
  void reread(int first, int last);
  std::uint32_t recno_at(int row) const;
  int row_of(std::uint32_t recno) const;  // -1 when not listed
  const std::vector<BrowseColumn>& columns() const { return columns_; }
  std::uint32_t listed_count() const { return listed_count_; }

  int rowCount(const QModelIndex& = {}) const override { return int(recnos_.size()); }
  int columnCount(const QModelIndex& = {}) const override { return int(columns_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Writes the typed text into the row's field; a text the field cannot take (a number field
  // given letters, a date not in yyyy.mm.dd) is refused and the cell shows the stored value.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  const QStringList& cells(int row) const;
  // The shown rows read again; the rows listed again when another station added some.
  void reread_rows(int first, int last) override;

  Station& station_;
  int area_;
  std::vector<BrowseColumn> columns_;
  std::vector<std::uint32_t> recnos_;
  std::uint32_t listed_count_ = 0;  // reccount() when the rows were listed
  mutable std::vector<QStringList> cache_;
  mutable std::vector<bool> cached_;
};

class TableBrowse : public QDialog {
 public:
  // layout_key names the browse in layout.ini ("mdesign", "etc"...).
  TableBrowse(Station& station, int area, const QString& title, std::vector<BrowseColumn> columns,
              const QString& layout_key, QWidget* parent = nullptr);

  static std::filesystem::path layout_file(const Station& station);

  // Ctrl+Y: a blank row appended and made current.
  void append_row();

  // The plant's menu bar over the rows while the browse is open: 편집 (cut, copy and paste of the
  // current cell) and 표 (a new row, close). It goes with the window.
  void show_menu_bar();
  QMenuBar* menu_bar = nullptr;
  // The current cell through the clipboard; a text the field cannot take is refused as typed.
  void copy_cell();
  void cut_cell();
  void paste_cell();

  QTableView* view;
  TableBrowseModel* model;
  QTimer* reread;  // the model's

 protected:
  void done(int r) override;

 private:
  void save_layout();

  Station& station_;
  int area_;
  QString key_;
  std::uint32_t current_ = 0;  // the row the clerk stands on, kept across a re-listing
};

}  // namespace keld
