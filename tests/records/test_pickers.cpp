// The pickers' rules without forms: where a choice goes by HEAD, the issue modes and the station,
// the target taken down at open and refused once it changed, where a picker starts and when Esc
// closes it, code proposals and "추가", the code cell's duplicate check, what closing removes, the
// form markers, the requester's enabling and the truck form's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/lock_holder.h"
#include "common/station_fixture.h"
#include "console/schedule.h"
#include "core/areas.h"
#include "core/station.h"
#include "data/layouts.h"
#include "data/load_step.h"
#include "plantlink/queues.h"
#include "plantlink/ticket_issue.h"
#include "records/master_helpers.h"
#include "records/masters.h"
#include "records/picker.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

namespace fs = std::filesystem;
namespace pl = keld::plantlink;
using keld::records::ChoiceOutcome;
using keld::records::KeyAction;
using keld::records::MasterKind;
using keld::records::MasterScreen;
using keld::records::PickTarget;
using xbase::Table;

// Converts a UTF-8 literal to CP949, the form in which the tests compare table text, so Korean
// text typed into or expected from a table goes through here, while plain ASCII codes can be
// compared as they are.
std::string k(const char* utf8) { return xbase::cp949(utf8); }

// Records what the picker does to the form that asked for it. A picker learns through takes_boxes
// whether the form has fields to fill, so one class plays both the editor (true) and the console
// (false).
class FakeForm : public keld::records::PickRequester {
 public:
  explicit FakeForm(bool boxes) : boxes_(boxes) {}
  void set_enabled(bool e) override { enabled = e; }
  bool takes_boxes() const override { return boxes_; }
  // Trailing blanks are cut so that padded field text compares equal to a plain literal. A second
  // write to the same box replaces the first, so boxes.size() counts distinct boxes, not calls.
  void set_box(int n, const std::string& v) override { boxes[n] = xbase::rtrim(v); }
  // Starts true, so a false seen by a test means that set_enabled(false) was called or the test
  // itself cleared it.
  bool enabled = true;
  std::map<int, std::string> boxes;

 private:
  bool boxes_;
};

// Records the truck handed to the entry line. An empty cno means nothing arrived, which is how the
// routing test tells whether this destination was used.
class FakeEntryLine : public keld::records::EntryLine {
 public:
  void set_truck(const std::string& cno, const std::string& name) override {
    // The parameters hide the members of the same name, so this-> is needed for the assignment to
    // reach the member.
    this->cno = xbase::rtrim(cno);
    this->name = xbase::rtrim(name);
  }
  std::string cno, name;
};

// Gives each test a loaded station, schedule rows to aim at, two registered forms and an entry
// line. The tests set the protocol fields, capture a target, apply a choice and then read the
// tables and the fakes back.
class PickerRules : public keldtest::StationTest {
 protected:
  PickerRules() : keldtest::StationTest(true) {
    keld::load_step(*station);
    // Tests address schedule records by number up to 3, and a pick on record 3 expects CODE 3 with
    // no customer yet, so the number and order of these appends matter.
    y().append({{"CODE", 2}});
    y().append({{"CODE", 3}});
    // These names are the values the tests put into FORM_chk. Any other value, such as "gone",
    // names no registered form.
    forms.add("sujung", &editor);
    forms.add("tarvo", &console);
    // Drops dialogs raised during setup, so a test that counts dialogs starts from none.
    dialogs.shown.clear();
  }

  // Looked up afresh on each call, because a test may close the schedule area and open a new table
  // in it. A reference kept across that would belong to the closed table.
  Table& y() { return station->areas.at(keld::area::kSchedule); }
  Table& master(MasterKind m) { return station->areas.at(keld::records::master_area(m)); }
  keld::PickerProtocol& protocol() { return station->state.picker_protocol; }

  // The record number of the master row with this code (deleted rows included).
  std::uint32_t row_of(MasterKind m, const std::string& code) {
    Table& t = master(m);
    const char* field = keld::records::master_spec(m).code_field;
    // Deleted rows are made visible for this scope alone. Tests look up rows they have just
    // deleted, and the guard ends with the function.
    xbase::DeletedGuard all(station->session, true);
    for (std::uint32_t n = 1; n <= t.reccount(); ++n) {
      t.go(n);
      if (t.trimmed(field) == code) return n;
    }
    // This marks the test as failed without stopping it, so the caller carries on with record 0.
    ADD_FAILURE() << "no master row " << code;
    return 0;
  }

  // A master holding exactly these codes; those in `deleted` are marked deleted.
  void rebuild(MasterKind m, const std::vector<std::string>& codes,
               const std::set<std::string>& deleted = {}) {
    const int area = keld::records::master_area(m);
    // Path and alias are read before the close, while the area still has them to give.
    const std::string path = master(m).path();
    const std::string alias = station->areas.alias_of(area);
    station->areas.close(area);
    Table::create(path, m == MasterKind::Customer ? keld::data::ger_layout()
                        : m == MasterKind::Site   ? keld::data::hyun_layout()
                                                  : keld::data::carno_layout());
    Table& t = station->areas.open(area, path, alias);
    for (const std::string& c : codes) {
      t.append({{keld::records::master_spec(m).code_field, c}});
      // The append leaves the new row current, so the deletion falls on the code just added. The
      // row stays in the file, which is what the proposal test needs to show that deleted codes
      // still count.
      if (deleted.count(c)) t.delete_();
    }
  }

