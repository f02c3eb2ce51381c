// The rules of the queue grids' cells without a window: what the cells show, the messages on
// entering them, the truck look-up, the typed values and their refusals, the confirmation on and
// off line with its question and issue, the clear in place, and edits waiting for the panel.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dying_printer.h"
#include "common/recording_console.h"
#include "common/station_fixture.h"
#include "console/key_dispatch.h"
#include "core/console_interface.h"
#include "core/picker_interface.h"
#include "data/load_step.h"
#include "plantlink/queue_entry.h"
#include "plantlink/queues.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace {

namespace pl = keld::plantlink;
namespace qcol = keld::plantlink::qcol;
using pl::ConfirmKey;
using xbase::Decimal;

Decimal m3(const char* t) { return *Decimal::parse(t); }
std::string k(const char* utf8) { return xbase::cp949(utf8); }

// The truck form as the console opens it: notes what the caller set, then writes the truck of
// master row `choose` into the selected unit's current slot and answers "CNO NAME", as the real
// form does; choose 0 closes it without a choice.
class FakePickers : public keld::Pickers {
 public:
  explicit FakePickers(keld::Station& s) : station(s) {}
  std::string open(keld::PickerKind kind) override {
    if (kind != keld::PickerKind::Truck) return {};
    const auto& st = station.state;
    Opened o{st.grid_cursors.car_RECNO,
             st.picker_protocol.HEAD,
             st.picker_protocol.HEAD1,
             st.picker_protocol.FORM_chk,
             pl::selected_unit(st.unit_state),
             pl::current_slot(st.unit_state, pl::selected_unit(st.unit_state))};
    opened.push_back(o);
    if (choose == 0) return {};
    xbase::Table& car = station.areas.at(5);
    car.go(choose);
    if (writes) {
      pl::write_slot(station, o.unit, o.slot,
                     {{"CNO", car.text("CNO")}, {"NAME", car.text("NAME")}});
    }
    return car.text("CNO") + " " + car.text("NAME");
  }
  struct Opened {
    std::uint32_t car_recno;
    int head, head1;
    std::string form;
    int unit, slot;
  };
  keld::Station& station;
  std::vector<Opened> opened;
  std::uint32_t choose = 0;
  bool writes = true;
};

class QueueEntryTest : public keldtest::StationTest {
 protected:
  QueueEntryTest() : keldtest::StationTest(true), pickers(*station) {
    keld::load_step(*station);
    station->set_console(&console);
    xbase::Table& y = station->areas.at(10);
    y.go(1);
    y.replace(xbase::Assignments{{"SCODE", "100001"},
                                 {"SAHO", k("(주)대한건설")},
                                 {"HYUN", k("동탄2 아파트 신축현장")},
                                 {"BCODE", "1002"},
                                 {"BHAP", "25-210-15"},
                                 {"HONHWA", k("AE감수제")},
                                 {"YE", 30},
                                 {"JAN", 30}});
    y.append({{"CODE", 2},
              {"SAHO", k("한양주택(주)")},
              {"HYUN", k("수원 광교 상가")},
              {"BCODE", "2001"},
              {"BHAP", "40-180-08"},
              {"YE", 12},
              {"JAN", 12}});
    dispatch = std::make_unique<keld::console::KeyDispatch>(*station, console, &pickers,
                                                            keld::console::ConsoleControls{});
    console.on_key = [this](std::string_view mode, int key) {
      return dispatch->key_chk(mode, key);
    };
    console.on_click = [this] { dispatch->click_chk(); };
    for (int unit : {1, 2}) {
      pl::QueueHooks h;
      h.show_return_mortar = [this](int u) { group_shown.push_back(u); };
      entries[unit] = std::make_unique<pl::QueueEntry>(*station, unit, console, &pickers, h);
    }
    dialogs.shown.clear();
  }
  ~QueueEntryTest() override { station->set_console(nullptr); }

  pl::QueueEntry& entry(int unit) { return *entries[unit]; }

  // A complete load of schedule code `code` in a slot.
  void load(int unit, int slot, long long code, const char* lube = "6.00",
            const char* s_lube = "6.00", const char* cno = "0101") {
    pl::write_slot(*station, unit, slot,
                   {{"CODE", code},
                    {"SAHO", k("(주)대한건설")},
                    {"CNO", cno},
                    {"NAME", k("김철수")},
                    {"TIME", "0930"},
                    {"LUBE", m3(lube)},
                    {"S_LUBE", m3(s_lube)},
                    {"BNO", std::to_string(unit)}});
  }
  pl::Slot slot(int unit, int s) { return pl::read_slot(*station, unit, s); }
  std::uint32_t tickets() { return open(station->state.day_files.lcSJfname).reccount(); }
  xbase::Table last_ticket() {
    xbase::Table t = open(station->state.day_files.lcSJfname);
    t.go_bottom();
    return t;
  }
  QString text8() const { return status.text8_; }
  bool asked() const {
    for (const QString& s : dialogs.shown) {
      if (s == "아니오 예|송장을 인쇄 합니까?") return true;
    }
    return false;
  }

