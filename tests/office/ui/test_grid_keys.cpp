// The keys and mouse actions of both schedule grids, the console's and the office's, in one table:
// for a column, an event (a key, or a click of the mouse), and the state the grid is in (idle, a
// cell editor open, the current row shipped, the code columns shown), what comes of it, as seen
// from outside the grid: the console's key dispatch, a picker, a message, a dialog, a written row,
// a row more or less, an editor opening or closing, the cursor's move.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/temp_folder.h"
#include "console/schedule.h"
#include "console/ui/schedule_grid.h"
#include "core/areas.h"
#include "core/console_interface.h"
#include "core/picker_interface.h"
#include "core/services.h"
#include "core/station.h"
#include "data/layouts.h"
#include "data/load_step.h"
#include "data/plant_folder.h"
#include "office/office_fixture.h"
#include "office/ui/office_gui.h"
#include "office/ui/vema_form.h"
#include "xbase/table.h"

namespace {

using xbase::Decimal;
namespace col = keld::console::col;
namespace gcol = keld::office::gcol;

// The parse result is dereferenced unchecked, so the text must be a number that parse accepts. The
// callers pass literals such as "6" and "30".
Decimal m3(const char* t) { return *Decimal::parse(t); }

// Picks the bench that run_case builds, and the first word of a case's description.
enum class Grid { Console, Office };
// Idle: the cursor on the first row, nothing typed. Editing: an editor open in the cell (a click
// then goes to the cell below). Shipped: the cursor on a row that has shipped. Codes: the console
// in its edit mode (예정작업), the office in schedule work, so the code columns are shown.
enum class State { Idle, Editing, Shipped, Codes };
// describe uses the value of an act as an index into its list of names, so a new act needs a name
// at the same place there and a branch in the switch of run_case. BlankDoubleClick lands under the
// last row instead of on a cell.
enum class Act { Key, Click, RightClick, DoubleClick, BlankDoubleClick };

// The key and the modifiers matter for Act::Key alone. The mouse acts leave them at their
// defaults, and run_case sends its clicks without modifiers.
struct Event {
  Act act;
  Qt::Key key = Qt::Key_unknown;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
};
// Keeps a key event short in the table. The second argument is needed just for the combinations,
// Ctrl+P and Shift+F10.
Event key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { return {Act::Key, k, m}; }
// These must stay above kCases: the globals of one source file that are built at start-up are
// built in the order they are defined, and the table copies these.
const Event kClick{Act::Click}, kRight{Act::RightClick}, kDouble{Act::DoubleClick},
    kBlankDouble{Act::BlankDoubleClick};

// An aggregate, filled by position in the table, so reordering the fields means reordering the
// rows. The expected text is a pointer to a string literal, which lives as long as the program, so
// copies of a case can share it.
struct Case {
  Grid grid;
  int column;
  Event event;
  State state;
  const char* expected;  // the effects in a fixed order, "-" for none
};

// Gives the word that follows "pick" in the effects, so a changed word here has to be changed in
// the table too. The switch has no default, which lets a compiler warn about a kind that was not
// given a case.
const char* kind_name(keld::PickerKind k) {
  switch (k) {
    case keld::PickerKind::Customer:
      return "customer";
    case keld::PickerKind::Site:
      return "site";
    case keld::PickerKind::Mix:
      return "mix";
    case keld::PickerKind::Aggregate:
      return "aggregate";
    case keld::PickerKind::Cement:
      return "cement";
    case keld::PickerKind::Truck:
      return "truck";
  }
  // Reached by a kind without a case above. It shows as "pick ?", which no row of the table
  // expects, so the case fails instead of passing under a wrong name.
  return "?";
}

// Takes the place of the real pickers in both benches. It notes which kind was asked for and
// answers at once with an empty string, so no window waits for a choice and what is seen is the
// request itself.
class RecordingPickers : public keld::Pickers {
 public:
  std::string open(keld::PickerKind kind) override {
    opened.push_back(kind);
    return {};
  }
  // Grows and is not cleared. A sighting keeps its size, and the kinds past that size are the ones
  // asked for since.
  std::vector<keld::PickerKind> opened;
};

// Counts the recounts the grid asks of the console. The "key" effects do not come from key_chk
// here, which answers 1 and records nothing; they come from the grid's own key_chk hook, set in
// the constructor of ConsoleBench.
class CountingConsole : public keld::ConsoleInterface {
 public:
  void tot_yejung() override { ++recounts; }
  void data_send(int) override {}
  int key_chk(std::string_view, int) override { return 1; }
  int recounts = 0;
};

// Reads through a stream of its own, so it sees what has reached the file and not what a table may
// still hold in memory. A file that can't be opened reads as empty, so one that is absent at both
// sightings counts as unchanged.
std::string file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Brings the widgets to rest after an act. Handling one event can post another, hence several
// passes. It does not wait for time to pass, so a timer that is not yet due stays unseen.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  // processEvents called outside a running event loop leaves objects marked with deleteLater
  // alone. Item views drop their closed editors that way, so the deletion is asked for by name
  // here, and one more pass handles what it sets off.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

// The bench's own window is in the list as well. That does no harm, because the number is only
// compared between two sightings of the same bench.
std::vector<QWidget*> shown_windows() {
  std::vector<QWidget*> w;
  for (QWidget* t : QApplication::topLevelWidgets()) {
    if (t->isVisible()) w.push_back(t);
  }
  return w;
}

// What can be seen of a grid from outside.
struct Seen {
  // The values are totals since the bench was built, not changes; effects takes the difference of
  // two sightings. A row and column of -1 are also what an invalid model index gives, so a grid
  // without a cursor compares equal to another such sighting.
  std::size_t keys = 0, picks = 0, dialogs = 0, windows = 0;
  int recounts = 0, vehicle = 0, rows = 0, row = -1, column = -1;
  QString said;
  std::string bytes;
  // Kept to tell whether the same editor is still open. The editor of an earlier sighting may be
  // deleted by the time of the later one, so its pointer is compared but not followed.
  QLineEdit* editor = nullptr;
  // A copy of the editor's text taken at the sighting, so it can be compared after the editor has
  // changed or gone.
  QString typed;
};

// One grid on a fresh plant: the first row has nothing shipped, the second has shipped.
class Bench {
 public:
  // run_case owns its bench through a pointer to this base, so the destructor has to be virtual
  // for the grid and station of the derived bench to be taken down.
  virtual ~Bench() = default;
  virtual QTableView* view() = 0;
  // Into the state, before the cursor is placed.
  virtual void enter(State state) = 0;
  // The text now standing wherever the grid puts its messages. A message counts as a change of
  // this text, so the same message given twice in a row is seen once.
  virtual QString said() = 0;
  virtual std::string schedule_path() = 0;
  virtual const QStringList& dialogs() = 0;
  // The office bench keeps this zero, so its rows in the table have no "recount".
  virtual int recounts() { return 0; }
  // The office bench leaves this at zero too. Its "vehicle" effect comes from a new visible
  // window, which effects accepts as the other sign of the same thing.
  virtual int vehicle() { return 0; }