  // Captures and applies in one go, so nothing can change the target in between. Tests about stale
  // targets call the two steps themselves and put the change between them.
  keld::records::ChoiceResult choose(MasterKind m, const std::string& code) {
    const PickTarget t = keld::records::capture_target(*station, m, forms);
    return keld::records::apply_choice(*station, t, row_of(m, code), forms, &entry);
  }

  // Fills one queue slot. LUBE and BNO are the same for each load, so what tells two loads apart
  // is the code, truck and time passed in.
  void load(int unit, int slot, int code, const char* cno, const char* time) {
    pl::write_slot(*station, unit, slot,
                   {{"CODE", code}, {"CNO", cno}, {"TIME", time}, {"LUBE", 6}, {"BNO", "1"}});
  }

  FakeForm editor{true};
  FakeForm console{false};
  FakeEntryLine entry;
  // Holds pointers to the fake forms. Declared after them, it is destroyed before them, so it does
  // not outlive what it points to.
  keld::records::Requesters forms;
};

// ------------------------------------------------------------------ routing

TEST_F(PickerRules, ChoiceGoesWhereHeadIssueModesAndStationSay) {
  // Powers of two, so several destinations fit in one number: Buffer | Boxes is 2 + 16 = 18, and a
  // stray schedule write would make it 19.
  enum Sink { Schedule = 1, Buffer = 2, Queue = 4, Entry = 8, Boxes = 16 };
  struct Case {
    const char* what;
    MasterKind m;
    int head;
    int corrected, adhoc;  // 수정발행, 임의발행
    bool office;
    const char* form;
    int sinks;
    ChoiceOutcome outcome;
  };
  const auto C = MasterKind::Customer, S = MasterKind::Site, T = MasterKind::Truck;
  const auto W = ChoiceOutcome::Written, N = ChoiceOutcome::Nothing, X = ChoiceOutcome::Closed;
  // Two outcomes write nothing: HEAD 1 gives a customer pick Nothing, HEAD 10 gives Closed. The
  // form matters as well: a corrected pick for "sujung" reaches buffer and boxes, while "tarvo"
  // takes no boxes and "gone" is not registered, so both leave the buffer alone as destination. A
  // truck at HEAD 5 goes to the entry line even with a correction on.
  const Case cases[] = {
      {"customer HEAD 0", C, 0, 0, 0, false, "tarvo", Schedule, W},
      {"site HEAD 0", S, 0, 0, 0, false, "tarvo", Schedule, W},
      {"customer HEAD 1", C, 1, 0, 0, false, "tarvo", 0, N},
      {"customer HEAD 5", C, 5, 0, 0, false, "tarvo", 0, N},
      {"customer HEAD 10", C, 10, 0, 0, false, "tarvo", 0, X},
      {"truck HEAD 10", T, 10, 0, 0, false, "tarvo", 0, X},
      {"customer corrected", C, 1, 1, 0, false, "sujung", Buffer | Boxes, W},
      {"site ad hoc, HEAD 0", S, 0, 0, 1, false, "sujung", Buffer | Boxes, W},
      {"truck corrected", T, 1, 1, 0, false, "sujung", Buffer | Boxes, W},
      {"corrected, console named", C, 1, 1, 0, false, "tarvo", Buffer, W},
      {"corrected, closed form named", C, 1, 1, 0, false, "gone", Buffer, W},
      {"truck HEAD 0", T, 0, 0, 0, false, "tarvo", Queue, W},
      {"truck HEAD 1", T, 1, 0, 0, false, "tarvo", Queue, W},
      {"truck HEAD 5", T, 5, 0, 0, false, "tarvo", Entry, W},
      {"truck HEAD 5 corrected", T, 5, 1, 0, false, "tarvo", Entry, W},
      {"office customer HEAD 1", C, 1, 0, 0, true, "tarvo", Schedule, W},
      {"office customer ad hoc", C, 0, 0, 1, true, "sujung", Boxes, W},
      {"office customer HEAD 10", C, 10, 0, 0, true, "tarvo", 0, X},
      {"office truck HEAD 0", T, 0, 0, 0, true, "sujung", Boxes, W},
      {"office truck HEAD 5", T, 5, 0, 0, true, "tarvo", Entry, W},
  };
  const std::map<MasterKind, std::string> code = {{C, "100002"}, {S, "0003"}, {T, "0102"}};
  // The two boxes expected for each kind of master. The first receives the code; the size check
  // further down shows that no third box was filled.
  const std::map<MasterKind, std::pair<int, int>> box = {{C, {2, 3}}, {S, {4, 5}}, {T, {7, 8}}};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The protocol, issue modes and station name outlive a case, so each one is set here again. A
    // value left from the case before could send the choice elsewhere.
    protocol().HEAD = c.head;
    protocol().RECPOS = 3;
    protocol().FORM_chk = c.form;
    station->state.issue_modes.수정발행 = c.corrected;
    station->state.issue_modes.임의발행 = c.adhoc;
    station->state.station_config.ch_vema = c.office ? "VEMA" : "KELD";
    pl::select_unit(station->state.unit_state, 1);
    station->state.unit_state.ip_pos = 2;
    // The slot is refilled with an empty truck number, so writing 0102 into it shows as a change
    // even after an earlier case has put 0102 there.
    load(1, 2, 3, "", "0930");
    // The fakes keep what they were given, so they are emptied here. Otherwise boxes filled by an
    // earlier case would count for this one.
    editor.boxes.clear();
    entry = FakeEntryLine();
    y().go(3);
    // The raw record is copied by value before the choice. Comparing the full bytes afterwards
    // notices a change in any field, not just in the code.
    const std::string row3 = y().raw_record();
    Table& buf = station->areas.at(18);
    buf.go(1);
    const std::string buffer = buf.raw_record();
    const pl::Slot slot_before = pl::read_slot(*station, 1, 2);

    const auto r = choose(c.m, code.at(c.m));
    EXPECT_EQ(r.outcome, c.outcome);

    // Rebuilds the set of destinations from what really changed. The record pointer is set again
    // before each raw read, because the choice may have moved it.
    int got = 0;
    y().go(3);
    if (y().raw_record() != row3) got |= Schedule;
    buf.go(1);
    if (buf.raw_record() != buffer) got |= Buffer;
    if (pl::read_slot(*station, 1, 2).cno != slot_before.cno) got |= Queue;
    if (!entry.cno.empty()) got |= Entry;
    if (!editor.boxes.empty()) got |= Boxes;
    EXPECT_EQ(got, c.sinks);
    if (got & Boxes) {
      EXPECT_EQ(editor.boxes[box.at(c.m).first], code.at(c.m));
      EXPECT_EQ(editor.boxes.size(), 2u);
    }
    // The modal truck form hands back its truck for every HEAD.
    if (c.m == T) {
      // The code is followed by a blank and then the name. This is checked even for HEAD 10, where
      // no destination is written.
      EXPECT_EQ(r.truck.substr(0, 5), "0102 ");
    }

    // Undo what this case wrote so the next starts from the same rows.
    y().go(3);
    // Without this the next pick of 100002 could write the same bytes again, the comparison would
    // find no difference, and a correct write would look like none.
    y().write_raw_record(row3);
    buf.go(1);
    buf.write_raw_record(buffer);
  }
}

