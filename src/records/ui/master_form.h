#pragma once
// The customer form "ger", the site form "hyun" and the truck form "car": one form class in three
// configurations, and the pickers service through which the consoles open them. The rules live in
// records/masters.h and records/picker.h; this file turns keys and clicks into them and draws the
// result.
#include <QAbstractTableModel>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/picker_interface.h"
#include "core/ui/reread_model.h"
#include "records/master_helpers.h"
#include "records/masters.h"
#include "records/picker.h"
#include "xbase/table.h"

namespace keld {
class Station;
}

namespace keld::records {

class MasterDialog;

// Column 0 is the deletion mark, shown only in the screen's deleted view; columns 1.. are the
// master's columns.
class MasterModel : public RereadModel {
 public:
  MasterModel(Station& station, MasterScreen& screen, QObject* parent = nullptr);

  // Re-lists the rows in the master's current order.
  void reload();
  // Re-reads rows first..last as stored now; re-lists when another station added or removed rows.
  void reread(int first, int last);
  std::uint32_t recno_at(int row) const;
  int row_of(std::uint32_t recno) const;  // -1 when not shown
  void set_colors(const GridColors& colors);
  void set_sorted_column(int column);  // 1 code, 2 name, 0 none
  int sorted_column() const { return sorted_; }

  int rowCount(const QModelIndex& = {}) const override { return int(rows_.size()); }
  int columnCount(const QModelIndex& = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Called after a cell of the code column was written.
  std::function<void(std::uint32_t recno)> code_written;

 private:
  // The timer's re-read of the shown rows, through the error dialog.
  void reread_rows(int first, int last) override;

  struct Row {
    std::uint32_t recno = 0;
    bool deleted = false;
    std::vector<std::string> cells;  // CP949, trailing blanks removed
    bool operator==(const Row& o) const {
      return recno == o.recno && deleted == o.deleted && cells == o.cells;
    }
  };
  Row read(std::uint32_t recno);
  xbase::Table& reader();

  Station& station_;
  MasterScreen& screen_;
  xbase::Table reader_;  // the master's file with a record pointer of the grid's own
  std::vector<Row> rows_;
  std::uint32_t listed_count_ = 0;
  GridColors colors_;
  int sorted_ = 1;
};

class MasterDelegate : public QStyledItemDelegate {
 public:
  MasterDelegate(MasterDialog& form, QObject* parent);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* editor, QEvent* event) override;

 private:
  MasterDialog& form_;
};

class MasterView : public QTableView {
 public:
  MasterView(MasterDialog& form, QWidget* parent);
  bool editing() const { return state() == QAbstractItemView::EditingState; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  MasterDialog& form_;
};

// A label that reports double-clicks (the title label's deleted view).
class TitleLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> double_clicked;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class MasterDialog : public QDialog, public keld::records::MasterForm {
 public:
  MasterDialog(Station& station, MasterKind kind, Requesters& forms, EntryLine* entry_line,
               QWidget* parent = nullptr);
  ~MasterDialog() override;

  // Opens the screen on picker_protocol as the caller set it: the target is taken down now.
  void start();
  // The truck form's result: CNO, a blank and NAME; "" after Esc.
  const std::string& result_text() const { return result_; }
  MasterScreen& screen() { return screen_; }
  MasterModel& model() { return *model_; }
  // Runs after a choice was written (the console re-reads its grids).
  std::function<void()> after_write;

  // A key in a grid cell (platform key code); true when handled.
  bool grid_key(int code, int column);
  void right_click(const QModelIndex& index);
  // A double-click on a cell; true when the form took it (the cement form's code cell).
  bool double_click(const QModelIndex& index);
  void row_changed(const QModelIndex& current, const QModelIndex& previous);

  // keld::records::MasterForm, for gkey_chk and grid_color
  void choose() override;
  void focus_number_search() override;
  void focus_name_search() override;
  std::string title() const override;
  void set_title(const std::string& cp949) override;
  void apply_colors(const GridColors& colors) override;
  std::string cell_text(int column) const override;
  void set_cell_text(int column, const std::string& cp949) override;
  void focus_cell(int column) override;
  void refresh() override;

  TitleLabel* Label1;
  MasterView* Grid1;
  QPushButton* Command1;  // choose
  QLabel* Label2;
  QLineEdit* Text1;  // number search
  QLabel* Label3;
  QLineEdit* Text2;  // name search
  QLabel* Label4;
  QLineEdit* Text3;       // new-code box (customer, site)
  QPushButton* Command2;  // "추가"
  QTimer* reread;

 protected:
  void reject() override;  // Esc
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* e) override;  // the mix form's right-click

 private:
  // The constructor's steps, in their order.
  void build_title_and_grid();
  void build_choose_button();
  void build_search_boxes();
  void lay_out();
  void watch_other_stations();
  bool material_grid_key(int code, int column);
  bool run(const char* where, const std::function<void()>& fn);
  void finish();  // the screen closed: the form goes
  void give_focus_back();
  void escape();
  void number_search();
  void name_search();
  void propose();
  void add_code();
  void header_clicked(int section);
  void toggle_deleted_view();
  void select_current(int column = 1);
  void repaint_mode();

  Station& station_;
  MasterKind kind_;
  EntryLine* entry_line_;
  MasterScreen screen_;
  MasterModel* model_;
  std::string result_;
  bool finished_ = false;
  QPointer<QWidget> caller_focus_;
};

// The pickers service of a console: the customer, site, mix, aggregate and cement forms open
// without blocking, the truck form is modal. Another kind goes to `other` when one is handed in.
class MasterPickers : public keld::Pickers {
 public:
  MasterPickers(Station& station, QWidget* parent);

  std::string open(PickerKind kind) override;

  // The forms that request picks register here under their FORM_chk names.
  Requesters& requesters() { return forms_; }
  void set_entry_line(EntryLine* line) { entry_line_ = line; }
  void set_other(keld::Pickers* other) { other_ = other; }
  std::function<void()> after_write;

  // The open non-blocking form of a kind, nullptr when none.
  MasterDialog* open_form(MasterKind kind) const;

 private:
  Station& station_;
  QWidget* parent_;
  Requesters forms_;
  EntryLine* entry_line_ = nullptr;
  keld::Pickers* other_ = nullptr;
  QPointer<MasterDialog>* slot_of(MasterKind kind);
  QPointer<MasterDialog> customer_, site_, mix_, aggregate_, cement_;
};

}  // namespace keld::records
