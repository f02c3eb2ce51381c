#include "console/command_panel.h"

#include <utility>

#include "core/console_interface.h"
#include "core/day_log.h"
#include "core/error.h"
#include "core/station.h"
#include "data/layouts.h"
#include "plantlink/queues.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::console {

namespace {
constexpr int kHoching = 9;
constexpr int kSchedule = 10;

QString unit_text(int unit, const char* rest) { return QString::number(unit) + rest; }
}  // namespace

bool ask_quit(Station& station) {
  return station.dialogs().yes_no("종료 확인",
                                  "레미콘 출하 관리 프로그램 1.0\r을 모두 종료하시겠습니까?",
                                  Dialogs::Icon::Question);
}

// Items 1 to 3 are unit 1's slots and 4 to 6 are unit 2's, so item 5 gives unit 2, slot 2. With
// BPan at "1" items above 3 are refused, as is anything below 1.
std::optional<ComboSlot> combo_slot(int item, const StationConfig& config) {
  const int last = config.BPan == "1" ? 3 : 6;
  if (item < 1 || item > last) return std::nullopt;
  if (item <= 3) return ComboSlot{1, item};
  return ComboSlot{2, item - 3};
}

QString combo_hint() { return "1 호기『1,2,3』   2 호기『4,5,6』"; }

// ------------------------------------------------------------------ panel wait

bool PanelWait::busy() const {
  const UnitState& u = station_.state.unit_state;
  return u.pbSangSan || u.pbSangSan2;
}

// Runs fn at once only when both units are idle and nothing is waiting; otherwise it joins the end
// of the list, which keeps the jobs in the order they were asked for. The first waiting job resets
// the count and starts the ticking. Later ones share its time limit and do not extend it.
void PanelWait::run(std::function<void()> fn) {
  if (!busy() && waiting_.empty()) {
    fn();
    return;
  }
  if (waiting_.empty()) {
    ticks_ = 0;
    station_.status().set_text8("통신 확인중");
    if (set_ticking) set_ticking(true);
  }
  waiting_.push_back(std::move(fn));
}

// Each tick either keeps waiting, gives up or releases the jobs; an empty list just switches the
// ticking off.
void PanelWait::tick() {
  if (waiting_.empty()) {
    if (set_ticking) set_ticking(false);
    return;
  }
  const UnitState& u = station_.state.unit_state;
  if (busy()) {
    // At the kMaxTicks-th busy tick every waiting job is dropped without being run, and the clerk
    // has to give the command again.
    if (++ticks_ >= kMaxTicks) {
      waiting_.clear();
      if (set_ticking) set_ticking(false);
      station_.status().set_text8("통신 확인 시간 초과! 다시 하세요.");
      return;
    }
    station_.status().set_text8(QString("통신 확인중") + "1호기:" + (u.pbSangSan ? "T" : "F") +
                                "2호기:" + (u.pbSangSan2 ? "T" : "F"));
    return;
  }
  // Ticking stops before the jobs run. A job that calls run() and has to wait turns it on again,
  // and stopping it afterwards would leave that job stuck.
  if (set_ticking) set_ticking(false);
  station_.status().set_text8("통신 확인 끝");
  std::vector<std::function<void()>> now;
  // The list is emptied first, so a job that queues another one does not change the vector being
  // walked.
  now.swap(waiting_);
  for (auto& fn : now) fn();
}

// ------------------------------------------------------------------ the panel

CommandPanelLogic::CommandPanelLogic(Station& station, ConsoleInterface& console,
                                     CommandHooks hooks)
    : station_(station), console_(console), hooks_(std::move(hooks)), wait_(station) {
  if (!hooks_.issue) {
    hooks_.issue = [this](int unit) {
      plantlink::IssueOptions opt;
      opt.recount = false;  // the manual issue recounts once, after the queue has moved
      // Off line the load leaves within the issue, so a crash never leaves the issued load queued.
      const UnitState& u = station_.state.unit_state;
      opt.shift_out = (unit == 1 ? u.BP1_ON : u.BP2_ON) != 1;
      const plantlink::IssueOutcome out = plantlink::issue_ticket(station_, unit, 0, opt);
      // True only when the queue has already moved within the issue. issue_item reads it to avoid
      // taking a second load out; a caller's own issue hook leaves it false, and issue_item then
      // moves the queue itself.
      issue_left_queue_ = opt.shift_out && out == plantlink::IssueOutcome::Issued;
      return out;
    };
  }
  if (!hooks_.delay) hooks_.delay = [](double s) { delay_time(s); };
}

void CommandPanelLogic::status(const QString& text) { station_.status().set_text8(text); }

