// The office's schedule grid rules without a window, on an office station over a plant folder:
// columns, colours, row change, the cell table, look-ups, new rows, the three deletes and the
// recovery mode, and the check that a write lands only on the order the office showed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/lock_holder.h"
#include "common/recording_console.h"
#include "common/schedule_helpers.h"
#include "console/schedule.h"
#include "core/areas.h"
#include "core/picker_interface.h"
#include "core/station.h"
#include "data/layouts.h"
#include "office/office_fixture.h"
#include "office/vema_schedule.h"
#include "plantlink/queues.h"
#include "records/ticket_journal.h"
#include "xbase/codepage.h"
#include "xbase/decimal.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

using keld::PickerKind;
using keld::office::DeleteResult;
using keld::office::GridEvent;
using keld::office::ShownRow;
using xbase::Decimal;
using xbase::Table;
namespace gcol = keld::office::gcol;

// Dereferences the parse result without a check, so pass text that is a valid decimal. Comparisons
// in the tests then use exact decimals and not floating point.
Decimal m3(const char* text) { return *Decimal::parse(text); }
// The source literals are UTF-8 while the Korean text compared with table fields is in code page
// 949. Korean test text has to pass through here before it is stored in, or compared with, a
// field.
std::string k(const char* utf8) { return xbase::cp949(utf8); }

// A copy of the picker protocol taken when a picker opens. The strings are held by value, so a
// later change to the station's protocol does not alter what a test reads back.
struct Opened {
  PickerKind kind;
  int head;
  std::string look;
  std::string form;
  std::uint32_t recpos;
  static Opened of(PickerKind kind, const keld::PickerProtocol& p) {
    return {kind, p.HEAD, p.LOOK_CODE, p.FORM_chk, p.RECPOS};
  }
};
using FakePickers = keldtest::RecordingPickers<Opened>;

// One schedule row for the fixture's rows(). The defaults make a live row with nothing planned and
// nothing shipped, so {1} is an unshipped row and {2, "10", "2"} a row with 2 shipped out of 10.
struct Row {
  int code;
  const char* ye = "0";
  const char* ch = "0";
  bool deleted = false;
};

// GoogleTest builds a new fixture for each test, so the masters below and an empty schedule are
// the starting point every time. A test adds its own schedule rows with rows() and addresses them
// by record number, which here is the position in the list counted from 1.
class OfficeGrid : public ::testing::Test {
 protected:
  // The recording console is attached to the station so that tests can count its calls, such as
  // "tot_yejung" after a delete. The masters hold just enough records for a look-up to hit, to
  // miss, or to have two candidates.
  OfficeGrid() : pickers(o.station()) {
    station().set_console(&console);
    Table& ger = station().areas.at(keld::area::kCustomer);
    // The customers are appended out of code order on purpose. 100002 stands before 100001, so a
    // look-up that takes the first match in the file gives a different answer from one that goes
    // by the sorted code.
    for (auto [code, name] :
         {std::pair{"200001", "수원시청"}, {"100002", "한빛산업"}, {"100001", "대한건설"}}) {
      ger.append({{"GCODE", code}, {"GERAE", k(name)}, {"TEL", "031-1"}, {"REMK", "r"}});
    }
    Table& hyun = station().areas.at(keld::area::kSite);
    hyun.append({{"HCODE", "0012"}, {"HYUNJANG", k("광교 현장")}});
    Table& mix = station().areas.at(keld::area::kMix);
    // The grade text starts as "old" so that a rewrite shows. The three parts 25, 240 and 15 are
    // what the mix code test expects to find joined as "25-240-15".
    mix.append({{"BCODE", "1240"},
                {"BGMAX", "25"},
                {"BHCGD", "240"},
                {"BSLMP", "15"},
                {"HONH", k("AE감수제")},
                {"TYPE", "old"}});
  }
  // The console is declared after the plant and is therefore destroyed before it. Taking it off
  // the station here keeps the station from holding a pointer to a destroyed object while the rest
  // of the fixture goes down.
  ~OfficeGrid() override { station().set_console(nullptr); }

  keld::Station& station() { return o.station(); }
  Table& y() { return station().areas.at(keld::area::kSchedule); }

