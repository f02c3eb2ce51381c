#include "plantlink/entry_line.h"

#include <vector>

#include "core/areas.h"
#include "core/console_interface.h"
#include "core/station.h"
#include "data/layouts.h"
#include "plantlink/queues.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::plantlink {

namespace {

constexpr int kLineSlots = 3;         // the line's load goes into slots 1 to 3 only
constexpr int kMortarSiteBytes = 10;  // the site name is cut here on a mortar row
constexpr std::size_t kKeptTruckLength = 4;

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// The size test comes first because the unsigned subtraction would wrap when the tail is longer
// than the text.
bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void text8(Station& station, const char* utf8) { station.status().set_text8(q(utf8)); }

void refused_full(Station& station) {
  station.state.unit_state.ip_pos = 1;
  text8(station, "1 호기 더이상 입력이 안됨니다. 생산이 끝날때까지 기다리세요.");
  if (ConsoleInterface* c = station.console()) c->refresh();
}

// Issues the ticket of ip_pos; only an issued ticket takes its load out of the queue.
CommitOutcome print_now(Station& station, const EntryLineHooks& hooks) {
  // The recount comes once, after the load has left the queue, so the pick-up copies hold the
  // queue as it is now.
  IssueOptions opt;
  opt.recount = false;
  opt.shift_out = true;  // within the issue, so a crash never leaves the issued load queued
  // Slot 0 stands for the unit's current slot, so ip_pos must already name the load to be printed.
  const IssueOutcome issued = hooks.issue ? hooks.issue() : issue_ticket(station, 1, 0, opt);
  // Every outcome but Issued returns here, before any move or recount, so the load stays in its
  // slot.
  if (issued != IssueOutcome::Issued) return CommitOutcome::IssueRefused;
  if (hooks.issue) up_data(station);  // an issue standing in for ours leaves the move to us
  if (hooks.tot_yejung) {
    hooks.tot_yejung();
  } else if (ConsoleInterface* c = station.console()) {
    c->tot_yejung();
    c->refresh_trips();
  }
  text8(station, "1 호기 송장인쇄");
  return CommitOutcome::Printed;
}

}  // namespace

// Leaves the schedule area on RECPOS. When that is past the last row, the code becomes 0, which
// makes filled() false and turns a later commit into a no-op.
void fill_entry_line(Station& station, EntryLineBoxes& line) {
  xbase::Table& y = station.areas.at(area::kSchedule);
  y.go(station.state.picker_protocol.RECPOS);
  line.text29 = xbase::cp949("입력");
  if (y.eof()) {
    line.code = 0;
    line.saho = line.hyun = line.bcode = line.bhap = "";
    return;
  }
  line.code = y.integer("CODE");
  line.saho = y.text("SAHO");
  line.hyun = y.text("HYUN");
  line.bcode = y.text("BCODE");
  line.bhap = y.text("BHAP");
}

// Assigning a fresh struct brings back the defaults, including 6 m3 in both volumes, so a field
// added to the boxes is reset here without further work.
void clear_entry_line(EntryLineBoxes& line) {
  const std::string keep = line.text29;
  line = EntryLineBoxes{};
  line.text29 = keep;
}

// Scans the whole truck table, because a match on trailing characters cannot use the order to
// seek. If 0012 and 0112 exist, "12" matches both and opens the picker on whichever comes first in
// T_CODE order, while "0012" finds one truck. Without a match, "9999" is kept as typed but "99"
// opens the picker on the first truck.
TruckLookup lookup_truck(Station& station, std::string_view typed_text) {
  const std::string typed = xbase::trim(typed_text);
  xbase::Table& cars = station.areas.at(area::kTruck);
  const std::uint32_t back = cars.recno();
  const std::string order = cars.order();
  cars.add_field_order("T_CODE", "CNO");
  cars.set_order("T_CODE");
  TruckLookup r;
  std::vector<std::uint32_t> matches;
  // 0 means no row seen yet; it remains the start row when the table is empty.
  std::uint32_t first = 0;
  for (cars.go_top(); !cars.eof(); cars.skip()) {
    if (first == 0) first = cars.recno();
    if (!typed.empty() && ends_with(cars.trimmed("CNO"), typed)) {
      matches.push_back(cars.recno());
      // Only the first match's texts are copied; with more matches the result is replaced by a
      // Picker one below.
      if (matches.size() == 1) {
        r.cno = cars.text("CNO");
        r.name = cars.text("NAME");
      }
    }
  }
  // The truck area is shared, so the caller's order and then its row are put back before
  // returning.
  cars.set_order(order);
  cars.go(back);
  if (matches.size() == 1) {
    r.kind = TruckLookup::Kind::Found;
    r.start_row = matches.front();
  } else if (matches.empty() && typed.size() == kKeptTruckLength) {
    r = TruckLookup{TruckLookup::Kind::Keep, 0, typed, ""};
  } else {
    r = TruckLookup{TruckLookup::Kind::Picker, matches.empty() ? first : matches.front(), "", ""};
  }
  return r;
}

