// The mix-design, aggregate and cement masters without forms: the grade text and mortar
// ratio, the two mix searches, where each choice goes, the cement form's Del guard and
// double-click, the mix form's marker, closing and code rewrite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/station_fixture.h"
#include "core/areas.h"
#include "core/console_interface.h"
#include "core/station.h"
#include "data/load_step.h"
#include "records/masters.h"
#include "records/picker.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

namespace fs = std::filesystem;
using keld::records::ChoiceOutcome;
using keld::records::MasterKind;
using keld::records::MasterScreen;
using keld::records::PickTarget;
using xbase::Table;

// Literals here are UTF-8 while the tables hold CP949 bytes, so Korean text is converted before it
// is stored or compared.
std::string k(const char* utf8) { return xbase::cp949(utf8); }

// Plays the ticket editor that receives a choice. It keeps the last value sent to each box.
class Boxes : public keld::records::PickRequester {
 public:
  void set_enabled(bool e) override { enabled = e; }
  bool takes_boxes() const override { return true; }
  // Trailing padding is cut but leading blanks stay, so the grade of a mix without a size arrives
  // as "  -1:3-".
  void set_box(int n, const std::string& v) override { boxes[n] = xbase::rtrim(v); }
  bool enabled = true;
  std::map<int, std::string> boxes;
};

// Counts the recount requests a choice sends to the console; the other calls do nothing.
class CountingConsole : public keld::ConsoleInterface {
 public:
  void tot_yejung() override { ++recounts; }
  void data_send(int) override {}
  int key_chk(std::string_view, int) override { return 1; }
  int recounts = 0;
};

// Reads the whole file, so a comparison also catches a write to a row the test did not think of. A
// file that cannot be opened gives an empty string.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Names of the fields whose stored bytes differ between two raw rows of `t`.
std::set<std::string> changed_fields(const Table& t, const std::string& before,
                                     const std::string& after) {
  std::set<std::string> out;
  // A raw row is one flag byte followed by the fields at their fixed widths with nothing between
  // them, so adding up the lengths finds each field. A change in the flag alone is not reported.
  std::size_t at = 1;  // past the deletion flag
  for (const xbase::FieldDef& f : t.fields()) {
    if (before.compare(at, std::size_t(f.length), after, at, std::size_t(f.length)) != 0) {
      out.insert(f.name);
    }
    at += std::size_t(f.length);
  }
  return out;
}

class MixMasters : public keldtest::StationTest {
 protected:
  MixMasters() {
    keld::load_step(*station);
    // The protocol's RECPOS is set to 3 below, so three schedule rows are the least that will do.
    for (int code : {1, 2, 3}) y().append({{"CODE", code}});
    // TYPE left stale on purpose: a choice rewrites it.
    mix().append({{"BCODE", "1010"}, {"BGMAX", "25"}, {"BHCGD", "210"}, {"BSLMP", "12"}});
    // Stored after 1010 although its code is lower, which lets the search tests tell code order
    // from file order. The blanks around HONNAME are there to show that a choice trims them.
    mix().append({{"BCODE", "1001"},
                  {"BGMAX", "25"},
                  {"BHCGD", "240"},
                  {"BSLMP", "15"},
                  {"HONH", k("AE감수제")},
                  {"HONNAME", k("  슬래그  ")},
                  {"HONQTY", "1.50"},
                  {"TYPE", "old"}});
    // A strength with a colon and no size marks a mortar mix; the figure after the colon is its
    // ratio.
    mix().append({{"BCODE", "9003"}, {"BHCGD", "1:3"}});
    mix().append({{"BCODE", "2001"}, {"BGMAX", "25"}, {"BHCGD", "240"}, {"BSLMP", "18"}});
    aggregate().append({{"GNO", "1"}, {"GOL", k("쇄석")}, {"AIR", k("4.5 ± 1.5")}});
    cement().append({{"SNO", "1"}, {"SIMENT", k("보통포틀랜드")}});
    cement().append({{"SNO", "2"}, {"SIMENT", k("고로슬래그")}});
    cement().append({{"SNO", "3"}, {"SIMENT", k("조강")}});
    // The row with a name and no code is one the cement form has to protect from Del.
    cement().append({{"SNO", ""}, {"SIMENT", k("이름만")}});
    for (MasterKind m : {MasterKind::Mix, MasterKind::Aggregate, MasterKind::Cement}) {
      keld::records::add_master_orders(master(m), m);
    }
    // The name must equal the FORM_chk that set_protocol writes, since that is how a choice finds
    // the form whose boxes it fills.
    forms.add("sujung", &editor);
    dialogs.shown.clear();
  }