  keldtest::RecordingConsole console;
  FakePickers pickers;
  std::unique_ptr<keld::console::KeyDispatch> dispatch;
  std::map<int, std::unique_ptr<pl::QueueEntry>> entries;
  std::vector<int> group_shown;
  // What the entries asked of the console: frames sent, grids coloured, focus moves.
  std::vector<int> sent() const { return console.units("data_send"); }
  std::vector<int> coloured() const { return console.units("colour_queues"); }
  std::vector<int> focused_after() const { return console.units("focus_after_issue"); }
};

TEST_F(QueueEntryTest, CellsShowTheSlotAsTheGridsLabelIt) {
  pl::write_slot(*station, 1, 2,
                 {{"CODE", 7},
                  {"BCODE", "1002"},
                  {"TYPE", k("25-210-15 AE감수제")},
                  {"LUBE", m3("5.5")},
                  {"CNO", "0101"}});
  pl::write_slot(*station, 2, 2,
                 {{"CODE", 7}, {"BCODE", "1002"}, {"TYPE", k("25-210-15 AE감수제")}});
  const pl::Slot one = slot(1, 2), two = slot(2, 2), free = slot(1, 3);
  EXPECT_EQ(pl::queue_cell_text(1, one, qcol::kSlot), "2");
  EXPECT_EQ(pl::queue_cell_text(2, two, qcol::kSlot), "5");  // unit 2's rows count from 4
  EXPECT_EQ(pl::queue_cell_text(1, one, qcol::kBcode), "1-002");
  EXPECT_EQ(pl::queue_cell_text(1, one, qcol::kType), k("25-210-15 AE감수제"));
  EXPECT_EQ(pl::queue_cell_text(2, two, qcol::kType), "25-210-15");
  EXPECT_EQ(pl::queue_cell_text(1, one, qcol::kLube), "5.50");
  EXPECT_EQ(pl::queue_cell_text(1, one, qcol::kSLube), "0.00");  // a load shows its zero
  EXPECT_EQ(pl::queue_cell_text(1, free, qcol::kLube), "");      // a free row does not
  EXPECT_EQ(pl::queue_cell_text(1, free, qcol::kCode), "0");
  EXPECT_EQ(std::string(pl::queue_header(qcol::kBno)), "확인");
  EXPECT_EQ(std::string(pl::queue_header(qcol::kSLube)), "인쇄량");
}

TEST_F(QueueEntryTest, EnteringACellSelectsTheUnitAndSaysWhatToType) {
  load(2, 3, 1);
  struct Case {
    const char* moltal;
    const char* mollube;
    const char* want;
  } cases[] = {
      {"2", "1.00", "2 호기 몰탈(1.00)추가임 생산량을 입력하세요."},
      {"", "0.50", "2 호기 회차량(0.50)있음 생산량을 입력하세요."},
      {"", "0", "2 호기 생산량을 입력하세요."},
  };
  for (const auto& c : cases) {
    pl::write_slot(*station, 2, 3, {{"MOLTAL", c.moltal}, {"MOLLUBE", m3(c.mollube)}});
    entry(2).focus(3, qcol::kLube);
    EXPECT_EQ(text8(), QString::fromUtf8(c.want));
  }
  EXPECT_EQ(pl::selected_unit(station->state.unit_state), 2);
  EXPECT_EQ(station->state.unit_state.ip_pos2, 3);

  entry(1).focus(1, qcol::kCode);
  EXPECT_EQ(text8(), "1호기『회차(F3)』『몰탈(F4)』『예정』 중 택일");
  EXPECT_EQ(group_shown, std::vector<int>{1});
  EXPECT_EQ(pl::selected_unit(station->state.unit_state), 1);
}

TEST_F(QueueEntryTest, EnteringThePrintedVolumeAlwaysStartsFromLoadAndMortar) {
  load(1, 1, 1, "5.00", "4.00");
  pl::write_slot(*station, 1, 1, {{"MOLLUBE", m3("1.00")}});
  entry(1).focus(1, qcol::kSLube);
  EXPECT_EQ(slot(1, 1).s_lube.to_string(2), "6.00");
  EXPECT_EQ(text8(), " 1 호기 송장에 인쇄할량을 입력하세요.");
  entry(1).commit(1, qcol::kSLube, "5.5");
  EXPECT_EQ(slot(1, 1).s_lube.to_string(2), "5.50");
  entry(1).focus(1, qcol::kSLube);  // the overtyped value does not survive a new visit
  EXPECT_EQ(slot(1, 1).s_lube.to_string(2), "6.00");
}

TEST_F(QueueEntryTest, ConfirmPromptNamesTheUnitsDigitsAndAFreeSlotSendsOnToTheCode) {
  load(1, 1, 1);
  load(2, 1, 1);
  entry(1).focus(1, qcol::kBno);
  EXPECT_EQ(text8(), "『0』수정 『1』확인   『 』취소 ");
  pl::write_slot(*station, 2, 1, {{"MOLTAL", "3"}});
  entry(2).focus(1, qcol::kBno);
  EXPECT_EQ(text8(), "『0』수정 『2』확인 『4』몰탈추가  『 』취소 ");
  EXPECT_EQ(coloured(), (std::vector<int>{1, 2}));
  // A free slot: unit 1 goes on to the code cell, unit 2 stays.
  EXPECT_TRUE(entry(1).focus(4, qcol::kBno).to_code_cell);
  EXPECT_FALSE(entry(2).focus(4, qcol::kBno).to_code_cell);
}

