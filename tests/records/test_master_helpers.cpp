// The master forms' shared helpers: numbering of new customer and site codes, the keys of the
// master grids, the mode colours, the width report and the message dialog's captions.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "common/station_fixture.h"
#include "core/error.h"
#include "core/station.h"
#include "data/layouts.h"
#include "data/load_step.h"
#include "records/master_helpers.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

using keld::records::KeyOutcome;
using keld::records::Master;
using xbase::Table;

// A master form that records what the helpers asked of it.
class FakeForm : public keld::records::MasterForm {
 public:
  std::string label = xbase::cp949("거래처 선택");
  // Column numbers index this directly, so the code the tests edit sits in cells[1]; ten slots
  // reach column 9, the last of the mix grid.
  std::vector<std::string> cells = std::vector<std::string>(10);
  // Calls in the order they came, so a test can check sequence as well as presence. Title and cell
  // text changes are not logged here; they show in label and cells.
  std::vector<std::string> calls;
  keld::records::GridColors colors;

  void choose() override { calls.push_back("choose"); }
  void focus_number_search() override { calls.push_back("Text1"); }
  void focus_name_search() override { calls.push_back("Text2"); }
  std::string title() const override { return label; }
  void set_title(const std::string& t) override { label = t; }
  void apply_colors(const keld::records::GridColors& c) override {
    colors = c;
    calls.push_back("colors " + std::to_string(c.columns));
  }
  std::string cell_text(int column) const override { return cells[std::size_t(column)]; }
  void set_cell_text(int column, const std::string& t) override { cells[std::size_t(column)] = t; }
  void focus_cell(int column) override { calls.push_back("cell " + std::to_string(column)); }
  void refresh() override { calls.push_back("refresh"); }
};

struct Code {
  std::string code;
  bool deleted = false;
};

// Gives n consecutive codes: run_of(199990, 9) ends at 199998. There is no zero padding, so a
// four-digit site run has to start at 1000 or above.
std::vector<Code> run_of(int first, int n) {
  std::vector<Code> out;
  for (int i = 0; i < n; ++i) out.push_back({std::to_string(first + i)});
  return out;
}

class Helpers : public keldtest::StationTest {
 protected:
  Helpers() {
    keld::load_step(*station);
    // Whatever loading the station displayed is dropped, so each test sees only the dialogs its
    // own calls raise.
    dialogs.shown.clear();
  }

  Table& master(Master m) { return station->areas.at(keld::records::master_info(m).area); }
  // The master's rows, then the row being edited (its code as typed so far); returns its recno.
  std::uint32_t fill(Master m, const std::vector<Code>& codes, const char* typed = "") {
    Table& t = master(m);
    const char* field = keld::records::master_info(m).code_field;
    for (const Code& c : codes) {
      t.append({{field, c.code}});
      // delete_ marks the current row, which is the one append has just added. The row stays in
      // the table with its code, which is how a deleted code gets into the numbering cases.
      if (c.deleted) t.delete_();
    }
    return t.append({{field, typed}});
  }
  // Fills the master, numbers its last row and returns the new code, or "refused" for any outcome
  // other than Numbered.
  std::string number(Master m, const std::vector<Code>& codes, const char* typed) {
    const std::uint32_t rec = fill(m, codes, typed);
    const keld::records::Numbering n = keld::records::number_master_code(*station, m, rec, typed);
    if (n.outcome != keld::records::NumberingOutcome::Numbered) return "refused";
    Table& t = master(m);
    // trimmed reads the current row, so the table is put back on the edited row before its stored
    // code is compared with the returned one.
    t.go(rec);
    EXPECT_EQ(t.trimmed(keld::records::master_info(m).code_field), n.code);  // written into the row
    return n.code;
  }
};

struct NumberCase {
  Master master;
  std::vector<Code> existing;
  const char* typed;
  const char* expected;
};