namespace {

// A load sent with nothing to print is weighed and leaves without a ticket: the clerk hears it
// before anything is written (and before the order is held, since the question may stand a
// while), and may go back to the volume to print. A return quantity on the slot is printed too.
bool back_to_printed(Station& station, const EntryLineBoxes& line) {
  const UnitState& u = station.state.unit_state;
  if (!(u.BP1_ON == 1 && line.code != 0 && !xbase::trim(line.cno).empty() &&
        !line.lube.is_zero() && line.s_lube.is_zero())) {
    return false;
  }
  xbase::Decimal on_slot;
  for (int s = 1; s <= kLineSlots; ++s) {
    const Slot at = read_slot(station, 1, s);
    if (at.free()) {
      on_slot = at.mollube;
      break;
    }
  }
  return on_slot.is_zero() &&
         station.dialogs().yes_no(q("아니오 예"),
                                  q("1 호기 인쇄량이 0 입니다. 이대로 보내면 송장 없이 출하됩니다.\r"
                                    "인쇄량을 입력 하시겠습니까?"),
                                  Dialogs::Icon::Question);
}

// The line's load in `slot`, read and written under the slot's lock: a load another station put
// there meanwhile stays, and false says so.
bool write_load(Station& station, const EntryLineBoxes& line, int slot) {
  UnitState& u = station.state.unit_state;
  xbase::Table& queue = queue_table(station, 1);
  const std::string printed = data::ch_ip_printed_field(1);
  queue.go(std::uint32_t(slot));
  xbase::Lock lock = queue.lock_record(std::uint32_t(slot));
  queue.refresh();
  const Slot was = read_slot(station, 1, slot);
  if (!was.free() || (was.has_mortar() && !read_slot(station, 1, slot + 1).free())) {
    lock.release();
    return false;
  }
  queue.go(std::uint32_t(slot));
  // A free slot's load has no ticket yet, whatever a mortar row left in it before.
  queue.replace({{"CODE", line.code},
                 {"SAHO", line.saho},
                 {"HYUN", line.hyun},
                 {"BCODE", line.bcode},
                 {"TYPE", line.bhap},
                 {"CHK", 0},
                 {"LUBE", line.lube},
                 {"S_LUBE", line.s_lube},
                 {"CNO", line.cno},
                 {"NAME", line.name},
                 {"TIME", line.time},
                 {"BNO", "1"},
                 {printed, false}});
  printed_flags(u, 1)[slot - 1] = false;
  if (was.has_mortar()) {
    const std::string site = xbase::left(line.hyun, kMortarSiteBytes) + xbase::cp949("(몰탈추가)");
    write_slot(station, 1, slot + 1,
               {{"CODE", line.code},
                {"SAHO", line.saho},
                {"HYUN", site},
                {"BCODE", was.m_bcode},
                {"TYPE", was.m_bhap},
                {"CHK", 0},
                {printed, true}});
  }
  return true;
}

// On line, a load with a truck and a volume goes to the panel and one with only a volume to
// print is printed; off line, the clerk is asked whether to print.
CommitOutcome send_or_print(Station& station, int slot, const EntryLineHooks& hooks) {
  UnitState& u = station.state.unit_state;
  const Slot s = read_slot(station, 1, slot);
  const bool truck = !xbase::trim(s.cno).empty() && s.code != 0;
  if (u.BP1_ON == 1) {
    if (truck && !s.lube.is_zero()) {
      if (hooks.data_send) {
        hooks.data_send(1);
      } else if (ConsoleInterface* c = station.console()) {
        c->data_send(1);
      }
      if (u.batch_count1 == 0) station.status().set_label27(q("  1호기 생산 대기중!! "));
      text8(station, "1 호기 전송완료");
      return CommitOutcome::Sent;
    }
    if (truck && !s.s_lube.is_zero()) return print_now(station, hooks);
    return CommitOutcome::Queued;
  }
  if (!station.dialogs().yes_no(q("아니오 예"), q("송장을 인쇄 합니까?"),
                                Dialogs::Icon::Question)) {
    text8(station, "1 호기 송장인쇄안함!");
    return CommitOutcome::NotPrinted;
  }
  return print_now(station, hooks);
}

}  // namespace

CommitResult commit_entry_line(Station& station, const EntryLineBoxes& line,
                               const EntryLineHooks& hooks) {
  CommitResult r;
  if (!line.filled()) return r;
  UnitState& u = station.state.unit_state;
  select_unit(u, 1);
  xbase::Table& queue = queue_table(station, 1);

  if (back_to_printed(station, line)) {
    r.outcome = CommitOutcome::BackToPrinted;
    return r;
  }

  // The line was filled a while ago: its order is held, as it stands now, until the load is in
  // its slot, so a delete on the office console either sees the load or is seen here.
  xbase::Lock row_lock;
  if (lock_live_schedule_row(station, line.code, row_lock) == 0) {
    text8(station, "예정 번호를 찾을수 없습니다. !!!");
    r.outcome = CommitOutcome::NoScheduleRow;
    return r;
  }

  int slot = 0;
  for (int s = 1; s <= kFillSlots && slot == 0; ++s) {
    if (read_slot(station, 1, s).free()) slot = s;
  }
  if (slot == 0 || slot > kLineSlots || !write_load(station, line, slot)) {
    refused_full(station);
    r.outcome = CommitOutcome::Full;
    return r;
  }
  u.ip_pos = slot;
  queue.go(std::uint32_t(slot));
  r.slot = slot;
  r.outcome = send_or_print(station, slot, hooks);
  return r;
}

}  // namespace keld::plantlink