TEST_F(QueueEntryTest, TimeCellShowsTheDashAndTakesOnlyTimes) {
  load(1, 1, 1);
  pl::write_slot(*station, 1, 1, {{"TIME", ""}});
  entry(1).focus(1, qcol::kTime);
  EXPECT_EQ(slot(1, 1).time, "-   ");
  EXPECT_EQ(text8(), "1 호기 시간을 입력하세요. (『-』는 자동)");
  struct Case {
    const char* typed;
    const char* stored;  // nullptr: refused, the time stays
  } cases[] = {{"0930", "0930"},  {"-", "-   "},   {"", "-   "},
               {"2460", nullptr}, {"93", nullptr}, {"ab", nullptr}};
  for (const auto& c : cases) {
    pl::write_slot(*station, 1, 1, {{"TIME", "1111"}});
    status.text8_.clear();
    entry(1).commit(1, qcol::kTime, c.typed);
    EXPECT_EQ(slot(1, 1).time, c.stored ? c.stored : "1111") << c.typed;
    EXPECT_EQ(text8().contains("네 자리"), c.stored == nullptr) << c.typed;
  }
  // A free slot has no time.
  entry(1).commit(3, qcol::kTime, "0930");
  EXPECT_EQ(xbase::trim(slot(1, 3).time), "");
}

TEST_F(QueueEntryTest, VolumesTakeNumbersThatFitTheirField) {
  load(1, 1, 1, "6.00");
  struct Case {
    const char* typed;
    const char* want;
    const char* message;
  } cases[] = {{"5.5", "5.50", ""},
               {"3.456", "3.46", ""},
               {"", "0.00", ""},
               {"abc", "6.00", "1 호기 생산량은 숫자로 입력하세요. (99.99)"},
               {"100", "6.00", "1 호기 생산량이 너무 큽니다. (99.99까지)"}};
  for (const auto& c : cases) {
    pl::write_slot(*station, 1, 1, {{"LUBE", m3("6.00")}});
    status.text8_.clear();
    entry(1).commit(1, qcol::kLube, c.typed);
    EXPECT_EQ(slot(1, 1).lube.to_string(2), c.want) << c.typed;
    EXPECT_EQ(text8(), QString::fromUtf8(c.message)) << c.typed;
  }
}

TEST_F(QueueEntryTest, TypedCodeLoadsTheScheduleRowOrIsRefused) {
  entry(1).commit(2, qcol::kCode, "2");
  pl::Slot s = slot(1, 2);
  EXPECT_EQ(s.code, 2);
  EXPECT_EQ(xbase::trim(s.saho), k("한양주택(주)"));
  EXPECT_EQ(s.lube.to_string(2), "6.00");
  EXPECT_GE(console.count("refresh_queue_1"), 1);

  entry(1).commit(2, qcol::kCode, "x1");
  EXPECT_EQ(slot(1, 2).code, 2);  // not a number: the load stays
  EXPECT_EQ(text8(), "예정 번호는 숫자로 입력하세요.");

  for (const char* unknown : {"77", "123"}) {
    pl::write_slot(*station, 1, 2, {{"CODE", 2}});
    status.text8_.clear();
    entry(1).commit(2, qcol::kCode, unknown);
    EXPECT_EQ(slot(1, 2).code, 0) << unknown;
    EXPECT_EQ(text8(), "예정 번호를 찾을수 없습니다. !!!") << unknown;
  }

  // The empty box of an empty slot, left as the mortar or return dialog opens or closes: no
  // look-up and no message.
  pl::clear_slot(*station, 1, 3);
  status.text8_.clear();
  entry(1).commit(3, qcol::kCode, "");
  EXPECT_EQ(slot(1, 3).code, 0);
  EXPECT_EQ(text8(), "");
}