TEST_F(Helpers, CodeNumbering) {
  // The typed digits choose a block and the lowest code not taken in it wins: "1" beside 100000,
  // 100001 and 100003 gives 100002. A deleted row still holds its code, so with 100001 deleted and
  // 100002 live the answer is 100003. For customers, digits past the fifth do not count: "1234567"
  // beside 123450 gives 123451. A block never spills into the next, so "19999" with 199990 to
  // 199999 all taken is refused.
  const std::vector<NumberCase> cases = {
      {Master::Customer, {}, "", "100000"},
      {Master::Customer, {{"100000"}, {"100001"}, {"100002"}, {"100003"}}, "1", "100004"},
      {Master::Customer, {{"100000"}, {"100001"}}, "2", "200000"},
      {Master::Customer, {{"100000"}, {"100001"}, {"100003"}}, "1", "100002"},
      {Master::Customer, {{"100000"}, {"100001", true}, {"100002"}}, "1", "100003"},
      {Master::Customer, {{"100000"}, {"100000"}, {"100001"}}, "1", "100002"},  // a duplicate
      {Master::Customer, {}, "123", "123000"},
      {Master::Customer, {{"123450"}}, "1234567", "123451"},
      {Master::Customer, run_of(199990, 9), "19999", "199999"},    // the block's last code
      {Master::Customer, run_of(199990, 10), "19999", "refused"},  // 200000 is class 2's
      {Master::Customer, {}, "0", "refused"},                      // no class 0
      {Master::Customer, {{"100000"}}, "1A", "100001"},            // letters are passed over
      {Master::Customer, {}, "AB", "100000"},                      // no digit: as an empty cell
      {Master::Customer, {}, "가2", "200000"},
      {Master::Site, {{"0001"}, {"0002"}}, "", "0003"},
      {Master::Site, {{"5000"}, {"5001"}, {"5002"}}, "5", "5003"},
      {Master::Site, {}, "12", "1200"},
      {Master::Site, {{"0001"}}, "x", "0002"},
      {Master::Site, {}, "3-", "3000"},
      {Master::Site, run_of(9990, 9), "999", "9999"},      // the last code that fits
      {Master::Site, run_of(9990, 10), "999", "refused"},  // 10000 does not fit
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string(c.master == Master::Customer ? "GER " : "HYUN ") + c.typed);
    // Both masters are emptied for every case, because rows left by an earlier case would count as
    // taken codes.
    for (Master m : {Master::Customer, Master::Site}) {
      Table& t = master(m);
      // The path is copied out before the area closes; the reference t is not used after that, and
      // number() looks the reopened table up again.
      const std::string path = t.path();
      station->areas.close(keld::records::master_info(m).area);
      Table::create(path,
                    m == Master::Customer ? keld::data::ger_layout() : keld::data::hyun_layout());
      station->areas.open(keld::records::master_info(m).area, path,
                          m == Master::Customer ? "IM_GER" : "IM_HYUN");
    }
    dialogs.shown.clear();
    EXPECT_EQ(number(c.master, c.existing, c.typed), c.expected);
    // A refusal has to tell the clerk through a dialog, and a successful numbering has to stay
    // silent.
    EXPECT_EQ(dialogs.shown.isEmpty(), std::string(c.expected) != "refused");
  }
}

TEST_F(Helpers, TheEditedRowsOwnOldCodeIsNotInTheWay) {
  // The row holds a code from before; the clerk typed "1" over it in the cell.
  const std::uint32_t rec = fill(Master::Customer, {{"100000"}}, "100001");
  EXPECT_EQ(keld::records::number_master_code(*station, Master::Customer, rec, "1").code, "100001");
}

TEST_F(Helpers, NumberingTakesTheMastersHeaderLock) {
  const std::uint32_t rec = fill(Master::Customer, {{"100000"}}, "1");
  // The lock is taken through a second station's session on the same file, as another workstation
  // would do it.
  auto other = new_station();
  Table theirs = Table::open(other->session, master(Master::Customer).path());
  xbase::Lock held = theirs.lock_header();
  // A small number of tries lets the blocked call give up quickly and throw.
  station->session.lock_tries = 3;
  EXPECT_THROW(keld::records::number_master_code(*station, Master::Customer, rec, "1"),
               xbase::Error);
  held.release();
  // The same call succeeds once the lock is gone, so the failed attempt left neither a lock nor a
  // used-up number behind.
  EXPECT_EQ(keld::records::number_master_code(*station, Master::Customer, rec, "1").code, "100001");
}

