#pragma once
// The rows of a re-read grid over the schedule: the row list, the highlighted row (GRID3_REC)
// and the signalling of changed rows, shared by the grids that show the schedule. A Row has
// `recno`, `deleted`, an equality and `static Row read(const xbase::Table&)`; the grid reads its
// list and picks its handle, this class puts what was read into the view.
#include <QPersistentModelIndex>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/station.h"
#include "core/ui/reread_model.h"
#include "xbase/table.h"

namespace keld {

template <class Row>
class ShownRowsModel : public RereadModel {
 public:
  int rowCount(const QModelIndex& = {}) const override { return int(rows_.size()); }
  int row_of(std::uint32_t recno) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].recno == recno) return int(i);
    }
    return -1;
  }
  // The cell whose editor is open; a re-read leaves it alone.
  void set_editing(const QModelIndex& index) { editing_ = index; }
  // The editor closed: its cell shows what was stored.
  void end_editing() {
    const QModelIndex i = editing_;
    editing_ = QPersistentModelIndex();
    if (i.isValid()) emit dataChanged(i, i);
  }

 protected:
  // last_column: the model's last column (column 0 is the deletion mark).
  ShownRowsModel(Station& station, int last_column, QObject* parent)
      : RereadModel(parent), station_(station), last_column_(last_column) {}

  // Reads the shown rows first..last again from `reader` into `fresh`; false when the list must
  // be built again: a row is gone, or its deletion mark changed while deleted rows are hidden.
  bool reread_shown_rows(xbase::Table& reader, int first, int last, std::vector<Row>& fresh) {
    for (int i = first; i <= last; ++i) {
      reader.go(rows_[std::size_t(i)].recno);
      if (reader.eof()) return false;
      fresh.push_back(Row::read(reader));
      if (fresh.back().deleted != rows_[std::size_t(i)].deleted &&
          !station_.session.show_deleted()) {
        return false;
      }
    }
    return true;
  }

  // Puts the rows re-read from `first` on in place, signalling those that changed and those
  // whose highlight came or went.
  void take_reread(int first, std::vector<Row>& fresh) {
    const std::uint32_t old_highlight = highlighted_;
    highlighted_ = station_.state.grid_cursors.GRID3_REC;
    for (std::size_t k = 0; k < fresh.size(); ++k) {
      const std::size_t i = std::size_t(first) + k;
      const bool highlight = rows_[i].recno == old_highlight || rows_[i].recno == highlighted_;
      if (rows_[i] == fresh[k] && !highlight) continue;
      rows_[i] = std::move(fresh[k]);
      changed_row(int(i));
    }
  }

  // Puts a freshly read list in: the same rows (perhaps with more after them) are signalled
  // where they changed and the new ones inserted; any other list resets the model.
  void take_listed(std::vector<Row>& fresh) {
    const std::uint32_t old_highlight = highlighted_;
    highlighted_ = station_.state.grid_cursors.GRID3_REC;
    const std::size_t common = std::min(rows_.size(), fresh.size());
    bool same_rows = fresh.size() >= rows_.size();
    for (std::size_t i = 0; i < common && same_rows; ++i) {
      same_rows = rows_[i].recno == fresh[i].recno;
    }
    if (!same_rows) {
      beginResetModel();
      rows_ = std::move(fresh);
      endResetModel();
      return;
    }
    for (std::size_t i = 0; i < common; ++i) {
      const bool highlight = rows_[i].recno == old_highlight || rows_[i].recno == highlighted_;
      if (rows_[i] == fresh[i] && !highlight) continue;
      rows_[i] = fresh[i];
      changed_row(int(i));
    }
    if (fresh.size() > common) {
      beginInsertRows({}, int(common), int(fresh.size()) - 1);
      rows_.insert(rows_.end(), fresh.begin() + std::ptrdiff_t(common), fresh.end());
      endInsertRows();
    }
  }

  void changed_row(int row) {
    // A view hands a changed range to the editors in it: leave out the cell being edited, or its
    // editor would lose what the clerk typed.
    const int c = editing_.isValid() && editing_.row() == row ? editing_.column() : -1;
    if (c < 0) {
      emit dataChanged(this->index(row, 0), this->index(row, last_column_));
      return;
    }
    if (c > 0) emit dataChanged(this->index(row, 0), this->index(row, c - 1));
    if (c < last_column_) {
      emit dataChanged(this->index(row, c + 1), this->index(row, last_column_));
    }
  }

  Station& station_;
  std::vector<Row> rows_;
  std::uint32_t listed_count_ = 0;  // the schedule's reccount() when the rows were listed
  // A handle of the model's own, so the schedule's record pointer stays where the console keeps
  // it.
  xbase::Table reader_;
  std::uint32_t highlighted_ = 0;
  QPersistentModelIndex editing_;

 private:
  int last_column_;
};

}  // namespace keld
