/*
 * Turns what the clerk types into master codes and names, and prints the ticket from record 1 of
 * one shared buffer table. A look-up searches a master's work area and copies the row it finds
 * into that record, leaving the typed text in the picker state for when a picker has to open. The
 * print works on the same record: it sets the registration, writes a correction back, refreshes
 * the mix's admixture fields and then prints. Work areas and their record pointers are shared
 * station state, so the buffer is brought to record 1 again before a new step uses it. The layout
 * copy at the end stands apart and touches only files.
 */
#include "records/ticket_editor.h"

#include <filesystem>
#include <functional>

#include "core/areas.h"
#include "core/console_interface.h"
#include "core/paths.h"
#include "core/station.h"
#include "core/temp_files.h"
#include "records/mdesign_sets.h"
#include "reports/layout.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::records {

// Find a box by its `text` number, not by its position: the list is not in number order (22 stands
// before 21) and has gaps (no 20). The list is built on the first call and lives on, so the
// returned reference stays valid.
const std::vector<EditorBox>& editor_boxes() {
  static const std::vector<EditorBox> b = {
      {2, "거래처코드", "SCODE", "999999", false},
      {3, "거래처명", "SAHO", "", true},
      {4, "현장코드", "HCODE", "9999", false},
      {5, "현장명", "HYUN", "", true},
      {6, "출하시간", "TIME", "9999", false},
      {7, "차 번 호", "CNO", "9999", false},
      {8, "기사명", "NAME", "", true},
      {9, "차대수", "NUGE1", "9999", false},
      {10, "출 하 량", "LUBE", "9999.99", false},
      {11, "출하누계", "NUGE2", "9999.99", false},
      {12, "골재코드", "GNO", "9", false},
      {13, "골재명", "GOL", "", true},
      {14, "규격코드", "BCODE", "XXXX", false},
      {15, "규격명", "BHAP", "", true},
      {22, "시멘트코드", "SNO", "9", false},
      {21, "시멘트명", "SIMEN", "", true},
      {16, "송장구분", "BNO", "9", false},
      {17, "일    자", "DATE", "9999.99.99", false},
      {19, "송장종류", "PRT", "9", false},
      {18, "몰탈비율", "MOLTAL", "9", false},
      {23, "몰탈규격", "M_BHAP", "", true},
      {25, "", "M_BCODE", "9-999", true},
      {24, "몰탈량", "MOLLUBE", "9.99", false},
      {26, "송장번호", "CONO", "999999", false},
      {27, "예정번호", "CODE", "99", false},
      {28, "앞차번호", "F_CARNO", "9999", false},
      {29, "", "AIR", "", true},
  };
  return b;
}

namespace {

// Creates the record when the table is empty, so callers can rely on record 1 being current on
// return. The table is the station's own work area, not a copy: another step may move its pointer,
// hence the repeated calls.
xbase::Table& buffer(Station& station) {
  xbase::Table& b = station.areas.at(area::kTicketBuf3);
  b.go(1);
  if (b.eof()) {
    b.append_blank();
    b.go(1);
  }
  return b;
}

// The first row of `area` (from the top, physical order) that `pred` takes.
bool first_row(Station& station, int a, const std::function<bool(const xbase::Table&)>& pred) {
  // A master that is not there counts as "not found", so a look-up ends in the picker rather than
  // in an error.
  xbase::Table* t = station.areas.find(a);
  if (!t) return false;
  xbase::DeletedGuard hidden(station.session, false);
  // The index order is switched off for the search, as it would otherwise decide which of several
  // matches comes first, and then put back. Callers read the hit from the area's current record,
  // so nothing may move the pointer between this call and that read.
  const std::string order = t->order();
  t->set_order("");
  const bool found = t->locate(pred);
  t->set_order(order);
  return found;
}

}  // namespace

