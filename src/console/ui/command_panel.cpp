/*
 * Builds the rows of command controls on the console and turns clicks, focus changes and arrow
 * keys on them into calls on the hooks or on CommandPanelLogic. The constructor lays out the
 * controls, creates the logic, connects the options and then runs setup, which applies the
 * station's configuration. A one-second timer drives tick for the clock, the line state and the
 * stored constants. One event filter covers the rest: leaving a constants box stores it, leaving a
 * combo box hands its item to the logic, and an arrow key moves along the focus chain.
 */
#include "console/ui/command_panel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <filesystem>

#include "console/key_dispatch.h"
#include "console/schedule.h"
#include "console/truck_trips.h"
#include "console/ui/schedule_grid.h"
#include "console/ui/tarvo_form.h"
#include "console/ui/trip_grid.h"
#include "core/areas.h"
#include "core/error.h"
#include "core/station.h"
#include "core/ui/control_table.h"
#include "core/ui/table_browse.h"
#include "plantlink/queues.h"
#include "plantlink/ui/queue_grid.h"
#include "reports/ui/past_day_form.h"
#include "reports/ui/rview.h"

namespace keld::console {

namespace {

// Tops and height of the two rows: 2 to 30 and 32 to 60, which leaves 2 pixels at the bottom of
// the panel's fixed height of 62.
constexpr int kRow1 = 2, kRow2 = 32, kRowH = 28;

bool is_arrow(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}
// Expects a key that is_arrow has accepted, since whatever is not Right or Down counts as
// backward.
bool forward(int key) { return key == Qt::Key_Right || key == Qt::Key_Down; }

// A focus change the clerk did not make: the combo's own list, another window.
bool incidental(Qt::FocusReason r) {
  return r == Qt::PopupFocusReason || r == Qt::ActiveWindowFocusReason;
}

const char* kCommandStyle =
    "QPushButton { color: rgb(0,255,255); background: rgb(0,64,128); }"
    "QPushButton:focus { color: red; }";

}  // namespace

// Runs in three stages: open the table and build the browse, show it modally, then read the ticket
// mode back and close the area. If the first stage fails, the browse is not shown and the ticket
// mode stays as it was.
void CommandPanel::browse_settings() {
  std::unique_ptr<TableBrowse> browse;
  if (!station_.step("Text7 etc", [&] {
        xbase::Table& etc =
            station_.areas.open(area::kSettings, station_.resolve_table("madbf\\etc.dbf"), "etc");
        std::vector<BrowseColumn> columns;
        for (int i = 0; i < etc.field_count(); ++i) {
          const xbase::FieldDef& f = etc.fields()[std::size_t(i)];
          // A column is at least 6 wide: a field of length 1 gets 6, one of length 20 keeps 20.
          columns.push_back({i, QString::fromStdString(f.name), std::max(6, f.length)});
        }
        browse = std::make_unique<TableBrowse>(station_, area::kSettings, "etc", std::move(columns),
                                               "etc", &console_);
        browse->setObjectName("etc");
        browse->show_menu_bar();
      })) {
    return;
  }
  browse->exec();
  // The browse works on the settings area, so it is destroyed before that area is closed below.
  browse.reset();
  station_.step("Text7 etc close", [&] {
    // The text-ticket mode follows what the clerk left in the record.
    xbase::Table& etc = station_.areas.at(area::kSettings);
    // The browse may have left the table on another record, so the mode is read from the first
    // one. An empty table, or one without the field, leaves the mode unchanged.
    etc.go_top();
    if (etc.has_field("PRT_INI") && !etc.eof()) {
      station_.state.print_settings.prt_use = etc.text("PRT_INI");
    }
    station_.areas.close(area::kSettings);
  });
}

// Returns the frame and hands the two buttons back through a and b. The frame owns the buttons and
// their group, and the group lets just one of them be checked, so checking one also fires
// toggled(false) on the other.
QFrame* CommandPanel::option_group(const QString& name, const QString& first, const QString& second,
                                   QRadioButton*& a, QRadioButton*& b, int x, int y) {
  auto* f = new QFrame(this);
  f->setObjectName(name);
  f->setFrameShape(QFrame::StyledPanel);
  f->setGeometry(x, y, 140, kRowH);
  a = new QRadioButton(first, f);
  a->setObjectName("Option1");
  a->setGeometry(4, 4, 68, 20);
  b = new QRadioButton(second, f);
  b->setObjectName("Option2");
  b->setGeometry(72, 4, 68, 20);
  auto* g = new QButtonGroup(f);
  g->addButton(a, 1);
  g->addButton(b, 2);
  return f;
}

// Returns the box and hands its label and frame back through the references. The items are the
// digits 0 to 9 in order, so an item's index equals its number and index 1 shows "1". The colours
// come last because combo_colours finds the frame and the label through the box's parent.
QComboBox* CommandPanel::combo(const QString& name, const QString& frame, const QString& caption,
                               QLabel*& label, QFrame*& shape, int x, int y) {
  shape = new QFrame(this);
  shape->setObjectName(frame);
  shape->setGeometry(x, y, 124, kRowH);
  label = new QLabel(caption, shape);
  label->setGeometry(4, 4, 58, 20);
  label->setAlignment(Qt::AlignCenter);
  auto* box = new QComboBox(shape);
  box->setObjectName(name);
  box->setGeometry(64, 3, 56, 22);
  for (int i = 0; i <= 9; ++i) box->addItem(QString::number(i));
  box->setCurrentIndex(1);
  box->installEventFilter(this);
  combo_colours(box, false);
  return box;
}

CommandPanel::CommandPanel(tarvo& console, Station& station, CommandPanelHooks hooks,
                           QWidget* parent)
    : QWidget(parent), console_(console), station_(station), hooks_(std::move(hooks)) {
  setObjectName("CommandPanelControls");
  setFixedSize(760, 62);
  // The order matters from here on: make_rules creates logic_, which connect_options reaches
  // through its signal handlers, and setup reads into the boxes that build_constants has made.
  build_command_row();
  build_exchanges();
  build_quit_and_reports();
  build_options();
  build_constants();
  make_rules();
  connect_options();

  clock = new QTimer(this);
  clock->setInterval(1000);
  connect(clock, &QTimer::timeout, this, [this] { tick(); });
  clock->start();
  setup();
}

// The units' entry and re-send buttons, the delete and manual-issue boxes, the return and mortar
// pair.
void CommandPanel::build_command_row() {
  using K = ControlKind;
  build_controls(
      this,
      {
          {"Command2", K::Button, 2, kRow1, 92, kRowH, "1호기입력(F5)", &Command2,
           [this] {
             if (hooks_.command2) hooks_.command2();
           }},
          {"Command3", K::Button, 96, kRow1, 92, kRowH, "2호기입력(F6)", &Command3,
           [this] { logic_->fill_unit2(); }},
          {"Command11", K::Button, 192, kRow1, 80, kRowH, "1호기(F11)", &Command11,
           [this] { resend(keys::F11); }},
          {"Command12", K::Button, 274, kRow1, 80, kRowH, "2호기(F12)", &Command12,
           [this] { resend(keys::F12); }},
      });
  for (QPushButton* b : {Command2, Command3}) {
    b->setStyleSheet(kCommandStyle);
    b->installEventFilter(this);
  }
  mda_Cbo = combo("mda_Cbo", "Shape1", "입력삭제", Label5, Shape1, 358, kRow1);
  Combo1 = combo("Combo1", "Shape2", "수동발행", Label11, Shape2, 486, kRow1);

  Commandgroup1 = new QFrame(this);
  Commandgroup1->setObjectName("Commandgroup1");
  Commandgroup1->setGeometry(614, kRow1, 102, kRowH);
  build_controls(Commandgroup1,
                 {
                     {"Commandgroup1_Command1", K::SpaceButton, 0, 0, 50, kRowH, "회 차",
                      &return_button, [this] { open_unit_dialog(hooks_.return_load); }},
                     {"Commandgroup1_Command2", K::SpaceButton, 52, 0, 50, kRowH, "몰탈추가",
                      &mortar_button, [this] { open_unit_dialog(hooks_.mortar); }},
                 });
  Commandgroup1->hide();
}

// The rarer exchanges sit at the end of the message line, out of the clerk's daily road.
void CommandPanel::build_exchanges() {
  using K = ControlKind;
  // Makes a click handler for one hook. The member pointer is resolved at the click, so a hook
  // that was not supplied makes the button do nothing.
  const auto exchange = [this](std::function<void()> CommandPanelHooks::*fn, const char* name) {
    return [this, fn, name] {
      if (hooks_.*fn) station_.step(name, hooks_.*fn);
    };
  };
  // The year's re-send is for the office that set the station up, not for the clerk.
  const bool bulk = std::filesystem::exists(station_.working_folder() / "test2.txt");
  // Left edge of the first exchange button in view. With the bulk button it is 784, so the re-send
  // caption starts at 704; without it, it is 864 and the caption starts at 784.
  const int exchanges = bulk ? 784 : 864;
  // Captions in disabled boxes: the re-send before the exchanges, the issue order at the end of
  // the entry line.
  build_controls(
      this,
      {
          {"Command15", K::Button, 864, 686, 76, 24, "판넬전송", &Command15,
           exchange(&CommandPanelHooks::panel_transfer, "Command15"), {}, &console_},
          {"Command17", K::Button, 944, 686, 76, 24, "판넬복구", &Command17,
           exchange(&CommandPanelHooks::panel_restore, "Command17"), {}, &console_},
          {"Command16", K::Button, 784, 686, 76, 24, "일괄전송", &Command16,
           exchange(&CommandPanelHooks::bulk_upload, "Command16"), {}, &console_},
          {"Text44", K::Caption, exchanges - 80, 686, 76, 24, "재   전   송", &Text44, {}, {},
           &console_},
          {"Text45", K::Caption, 688, 429, 74, 24, "출 하 지 시", &Text45, {}, {}, &console_},
      });
  // The button is created even when it stays hidden, because join_tab_chain links its neighbours
  // through it.
  Command16->setVisible(bulk);
  // Text8 is fitted to the space left of the caption: from 68 it is 632 wide with the bulk button
  // and ends at 700, or 712 wide without it and ends at 780, 4 pixels short of the caption either
  // way.
  if (auto* text8 = console_.findChild<QWidget*>("Text8")) {
    text8->setGeometry(68, 686, exchanges - 80 - 72, 24);
  }
}

void CommandPanel::build_quit_and_reports() {
  using K = ControlKind;
  // The two reports sit beside the trip grid's zoom button.
  build_controls(
      this,
      {
          {"Command1", K::Button, 720, kRow1, 38, 58, {}, &Command1, [this] { logic_->quit(); },
           "출하관리 프로그램을 끝냄니다."},
          {"Command10", K::Button, 832, 301, 92, 22, "일보인쇄", &Command10,
           [this] {
             keld::guarded(station_, "Command10",
                           [this] { reports::open_plant_report(station_, &console_); });
           },
           {}, &console_},
          {"Command4", K::Button, 926, 301, 92, 22, "지난일자보기", &Command4,
           [this] { keld::guarded(station_, "Command4", [this] { open_past_day(); }); }, {},
           &console_},
      });
  Command1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  Command4->installEventFilter(this);
}

void CommandPanel::open_past_day() {
  reports::o_keld1::Hooks hooks;
  // The panel's header clicks order the truck master as the trip grid's do.
  hooks.order_trucks = [this](int column) {
    // A click on column 2 orders by name, and one on another column by code.
    order_truck_master(station_, column == 2 ? TruckOrder::Name : TruckOrder::Code);
  };
  reports::open_past_day(station_, &console_, std::move(hooks));
}

QLabel* CommandPanel::caption(const QString& name, const QString& text, int x, int y, int w) {
  auto* l = new QLabel(text, this);
  l->setObjectName(name);
  l->setGeometry(x, y, w, kRowH);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

// The units' links and the ticket printing.
void CommandPanel::build_options() {
  Label2 = caption("Label2", "1 호기", 2, kRow2, 38);
  Optiongroup1 =
      option_group("Optiongroup1", "판넬연결", "연결끊음", link1_on, link1_off, 40, kRow2);
  Label3 = caption("Label3", "2 호기", 184, kRow2, 38);
  Optiongroup2 =
      option_group("Optiongroup2", "판넬연결", "연결끊음", link2_on, link2_off, 222, kRow2);
  Label4 = caption("Label4", "송  장", 366, kRow2, 38);
  Optiongroup3 =
      option_group("Optiongroup3", "인쇄 함", "인쇄안함", print_on, print_off, 404, kRow2);
  // Both units start off line, tickets go to the printer.
  link1_off->setChecked(true);
  link2_off->setChecked(true);
  print_on->setChecked(true);
  // The options are not connected yet, so checking print_on above tells the logic nothing and the
  // matching state is set by hand.
  station_.state.print_settings.송장인쇄 = 1;
}

QLineEdit* CommandPanel::constant_box(const QString& name, QWidget* parent, int x, int y, int w) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setGeometry(x, y, w, 24);
  e->installEventFilter(this);
  // The map is how read_constants finds the box by its constant's name, and the event filter set
  // above is what gets the box stored when it loses the focus.
  constants[name] = e;
  return e;
}

// The plant constants, the clock and the production message.
void CommandPanel::build_constants() {
  caption("Label_Text7", "1호기M3", 548, kRow2, 50);
  QLineEdit* text7 = constant_box("Text7", this, 598, kRow2 + 2, 32);
  text7->setToolTip("배치당 루베량을 입력 하세요!!");
  // A right-click browses the station settings instead of the edit menu.
  text7->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(text7, &QWidget::customContextMenuRequested, this, [this] { browse_settings(); });
  caption("Label_Text6", "2호기M3", 632, kRow2, 50);
  constant_box("Text6", this, 682, kRow2 + 2, 34)->setToolTip("배치당 루베량을 입력 하세요!!");

  // Beside the production label: the clock, the shipping clerk and the label's caption.
  using K = ControlKind;
  build_controls(this, {
                           {"ClockDate", K::Shown, 768, 437, 74, 24, {}, &clock_date, {}, {},
                            &console_},
                           {"ClockTime", K::Shown, 844, 437, 60, 24, {}, &clock_time, {}, {},
                            &console_},
                           {"Label_Text12", K::Label, 906, 437, 62, 24, "출하자 확인", {}, {}, {},
                            &console_},
                       });
  // The box is a child of the console, not of the panel, but constant_box still registers it and
  // filters its events here.
  constant_box("Text12", &console_, 968, 437, 52);
  // The plant constants the ticket prints but the console never shows: bound, hidden.
  for (const PlantConstant& c : console_constants()) {
    if (c.shown) continue;
    auto* label = new QLabel(QString::fromUtf8(c.caption), this);
    label->setObjectName(QString("Label_") + c.box);
    label->hide();
    QLineEdit* box = constant_box(c.box, this, 0, 0, 40);
    // Both the digit and the decimal part are optional, so an empty box, "2", "2." and ".5" can be
    // typed while "12" and "2.55" cannot. A validator checks typing, not the setText of
    // read_constants.
    if (c.number) {
      // Shown as 9.9.
      box->setValidator(
          new QRegularExpressionValidator(QRegularExpression("[0-9]?(\\.[0-9]?)?"), box));
    }
    box->hide();
  }
  build_controls(&console_, {{"Label28", K::Label, 768, 463, 76, 57, "생산 메세지 : ", &Label28}});
  console_.Label27->setGeometry(846, 463, 174, 57);
}

// The rules behind the controls, and the wait on the panel's answers.
void CommandPanel::make_rules() {
  // The label's text and the console's on_quit are looked up when they are called, so a handler
  // assigned to the console after this point still counts.
  CommandHooks h;
  h.set_link = hooks_.set_link;
  h.line_problem = hooks_.line_problem;
  h.label27 = [this] { return console_.Label27->text(); };
  h.on_quit = [this] {
    if (console_.on_quit) console_.on_quit();
  };
  logic_ = std::make_unique<CommandPanelLogic>(station_, console_, std::move(h));

  panel_wait = new QTimer(this);
  panel_wait->setInterval(PanelWait::kTickMs);
  connect(panel_wait, &QTimer::timeout, this, [this] { logic_->wait().tick(); });
  // The logic decides when the wait runs and this timer only supplies its ticks. The timer has to
  // exist before the callback that starts and stops it.
  logic_->wait().set_ticking = [this](bool on) {
    if (on) {
      panel_wait->start();
    } else {
      panel_wait->stop();
    }
  };
}

void CommandPanel::connect_options() {
  // Connects one unit's pair of options. A change of choice fires toggled on both buttons, and
  // each handler acts on true alone, so link_changed runs once per change.
  auto link = [this](QRadioButton* on, QRadioButton* off, int unit) {
    connect(on, &QRadioButton::toggled, this, [this, unit, on, off](bool c) {
      if (!c || logic_->link_changed(unit, true)) return;
      // Refused: the option shows the unit off line, as it is (no frame goes out for it).
      const QSignalBlocker keep_on(on), keep_off(off);
      off->setChecked(true);
      show_line_state();
    });
    connect(off, &QRadioButton::toggled, this, [this, unit](bool c) {
      if (c) logic_->link_changed(unit, false);
    });
  };
  link(link1_on, link1_off, 1);
  link(link2_on, link2_off, 2);
  connect(print_on, &QRadioButton::toggled, this, [this](bool c) { logic_->print_changed(c); });
}

// Runs the same handler as the function key itself, then returns the focus to the schedule's
// customer column.
void CommandPanel::resend(int key) {
  console_.key_chk(key);
  focus_schedule(col::kCustomer);
}

// The return and the mortar work on the selected unit's queue, its code entry open.
void CommandPanel::open_unit_dialog(const std::function<void()>& open) {
  // The code entry is opened first because the hook's dialog works on it. Without queue grids that
  // part is skipped and the hook still runs.
  const int unit = plantlink::selected_unit(station_.state.unit_state);
  if (plantlink::QueueGrids* q = console_.queues()) {
    if (plantlink::QueueGrid* g = q->grid(unit)) g->open_code_entry();
  }
  if (open) open();
}

// May be run again at a later time: it sets visibility and widths from the configuration afresh
// and keeps no state of its own. The link controls follow the port settings, the entry buttons the
// number of units.
void CommandPanel::setup() {
  const StationConfig& c = station_.state.station_config;
  const bool two = c.units() == 2;
  const bool com1 = c.com1_use == "1", com2 = c.COM2_USE == "1";
  Command3->setVisible(two);
  // With one unit, Command2 grows from 92 to 186 and so ends at 188, where Command3 would end (96
  // + 92).
  Command2->setGeometry(2, kRow1, two ? 92 : 186, kRowH);
  Command11->setGeometry(192, kRow1, two ? 80 : 162, kRowH);
  for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Optiongroup1),
                     static_cast<QWidget*>(Command11)}) {
    w->setVisible(com1);
  }
  for (QWidget* w : {static_cast<QWidget*>(Label3), static_cast<QWidget*>(Optiongroup2),
                     static_cast<QWidget*>(Command12)}) {
    w->setVisible(com2);
  }
  read_constants();
  tick();
}

