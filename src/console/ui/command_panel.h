#pragma once
// The console's command panel: the input and resend buttons, the panel-link and ticket-print
// switches, the delete and manual-issue combo boxes, the return-load and mortar group, the quit
// button, the plant-constants boxes and the clock. The rules are in console/command_panel.h.
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "console/command_panel.h"

namespace keld {
class Station;
}  // namespace keld

namespace keld::console {

class tarvo;

// What the panel calls beyond the console.
struct CommandPanelHooks {
  // plantlink::SerialLink::set_link: a unit's panel link on line or off line.
  std::function<void(int unit, bool on_line)> set_link;
  // plantlink::SerialLink::line_problem: why unit 1's line does not work, empty when it does.
  std::function<QString()> line_problem;
  // "1호기입력(F5)": the unit-1 entry line's fill from the current schedule row.
  std::function<void()> command2;
  // "회 차" / "몰탈추가": the return-load and mortar dialogs, after the code cell has opened.
  std::function<void()> return_load;
  std::function<void()> mortar;
  // "판넬전송", "판넬복구", "일괄전송": the exchanges with the panel's log and the server.
  std::function<void()> panel_transfer;
  std::function<void()> panel_restore;
  std::function<void()> bulk_upload;
};

class CommandPanel : public QWidget {
 public:
  CommandPanel(tarvo& console, Station& station, CommandPanelHooks hooks, QWidget* parent);

  // Controls by configuration: unit 2's and the ports' controls, the widths with one unit, the
  // constants read again. Run at install and whenever the configuration changed.
  void setup();
  // The focus after a deletion (the schedule grid's first column, or Command3 for unit 2) and
  // after a manual issue (the unit's input button).
  void focus_after_delete(int unit);
  void focus_after_manual_issue(int unit);
  // The return-load and mortar group, shown while a queue grid's code cell is being edited.
  void show_return_mortar(int unit);
  // The clock's tick (also re-reads the constants other stations may have changed, and shows
  // whether unit 1's line works).
  void tick();
  // Label2 and the link option show a line that does not work (red, the reason on hover).
  void show_line_state();

  CommandPanelLogic& logic() { return *logic_; }

  QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command11 = nullptr,
              *Command12 = nullptr;
  // Buttons that open other forms stand in the free strip under the trip grid, right of its
  // "확대" button (console y 332, 22 high).
  QPushButton* Command10 = nullptr;  // 일보인쇄, x 832, 92 wide
  QPushButton* Command4 = nullptr;   // 지난일자보기, x 926, 92 wide
  // Joins the schedule grid's check boxes and the panel's controls into the arrow keys' chain;
  // run once the schedule grid is installed.
  void join_chain();
  // Puts the buttons without a key of their own into the console's Tab chain; run once the
  // schedule and trip grids are installed.
  void join_tab_chain();
  QLineEdit* Text44 = nullptr;  // "재   전   송", a caption
  QLineEdit* Text45 = nullptr;  // "출 하 지 시", a caption
  QLabel *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
         *Label11 = nullptr, *Label28 = nullptr;
  QFrame *Optiongroup1 = nullptr, *Optiongroup2 = nullptr, *Optiongroup3 = nullptr;
  QRadioButton *link1_on = nullptr, *link1_off = nullptr, *link2_on = nullptr, *link2_off = nullptr,
               *print_on = nullptr, *print_off = nullptr;
  QFrame *Shape1 = nullptr, *Shape2 = nullptr;
  QComboBox *mda_Cbo = nullptr, *Combo1 = nullptr;
  QFrame* Commandgroup1 = nullptr;
  QPushButton *return_button = nullptr, *mortar_button = nullptr;
  QPushButton *Command15 = nullptr, *Command16 = nullptr, *Command17 = nullptr;
  std::map<QString, QLineEdit*> constants;  // Text7, Text6, Text12
  QLineEdit *clock_date = nullptr, *clock_time = nullptr;
  QTimer* clock = nullptr;
  QTimer* panel_wait = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  // Text7's right-click: the station settings in the table browse; the ticket mode follows.
  void browse_settings();

 private:
  QFrame* option_group(const QString& name, const QString& first, const QString& second,
                       QRadioButton*& a, QRadioButton*& b, int x, int y);
  QComboBox* combo(const QString& name, const QString& frame, const QString& caption,
                   QLabel*& label, QFrame*& shape, int x, int y);
  QLabel* caption(const QString& name, const QString& text, int x, int y, int w);
  QLineEdit* constant_box(const QString& name, QWidget* parent, int x, int y, int w);
  // The constructor's steps, in their order.
  void build_command_row();
  void build_exchanges();
  void build_quit_and_reports();
  void build_options();
  void build_constants();
  void make_rules();
  void connect_options();
  void open_past_day();
  void resend(int key);
  void open_unit_dialog(const std::function<void()>& open);
  void combo_colours(QComboBox* box, bool active);
  void combo_left(QComboBox* box);
  bool chain_move(QWidget* from, int key);
  QWidget* chain_widget(ChainStop stop) const;
  std::optional<ChainStop> chain_stop(const QObject* w) const;
  void constant_left(QLineEdit* box);
  void read_constants();
  void focus_schedule(int column);

  tarvo& console_;
  Station& station_;
  CommandPanelHooks hooks_;
  std::unique_ptr<CommandPanelLogic> logic_;
  std::map<QObject*, bool> arrow_left_;  // the focus left by an arrow key (the chain moved it)
  std::map<QObject*, bool> in_list_;     // the focus is in the box's own open list
  // What each constants box showed when last read: a box left unchanged writes nothing.
  std::map<QObject*, QString> constant_read_;
  QString shown_line_problem_;
  static bool in_own_list(QComboBox* box);
  int ticks_ = 0;
};

// Puts the command panel into the console's "CommandPanel" region (its constants, clock and
// production caption beside Label27) and joins it to the key dispatch: F3 to F6 press its
// buttons, the queue grids show its return-load and mortar group, a schedule code entered hides
// it. Run from tarvo::assemble, after the queue grids are installed.
CommandPanel* install_command_panel(tarvo& console, Station& station, CommandPanelHooks hooks);

}  // namespace keld::console