Lookup editor_lookup(Station& station, EditorLookup which, const std::string& typed) {
  const std::string text = xbase::trim(typed);
  station.state.picker_protocol.LOOK_CODE = text;
  station.state.picker_protocol.HEAD = 1;
  xbase::Table& buf = buffer(station);
  // A match by prefix: "12" takes the first row whose code starts with 12, be it 12 or 1234. The
  // returned test refers to `text`, so it must not outlive this call.
  auto begins = [&](const char* field) {
    return [&text, field](const xbase::Table& r) {
      return !text.empty() && xbase::trim(r.text(field)).starts_with(text);
    };
  };
  switch (which) {
    case EditorLookup::Customer:
      if (text.empty() || !first_row(station, area::kCustomer, begins("GCODE")))
        return Lookup::Picker;
      {
        xbase::Table& m = station.areas.at(area::kCustomer);
        buf.replace(xbase::Assignments{{"SCODE", m.text("GCODE")}, {"SAHO", m.text("GERAE")}});
      }
      return Lookup::Found;
    case EditorLookup::Site:
      if (text.empty() || !first_row(station, area::kSite, begins("HCODE"))) return Lookup::Picker;
      {
        xbase::Table& m = station.areas.at(area::kSite);
        buf.replace(xbase::Assignments{{"HCODE", m.text("HCODE")}, {"HYUN", m.text("HYUNJANG")}});
      }
      return Lookup::Found;
    case EditorLookup::Aggregate:
      if (text.empty() || !first_row(station, area::kAggregate, begins("GNO")))
        return Lookup::Picker;
      {
        xbase::Table& m = station.areas.at(area::kAggregate);
        buf.replace(xbase::Assignments{
            {"GNO", m.text("GNO")}, {"GOL", m.text("GOL")}, {"AIR", m.text("AIR")}});
      }
      return Lookup::Found;
    case EditorLookup::Cement:
      if (text.empty() || !first_row(station, area::kCement, begins("SNO"))) return Lookup::Picker;
      {
        xbase::Table& m = station.areas.at(area::kCement);
        buf.replace(xbase::Assignments{{"SNO", m.text("SNO")}, {"SIMEN", m.text("SIMENT")}});
      }
      return Lookup::Found;
    case EditorLookup::Mix: {
      // The mix and the mortar ratio both search the mix master; MOLTAL1 in the picker state tells
      // them apart, 0 here and 1 there.
      station.state.picker_protocol.MOLTAL1 = 0;
      // The design key's rule: the first character and the last three.
      const std::string key =
          text.size() >= 4 ? xbase::left(text, 1) + xbase::right(text, 3) : text;
      // "12345" becomes "1" + "345" = "1345"; a four-character code stays as it is, and a shorter
      // one is searched as typed.
      if (key.empty() || !first_row(station, area::kMix, [&](const xbase::Table& r) {
            return xbase::trim(r.text("BCODE")).starts_with(key);
          }))
        return Lookup::Picker;
      xbase::Table& m = station.areas.at(area::kMix);
      buf.replace(xbase::Assignments{{"BCODE", m.text("BCODE")}, {"BHAP", m.text("TYPE")}});
      return Lookup::Found;
    }
    case EditorLookup::Truck: {
      // Trucks are matched by the end of the number, and all matches are gathered because only a
      // single one is taken without asking. An empty text ends every number, so it matches each
      // row; the test for it below keeps a master with one truck from answering an empty box.
      std::vector<std::uint32_t> hits;
      if (xbase::Table* t = station.areas.find(area::kTruck)) {
        xbase::DeletedGuard hidden(station.session, false);
        t->scan([&](const xbase::Table& r) {
          if (xbase::trim(r.text("CNO")).ends_with(text)) hits.push_back(r.recno());
        });
      }
      if (hits.empty() && text.size() == 4) {
        buf.replace(xbase::Assignments{{"CNO", text}, {"NAME", ""}});
        return Lookup::Kept;
      }
      if (hits.size() == 1 && !text.empty()) {
        xbase::Table& t = station.areas.at(area::kTruck);
        // The scan has moved on from the match, so the truck's record is made current again before
        // it is read.
        t.go(hits[0]);
        buf.replace(xbase::Assignments{{"CNO", t.text("CNO")}, {"NAME", t.text("NAME")}});
        return Lookup::Found;
      }
      station.state.picker_protocol.isEditing = false;
      return Lookup::Picker;
    }
    case EditorLookup::MortarRatio: {
      if (text == "0") {
        buf.replace(xbase::Assignments{
            {"MOLTAL", "0"}, {"M_BHAP", ""}, {"M_BCODE", ""}, {"MOLLUBE", "0.00"}});
        station.state.picker_protocol.MOLTAL1 = 0;
        return Lookup::Found;
      }
      // Leaves the buffer and MOLTAL1 as they were; only LOOK_CODE and HEAD have been set by now.
      if (text == "9") return Lookup::Nothing;
      station.state.picker_protocol.MOLTAL1 = 1;
      // A typed 3 looks for a BHCGD that starts with "1:3". The quantity MOLLUBE is not touched on
      // a find, only by the ratio "0".
      const std::string want = "1:" + text;
      if (text.empty() || !first_row(station, area::kMix, [&](const xbase::Table& r) {
            return xbase::trim(r.text("BHCGD")).starts_with(want);
          }))
        return Lookup::Picker;
      xbase::Table& m = station.areas.at(area::kMix);
      buf.replace(xbase::Assignments{
          {"MOLTAL", text}, {"M_BHAP", m.text("TYPE")}, {"M_BCODE", m.text("BCODE")}});
      return Lookup::Found;
    }
  }
  return Lookup::Picker;
}