void CommandPanel::focus_after_delete(int unit) {
  if (unit == 1) {
    focus_schedule(col::kNo);
  } else {
    Command3->setFocus();
  }
}

void CommandPanel::focus_after_manual_issue(int unit) {
  (unit == 1 ? Command2 : Command3)->setFocus();
}

void CommandPanel::show_return_mortar(int) {
  Commandgroup1->show();
  Commandgroup1->raise();
}

void CommandPanel::show_line_state() {
  const QString problem = hooks_.line_problem ? hooks_.line_problem() : QString();
  // Called once a second, so the styles and texts are touched only when the problem text has
  // changed. The remembered text starts empty, which makes the first call on a working line do
  // nothing.
  if (problem == shown_line_problem_) return;
  shown_line_problem_ = problem;
  // Where the clerk looks for the unit's link: its label turns red and says why on hover.
  Label2->setStyleSheet(problem.isEmpty() ? QString() : QString("color: rgb(255,0,0);"));
  Label2->setText(problem.isEmpty() ? QString::fromUtf8("1 호기") : QString::fromUtf8("1호기 X"));
  Label2->setToolTip(problem);
  Optiongroup1->setToolTip(problem);
}

void CommandPanel::tick() {
  show_line_state();
  const QDateTime now = station_.clock().now();
  clock_date->setText(now.toString("yyyy.MM.dd"));
  clock_time->setText(now.toString("HH:mm:ss"));
  // Other stations edit the constants too.
  if (++ticks_ % 2 == 0) read_constants();
}