  // Appends the rows with JAN worked out as YE less CH, so a row starts out consistent: {1, "30",
  // "6"} gets a JAN of 24. The codes 900000 and 9999 are in none of the masters, so a look-up that
  // writes is told apart from one that leaves the row alone.
  void rows(const std::vector<Row>& list) {
    for (const Row& r : list) {
      y().append({{"CODE", r.code},
                  {"YE", m3(r.ye)},
                  {"CH", m3(r.ch)},
                  {"JAN", m3(r.ye) - m3(r.ch)},
                  {"SCODE", std::string("900000")},
                  {"BCODE", std::string("9999")},
                  {"BHAP", std::string("keep")},
                  {"HONNAME", k("혼화")}});
      // The mark goes on the record just appended, so this has to come before the next append. The
      // row keeps its place in the file and the record numbers after it do not shift.
      if (r.deleted) y().delete_();
    }
    station().state.picker_protocol.RECPOS = 1;
  }
  // Moves the one shared schedule table and returns it. The reference is to the table, not to a
  // row: after at(2), a reference got from at(1) also reads row 2, so values that must survive a
  // move are copied out first.
  Table& at(std::uint32_t n) {
    y().go(n);
    return y();
  }
  // Pairs a record number with the order code it holds at this moment, as the grid would have
  // shown it. A test that needs an out-of-date view calls this before the change, or writes a
  // mismatched pair by hand, such as {1, 7}.
  ShownRow shown(std::uint32_t n) { return {n, at(n).integer("CODE")}; }
  // Reads the whole schedule file through a stream of its own instead of the table object. Two
  // equal results mean that nothing on disk differs, in the shown row, in its neighbours or in the
  // header.
  std::string bytes() {
    std::ifstream f(y().path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  // The codes in record order, with a star after a row marked deleted. "1 2 0* 4" means that
  // record 3 is deleted and that its code is 0.
  std::string order() { return keldtest::physical_order(y()); }

  // The plant is declared first because the fake pickers are built from its station in the
  // constructor's initialiser list. Members are constructed in the order of declaration, so moving
  // it below them would use a station that does not exist yet.
  keldtest::OfficePlant o;
  FakePickers pickers;
  keldtest::RecordingConsole console;
};

TEST(OfficeGridColumns, OrderHeadersMasksAndWhatIsTyped) {
  keldtest::OfficePlant o;
  keld::Station& s = o.station();
  const char* fields[] = {"CODE", "SCODE", "SAHO",   "HCODE",    "HYUN", "GOL",
                          "SNO",  "BCODE", "BHAP",   "YE",       "CH",   "JAN",
                          "NUGE", "REMK",  "F_TIME", "SPC_TIME", "PRT"};
  // Grid columns count from 1 and the array from 0, hence c - 1. The names are listed in display
  // order, so inserting or moving a column has to show up here.
  for (int c = 1; c <= keld::office::kGridColumns; ++c) {
    EXPECT_STREQ(keld::office::grid_field(c), fields[c - 1]) << c;
  }
  EXPECT_STREQ(keld::office::grid_header(gcol::kRemark), "비     고");
  EXPECT_STREQ(keld::office::grid_header(gcol::kLayout), "송 장 ");
  // The planned volume gets two decimals and keeps its leading blanks. The row number passes
  // through as it is, and the customer name loses its trailing blanks.
  EXPECT_EQ(keld::office::grid_cell_text(gcol::kPlanned, "   6.5"), "   6.50");
  EXPECT_EQ(keld::office::grid_cell_text(gcol::kNo, " 7"), " 7");
  EXPECT_EQ(keld::office::grid_cell_text(gcol::kCustomer, k("대한  ")), k("대한"));
  // The customer and site codes only during schedule work; the mix code always, its look-up
  // live in monitoring too.
  for (int work : {0, 1}) {
    // Both values of work are tried on one station. The loop leaves it at 1, so the two checks on
    // the site column after the loop run as during schedule work.
    s.state.work = work;
    for (int c : {gcol::kCustomerCode, gcol::kSiteCode}) {
      EXPECT_EQ(keld::office::grid_column_shown(s, c), work == 1) << c;
      EXPECT_EQ(keld::office::grid_cell_typed(s, c, false), work == 1) << c;
    }
    EXPECT_TRUE(keld::office::grid_column_shown(s, gcol::kMixCode));
    EXPECT_TRUE(keld::office::grid_cell_typed(s, gcol::kMixCode, false));
    EXPECT_TRUE(keld::office::grid_column_shown(s, gcol::kCustomer));
    // The last argument is set to true here to show that it does not open these columns. After the
    // loop it turns the site name from closed to open for typing, with everything else equal.
    for (int c : {gcol::kNo, gcol::kCustomer, gcol::kMix, gcol::kShipped, gcol::kRemaining,
                  gcol::kTrucks}) {
      EXPECT_FALSE(keld::office::grid_cell_typed(s, c, true)) << c;
    }
    for (int c : {gcol::kAggregate, gcol::kCement, gcol::kPlanned, gcol::kRemark, gcol::kLastLoad,
                  gcol::kInterval, gcol::kLayout}) {
      EXPECT_TRUE(keld::office::grid_cell_typed(s, c, false)) << c;
    }
  }
  EXPECT_FALSE(keld::office::grid_cell_typed(s, gcol::kSite, false));
  EXPECT_TRUE(keld::office::grid_cell_typed(s, gcol::kSite, true));
}

// The text colour comes from the two amounts and the background from whether the row is the
// current one. A remainder of zero or less is tested before "nothing shipped", so the row with 0
// and 0, which fits both, has to come out green and not yellow.
TEST(OfficeGridColumns, ColoursGoByRemainingBeforeShipped) {
  struct Case {
    const char *jan, *ch;
    bool current;
    keld::Rgb back, text;
  };
  const keld::Rgb navy{0, 0, 128}, grey{128, 128, 128}, green{0, 255, 128}, yellow{255, 255, 0},
      white{255, 255, 255};
  const Case cases[] = {
      {"0", "0", false, grey, green},    // nothing planned, nothing shipped: green first
      {"-2", "8", true, navy, green},    // over-shipped
      {"10", "0", false, grey, yellow},  // nothing shipped yet
      {"4", "6", true, navy, white},     // under way
  };
  for (const Case& c : cases) {
    const auto got = keld::office::grid_row_colors(m3(c.jan), m3(c.ch), c.current);
    EXPECT_EQ(got.back, c.back) << c.jan << " " << c.ch;
    EXPECT_EQ(got.text, c.text) << c.jan << " " << c.ch;
  }
  EXPECT_FALSE(keld::office::grid_focus_marked(gcol::kNo));
  EXPECT_FALSE(keld::office::grid_focus_marked(gcol::kCustomerCode));
  EXPECT_FALSE(keld::office::grid_focus_marked(gcol::kSiteCode));
  EXPECT_TRUE(keld::office::grid_focus_marked(gcol::kMixCode));
  EXPECT_TRUE(keld::office::grid_focus_marked(gcol::kRemark));
}

TEST_F(OfficeGrid, RowChangeWritesTheRemainderOnlyWhenItDiffers) {
  rows({{1, "30", "6"}, {2, "10"}});
  // The right value is 30 - 6 = 24, so the 1 planted here has to be replaced when the grid comes
  // to the row.
  at(1).replace("JAN", m3("1"));  // stale
  const std::string before_second = [&] { return at(2).raw_record(); }();
  EXPECT_EQ(keld::office::grid_row_changed(station(), shown(1)), keld::office::RowCheck::Same);
  EXPECT_EQ(at(1).num("JAN").to_string(2), "24.00");
  EXPECT_EQ(station().state.picker_protocol.RECPOS, 1u);
  EXPECT_EQ(station().state.grid_cursors.GRID3_REC, 1u);
  // Taken after row 1 has been put right. Row 2 already holds its correct remainder of 10, so from
  // here on a changed file would mean a needless write or a write to a row that no longer matches.
  const std::string mid = bytes();
  EXPECT_EQ(keld::office::grid_row_changed(station(), shown(2)), keld::office::RowCheck::Same);
  EXPECT_EQ(bytes(), mid);  // already right: not written
  // The plant moved its rows: the shown order is elsewhere now.
  EXPECT_EQ(keld::office::grid_row_changed(station(), {2, 1}), keld::office::RowCheck::Moved);
  EXPECT_EQ(bytes(), mid);
  EXPECT_EQ(station().state.picker_protocol.RECPOS, 2u);
  (void)before_second;
}

// The cases run one after the other on the same row and the accepted values stay in it. The
// planned volume of 40.5 from the first case is therefore still there at the end, where it gives a
// remainder of 40.5 - 6 = 34.50.
TEST_F(OfficeGrid, TypedCellsAreStoredInTheirForm) {
  rows({{1, "30", "6"}});
  struct Case {
    int column;
    const char* typed;
    const char* field;
    const char* stored;  // nullptr: refused, nothing written
  };
  const Case cases[] = {
      {gcol::kPlanned, "40.5", "YE", "40.50"},
      {gcol::kPlanned, "12345", "YE", nullptr},
      {gcol::kInterval, "5", "SPC_TIME", "  5"},
      {gcol::kInterval, "15", "SPC_TIME", " 15"},
      {gcol::kInterval, "x", "SPC_TIME", nullptr},
      {gcol::kLastLoad, "0930", "F_TIME", "0930"},
      {gcol::kLastLoad, "9:30", "F_TIME", nullptr},
      {gcol::kLayout, "3", "PRT", "3"},
      {gcol::kLayout, "12", "PRT", nullptr},
      {gcol::kAggregate, "25mm 쇄석", "GOL", "25mm 쇄석"},  // unchanged, on a shipped row too
      {gcol::kCement, "A", "SNO", "A"},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, because an accepted case before this one has already changed the
    // file.
    const std::string before = bytes();
    const auto r = keld::office::write_grid_cell(station(), shown(1), c.column, k(c.typed));
    if (!c.stored) {
      // A refusal has to do three things together: report that nothing was written, carry a
      // message for the clerk, and leave the file as it was.
      EXPECT_FALSE(r.written) << c.typed;
      EXPECT_FALSE(r.message.isEmpty()) << c.typed;
      EXPECT_EQ(bytes(), before) << c.typed;
      continue;
    }
    ASSERT_TRUE(r.written) << c.typed;
    Table& row = at(1);
    // A numeric field is compared through its value, with two decimals for the planned volume. A
    // text field loses its trailing blanks but keeps the leading ones, so the interval "5" has to
    // be stored right-aligned as "  5".
    const std::string got =
        row.fields()[std::size_t(row.field_index(c.field))].type == xbase::FieldType::Numeric
            ? row.num(c.field).to_string(c.column == gcol::kPlanned ? 2 : 0)
            : xbase::rtrim(row.text(c.field));
    EXPECT_EQ(got, k(c.stored)) << c.typed;
  }
  EXPECT_EQ(at(1).num("JAN").to_string(2), "34.50");  // the planned write brought JAN along
  // A row that holds another order now takes nothing.
  const std::string before = bytes();
  // Row 1 holds order 1, not 7. The typed "1" is an acceptable volume in itself, so the refusal
  // can come from nothing but the order code.
  const auto r = keld::office::write_grid_cell(station(), {1, 7}, gcol::kPlanned, "1");
  EXPECT_TRUE(r.moved);
  EXPECT_EQ(bytes(), before);
}

TEST_F(OfficeGrid, CodeLookUpsTakeTheFirstMasterCodeTheTypedTextBegins) {
  rows({{1}, {2, "10", "2"}});
  struct Case {
    int column;
    const char* typed;
    const char* code;  // nullptr: the picker opens with HEAD 1
    const char* name;
  };
  // "1" begins both 100002 and 100001, and the first of them in the file wins. The full code
  // 100001 reaches the second customer. Empty text and text that begins no code both end in the
  // picker, and the site codes go by the same rule.
  const Case cases[] = {
      {gcol::kCustomerCode, "1", "100002", "한빛산업"},
      {gcol::kCustomerCode, "100001", "100001", "대한건설"},
      {gcol::kCustomerCode, "", nullptr, nullptr},
      {gcol::kCustomerCode, "5", nullptr, nullptr},
      {gcol::kSiteCode, "00", "0012", "광교 현장"},
      {gcol::kSiteCode, "9", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // A case that succeeds writes its code into row 1, so the row and the list of opened pickers
    // are reset before the next one. Otherwise a look-up that did nothing could pass on the
    // strength of an earlier result.
    pickers.opened.clear();
    at(1).replace({{"SCODE", std::string("900000")},
                   {"HCODE", std::string()},
                   {"S_TEL", std::string("keep")}});
    keld::office::GridInput in;
    in.typed = c.typed;
    // Leaving the cell is what sets off the look-up for the customer and site codes. The mix code
    // behaves differently and has a test of its own.
    const auto out = keld::office::grid_cell_event(station(), &pickers, shown(1), c.column,
                                                   GridEvent::Leave, in);
    const bool customer = c.column == gcol::kCustomerCode;
    if (!c.code) {
      ASSERT_EQ(pickers.opened.size(), 1u) << c.typed;
      EXPECT_EQ(pickers.opened[0].kind, customer ? PickerKind::Customer : PickerKind::Site);
      EXPECT_EQ(pickers.opened[0].head, 1);
      EXPECT_EQ(pickers.opened[0].form, "vema");
      EXPECT_EQ(pickers.opened[0].recpos, 1u);
      // Opening the picker does not touch the code: the customer stays at 900000 and the site
      // stays empty until something is picked.
      EXPECT_EQ(at(1).trimmed(customer ? "SCODE" : "HCODE"), customer ? "900000" : "");
      continue;
    }
    EXPECT_TRUE(out.changed) << c.typed;
    EXPECT_TRUE(pickers.opened.empty()) << c.typed;
    // The row receives the complete master code and not the typed beginning, so "00" ends up as
    // "0012", and the name goes in next to it.
    EXPECT_EQ(at(1).trimmed(customer ? "SCODE" : "HCODE"), c.code);
    EXPECT_EQ(at(1).trimmed(customer ? "SAHO" : "HYUN"), k(c.name));
    EXPECT_EQ(at(1).trimmed("S_TEL"), "keep");  // only the pickers write the copies
  }
  // A shipped row keeps its customer, and its code cell hands the focus on.
  const std::string before = bytes();
  keld::office::GridInput in;
  in.typed = "1";
  // Row 2 has 2 shipped. The typed "1" finds a customer on row 1 above, so the unchanged file is
  // due to the shipment alone.
  keld::office::grid_cell_event(station(), &pickers, shown(2), gcol::kCustomerCode,
                                GridEvent::Leave, in);
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(keld::office::grid_cell_event(station(), &pickers, shown(2), gcol::kCustomerCode,
                                          GridEvent::FocusIn)
                .focus_to,
            gcol::kCustomer);
  in.from_left = true;
  EXPECT_EQ(keld::office::grid_cell_event(station(), &pickers, shown(2), gcol::kSiteCode,
                                          GridEvent::FocusIn, in)
                .focus_to,
            gcol::kCustomer);
  // While a ticket form holds the pickers, no look-up acts.
  station().state.issue_modes.임의발행 = 1;
  // The empty text used here is what opened the picker on the same row earlier, so an empty list
  // now shows that the mode is what blocks it.
  pickers.opened.clear();
  in.typed = "";
  keld::office::grid_cell_event(station(), &pickers, shown(1), gcol::kCustomerCode,
                                GridEvent::Leave, in);
  EXPECT_TRUE(pickers.opened.empty());
}

// Row 1 is unshipped and row 2 has a shipment. The first half follows one cell through leaving it,
// Enter on nothing and Enter on a code; the second half tries the shipped row.
TEST_F(OfficeGrid, MixCodeTakesATypedCodeOnlyWithEnter) {
  rows({{1}, {2, "10", "2"}});
  keld::office::GridInput in;
  // Left by Tab or a click: the stored code comes back, nothing written.
  in.typed = "1240";
  std::string before = bytes();
  auto out = keld::office::grid_cell_event(station(), &pickers, shown(1), gcol::kMixCode,
                                           GridEvent::Leave, in);
  // The typed 1240 is a valid code, yet it is not taken. The caller is told to put the stored code
  // back in the cell, and the row still holds 9999.
  EXPECT_TRUE(out.restore);
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(at(1).trimmed("BCODE"), "9999");
  // Enter on an empty cell: the picker.
  in.typed = "";
  keld::office::grid_cell_event(station(), &pickers, shown(1), gcol::kMixCode, GridEvent::Enter,
                                in);
  // The picker opens with HEAD 0 here, while a customer or site look-up that finds nothing opens
  // it with HEAD 1. The two openings must not be merged.
  ASSERT_EQ(pickers.opened.size(), 1u);
  EXPECT_EQ(pickers.opened[0].kind, PickerKind::Mix);
  EXPECT_EQ(pickers.opened[0].head, 0);
  // Enter on a code that exists: the master's grade text rewritten, the row's code and grade text.
  in.typed = "12";
  // One Enter writes two tables. "12" finds mix 1240, whose grade text is made anew from 25, 240
  // and 15 and stored in the master, and the row then gets the code and the same text.
  out = keld::office::grid_cell_event(station(), &pickers, shown(1), gcol::kMixCode,
                                      GridEvent::Enter, in);
  EXPECT_TRUE(out.changed);
  Table& mix = station().areas.at(keld::area::kMix);
  mix.go(1);
  EXPECT_EQ(mix.trimmed("TYPE"), "25-240-15");
  EXPECT_EQ(at(1).trimmed("BCODE"), "1240");
  EXPECT_EQ(at(1).trimmed("BHAP"), "25-240-15");
  EXPECT_EQ(at(1).trimmed("HONNAME"), k("혼화"));  // the admixture is the picker's
  // A shipped row is refused, for Enter and the double click.
  o.dialogs.shown.clear();
  pickers.opened.clear();
  before = bytes();
  // Enter on the code and the double click on the grade text each raise the same box, so the list
  // below holds the message twice.
  keld::office::grid_cell_event(station(), &pickers, shown(2), gcol::kMixCode, GridEvent::Enter,
                                in);
  keld::office::grid_cell_event(station(), &pickers, shown(2), gcol::kMix, GridEvent::DoubleClick);
  EXPECT_EQ(bytes(), before);
  EXPECT_TRUE(pickers.opened.empty());
  EXPECT_EQ(o.dialogs.shown, QStringList({"|출하량이 있는 것은 변경이 안됩니다.",
                                          "|출하량이 있는 것은 변경이 안됩니다."}));
}

// A table of events against cells. Row 1 has neither shipment nor site code, row 2 has both, so
// running one event on the two rows shows which of them decides the result. None of the listed
// events may change the schedule itself.
TEST_F(OfficeGrid, CellTableOnLiveAndShippedRows) {
  rows({{1}, {2, "10", "2"}});
  // Fills the fields from which the messages are built. The aggregate name carries a trailing
  // blank and the quantity is 1.5, so the expected texts also check that the blank is dropped and
  // the number comes out as "  1.50".
  at(2).replace({{"SAHO", k("대한건설")},
                 {"SCODE", std::string("100001")},
                 {"HYUN", k("광교")},
                 {"HCODE", std::string("0012")},
                 {"GOL", k("쇄석 ")},
                 {"AIR", std::string("4.5")},
                 {"BHAP", std::string("25-240-15")},
                 {"HONQTY", m3("1.5")},
                 {"REMK", k("오전 타설")}});
  struct Case {
    std::uint32_t recno;
    int column;
    GridEvent event;
    int picker;  // -1 none, else the PickerKind opened
    bool refused;
    const char* message;  // nullptr: none
  };
  const int C = int(PickerKind::Customer), S = int(PickerKind::Site),
            A = int(PickerKind::Aggregate), M = int(PickerKind::Cement), X = int(PickerKind::Mix);
  // On a shipped row the aggregate and cement cells refuse Enter but still open their picker on a
  // double click. Enter on a filled customer or site name answers with the name and the code in
  // brackets, while on an empty site it opens the picker.
  const Case cases[] = {
      {2, gcol::kCustomer, GridEvent::DoubleClick, C, false, nullptr},  // shipped, still picks
      {2, gcol::kCustomer, GridEvent::Enter, -1, false, "대한건설(100001)"},
      {2, gcol::kSite, GridEvent::DoubleClick, S, false, nullptr},
      {2, gcol::kSite, GridEvent::Enter, -1, false, "광교(0012)"},
      {1, gcol::kSite, GridEvent::Enter, S, false, nullptr},  // no site code yet
      {2, gcol::kAggregate, GridEvent::Enter, -1, true, nullptr},
      {1, gcol::kAggregate, GridEvent::Enter, A, false, nullptr},
      {2, gcol::kAggregate, GridEvent::DoubleClick, A, false, nullptr},
      {2, gcol::kAggregate, GridEvent::RightClick, -1, false, "골재:=쇄석  공기량:=4.5"},
      {2, gcol::kCement, GridEvent::Enter, -1, true, nullptr},
      {1, gcol::kCement, GridEvent::Enter, M, false, nullptr},
      {2, gcol::kCement, GridEvent::DoubleClick, M, false, nullptr},
      {1, gcol::kMixCode, GridEvent::DoubleClick, X, false, nullptr},
      {2, gcol::kMix, GridEvent::Enter, -1, true, nullptr},
      {1, gcol::kMix, GridEvent::Enter, X, false, nullptr},
      {2, gcol::kMix, GridEvent::RightClick, -1, false,
       "규격:=25-240-15  혼화재:=혼화  사용량:=  1.50"},
      {2, gcol::kRemark, GridEvent::DoubleClick, -1, false, "오전 타설"},
  };
  for (const Case& c : cases) {
    pickers.opened.clear();
    o.dialogs.shown.clear();
    const std::string before = bytes();
    const auto out =
        keld::office::grid_cell_event(station(), &pickers, shown(c.recno), c.column, c.event);
    const std::string what = std::to_string(c.recno) + "/" + std::to_string(c.column);
    EXPECT_EQ(bytes(), before) << what;
    if (c.picker < 0) {
      EXPECT_TRUE(pickers.opened.empty()) << what;
    } else {
      ASSERT_EQ(pickers.opened.size(), 1u) << what;
      EXPECT_EQ(int(pickers.opened[0].kind), c.picker) << what;
      EXPECT_EQ(pickers.opened[0].head, 0) << what;
      EXPECT_EQ(pickers.opened[0].form, "vema") << what;
      EXPECT_EQ(pickers.opened[0].recpos, c.recno) << what;
    }
    // Refusals and information travel by different ways. A refusal appears as one dialog box,
    // while text for the clerk comes back in the result and raises no box.
    EXPECT_EQ(o.dialogs.shown.size(), c.refused ? 1 : 0) << what;
    EXPECT_EQ(out.message, c.message ? QString::fromUtf8(c.message) : QString()) << what;
  }
  // The site name opens for typing on its double click; a click on the grade text goes to the code;
  // the remark's right click opens the vehicle window only on a shipped row; leaving the planned
  // volume recounts.
  EXPECT_TRUE(keld::office::grid_cell_event(station(), &pickers, shown(1), gcol::kSite,
                                            GridEvent::DoubleClick)
                  .open_site);
  EXPECT_EQ(
      keld::office::grid_cell_event(station(), &pickers, shown(1), gcol::kMix, GridEvent::Click)
          .focus_to,
      gcol::kMixCode);
  EXPECT_FALSE(keld::office::grid_cell_event(station(), &pickers, shown(1), gcol::kRemark,
                                             GridEvent::RightClick)
                   .vehicle_status);
  EXPECT_TRUE(keld::office::grid_cell_event(station(), &pickers, shown(2), gcol::kRemark,
                                            GridEvent::RightClick)
                  .vehicle_status);
  EXPECT_TRUE(
      keld::office::grid_cell_event(station(), &pickers, shown(1), gcol::kPlanned, GridEvent::Leave)
          .recount);
  // A row the plant has rewritten meanwhile: nothing opens.
  pickers.opened.clear();
  // Record 1 holds order 1 while the pair claims order 2. The same double click on a matching row
  // opens the customer picker, so the moved row has to be noticed before any picker is opened.
  EXPECT_TRUE(keld::office::grid_cell_event(station(), &pickers, {1, 2}, gcol::kCustomer,
                                            GridEvent::DoubleClick)
                  .moved);
  EXPECT_TRUE(pickers.opened.empty());
}

// HEAD 10 sets this opening apart from the picks made out of a cell, which use 0 or 1. The code
// column and the grade column of the mix lead to the same screen, and a column without master data
// returns false.
TEST_F(OfficeGrid, HeaderClicksOpenTheManagementScreens) {
  rows({{1}});
  struct Case {
    int column;
    int kind;  // -1: no screen
  };
  const Case cases[] = {{gcol::kCustomer, int(PickerKind::Customer)},
                        {gcol::kSite, int(PickerKind::Site)},
                        {gcol::kAggregate, int(PickerKind::Aggregate)},
                        {gcol::kCement, int(PickerKind::Cement)},
                        {gcol::kMixCode, int(PickerKind::Mix)},
                        {gcol::kMix, int(PickerKind::Mix)},
                        {gcol::kNo, -1},
                        {gcol::kRemaining, -1},
                        {gcol::kRemark, -1}};
  for (const Case& c : cases) {
    pickers.opened.clear();
    // Left over as if from an earlier look-up. The manager has to start with an empty search text,
    // which would not show if the field were empty already.
    station().state.picker_protocol.LOOK_CODE = "x";
    EXPECT_EQ(keld::office::open_grid_manager(station(), &pickers, c.column), c.kind >= 0);
    if (c.kind < 0) {
      EXPECT_TRUE(pickers.opened.empty());
      continue;
    }
    ASSERT_EQ(pickers.opened.size(), 1u);
    EXPECT_EQ(int(pickers.opened[0].kind), c.kind);
    EXPECT_EQ(pickers.opened[0].head, 10);
    EXPECT_EQ(pickers.opened[0].look, "");
    EXPECT_EQ(pickers.opened[0].form, "vema");
  }
}

// Record 3 is deleted but still takes up its place, so the new row becomes record 5. Its code is
// the highest one plus one, also 5, and the freed 3 is not used to fill the gap.
TEST_F(OfficeGrid, NewRowsOnlyDuringScheduleWork) {
  rows({{1}, {2}, {3, "0", "0", true}, {4}});
  station().state.work = 0;
  const std::string before = bytes();
  // Zero means that no row was added. Record numbers start at 1, so it cannot be mistaken for a
  // row.
  EXPECT_EQ(keld::office::office_new_row(station(), &pickers), 0u);
  EXPECT_EQ(bytes(), before);
  EXPECT_TRUE(pickers.opened.empty());
  EXPECT_TRUE(o.dialogs.shown.isEmpty());  // silently

  station().state.work = 1;
  // Switched on beforehand so that the check further down can see the new row switch it off.
  station().session.set_show_deleted(true);
  const std::uint32_t n = keld::office::office_new_row(station(), &pickers);
  ASSERT_EQ(n, 5u);
  EXPECT_EQ(at(5).integer("CODE"), 5);
  EXPECT_EQ(station().state.picker_protocol.RECPOS, 5u);
  EXPECT_FALSE(station().session.show_deleted());  // a new row hides the deleted ones again
  ASSERT_EQ(pickers.opened.size(), 1u);
  EXPECT_EQ(pickers.opened[0].kind, PickerKind::Customer);
  EXPECT_EQ(pickers.opened[0].form, "vema");
  EXPECT_EQ(pickers.opened[0].recpos, 5u);
}

TEST_F(OfficeGrid, DeletesAndTheRecoveryMode) {
  rows({{1}, {2, "10", "2"}, {3}, {4}});
  // Placed on the row about to be deleted, so that its return to 1 after the delete can be seen.
  // The same is done with row 4 for the second kind of delete.
  station().state.picker_protocol.RECPOS = 3;
  // Del on a shipped row: refused, the file untouched.
  std::string before = bytes();
  EXPECT_EQ(keld::office::delete_with_del(station(), shown(2)), DeleteResult::Refused);
  EXPECT_EQ(o.dialogs.shown, QStringList({"|출하량이 있는 것은 삭제가 안됩니다."}));
  EXPECT_EQ(bytes(), before);
  // Declined: nothing either.
  o.dialogs.answer = false;
  EXPECT_EQ(keld::office::delete_with_del(station(), shown(3)), DeleteResult::Declined);
  EXPECT_EQ(bytes(), before);
  o.dialogs.answer = true;
  o.dialogs.shown.clear();
  console.calls.clear();
  // This delete marks the row and also sets its code to 0, which gives "0*" in the order below.
  // The totals are recounted once, and the question is the only box shown.
  EXPECT_EQ(keld::office::delete_with_del(station(), shown(3)), DeleteResult::Deleted);
  EXPECT_EQ(o.dialogs.shown, QStringList({"아니오 예|삭제 하시겠습니까?"}));
  EXPECT_EQ(order(), "1 2 0* 4");
  EXPECT_EQ(station().state.picker_protocol.RECPOS, 1u);
  EXPECT_EQ(console.count("tot_yejung"), 1);

  // "예정삭제": its own texts, the code stays.
  o.dialogs.shown.clear();
  QString line;
  EXPECT_EQ(keld::office::delete_with_check(station(), shown(2), line), DeleteResult::Refused);
  EXPECT_EQ(o.dialogs.shown, QStringList({"|출하량이 있는 것은 삭제 안됩니다."}));
  o.dialogs.shown.clear();
  station().state.picker_protocol.RECPOS = 4;
  // This delete leaves the code in place, so the row ends as "4*" where the other way gave "0*".
  // The result line is filled in only after the row is gone.
  EXPECT_EQ(keld::office::delete_with_check(station(), shown(4), line), DeleteResult::Deleted);
  EXPECT_EQ(o.dialogs.shown,
            QStringList({"예정삭제확인|예정( 4)을 삭제합니까?\r\r예정 번호를 필히 확인하세요."}));
  EXPECT_EQ(line, "예정( 4)을 삭제 했습니다.");
  EXPECT_EQ(order(), "1 2 0* 4*");
  EXPECT_EQ(station().state.picker_protocol.RECPOS, 1u);

  // Recovery: both come back by their marks, the first as 0; a shipped row is not deleted.
  EXPECT_EQ(keld::office::set_recovery_mode(station(), true),
            "예정 복구 작업이 끝나면 예정복구를 다시눌러 주세요.(체크없어짐)");
  EXPECT_TRUE(station().session.show_deleted());
  // Del has set this row's code to 0, so the pair must say 0 to match it; {3, 3} would count as a
  // moved row. The toggle answers Deleted for a row brought back as well as for one taken out, so
  // the result alone does not tell which of the two happened.
  EXPECT_EQ(keld::office::toggle_grid_mark(station(), {3, 0}), DeleteResult::Deleted);
  EXPECT_EQ(keld::office::toggle_grid_mark(station(), shown(4)), DeleteResult::Deleted);
  EXPECT_EQ(order(), "1 2 0 4");
  o.dialogs.shown.clear();
  before = bytes();
  EXPECT_EQ(keld::office::toggle_grid_mark(station(), shown(2)), DeleteResult::Refused);
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(o.dialogs.shown, QStringList({"|출하량이 있는 것은 삭제가 안됩니다."}));
  // On a live row without a shipment the same call sets the mark. The code stays, hence "1*", and
  // once the deleted rows are hidden again record 2 is the first one in view.
  EXPECT_EQ(keld::office::toggle_grid_mark(station(), shown(1)), DeleteResult::Deleted);
  EXPECT_EQ(order(), "1* 2 0 4");
  console.calls.clear();
  EXPECT_EQ(keld::office::set_recovery_mode(station(), false), "예정 복구 작업이 끝났습니다.");
  EXPECT_FALSE(station().session.show_deleted());
  EXPECT_EQ(console.count("tot_yejung"), 1);
  EXPECT_EQ(station().state.picker_protocol.RECPOS, 2u);  // the first row in view
  // A deleted number may come back: the next new row takes the highest plus one.
  station().state.work = 1;
  EXPECT_EQ(keld::office::office_new_row(station(), &pickers), 5u);
  EXPECT_EQ(at(5).integer("CODE"), 5);
}

// The queue of the plant blocks a delete even though nothing has been shipped from the row. Both
// units and both low and high slots are tried, and the slot is emptied at the end of each case so
// that the next message can name only the new one.
TEST_F(OfficeGrid, ARowWithALoadQueuedAtThePlantIsNotDeleted) {
  namespace pl = keld::plantlink;
  rows({{1}, {2}, {3}});
  struct Case {
    int unit, slot;
  };
  for (const Case c : {Case{1, 1}, Case{1, 4}, Case{2, 1}, Case{2, 5}}) {
    SCOPED_TRACE(std::to_string(c.unit) + "/" + std::to_string(c.slot));
    pl::write_slot(station(), c.unit, c.slot, {{"CODE", 2}, {"CNO", "0106"}, {"LUBE", 6}});
    const std::string before = bytes();
    const QString said = "|" + QString::number(c.unit) + " 호기 " + QString::number(c.slot) +
                         " 번에 출하 대기 중인 예정은 삭제가 안됩니다.";
    o.dialogs.shown.clear();
    console.calls.clear();
    EXPECT_EQ(keld::office::delete_with_del(station(), shown(2)), DeleteResult::Refused);
    QString line;
    EXPECT_EQ(keld::office::delete_with_check(station(), shown(2), line), DeleteResult::Refused);
    EXPECT_TRUE(line.isEmpty());
    // The mark toggle belongs to the recovery mode, so the mode is switched on around the call and
    // off again before the file is compared.
    keld::office::set_recovery_mode(station(), true);
    EXPECT_EQ(keld::office::toggle_grid_mark(station(), shown(2)), DeleteResult::Refused);
    keld::office::set_recovery_mode(station(), false);
    EXPECT_EQ(bytes(), before);
    // Three attempts give three refusals and nothing else. The absence of a question shows that
    // the queue is looked at before the clerk is asked.
    EXPECT_EQ(o.dialogs.shown, QStringList({said, said, said}));
    pl::clear_slot(station(), c.unit, c.slot);
  }
  // Once the load has left the queue the row goes as before.
  EXPECT_EQ(keld::office::delete_with_del(station(), shown(2)), DeleteResult::Deleted);
  EXPECT_EQ(order(), "1 0* 3");
}

TEST_F(OfficeGrid, ADeleteLandsOnlyOnTheShownOrder) {
  rows({{1}, {2}});
  // The plant swapped the two rows while the box was open.
  o.dialogs.answer = true;
  // Taken before the swap, so it stands for the grid as the clerk still sees it: record 1 with
  // order 1.
  const ShownRow first = shown(1);
  // Both records are copied out before either is written back. Writing record 2 over record 1
  // first would lose the only copy of record 1.
  const std::string one = at(1).raw_record(), two = at(2).raw_record();
  at(1).write_raw_record(two);
  at(2).write_raw_record(one);
  const std::string before = bytes();
  EXPECT_EQ(keld::office::delete_with_del(station(), first), DeleteResult::Moved);
  QString line;
  EXPECT_EQ(keld::office::delete_with_check(station(), first, line), DeleteResult::Moved);
  EXPECT_EQ(keld::office::toggle_grid_mark(station(), first), DeleteResult::Moved);
  EXPECT_EQ(bytes(), before);
}

// Seventeen widths go in and sixteen lines come out, so the last column is not listed. The split
// also shows that no line break follows the last line, as that would add an empty seventeenth
// piece.
TEST(OfficeGridText, ColumnWidthsBox) {
  std::vector<int> widths;
  for (int c = 1; c <= 17; ++c) widths.push_back(c * 10);
  const QStringList lines = keld::office::column_widths_text(widths).split('\r');
  ASSERT_EQ(lines.size(), 16);
  EXPECT_EQ(lines[0], " 1 :   10");
  EXPECT_EQ(lines[15], "16 :  160");
}

// ------------------------------------------------------------------ two stations at once

// Runs `body` in a child process with tables of its own (a fork shares the parent's open file
// descriptions, and with them its locks); the child starts when the parent closes `go`.
template <class Body>
pid_t plant_process(int go[2], Body body) {
  // Empties the stdio buffers before the fork, so the child does not inherit text that the parent
  // has still to print.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(go[1]);
  char c;
  // The read returns 0 once every write end of the pipe is closed, and that is the starting
  // signal. The child closes its own copy first, since otherwise it would wait for itself. Any
  // other result ends it with code 4, which a failed test can tell from an exception, reported as
  // 3.
  if (::read(go[0], &c, 1) != 0) ::_exit(4);
  int rc = 0;
  try {
    rc = body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "plant: %s\n", e.what());
    rc = 3;
  }
  ::_exit(rc);
}

// A station of the plant's own over the schedule at `path`, as a child process opens it.
struct PlantStation {
  keld::SilentDialogs dialogs;
  keld::MemoryStatusLine status;
  keld::SystemClock clock;
  keld::Station station;
  PlantStation(const std::filesystem::path& root, const std::string& path)
      : station(root, keld::Paths::DriveMap{}, keld::Services{&dialogs, &status, &clock}) {
    station.areas.open(keld::area::kSchedule, path, "KELD_YEJUNG");
  }
};

// Turns the end of a child into one number: its own exit code, or 128 plus the signal that killed
// it, so signal 9 gives 137. A failed wait gives -1. The tests expect 0.
int wait_exit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The plant books the row while the delete's question is open: the answer 예 no longer deletes.
TEST_F(OfficeGrid, ADeleteJudgesShippedAgainAfterItsQuestion) {
  // Runs a callback while the question is on screen and then answers yes. That puts the plant's
  // booking exactly between the first check of the row and the delete itself, without a second
  // process or any timing.
  struct BookingDialogs : keld::Dialogs {
    std::function<void()> while_asked;
    QStringList shown;
    bool yes_no(const QString& title, const QString& text, Icon) override {
      shown << title + "|" + text;
      if (while_asked) while_asked();
      return true;
    }
    void ok(const QString& title, const QString& text, Icon) override {
      shown << title + "|" + text;
    }
  };
  struct Case {
    const char* what;
    std::function<DeleteResult(keld::Station&, const ShownRow&)> press;
    const char* refusal;
  } cases[] = {
      {"Del",
       [](keld::Station& s, const ShownRow& r) { return keld::office::delete_with_del(s, r); },
       "|출하량이 있는 것은 삭제가 안됩니다."},
      {"예정삭제",
       [](keld::Station& s, const ShownRow& r) {
         QString line;
         return keld::office::delete_with_check(s, r, line);
       },
       "|출하량이 있는 것은 삭제 안됩니다."},
  };
  rows({{1, "10"}, {2, "10"}, {3, "10"}});
  // Moves on by one per case, because the booking stays on the row. The second way of deleting
  // needs a row that is still unshipped when its question is asked, or it would be refused too
  // early.
  std::uint32_t n = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BookingDialogs d;
    station().set_services(keld::Services{&d, &o.status, &o.clock});
    // Books through a session and a table of its own, as another station would, and under the
    // row's lock. Of the 10 planned 6 are shipped, which leaves 4. The lock ends with the
    // callback, so the delete that follows can get the row.
    d.while_asked = [&] {
      xbase::Session s;
      Table t = Table::open(s, y().path());
      xbase::Lock lock = t.lock_record(n);
      t.go(n);
      t.replace({{"CH", m3("6")}, {"NUGE", 1}, {"JAN", m3("4")}});
    };
    const ShownRow row = shown(n);
    EXPECT_EQ(c.press(station(), row), DeleteResult::Refused);
    // The question first and the refusal second. A single entry would mean that the row was
    // refused before the question or deleted after it.
    ASSERT_EQ(d.shown.size(), 2) << d.shown.join(" / ").toStdString();
    EXPECT_EQ(d.shown[1], c.refusal);
    // Brings deleted rows into view for the checks below, so that a row wrongly marked could still
    // be read. The code is checked as well, since Del would have set it to 0.
    xbase::DeletedGuard all(station().session, true);
    EXPECT_FALSE(at(n).deleted());
    EXPECT_EQ(at(n).integer("CODE"), long(n));
    EXPECT_EQ(at(n).num("CH").to_string(2), "6.00");
    // The dialogs of this case end with the loop body, so the station gets the fixture's own back
    // before that.
    station().set_services(keld::Services{&o.dialogs, &o.status, &o.clock});
    ++n;
  }
}

// The plant holds the row while it books it; the office's planned m3 typed meanwhile waits for
// the row and takes its remainder from the booked CH, not from the CH it could read before.
TEST_F(OfficeGrid, ATypedPlannedVolumeTakesTheRemainderFromTheRowReadUnderItsLock) {
  rows({{1, "10"}, {2, "30", "6"}});
  const std::string path = y().path();
  int go[2], held[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(held), 0);
  // The child reports through the second pipe once it has the lock, and the parent does not write
  // before it has heard that. Without this order the office could get in first and the test would
  // prove nothing.
  const pid_t plant = plant_process(go, [&] {
    ::close(held[0]);
    xbase::Session s;
    Table t = Table::open(s, path);
    xbase::Lock lock = t.lock_record(2);
    if (::write(held[1], "x", 1) != 1) return 5;
    ::usleep(300 * 1000);  // the office's write is waiting for the row now
    t.go(2);
    // Shipped goes from 6 to 12. The office then plans 50, so the remainder has to be 50 - 12 =
    // 38; with the 6 that could be read before the lock it would have come out as 44.
    const Decimal ch = t.num("CH") + m3("6");
    t.replace(
        {{"CH", ch}, {"NUGE", t.num("NUGE") + Decimal::from_int(1)}, {"JAN", t.num("YE") - ch}});
    return 0;
  });
  ::close(go[0]);
  ::close(go[1]);
  ::close(held[1]);
  char c = 0;
  ASSERT_EQ(::read(held[0], &c, 1), 1);
  ::close(held[0]);
  // Has to wait here until the child's lock is released at the end of its function, by which time
  // the booking is in the file.
  const auto r = keld::office::write_grid_cell(station(), shown(2), gcol::kPlanned, "50");
  ASSERT_EQ(wait_exit(plant), 0);
  EXPECT_TRUE(r.written);
  Table& row = at(2);
  EXPECT_EQ(row.num("CH").to_string(2), "12.00");
  EXPECT_EQ(row.num("YE").to_string(2), "50.00");
  EXPECT_EQ(row.num("JAN").to_string(2), "38.00");
}

// A plant station died inside a delete on row 3, its booking still to land: the office's next
// write on the row lands it first, so the remainder comes from the row as the delete leaves it.
TEST_F(OfficeGrid, APlantChangeLeftPendingOnTheRowLandsBeforeTheOfficeWrites) {
  rows({{1, "10"}, {2, "10"}, {3, "100", "12"}});
  // Builds the unfinished change by hand: 6 is taken off the 12 shipped, and the value the row
  // should have afterwards is set to 6. With 100 planned, the remainder must then be 94 and not
  // the 88 that the row started with.
  keld::records::BookingChange dead;
  dead.book(y().path(), 3, 3, m3("-6"), 0);
  dead.parts().front().ch_after = m3("6");
  const std::filesystem::path imsi =
      std::filesystem::path(y().path()).parent_path().parent_path() / "imsi";
  std::filesystem::create_directories(imsi);
  const std::filesystem::path journal = imsi / "TICKET-plant-1-1-0.JNL";
  // The stream is a temporary, so it is flushed and closed at the end of this statement. The
  // journal is complete on disk before the row change below goes looking for it.
  std::ofstream(journal, std::ios::binary) << dead.serialize();
  ASSERT_EQ(keld::office::grid_row_changed(station(), {3, 3}), keld::office::RowCheck::Same);
  Table& row = at(3);
  EXPECT_EQ(row.num("CH").to_string(2), "6.00");
  EXPECT_EQ(row.num("JAN").to_string(2), "94.00");
  // The journal has to be gone once its change has landed, so that no later write finds it still
  // pending.
  EXPECT_FALSE(std::filesystem::exists(journal));
}

TEST_F(OfficeGrid, PlantBookingsAndOfficeEditsOnOneRowBothCount) {
  rows({{1, "10"}, {2, "10"}, {3, "100"}, {4, "10"}});
  const std::string path = y().path();
  constexpr int kBookings = 200;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t plant = plant_process(go, [&] {
    // The plant's booking: the row read under its lock, CH and NUGE raised, JAN from that row.
    xbase::Session s;
    Table t = Table::open(s, path);
    for (int i = 0; i < kBookings; ++i) {
      // The lock lives for one turn of the loop, so the office can get at the row between two
      // bookings.
      xbase::Lock lock = t.lock_record(3);
      t.go(3);
      const Decimal ch = t.num("CH") + m3("6");
      t.replace(
          {{"CH", ch}, {"NUGE", t.num("NUGE") + Decimal::from_int(1)}, {"JAN", t.num("YE") - ch}});
    }
    return 0;
  });
  ::close(go[0]);
  ::close(go[1]);
  int last = 0;
  for (int i = 0; i < 150; ++i) {
    last = 1300 + i;
    const auto r =
        keld::office::write_grid_cell(station(), {3, 3}, gcol::kPlanned, std::to_string(last));
    ASSERT_TRUE(r.written);
    // Leaves row 3 and comes back to it twice after each edit. Every visit may rewrite the
    // remainder, so these are further chances to overwrite a booking made at the same moment.
    for (std::uint32_t n : {1u, 3u, 2u, 3u}) {
      ASSERT_EQ(keld::office::grid_row_changed(station(), {n, long(n)}),
                keld::office::RowCheck::Same);
    }
  }
  ASSERT_EQ(wait_exit(plant), 0);
  Table& row = at(3);
  // 200 bookings of 6 make 1200. The last planned volume is 1300 + 149 = 1449, so 249 remain. A
  // lost booking shows in CH or NUGE, a lost edit in YE, and a remainder made from an old row in
  // JAN.
  EXPECT_EQ(row.num("CH").to_string(2), "1200.00");
  EXPECT_EQ(row.integer("NUGE"), kBookings);
  EXPECT_EQ(row.num("YE").to_string(2), std::to_string(last) + ".00");
  EXPECT_EQ(row.num("JAN"), row.num("YE") - row.num("CH"));
  EXPECT_EQ(y().reccount(), 4u);
}

// Two orders of events are allowed. If the delete comes first, the fill must find no row to load;
// if the fill comes first, the delete must see the queued load and refuse. A deleted row with its
// load in the queue, or a live row with no load, is a failure.
TEST_F(OfficeGrid, ADeleteRacingAPlantFillEitherKeepsTheRowOrKeepsTheLoadOut) {
  namespace pl = keld::plantlink;
  rows({{1}, {2}, {3}});
  const std::string path = y().path();
  const std::string queue = station().areas.at(1).path();
  const std::filesystem::path plant_root = o.plant;
  // The delete is held back by 150 microseconds more in each round, from none up to 5850, so that
  // the two sides meet at different points of their work.
  constexpr int kRounds = 40;
  int kept = 0, deleted = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // Undoes whatever the round before left behind. The delete sets the code to 0 besides marking
    // the row, so both are put back, and the slot is emptied in case the fill had won.
    at(2).recall();
    at(2).replace("CODE", 2);
    pl::clear_slot(station(), 1, 1);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t plant = plant_process(go, [&] {
      // The plant's Enter on the row: the fill into unit 1's first free slot.
      PlantStation p(plant_root, path);
      // The child opens the same queue file as the office's station, and with unit 1 alone
      // selected the fill can go nowhere else. The slot the parent reads afterwards is therefore
      // the right place to look.
      p.station.areas.open(1, queue, "CH_IP1");
      p.station.state.unit_state.BP1_SELE = 1;
      p.station.state.unit_state.BP2_SELE = 0;
      return keld::plantlink::keld_ip(p.station, 2) <= 1 ? 0 : 1;
    });
    ::close(go[0]);
    ::close(go[1]);
    DeleteResult r = DeleteResult::Declined;
    ::usleep(useconds_t(150 * round));  // from the delete well first to the fill well first
    r = keld::office::delete_with_del(station(), {2, 2});
    ASSERT_EQ(wait_exit(plant), 0);
    const bool row_gone = at(2).deleted();
    const bool queued = pl::read_slot(station(), 1, 1).code == 2;
    // Exactly one of the two must hold, which is why they are compared as unequal. The result
    // given to the clerk must also agree with what is in the file.
    EXPECT_NE(row_gone, queued) << "deleted " << row_gone << ", queued " << queued;
    EXPECT_EQ(r == DeleteResult::Deleted, row_gone);
    (row_gone ? deleted : kept) += 1;
  }
  EXPECT_EQ(kept + deleted, kRounds);
}