  QLineEdit* editor() {
    // The view makes its cell editors children of the viewport. A closed editor can linger there
    // hidden until its deletion is carried out, so only a visible one counts as open.
    for (QLineEdit* e : view()->viewport()->findChildren<QLineEdit*>()) {
      if (e->isVisible()) return e;
    }
    return nullptr;
  }
  // Looks without changing the grid. Call it after settle, or an editor that is about to close and
  // a move still waiting in the event queue are missed or seen half done.
  Seen seen() {
    Seen s;
    s.keys = keys.size();
    s.picks = pickers.opened.size();
    s.dialogs = std::size_t(dialogs().size());
    s.windows = shown_windows().size();
    s.recounts = recounts();
    s.vehicle = vehicle();
    s.rows = view()->model()->rowCount();
    const QModelIndex cur = view()->currentIndex();
    s.row = cur.row();
    s.column = cur.column();
    s.said = said();
    // The whole file is kept, so a change of any byte shows as "written". Writing the same bytes
    // again does not show.
    s.bytes = file_bytes(schedule_path());
    s.editor = editor();
    if (s.editor) s.typed = s.editor->text();
    return s;
  }
  // The effects between two sightings, in a fixed order.
  std::string effects(const Seen& a, const Seen& b) {
    // The order is that of the checks below, not of time. For "pick customer written rows 3 at
    // 2,3", one picker was opened, the file changed, the rows went from 2 to 3, and the cursor
    // ended on the third row, column 3.
    std::string out;
    const auto add = [&](const std::string& e) { out += (out.empty() ? "" : " ") + e; };
    // Keys and picks are listed one by one from where the first sighting stopped, so a key
    // dispatched twice appears twice. The counters further down give one word, however much they
    // rose.
    for (std::size_t i = a.keys; i < keys.size(); ++i) add("key " + std::to_string(keys[i]));
    for (std::size_t i = a.picks; i < pickers.opened.size(); ++i) {
      add(std::string("pick ") + kind_name(pickers.opened[i]));
    }
    if (b.said != a.said) add("say");
    if (b.dialogs > a.dialogs) add("dialog");
    // The console bench counts calls of a callback, and the office opens a window. Any further
    // visible top-level window is reported with this word as well.
    if (b.vehicle > a.vehicle || b.windows > a.windows) add("vehicle");
    if (b.recounts > a.recounts) add("recount");
    if (b.bytes != a.bytes) add("written");
    if (b.rows != a.rows) add("rows " + std::to_string(b.rows));
    // An editor that differs from the earlier one was newly opened. Tab on the console's planned
    // cell closes one editor and opens the next, and gives "edit" without "closed", because an
    // editor is open at both sightings.
    if (b.editor && b.editor != a.editor) add("edit");
    if (!b.editor && a.editor) add("closed");
    // Needs the same editor at both sightings. With a different one the text belongs to another
    // cell, and a difference would not mean that something was typed.
    if (b.editor && b.editor == a.editor && b.typed != a.typed) add("typed");
    if (b.row != a.row || b.column != a.column) {
      // Row and column count from 0, and they are the cursor's new place, not the distance moved.
      add("at " + std::to_string(b.row) + "," + std::to_string(b.column));
    }
    // The dash keeps "nothing happened" visible in the table and can't be mistaken for a case
    // whose expectation was left empty.
    return out.empty() ? "-" : out;
  }

  // The pickers and the key list sit in the base, so they are built before the grids that are
  // handed them and outlive the members of the derived benches.
  RecordingPickers pickers;
  std::vector<int> keys;  // the console's key dispatch
};

// Builds a plant in a temporary folder, replaces its schedule with two known rows, and shows the
// console's grid alone, without the console window around it. The console behind it is the
// counting one.
class ConsoleBench : public Bench {
 public:
  // Works because tmp is declared before plant: members are built in the order of declaration,
  // whatever the initializer list says.
  ConsoleBench() : plant(tmp.path() / "plant") {
    keld::data::create_plant(plant, false);
    station = std::make_unique<keld::Station>(plant, keld::Paths::DriveMap{},
                                              keld::Services{&dialogs_, &status, &clock});
    // The areas are used right below, so this has to come before them: the schedule's path is read
    // from its open area.
    keld::load_step(*station);
    station->set_console(&console);
    station->state.station_config.YYEJUNG = "Y";
    // The path is asked for while the area is still open. The area is then closed, a new table is
    // created at that path, and the area is opened on it again, so that the table is not replaced
    // under an open one.
    const std::string path = station->areas.at(keld::area::kSchedule).path();
    station->areas.close(keld::area::kSchedule);
    xbase::Table::create(path, keld::data::yejung_layout());
    station->areas.open(keld::area::kSchedule, path, "KELD_YEJUNG");
    xbase::Table& y = station->areas.at(keld::area::kSchedule);
    // The first row has no CH, so its JAN equals its YE, 6. In the second JAN is YE less CH, 10 -
    // 4 = 6. run_case relies on this order: row 0 for the other states, row 1 for Shipped.
    y.append({{"CODE", 1}, {"YE", m3("6")}, {"JAN", m3("6")}, {"BCODE", std::string("1240")}});
    y.append({{"CODE", 2},
              {"SCODE", std::string("100001")},
              {"HCODE", std::string("0001")},
              {"GNO", std::string("01")},
              {"YE", m3("10")},
              {"CH", m3("4")},
              {"JAN", m3("6")},
              {"REMK", std::string("abc")}});
    station->state.picker_protocol.RECPOS = 1;
    grid = std::make_unique<keld::console::ScheduleGrid>(*station, &pickers);
    // A fixed size keeps the clicks repeatable, as their points are taken from the cells'
    // rectangles. It must leave free space under the second row for the double click below the
    // rows.
    grid->resize(760, 262);
    grid->show();
    // Qt gives keyboard focus to widgets of the active window, and run_case sends its keys to the
    // focus widget.
    grid->activateWindow();
    grid->setup();
    // The codes are recorded as they come, and the table names them as numbers: Return gives "key
    // 13" and Escape "key 27" on the number column. Nothing acts on them here, so a deletion sent
    // this way leaves the rows as they are.
    grid->key_chk = [this](int code) { keys.push_back(code); };
    grid->open_vehicle_status = [this] { ++vehicle_; };
    settle();
  }
  // The grid is taken down first, while the station and pickers it was built with still stand. The
  // station then lets go of the console, which is a member of this bench and not the station's
  // own.
  ~ConsoleBench() override {
    grid.reset();
    station->set_console(nullptr);
  }
  QTableView* view() override { return grid->Grid3; }
  void enter(State state) override {
    // Ticking the box goes through its signal, as a user's click would. Editing and Shipped need
    // nothing here: run_case makes them by opening an editor or by choosing the second row.
    if (state == State::Codes) grid->Check4->setChecked(true);
    settle();
  }
  QString said() override { return status.text8(); }
  std::string schedule_path() override { return station->areas.at(keld::area::kSchedule).path(); }
  const QStringList& dialogs() override { return dialogs_.shown; }
  int recounts() override { return console.recounts; }
  int vehicle() override { return vehicle_; }

  // Declared first and so destroyed last: the folder outlives the station, whose tables are open
  // inside it.
  keldtest::TempFolder tmp;
  std::filesystem::path plant;
  keld::SilentDialogs dialogs_;
  keld::MemoryStatusLine status;
  keld::SystemClock clock;
  CountingConsole console;
  std::unique_ptr<keld::Station> station;
  std::unique_ptr<keld::console::ScheduleGrid> grid;
  int vehicle_ = 0;
};

// Runs the whole office form, not just its grid, so keys the grid leaves alone can reach the form.
// That is why Escape gives "dialog" in the office's idle rows.
class OfficeBench : public Bench {
 public:
  OfficeBench() {
    keld::Station& s = o.station();
    s.state.station_config.YYEJUNG = "Y";
    s.state.station_config.dDONG = "Y";
    xbase::Table& y = s.areas.at(keld::area::kSchedule);
    // As on the console bench, the first row has no CH and the second does: 30 stays 30, and 10 -
    // 2 = 8. The rows go in before the form is built, so it finds them when it first reads the
    // schedule.
    y.append({{"CODE", 1}, {"YE", m3("30")}, {"JAN", m3("30")}, {"BCODE", std::string("1240")}});
    y.append({{"CODE", 2},
              {"SCODE", std::string("100001")},
              {"YE", m3("10")},
              {"CH", m3("2")},
              {"JAN", m3("8")},
              {"NUGE", 1},
              {"BCODE", std::string("2180")},
              {"REMK", std::string("abc")}});
    // Adds the mix named by the BCODE of the first row, 1240. The second row names 2180, which is
    // not added here.
    s.areas.at(keld::area::kMix)
        .append({{"BCODE", "1240"}, {"BGMAX", "25"}, {"BHCGD", "240"}, {"BSLMP", "15"}});
    v = std::make_unique<keld::office::vema>(s, o.EXT_CNT);
    // The recording pickers are in place before the form is shown and before any event is sent to
    // it.
    v->set_pickers(&pickers, nullptr);
    v->show();
    v->activateWindow();
    settle();
  }
  QTableView* view() override { return v->Grid3; }
  void enter(State state) override {
    if (state == State::Codes) {
      // The field is set directly, which by itself tells the grid nothing, so the grid is rebuilt
      // to take up the new mode. The first cell index is taken after this.
      o.station().state.work = 1;
      v->office_grid->rebuild();
    }
    settle();
  }
  // The office has two places for a message, a box on the form and the status line, and a change
  // in either counts. The bar keeps them apart, so a text that moves from one to the other is
  // still a change.
  QString said() override { return v->Text5->text() + "|" + o.status.text8(); }
  std::string schedule_path() override {
    return o.station().areas.at(keld::area::kSchedule).path();
  }
  const QStringList& dialogs() override { return o.dialogs.shown; }