EditorPrint editor_print(Station& station, bool preview, bool with_copy,
                         const TicketActionHooks& hooks) {
  EditorPrint out;
  AppState& s = station.state;
  // Read once, because a successful write-back sets the mode to 0 while the steps further down
  // still need to know that this was a correction.
  const bool correction = s.issue_modes.수정발행 == 1;
  xbase::Table& buf = buffer(station);
  std::string p = xbase::str(buf.num("PRT"), 1);
  // Whatever does not come out as one digit prints as kind 1.
  if (p.size() != 1 || p[0] < '0' || p[0] > '9') p = "1";

  std::string old_plate;
  // The registration printed is the buffer's own truck's, never one left by an earlier ticket:
  // a truck not in the master has none.
  {
    buffer(station);
    const std::string cno = xbase::trim(buf.text("CNO"));
    std::string plate;
    // The whole number must match here, unlike the look-up's match by ending, so a part of a
    // number never brings in another truck's registration.
    if (!cno.empty() && first_row(station, area::kTruck, [&](const xbase::Table& r) {
          return xbase::trim(r.text("CNO")) == cno;
        })) {
      plate = xbase::trim(station.areas.at(area::kTruck).text("CNAME"));
    }
    buffer(station);
    // Kept because the new registration goes into the buffer before the write-back, which may
    // still be refused.
    old_plate = buf.text("CNO1");
    buf.replace("CNO1", plate);
  }
  // The correction first: a refused write-back prints nothing and leaves the buffer as it was.
  if (correction) {
    TicketActions actions(station, hooks);
    out.write_back = actions.write_back(s.picker_protocol.SO_POS, with_copy);
    if (out.write_back.result != ActionResult::Done) {
      buffer(station);
      if (buf.text("CNO1") != old_plate) buf.replace("CNO1", old_plate);
      return out;
    }
    // Reached only when the write-back is done: after a refusal the correction mode stays on and
    // the clerk can try again.
    s.issue_modes.수정발행 = 0;
    s.picker_protocol.FORM_chk = "수정";
    out.close = true;
    if (ConsoleInterface* c = station.console()) c->refresh_schedule();
  }
  station.status().set_text8(QString(p == "0" ? "자사" : "타사") + "송장 인쇄완료");

  station.step("mde_data3", [&] {
    // Without an active set the extract is skipped, and the mde_data3 file stays as it was.
    if (!hooks.active_set) return;
    const std::optional<int> digit = hooks.active_set();
    if (!digit) return;
    buffer(station);
    const auto key = mdesign_key(xbase::trim(buf.text("BCODE")));
    xbase::Table set =
        xbase::Table::open(station.session, station.resolve_table(Paths::mdesign_set(*digit)));
    write_whole(station.resolve_table("mdbf\\mde_data3"), [&](const std::filesystem::path& temp) {
      // A BCODE that gives no key matches no row, so the extract then comes out without rows
      // instead of keeping the previous ticket's design. The overflow test comes before to_int, as
      // such a CODE has no number to compare.
      set.copy_to(temp.string(), [&](const xbase::Table& r) {
        return key && !r.num("CODE").is_overflow() && r.num("CODE").to_int() == *key;
      });
    });
  });

  // The mix's admixture and fly ash as the master holds them now.
  {
    buffer(station);
    const std::string bcode = buf.text("BCODE");
    // These empty values stand when the mix is not in the master, so that nothing of an earlier
    // ticket's mix is printed.
    xbase::Assignments a = {{"HONNAME", ""}, {"HONQTY", "0"}, {"SI_USE1", "0"}, {"SIMEN1", ""}};
    if (first_row(station, area::kMix,
                  [&](const xbase::Table& r) { return r.text("BCODE") == bcode; })) {
      xbase::Table& m = station.areas.at(area::kMix);
      // REMK is a text field read as a number: "12.5" is stored as "12.50".
      const xbase::Decimal fly = xbase::val(m.text("REMK"));
      a = {{"HONNAME", xbase::trim(m.text("HONNAME"))},
           {"HONQTY", m.num("HONQTY").is_overflow() ? "0" : m.num("HONQTY").to_string(2)},
           {"SI_USE1", fly.to_string(2)},
           {"SIMEN1", xbase::trim(m.text("FLYNAME"))}};
    }
    buffer(station);
    buf.replace(a);
  }
  if (!correction) {
    // An ad-hoc ticket is a plain ticket: no mark of the last correction or re-issue.
    buffer(station);
    buf.replace(xbase::Assignments{{"CHEK", 0}, {"CHEK_CONT", ""}});
  }

  // print_song3 goes by the station's print settings, so they must be set before it is called.
  s.print_settings.송장인쇄 = preview ? 0 : 1;
  s.print_settings.pprt = p;
  station.step("SONG3 print", [&] { print_song3(station, true); });
  buffer(station);
  out.printed = true;
  return out;
}

// The target is replaced only by the final rename: a failure before that, in the copy or the
// backup, throws with the target still in place. One earlier layout is kept, since each run
// overwrites the .bak.
void copy_ticket_layout(Station& station, const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  const fs::path src = reports::layout_path(station.paths(), from);
  const fs::path dst = reports::layout_path(station.paths(), to);
  std::error_code ec;
  if (!fs::exists(src, ec)) throw Error("no ticket layout to copy", src.string());
  // The temporary file lies beside the target, so the rename stays within one folder and does not
  // turn into a copy between drives.
  const fs::path temp = dst.string() + ".new";
  fs::copy_file(src, temp, fs::copy_options::overwrite_existing, ec);
  if (ec) throw Error("cannot write the ticket layout: " + ec.message(), temp.string());
  if (fs::exists(dst, ec)) {
    fs::copy_file(dst, dst.string() + ".bak", fs::copy_options::overwrite_existing, ec);
    if (ec) throw Error("cannot keep the old ticket layout: " + ec.message(), dst.string());
  }
  fs::rename(temp, dst, ec);
  if (ec) throw Error("cannot replace the ticket layout: " + ec.message(), dst.string());
}

}  // namespace keld::records