TEST_F(PickerRules, ChoiceCopiesTheMasterFields) {
  protocol().HEAD = 0;
  protocol().RECPOS = 2;
  ASSERT_EQ(choose(MasterKind::Customer, "100002").outcome, ChoiceOutcome::Written);
  // The site goes into the same row right after the customer. The customer fields checked below
  // show that the second pick did not wipe what the first one wrote.
  ASSERT_EQ(choose(MasterKind::Site, "0003").outcome, ChoiceOutcome::Written);
  y().go(2);
  EXPECT_EQ(y().trimmed("SCODE"), "100002");
  EXPECT_EQ(y().trimmed("SAHO"), k("한양주택(주)"));
  EXPECT_EQ(y().trimmed("S_TEL"), "031-223-7788");
  EXPECT_EQ(y().trimmed("S_GER"), k("선결제"));
  EXPECT_EQ(y().trimmed("HCODE"), "0003");
  EXPECT_EQ(y().trimmed("HYUN"), k("화성 봉담 도로확장"));
  EXPECT_EQ(y().trimmed("H_TEL"), "031-227-0911");
  EXPECT_EQ(y().trimmed("S_HYUN"), k("야간 타설"));

  // Turning this mode on sends the next pick to record 1 of area 18 and to the editor's boxes,
  // though HEAD is still 0. The same HEAD without it would put the truck into the queue.
  station->state.issue_modes.수정발행 = 1;
  protocol().FORM_chk = "sujung";
  const auto r = choose(MasterKind::Truck, "0102");
  Table& buf = station->areas.at(18);
  buf.go(1);
  EXPECT_EQ(buf.trimmed("CNO"), "0102");
  EXPECT_EQ(buf.trimmed("NAME"), k("이영호"));
  EXPECT_EQ(buf.trimmed("CNO1"), k("경기81바1102"));
  EXPECT_EQ(editor.boxes[7], "0102");
  EXPECT_EQ(editor.boxes[8], k("이영호"));
  // The handed-back text is the code, one blank and the name, cut on the right here because it may
  // be padded.
  EXPECT_EQ(xbase::rtrim(r.truck), "0102 " + k("이영호"));
}

TEST_F(PickerRules, TruckGoesIntoTheSelectedUnitsCurrentSlot) {
  struct Case {
    int unit, slot;
  };
  for (const Case c : {Case{1, 2}, Case{2, 3}}) {
    SCOPED_TRACE(c.unit);
    for (int u = 1; u <= 2; ++u) {
      // Ten slots get the same truck number, so a write to a wrong unit or slot stands out. The
      // refill also removes the previous case's truck.
      for (int s = 1; s <= 5; ++s) load(u, s, s, "0000", "0900");
    }
    pl::select_unit(station->state.unit_state, c.unit);
    // current_slot returns a reference, so this sets the position of the chosen unit and leaves
    // the other unit's alone. With unit 2 and slot 3, slot 2/3 must read 0203 and the nine others
    // 0000.
    pl::current_slot(station->state.unit_state, c.unit) = c.slot;
    protocol().HEAD = 0;
    ASSERT_EQ(choose(MasterKind::Truck, "0203").outcome, ChoiceOutcome::Written);
    for (int u = 1; u <= 2; ++u) {
      for (int s = 1; s <= 5; ++s) {
        const pl::Slot got = pl::read_slot(*station, u, s);
        const bool target = u == c.unit && s == c.slot;
        EXPECT_EQ(xbase::trim(got.cno), target ? "0203" : "0000") << u << "/" << s;
        if (target) {
          EXPECT_EQ(xbase::trim(got.name), k("장현우"));
          EXPECT_EQ(xbase::trim(got.cno1), k("경기82사2203"));
        }
      }
    }
  }
}

