#pragma once
// The panel key simulator's window: one key stands for one panel message, for testing the link
// at the plant without a panel.
#include <QDialog>

namespace keld::plantlink {

class SerialLink;

class BpTestDialog : public QDialog {
 public:
  explicit BpTestDialog(QWidget* parent = nullptr);
  // The key pressed, or 0 when the window was closed without one.
  char key() const { return key_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  char key_ = 0;
};

// Waits for one key in the simulator's window and passes its message to the link. The link
// holds incoming messages meanwhile.
void run_bp_test(SerialLink& link, QWidget* parent);

}  // namespace keld::plantlink