TEST_F(Helpers, EnterNumbersOnlyAShortCodeInManageMode) {
  FakeForm form;
  fill(Master::Customer, {{"100000"}}, "1");
  Table& ger = master(Master::Customer);
  // A reference into the station's shared state: setting it here is what switches gkey_chk between
  // choosing and managing.
  bool& editing = station->state.picker_protocol.isEditing;

  editing = false;
  form.cells[1] = "1";
  EXPECT_EQ(keld::records::gkey_chk(*station, keld::records::keys::kEnter, 0, "GER", 1, form),
            KeyOutcome::Chosen);
  // In choosing mode Enter picks the row even though the cell holds the short code "1"; nothing is
  // numbered.
  EXPECT_EQ(form.calls, std::vector<std::string>{"choose"});
  EXPECT_EQ(station->areas.selected(), 7);

  editing = true;
  EXPECT_EQ(keld::records::gkey_chk(*station, keld::records::keys::kEnter, 0, "GER", 2, form),
            KeyOutcome::NotHandled);  // not the code column
  form.cells[1] = "123456";
  EXPECT_EQ(keld::records::gkey_chk(*station, keld::records::keys::kEnter, 0, "GER", 1, form),
            KeyOutcome::NotHandled);  // six characters stay as typed
  EXPECT_EQ(form.cells[1], "123456");
  // gkey_chk is given no row number, so the row comes from the master's current position, which
  // fill left on the appended row. With 100000 taken, "1" becomes 100001 in both the cell and the
  // table.
  form.cells[1] = "1";
  EXPECT_EQ(keld::records::gkey_chk(*station, keld::records::keys::kEnter, 0, "GER", 1, form),
            KeyOutcome::Numbered);
  EXPECT_EQ(form.cells[1], "100001");
  EXPECT_EQ(ger.trimmed("GCODE"), "100001");
  EXPECT_EQ(ger.order(), "T_CODE");
  EXPECT_EQ(keld::records::gkey_chk(*station, keld::records::keys::kEnter, 0, "BHAP", 1, form),
            KeyOutcome::NotHandled);  // mix codes are not numbered
}

TEST_F(Helpers, F2TogglesTheModeAndInsAddsARow) {
  FakeForm form;
  fill(Master::Customer, {{"100000"}}, "100001");
  bool& editing = station->state.picker_protocol.isEditing;
  editing = false;
  EXPECT_EQ(keld::records::gkey_chk(*station, keld::records::keys::kF2, 0, "GER", 1, form),
            KeyOutcome::ModeToggled);
  EXPECT_TRUE(editing);
  EXPECT_TRUE(form.colors.editable);
  EXPECT_EQ(form.label, xbase::cp949("거래처 관리"));
  // The second F2 has to undo everything the first one did: the shared flag, the colours and the
  // caption.
  keld::records::gkey_chk(*station, keld::records::keys::kF2, 0, "GER", 1, form);
  EXPECT_FALSE(editing);
  EXPECT_FALSE(form.colors.editable);
  EXPECT_EQ(form.label, xbase::cp949("거래처 선택"));
  // fill added two rows and left the table on the second, so the highlight and the saved cursor
  // both name record 2.
  EXPECT_EQ(form.colors.current, 2u);  // the highlight on the current row
  EXPECT_EQ(station->state.grid_cursors.NOW_RECNO, 2u);

  // Ins on the mix grid unlocks five columns; F2 there paints all nine.
  form.calls.clear();
  form.label = xbase::cp949("배합   선택");
  Table& mix = master(Master::Mix);
  // Counted first so that the check holds whatever rows the mix master already has.
  const std::uint32_t before = mix.reccount();
  EXPECT_EQ(keld::records::gkey_chk(*station, keld::records::keys::kIns, 0, "BHAP", 3, form),
            KeyOutcome::RowAdded);
  EXPECT_EQ(mix.reccount(), before + 1);
  EXPECT_EQ(mix.recno(), before + 1);
  // The second F2 had switched managing off, so it is Ins itself that turns it on again.
  EXPECT_TRUE(editing);
  // The order matters: the grid is refreshed with the new row before colours are applied, and the
  // focus moves into a cell last.
  EXPECT_EQ(form.calls, (std::vector<std::string>{"refresh", "colors 5", "cell 2"}));
  form.calls.clear();
  keld::records::gkey_chk(*station, keld::records::keys::kF2, 0, "BHAP", 1, form);
  EXPECT_EQ(form.calls, std::vector<std::string>{"colors 9"});
}