// A load whose ticket is out (or that unit 2's panel produces) keeps its order: its code cell
// takes no new code, with the message its truck cell gives; other loads and free slots take one.
TEST_F(QueueEntryTest, CodeCellOfAnIssuedOrProducingLoadRefusesANewOrder) {
  struct Case {
    const char* name;
    int unit, slot;
    bool printed;
    int batches2;  // unit 2's batch count
    bool free;
    bool refused;
  } cases[] = {
      {"unit 1, issued load", 1, 2, true, 0, false, true},
      {"unit 1, issued head", 1, 1, true, 0, false, true},
      {"unit 1, load not issued", 1, 2, false, 0, false, false},
      {"unit 1, free slot with an old flag", 1, 3, true, 0, true, false},
      {"unit 2, head being produced", 2, 1, false, 1, false, true},
      {"unit 2, issued load", 2, 2, true, 0, false, true},
      {"unit 2, head not produced", 2, 1, false, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pl::clear_slot(*station, c.unit, c.slot);
    if (!c.free) load(c.unit, c.slot, 1);
    pl::set_printed(*station, c.unit, c.slot, c.printed);
    station->state.unit_state.BATCH_COUNT2 = c.batches2;
    status.text8_.clear();
    EXPECT_EQ(entry(c.unit).editable(c.slot, qcol::kCode), !c.refused);
    entry(c.unit).focus(c.slot, qcol::kCode);
    const QString refusal = QString::number(c.unit) + " 호기 이미 발행된 송장임니다.   !!!!!!!!!!";
    EXPECT_EQ(text8() == refusal, c.refused) << text8().toStdString();
    entry(c.unit).commit(c.slot, qcol::kCode, "2");
    EXPECT_EQ(slot(c.unit, c.slot).code, c.refused ? 1 : 2);
    if (c.refused) {
      EXPECT_EQ(text8(), refusal);
      EXPECT_EQ(xbase::trim(slot(c.unit, c.slot).cno), "0101");
    }
  }
  station->state.unit_state.BATCH_COUNT2 = 0;
}

// Demo trucks: 0101..0105, 0201..0204, 0301, in that record order.
TEST_F(QueueEntryTest, TruckLookUpTakesAMatchOrOpensThePickerWhereItShould) {
  struct Case {
    int unit;
    const char* typed;
    std::uint32_t picker_on;  // 0: no picker
    const char* cno;          // the slot's truck afterwards
    const char* name;
    const char* plate;
  } cases[] = {
      {1, "05", 0, "0105", "정대현", "경기81바1105"},  // one truck ends with it
      {1, "02", 2, "0303", "", ""},                    // 0102 and 0202: on the first of them
      {1, "9999", 0, "9999", "", ""},                  // four digits no truck ends with
      {1, "99", 1, "0303", "", ""},                    // two digits, no truck: the first truck
      {1, "", 1, "0303", "", ""},                      // blank: the picker
      {2, "02", 0, "0102", "이영호", ""},              // unit 2: the first that ends with it
      {2, "99", 1, "0303", "", ""},
  };
  for (const auto& c : cases) {
    load(c.unit, 2, 1);
    pl::write_slot(*station, c.unit, 2, {{"CNO", "0303"}, {"NAME", ""}, {"CNO1", ""}});
    pickers.opened.clear();
    pickers.choose = 0;  // closed without a choice
    entry(c.unit).commit(2, qcol::kCno, c.typed);
    const pl::Slot s = slot(c.unit, 2);
    if (c.picker_on) {
      ASSERT_EQ(pickers.opened.size(), 1u) << c.unit << c.typed;
      const auto& o = pickers.opened[0];
      EXPECT_EQ(o.car_recno, c.picker_on) << c.typed;
      EXPECT_EQ(o.head, 0);
      EXPECT_EQ(o.head1, 0);
      EXPECT_EQ(o.form, "tarvo");
      EXPECT_EQ(o.unit, c.unit);
      EXPECT_EQ(o.slot, 2);
    } else {
      EXPECT_TRUE(pickers.opened.empty()) << c.unit << c.typed;
    }
    EXPECT_EQ(xbase::trim(s.cno), c.cno) << c.unit << c.typed;
    EXPECT_EQ(xbase::trim(s.name), k(c.name)) << c.unit << c.typed;
    EXPECT_EQ(xbase::trim(s.cno1), k(c.plate)) << c.unit << c.typed;
  }
}

// A truck that comes into a slot becomes the truck scratch and is highlighted in the trip grid;
// a picker closed without a choice enters nothing.
TEST_F(QueueEntryTest, AnEnteredTruckIsTheTripGridsCurrentRow) {
  struct Case {
    int unit;
    const char* typed;
    std::uint32_t choose;  // the picker's choice, 0 none
    const char* ccno;      // the scratch afterwards ("-": as it was)
  } cases[] = {
      {1, "05", 0, "0105"}, {1, "9876", 0, "9876"}, {2, "04", 0, "0104"},
      {1, "", 7, "0202"},   {1, "", 0, "-"},        {1, "0303", 0, "-"},  // already the slot's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.unit) + " '" + c.typed + "' " + std::to_string(c.choose));
    load(c.unit, 2, 1);
    pl::write_slot(*station, c.unit, 2, {{"CNO", "0303"}, {"NAME", ""}});
    station->state.unit_state.ccno = "0999";
    pickers.choose = c.choose;
    console.log.clear();
    entry(c.unit).commit(2, qcol::kCno, c.typed);
    const std::string want = std::string(c.ccno) == "-" ? "0999" : c.ccno;
    EXPECT_EQ(station->state.unit_state.ccno, want);
    const bool highlighted = std::find(console.log.begin(), console.log.end(),
                                       "highlight_truck " + want) != console.log.end();
    EXPECT_EQ(highlighted, std::string(c.ccno) != "-");
  }
}

TEST_F(QueueEntryTest, TruckPickerChoiceReachesTheSlotAndBadInputIsToldApart) {
  load(1, 2, 1, "6.00", "6.00", "    ");
  pickers.choose = 7;             // 0202 윤재석
  pickers.writes = false;         // a form that only answers: the cell writes the truck itself
  entry(1).leave(2, qcol::kCno);  // a blank truck cell opens the picker as it is left
  EXPECT_EQ(xbase::trim(slot(1, 2).cno), "0202");
  EXPECT_EQ(xbase::trim(slot(1, 2).cno1), k("경기82사2202"));

  pickers.opened.clear();
  entry(1).commit(2, qcol::kCno, "ab");
  EXPECT_TRUE(pickers.opened.empty());
  EXPECT_EQ(text8(), "1 호기 차번호는 숫자로 입력하세요.");
  EXPECT_EQ(xbase::trim(slot(1, 2).cno), "0202");

  entry(1).commit(2, qcol::kCno, "9999");
  EXPECT_TRUE(text8().contains("차량 등록에 없는 차번호")) << text8().toStdString();

  // A free slot's truck cell only asks for the schedule number.
  entry(1).focus(4, qcol::kCno);
  EXPECT_EQ(text8(), "1 호기 예정번호 확인해 주세요.   !!!!!!!!!!");
  entry(1).commit(4, qcol::kCno, "0101");
  EXPECT_EQ(text8(), "1 호기 예정번호 확인하세요.   !!!!!!!!!!");
  EXPECT_EQ(xbase::trim(slot(1, 4).cno), "");
}

TEST_F(QueueEntryTest, OnLineConfirmationSendsAndThePrintQuestionIssuesTheHead) {
  station->state.unit_state.BP1_ON = 1;
  load(1, 1, 1);
  load(1, 2, 2, "6.00", "6.00", "0102");
  dialogs.answer = true;
  entry(1).confirm(2, ConfirmKey::of_digit(1));
  EXPECT_EQ(sent(), std::vector<int>{1});
  EXPECT_EQ(status.label27_, "  1호기 생산 대기중!! ");
  EXPECT_TRUE(asked());
  ASSERT_EQ(tickets(), 1u);
  EXPECT_EQ(last_ticket().integer("CODE"), 1);  // slot 1's load, not the confirmed one
  EXPECT_EQ(slot(1, 2).chk, 1);
  EXPECT_EQ(slot(1, 1).code, 1);  // the panel's letters advance the queue, not the question
  EXPECT_TRUE(slot(1, 1).printed);
  EXPECT_EQ(text8(), "1 호기 송장인쇄");
  EXPECT_EQ(console.count("tot_yejung"), 1);
  EXPECT_EQ(station->state.unit_state.ip_pos, 1);

  // Again: slot 1 is issued already; a batch is on, so the label is left to the panel.
  station->state.unit_state.batch_count1 = 1;
  status.label27_.clear();
  const pl::EntryResult r = entry(1).confirm(2, ConfirmKey::of_digit(1));
  EXPECT_EQ(text8(), "1 호기 이미 인쇄 하였슴");
  EXPECT_EQ(r.pause_ms, 2000);
  EXPECT_EQ(tickets(), 1u);
  EXPECT_EQ(status.label27_, "");
  EXPECT_EQ(sent().size(), 2u);

  dialogs.answer = false;
  entry(1).confirm(2, ConfirmKey::of_digit(3));
  EXPECT_EQ(text8(), "1 호기 송장인쇄안함!");
  EXPECT_EQ(slot(1, 2).bno, "3");
  EXPECT_EQ(slot(1, 2).chk, 3);
}

// The volume to print is filled only when the cursor passes its cell: a load confirmed on line
// straight away would be weighed and leave without a ticket. The clerk is told before anything
// goes to the panel; Yes takes him back to the cell, No sends the load as it is.
TEST_F(QueueEntryTest, OnLineConfirmationOfALoadWithNothingToPrintAsksFirst) {
  const QString asks_unit = " 호기 인쇄량이 0 입니다. 이대로 보내면 송장 없이 출하됩니다.\r"
                            "인쇄량을 입력 하시겠습니까?";
  for (int unit : {1, 2}) {
    SCOPED_TRACE(unit);
    auto& u = station->state.unit_state;
    u.BP1_ON = u.BP2_ON = 1;
    const int digit = unit;
    load(unit, 2, 2, "6.00", "0.00", "0106");
    const std::string before = pl::read_slot(*station, unit, 2).bno;
    const QString asks = "아니오 예|" + QString::number(unit) + asks_unit;

    console.log.clear();
    dialogs.shown.clear();
    dialogs.answer = true;
    const pl::EntryResult back = entry(unit).confirm(2, ConfirmKey::of_digit(digit));
    EXPECT_EQ(back.to_column, qcol::kSLube);
    EXPECT_EQ(dialogs.shown, QStringList({asks}));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(slot(unit, 2).chk, 0);  // not confirmed
    EXPECT_EQ(slot(unit, 2).bno, before);
    // Passing the cell fills it; the confirmation then goes without a question.
    entry(unit).focus(2, qcol::kSLube);
    EXPECT_EQ(slot(unit, 2).s_lube.to_string(2), "6.00");
    dialogs.shown.clear();
    dialogs.answer = false;  // the print question of unit 1, answered No
    entry(unit).confirm(2, ConfirmKey::of_digit(digit));
    EXPECT_EQ(sent(), std::vector<int>{unit});
    EXPECT_FALSE(dialogs.shown.contains(asks));

    // No: the clerk means it, and the load goes to the panel as it is.
    load(unit, 3, 2, "6.00", "0.00", "0107");
    console.log.clear();
    dialogs.shown.clear();
    const pl::EntryResult as_is = entry(unit).confirm(3, ConfirmKey::of_digit(digit));
    EXPECT_EQ(as_is.to_column, -1);
    EXPECT_EQ(dialogs.shown.value(0), asks);
    EXPECT_EQ(sent(), std::vector<int>{unit});
    EXPECT_EQ(slot(unit, 3).chk, digit);
  }
  // Off line the load is issued at the confirmation, where a refusal keeps it: nothing asked.
  station->state.unit_state.BP1_ON = 0;
  load(1, 4, 2, "6.00", "0.00", "0108");
  dialogs.shown.clear();
  dialogs.answer = true;
  entry(1).confirm(4, ConfirmKey::of_digit(1));
  EXPECT_EQ(dialogs.shown, QStringList({"아니오 예|송장을 인쇄 합니까?"}));
  EXPECT_EQ(text8(), "1 호기 송장에 인쇄할량이 없습니다. 인쇄량을 확인하세요.");
  EXPECT_EQ(slot(1, 4).code, 2);
}

TEST_F(QueueEntryTest, PrintOnlyAndOffLineIssuesRemoveTheLoadOnlyWhenIssued) {
  struct Case {
    const char* name;
    int on_line;
    bool answer;
    const char* lube;
    const char* s_lube;
    long long code;  // 9: no schedule row
    bool printed_before;
    bool issued;
    const char* message;
  } cases[] = {
      {"print-only", 1, true, "0", "3.00", 1, false, true, "1 호기 송장인쇄"},
      {"off line yes", 0, true, "6.00", "6.00", 1, false, true, "1 호기 송장인쇄"},
      {"off line no", 0, false, "6.00", "6.00", 1, false, false, "1 호기 송장인쇄안함!"},
      {"no schedule row", 0, true, "6.00", "6.00", 9, false, false,
       "1 호기 송장 발행실패.   확인요."},
      {"nothing to print", 0, true, "6.00", "0", 1, false, false,
       "1 호기 송장에 인쇄할량이 없습니다. 인쇄량을 확인하세요."},
      {"already issued", 0, true, "6.00", "6.00", 1, true, false, "1 호기 이미 발행되었습니다."},
  };
  for (const auto& c : cases) {
    station->state.unit_state.BP1_ON = c.on_line;
    for (int s = 1; s <= 5; ++s) pl::clear_slot(*station, 1, s);
    load(1, 1, 2, "6.00", "6.00", "0105");
    load(1, 2, c.code, c.lube, c.s_lube);
    if (c.printed_before) pl::set_printed(*station, 1, 2, true);
    load(1, 3, 2, "6.00", "6.00", "0104");
    const std::uint32_t before = tickets();
    console.log.clear();
    dialogs.answer = c.answer;
    entry(1).confirm(2, ConfirmKey::of_digit(1));
    EXPECT_EQ(tickets(), before + (c.issued ? 1 : 0)) << c.name;
    EXPECT_TRUE(sent().empty()) << c.name;
    // An issued load leaves and the next moves up; any other stays where it was.
    EXPECT_EQ(slot(1, 2).code, c.issued ? 2 : c.code) << c.name;
    EXPECT_EQ(xbase::trim(slot(1, 2).cno), c.issued ? "0104" : "0101") << c.name;
    EXPECT_EQ(slot(1, 1).code, 2) << c.name;
    EXPECT_EQ(text8(), QString::fromUtf8(c.message)) << c.name;
    if (c.issued) {
      EXPECT_EQ(last_ticket().num("LUBE"), m3(c.s_lube)) << c.name;
    }
  }
}

// Off line, unit 1 keeps the typed digit on its slot whatever the answer; unit 2 leaves its slot
// alone until the ticket is really issued, and that ticket carries the typed digit.
TEST_F(QueueEntryTest, OffLineDigitStaysOnTheSlotOnlyInUnitOne) {
  struct Case {
    int unit, digit;
    bool answer;
    long long code;   // 9: no schedule row, so the issue is refused
    const char* bno;  // the slot's BNO afterwards (when it stayed)
    long long chk;
    const char* ticket_bno;  // nullptr: no ticket
  } cases[] = {
      {1, 3, false, 1, "3", 3, nullptr}, {2, 4, false, 1, "2", 0, nullptr},
      {2, 2, false, 1, "2", 0, nullptr}, {2, 4, true, 1, nullptr, 0, "4"},
      {2, 4, true, 9, "2", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.unit) + " " + std::to_string(c.digit) + " " +
                 (c.answer ? "yes" : "no") + " " + std::to_string(c.code));
    station->state.unit_state.BP1_ON = 0;
    station->state.unit_state.BP2_ON = 0;
    for (int s = 1; s <= 5; ++s) pl::clear_slot(*station, c.unit, s);
    load(c.unit, 1, c.code);
    const std::uint32_t before = tickets();
    dialogs.answer = c.answer;
    dialogs.shown.clear();
    entry(c.unit).confirm(1, ConfirmKey::of_digit(c.digit));
    EXPECT_TRUE(asked());
    EXPECT_EQ(tickets(), before + (c.ticket_bno ? 1 : 0));
    if (c.ticket_bno) {
      EXPECT_EQ(last_ticket().trimmed("BNO"), c.ticket_bno);
      EXPECT_EQ(slot(c.unit, 1).code, 0);  // issued: the load left the queue
    } else {
      EXPECT_EQ(slot(c.unit, 1).code, c.code);
      EXPECT_EQ(slot(c.unit, 1).bno, c.bno);
      EXPECT_EQ(slot(c.unit, 1).chk, c.chk);
    }
  }
}