// ------------------------------------------------------------------ stale targets

// A customer pick opened on row 3; before the choice a ticket is issued on row 1 and the console
// stands on row 1. The choice lands on row 3, never on row 1.
TEST_F(PickerRules, TicketIssuedMeanwhileDoesNotRedirectTheChoice) {
  // The mix code is taken from an existing row of area 6, so the order on row 1 refers to a mix
  // that is really there when the ticket is issued.
  Table& mix = station->areas.at(6);
  mix.go_top();
  y().go(1);
  y().replace(
      {{"SCODE", "100001"}, {"SAHO", k("(주)대한건설")}, {"BCODE", mix.text("BCODE")}, {"YE", 30}});
  pl::write_slot(*station, 1, 1,
                 {{"CODE", 1}, {"CNO", "0101"}, {"LUBE", 6}, {"S_LUBE", 6}, {"BNO", "1"}});

  protocol().HEAD = 0;
  protocol().RECPOS = 3;
  protocol().FORM_chk = "tarvo";
  // The target is taken while RECPOS is 3. From here on the choice must follow this capture and
  // not the protocol fields.
  const PickTarget target = keld::records::capture_target(*station, MasterKind::Customer, forms);

  pl::IssueOptions opt;
  opt.recount = false;
  ASSERT_EQ(pl::issue_ticket(*station, 1, 1, opt), pl::IssueOutcome::Issued);
  // RECPOS now names row 1, so a choice that read it again at this point would replace 100001
  // there with 300001.
  protocol().RECPOS = 1;

  const auto r = keld::records::apply_choice(*station, target,
                                             row_of(MasterKind::Customer, "300001"), forms, &entry);
  EXPECT_EQ(r.outcome, ChoiceOutcome::Written);
  y().go(1);
  EXPECT_EQ(y().trimmed("SCODE"), "100001");
  y().go(3);
  EXPECT_EQ(y().trimmed("SCODE"), "300001");
  // Writing to row 3 must not drag the console back to it: RECPOS stays where the console stands.
  EXPECT_EQ(protocol().RECPOS, 1u);
}