void CommandPanel::read_constants() {
  for (const PlantConstant& c : console_constants()) {
    // at throws when a constant has no box. The hidden ones get theirs in build_constants' loop,
    // so a constant marked as shown must be named Text7, Text6 or Text12, the boxes made by hand
    // there.
    QLineEdit* box = constants.at(c.box);
    // A box with the focus is skipped so that a tick does not overwrite what the clerk is typing.
    if (box->hasFocus()) continue;
    QString text;
    // A constant whose read fails keeps its old text and its old remembered value, and the loop
    // goes on to the next.
    if (!station_.step("HOCHING", [&] { text = read_constant(station_, c); })) continue;
    constant_read_[box] = text;
    if (box->text() != text) box->setText(text);
  }
}

// Writes a box that has lost the focus. The text last read goes along with the new one, so that
// write_constant can tell an edited box from an untouched one.
void CommandPanel::constant_left(QLineEdit* box) {
  for (const PlantConstant& c : console_constants()) {
    if (box->objectName() != c.box) continue;
    bool stored = false;
    const auto read = constant_read_.find(box);
    // No value at all, as opposed to an empty text, when this box has not been read successfully
    // yet.
    const std::optional<QString> shown =
        read == constant_read_.end() ? std::nullopt : std::optional<QString>(read->second);
    station_.step("HOCHING", [&] { stored = write_constant(station_, c, box->text(), shown); });
    // The box is read back if nothing was stored, if the clerk changed nothing, or if it holds a
    // number, whose stored form may differ from the typed one. Other text was stored as typed and
    // is simply remembered below.
    if (!stored || c.number || box->text() == shown) {
      // The stored value as it is now, another station's newer one included.
      station_.step("HOCHING", [&] {
        const QString now = read_constant(station_, c);
        constant_read_[box] = now;
        box->setText(now);
      });
    } else {
      constant_read_[box] = box->text();
    }
    if (c.number && c.shown) {
      // Queued for the event loop, because this code runs inside the focus change that is still
      // taking the focus elsewhere.
      QTimer::singleShot(0, this, [this] { focus_schedule(col::kNo); });
    }
  }
}