TEST_F(QueueEntryTest, DigitsOfTheOtherUnitAreRefused) {
  load(1, 1, 1);
  load(2, 1, 1);
  struct Case {
    int unit, digit;
  } cases[] = {{1, 2}, {1, 4}, {1, 5}, {2, 1}, {2, 3}};
  for (const auto& c : cases) {
    dialogs.shown.clear();
    status.text8_.clear();
    entry(c.unit).confirm(1, ConfirmKey::of_digit(c.digit));
    EXPECT_EQ(slot(c.unit, 1).bno, std::to_string(c.unit)) << c.unit << c.digit;
    EXPECT_EQ(slot(c.unit, 1).chk, 0) << c.unit << c.digit;
    EXPECT_TRUE(dialogs.shown.isEmpty()) << c.unit << c.digit;
    EXPECT_TRUE(text8().startsWith(QString::number(c.unit) + " 호기는")) << c.unit << c.digit;
  }
  EXPECT_EQ(tickets(), 0u);
}

TEST_F(QueueEntryTest, EnterAndOtherKeysStandForTheHeldDigitBlankForEditing) {
  station->state.unit_state.BP1_ON = 1;
  load(1, 1, 1);
  dialogs.answer = false;
  pl::write_slot(*station, 1, 1, {{"BNO", "3"}});
  for (auto kind : {ConfirmKey::Kind::Enter, ConfirmKey::Kind::Other}) {
    console.log.clear();
    pl::write_slot(*station, 1, 1, {{"CHK", 0}});
    entry(1).confirm(1, ConfirmKey::of(kind));
    EXPECT_EQ(slot(1, 1).chk, 3);
    EXPECT_EQ(sent(), std::vector<int>{1});
  }
  console.log.clear();
  entry(1).confirm(1, ConfirmKey::of(ConfirmKey::Kind::Blank));
  EXPECT_EQ(slot(1, 1).chk, 0);
  EXPECT_EQ(slot(1, 1).bno, "1");
  EXPECT_EQ(focused_after(), std::vector<int>{1});
  // Unit 2's 0 sends the clerk back to its code cell instead.
  load(2, 1, 1);
  EXPECT_TRUE(entry(2).confirm(1, ConfirmKey::of_digit(0)).to_code_cell);
  // A free slot takes no key.
  dialogs.shown.clear();
  entry(1).confirm(4, ConfirmKey::of_digit(1));
  EXPECT_EQ(slot(1, 4).chk, 0);
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(QueueEntryTest, UnitTwoOnLineOnlySendsAndItsProducedHeadIsLocked) {
  station->state.unit_state.BP2_ON = 1;
  load(2, 1, 1);
  load(2, 2, 2);
  entry(2).confirm(2, ConfirmKey::of_digit(2));
  EXPECT_EQ(sent(), std::vector<int>{2});
  EXPECT_FALSE(asked());
  EXPECT_EQ(slot(2, 2).chk, 2);
  EXPECT_EQ(focused_after(), std::vector<int>{2});

  station->state.unit_state.BATCH_COUNT2 = 1;
  console.log.clear();
  entry(2).confirm(1, ConfirmKey::of_digit(2));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(slot(2, 1).chk, 0);
  entry(2).commit(1, qcol::kTime, "1200");
  EXPECT_EQ(slot(2, 1).time, "0930");
  entry(2).commit(1, qcol::kCno, "0105");
  EXPECT_EQ(xbase::trim(slot(2, 1).cno), "0101");
  EXPECT_EQ(text8(), "2 호기 이미 발행된 송장임니다.   !!!!!!!!!!");
  EXPECT_FALSE(entry(2).editable(1, qcol::kTime));
  EXPECT_TRUE(entry(2).editable(2, qcol::kTime));
  EXPECT_TRUE(entry(1).editable(1, qcol::kTime));

  // Off line unit 2 asks, and Yes ends with its own text.
  station->state.unit_state.BP2_ON = 0;
  dialogs.answer = true;
  entry(2).confirm(2, ConfirmKey::of_digit(4));
  EXPECT_TRUE(asked());
  EXPECT_EQ(text8(), "2 호기 송장인쇄!");
  EXPECT_EQ(last_ticket().trimmed("BNO"), "4");
}

TEST_F(QueueEntryTest, DelClearsTheSlotInPlaceWithItsMortarRowOnly) {
  for (bool mortar : {true, false}) {
    load(1, 2, 1);
    load(1, 3, 1, "1.00", "0");
    pl::write_slot(*station, 1, 2,
                   {{"MOLTAL", mortar ? "3" : ""},
                    {"MOLLUBE", m3(mortar ? "1.00" : "0")},
                    {"CNO1", "plate"},
                    {"M_BCODE", "9003"}});
    pl::set_printed(*station, 1, 2, true);
    entry(1).confirm(2, ConfirmKey::of(ConfirmKey::Kind::Del));
    const pl::Slot s = slot(1, 2);
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.bno, "1");
    EXPECT_TRUE(s.lube.is_zero());
    EXPECT_TRUE(s.mollube.is_zero());
    EXPECT_EQ(xbase::trim(s.cno), "");
    // The slot is blank whole but for the printed flag: a later load inherits no printed
    // volume, plate, time or mortar mix.
    EXPECT_TRUE(s.s_lube.is_zero());
    EXPECT_EQ(xbase::trim(s.cno1), "");
    EXPECT_EQ(xbase::trim(s.time), "");
    EXPECT_EQ(xbase::trim(s.m_bcode), "");
    EXPECT_EQ(xbase::trim(s.m_bhap), "");
    EXPECT_TRUE(s.printed);
    EXPECT_EQ(slot(1, 3).code, mortar ? 0 : 1) << mortar;
    EXPECT_TRUE(sent().empty());
  }
  EXPECT_EQ(tickets(), 0u);
}