QString line_refused_text() {
  return QString::fromUtf8(
      "1호기 판넬연결 안됨: 통신 포트가 열리지 않았습니다 (이유: 1호기 X, 일지)");
}

// Sets both the selected unit and that unit's current slot, the shared state that the queue
// operations work with.
void CommandPanelLogic::select(const ComboSlot& at) {
  UnitState& u = station_.state.unit_state;
  plantlink::select_unit(u, at.unit);
  plantlink::current_slot(u, at.unit) = at.slot;
}

bool CommandPanelLogic::link_changed(int unit, bool on_line) {
  UnitState& u = station_.state.unit_state;
  const StationConfig& c = station_.state.station_config;
  // On line without an open port, confirmed loads would be taken for sent while none goes out:
  // the unit stays off line, so its loads are issued as off line ones are.
  if (unit == 1 && on_line && hooks_.line_problem) {
    if (const QString problem = hooks_.line_problem(); !problem.isEmpty()) {
      u.BP1_ON = 0;
      // The reason is long (device and driver words): the message line says what it means, the
      // day log and the unit's label keep the reason.
      status(line_refused_text());
      editlog(station_, xbase::cp949((line_refused_text() + ": " + problem).toStdString()));
      console_.refresh();
      return false;
    }
  }
  // The text comes before the line is told, so a failing port does not hide the new state.
  auto tell = [&] {
    station_.step(unit == 1 ? "Optiongroup1" : "Optiongroup2", [&] {
      if (hooks_.set_link) {
        hooks_.set_link(unit, on_line);
      } else if (unit == 1) {
        u.BP1_ON = on_line ? 1 : 0;
      } else {
        u.BP2_ON = on_line ? 1 : 0;
      }
    });
  };
  if (unit == 1) {
    u.BP1_ON = on_line ? 1 : 0;
    if (on_line) {
      if (u.BP1_SELE == 1) status(c.com1_use == "1" ? "1호기 ON_LINE ON!" : "1호기 사용안함!");
    } else {
      status("1호기 ON_LINE OFF!");
    }
    tell();
  } else {
    u.BP2_ON = on_line ? 1 : 0;
    if (on_line) status("2호기 전송준비 성공!");
    tell();
  }
  console_.refresh();
  return true;
}

void CommandPanelLogic::print_changed(bool print) {
  station_.state.print_settings.송장인쇄 = print ? 1 : 0;
}

int CommandPanelLogic::fill_unit2() {
  AppState& s = station_.state;
  // Unit 2's queue is not on the screen with one unit; F6 then leaves it alone.
  if (s.station_config.units() != 2) return 0;
  int filled = 0;
  station_.step("Command3", [&] {
    xbase::Table& y = station_.areas.at(kSchedule);
    y.go(s.picker_protocol.RECPOS);
    const long long code = y.eof() ? 0 : y.integer("CODE");
    if (code == 0) {
      status("예정 번호를 찾을수 없습니다. !!!");
      return;
    }
    // The free slot is judged under its lock by the fill itself: another station may take the
    // one that looked free a moment ago. The fill works on the selected queue.
    const int selected = plantlink::selected_unit(s.unit_state);
    plantlink::select_unit(s.unit_state, 2);
    const int got = plantlink::keld_ip_first_free(station_, s.picker_protocol.RECPOS,
                                                  plantlink::kFillSlots - 1);
    if (got == plantlink::kNoFreeSlot) {
      plantlink::select_unit(s.unit_state, selected);
      plantlink::queue_table(station_, 2).go(1);
      s.unit_state.ip_pos2 = 1;
      status("2 호기 더이상 입력이 안됨니다. 생산이 끝날때까지 기다리세요.");
      return;
    }
    // The clerk is now in unit 2's grid; a refused fill leaves the queue on its slot.
    s.unit_state.ip_pos2 = got > 0 ? got : int(plantlink::queue_table(station_, 2).recno());
    filled = got;
  });
  if (filled > 0) console_.focus_queue_slot_code(2, filled);
  return filled;
}

// A No changes nothing and returns false. After a Yes, unit 1's link is switched off before
// on_quit runs.
bool CommandPanelLogic::quit() {
  if (!ask_quit(station_)) return false;
  // An empty code tells the start loop to end rather than enter the maintenance step.
  station_.state.picker_protocol.LOOK_CODE.clear();
  link_changed(1, false);
  if (hooks_.on_quit) hooks_.on_quit();
  return true;
}

