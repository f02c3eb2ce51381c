#pragma once
// The unit-1 entry line on the console: the boxes Text29 and Text32 to Text42 in one row. The
// rules are in plantlink/entry_line.h; this widget shows the line, runs the truck look-up when the
// truck box is left and the commit or the clear on Enter or Del in the commit box.
#include <QLineEdit>
#include <QWidget>
#include <map>

#include "plantlink/entry_line.h"
#include "records/picker.h"

namespace keld {
class Station;
class Pickers;
}  // namespace keld

namespace keld::console {

class tarvo;

class EntryLineWidget : public QWidget, public records::EntryLine {
 public:
  EntryLineWidget(tarvo& console, Station& station, Pickers* pickers, QWidget* parent);

  // Command2 / F5: the current schedule row into the line, the focus on the volume box.
  void fill();
  // The truck picker's choice (HEAD 5).
  void set_truck(const std::string& cno, const std::string& name) override;

  const plantlink::EntryLineBoxes& line() const { return line_; }
  QLineEdit* box(const char* name) const { return boxes_.at(name); }

  QLineEdit *Text29, *Text32, *Text33, *Text34, *Text35, *Text36, *Text37, *Text38, *Text39,
      *Text40, *Text41, *Text42;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show_line();
  void take_typed();  // the editable boxes into line_
  void truck_left();
  void commit();
  void clear();
  void focus_schedule();

  tarvo& console_;
  Station& station_;
  Pickers* pickers_;
  plantlink::EntryLineBoxes line_;
  std::map<std::string, QLineEdit*> boxes_;
  bool looking_up_ = false;
};

// Puts the entry line into the console's "EntryLine" region.
EntryLineWidget* install_entry_line(tarvo& console, Station& station, Pickers* pickers);

}  // namespace keld::console