  // Declared before the form and so destroyed after it, since the form works on this plant's
  // station.
  keldtest::OfficePlant o;
  std::unique_ptr<keld::office::vema> v;
};

// Plays one case from start to finish and returns its effects as text. Each call builds a fresh
// bench, so a case that deletes a row or leaves an editor open can't touch the next one. If the
// state can't be reached, the returned text says so and matches no expectation.
std::string run_case(const Case& c) {
  // Has to come before the bench, whose constructor makes widgets; Qt allows none without an
  // application.
  keldtest::office_gui();
  std::unique_ptr<Bench> bench;
  if (c.grid == Grid::Console) {
    bench = std::make_unique<ConsoleBench>();
  } else {
    bench = std::make_unique<OfficeBench>();
  }
  QTableView* view = bench->view();
  // Comes before an index is taken from the model, because a change of mode may rebuild the grid,
  // and an index from before a rebuild must not be used after it.
  bench->enter(c.state);
  const int row = c.state == State::Shipped ? 1 : 0;
  const QModelIndex at = view->model()->index(row, c.column);
  // An expectation rather than an assertion, since the asserting macros return nothing and can't
  // stand in a function that returns a string. The case is marked as failed and goes on.
  EXPECT_FALSE(view->isColumnHidden(c.column)) << "the column is hidden";
  view->setFocus();
  view->setCurrentIndex(at);
  settle();
  // The grid may answer a cursor move with a move of its own. An event sent then would test
  // another cell than the case names, so the case ends here.
  if (view->currentIndex() != at) return "not placed";
  if (c.state == State::Editing) {
    // Opens the editor directly, not by Return or F2, so the editing cases do not depend on what
    // those keys do in the column.
    view->edit(at);
    settle();
    if (!bench->editor()) return "no editor";
    // Keys go to the focus widget, so the editor has to have the focus to get them first.
    bench->editor()->setFocus();
  }
  // A click while a cell is typed goes to the cell below.
  const QModelIndex target =
      c.state == State::Editing ? view->model()->index(row + 1, c.column) : at;
  // Taken after the cursor is placed, since the view may scroll to bring that cell into sight. The
  // rectangle is in the viewport's coordinates, and for that reason the clicks go to the viewport
  // and not to the view.
  const QPoint point = view->visualRect(target).center();
  // The last step before the event, so that recounts, moves and editors caused by the preparation
  // are not taken for effects of the event.
  const Seen before = bench->seen();
  switch (c.event.act) {
    case Act::Key: {
      // The editor if one is open, otherwise whatever the grid has given the focus to. The view
      // stands in when no widget has the focus.
      QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : view;
      QTest::keyClick(to, c.event.key, c.event.mods);
      break;
    }
    case Act::Click:
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
      break;
    case Act::RightClick:
      QTest::mouseClick(view->viewport(), Qt::RightButton, {}, point);
      break;
    case Act::DoubleClick:
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
      break;
    case Act::BlankDoubleClick: {
      // Aims at the middle of the column, 30 pixels under the last row, and not at the point
      // worked out above. If that row's rectangle ended at y 59, the click would land at y 89.
      // Both benches start with two rows, so a last row exists.
      const int last = view->model()->rowCount() - 1;
      const QRect r = view->visualRect(view->model()->index(last, c.column));
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                         QPoint(r.center().x(), r.bottom() + 30));
      break;
    }
  }
  // Closing editors and deferred moves are finished before the second look. Without this an editor
  // on its way out would still count as open.
  settle();
  return bench->effects(before, bench->seen());
}

// Names a case in failure messages, for instance "office column 10 key Ctrl+P editing". The column
// is given as its number, not by the constant used in the table.
std::string describe(const Case& c) {
  // Both lists are indexed by the value of the enumerator, so they must keep the order of State
  // and Act. An enumerator added without its name here would read past the end.
  static const char* states[] = {"idle", "editing", "shipped", "codes"};
  static const char* acts[] = {"key", "click", "right click", "double click", "blank double click"};
  std::string s = c.grid == Grid::Console ? "console" : "office";
  s += " column " + std::to_string(c.column) + " " + acts[int(c.event.act)];
  if (c.event.act == Act::Key) {
    // The modifiers and the key are joined into one number, the form in which QKeySequence takes a
    // combination, so that it prints as "Shift+F10" and not as the key alone.
    s += " " + QKeySequence(int(c.event.mods) | c.event.key).toString().toStdString();
  }
  return s + " " + states[int(c.state)];
}

// Short names that keep a case on one line of the table.
constexpr Grid C = Grid::Console, O = Grid::Office;
constexpr State kIdle = State::Idle, kEditing = State::Editing, kShipped = State::Shipped,
                kCodes = State::Codes;

