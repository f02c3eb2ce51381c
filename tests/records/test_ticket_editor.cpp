// The ticket editor's look-ups, its print, and the write-back of a corrected ticket onto the day's
// tickets and schedule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/areas.h"
#include "core/error.h"
#include "records/ticket_editor.h"
#include "reports/layout.h"
#include "ticket_day_fixture.h"

namespace {

using keld::records::EditorLookup;
using keld::records::Lookup;

// Each test starts a correction through correct(), changes the buffer in area 18 as the operator
// would, then calls print() and compares the day's tickets (area 4) and the schedule rows with the
// booked figures.
class TicketEditor : public keldtest::TicketDay {
 protected:
  // Ticket `n` marked for correction, its buffer then changed by `fields`.
  void correct(std::uint32_t n, const xbase::Assignments& fields) {
    // An ASSERT leaves only this helper. If the correction is refused, the failure is recorded and
    // the buffer stays unedited, but the calling test still runs on.
    ASSERT_EQ(actions().start_correction(n), keld::records::ActionResult::Done);
    xbase::Table& buf = station->areas.at(18);
    buf.go(1);
    buf.replace(fields);
  }
  keld::records::EditorPrint print(bool preview = false) {
    keld::records::TicketActionHooks h;
    return keld::records::editor_print(*station, preview, true, h);
  }
};

// Ticket 2 goes from 6.00 to 5.50 on the same order, so order 1 drops from 24.00 to 23.50 and its
// remainder rises from 6.00 to 6.50. The ticket count stays 4, because the ticket never leaves the
// order.
TEST_F(TicketEditor, VolumeOnlyMovesTheDifference) {
  correct(2, {{"LUBE", "5.50"}});
  const auto r = print();
  ASSERT_TRUE(r.printed);
  EXPECT_TRUE(r.close);
  EXPECT_EQ(row(1).ch, "23.50");
  EXPECT_EQ(row(1).nuge, 4);
  EXPECT_EQ(row(1).jan, "6.50");
  // Record 2 is also ticket 2 in this day, which the CONO check confirms. The corrected volume
  // must land on the old record, not on an appended one.
  station->areas.at(4).go(2);
  EXPECT_EQ(station->areas.at(4).num("LUBE").to_string(2), "5.50");
  EXPECT_EQ(station->areas.at(4).integer("CONO"), 2);
  EXPECT_EQ(day_pair(2), (Pair{3, "수정"}));
  // The print ends the correction: the flag is down again, while the ticket itself keeps its 3
  // "수정" mark.
  EXPECT_EQ(station->state.issue_modes.수정발행, 0);
  EXPECT_EQ(station->state.picker_protocol.FORM_chk, "수정");
  EXPECT_EQ(console.recounts, 1);
}

// A changed site matches no order, so the ticket gets one of its own. Its 6.00 leaves order 1
// (24.00 to 18.00, 4 tickets to 3) and becomes both the planned and the shipped volume of the new
// order, hence the remainder of 0.00.
TEST_F(TicketEditor, NewSiteMakesANewOrderAboveEveryCode) {
  // A deleted order 7 still counts for the numbering.
  order(7, "100009", "0009", "1001", 10);
  xbase::Table& y = station->areas.at(10);
  // The row appended last is order 7, so going to the last record selects it for the delete.
  y.go(y.reccount());
  y.delete_();
  correct(2, {{"HCODE", "0005"}, {"HYUN", xbase::cp949("평택")}});
  ASSERT_TRUE(print().printed);
  EXPECT_EQ(row(1).ch, "18.00");
  EXPECT_EQ(row(1).nuge, 3);
  const Row fresh = row(8);
  EXPECT_EQ(fresh.ch, "6.00");
  EXPECT_EQ(fresh.nuge, 1);
  EXPECT_EQ(fresh.jan, "0.00");
  // RECPOS must hold the record number of the new schedule row. The checks below read that row
  // through it.
  y.go(station->state.picker_protocol.RECPOS);
  EXPECT_EQ(y.integer("CODE"), 8);
  EXPECT_EQ(y.num("YE").to_string(2), "6.00");
  EXPECT_EQ(y.trimmed("HCODE"), "0005");
  EXPECT_EQ(y.trimmed("F_CARNO"), "0102");
  station->areas.at(4).go(2);
  EXPECT_EQ(station->areas.at(4).integer("CODE"), 8);
  station->areas.at(13).go(2);
  EXPECT_EQ(station->areas.at(13).integer("CODE"), 8);
  xbase::Table& buf = station->areas.at(18);
  buf.go(1);
  // The new order has no earlier ticket, so the printed ticket has no previous trucks to name.
  EXPECT_EQ(buf.trimmed("F_CARNO"), "");
  EXPECT_EQ(buf.trimmed("AIR"), "");
}

// Ticket 3 carries 6.00: order 1 falls to 18.00 with 3 tickets, and order 2 rises from 6.00 to
// 12.00 with 2, leaving 8.00 of its 20.00.
TEST_F(TicketEditor, EditedOrderNumberBooksOffTheOriginalRow) {
  // Order 2's customer, site and mix: the ticket moves onto order 2.
  correct(3, {{"CODE", 2}, {"SCODE", "100002"}, {"HCODE", "0002"}, {"BCODE", "1002"}});
  ASSERT_TRUE(print().printed);
  EXPECT_EQ(row(1).ch, "18.00");
  EXPECT_EQ(row(1).nuge, 3);
  EXPECT_EQ(row(2).ch, "12.00");
  EXPECT_EQ(row(2).nuge, 2);
  EXPECT_EQ(row(2).jan, "8.00");
  // Its previous trucks come from order 2's tickets: in ticket order t3 then t5, the one before
  // the last is t3 itself; of lower truck counts only t5's.
  xbase::Table& buf = station->areas.at(18);
  buf.go(1);
  EXPECT_EQ(buf.trimmed("AIR"), "0103");
  EXPECT_EQ(buf.trimmed("F_CARNO"), "0105");
}

TEST_F(TicketEditor, NoCodeLeftAbove99Refuses) {
  // With 99 taken, the next code above every existing one would be 100, which is refused even
  // though lower codes are free.
  order(99, "100009", "0009", "1001", 10);
  correct(2, {{"HCODE", "0005"}});
  // The snapshot comes after correct(), because starting the correction already marks the ticket.
  // From here on the refused print may not change a byte, and the window has to stay open.
  const auto before = files();
  printer.printed.clear();
  const auto r = print();
  EXPECT_FALSE(r.printed);
  EXPECT_FALSE(r.close);
  EXPECT_EQ(files(), before);
  EXPECT_TRUE(printer.printed.empty());
}

TEST_F(TicketEditor, TruckAndMortarLookups) {
  station->areas.at(5).append(
      xbase::Assignments{{"CNO", "0412"}, {"NAME", xbase::cp949("송기사")}});
  // The cases share one buffer record and run in order, so several expect what an earlier one
  // left. "123" and the empty entry open the picker and keep CNO 1234, and mortar "9" and "7" keep
  // the 9003 set by "3".
  struct Case {
    EditorLookup which;
    const char* typed;
    Lookup want;
    const char* field;
    const char* value;  // the buffer's field afterwards (UTF-8, trimmed)
  } cases[] = {
      {EditorLookup::Truck, "12", Lookup::Found, "NAME", "송기사"},
      {EditorLookup::Truck, "1234", Lookup::Kept, "NAME", ""},
      {EditorLookup::Truck, "123", Lookup::Picker, "CNO", "1234"},
      {EditorLookup::Truck, "", Lookup::Picker, "CNO", "1234"},
      {EditorLookup::MortarRatio, "3", Lookup::Found, "M_BCODE", "9003"},
      {EditorLookup::MortarRatio, "9", Lookup::Nothing, "M_BCODE", "9003"},
      {EditorLookup::MortarRatio, "7", Lookup::Picker, "M_BCODE", "9003"},
      {EditorLookup::MortarRatio, "0", Lookup::Found, "M_BCODE", ""},
      {EditorLookup::Customer, "1000", Lookup::Found, "SCODE", "100001"},
      {EditorLookup::Mix, "2-002", Lookup::Found, "BCODE", "2002"},
  };
  xbase::Table& buf = station->areas.at(18);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(keld::records::editor_lookup(*station, c.which, c.typed), c.want);
    buf.go(1);
    // The buffer holds CP949 bytes, so the field is converted before it is compared with the UTF-8
    // literal.
    EXPECT_EQ(xbase::utf8(buf.trimmed(c.field)), c.value);
  }
  buf.go(1);
  // Mortar ratio "0" clears the mortar mix code, and its volume must be zero as well.
  EXPECT_EQ(buf.num("MOLLUBE").to_string(2), "0.00");
}

