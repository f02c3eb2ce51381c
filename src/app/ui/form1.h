#pragma once
// form1, the system's modal message dialog: the caller's title over its message and a row of
// buttons whose captions come packed in fields of a fixed byte width. It stays on top of every
// window, opens centred and has neither a window menu nor a caption of its own.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <string>
#include <vector>

namespace keld {

class Form1 : public QDialog {
 public:
  // packed_cp949: the captions, each in `width` bytes ("확  인" with 8); `buttons` of them.
  Form1(const QString& message, const QString& title, int buttons, int width,
        const std::string& packed_cp949, QWidget* parent = nullptr);

  // The number (1-based) of the button pressed; 0 when closed otherwise.
  int pressed() const { return pressed_; }

  QLabel* title_label;
  QLabel* message_label;
  std::vector<QPushButton*> buttons;

 private:
  int pressed_ = 0;
};

// Shows the dialog and returns the number of the pressed button.
int form1(const QString& message, const QString& title, int buttons, int width,
          const std::string& packed_cp949, QWidget* parent = nullptr);

}  // namespace keld