void CommandPanelLogic::delete_item(int item) {
  const std::optional<ComboSlot> at = combo_slot(item, station_.state.station_config);
  if (!at) return;
  select(*at);
  const QString question =
      unit_text(at->unit, "호기") + QString::number(at->slot) + " 번 생산 자료를 삭제합니까?";
  // With QtDialogs the stop icon makes No the default button, so Enter alone deletes nothing.
  if (!station_.dialogs().yes_no("생산입력 자료 삭제", question, Dialogs::Icon::Stop)) return;
  const ComboSlot named = *at;
  // The job may run many ticks after this function has returned, so it holds its own copy of the
  // slot.
  wait_.run([this, named] {
    UnitState& u = station_.state.unit_state;
    // A letter N handled meanwhile puts the slot back to 1; the clerk named this one.
    select(named);
    // The label is read before the removal and the refreshes, and written back after them with its
    // waiting text changed to the deleted one.
    const QString kept = hooks_.label27 ? hooks_.label27() : QString();
    station_.step(named.unit == 1 ? "up_data" : "up2_data", [&] {
      if (named.unit == 1) {
        plantlink::up_data(station_);
      } else {
        plantlink::up2_data(station_);
      }
    });
    // The batch count is cleared when slot 1 is removed; deleting slot 2 or 3 leaves it alone.
    if (named.slot == 1) (named.unit == 1 ? u.batch_count1 : u.BATCH_COUNT2) = 0;
    station_.step("data_send", [&] { console_.data_send(named.unit); });
    status(unit_text(named.unit, " 호기 삭제성공"));
    console_.refresh_queue(named.unit);
    console_.focus_after_delete(named.unit);
    if (named.unit == 1 && hooks_.label27) {
      station_.status().set_label27(QString(kept).replace("생산 대기 중", "예정 삭제"));
    }
    console_.refresh();
  });
}

void CommandPanelLogic::issue_item(int item) {
  const std::optional<ComboSlot> at = combo_slot(item, station_.state.station_config);
  if (!at) return;
  select(*at);
  bool printed = false;
  if (!station_.step("Combo1",
                     [&] { printed = plantlink::is_printed(station_, at->unit, at->slot); })) {
    return;
  }
  if (printed) {
    status(unit_text(at->unit, " 호기 이미 인쇄 하였슴"));
    hooks_.delay(2);
    return;
  }
  const QString question =
      unit_text(at->unit, "호기") + QString::number(at->slot) + " 번 생산 자료를 인쇄합니까?";
  if (!station_.dialogs().yes_no("생산입력 자료 인쇄", question, Dialogs::Icon::Stop)) return;
  const ComboSlot named = *at;
  wait_.run([this, named] {
    UnitState& u = station_.state.unit_state;
    select(named);
    issue_left_queue_ = false;
    // An issue that failed on its way counts as refused: the load stays where the clerk sees it.
    plantlink::IssueOutcome out = plantlink::IssueOutcome::NothingToPrint;
    const bool ran = station_.step(named.unit == 1 ? "song_prt" : "song2_prt",
                                   [&] { out = hooks_.issue(named.unit); });
    const bool issued = ran && out == plantlink::IssueOutcome::Issued;
    const bool on_line = (named.unit == 1 ? u.BP1_ON : u.BP2_ON) == 1;
    if (!issued) {
      // As the entry line does: the reason stays in the message line and the load in its slot,
      // so no load leaves the queue without its ticket. The issue itself names the other reasons.
      if (ran && out == plantlink::IssueOutcome::NothingToPrint) {
        status(unit_text(named.unit, " 호기 송장에 인쇄할량이 없습니다. 인쇄량을 확인하세요."));
      }
      if (on_line) station_.step("data_send", [&] { console_.data_send(named.unit); });
      console_.refresh_queue(named.unit);
      console_.focus_after_manual_issue(named.unit);
      console_.refresh();
      return;
    }
    status(unit_text(named.unit, " 호기 송장인쇄"));
    if (!on_line && !issue_left_queue_) {
      select(named);
      station_.step(named.unit == 1 ? "up_data" : "up2_data", [&] {
        if (named.unit == 1) {
          plantlink::up_data(station_);
        } else {
          plantlink::up2_data(station_);
        }
      });
    } else if (on_line) {
      station_.step("data_send", [&] { console_.data_send(named.unit); });
    }
    station_.step("tot_yejung", [&] {
      console_.tot_yejung();
      console_.refresh_trips();
    });
    console_.refresh_queue(named.unit);
    console_.focus_after_manual_issue(named.unit);
    console_.refresh();
  });
}

// ------------------------------------------------------------------ plant constants