TEST_F(QueueEntryTest, EditsWaitForThePanelMessageAndDropWhenTheLoadMoved) {
  load(1, 2, 1, "6.00");
  station->state.unit_state.pbSangSan = true;
  EXPECT_TRUE(entry(1).commit(2, qcol::kLube, "4").deferred);
  EXPECT_EQ(slot(1, 2).lube.to_string(2), "6.00");
  EXPECT_FALSE(entry(2).panel_busy());          // the other unit's message holds nothing of unit 2
  EXPECT_TRUE(entry(1).run_pending().empty());  // still busy
  station->state.unit_state.pbSangSan = false;
  EXPECT_EQ(entry(1).run_pending().size(), 1u);
  EXPECT_EQ(slot(1, 2).lube.to_string(2), "4.00");
  EXPECT_FALSE(entry(1).has_pending());

  // The panel's handling moved another load into the slot: the waiting edit is not applied.
  station->state.unit_state.pbSangSan = true;
  entry(1).confirm(2, ConfirmKey::of(ConfirmKey::Kind::Del));
  load(1, 2, 2, "5.00", "5.00", "0202");
  station->state.unit_state.pbSangSan = false;
  EXPECT_TRUE(entry(1).run_pending().empty());
  EXPECT_EQ(slot(1, 2).code, 2);
  EXPECT_EQ(text8(), "1 호기 생산 중에 배차 자료가 바뀌었습니다. 다시 입력하세요.");
}

