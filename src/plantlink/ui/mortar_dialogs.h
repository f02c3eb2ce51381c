#pragma once
// The mortar dialog "mol" ("몰탈추가  생산 입력") and the return-load dialog "hoy" ("회차 생산"):
// small windows over plantlink/mortar_ops.h, opened without blocking from the console's 회차 and
// 몰탈추가 buttons (F3, F4) while a queue grid's code cell is open. Confirmed, each hands the focus
// back to that code cell, where the schedule number is typed.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "plantlink/mortar_ops.h"
#include "records/picker.h"

namespace keld {
class Station;
class Pickers;
}  // namespace keld

namespace keld::plantlink {

class MolDialog : public QDialog, public records::PickRequester {
 public:
  // `code_entry` opens the code cell of a unit's queue grid and gives it the focus.
  MolDialog(Station& station, Pickers* pickers, records::Requesters& forms,
            std::function<void(int unit)> code_entry, QWidget* parent);
  ~MolDialog() override;

  // The mix picker's choice (MOLTAL1 1): Text3 the grade text, Text5 the code, Text2 the
  // ratio.
  void set_enabled(bool enabled) override { setEnabled(enabled); }
  bool takes_boxes() const override { return true; }
  void set_box(int text_box, const std::string& cp949) override;

  QLineEdit *Text1, *Text2, *Text3, *Text4, *Text5;
  QPushButton* Command1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* e) override;
  // No close box, and Esc does not close it either: only the button and the ratio 0 do.
  void reject() override {
    if (closing_) QDialog::reject();
  }

 private:
  void ratio_left();
  void ratio_double_click();
  void open_picker();
  void confirm();
  void back_to_code_cell();

  Station& station_;
  Pickers* pickers_;
  records::Requesters& forms_;
  std::function<void(int unit)> code_entry_;
  MortarOps ops_;
  bool closing_ = false;
};

class HoyDialog : public QDialog {
 public:
  HoyDialog(Station& station, std::function<void(int unit)> code_entry, QWidget* parent);

  QLineEdit* Text4;
  QPushButton* Command1;

 private:
  void confirm();

  Station& station_;
  std::function<void(int unit)> code_entry_;
  MortarOps ops_;
};

// The console's 몰탈추가 and 회 차: the dialog under the handle mol_name, without blocking.
void open_mol(Station& station, Pickers* pickers, records::Requesters& forms,
              std::function<void(int unit)> code_entry, QWidget* parent);
void open_hoy(Station& station, std::function<void(int unit)> code_entry, QWidget* parent);

}  // namespace keld::plantlink