TEST_F(Helpers, DelAsksAndMovesToThePreviousRow) {
  FakeForm form;
  fill(Master::Site, {{"0001"}, {"0002"}}, "0003");
  Table& hyun = master(Master::Site);
  hyun.go(2);
  dialogs.answer = false;
  // A declined question leaves the row alone; only the answer changes between this call and the
  // next.
  EXPECT_EQ(keld::records::gkey_chk(*station, keld::records::keys::kDel, 0, "HYUN", 1, form),
            KeyOutcome::DeleteDeclined);
  EXPECT_FALSE(hyun.deleted());
  EXPECT_EQ(dialogs.shown.last(), "삭제|자료를 지움니까?");
  dialogs.answer = true;
  EXPECT_EQ(keld::records::gkey_chk(*station, keld::records::keys::kDel, 0, "HYUN", 1, form),
            KeyOutcome::Deleted);
  EXPECT_EQ(hyun.recno(), 1u);
  // Deleting moved the table to row 1, so it has to return to row 2 before deleted() can speak
  // about that row.
  hyun.go(2);
  EXPECT_TRUE(hyun.deleted());
  // The first row deleted: the next one becomes current.
  hyun.go(1);
  // Row 2 is already deleted, so the move forward from row 1 skips it and stops on row 3.
  keld::records::gkey_chk(*station, keld::records::keys::kDel, 0, "HYUN", 1, form);
  EXPECT_EQ(hyun.recno(), 3u);
}

TEST_F(Helpers, SearchKeysAndUnknownMasters) {
  FakeForm form;
  EXPECT_EQ(keld::records::gkey_chk(*station, keld::records::keys::kF3, 0, "GER", 1, form),
            KeyOutcome::NumberSearch);
  // The lower-case name is accepted, so master names are matched without regard to case.
  EXPECT_EQ(keld::records::gkey_chk(*station, keld::records::keys::kF4, 0, "hyun", 1, form),
            KeyOutcome::NameSearch);
  EXPECT_EQ(form.calls, (std::vector<std::string>{"Text1", "Text2"}));
  // An unknown master throws even for F3, which on a known one merely moves the focus.
  EXPECT_THROW(keld::records::gkey_chk(*station, keld::records::keys::kF3, 0, "CAR", 1, form),
               keld::Error);
}

TEST(GridColors, ByMode) {
  const keld::records::GridColors select = keld::records::grid_colors(false, 4, 7);
  EXPECT_FALSE(select.editable);
  // background takes the column and then the row. Row 7 is the current row given to grid_colors,
  // so it gets the highlight colour and row 8 does not.
  EXPECT_EQ(select.background(1, 7), (keld::Rgb{240, 208, 48}));
  EXPECT_EQ(select.background(3, 8), (keld::Rgb{40, 148, 255}));
  EXPECT_EQ(select.selected_cell, (keld::Rgb{240, 208, 48}));
  const keld::records::GridColors manage = keld::records::grid_colors(true, 4, 7);
  EXPECT_TRUE(manage.editable);
  EXPECT_EQ(manage.background(1, 8), (keld::Rgb{192, 220, 192}));
  // In manage mode the current row is not highlighted: row 7 is plain white in column 2, and the
  // selected cell has its own colour instead.
  EXPECT_EQ(manage.background(2, 7), (keld::Rgb{255, 255, 255}));
  EXPECT_EQ(manage.selected_cell, (keld::Rgb{128, 255, 128}));
  EXPECT_EQ(manage.text, (keld::Rgb{0, 0, 0}));
}

// A Hangul syllable takes two bytes in CP949, so three syllables and a blank make seven, and so do
// two syllables and three blanks. Only the mode word after them is replaced.
TEST(MasterTitle, KeepsTheFirstSevenBytes) {
  EXPECT_EQ(keld::records::master_title(xbase::cp949("거래처 선택"), true),
            xbase::cp949("거래처 관리"));
  EXPECT_EQ(keld::records::master_title(xbase::cp949("현장   관리"), false),
            xbase::cp949("현장   선택"));
}

// Captions lie in fields of the given width, here 8 bytes. The first syllable of the two-button
// text takes 2 bytes and the blanks 6, so the second caption starts at byte 8. A field past the
// end of the text gives an empty caption, and a count of zero gives no captions.
TEST(Form1Captions, CutFromTheirFields) {
  EXPECT_EQ(keld::records::form1_captions(xbase::cp949("확  인"), 1, 8),
            std::vector<std::string>{xbase::cp949("확  인")});
  EXPECT_EQ(keld::records::form1_captions(xbase::cp949("예      아니오"), 2, 8),
            (std::vector<std::string>{xbase::cp949("예"), xbase::cp949("아니오")}));
  EXPECT_EQ(keld::records::form1_captions("OK", 2, 8), (std::vector<std::string>{"OK", ""}));
  EXPECT_TRUE(keld::records::form1_captions("OK", 0, 8).empty());
}

}  // namespace