void CommandPanel::focus_schedule(int column) {
  ScheduleGrid* s = console_.schedule();
  if (!s) return;
  // Keeps the current row. With no current cell row() is -1, which becomes row 0.
  const int row = std::max(0, s->Grid3->currentIndex().row());
  s->Grid3->setCurrentIndex(s->model->index(row, column));
  s->Grid3->setFocus();
}

// Active is grey with red text, idle is dark red with light text. A box that is not in a frame
// with a label is left alone.
void CommandPanel::combo_colours(QComboBox* box, bool active) {
  // The box sits in its frame beside its caption.
  auto* shape = qobject_cast<QFrame*>(box->parentWidget());
  QLabel* label = shape ? shape->findChild<QLabel*>() : nullptr;
  if (!shape || !label) return;
  shape->setStyleSheet(active ? "QFrame { background: rgb(192,192,192); }"
                              : "QFrame { background: rgb(128,0,64); }");
  label->setStyleSheet(active ? "QLabel { color: red; }" : "QLabel { color: rgb(205,244,252); }");
  box->setStyleSheet(active ? "QComboBox { color: red; }"
                            : "QComboBox { color: rgb(128,255,255); }");
}

// Ends a visit to a combo box. An arrow key just passes through, so it resets the colours and asks
// nothing; leaving another way, or a double click, hands the chosen number to the delete or the
// issue.
void CommandPanel::combo_left(QComboBox* box) {
  combo_colours(box, false);
  // The mark is cleared as it is read, so it excuses one departure and not the next.
  if (std::exchange(arrow_left_[box], false)) return;
  // Taken now rather than in the queued call, since the box goes back to item 1 when it is entered
  // again.
  const int item = box->currentText().toInt();
  // After the focus change has settled: the question is a modal dialog.
  QTimer::singleShot(0, this, [this, box, item] {
    if (box == mda_Cbo) {
      logic_->delete_item(item);
    } else {
      logic_->issue_item(item);
    }
  });
}