// The admixture and the fly ash of the print come each from its own field of the mix master.
TEST_F(TicketEditor, ThePrintTakesAdmixtureAndFlyAshFromTheMix) {
  xbase::Table& mix = station->areas.at(keld::area::kMix);
  bool found = false;
  // The scan stops on the mix row, and append_blank stands on the new one, so either way the
  // replace below writes to mix 1001.
  for (mix.go_top(); !mix.eof(); mix.skip()) {
    if (mix.trimmed("BCODE") == "1001") {
      found = true;
      break;
    }
  }
  if (!found) {
    mix.append_blank();
    mix.replace("BCODE", "1001");
  }
  mix.replace(xbase::Assignments{{"HONNAME", xbase::cp949("감수제")},
                                 {"HONQTY", "1.25"},
                                 {"FLYNAME", xbase::cp949("플라이애시")},
                                 {"REMK", "37.5"}});
  // The wrong values put in the buffer show that the print overwrites all four fields from the mix
  // master and does not merely fill empty ones.
  correct(2, {{"HONNAME", "x"}, {"HONQTY", "9"}, {"SIMEN1", "y"}, {"SI_USE1", "8"}});
  ASSERT_TRUE(print().printed);
  xbase::Table& buf = station->areas.at(18);
  buf.go(1);
  EXPECT_EQ(buf.trimmed("HONNAME"), xbase::cp949("감수제"));
  EXPECT_EQ(buf.num("HONQTY").to_string(2), "1.25");
  EXPECT_EQ(buf.trimmed("SIMEN1"), xbase::cp949("플라이애시"));
  EXPECT_EQ(buf.num("SI_USE1").to_string(2), "37.50");
}

