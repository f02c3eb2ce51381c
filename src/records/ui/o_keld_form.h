#pragma once
// The water-truck register "o_keld" (물차 확인 및 입력): the start-up day's KELD_WATOR in an
// editable grid with deletion marks, the number and name searches, and "차 등록", "추가", "삭제",
// "감추기". The rules are records/water_trucks.h.
#include <QAbstractTableModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace keld {
class Station;
class Pickers;
}  // namespace keld

namespace keld::records {

class WaterModel : public QAbstractTableModel {
 public:
  explicit WaterModel(Station& station, QObject* parent = nullptr);
  void reload();  // the rows in the table's current order, deleted ones included (marked)
  std::uint32_t recno_at(int row) const;
  int row_of(std::uint32_t recno) const;
  void set_current(int row);
  void set_sorted(int column) { sorted_ = column; }

  int rowCount(const QModelIndex& = {}) const override { return int(recnos_.size()); }
  int columnCount(const QModelIndex& = {}) const override { return 5; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  Station& station_;
  std::vector<std::uint32_t> recnos_;
  int current_ = -1;
  int sorted_ = 0;  // 1 code, 2 name
};

class o_keld : public QWidget {
 public:
  // Opens the register, or raises the one already open. `owner` is disabled while it is open.
  static o_keld* open(Station& station, QWidget* owner, Pickers* pickers);
  ~o_keld() override;

  void add_row();
  void delete_row(bool from_button);
  void register_truck();
  void search_number();
  void search_name();
  void sort_by(int column);

  QLineEdit *today = nullptr, *number_box = nullptr, *name_box = nullptr;
  QTableView* Grid1 = nullptr;
  WaterModel* model = nullptr;
  QPushButton *register_button = nullptr, *add_button = nullptr, *delete_button = nullptr,
              *hide_button = nullptr;
  QLabel* notice = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  o_keld(Station& station, QWidget* owner, Pickers* pickers);
  void go_recno(std::uint32_t recno, int column = 1);
  std::uint32_t current_recno() const;

  Station& station_;
  QWidget* owner_;
  Pickers* pickers_;
  QTimer reread_;
};

}  // namespace keld::records