// True while the box's drop-down list is open, or when the focus is on the list, inside it or
// elsewhere in its popup window.
bool CommandPanel::in_own_list(QComboBox* box) {
  QWidget* to = QApplication::focusWidget();
  QAbstractItemView* list = box->view();
  if (list && list->isVisible()) return true;
  return to && list && (to == list || list->isAncestorOf(to) || list->window()->isAncestorOf(to));
}

// Gives null for the two grid stops, whose focus chain_move sets by cell, and for the check boxes
// while there is no schedule grid.
QWidget* CommandPanel::chain_widget(ChainStop stop) const {
  ScheduleGrid* s = console_.schedule();
  switch (stop) {
    case ChainStop::Command2:
      return Command2;
    case ChainStop::Command3:
      return Command3;
    case ChainStop::MdaCbo:
      return mda_Cbo;
    case ChainStop::Check4:
      return s ? s->Check4 : nullptr;
    case ChainStop::Combo1:
      return Combo1;
    case ChainStop::Check5:
      return s ? s->Check5 : nullptr;
    case ChainStop::Command4:
      return Command4;
    case ChainStop::Schedule:
    case ChainStop::Queue1:
      break;
  }
  return nullptr;
}

// The reverse lookup: compares the object with the widget of each link, and gives nothing for one
// outside the chain.
std::optional<ChainStop> CommandPanel::chain_stop(const QObject* w) const {
  for (const ChainLink& l : focus_chain()) {
    if (chain_widget(l.at) == w) return l.at;
  }
  return std::nullopt;
}

