#pragma once
// The return-load re-issue dialog "hoycar": the working copy's current ticket in read-only boxes,
// the target order, time and unit digit to type; Enter in the last box re-issues. The rule is
// plantlink/return_reissue.h.
#include <QDialog>
#include <QLineEdit>
#include <map>

namespace keld {
class Station;
}

namespace keld::plantlink {

class hoycar : public QDialog {
 public:
  hoycar(Station& station, QWidget* parent = nullptr);

  std::map<QString, QLineEdit*> boxes;  // Text16 .. Text29

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void run();
  Station& station_;
};

}  // namespace keld::plantlink