// Each row is a grid, a column, an event, a state and the text effects must return, compared whole
// and in its order of words. The two grids have rows of their own even where they agree, because
// they often do not: Return on an idle customer cell opens the picker in the console and gives a
// message in the office. A row may only name a column that is visible in its state, which is why
// the customer and site code columns appear under kCodes alone.
const Case kCases[] = {
    // The console's grid: keys with nothing typed.
    {C, col::kNo, key(Qt::Key_Delete), kIdle, "key 7"},
    {C, col::kNo, key(Qt::Key_Insert), kIdle, "key 22"},
    {C, col::kNo, key(Qt::Key_Return), kIdle, "key 13"},
    {C, col::kNo, key(Qt::Key_Escape), kIdle, "key 27"},
    {C, col::kNo, key(Qt::Key_F2), kIdle, "key -1"},
    {C, col::kNo, key(Qt::Key_F3), kIdle, "key -2"},
    {C, col::kNo, key(Qt::Key_F5), kIdle, "key -4"},
    {C, col::kNo, key(Qt::Key_F6), kIdle, "key -5"},
    {C, col::kNo, key(Qt::Key_F11), kIdle, "key 133"},
    {C, col::kNo, key(Qt::Key_F12), kIdle, "key 134"},
    {C, col::kNo, key(Qt::Key_Right), kIdle, "at 0,3"},
    {C, col::kNo, key(Qt::Key_Left), kIdle, "-"},
    {C, col::kNo, key(Qt::Key_Menu), kIdle, "-"},
    {C, col::kCustomer, key(Qt::Key_Delete), kIdle, "-"},
    {C, col::kCustomer, key(Qt::Key_Insert), kIdle, "-"},
    {C, col::kCustomer, key(Qt::Key_Return), kIdle, "pick customer"},
    {C, col::kCustomer, key(Qt::Key_Escape), kIdle, "-"},
    {C, col::kCustomer, key(Qt::Key_F2), kIdle, "-"},
    {C, col::kCustomer, key(Qt::Key_F3), kIdle, "-"},
    {C, col::kCustomer, key(Qt::Key_F5), kIdle, "key -4"},
    {C, col::kCustomer, key(Qt::Key_F6), kIdle, "key -5"},
    {C, col::kCustomer, key(Qt::Key_F11), kIdle, "key 133"},
    {C, col::kCustomer, key(Qt::Key_F12), kIdle, "key 134"},
    {C, col::kCustomer, key(Qt::Key_Right), kIdle, "at 0,5"},
    {C, col::kCustomer, key(Qt::Key_Left), kIdle, "at 0,1"},
    {C, col::kCustomer, key(Qt::Key_Menu), kIdle, "-"},
    {C, col::kSite, key(Qt::Key_Delete), kIdle, "-"},
    {C, col::kSite, key(Qt::Key_Insert), kIdle, "-"},
    {C, col::kSite, key(Qt::Key_Return), kIdle, "pick site"},
    {C, col::kSite, key(Qt::Key_Escape), kIdle, "-"},
    {C, col::kSite, key(Qt::Key_F2), kIdle, "-"},
    {C, col::kSite, key(Qt::Key_F3), kIdle, "-"},
    {C, col::kSite, key(Qt::Key_F5), kIdle, "key -4"},
    {C, col::kSite, key(Qt::Key_F6), kIdle, "key -5"},
    {C, col::kSite, key(Qt::Key_F11), kIdle, "key 133"},
    {C, col::kSite, key(Qt::Key_F12), kIdle, "key 134"},
    {C, col::kSite, key(Qt::Key_Right), kIdle, "at 0,6"},
    {C, col::kSite, key(Qt::Key_Left), kIdle, "at 0,3"},
    {C, col::kSite, key(Qt::Key_Menu), kIdle, "-"},
    {C, col::kAggregate, key(Qt::Key_Delete), kIdle, "-"},
    {C, col::kAggregate, key(Qt::Key_Insert), kIdle, "-"},
    {C, col::kAggregate, key(Qt::Key_Return), kIdle, "pick aggregate"},
    {C, col::kAggregate, key(Qt::Key_Escape), kIdle, "-"},
    {C, col::kAggregate, key(Qt::Key_F2), kIdle, "-"},
    {C, col::kAggregate, key(Qt::Key_F3), kIdle, "-"},
    {C, col::kAggregate, key(Qt::Key_F5), kIdle, "key -4"},
    {C, col::kAggregate, key(Qt::Key_F6), kIdle, "key -5"},
    {C, col::kAggregate, key(Qt::Key_F11), kIdle, "-"},
    {C, col::kAggregate, key(Qt::Key_F12), kIdle, "-"},
    {C, col::kAggregate, key(Qt::Key_Right), kIdle, "at 0,7"},
    {C, col::kAggregate, key(Qt::Key_Left), kIdle, "at 0,5"},
    {C, col::kAggregate, key(Qt::Key_Menu), kIdle, "-"},
    {C, col::kCement, key(Qt::Key_Delete), kIdle, "-"},
    {C, col::kCement, key(Qt::Key_Insert), kIdle, "-"},
    {C, col::kCement, key(Qt::Key_Return), kIdle, "pick cement"},
    {C, col::kCement, key(Qt::Key_Escape), kIdle, "-"},
    {C, col::kCement, key(Qt::Key_F2), kIdle, "-"},
    {C, col::kCement, key(Qt::Key_F3), kIdle, "-"},
    {C, col::kCement, key(Qt::Key_F5), kIdle, "key -4"},
    {C, col::kCement, key(Qt::Key_F6), kIdle, "key -5"},
    {C, col::kCement, key(Qt::Key_F11), kIdle, "-"},
    {C, col::kCement, key(Qt::Key_F12), kIdle, "-"},
    {C, col::kCement, key(Qt::Key_Right), kIdle, "at 0,8"},
    {C, col::kCement, key(Qt::Key_Left), kIdle, "at 0,6"},
    {C, col::kCement, key(Qt::Key_Menu), kIdle, "-"},
    {C, col::kMixCode, key(Qt::Key_Delete), kIdle, "-"},
    {C, col::kMixCode, key(Qt::Key_Insert), kIdle, "-"},
    {C, col::kMixCode, key(Qt::Key_Return), kIdle, "pick mix"},
    {C, col::kMixCode, key(Qt::Key_Escape), kIdle, "-"},
    {C, col::kMixCode, key(Qt::Key_F2), kIdle, "-"},
    {C, col::kMixCode, key(Qt::Key_F3), kIdle, "-"},
    {C, col::kMixCode, key(Qt::Key_F5), kIdle, "key -4"},
    {C, col::kMixCode, key(Qt::Key_F6), kIdle, "key -5"},
    {C, col::kMixCode, key(Qt::Key_F11), kIdle, "-"},
    {C, col::kMixCode, key(Qt::Key_F12), kIdle, "-"},
    {C, col::kMixCode, key(Qt::Key_Right), kIdle, "at 0,9"},
    {C, col::kMixCode, key(Qt::Key_Left), kIdle, "at 0,7"},
    {C, col::kMixCode, key(Qt::Key_Menu), kIdle, "-"},
    {C, col::kMix, key(Qt::Key_Delete), kIdle, "-"},
    {C, col::kMix, key(Qt::Key_Insert), kIdle, "-"},
    {C, col::kMix, key(Qt::Key_Return), kIdle, "pick mix"},
    {C, col::kMix, key(Qt::Key_Escape), kIdle, "-"},
    {C, col::kMix, key(Qt::Key_F2), kIdle, "-"},
    {C, col::kMix, key(Qt::Key_F3), kIdle, "-"},
    {C, col::kMix, key(Qt::Key_F5), kIdle, "key -4"},
    {C, col::kMix, key(Qt::Key_F6), kIdle, "key -5"},
    {C, col::kMix, key(Qt::Key_F11), kIdle, "-"},
    {C, col::kMix, key(Qt::Key_F12), kIdle, "-"},
    {C, col::kMix, key(Qt::Key_Right), kIdle, "at 0,10"},
    {C, col::kMix, key(Qt::Key_Left), kIdle, "at 0,8"},
    {C, col::kMix, key(Qt::Key_Menu), kIdle, "-"},
    {C, col::kPlanned, key(Qt::Key_Delete), kIdle, "-"},
    {C, col::kPlanned, key(Qt::Key_Insert), kIdle, "-"},
    {C, col::kPlanned, key(Qt::Key_Return), kIdle, "edit"},
    {C, col::kPlanned, key(Qt::Key_Escape), kIdle, "-"},
    {C, col::kPlanned, key(Qt::Key_F2), kIdle, "edit"},
    {C, col::kPlanned, key(Qt::Key_F3), kIdle, "-"},
    {C, col::kPlanned, key(Qt::Key_F5), kIdle, "key -4"},
    {C, col::kPlanned, key(Qt::Key_F6), kIdle, "key -5"},
    {C, col::kPlanned, key(Qt::Key_F11), kIdle, "-"},
    {C, col::kPlanned, key(Qt::Key_F12), kIdle, "-"},
    {C, col::kPlanned, key(Qt::Key_Right), kIdle, "recount at 0,11"},
    {C, col::kPlanned, key(Qt::Key_Left), kIdle, "recount at 0,9"},
    {C, col::kPlanned, key(Qt::Key_Menu), kIdle, "-"},
    {C, col::kShipped, key(Qt::Key_Delete), kIdle, "-"},
    {C, col::kShipped, key(Qt::Key_Insert), kIdle, "-"},
    {C, col::kShipped, key(Qt::Key_Return), kIdle, "edit"},
    {C, col::kShipped, key(Qt::Key_Escape), kIdle, "-"},
    {C, col::kShipped, key(Qt::Key_F2), kIdle, "edit"},
    {C, col::kShipped, key(Qt::Key_F3), kIdle, "-"},
    {C, col::kShipped, key(Qt::Key_F5), kIdle, "key -4"},
    {C, col::kShipped, key(Qt::Key_F6), kIdle, "key -5"},
    {C, col::kShipped, key(Qt::Key_F11), kIdle, "-"},
    {C, col::kShipped, key(Qt::Key_F12), kIdle, "-"},
    {C, col::kShipped, key(Qt::Key_Right), kIdle, "recount at 0,12"},
    {C, col::kShipped, key(Qt::Key_Left), kIdle, "recount at 0,10"},
    {C, col::kShipped, key(Qt::Key_Menu), kIdle, "-"},
    {C, col::kRemark, key(Qt::Key_Delete), kIdle, "-"},
    {C, col::kRemark, key(Qt::Key_Insert), kIdle, "-"},
    {C, col::kRemark, key(Qt::Key_Return), kIdle, "edit"},
    {C, col::kRemark, key(Qt::Key_Escape), kIdle, "-"},
    {C, col::kRemark, key(Qt::Key_F2), kIdle, "edit"},
    {C, col::kRemark, key(Qt::Key_F3), kIdle, "-"},
    {C, col::kRemark, key(Qt::Key_F5), kIdle, "key -4"},
    {C, col::kRemark, key(Qt::Key_F6), kIdle, "key -5"},
    {C, col::kRemark, key(Qt::Key_F11), kIdle, "-"},
    {C, col::kRemark, key(Qt::Key_F12), kIdle, "-"},
    {C, col::kRemark, key(Qt::Key_Right), kIdle, "-"},
    {C, col::kRemark, key(Qt::Key_Left), kIdle, "at 0,16"},
    {C, col::kRemark, key(Qt::Key_Menu), kIdle, "-"},
    // Enter on a shipped row.
    {C, col::kCustomer, key(Qt::Key_Return), kShipped, "say"},
    {C, col::kAggregate, key(Qt::Key_Return), kShipped, "dialog"},
    {C, col::kMix, key(Qt::Key_Return), kShipped, "dialog"},
    {C, col::kPlanned, key(Qt::Key_Return), kShipped, "edit"},
    {C, col::kRemark, key(Qt::Key_Return), kShipped, "edit"},
    // The code columns shown (edit mode).
    {C, col::kCustomerCode, key(Qt::Key_Return), kCodes, "edit"},
    {C, col::kCustomerCode, key(Qt::Key_F11), kCodes, "-"},
    {C, col::kCustomerCode, key(Qt::Key_Delete), kCodes, "-"},
    {C, col::kCustomerCode, key(Qt::Key_Insert), kCodes, "-"},
    {C, col::kSiteCode, key(Qt::Key_Return), kCodes, "edit"},
    {C, col::kSiteCode, key(Qt::Key_F11), kCodes, "-"},
    {C, col::kSiteCode, key(Qt::Key_Delete), kCodes, "-"},
    {C, col::kSiteCode, key(Qt::Key_Insert), kCodes, "-"},
    {C, col::kMixCode, key(Qt::Key_Return), kCodes, "pick mix"},
    {C, col::kMixCode, key(Qt::Key_F11), kCodes, "-"},
    {C, col::kMixCode, key(Qt::Key_Delete), kCodes, "-"},
    {C, col::kMixCode, key(Qt::Key_Insert), kCodes, "-"},
    {C, col::kCustomer, key(Qt::Key_Return), kCodes, "pick customer"},
    {C, col::kCustomer, key(Qt::Key_F11), kCodes, "key 133"},
    {C, col::kCustomer, key(Qt::Key_Delete), kCodes, "-"},
    {C, col::kCustomer, key(Qt::Key_Insert), kCodes, "-"},
    // A cell editor open: the keys go to it first.
    {C, col::kPlanned, key(Qt::Key_Delete), kEditing, "typed"},
    {C, col::kPlanned, key(Qt::Key_Insert), kEditing, "-"},
    {C, col::kPlanned, key(Qt::Key_Return), kEditing, "closed"},
    {C, col::kPlanned, key(Qt::Key_Escape), kEditing, "closed"},
    {C, col::kPlanned, key(Qt::Key_F5), kEditing, "key -4"},
    {C, col::kPlanned, key(Qt::Key_F11), kEditing, "-"},
    {C, col::kPlanned, key(Qt::Key_F12), kEditing, "-"},
    {C, col::kPlanned, key(Qt::Key_Tab), kEditing, "recount edit at 0,11"},
    {C, col::kRemark, key(Qt::Key_Delete), kEditing, "-"},
    {C, col::kRemark, key(Qt::Key_Insert), kEditing, "-"},
    {C, col::kRemark, key(Qt::Key_Return), kEditing, "closed"},
    {C, col::kRemark, key(Qt::Key_Escape), kEditing, "closed"},
    {C, col::kRemark, key(Qt::Key_F5), kEditing, "key -4"},
    {C, col::kRemark, key(Qt::Key_F11), kEditing, "-"},
    {C, col::kRemark, key(Qt::Key_F12), kEditing, "-"},
    {C, col::kRemark, key(Qt::Key_Tab), kEditing, "closed at 1,1"},
    // The mouse.
    {C, col::kNo, kClick, kIdle, "-"},
    {C, col::kNo, kRight, kIdle, "-"},
    {C, col::kNo, kDouble, kIdle, "-"},
    {C, col::kCustomer, kClick, kIdle, "-"},
    {C, col::kCustomer, kRight, kIdle, "-"},
    {C, col::kCustomer, kDouble, kIdle, "-"},
    {C, col::kSite, kClick, kIdle, "-"},
    {C, col::kSite, kRight, kIdle, "-"},
    {C, col::kSite, kDouble, kIdle, "-"},
    {C, col::kAggregate, kClick, kIdle, "-"},
    {C, col::kAggregate, kRight, kIdle, "say"},
    {C, col::kAggregate, kDouble, kIdle, "-"},
    {C, col::kCement, kClick, kIdle, "-"},
    {C, col::kCement, kRight, kIdle, "-"},
    {C, col::kCement, kDouble, kIdle, "-"},
    {C, col::kMixCode, kClick, kIdle, "-"},
    {C, col::kMixCode, kRight, kIdle, "-"},
    {C, col::kMixCode, kDouble, kIdle, "-"},
    {C, col::kMix, kClick, kIdle, "at 0,8"},
    {C, col::kMix, kRight, kIdle, "say"},
    {C, col::kMix, kDouble, kIdle, "pick mix"},
    {C, col::kPlanned, kClick, kIdle, "-"},
    {C, col::kPlanned, kRight, kIdle, "-"},
    {C, col::kPlanned, kDouble, kIdle, "-"},
    {C, col::kRemark, kClick, kIdle, "-"},
    {C, col::kRemark, kRight, kIdle, "-"},
    {C, col::kRemark, kDouble, kIdle, "-"},
    // The mouse on a shipped row.
    {C, col::kCustomer, kClick, kShipped, "-"},
    {C, col::kCustomer, kRight, kShipped, "-"},
    {C, col::kCustomer, kDouble, kShipped, "-"},
    {C, col::kMix, kClick, kShipped, "-"},
    {C, col::kMix, kRight, kShipped, "say"},
    {C, col::kMix, kDouble, kShipped, "dialog"},
    {C, col::kRemark, kClick, kShipped, "-"},
    {C, col::kRemark, kRight, kShipped, "vehicle"},
    {C, col::kRemark, kDouble, kShipped, "say"},
    // The mouse on the cell below while a cell is typed.
    {C, col::kPlanned, kClick, kEditing, "recount closed at 1,10"},
    {C, col::kPlanned, kRight, kEditing, "recount closed at 1,10"},
    {C, col::kPlanned, kDouble, kEditing, "recount closed at 1,10"},
    // A double click below the rows: a new row, in the edit mode.
    {C, col::kNo, kBlankDouble, kIdle, "-"},
    {C, col::kNo, kBlankDouble, kCodes, "pick customer written rows 3 at 2,3"},
    // The mouse with the code columns shown.
    {C, col::kCustomer, kClick, kCodes, "-"},
    {C, col::kCustomer, kRight, kCodes, "-"},
    {C, col::kCustomer, kDouble, kCodes, "pick customer"},
    {C, col::kSite, kClick, kCodes, "-"},
    {C, col::kSite, kRight, kCodes, "-"},
    {C, col::kSite, kDouble, kCodes, "pick site"},
    {C, col::kAggregate, kClick, kCodes, "-"},
    {C, col::kAggregate, kRight, kCodes, "say"},
    {C, col::kAggregate, kDouble, kCodes, "pick aggregate"},
    {C, col::kCement, kClick, kCodes, "-"},
    {C, col::kCement, kRight, kCodes, "-"},
    {C, col::kCement, kDouble, kCodes, "pick cement"},
    {C, col::kMixCode, kClick, kCodes, "-"},
    {C, col::kMixCode, kRight, kCodes, "-"},
    {C, col::kMixCode, kDouble, kCodes, "pick mix"},
    {C, col::kMix, kClick, kCodes, "at 0,8"},
    {C, col::kMix, kRight, kCodes, "say"},
    {C, col::kMix, kDouble, kCodes, "pick mix"},
    {C, col::kRemark, kClick, kCodes, "-"},
    {C, col::kRemark, kRight, kCodes, "-"},
    {C, col::kRemark, kDouble, kCodes, "say"},
    // Ins and Del on the number in the other states.
    {C, col::kNo, key(Qt::Key_Insert), kCodes, "key 22"},
    {C, col::kNo, key(Qt::Key_Delete), kShipped, "key 7"},
    // The office's grid: keys with nothing typed (Esc is the form's: it asks to close).
    {O, gcol::kNo, key(Qt::Key_Delete), kIdle, "dialog written rows 1"},
    {O, gcol::kNo, key(Qt::Key_Insert), kIdle, "-"},
    {O, gcol::kNo, key(Qt::Key_Return), kIdle, "-"},
    {O, gcol::kNo, key(Qt::Key_Escape), kIdle, "dialog"},
    {O, gcol::kNo, key(Qt::Key_F2), kIdle, "-"},
    {O, gcol::kNo, key(Qt::Key_F3), kIdle, "-"},
    {O, gcol::kNo, key(Qt::Key_F5), kIdle, "-"},
    {O, gcol::kNo, key(Qt::Key_F6), kIdle, "-"},
    {O, gcol::kNo, key(Qt::Key_F11), kIdle, "-"},
    {O, gcol::kNo, key(Qt::Key_F12), kIdle, "-"},
    {O, gcol::kNo, key(Qt::Key_Right), kIdle, "at 0,3"},
    {O, gcol::kNo, key(Qt::Key_Left), kIdle, "-"},
    {O, gcol::kNo, key(Qt::Key_Menu), kIdle, "-"},
    {O, gcol::kNo, key(Qt::Key_P, Qt::ControlModifier), kIdle, "dialog"},
    {O, gcol::kNo, key(Qt::Key_F10, Qt::ShiftModifier), kIdle, "-"},
    {O, gcol::kCustomer, key(Qt::Key_Delete), kIdle, "-"},
    {O, gcol::kCustomer, key(Qt::Key_Insert), kIdle, "-"},
    {O, gcol::kCustomer, key(Qt::Key_Return), kIdle, "say"},
    {O, gcol::kCustomer, key(Qt::Key_Escape), kIdle, "dialog"},
    {O, gcol::kCustomer, key(Qt::Key_F2), kIdle, "-"},
    {O, gcol::kCustomer, key(Qt::Key_F3), kIdle, "-"},
    {O, gcol::kCustomer, key(Qt::Key_F5), kIdle, "-"},
    {O, gcol::kCustomer, key(Qt::Key_F6), kIdle, "-"},
    {O, gcol::kCustomer, key(Qt::Key_F11), kIdle, "-"},
    {O, gcol::kCustomer, key(Qt::Key_F12), kIdle, "-"},
    {O, gcol::kCustomer, key(Qt::Key_Right), kIdle, "at 0,5"},
    {O, gcol::kCustomer, key(Qt::Key_Left), kIdle, "at 0,1"},
    {O, gcol::kCustomer, key(Qt::Key_Menu), kIdle, "-"},
    {O, gcol::kCustomer, key(Qt::Key_P, Qt::ControlModifier), kIdle, "-"},
    {O, gcol::kCustomer, key(Qt::Key_F10, Qt::ShiftModifier), kIdle, "-"},
    {O, gcol::kSite, key(Qt::Key_Delete), kIdle, "-"},
    {O, gcol::kSite, key(Qt::Key_Insert), kIdle, "-"},
    {O, gcol::kSite, key(Qt::Key_Return), kIdle, "pick site"},
    {O, gcol::kSite, key(Qt::Key_Escape), kIdle, "dialog"},
    {O, gcol::kSite, key(Qt::Key_F2), kIdle, "-"},
    {O, gcol::kSite, key(Qt::Key_F3), kIdle, "-"},
    {O, gcol::kSite, key(Qt::Key_F5), kIdle, "-"},
    {O, gcol::kSite, key(Qt::Key_F6), kIdle, "-"},
    {O, gcol::kSite, key(Qt::Key_F11), kIdle, "-"},
    {O, gcol::kSite, key(Qt::Key_F12), kIdle, "-"},
    {O, gcol::kSite, key(Qt::Key_Right), kIdle, "at 0,6"},
    {O, gcol::kSite, key(Qt::Key_Left), kIdle, "at 0,3"},
    {O, gcol::kSite, key(Qt::Key_Menu), kIdle, "-"},
    {O, gcol::kSite, key(Qt::Key_P, Qt::ControlModifier), kIdle, "-"},
    {O, gcol::kSite, key(Qt::Key_F10, Qt::ShiftModifier), kIdle, "-"},
    {O, gcol::kAggregate, key(Qt::Key_Delete), kIdle, "-"},
    {O, gcol::kAggregate, key(Qt::Key_Insert), kIdle, "-"},
    {O, gcol::kAggregate, key(Qt::Key_Return), kIdle, "pick aggregate"},
    {O, gcol::kAggregate, key(Qt::Key_Escape), kIdle, "dialog"},
    {O, gcol::kAggregate, key(Qt::Key_F2), kIdle, "edit"},
    {O, gcol::kAggregate, key(Qt::Key_F3), kIdle, "-"},
    {O, gcol::kAggregate, key(Qt::Key_F5), kIdle, "-"},
    {O, gcol::kAggregate, key(Qt::Key_F6), kIdle, "-"},
    {O, gcol::kAggregate, key(Qt::Key_F11), kIdle, "-"},
    {O, gcol::kAggregate, key(Qt::Key_F12), kIdle, "-"},
    {O, gcol::kAggregate, key(Qt::Key_Right), kIdle, "at 0,7"},
    {O, gcol::kAggregate, key(Qt::Key_Left), kIdle, "at 0,5"},
    {O, gcol::kAggregate, key(Qt::Key_Menu), kIdle, "say"},
    {O, gcol::kAggregate, key(Qt::Key_P, Qt::ControlModifier), kIdle, "-"},
    {O, gcol::kAggregate, key(Qt::Key_F10, Qt::ShiftModifier), kIdle, "say"},
    {O, gcol::kCement, key(Qt::Key_Delete), kIdle, "-"},
    {O, gcol::kCement, key(Qt::Key_Insert), kIdle, "-"},
    {O, gcol::kCement, key(Qt::Key_Return), kIdle, "pick cement"},
    {O, gcol::kCement, key(Qt::Key_Escape), kIdle, "dialog"},
    {O, gcol::kCement, key(Qt::Key_F2), kIdle, "edit"},
    {O, gcol::kCement, key(Qt::Key_F3), kIdle, "-"},
    {O, gcol::kCement, key(Qt::Key_F5), kIdle, "-"},
    {O, gcol::kCement, key(Qt::Key_F6), kIdle, "-"},
    {O, gcol::kCement, key(Qt::Key_F11), kIdle, "-"},
    {O, gcol::kCement, key(Qt::Key_F12), kIdle, "-"},
    {O, gcol::kCement, key(Qt::Key_Right), kIdle, "at 0,8"},
    {O, gcol::kCement, key(Qt::Key_Left), kIdle, "at 0,6"},
    {O, gcol::kCement, key(Qt::Key_Menu), kIdle, "-"},
    {O, gcol::kCement, key(Qt::Key_P, Qt::ControlModifier), kIdle, "-"},
    {O, gcol::kCement, key(Qt::Key_F10, Qt::ShiftModifier), kIdle, "-"},
    {O, gcol::kMixCode, key(Qt::Key_Delete), kIdle, "-"},
    {O, gcol::kMixCode, key(Qt::Key_Insert), kIdle, "-"},
    {O, gcol::kMixCode, key(Qt::Key_Return), kIdle, "written"},
    {O, gcol::kMixCode, key(Qt::Key_Escape), kIdle, "dialog"},
    {O, gcol::kMixCode, key(Qt::Key_F2), kIdle, "edit"},
    {O, gcol::kMixCode, key(Qt::Key_F3), kIdle, "-"},
    {O, gcol::kMixCode, key(Qt::Key_F5), kIdle, "-"},
    {O, gcol::kMixCode, key(Qt::Key_F6), kIdle, "-"},
    {O, gcol::kMixCode, key(Qt::Key_F11), kIdle, "-"},
    {O, gcol::kMixCode, key(Qt::Key_F12), kIdle, "-"},
    {O, gcol::kMixCode, key(Qt::Key_Right), kIdle, "at 0,9"},
    {O, gcol::kMixCode, key(Qt::Key_Left), kIdle, "at 0,7"},
    {O, gcol::kMixCode, key(Qt::Key_Menu), kIdle, "-"},
    {O, gcol::kMixCode, key(Qt::Key_P, Qt::ControlModifier), kIdle, "-"},
    {O, gcol::kMixCode, key(Qt::Key_F10, Qt::ShiftModifier), kIdle, "-"},
    {O, gcol::kMix, key(Qt::Key_Delete), kIdle, "-"},
    {O, gcol::kMix, key(Qt::Key_Insert), kIdle, "-"},
    {O, gcol::kMix, key(Qt::Key_Return), kIdle, "pick mix"},
    {O, gcol::kMix, key(Qt::Key_Escape), kIdle, "dialog"},
    {O, gcol::kMix, key(Qt::Key_F2), kIdle, "-"},
    {O, gcol::kMix, key(Qt::Key_F3), kIdle, "-"},
    {O, gcol::kMix, key(Qt::Key_F5), kIdle, "-"},
    {O, gcol::kMix, key(Qt::Key_F6), kIdle, "-"},
    {O, gcol::kMix, key(Qt::Key_F11), kIdle, "-"},
    {O, gcol::kMix, key(Qt::Key_F12), kIdle, "-"},
    {O, gcol::kMix, key(Qt::Key_Right), kIdle, "at 0,10"},
    {O, gcol::kMix, key(Qt::Key_Left), kIdle, "at 0,8"},
    {O, gcol::kMix, key(Qt::Key_Menu), kIdle, "say"},
    {O, gcol::kMix, key(Qt::Key_P, Qt::ControlModifier), kIdle, "-"},
    {O, gcol::kMix, key(Qt::Key_F10, Qt::ShiftModifier), kIdle, "say"},
    {O, gcol::kPlanned, key(Qt::Key_Delete), kIdle, "-"},
    {O, gcol::kPlanned, key(Qt::Key_Insert), kIdle, "-"},
    {O, gcol::kPlanned, key(Qt::Key_Return), kIdle, "edit"},
    {O, gcol::kPlanned, key(Qt::Key_Escape), kIdle, "dialog"},
    {O, gcol::kPlanned, key(Qt::Key_F2), kIdle, "edit"},
    {O, gcol::kPlanned, key(Qt::Key_F3), kIdle, "-"},
    {O, gcol::kPlanned, key(Qt::Key_F5), kIdle, "-"},
    {O, gcol::kPlanned, key(Qt::Key_F6), kIdle, "-"},
    {O, gcol::kPlanned, key(Qt::Key_F11), kIdle, "-"},
    {O, gcol::kPlanned, key(Qt::Key_F12), kIdle, "-"},
    {O, gcol::kPlanned, key(Qt::Key_Right), kIdle, "at 0,14"},
    {O, gcol::kPlanned, key(Qt::Key_Left), kIdle, "at 0,9"},
    {O, gcol::kPlanned, key(Qt::Key_Menu), kIdle, "-"},
    {O, gcol::kPlanned, key(Qt::Key_P, Qt::ControlModifier), kIdle, "-"},
    {O, gcol::kPlanned, key(Qt::Key_F10, Qt::ShiftModifier), kIdle, "-"},
    {O, gcol::kRemark, key(Qt::Key_Delete), kIdle, "-"},
    {O, gcol::kRemark, key(Qt::Key_Insert), kIdle, "-"},
    {O, gcol::kRemark, key(Qt::Key_Return), kIdle, "edit"},
    {O, gcol::kRemark, key(Qt::Key_Escape), kIdle, "dialog"},
    {O, gcol::kRemark, key(Qt::Key_F2), kIdle, "edit"},
    {O, gcol::kRemark, key(Qt::Key_F3), kIdle, "-"},
    {O, gcol::kRemark, key(Qt::Key_F5), kIdle, "-"},
    {O, gcol::kRemark, key(Qt::Key_F6), kIdle, "-"},
    {O, gcol::kRemark, key(Qt::Key_F11), kIdle, "-"},
    {O, gcol::kRemark, key(Qt::Key_F12), kIdle, "-"},
    {O, gcol::kRemark, key(Qt::Key_Right), kIdle, "at 0,15"},
    {O, gcol::kRemark, key(Qt::Key_Left), kIdle, "at 0,10"},
    {O, gcol::kRemark, key(Qt::Key_Menu), kIdle, "-"},
    {O, gcol::kRemark, key(Qt::Key_P, Qt::ControlModifier), kIdle, "-"},
    {O, gcol::kRemark, key(Qt::Key_F10, Qt::ShiftModifier), kIdle, "-"},
    {O, gcol::kInterval, key(Qt::Key_Delete), kIdle, "-"},
    {O, gcol::kInterval, key(Qt::Key_Insert), kIdle, "-"},
    {O, gcol::kInterval, key(Qt::Key_Return), kIdle, "edit"},
    {O, gcol::kInterval, key(Qt::Key_Escape), kIdle, "dialog"},
    {O, gcol::kInterval, key(Qt::Key_F2), kIdle, "edit"},
    {O, gcol::kInterval, key(Qt::Key_F3), kIdle, "-"},
    {O, gcol::kInterval, key(Qt::Key_F5), kIdle, "-"},
    {O, gcol::kInterval, key(Qt::Key_F6), kIdle, "-"},
    {O, gcol::kInterval, key(Qt::Key_F11), kIdle, "-"},
    {O, gcol::kInterval, key(Qt::Key_F12), kIdle, "-"},
    {O, gcol::kInterval, key(Qt::Key_Right), kIdle, "at 0,17"},
    {O, gcol::kInterval, key(Qt::Key_Left), kIdle, "at 0,15"},
    {O, gcol::kInterval, key(Qt::Key_Menu), kIdle, "-"},
    {O, gcol::kInterval, key(Qt::Key_P, Qt::ControlModifier), kIdle, "-"},
    {O, gcol::kInterval, key(Qt::Key_F10, Qt::ShiftModifier), kIdle, "-"},
    // Enter on a shipped row.
    {O, gcol::kCustomer, key(Qt::Key_Return), kShipped, "say"},
    {O, gcol::kAggregate, key(Qt::Key_Return), kShipped, "dialog"},
    {O, gcol::kMix, key(Qt::Key_Return), kShipped, "dialog"},
    {O, gcol::kPlanned, key(Qt::Key_Return), kShipped, "edit"},
    {O, gcol::kRemark, key(Qt::Key_Return), kShipped, "edit"},
    // The code columns shown (edit mode).
    {O, gcol::kCustomerCode, key(Qt::Key_Return), kCodes, "edit"},
    {O, gcol::kCustomerCode, key(Qt::Key_Delete), kCodes, "-"},
    {O, gcol::kCustomerCode, key(Qt::Key_Insert), kCodes, "-"},
    {O, gcol::kSiteCode, key(Qt::Key_Return), kCodes, "edit"},
    {O, gcol::kSiteCode, key(Qt::Key_Delete), kCodes, "-"},
    {O, gcol::kSiteCode, key(Qt::Key_Insert), kCodes, "-"},
    {O, gcol::kCustomer, key(Qt::Key_Return), kCodes, "say"},
    {O, gcol::kCustomer, key(Qt::Key_Delete), kCodes, "-"},
    {O, gcol::kCustomer, key(Qt::Key_Insert), kCodes, "pick customer written rows 3 at 2,3"},
    // A cell editor open: the keys go to it first.
    {O, gcol::kPlanned, key(Qt::Key_Delete), kEditing, "typed"},
    {O, gcol::kPlanned, key(Qt::Key_Insert), kEditing, "-"},
    {O, gcol::kPlanned, key(Qt::Key_Return), kEditing, "closed"},
    {O, gcol::kPlanned, key(Qt::Key_Escape), kEditing, "closed"},
    {O, gcol::kPlanned, key(Qt::Key_F5), kEditing, "-"},
    {O, gcol::kPlanned, key(Qt::Key_Menu), kEditing, "-"},
    {O, gcol::kPlanned, key(Qt::Key_Tab), kEditing, "edit at 0,14"},
    {O, gcol::kPlanned, key(Qt::Key_P, Qt::ControlModifier), kEditing, "-"},
    {O, gcol::kRemark, key(Qt::Key_Delete), kEditing, "-"},
    {O, gcol::kRemark, key(Qt::Key_Insert), kEditing, "-"},
    {O, gcol::kRemark, key(Qt::Key_Return), kEditing, "closed"},
    {O, gcol::kRemark, key(Qt::Key_Escape), kEditing, "closed"},
    {O, gcol::kRemark, key(Qt::Key_F5), kEditing, "-"},
    {O, gcol::kRemark, key(Qt::Key_Menu), kEditing, "-"},
    {O, gcol::kRemark, key(Qt::Key_Tab), kEditing, "edit at 0,15"},
    {O, gcol::kRemark, key(Qt::Key_P, Qt::ControlModifier), kEditing, "-"},
    {O, gcol::kMixCode, key(Qt::Key_Delete), kEditing, "typed"},
    {O, gcol::kMixCode, key(Qt::Key_Insert), kEditing, "-"},
    {O, gcol::kMixCode, key(Qt::Key_Return), kEditing, "written closed"},
    {O, gcol::kMixCode, key(Qt::Key_Escape), kEditing, "closed"},
    {O, gcol::kMixCode, key(Qt::Key_F5), kEditing, "-"},
    {O, gcol::kMixCode, key(Qt::Key_Menu), kEditing, "-"},
    {O, gcol::kMixCode, key(Qt::Key_Tab), kEditing, "closed at 0,9"},
    {O, gcol::kMixCode, key(Qt::Key_P, Qt::ControlModifier), kEditing, "-"},
    // The mouse.
    {O, gcol::kNo, kClick, kIdle, "-"},
    {O, gcol::kNo, kRight, kIdle, "-"},
    {O, gcol::kNo, kDouble, kIdle, "-"},
    {O, gcol::kCustomer, kClick, kIdle, "-"},
    {O, gcol::kCustomer, kRight, kIdle, "-"},
    {O, gcol::kCustomer, kDouble, kIdle, "pick customer"},
    {O, gcol::kSite, kClick, kIdle, "-"},
    {O, gcol::kSite, kRight, kIdle, "-"},
    {O, gcol::kSite, kDouble, kIdle, "pick site"},
    {O, gcol::kAggregate, kClick, kIdle, "-"},
    {O, gcol::kAggregate, kRight, kIdle, "say"},
    {O, gcol::kAggregate, kDouble, kIdle, "pick aggregate"},
    {O, gcol::kCement, kClick, kIdle, "-"},
    {O, gcol::kCement, kRight, kIdle, "-"},
    {O, gcol::kCement, kDouble, kIdle, "pick cement"},
    {O, gcol::kMixCode, kClick, kIdle, "-"},
    {O, gcol::kMixCode, kRight, kIdle, "-"},
    {O, gcol::kMixCode, kDouble, kIdle, "pick mix"},
    {O, gcol::kMix, kClick, kIdle, "at 0,8"},
    {O, gcol::kMix, kRight, kIdle, "say"},
    {O, gcol::kMix, kDouble, kIdle, "pick mix"},
    {O, gcol::kPlanned, kClick, kIdle, "-"},
    {O, gcol::kPlanned, kRight, kIdle, "-"},
    {O, gcol::kPlanned, kDouble, kIdle, "-"},
    {O, gcol::kRemark, kClick, kIdle, "-"},
    {O, gcol::kRemark, kRight, kIdle, "-"},
    {O, gcol::kRemark, kDouble, kIdle, "-"},
    // The mouse on a shipped row.
    {O, gcol::kCustomer, kClick, kShipped, "-"},
    {O, gcol::kCustomer, kRight, kShipped, "-"},
    {O, gcol::kCustomer, kDouble, kShipped, "pick customer"},
    {O, gcol::kMix, kClick, kShipped, "at 1,8"},
    {O, gcol::kMix, kRight, kShipped, "say"},
    {O, gcol::kMix, kDouble, kShipped, "dialog"},
    {O, gcol::kMixCode, kClick, kShipped, "-"},
    {O, gcol::kMixCode, kRight, kShipped, "-"},
    {O, gcol::kMixCode, kDouble, kShipped, "dialog"},
    {O, gcol::kRemark, kClick, kShipped, "-"},
    {O, gcol::kRemark, kRight, kShipped, "vehicle"},
    {O, gcol::kRemark, kDouble, kShipped, "say"},
    // The mouse on the cell below while a cell is typed.
    {O, gcol::kPlanned, kClick, kEditing, "closed at 1,10"},
    {O, gcol::kPlanned, kRight, kEditing, "closed at 1,10"},
    {O, gcol::kPlanned, kDouble, kEditing, "closed at 1,10"},
    // A double click below the rows: a new row, in the edit mode.
    {O, gcol::kNo, kBlankDouble, kIdle, "-"},
    {O, gcol::kNo, kBlankDouble, kCodes, "pick customer written rows 3 at 2,3"},
    // The mouse with the code columns shown.
    {O, gcol::kCustomer, kClick, kCodes, "-"},
    {O, gcol::kCustomer, kRight, kCodes, "-"},
    {O, gcol::kCustomer, kDouble, kCodes, "pick customer"},
    {O, gcol::kSite, kClick, kCodes, "-"},
    {O, gcol::kSite, kRight, kCodes, "-"},
    {O, gcol::kSite, kDouble, kCodes, "pick site"},
    {O, gcol::kAggregate, kClick, kCodes, "-"},
    {O, gcol::kAggregate, kRight, kCodes, "say"},
    {O, gcol::kAggregate, kDouble, kCodes, "pick aggregate"},
    {O, gcol::kCement, kClick, kCodes, "-"},
    {O, gcol::kCement, kRight, kCodes, "-"},
    {O, gcol::kCement, kDouble, kCodes, "pick cement"},
    {O, gcol::kMixCode, kClick, kCodes, "-"},
    {O, gcol::kMixCode, kRight, kCodes, "-"},
    {O, gcol::kMixCode, kDouble, kCodes, "pick mix"},
    {O, gcol::kMix, kClick, kCodes, "at 0,8"},
    {O, gcol::kMix, kRight, kCodes, "say"},
    {O, gcol::kMix, kDouble, kCodes, "pick mix"},
    {O, gcol::kRemark, kClick, kCodes, "-"},
    {O, gcol::kRemark, kRight, kCodes, "-"},
    {O, gcol::kRemark, kDouble, kCodes, "-"},
    // Ins and Del on the number in the other states.
    {O, gcol::kNo, key(Qt::Key_Insert), kCodes, "pick customer written rows 3 at 2,3"},
    {O, gcol::kNo, key(Qt::Key_Delete), kShipped, "dialog"},
    {O, gcol::kNo, key(Qt::Key_Delete), kCodes, "dialog written rows 1"},
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << describe(c); }

// Holds nothing itself: run_case builds the bench, so no set-up is shared between the cases.
class GridKeys : public ::testing::TestWithParam<Case> {};

// Runs as a separate test for each row, so one failure does not stop the rest. The description is
// added to the message because the test's own name carries only a number.
TEST_P(GridKeys, DoWhatTheyDid) {
  const Case& c = GetParam();
  const std::string got = run_case(c);
  EXPECT_EQ(got, c.expected) << describe(c);
}

// The tests are numbered by their place in the table, from 0. A row put in the middle shifts the
// numbers of those after it, so a filter by number has to be looked up again.
INSTANTIATE_TEST_SUITE_P(BothGrids, GridKeys, ::testing::ValuesIn(kCases));

}  // namespace