// Moves the focus one stop from the given control. False means the control is not in the chain and
// the key should go its normal way; true means the key is used up.
bool CommandPanel::chain_move(QWidget* from, int key) {
  const std::optional<ChainStop> at = chain_stop(from);
  if (!at) return false;
  // Set before the focus moves, because a chain control receiving the focus clears it again in
  // eventFilter.
  station_.state.grid_cursors._lastkey_chk = true;
  const bool two = station_.state.station_config.units() == 2;
  const ChainStop to = chain_target(*at, forward(key), two);
  if (to == ChainStop::Schedule) {
    focus_schedule(col::kNo);
  } else if (to == ChainStop::Queue1) {
    if (plantlink::QueueGrids* q = console_.queues(); q && q->Grid1) {
      // Grid rows are counted from 1 here, so a position of 0 is raised to the first row.
      q->Grid1->focus_cell(std::max(1, station_.state.unit_state.ip_pos), plantlink::qcol::kCode);
    }
  } else if (QWidget* w = chain_widget(to)) {
    w->setFocus(Qt::OtherFocusReason);
  }
  return true;
}

// Needs the schedule grid in place, as a stop without a widget is passed over and gets neither the
// filter nor the colours.
void CommandPanel::join_chain() {
  // Red text while a control of the chain has the focus, its own colour after.
  for (const ChainLink& l : focus_chain()) {
    QWidget* w = chain_widget(l.at);
    if (!w) continue;
    // Some of these controls were given the filter when they were built. Qt does not install the
    // same filter twice, so an event still arrives once.
    w->installEventFilter(this);
    // Combo boxes are coloured by combo_colours, which replaces their whole style sheet, so a rule
    // added here would be lost.
    if (qobject_cast<QComboBox*>(w) || !l.red_focus) continue;
    const QString type = qobject_cast<QCheckBox*>(w) ? "QCheckBox" : "QPushButton";
    const QString colour = QString("rgb(%1,%2,%3)").arg(l.text.r).arg(l.text.g).arg(l.text.b);
    QString style = w->styleSheet();
    // Appended to the existing style: a background set earlier stays, and the later colour rules
    // win over earlier ones of the same kind.
    style += QString(" %1 { color: %2; } %1:focus { color: red; }").arg(type, colour);
    w->setStyleSheet(style);
  }
}