// A station killed while the off-line confirmation's ticket goes to the printer: after the next
// start the ticket is there once, and the load is out of its queue with the next one at the front,
// so no later confirmation or panel letter can issue it again.
TEST_F(QueueEntryTest, OffLineIssueKilledAtThePrinterLeavesTheLoadOutOfTheQueue) {
  using keldtest::DyingPrinter;
  struct Case {
    int unit, digit;
  } cases[] = {{1, 1}, {2, 2}, {2, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("unit " + std::to_string(c.unit) + " digit " + std::to_string(c.digit));
    station->state.unit_state.BP1_ON = 0;
    station->state.unit_state.BP2_ON = 0;
    for (int s = 1; s <= 5; ++s) pl::clear_slot(*station, c.unit, s);
    load(c.unit, 1, 1, "6.00", "6.00", "0101");
    load(c.unit, 2, 2, "6.00", "6.00", "0102");
    const std::uint32_t before = tickets();
    const pid_t pid = ::fork();
    if (pid == 0) {
      DyingPrinter printer;
      station->set_services({&dialogs, &status, &clock, &printer});
      dialogs.answer = true;
      entry(c.unit).confirm(1, ConfirmKey::of_digit(c.digit));
      ::_exit(0);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st));

    auto restarted = new_station();
    keld::load_step(*restarted);
    for (int unit : {1, 2}) pl::recover_issue_journal(*restarted, unit);
    EXPECT_EQ(tickets(), before + 1);
    EXPECT_EQ(xbase::trim(last_ticket().text("CNO")), "0101");
    const pl::Slot head = pl::read_slot(*restarted, c.unit, 1);
    EXPECT_EQ(head.code, 2);
    EXPECT_EQ(xbase::trim(head.cno), "0102");
    EXPECT_FALSE(pl::is_printed(*restarted, c.unit, 1));
    EXPECT_TRUE(pl::read_slot(*restarted, c.unit, 2).free());
  }
}

}  // namespace