  Table& y() { return station->areas.at(keld::area::kSchedule); }
  Table& mix() { return station->areas.at(keld::area::kMix); }
  Table& aggregate() { return station->areas.at(keld::area::kAggregate); }
  Table& cement() { return station->areas.at(keld::area::kCement); }
  Table& buffer() { return station->areas.at(keld::area::kTicketBuf3); }
  Table& master(MasterKind m) { return station->areas.at(keld::records::master_area(m)); }
  keld::PickerProtocol& protocol() { return station->state.picker_protocol; }

  // Goes through the records by number, so neither the active order nor a deletion mark hides a
  // row, and "" finds the row with a blank code. It leaves the table on the row found; on failure
  // it fails the test and returns 0.
  std::uint32_t row_of(MasterKind m, const std::string& code) {
    Table& t = master(m);
    const char* field = keld::records::master_spec(m).code_field;
    for (std::uint32_t n = 1; n <= t.reccount(); ++n) {
      t.go(n);
      if (t.trimmed(field) == code) return n;
    }
    ADD_FAILURE() << "no master row " << code;
    return 0;
  }

  // Sets the values that decide where a choice goes: the HEAD cell, the correction and ad-hoc
  // modes, the mortar flag and the kind of station. RECPOS and the form name are fixed. LOOK_CODE
  // and SO_POS are left for the tests that need them.
  void set_protocol(int head, int corrected, int adhoc, int moltal1, bool office) {
    protocol().HEAD = head;
    protocol().RECPOS = 3;
    protocol().FORM_chk = "sujung";
    protocol().MOLTAL1 = moltal1;
    station->state.issue_modes.수정발행 = corrected;
    station->state.issue_modes.임의발행 = adhoc;
    station->state.station_config.ch_vema = office ? "VEMA" : "KELD";
  }

  // The day's tickets and the working copy holding the same rows in the same order.
  void tickets(const std::vector<int>& day_conos, const std::vector<int>& copy_conos) {
    // Rows are paired by position: row n of the day's tickets and row n of the copy should carry
    // the same CONO. Passing different lists breaks that pairing on purpose.
    Table& day = station->areas.at(keld::area::kTicket);
    for (int c : day_conos) day.append({{"CONO", c}, {"CODE", 1}, {"LUBE", 6}});
    const std::string copy_path = station->resolve_table("SODBF\\IM_SONG");
    Table& copy = station->areas.open(keld::area::kTicketCopy, copy_path, "IM_SONG");
    for (int c : copy_conos) copy.append({{"CONO", c}, {"CODE", 1}, {"LUBE", 6}});
  }

  Boxes editor;
  keld::records::Requesters forms;
};

// ------------------------------------------------------------------ TYPE, ratio, searches