TEST_F(OfficeGrid, PlantMovesDuringOfficeEditsNeverSendAnEditToAnotherOrder) {
  rows({{1}, {2}, {3}, {4}, {5}});
  const std::string path = y().path();
  constexpr int kMoves = 1500;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const std::filesystem::path plant_root = o.plant;
  const pid_t plant = plant_process(go, [&] {
    PlantStation plant_side(plant_root, path);
    keld::Station& p = plant_side.station;
    for (int i = 0; i < kMoves; ++i) {
      // Goes through records 1 to 3 of five, so there is a row below to move past each time and a
      // move that fails is a real error.
      p.state.picker_protocol.RECPOS = std::uint32_t(1 + i % 3);
      if (keld::console::move_schedule_down(p) != keld::console::MoveResult::Moved) return 2;
    }
    return 0;
  });
  ::close(go[0]);
  ::close(go[1]);
  int landed = 0, refused = 0;
  // The office edits for as long as the plant moves, so the last edit of a row may meet a move.
  int status = 0;
  pid_t done = 0;
  for (int i = 0; done == 0; ++i) {
    // Returns 0 while the child is still running and its process id once it has ended. The edit
    // below is still made in that last round, after which the loop stops.
    done = ::waitpid(plant, &status, WNOHANG);
    // What the grid showed a moment ago, then the clerk's edit of that row.
    const std::uint32_t n = std::uint32_t(1 + i % 5);
    const ShownRow seen = shown(n);
    // The text carries the code the clerk saw, such as "c4-17" for order 4 in round 17. The remark
    // can then be checked against its row after all the moves.
    const std::string text = "c" + std::to_string(seen.code) + "-" + std::to_string(i);
    const auto r = keld::office::write_grid_cell(station(), seen, gcol::kRemark, text);
    // Under this load an edit may land or be refused as moved, but it may not fail in some third
    // way.
    ASSERT_TRUE(r.written || r.moved);
    (r.written ? landed : refused)++;
  }
  ASSERT_EQ(done, plant);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(landed, 0);
  // Every remark names the order it was written for.
  for (std::uint32_t n = 1; n <= 5; ++n) {
    Table& row = at(n);
    const std::string remark = row.trimmed("REMK");
    if (remark.empty()) continue;
    // Cuts the remark at the dash and compares the front part with the code now in the row: "c4"
    // has to sit on order 4, wherever that order has ended up.
    EXPECT_EQ(remark.substr(0, remark.find('-')), "c" + std::to_string(row.integer("CODE")))
        << remark;
  }
  std::printf("office edits: %d landed, %d refused as moved\n", landed, refused);
}

