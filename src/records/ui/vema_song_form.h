#pragma once
// The ticket editor "vema_song" (송장관리) over the buffer SONG3_PRT: an ad-hoc ticket, or the
// correction of a ticket that the ticket management form marked. The rules are
// records/ticket_editor.h; this file binds the boxes, runs the look-ups and the print.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

#include "records/picker.h"
#include "records/ticket_editor.h"

namespace keld {
class Station;
class Pickers;
}  // namespace keld

namespace keld::records {

class vema_song : public QWidget, public PickRequester {
 public:
  // `owner` (the console for an ad-hoc ticket, the ticket management form for a correction) is
  // disabled while the editor is open and enabled again when it closes.
  vema_song(Station& station, QWidget* owner, Pickers* pickers, Requesters* requesters,
            std::function<std::optional<int>()> active_set);
  ~vema_song() override;

  // Re-reads every box from the buffer.
  void refresh();
  // "송장 인쇄" with its question.
  void print();
  // The right-click on the print button: the ticket layouts in the settings' designer.
  void layout_maintenance();
  // The close button and Esc.
  void close_editor();

  // PickRequester: the picker's choice lands in the buffer and in these boxes.
  void set_enabled(bool enabled) override { setEnabled(enabled); }
  bool takes_boxes() const override { return true; }
  void set_box(int text_box, const std::string& cp949) override;

  // A correction writes back into the working copy IM_SONG too (false for a caller without one,
  // the vehicle status window).
  bool with_copy = true;
  // The program of the settings that opens a layout for editing (empty: none set).
  QString designer_program;

  std::map<int, QLineEdit*> boxes;  // Text<n>
  QLabel* title = nullptr;
  QLineEdit *kind = nullptr, *shipper = nullptr;
  QCheckBox* preview = nullptr;
  QPushButton *print_button = nullptr, *close_button = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void box_left(int n);
  void open_picker(EditorLookup which);

  Station& station_;
  QWidget* owner_;
  Pickers* pickers_;
  Requesters* requesters_;
  std::function<std::optional<int>()> active_set_;
  std::map<int, QString> shown_;  // what each box showed when last filled from the buffer
  bool correction_ = false;
  bool closing_ = false;
};

}  // namespace keld::records
