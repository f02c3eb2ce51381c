#pragma once
// The ticket management form "sujung" (송장관리): the working copy IM_SONG in a grid of 22 columns
// with twelve header sorts, and the dispatcher del_input behind its keys and buttons. The rules
// are records/ticket_actions.h; this file turns keys, clicks and double-clicks into them.
#include <QAbstractTableModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

#include "records/picker.h"
#include "records/ticket_actions.h"

namespace keld {
class Station;
class Pickers;
}  // namespace keld

namespace keld::records {

// One grid column of the working copy.
struct SujungColumn {
  const char* header;  // UTF-8
  const char* field;
  const char* mask;   // display mask ("" none)
  const char* order;  // the sort's name, "" for a column without one
};
const std::vector<SujungColumn>& sujung_columns();

// The working copy's rows in one of the twelve orders (by the column's index, 0 = CONO), as
// record numbers; ties keep record order.
std::vector<std::uint32_t> sujung_order(xbase::Table& copy, int column);

class SujungModel : public QAbstractTableModel {
 public:
  SujungModel(Station& station, QObject* parent = nullptr);
  void reload();  // re-reads the whole copy, in the current order
  void sort_by(int column);
  int sort_column() const { return sort_column_; }
  std::uint32_t recno_at(int row) const;
  int row_of(std::uint32_t recno) const;
  void set_current(int row);

  int rowCount(const QModelIndex& = {}) const override { return int(recnos_.size()); }
  int columnCount(const QModelIndex& = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  Station& station_;
  std::vector<std::uint32_t> recnos_;
  std::vector<std::vector<QString>> cells_;
  int sort_column_ = 0;
  int current_ = -1;
};

struct SujungHooks {
  // The return-load dialog on the working copy's current row (after this form has closed).
  std::function<void()> open_return_dialog;
  // The ticket editor in correction mode; it disables and re-enables this form.
  std::function<void(QWidget* sujung)> open_editor;
  // The water-truck register, owned by this form while open.
  std::function<void(QWidget* sujung)> open_register;
  // The active mix-design set for the re-issue's design extract.
  std::function<std::optional<int>()> active_set;
};

class sujung : public QWidget, public PickRequester {
 public:
  // Opens over the console `console` (disabled while this form is open).
  sujung(Station& station, QWidget* console, Pickers* pickers, Requesters* requesters,
         SujungHooks hooks);
  ~sujung() override;

  void del_input(int key);
  // The close button and Esc: modes cleared, the console on the current ticket's order, recount.
  void close_form();

  // PickRequester
  void set_enabled(bool enabled) override { setEnabled(enabled); }

  QTableView* Grid1 = nullptr;
  SujungModel* model = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* close_button = nullptr;
  std::vector<QPushButton*> buttons;  // F2, F3, F4, F5, Del, Ins, F6

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* e) override;
  // Enabled again after the editor or the register: the copy is shown as they left it.
  void changeEvent(QEvent* e) override;

 private:
  // The constructor's steps.
  void build_grid(QVBoxLayout* layout);
  void build_buttons(QVBoxLayout* layout);
  void follow_current(const QModelIndex& now);
  void header_clicked(int section);
  void double_clicked(const QModelIndex& index);
  void row_copy();
  void width_dump();
  void go_recno(std::uint32_t recno);
  void leave(bool with_close_steps);

  Station& station_;
  QWidget* console_;
  Pickers* pickers_;
  Requesters* requesters_;
  SujungHooks hooks_;
  TicketActions actions_;
  int selected_area_ = 0;
  bool closing_ = false;
  std::uint32_t current_recno_ = 0;  // the grid's current ticket (NOW_RECNO is shared)
};

}  // namespace keld::records