TEST_F(PickerRules, ChangedTargetsAreRefused) {
  struct Case {
    const char* what;
    MasterKind m;
    // Runs between capture and choice. An ASSERT inside it ends this function and not the test, so
    // the loop goes on to the checks below after a failure here.
    std::function<void()> meanwhile;
  };
  const Case cases[] = {
      {"schedule rows moved", MasterKind::Customer,
       [&] {
         protocol().RECPOS = 3;
         station->state.work = 0;
         ASSERT_EQ(keld::console::move_schedule_up(*station), keld::console::MoveResult::Moved);
       }},
      {"schedule row deleted", MasterKind::Site,
       [&] {
         y().go(3);
         y().delete_();
       }},
      {"queue shifted", MasterKind::Truck, [&] { pl::shift_out(*station, 1, 1); }},
      {"slot refilled", MasterKind::Truck, [&] { load(1, 2, 5, "0104", "1000"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier cases move or delete schedule rows, so each case gets a new, empty schedule. The
    // area is closed before the file is created again, and the orders are added again because the
    // new table has none.
    station->areas.close(keld::area::kSchedule);
    const std::string path = station->resolve_table(station->state.day_files.lcYJfname);
    Table::create(path, keld::data::yejung_layout());
    Table& s = station->areas.open(keld::area::kSchedule, path, "KELD_YEJUNG");
    keld::add_schedule_orders(*station, keld::area::kSchedule);
    // In the new table each code equals its record number, so RECPOS 3 stands on the order with
    // CODE 3 until a case changes that.
    for (int code = 1; code <= 3; ++code) s.append({{"CODE", code}});
    // Two loads of one order in slots 1 and 2, told apart by their times.
    load(1, 1, 3, "0101", "0900");
    load(1, 2, 3, "0102", "0930");
    // The three loads share CODE 3, so a check by code alone would not notice that another load
    // has moved into slot 2.
    load(1, 3, 3, "0103", "1000");
    pl::select_unit(station->state.unit_state, 1);
    station->state.unit_state.ip_pos = 2;
    protocol().HEAD = 0;
    protocol().RECPOS = 3;

    const PickTarget target = keld::records::capture_target(*station, c.m, forms);
    c.meanwhile();
    // These codes do not occur in the new schedule or in the loads, so finding one afterwards
    // means that a refused choice was written after all.
    const std::string code = c.m == MasterKind::Customer ? "100002"
                             : c.m == MasterKind::Site   ? "0004"
                                                         : "0301";
    const auto r = keld::records::apply_choice(*station, target, row_of(c.m, code), forms, &entry);
    EXPECT_EQ(r.outcome, ChoiceOutcome::Refused);
    EXPECT_FALSE(r.message.isEmpty());
    // A lost target cannot be chosen for again, so the picker closes. A bad master row is refused
    // with close false instead, since another row may still do.
    EXPECT_TRUE(r.close);
    EXPECT_TRUE(r.truck.empty());
    // The choice is nowhere.
    xbase::DeletedGuard all(station->session, true);
    // Deleted rows are searched too, because in one case the target row itself is deleted and a
    // write into it would otherwise go unseen.
    for (std::uint32_t n = 1; n <= s.reccount(); ++n) {
      s.go(n);
      EXPECT_NE(s.trimmed("SCODE"), "100002");
      EXPECT_NE(s.trimmed("HCODE"), "0004");
    }
    for (int slot = 1; slot <= 5; ++slot) {
      EXPECT_NE(xbase::trim(pl::read_slot(*station, 1, slot).cno), "0301");
    }
  }
}

// Another station changes the target (a move rewrites the schedule row, a fill puts another
// load into the slot) while it holds the row's lock, just as the choice is written: the choice is
// judged on the row as it stands under the lock, and refused.
TEST_F(PickerRules, ATargetChangedUnderItsLockIsRefused) {
  struct Case {
    const char* what;
    MasterKind m;
    const char* code;
    int area;
    std::uint32_t recno;
    std::function<void(Table&)> change;
  };
  // Area 1, record 2 is the row behind unit 1, slot 2: the truck number 0109 written there is what
  // read_slot(1, 2) returns at the end.
  const Case cases[] = {
      {"schedule row moved", MasterKind::Customer, "100002", keld::area::kSchedule, 3,
       [](Table& t) {
         t.replace({{"CODE", 7}});
       }},
      {"slot refilled", MasterKind::Truck, "0301", 1, 2,
       [](Table& t) {
         t.replace({{"CODE", 9}, {"CNO", "0109"}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(1, 2, 3, "0102", "0930");
    pl::select_unit(station->state.unit_state, 1);
    station->state.unit_state.ip_pos = 2;
    protocol().HEAD = 0;
    protocol().RECPOS = 3;
    y().go(3);
    // Sets CODE back to 3, which the first case changes to 7, and puts in a customer number that
    // no pick here uses. If 900000 is still there afterwards, the choice did not reach the row.
    y().replace({{"CODE", 3}, {"SCODE", "900000"}});
    const PickTarget target = keld::records::capture_target(*station, c.m, forms);
    // Created after the capture, so the target still describes the old row. The holder opens the
    // table by its path and changes it from outside, so the choice can notice this only by reading
    // the row again.
    keldtest::LockHolder other(station->areas.at(c.area).path(), c.recno, c.change);
    // If the lock were not held, the choice would not have to wait for it and a refusal would say
    // nothing about the locked case.
    ASSERT_TRUE(other.locked());
    const auto r =
        keld::records::apply_choice(*station, target, row_of(c.m, c.code), forms, &entry);
    ASSERT_TRUE(other.done());
    EXPECT_EQ(r.outcome, ChoiceOutcome::Refused);
    y().go(3);
    EXPECT_EQ(y().trimmed("SCODE"), "900000");
    // In the truck case the other station's 0109 must survive. In the customer case the slot was
    // not involved and keeps 0102.
    EXPECT_EQ(xbase::trim(pl::read_slot(*station, 1, 2).cno),
              c.m == MasterKind::Truck ? "0109" : "0102");
  }
}

TEST_F(PickerRules, DeletedOrCodelessMasterRowsCannotBeChosen) {
  protocol().HEAD = 0;
  protocol().RECPOS = 3;
  Table& g = master(MasterKind::Customer);
  g.go(row_of(MasterKind::Customer, "100003"));
  g.delete_();
  const std::uint32_t blank = g.append_blank();
  const PickTarget target = keld::records::capture_target(*station, MasterKind::Customer, forms);
  // One captured target serves both rows. A refusal because of the master row does not use it up,
  // which is why the picker may stay open.
  for (std::uint32_t row : {row_of(MasterKind::Customer, "100003"), blank}) {
    const auto r = keld::records::apply_choice(*station, target, row, forms, &entry);
    EXPECT_EQ(r.outcome, ChoiceOutcome::Refused);
    EXPECT_FALSE(r.close);  // the clerk chooses another row
  }
  y().go(3);
  EXPECT_EQ(y().trimmed("SCODE"), "");
}

// ------------------------------------------------------------------ where a picker starts

TEST_F(PickerRules, StartsOnTheFirstCodeContainingLookCode) {
  // Physically last, first in code order.
  master(MasterKind::Customer).append({{"GCODE", "100000"}});
  struct Case {
    MasterKind m;
    const char* look;
    const char* expected;
  };
  const Case cases[] = {
      {MasterKind::Customer, "", "100000"},     {MasterKind::Customer, "0000", "100000"},
      {MasterKind::Customer, "0002", "100002"}, {MasterKind::Customer, "3", "100003"},
      {MasterKind::Customer, "2000", "200001"}, {MasterKind::Customer, "9", "100000"},
      {MasterKind::Site, "05", "0005"},         {MasterKind::Site, "", "0001"},
      {MasterKind::Site, "77", "0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.look) + " -> " + c.expected);
    protocol().LOOK_CODE = c.look;
    // The new 100000 is physically last, so it can come first only through the order by code,
    // which has to be there before start_row is asked.
    keld::records::add_master_orders(master(c.m), c.m);
    const std::uint32_t n = keld::records::start_row(*station, c.m);
    master(c.m).go(n);
    EXPECT_EQ(master(c.m).trimmed(keld::records::master_spec(c.m).code_field), c.expected);
  }
}

TEST_F(PickerRules, TruckFormStartsOnCarRecno) {
  Table& t = master(MasterKind::Truck);
  keld::records::add_master_orders(t, MasterKind::Truck);
  struct Case {
    std::uint32_t car_recno;
    bool editing;
    std::uint32_t expected;
  };
  const std::uint32_t last = t.reccount();
  // A cursor beyond the file falls back to the last row (99) and 0 to the first. While editing,
  // the cursor is ignored, so 3 gives row 1.
  for (const Case c :
       {Case{3, false, 3}, Case{99, false, last}, Case{0, false, 1}, Case{3, true, 1}}) {
    station->state.grid_cursors.car_RECNO = c.car_recno;
    protocol().isEditing = c.editing;
    EXPECT_EQ(keld::records::start_row(*station, MasterKind::Truck), c.expected) << c.car_recno;
  }
}

TEST_F(PickerRules, SearchesByNumberAndName) {
  struct Case {
    MasterKind m;
    bool by_name;
    const char* typed;  // UTF-8
    const char* expected;
  };
  // Customer and site numbers are found by their leading digits: "30000" finds 300001 and "000"
  // finds 0001. For trucks "301" finds 0301, and "03" stops at 0103 although 0203 ends the same
  // way.
  const Case cases[] = {
      {MasterKind::Customer, false, "2", "200001"},
      {MasterKind::Customer, false, "30000", "300001"},
      {MasterKind::Customer, true, "우리", "100003"},
      {MasterKind::Site, false, "000", "0001"},
      {MasterKind::Site, true, "평택", "0005"},
      {MasterKind::Truck, false, "03", "0103"},  // trucks by their trailing digits
      {MasterKind::Truck, false, "301", "0301"},
      {MasterKind::Truck, true, "윤", "0202"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    keld::records::add_master_orders(master(c.m), c.m);
    // Names are compared in the table's encoding, so the typed text is converted first. Numbers
    // are plain digits and need no conversion.
    const std::uint32_t n = c.by_name ? keld::records::name_search(*station, c.m, k(c.typed))
                                      : keld::records::number_search(*station, c.m, c.typed);
    ASSERT_NE(n, 0u);
    master(c.m).go(n);
    EXPECT_EQ(master(c.m).trimmed(keld::records::master_spec(c.m).code_field), c.expected);
  }
  // No match leaves the master where it stood.
  Table& g = master(MasterKind::Customer);
  g.go(row_of(MasterKind::Customer, "100004"));
  EXPECT_EQ(keld::records::number_search(*station, MasterKind::Customer, "9"), 0u);
  EXPECT_EQ(g.trimmed("GCODE"), "100004");
}

TEST_F(PickerRules, EscClosesForAnEmptyOrExistingCodeOnly) {
  struct Case {
    MasterKind m;
    const char* look;
    bool closes;
  };
  // For customers a match must begin the code: "1000" closes, but "0001" does not, although it
  // occurs inside 100001. This is stricter than the choice of the starting row, which accepts a
  // match anywhere.
  const Case cases[] = {
      {MasterKind::Customer, "", true},       {MasterKind::Customer, "1000", true},
      {MasterKind::Customer, "100001", true}, {MasterKind::Customer, "0001", false},
      {MasterKind::Customer, "9", false},     {MasterKind::Site, "0008", true},
      {MasterKind::Site, "9", false},         {MasterKind::Truck, "01", true},
      {MasterKind::Truck, "05", true},        {MasterKind::Truck, "99", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.look);
    protocol().LOOK_CODE = c.look;
    protocol().HEAD = 1;
    MasterScreen screen(*station, c.m, forms);
    screen.open();
    EXPECT_EQ(screen.escape(), c.closes);
    EXPECT_EQ(screen.is_open(), !c.closes);
    // When Esc was refused the screen is still open, so it is closed here before the next case
    // opens its own.
    if (screen.is_open()) screen.close();
    EXPECT_EQ(protocol().HEAD, 1);  // only a management screen resets HEAD
  }
  protocol().LOOK_CODE = "";
  // HEAD 10 is the management case. Here Esc with an empty LOOK_CODE also ends editing and sets
  // HEAD to 0, where the pickers above left it at 1.
  protocol().HEAD = 10;
  protocol().isEditing = true;
  MasterScreen manage(*station, MasterKind::Site, forms);
  manage.open();
  EXPECT_TRUE(manage.escape());
  EXPECT_EQ(protocol().HEAD, 0);
  EXPECT_FALSE(protocol().isEditing);
}

// ------------------------------------------------------------------ new codes

std::vector<std::string> run_of(int from, int to, int width) {
  std::vector<std::string> out;
  for (int n = from; n <= to; ++n) {
    std::string s = std::to_string(n);
    out.push_back(std::string(std::size_t(width) - s.size(), '0') + s);
  }
  return out;
}

TEST_F(PickerRules, ProposalsCountDeletedRowsAndStopAtTheBlockEnd) {
  struct Case {
    const char* what;
    MasterKind m;
    std::vector<std::string> codes;
    std::set<std::string> deleted;
    const char* box;
    const char* expected;  // "" : nothing proposed, a message instead
    bool message;
  };
  const auto C = MasterKind::Customer, S = MasterKind::Site;
  // The first digit in the box picks the class, so "15" works like "1" and gives 100235. A class
  // without codes starts at its 1: 700001 or 5001. With 199999 taken, class 1 is full and nothing
  // is proposed, rather than 200000 from the next class. An empty box is an error for customers,
  // but for sites it means the highest code of the whole master plus one.
  const Case cases[] = {
      {"customers 100000-100234", C, run_of(100000, 100234, 6), {}, "1", "100235", false},
      {"the box's class only", C, run_of(100000, 100234, 6), {}, "15", "100235", false},
      {"no class 7", C, run_of(100000, 100010, 6), {}, "7", "700001", false},
      {"a deleted highest code", C, {"200001", "200007"}, {"200007"}, "2", "200008", false},
      {"empty customer box", C, {"100001"}, {}, "", "", true},
      {"class 0", C, {"100001"}, {}, "0", "", true},
      {"not digits", C, {"100001"}, {}, "1a", "", true},
      {"class block full", C, {"100001", "199999"}, {}, "1", "", true},
      {"sites 0001-0042", S, run_of(1, 42, 4), {}, "", "0043", false},
      {"site class 0", S, run_of(1, 42, 4), {}, "0", "0043", false},
      {"no site of class 5", S, run_of(1, 42, 4), {}, "5", "5001", false},
      {"empty site master", S, {}, {}, "", "0001", false},
      {"site block full", S, {"0001", "0999"}, {}, "0", "", true},
      {"site width full", S, {"0001", "9999"}, {}, "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rebuild(c.m, c.codes, c.deleted);
    const keld::records::Proposal p = keld::records::propose_code(*station, c.m, c.box);
    EXPECT_EQ(p.code, c.expected);
    // A message appears exactly when there is no code, so the form can rely on getting one or the
    // other.
    EXPECT_EQ(!p.message.isEmpty(), c.message) << p.message.toStdString();
  }
}

TEST_F(PickerRules, AddTakesTheCodeIntoOurOwnBlankRow) {
  protocol().HEAD = 10;
  MasterScreen screen(*station, MasterKind::Customer, forms);
  screen.open();
  // Another station is typing a new customer: its row is blank and not ours.
  auto other = new_station();
  keld::load_step(*other);
  const std::uint32_t foreign = other->areas.at(7).append_blank();

  // Counted after the other station's row is in, so that row does not show up as growth. Three
  // refused codes follow, and none of them may leave a row behind or switch editing on.
  const std::uint32_t before = master(MasterKind::Customer).reccount();
  const auto taken = screen.add("100001");
  EXPECT_FALSE(taken.message.isEmpty());  // an existing code
  master(MasterKind::Customer).go(row_of(MasterKind::Customer, "200002"));
  master(MasterKind::Customer).delete_();
  EXPECT_FALSE(screen.add("200002").message.isEmpty());  // a deleted customer's code stands
  EXPECT_FALSE(screen.add("12").message.isEmpty());      // not a whole code
  EXPECT_EQ(master(MasterKind::Customer).reccount(), before);
  EXPECT_FALSE(protocol().isEditing);

  const auto added = screen.add("100005");
  EXPECT_TRUE(added.message.isEmpty());
  EXPECT_TRUE(protocol().isEditing);
  Table& g = master(MasterKind::Customer);
  g.go(added.row);
  EXPECT_EQ(g.trimmed("GCODE"), "100005");
  EXPECT_EQ(screen.current(), added.row);
  // The other station's blank row came first in the file, so a search for just any blank row would
  // have put 100005 here.
  g.go(foreign);
  EXPECT_EQ(g.trimmed("GCODE"), "");

  // With a blank row of ours standing, the code goes there and the new row stays blank.
  const std::uint32_t ours = screen.append_row();
  const auto second = screen.add("100006");
  EXPECT_EQ(second.row, ours);
  // Three rows have been added: one for 100005, the one from append_row, and the one that add
  // appended for 100006 and left blank.
  EXPECT_EQ(g.reccount(), before + 3);
}

TEST_F(PickerRules, LeavingTheCodeCellEmptiesADuplicate) {
  MasterScreen screen(*station, MasterKind::Customer, forms);
  protocol().isEditing = true;
  screen.open();
  Table& g = master(MasterKind::Customer);
  // Customer 300002 is deleted first, so the second case shows that the code of a deleted row
  // still counts as taken.
  g.go(row_of(MasterKind::Customer, "300002"));
  g.delete_();
  struct Case {
    const char* typed;
    bool emptied;
  };
  // The rows emptied before the empty one are still being added, so it meets blank codes too.
  for (const Case c :
       {Case{"100001", true}, Case{"300002", true}, Case{"100009", false}, Case{"", true}}) {
    SCOPED_TRACE(c.typed);
    const std::uint32_t n = screen.append_row();
    g.go(n);
    // Writes straight into the table, as if the code had been typed into the cell, so the
    // duplicate check meets a row that already holds it.
    g.replace("GCODE", c.typed);
    dialogs.shown.clear();
    EXPECT_EQ(screen.leave_code_cell(n), c.emptied);
    // The check looks at other rows and may leave the table on one of them, so the row is selected
    // again before it is read.
    g.go(n);
    EXPECT_EQ(g.trimmed("GCODE"), c.emptied ? "" : c.typed);
    EXPECT_EQ(dialogs.shown.size(), c.emptied ? 1u : 0u);
    if (c.emptied) {
      EXPECT_TRUE(dialogs.shown[0].contains(QString::fromUtf8("이미존재")));
    }
  }
  // An empty code alone among live rows is no duplicate; blank rows marked deleted do not count.
  const std::uint32_t last = g.reccount();
  for (std::uint32_t r = 1; r < last; ++r) {
    g.go(r);
    if (g.trimmed("GCODE").empty()) g.delete_();
  }
  dialogs.shown.clear();
  EXPECT_FALSE(screen.leave_code_cell(last));
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

// ------------------------------------------------------------------ open and close

TEST_F(PickerRules, CloseRemovesOnlyTheBlankRowsThisScreenAppended) {
  struct Case {
    bool office;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.office);
    station->state.station_config.ch_vema = c.office ? "VEMA" : "KELD";
    protocol().HEAD = 10;
    MasterScreen screen(*station, MasterKind::Site, forms);
    screen.open();
    const fs::path marker = station->working_folder() / "HYUN.$$$";
    // Off the office the open screen keeps a marker file in the working folder; in the office it
    // writes none. After closing, neither case may leave the file behind.
    EXPECT_EQ(fs::exists(marker), !c.office);
    if (!c.office) {
      EXPECT_EQ(keldtest::read_bytes(marker), "Ye_R");
    }

    auto other = new_station();
    keld::load_step(*other);
    const std::uint32_t foreign = other->areas.at(8).append_blank();
    const std::uint32_t blank = screen.append_row();
    // Appended blank and given its code later through the table. Closing must therefore judge a
    // row by what it holds now and not by the fact that this screen appended it.
    const std::uint32_t coded = screen.append_row();
    Table& h = master(MasterKind::Site);
    h.go(coded);
    h.replace("HCODE", "0100");

    screen.close();
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(protocol().HEAD, 0);
    h.go(blank);
    // The blank row is marked deleted, not taken out of the file, so it can still be read by its
    // number. In the office it stays as it is.
    EXPECT_EQ(h.deleted(), !c.office);
    h.go(coded);
    EXPECT_FALSE(h.deleted());
    h.go(foreign);
    // This row is blank as well, but another station appended it and may still be typing there, so
    // closing leaves it alone in both cases.
    EXPECT_FALSE(h.deleted());
  }
}

TEST_F(PickerRules, OnlyTheRequestingFormIsEnabledAgain) {
  FakeForm other(true);
  forms.add("water", &other);
  protocol().FORM_chk = "sujung";
  MasterScreen screen(*station, MasterKind::Truck, forms);
  screen.open();
  EXPECT_FALSE(editor.enabled);
  EXPECT_TRUE(console.enabled);

  // Another form takes FORM_chk meanwhile and is disabled by its own code.
  protocol().FORM_chk = "water";
  other.enabled = false;
  screen.close();
  // The screen enables the form it disabled at open. Had it read FORM_chk again at close, "water"
  // would be enabled and "sujung" would stay locked.
  EXPECT_TRUE(editor.enabled);
  EXPECT_FALSE(other.enabled);

  // A requester that closed while its picker was open is not touched.
  protocol().FORM_chk = "water";
  MasterScreen again(*station, MasterKind::Truck, forms);
  again.open();
  // Takes away the registration, and with it the pointer to a form local to this test, before that
  // form goes out of scope. The later close finds no requester to enable.
  forms.remove("water", &other);
  other.enabled = false;
  again.close();
  EXPECT_FALSE(other.enabled);
}

TEST_F(PickerRules, DeletedViewBelongsToTheScreen) {
  MasterScreen screen(*station, MasterKind::Customer, forms);
  screen.open();
  Table& g = master(MasterKind::Customer);
  const std::uint32_t gone = row_of(MasterKind::Customer, "100002");
  g.go(gone);
  g.delete_();
  auto has = [&](const std::vector<std::uint32_t>& rows) {
    return std::find(rows.begin(), rows.end(), gone) != rows.end();
  };
  EXPECT_FALSE(has(screen.rows()));
  screen.set_show_deleted(true);
  EXPECT_TRUE(has(screen.rows()));
  // The screen keeps its own switch. If it changed the session's setting instead, other readers of
  // this station would start to see deleted customers too.
  EXPECT_FALSE(station->session.show_deleted());
  EXPECT_FALSE(has(keld::records::master_rows(*station, MasterKind::Customer, false)));
}

// Needs no station or form, because the action depends on just the key, the mode and the column
// passed in.
TEST(TruckKeys, TableOfBothModes) {
  namespace keys = keld::records::keys;
  struct Case {
    int key;
    bool editing;
    int column;
    KeyAction action;
  };
  // Enter chooses a truck in columns 1 and 2, but does nothing while editing. The F2, Ins and Del
  // cases give the same action in both modes. Column 3 answers None even for Enter and Del, and F5
  // is not used.
  const Case cases[] = {
      {keys::kEnter, false, 1, KeyAction::Choose},
      {keys::kEnter, false, 2, KeyAction::Choose},
      {keys::kEnter, true, 1, KeyAction::None},
      {keys::kF2, false, 1, KeyAction::ToggleMode},
      {keys::kF2, true, 2, KeyAction::ToggleMode},
      {keys::kIns, false, 1, KeyAction::AddRow},
      {keys::kIns, true, 2, KeyAction::AddRow},
      {keys::kF3, false, 2, KeyAction::NumberSearch},
      {keys::kF4, true, 1, KeyAction::NameSearch},
      {keys::kDel, false, 1, KeyAction::Delete},
      {keys::kDel, true, 2, KeyAction::Delete},
      {keys::kEnter, false, 3, KeyAction::None},  // the plate cell has no keys of its own
      {keys::kDel, true, 3, KeyAction::None},
      {keys::kF5, false, 1, KeyAction::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keld::records::truck_key(c.key, c.editing, c.column), c.action)
        << c.key << " " << c.editing << " " << c.column;
  }
}

}  // namespace