const std::vector<PlantConstant>& console_constants() {
  static const std::vector<PlantConstant> list = {
      {"Text7", "배치수1", true, true, "1호기M3"},
      {"Text6", "배치수2", true, true, "2호기M3"},
      {"Text12", "출하자", false, true, "출하자 확인"},
      {"Text9", "air1", true, false, "공기량(%)", "공기량"},
      {"Text10", "air2", true, false, "±", "공기량 허용값"},
      {"Text11", "yum", false, false, "염화물"},
      {"Text13", "표특", false, false, "표특구분"},
      {"Text14", "모래", false, false, "모  래"},
      {"Text15", "비고1", false, false, "비    고 1"}};
  return list;
}

// Each row gives a stop, then the next and the previous one. Schedule and Queue1 have no row of
// their own, which is how a walk ends at them.
const std::vector<ChainLink>& focus_chain() {
  using S = ChainStop;
  const Rgb command{0, 255, 255}, combo{128, 255, 255};
  static const std::vector<ChainLink> chain = {
      {S::Command2, S::Command3, S::Command4, true, command},
      {S::Command3, S::MdaCbo, S::Command2, true, command},
      {S::MdaCbo, S::Schedule, S::Schedule, true, combo},
      {S::Check4, S::Combo1, S::MdaCbo, true, {0, 64, 64}},
      {S::Combo1, S::Check5, S::Check4, true, combo},
      {S::Check5, S::Command4, S::Combo1, true, {255, 128, 0}},
      {S::Command4, S::Queue1, S::Check5, false, {0, 0, 0}},
  };
  return chain;
}

// The pointer leads into a static list and stays valid; nullptr means the stop has no row.
const ChainLink* chain_link(ChainStop at) {
  for (const ChainLink& l : focus_chain()) {
    if (l.at == at) return &l;
  }
  return nullptr;
}

// Passes over Command3 when there is one unit: forward from Command2 reaches Command3 first and
// goes on to MdaCbo. With two units it stops at Command3. A start without a row returns itself.
ChainStop chain_target(ChainStop at, bool forward, bool two_units) {
  ChainStop to = at;
  // Each step leaves a stop; the chain has fewer stops than this.
  for (std::size_t step = 0; step <= focus_chain().size(); ++step) {
    const ChainLink* l = chain_link(to);
    if (l == nullptr) return to;  // a grid ends the chain
    to = forward ? l->next : l->previous;
    if (to != ChainStop::Command3 || two_units) return to;
  }
  return to;
}

// Reads from the first record, and an empty table gives an empty text. Numbers are shown with the
// decimals of the field's definition, and an overflowed one as asterisks.
QString read_constant(Station& station, const PlantConstant& c) {
  xbase::Table& h = station.areas.at(kHoching);
  h.go_top();
  if (h.eof()) return {};
  const std::string field = data::hoching_field(c.field);
  const int i = h.field_index(field);
  if (i < 0) throw keld::Error("HOCHING has no field " + field, "HOCHING");
  if (!c.number) return QString::fromStdString(xbase::utf8(h.trimmed(i)));
  const xbase::Decimal d = h.num(i);
  if (d.is_overflow()) return "***";
  return QString::fromStdString(d.to_string(h.fields()[std::size_t(i)].decimals));
}

bool write_constant(Station& station, const PlantConstant& c, const QString& typed,
                    const std::optional<QString>& shown) {
  if (shown && typed == *shown) return true;
  xbase::Table& h = station.areas.at(kHoching);
  const std::string field = data::hoching_field(c.field);
  const int i = h.field_index(field);
  if (i < 0) throw keld::Error("HOCHING has no field " + field, "HOCHING");
  const xbase::FieldDef& def = h.fields()[std::size_t(i)];
  xbase::Value value{std::string()};
  if (c.number) {
    const std::string text = typed.trimmed().toStdString();
    const std::optional<xbase::Decimal> d = text.empty()
                                                ? std::optional<xbase::Decimal>(xbase::Decimal())
                                                : xbase::Decimal::parse(text);
    if (!d || *d < xbase::Decimal()) {
      station.status().set_text8(QString::fromUtf8(c.what) +
                                 "은 0 이상의 숫자로 입력 하세요: " + typed);
      return false;
    }
    if (d->to_field(def.length, def.decimals).find('*') != std::string::npos) {
      station.status().set_text8(QString::fromUtf8(c.what) + "이 너무 큽니다: " + typed);
      return false;
    }
    value = *d;
  } else {
    value = station.stored_text(typed);
  }
  h.go_top();
  if (h.eof()) {
    // A plant whose constants were never set: one row, whichever station comes first.
    xbase::Lock header = h.lock_header();
    h.go_top();
    if (h.eof()) h.append_blank();
  }
  h.replace(field, value);
  return true;
}

}  // namespace keld::console