// PRT picks the layout and the message: 0 gives SONG30, 1 gives SONG31. With "DOS" the ticket goes
// out as text, even when a preview is asked for.
TEST_F(TicketEditor, AdHocPrintBooksNothing) {
  station->state.issue_modes.임의발행 = 1;
  xbase::Table& buf = station->areas.at(18);
  struct Case {
    int prt;
    const char* prt_use;
    bool preview;
    const char* message;
    const char* printed;
  } cases[] = {
      {0, "", false, "자사송장 인쇄완료", "layout print\\SONG30 77"},
      {1, "", true, "타사송장 인쇄완료", "layout print\\SONG31 77 preview"},
      {0, "DOS", true, "자사송장 인쇄완료", "text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    buf.go(1);
    // CHEK starts at 3 in each round so that the reset to 0 after the print can be seen.
    buf.replace(xbase::Assignments{{"PRT", c.prt}, {"CHEK", 3}, {"CONO", 77}});
    station->state.print_settings.prt_use = c.prt_use;
    const auto before = files();
    printer.printed.clear();
    const auto r = print(c.preview);
    EXPECT_TRUE(r.printed);
    EXPECT_FALSE(r.close);
    ASSERT_EQ(printer.printed.size(), 1u);
    EXPECT_EQ(printer.printed[0], c.printed);
    EXPECT_EQ(status.text8_, QString::fromUtf8(c.message));
    EXPECT_EQ(station->state.print_settings.송장인쇄, c.preview ? 0 : 1);
    auto after = files();
    const std::string buf_path = station->resolve_table("SODBF\\SONG3_PRT");
    // The print may write its own buffer file, so that file is taken out of both snapshots.
    // Everything else on disk must be identical.
    after.erase(buf_path);
    auto was = before;
    was.erase(buf_path);
    EXPECT_EQ(after, was);
    buf.go(1);
    EXPECT_EQ(buf.integer("CHEK"), 0);
  }
}

}  // namespace

namespace {

class TicketLayouts : public keldtest::TicketDay {};

// The target is replaced by "thirty", its former "ten" survives as .bak, and no .new file stays
// behind.
TEST_F(TicketLayouts, CopyKeepsTheOldLayout) {
  const auto path = [&](const char* stored) {
    return keld::reports::layout_path(station->paths(), stored);
  };
  auto write = [](const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  };
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  write(path("print\\song30"), "thirty");
  write(path("print\\song10"), "ten");
  keld::records::copy_ticket_layout(*station, "print\\song30", "print\\song10");
  EXPECT_EQ(read(path("print\\song10")), "thirty");
  EXPECT_EQ(read(std::filesystem::path(path("print\\song10").string() + ".bak")), "ten");
  EXPECT_FALSE(std::filesystem::exists(path("print\\song10").string() + ".new"));
  // A missing source changes nothing.
  std::filesystem::remove(path("print\\song30"));
  // The copy has to fail before it touches the target, which therefore still holds the text of the
  // first copy.
  EXPECT_THROW(keld::records::copy_ticket_layout(*station, "print\\song30", "print\\song10"),
               keld::Error);
  EXPECT_EQ(read(path("print\\song10")), "thirty");
}

}  // namespace