void CommandPanel::join_tab_chain() {
  // The buttons that open other forms take no key of their own. Tab reaches them where nothing
  // stands in the way: the constants boxes send the focus back to the schedule as they are left,
  // and leaving a combo box asks its question. So the message line's buttons come right after the
  // schedule grid (Ctrl+Tab from it), the report buttons after the trip grid's zoom button.
  if (ScheduleGrid* s = console_.schedule()) {
    QWidget::setTabOrder(s->Grid3, Command16);
    QWidget::setTabOrder(Command16, Command15);
    QWidget::setTabOrder(Command15, Command17);
    QWidget::setTabOrder(Command17, s->Check4);
  }
  if (TripGrid* t = console_.trips(); t && t->Command9) {
    // Remembered before the buttons are inserted, since the first setTabOrder changes what follows
    // Command9. The last call then ties the old successor on behind Command4.
    QWidget* after = t->Command9->nextInFocusChain();
    QWidget::setTabOrder(t->Command9, Command10);
    QWidget::setTabOrder(Command10, Command4);
    if (after && after != Command10 && after != Command4) QWidget::setTabOrder(Command4, after);
  }
}

bool CommandPanel::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QComboBox*>(watched);
  auto* edit = qobject_cast<QLineEdit*>(watched);
  switch (event->type()) {
    case QEvent::FocusIn:
      // An arrow move sets this flag just before it shifts the focus, so for a chain control it
      // ends up false once the focus has arrived.
      if (chain_stop(watched)) station_.state.grid_cursors._lastkey_chk = false;
      // Back from the box's own list: the clerk never left the box.
      if (box && std::exchange(in_list_[box], false)) break;
      // A fresh visit starts from item 1 with the hint shown. Coming back from another window is
      // no fresh visit and keeps the choice.
      if (box && !incidental(static_cast<QFocusEvent*>(event)->reason())) {
        arrow_left_[box] = false;
        box->setCurrentIndex(1);
        station_.status().set_text8(combo_hint());
        combo_colours(box, true);
      }
      break;
    case QEvent::FocusOut:
      if (box && in_own_list(box)) {
        // Opening the list moves the focus into it (under a window manager with another reason
        // than the popup's): that is not leaving the box.
        in_list_[box] = true;
        break;
      }
      // Unlike the constants boxes below, a combo box does not count a switch to another window as
      // leaving.
      if (box && !incidental(static_cast<QFocusEvent*>(event)->reason())) combo_left(box);
      // The popup reason, such as the edit menu opening, does not end the edit. Switching to
      // another window does, and stores the value.
      if (edit && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        constant_left(edit);
      }
      break;
    case QEvent::MouseButtonDblClick:
      // A double click confirms the item without leaving the box, and the event is consumed here.
      if (box) {
        combo_left(box);
        return true;
      }
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      auto* w = qobject_cast<QWidget*>(watched);
      // Line edits keep their arrow keys for moving the text cursor.
      if (w && !edit && is_arrow(key)) {
        // Marked before the move because setFocus delivers the FocusOut at once, and combo_left
        // must find the mark by then. If the chain does not take the key, the mark is removed so
        // that a later departure still asks. A key that is taken does not reach the box, so its
        // item stays the same.
        if (box) arrow_left_[box] = true;
        if (chain_move(w, key)) return true;
        if (box) arrow_left_[box] = false;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

CommandPanel* install_command_panel(tarvo& console, Station& station, CommandPanelHooks hooks) {
  KeyDispatch* d = console.dispatch();
  // Both requirements are checked before the panel is created, so a failure leaves nothing half
  // built.
  if (!d) throw keld::Error("the console's key dispatch is not assembled", "install_command_panel");
  QFrame* frame = console.region("CommandPanel");
  if (!frame) throw keld::Error("the console has no command panel region", "install_command_panel");
  // The frame is the parent and owns the panel. The callbacks below hold the bare pointer, so they
  // must not be called after the frame is gone.
  auto* panel = new CommandPanel(console, station, std::move(hooks), frame);
  panel->join_chain();
  panel->join_tab_chain();
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel);

  ConsoleControls& c = d->controls();
  // Going through click gives a key the same path as the mouse, including that a disabled button
  // ignores it.
  c.click_return = [panel] { panel->return_button->click(); };
  c.click_mortar = [panel] { panel->mortar_button->click(); };
  c.click_command2 = [panel] { panel->Command2->click(); };
  c.click_command3 = [panel] { panel->Command3->click(); };
  c.hide_return_mortar = [panel] { panel->Commandgroup1->hide(); };
  if (plantlink::QueueGrids* q = console.queues()) {
    // The queue grids bring the return and mortar group up, while hide_return_mortar above lets
    // the key dispatch put it away. A missing grid is skipped.
    for (plantlink::QueueGrid* g : {q->Grid1, q->Grid5}) {
      if (g)
        g->entry().hooks().show_return_mortar = [panel](int unit) {
          panel->show_return_mortar(unit);
        };
    }
  }
  return panel;
}

}  // namespace keld::console