// The plant moves its rows between the office's look at a row and the clerk's edit of it, one
// move per edit: an edit lands on the order it was made for or is refused, never on another.
TEST_F(OfficeGrid, PlantMoveBetweenLookAndEditIsCaught) {
  rows({{1}, {2}, {3}, {4}, {5}});
  const std::string path = y().path();
  constexpr int kEdits = 60;
  // Three pipes: one starts the child, one asks it for a move and one reports the move done. The
  // two sides take strict turns, so the outcome does not hang on timing.
  int go[2], ask[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(ask), 0);
  ASSERT_EQ(::pipe(done), 0);
  const std::filesystem::path plant_root = o.plant;
  const pid_t plant = plant_process(go, [&] {
    PlantStation plant_side(plant_root, path);
    keld::Station& p = plant_side.station;
    char c;
    for (int i = 0; i < kEdits; ++i) {
      if (::read(ask[0], &c, 1) != 1) return 5;
      // Records 1 to 4 of five, so the row always has another one below it.
      p.state.picker_protocol.RECPOS = std::uint32_t(1 + i % 4);
      if (keld::console::move_schedule_down(p) != keld::console::MoveResult::Moved) return 2;
      if (::write(done[1], &c, 1) != 1) return 6;
    }
    return 0;
  });
  ::close(go[0]);
  ::close(go[1]);
  int landed = 0, refused = 0;
  for (int i = 0; i < kEdits; ++i) {
    // Looks at the rows in the order 1, 4, 2, 5, 3, while the plant starts from 1, 2, 3, 4. In the
    // first turn both are on row 1 and the look goes out of date; in the second the office is on
    // row 4 and the plant moves from row 2. So both outcomes occur.
    const ShownRow seen = shown(std::uint32_t(1 + (i * 3) % 5));
    char c = 'm';
    ASSERT_EQ(::write(ask[1], &c, 1), 1);
    ASSERT_EQ(::read(done[0], &c, 1), 1);
    const std::string text = "c" + std::to_string(seen.code) + "-" + std::to_string(i);
    const auto r = keld::office::write_grid_cell(station(), seen, gcol::kRemark, text);
    // Unequal means exactly one of them: an edit is either written or reported as moved, never
    // both and never neither.
    ASSERT_TRUE(r.written != r.moved);
    (r.written ? landed : refused)++;
    // The row that got the edit holds the order it was made for.
    for (std::uint32_t n = 1; n <= 5; ++n) {
      // The round number makes the text unique, so a match is the row that took this very edit.
      // All five rows are searched, since the edit might have landed on the wrong one.
      if (at(n).trimmed("REMK") == text) {
        EXPECT_EQ(at(n).integer("CODE"), seen.code) << text;
      }
    }
  }
  EXPECT_EQ(wait_exit(plant), 0);
  EXPECT_GT(landed, 0);
  EXPECT_GT(refused, 0);
  for (int fd : {ask[0], ask[1], done[0], done[1]}) ::close(fd);
}

