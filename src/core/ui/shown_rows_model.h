#pragma once
// The rows of a re-read grid over the schedule: the row list, the highlighted row (GRID3_REC)
// and the signalling of changed rows, shared by the grids that show the schedule. A Row has
// `recno`, `deleted`, an equality and `static Row read(const xbase::Table&)`; the grid reads its
// list and picks its handle, this class puts what was read into the view.
#include <QPersistentModelIndex>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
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
  // Reads the rows the deleted switch lets through and puts them in (take_listed).
  virtual void reload() = 0;
  // The cell whose editor is open; a re-read leaves it alone.
  void set_editing(const QModelIndex& index) { editing_ = index; }
  bool editing() const { return editing_.isValid(); }
  // The editor closed: its cell shows what was stored.
  void end_editing() {
    const QModelIndex i = editing_;
    editing_ = QPersistentModelIndex();
    if (i.isValid()) emit dataChanged(i, i);
  }

 protected:
  // last_column: the model's last column (column 0 is the deletion mark).
  ShownRowsModel(Station& station, int last_column, QObject* parent)
      : RereadModel(parent), station_(station), last_column_(last_column) {
    // Other stations book the rows while the clerk types: the re-read goes on, passing over the
    // typed cell only (changed_row), so the figures beside it are never stale.
    busy = [] { return false; };
  }

  // What one re-read of the shown rows found.
  struct Reread {
    bool read = false;          // it ran to the end (an error was shown otherwise)
    bool other_file = false;    // the schedule is another file (another day) than the rows'
    bool list_changed = false;  // a row added, deleted or recalled elsewhere
    std::vector<Row> fresh;     // the shown rows as they stand now
  };

  // Reads the shown rows first..last again from `file` through the model's own handle. Every
  // shown row is read, even when the list itself changed, so the rows still shown show what
  // other stations booked while the list waits for the typing to end.
  Reread reread_shown_rows(const std::string& file, int first, int last) {
    Reread r;
    if (file != listed_file_) {
      r.other_file = true;
      r.read = true;
      return r;
    }
    if (!reader_.is_open() || reader_.path() != file) {
      reader_ = xbase::Table::open(station_.session, file);
    }
    r.list_changed = reader_.reccount() != listed_count_;
    for (int i = first; i <= last; ++i) {
      const Row& was = rows_[std::size_t(i)];
      reader_.go(was.recno);
      if (reader_.eof()) {
        r.list_changed = true;
        r.fresh.push_back(was);
        continue;
      }
      r.fresh.push_back(Row::read(reader_));
      // A row deleted or recalled elsewhere leaves or joins a list that hides deleted rows.
      if (r.fresh.back().deleted != was.deleted && !station_.session.show_deleted()) {
        r.list_changed = true;
      }
    }
    r.read = true;
    return r;
  }

  // Puts a re-read in: the rows in place, the typed cell left alone. A list that changed is built
  // again at once when no cell is typed, and otherwise once the typing has ended: a new list would
  // take the open editor and what it holds with it. Another day's file is taken at once, since
  // its rows are not the ones the editor was opened on.
  void take_reread(Reread& r, int first) {
    if (!r.read) return;
    if (r.other_file) {
      reload();
      return;
    }
    list_due_ = list_due_ || r.list_changed;
    if (list_due_ && !editing()) {
      reload();
      return;
    }
    take_in_place(first, r.fresh);
  }

  // Puts a list freshly read from `file` (reccount() `count` before it was read) in: the same
  // rows (perhaps with more after them) are signalled where they changed and the new ones
  // inserted; any other list resets the model, but while a cell is typed in a list of the same
  // file it only puts the rows still listed in place and waits for the typing to end.
  void take_listed(std::vector<Row>& fresh, const std::string& file, std::uint32_t count) {
    const std::uint32_t old_highlight = highlighted_;
    highlighted_ = station_.state.grid_cursors.GRID3_REC;
    const std::size_t common = std::min(rows_.size(), fresh.size());
    bool same_rows = fresh.size() >= rows_.size();
    for (std::size_t i = 0; i < common && same_rows; ++i) {
      same_rows = rows_[i].recno == fresh[i].recno;
    }
    if (!same_rows && editing() && file == listed_file_) {
      list_due_ = true;
      for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto it = std::find_if(fresh.begin(), fresh.end(),
                                     [&](const Row& f) { return f.recno == rows_[i].recno; });
        const bool highlight = rows_[i].recno == old_highlight || rows_[i].recno == highlighted_;
        if (it == fresh.end() || (*it == rows_[i] && !highlight)) continue;
        rows_[i] = *it;
        changed_row(int(i));
      }
      return;
    }
    listed_file_ = file;
    listed_count_ = count;
    list_due_ = false;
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

  // Puts the rows re-read from `first` on in place, signalling those that changed and those
  // whose highlight came or went.
  void take_in_place(int first, std::vector<Row>& fresh) {
    const std::uint32_t old_highlight = highlighted_;
    highlighted_ = station_.state.grid_cursors.GRID3_REC;
    for (std::size_t k = 0; k < fresh.size() && std::size_t(first) + k < rows_.size(); ++k) {
      const std::size_t i = std::size_t(first) + k;
      const bool highlight = rows_[i].recno == old_highlight || rows_[i].recno == highlighted_;
      if (rows_[i] == fresh[k] && !highlight) continue;
      rows_[i] = std::move(fresh[k]);
      changed_row(int(i));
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
  // A handle of the model's own, so the schedule's record pointer stays where the console keeps
  // it.
  xbase::Table reader_;
  std::uint32_t highlighted_ = 0;
  QPersistentModelIndex editing_;

 private:
  int last_column_;
  std::string listed_file_;         // the schedule file the rows were listed from
  std::uint32_t listed_count_ = 0;  // its reccount() then: more rows now, the list is due
  bool list_due_ = false;           // the list changed under a typed cell: built once it ends
};

}  // namespace keld
