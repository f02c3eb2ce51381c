/*
 * Shows a modal window that turns one key press into one character and passes it to the serial
 * link. run_bp_test keeps a Hold on the link while the window is open and calls bp_test after the
 * inner block has ended it.
 */
#include "plantlink/ui/bp_test_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "plantlink/serial_link.h"

namespace keld::plantlink {

BpTestDialog::BpTestDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("bp_test");
  setWindowTitle("판넬 시험");
  auto* layout = new QVBoxLayout(this);
  auto* label =
      new QLabel("1호기: 1 = B, 2 = A, 3 = C\n2호기: 4 = B, 5 = E, 6 = N\n다른 키: 취소", this);
  label->setObjectName("Label1");
  layout->addWidget(label);
}

void BpTestDialog::keyPressEvent(QKeyEvent* e) {
  const QString t = e->text();
  // A key without a single ASCII character, such as Shift or a function key, gives 0 and still
  // closes the window.
  key_ = t.size() == 1 && t[0].unicode() < 0x80 ? char(t[0].unicode()) : 0;
  accept();
}

void run_bp_test(SerialLink& link, QWidget* parent) {
  char key = 0;
  {
    SerialLink::Hold hold(link);
    BpTestDialog dialog(parent);
    dialog.exec();
    key = dialog.key();
  }
  link.bp_test(key);
}

}  // namespace keld::plantlink