// The office and the plant add rows at the same moment: every row has a code of its own.
TEST_F(OfficeGrid, TwoStationsAddingAtOnceNeverShareACode) {
  rows({{1}});
  const std::string path = y().path();
  constexpr int kEach = 45;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const std::filesystem::path plant_root = o.plant;
  std::vector<pid_t> children;
  for (int office = 0; office < 2; ++office) {
    // Both children wait on the same pipe and start when the parent closes it, after the second
    // fork. One adds rows as the plant does and the other as the office does, with no pickers to
    // open.
    children.push_back(plant_process(go, [&] {
      PlantStation plant_side(plant_root, path);
      keld::Station& p = plant_side.station;
      p.state.work = 1;
      for (int i = 0; i < kEach; ++i) {
        const std::uint32_t n = office ? keld::office::office_new_row(p, nullptr)
                                       : keld::console::append_schedule_row(p);
        if (n == 0) return 2;
      }
      return 0;
    }));
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t pid : children) EXPECT_EQ(wait_exit(pid), 0);
  // A table opened afresh, so that the rows are read as the two children left them.
  Table t = Table::open(station().session, path);
  ASSERT_EQ(t.reccount(), 1u + 2 * kEach);
  std::set<long long> codes;
  for (std::uint32_t n = 1; n <= t.reccount(); ++n) {
    t.go(n);
    codes.insert(t.integer("CODE"));
  }
  // A set drops duplicates, so as many codes as rows means that none was given twice. There are 1
  // + 2 * 45 = 91 rows, and a highest code of 91 shows that no number was skipped either.
  EXPECT_EQ(codes.size(), t.reccount());
  EXPECT_EQ(*codes.rbegin(), 1 + 2 * kEach);
}

}  // namespace