TEST_F(MixMasters, GradeTextAndMortarRatio) {
  struct Case {
    const char *size, *strength, *slump, *type, *ratio;
  };
  // The text is always nine bytes: size in two, a dash, strength in three, a dash, slump in two,
  // each padded on the right. So "40", "18", "8" give "40-18 -8 ". The ratio is the character
  // after the colon, which is blank for "1:", and "9" when there is no colon.
  const Case cases[] = {
      {"25", "240", "15", "25-240-15", "9"},
      {"", "1:3", "", "  -1:3-  ", "3"},
      {"40", "18", "8", "40-18 -8 ", "9"},
      {"", "1:", "", "  -1: -  ", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string type = keld::records::mix_type(c.size, c.strength, c.slump);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(type.size(), 9u);
    EXPECT_EQ(keld::records::mortar_ratio(type), c.ratio);
  }
  EXPECT_EQ(keld::records::mortar_ratio("25-240-15"), "9");
}

TEST_F(MixMasters, NumberSearchTakesFirstDigitAndLastThree) {
  struct Case {
    const char* typed;
    const char* found;  // "" = nothing found, the master stays
  };
  // "1-001" and "1001" reduce to the same key. The unfinished "1-0" still finds 1001, although
  // 1010 comes earlier in the file, so the search follows code order.
  const Case cases[] = {{"1-001", "1001"}, {"1001", "1001"}, {"2-001", "2001"},
                        {"1-0", "1001"},   {"5-555", ""},    {"9-003", "9003"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Every search starts from the same row, so no result depends on where the case before it
    // ended.
    mix().go(1);
    const std::uint32_t found = keld::records::number_search(*station, MasterKind::Mix, c.typed);
    EXPECT_EQ(found, *c.found ? row_of(MasterKind::Mix, c.found) : 0u);
  }
  EXPECT_EQ(keld::records::mix_number_key("1-001"), "1001");
  // First digit 1 and last three 456; the 2 and the 3 play no part.
  EXPECT_EQ(keld::records::mix_number_key("12-3456"), "1456");
}

TEST_F(MixMasters, SpecSearchFindsFirstTypeBeginningWithTextUpToBlank) {
  // Every TYPE as a choice would write it.
  for (std::uint32_t r = 1; r <= mix().reccount(); ++r) {
    // The fixture leaves TYPE blank or stale, and the search reads TYPE, so without this rewrite
    // it would have nothing to match.
    mix().go(r);
    keld::records::rewrite_mix_type(mix());
  }
  // All three are cut at the first blank to "25-24". That skips 1010, whose grade is 25-210-12,
  // and matches both 1001 and 2001.
  for (const char* typed : {"25-24", "25-24 -  ", "25-24 5"}) {
    SCOPED_TRACE(typed);
    const std::uint32_t found = keld::records::name_search(*station, MasterKind::Mix, typed);
    // TYPE order: 25-240-15 (1001) before 25-240-18 (2001).
    EXPECT_EQ(found, row_of(MasterKind::Mix, "1001"));
  }
  EXPECT_EQ(keld::records::name_search(*station, MasterKind::Mix, "30-"), 0u);
}

// ------------------------------------------------------------------ where a choice goes

TEST_F(MixMasters, ChoiceGoesWhereIssueModeMortarFlagHeadAndStationSay) {
  using Fields = std::set<std::string>;
  using BoxMap = std::map<int, std::string>;
  struct Case {
    const char* what;
    MasterKind m;
    const char* code;
    int head, corrected, adhoc, moltal1;
    bool office;
    ChoiceOutcome outcome;
    Fields schedule;  // fields of the row RECPOS that change
    Fields buffer;    // fields of SONG3_PRT that change
    BoxMap boxes;
    bool type_rewritten;
  };
  const auto M = MasterKind::Mix, A = MasterKind::Aggregate, C = MasterKind::Cement;
  const auto W = ChoiceOutcome::Written, N = ChoiceOutcome::Nothing, X = ChoiceOutcome::Closed;
  const Fields mix_row = {"BCODE", "BHAP", "HONHWA", "HONNAME", "HONQTY"};
  // Without trailing blanks, because Boxes trims what it receives.
  const std::string mortar_type = "  -1:3-";
  // Correction and ad-hoc modes send a choice to the ticket buffer and the boxes, before HEAD is
  // looked at. Otherwise HEAD 0 writes the schedule row, HEAD 10 just closes and leaves TYPE
  // alone, and HEAD 1 writes nothing at a plant but does write the schedule at an office. The
  // mortar flag redirects mixes only: to boxes 23, 25 and 18 for a ticket, or to 3, 5 and 2
  // without touching the buffer. In ad-hoc mode an office mix or aggregate fills boxes alone,
  // while cement still writes SIMEN to the buffer.
  const Case cases[] = {
      {"mix HEAD 0", M, "1001", 0, 0, 0, 0, false, W, mix_row, {}, {}, true},
      {"mix HEAD 1", M, "1001", 1, 0, 0, 0, false, N, {}, {}, {}, true},
      {"mix HEAD 10", M, "1001", 10, 0, 0, 0, false, X, {}, {}, {}, false},
      {"mix corrected",
       M,
       "1001",
       1,
       1,
       0,
       0,
       false,
       W,
       {},
       mix_row,
       {{14, "1001"}, {15, "25-240-15"}},
       true},
      {"mortar into an ad-hoc ticket",
       M,
       "9003",
       1,
       0,
       1,
       1,
       false,
       W,
       {},
       {"M_BCODE", "M_BHAP", "MOLTAL"},
       {{23, mortar_type}, {25, "9003"}, {18, "3"}},
       true},
      {"mortar under correction leaves BCODE",
       M,
       "9003",
       1,
       1,
       0,
       1,
       false,
       W,
       {},
       {"M_BCODE", "M_BHAP", "MOLTAL"},
       {{23, mortar_type}, {25, "9003"}, {18, "3"}},
       true},
      {"mortar dialog, mortar mix",
       M,
       "9003",
       1,
       0,
       0,
       1,
       false,
       W,
       {},
       {},
       {{3, mortar_type}, {5, "9003"}, {2, "3"}},
       true},
      {"mortar dialog, ordinary mix",
       M,
       "1001",
       1,
       0,
       0,
       1,
       false,
       W,
       {},
       {},
       {{3, "25-240-15"}, {5, "1001"}, {2, "9"}},
       true},
      {"aggregate HEAD 0", A, "1", 0, 0, 0, 0, false, W, {"GNO", "GOL", "AIR"}, {}, {}, false},
      {"aggregate with mortar flag",
       A,
       "1",
       0,
       0,
       0,
       1,
       false,
       W,
       {"GNO", "GOL", "AIR"},
       {},
       {},
       false},
      {"aggregate HEAD 1", A, "1", 1, 0, 0, 0, false, N, {}, {}, {}, false},
      {"aggregate corrected",
       A,
       "1",
       1,
       1,
       0,
       0,
       false,
       W,
       {},
       {"GOL", "AIR"},
       {{12, "1"}, {13, k("쇄석")}, {29, k("4.5 ± 1.5")}},
       false},
      {"cement HEAD 0", C, "3", 0, 0, 0, 0, false, W, {"SNO", "SIMEN"}, {}, {}, false},
      {"cement ad hoc",
       C,
       "3",
       0,
       0,
       1,
       0,
       false,
       W,
       {},
       {"SIMEN"},
       {{22, "3"}, {21, k("조강")}},
       false},
      {"cement HEAD 10", C, "3", 10, 0, 0, 0, false, X, {}, {}, {}, false},
      {"office mix ad hoc",
       M,
       "1001",
       1,
       0,
       1,
       0,
       true,
       W,
       {},
       {},
       {{14, "1001"}, {15, "25-240-15"}},
       true},
      {"office aggregate ad hoc",
       A,
       "1",
       1,
       0,
       1,
       0,
       true,
       W,
       {},
       {},
       {{12, "1"}, {13, k("쇄석")}, {29, k("4.5 ± 1.5")}},
       false},
      {"office cement ad hoc",
       C,
       "3",
       1,
       0,
       1,
       0,
       true,
       W,
       {},
       {"SIMEN"},
       {{22, "3"}, {21, k("조강")}},
       false},
      {"office mix HEAD 1", M, "1001", 1, 0, 0, 0, true, W, mix_row, {}, {}, true},
      {"office cement HEAD 10", C, "3", 10, 0, 0, 0, true, X, {}, {}, {}, false},
  };
  buffer().go(1);
  // The comparison needs a row 1 in the buffer, so one is added if the table is empty.
  if (buffer().eof()) buffer().append_blank();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_protocol(c.head, c.corrected, c.adhoc, c.moltal1, c.office);
    editor.boxes.clear();
    const std::uint32_t row = row_of(c.m, c.code);
    if (c.m == MasterKind::Mix) {
      mix().go(row);
      // A value no choice could write, so anything else found afterwards proves the rewrite.
      mix().replace("TYPE", "stale");
    }
    // Row 3 is the one RECPOS names. raw_record reads the current row, so the table is placed
    // before each snapshot.
    y().go(3);
    const std::string schedule_before = y().raw_record();
    buffer().go(1);
    const std::string buffer_before = buffer().raw_record();

    // The target is captured first and then applied, the two steps a form takes when it opens and
    // when the user picks.
    const PickTarget t = keld::records::capture_target(*station, c.m, forms);
    const auto r = keld::records::apply_choice(*station, t, row, forms, nullptr);
    EXPECT_EQ(r.outcome, c.outcome);

    // Applying a choice may move the tables, so both are put back before they are compared.
    y().go(3);
    EXPECT_EQ(changed_fields(y(), schedule_before, y().raw_record()), c.schedule);
    buffer().go(1);
    EXPECT_EQ(changed_fields(buffer(), buffer_before, buffer().raw_record()), c.buffer);
    EXPECT_EQ(editor.boxes, c.boxes);
    if (c.m == MasterKind::Mix) {
      mix().go(row);
      EXPECT_EQ(mix().trimmed("TYPE") != "stale", c.type_rewritten);
    }
    y().go(3);
    // The rows are restored byte for byte. Several cases write the same mix, and a second write
    // over equal values would show no changed field.
    y().write_raw_record(schedule_before);
    buffer().go(1);
    buffer().write_raw_record(buffer_before);
  }
}

TEST_F(MixMasters, MixChoiceOnScheduleWritesItsValues) {
  set_protocol(0, 0, 0, 0, false);
  const PickTarget t = keld::records::capture_target(*station, MasterKind::Mix, forms);
  keld::records::apply_choice(*station, t, row_of(MasterKind::Mix, "1001"), forms, nullptr);
  y().go(3);
  EXPECT_EQ(y().trimmed("BCODE"), "1001");
  EXPECT_EQ(y().trimmed("BHAP"), "25-240-15");
  EXPECT_EQ(y().trimmed("HONHWA"), k("AE감수제"));
  // The leading blanks of the master's name are gone and the field is filled with blanks to its
  // full width; text() is used because trimmed() would hide the difference.
  EXPECT_EQ(y().text("HONNAME"), xbase::pad(k("슬래그"), int(y().text("HONNAME").size())));
  EXPECT_EQ(y().num("HONQTY").to_string(2), "1.50");
  mix().go(row_of(MasterKind::Mix, "1001"));
  EXPECT_EQ(mix().trimmed("TYPE"), "25-240-15");
}

// ------------------------------------------------------------------ the cement form

TEST_F(MixMasters, CementDelRefusesCodesOneTwoAndBlankAndIgnoresTheRest) {
  set_protocol(0, 0, 0, 0, false);
  MasterScreen screen(*station, MasterKind::Cement, forms);
  screen.open();
  struct Case {
    const char* code;
    bool message;
  };
  // No code is deleted by this key. Codes 1, 2 and blank also get the message, while for 3 the key
  // does nothing at all, so the false return alone does not tell the cases apart.
  for (const Case& c : {Case{"1", true}, Case{"2", true}, Case{"", true}, Case{"3", false}}) {
    SCOPED_TRACE(c.code);
    dialogs.shown.clear();
    const std::uint32_t row = row_of(MasterKind::Cement, c.code);
    screen.set_current(row);
    EXPECT_FALSE(screen.delete_key());
    // deleted() speaks about the table's current row, so the table itself is placed on the row the
    // screen was given.
    cement().go(row);
    EXPECT_FALSE(cement().deleted());
    if (c.message) {
      ASSERT_EQ(dialogs.shown.size(), 1);
      EXPECT_EQ(dialogs.shown[0],
                QString::fromUtf8("삭제|1,2번자료는 수정하거나 지울수 없습니다."));
    } else {
      EXPECT_TRUE(dialogs.shown.isEmpty());
    }
  }
  screen.close();
}

TEST_F(MixMasters, CementDoubleClickWritesAtOnceByMode) {
  tickets({4, 5, 6}, {4, 5, 6});
  CountingConsole console;
  station->set_console(&console);
  Table& day = station->areas.at(keld::area::kTicket);
  Table& copy = station->areas.at(keld::area::kTicketCopy);
  const std::uint32_t three = row_of(MasterKind::Cement, "3");

  struct Case {
    const char* what;
    int head, corrected, adhoc;
    bool schedule, tickets, buffer;
  };
  // Only HEAD 10 blocks the write. Unlike a choice through apply_choice, a double-click with HEAD
  // 1 still writes the schedule row. Correction writes the day's ticket and its copy together, and
  // ad-hoc mode writes the buffer.
  const Case cases[] = {
      {"management screen", 10, 0, 0, false, false, false},
      {"schedule cell", 0, 0, 0, true, false, false},
      {"other HEAD still the schedule row", 1, 0, 0, true, false, false},
      {"corrected ticket", 1, 1, 0, false, true, false},
      {"ad-hoc ticket", 1, 0, 1, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_protocol(c.head, c.corrected, c.adhoc, 0, false);
    // The ticket under correction is row 2 in both tables, number 5.
    protocol().SO_POS = 2;
    console.recounts = 0;
    const std::string y_before = file_bytes(y().path());
    const std::string day_before = file_bytes(day.path());
    const std::string copy_before = file_bytes(copy.path());
    buffer().go(1);
    // An empty buffer counts as an empty string, so a row added by the double-click also shows up
    // as a change.
    const std::string buf_before = buffer().eof() ? std::string() : buffer().raw_record();
    // The counts make sure a correction overwrites its ticket and does not append another.
    const std::uint32_t day_count = day.reccount(), copy_count = copy.reccount();

    MasterScreen screen(*station, MasterKind::Cement, forms);
    screen.open();
    const auto r = screen.double_click(three);
    EXPECT_FALSE(screen.is_open());
    EXPECT_NE(r.outcome, ChoiceOutcome::Refused);

    EXPECT_EQ(file_bytes(y().path()) != y_before, c.schedule);
    if (c.schedule) {
      y().go(3);
      EXPECT_EQ(y().trimmed("SNO"), "3");
      EXPECT_EQ(y().trimmed("SIMEN"), k("조강"));
    }
    EXPECT_EQ(file_bytes(day.path()) != day_before, c.tickets);
    EXPECT_EQ(file_bytes(copy.path()) != copy_before, c.tickets);
    EXPECT_EQ(day.reccount(), day_count);
    EXPECT_EQ(copy.reccount(), copy_count);
    // Only a changed ticket calls for new totals, and one double-click asks for them once although
    // it writes two tables.
    EXPECT_EQ(console.recounts, c.tickets ? 1 : 0);
    if (c.tickets) {
      for (Table* t : {&day, &copy}) {
        t->go(2);
        EXPECT_EQ(t->trimmed("SIMEN"), k("조강"));
        // The neighbouring ticket must stay blank, which shows that the write went by SO_POS.
        t->go(1);
        EXPECT_EQ(t->trimmed("SIMEN"), "");
      }
    }
    buffer().go(1);
    const std::string buf_after = buffer().eof() ? std::string() : buffer().raw_record();
    EXPECT_EQ(buf_after != buf_before, c.buffer);
    if (c.buffer) {
      EXPECT_EQ(buffer().trimmed("SIMEN"), k("조강"));
    }
    // Undo for the next case.
    y().go(3);
    // Two cases write cement 3 to the schedule; without blanking the row the second would find
    // nothing to change.
    y().replace({{"SNO", ""}, {"SIMEN", ""}});
  }
  // The console is a local object, so the station must let go of its pointer before the test
  // returns.
  station->set_console(nullptr);
}

TEST_F(MixMasters, CementDoubleClickRefusesAWorkingCopyOfAnotherTicket) {
  // The copy's second row is ticket 7, the day's is ticket 5.
  tickets({4, 5, 6}, {4, 7, 6});
  CountingConsole console;
  station->set_console(&console);
  set_protocol(1, 1, 0, 0, false);
  protocol().SO_POS = 2;
  Table& day = station->areas.at(keld::area::kTicket);
  Table& copy = station->areas.at(keld::area::kTicketCopy);
  const std::string day_before = file_bytes(day.path());
  const std::string copy_before = file_bytes(copy.path());

  MasterScreen screen(*station, MasterKind::Cement, forms);
  screen.open();
  // Row 2 is ticket 5 in the day's table but 7 in the copy. The numbers have to be compared before
  // either table is written, as a check made after the first write would leave the two
  // disagreeing.
  const auto r = screen.double_click(row_of(MasterKind::Cement, "3"));
  EXPECT_EQ(r.outcome, ChoiceOutcome::Refused);
  EXPECT_EQ(file_bytes(day.path()), day_before);
  EXPECT_EQ(file_bytes(copy.path()), copy_before);
  EXPECT_EQ(console.recounts, 0);
  ASSERT_FALSE(dialogs.shown.isEmpty());
  // Only the end is compared, since the recorded text starts with the dialog's title.
  EXPECT_TRUE(dialogs.shown.back().endsWith(
      QString::fromUtf8("송장 번호가 맞지 않습니다. 송장관리를 다시 여십시오.")));
  station->set_console(nullptr);
}

// ------------------------------------------------------------------ the mix form's life

TEST_F(MixMasters, MixFormMarkerAndClosingRemoveOnlyItsOwnBlankRows) {
  set_protocol(10, 0, 0, 0, false);
  const fs::path marker = station->working_folder() / "BAEHAP.$$$";
  mix().append_blank();  // another station's row in the making
  // This blank row is not added through the screen, so closing must leave it even though it looks
  // just like one of the screen's own.
  const std::uint32_t theirs = mix().recno();
  MasterScreen screen(*station, MasterKind::Mix, forms);
  screen.open();
  EXPECT_TRUE(fs::exists(marker));
  // Two rows come from the screen and only the second gets a code. Closing deletes a row when both
  // hold: the screen added it and it is still blank.
  const std::uint32_t ours = screen.append_row();
  const std::uint32_t filled = screen.append_row();
  mix().go(filled);
  mix().replace("BCODE", "3001");
  screen.close();
  // The marker exists exactly as long as the form is open.
  EXPECT_FALSE(fs::exists(marker));
  mix().go(ours);
  EXPECT_TRUE(mix().deleted());
  mix().go(theirs);
  EXPECT_FALSE(mix().deleted());
  mix().go(filled);
  EXPECT_FALSE(mix().deleted());

  // The aggregate form writes no marker.
  MasterScreen gol(*station, MasterKind::Aggregate, forms);
  gol.open();
  for (const auto& e : fs::directory_iterator(station->working_folder())) {
    EXPECT_NE(e.path().extension(), ".$$$") << e.path();
  }
  gol.close();
}

TEST_F(MixMasters, RightClickRewriteRemovesDashesFromLiveCodesOnly) {
  mix().append({{"BCODE", "3-001"}});
  const std::uint32_t live = mix().recno();
  mix().append({{"BCODE", "4-002"}});
  const std::uint32_t gone = mix().recno();
  mix().delete_();
  // The result counts the codes rewritten. The fixture's own codes have no dash and the row 4-002
  // is deleted, which leaves one.
  EXPECT_EQ(keld::records::remove_mix_code_dashes(*station), 1);
  mix().go(live);
  EXPECT_EQ(mix().trimmed("BCODE"), "3001");
  mix().go(gone);
  EXPECT_EQ(mix().trimmed("BCODE"), "4-002");
  // A second run finds no live code with a dash, so repeating the command is harmless.
  EXPECT_EQ(keld::records::remove_mix_code_dashes(*station), 0);
}

TEST_F(MixMasters, EscWithAMortarRatioClosesOnlyWhenACodeBeginsWithIt) {
  // The fixture has mix codes starting with 9, 1 and 2. "9" and "1" therefore match one and "7"
  // does not; an empty LOOK_CODE sets no condition.
  for (const auto& [look, closes] : std::vector<std::pair<const char*, bool>>{
           {"", true}, {"9", true}, {"1", true}, {"7", false}}) {
    SCOPED_TRACE(look);
    protocol().LOOK_CODE = look;
    EXPECT_EQ(keld::records::esc_closes(*station, MasterKind::Mix), closes);
  }
}

TEST_F(MixMasters, MaterialFormsStartOnTheirFirstRowWhateverLookCodeSays) {
  protocol().LOOK_CODE = "3";
  const std::uint32_t start = keld::records::start_row(*station, MasterKind::Cement);
  EXPECT_EQ(cement().order(), "T_CODE");
  // The start is the first row as the form lists it in code order, which need not be record 1.
  EXPECT_EQ(start, keld::records::master_rows(*station, MasterKind::Cement, false).front());
  EXPECT_NE(start, row_of(MasterKind::Cement, "3"));
  EXPECT_EQ(keld::records::start_row(*station, MasterKind::Aggregate), 1u);
  // The mix form looks for a code containing it.
  EXPECT_EQ(keld::records::start_row(*station, MasterKind::Mix), row_of(MasterKind::Mix, "9003"));
}

}  // namespace