namespace {

// The plant books a load on the row while the office's look-up is under way (it holds the row's
// lock and writes CH once the office has looked): the look-up, judging "shipped" on the row it
// writes, refuses, as the refusal before it would have.
TEST_F(OfficeGrid, ALoadBookedDuringALookUpKeepsTheRowsMasterData) {
  rows({{1, "10"}});
  struct Case {
    int column;
    const char* typed;
    const char* field;
  };
  // Each typed text finds a master record when the row is free, so an unchanged row can be put
  // down to the booking alone.
  const Case cases[] = {{gcol::kCustomerCode, "1", "SCODE"},
                        {gcol::kSiteCode, "00", "HCODE"},
                        {gcol::kMixCode, "1240", "BCODE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // The booking from the case before is still in the row. Without this reset the next look-up
    // would be refused at its first glance and the later check would not be reached.
    at(1).replace({{"CH", m3("0")}, {"JAN", m3("10")}});
    const std::string before = at(1).text(c.field);
    keldtest::LockHolder plant(y().path(), 1, [](Table& t) {
      t.replace({{"CH", m3("6")}, {"JAN", m3("4")}});
    });
    // The lock has to be in place before the look-up starts, otherwise the office could finish
    // before the booking begins.
    ASSERT_TRUE(plant.locked());
    keld::office::GridInput in;
    in.typed = c.typed;
    const GridEvent event = c.column == gcol::kMixCode ? GridEvent::Enter : GridEvent::Leave;
    const auto out =
        keld::office::grid_cell_event(station(), &pickers, shown(1), c.column, event, in);
    ASSERT_TRUE(plant.done());
    EXPECT_FALSE(out.changed);
    EXPECT_EQ(at(1).text(c.field), before);
    // The booked 6 has to survive too: a look-up that wrote the row back as it was first read
    // would set it to 0 again.
    EXPECT_EQ(at(1).num("CH"), m3("6"));
  }
}

}  // namespace
