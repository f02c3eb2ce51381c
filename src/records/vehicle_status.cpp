#include "records/vehicle_status.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/areas.h"
#include "core/console_interface.h"
#include "core/error.h"
#include "core/station.h"
#include "core/tell_once.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::records {

const char* const kPickTarget = "새로운 예정 번호를 선택해야합니다.";
const char* const kBadRange = "입력을 다시해주십시요.";
const char* const kEditorBusy = "송장 수정 중입니다. 수정 화면을 먼저 닫으십시오.";

namespace {

constexpr const char* kMarker = "CARDISP.$$$";

std::filesystem::path marker_path(const Station& station) {
  return station.working_folder() / kMarker;
}

// A volume that cannot be read counts as 0 and is noted in `lost`, to be named by the caller.
VehicleTicket ticket_of(const xbase::Table& r, Unreadables* lost = nullptr) {
  VehicleTicket t;
  t.recno = r.recno();
  t.cono = r.integer("CONO");
  t.nuge1 = r.integer("NUGE1");
  t.chek = r.integer("CHEK");
  t.cno = r.text("CNO");
  t.name = r.text("NAME");
  t.time = r.text("TIME");
  t.saho = r.text("SAHO");
  t.hyun = r.text("HYUN");
  t.bhap = r.text("BHAP");
  t.chek_cont = r.text("CHEK_CONT");
  t.bno = r.text("BNO");
  t.lube = counted_number(r, r.field_index("LUBE"), lost);
  t.nuge2 = counted_number(r, r.field_index("NUGE2"), lost);
  return t;
}

// Time order; equal times keep record order.
void sort_by_time(std::vector<VehicleTicket>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const VehicleTicket& a, const VehicleTicket& b) { return a.time < b.time; });
}

// True if whole begins with part, both trimmed. A blank part fits everything: "25" fits "25AE",
// but "25AEX" does not.
bool leading(const std::string& part, const std::string& whole) {
  return xbase::trim(whole).starts_with(xbase::trim(part));
}

}  // namespace

void write_cardisp_marker(Station& station) {
  const auto p = marker_path(station);
  // An older marker is emptied and rewritten. If the file cannot be opened the stream is already
  // in a failed state, and the test below throws.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << "Ye_R";
  if (!out) throw Error("cannot write " + p.string());
}

// The error code is dropped on purpose of the call's form: a marker that is already gone, or
// cannot be removed, raises nothing.
void remove_cardisp_marker(Station& station) {
  std::error_code ec;
  std::filesystem::remove(marker_path(station), ec);
}

// An error while looking counts as no marker, since the overload with an error code returns false
// and does not throw.
bool cardisp_marker_exists(const Station& station) {
  std::error_code ec;
  return std::filesystem::exists(marker_path(station), ec);
}

CarDisp::CarDisp(Station& station, TicketActionHooks hooks)
    : station_(station), hooks_(std::move(hooks)) {
  hooks_.recount = false;  // the window recounts once per action itself
}

bool CarDisp::full_actions(const std::string& ch_vema) { return ch_vema == "KELD"; }

// The caller must have put the schedule area on the wanted row. With no current row the header is
// left cleared.
void CarDisp::build_full() {
  xbase::Table& y = station_.areas.at(area::kSchedule);
  header_ = {};
  if (!y.eof() && !y.bof()) {
    header_.code = y.integer("CODE");
    header_.scode = y.text("SCODE");
    header_.saho = y.text("SAHO");
    header_.s_tel = y.text("S_TEL");
    header_.s_ger = y.text("S_GER");
    header_.hcode = y.text("HCODE");
    header_.hyun = y.text("HYUN");
    header_.h_tel = y.text("H_TEL");
    header_.s_hyun = y.text("S_HYUN");
    header_.bcode = y.text("BCODE");
    header_.bhap = y.text("BHAP");
    header_.honhwa = y.text("HONHWA");
    header_.gol = y.text("GOL");
    header_.simen = y.text("SIMEN");
  }
  build_list();
}

void CarDisp::build_list() {
  xbase::Table& day = station_.areas.at(area::kTicket);
  const std::uint32_t saved = day.recno();
  rows_.clear();
  total_ = xbase::Decimal();
  xbase::DeletedGuard hidden(station_.session, false);
  Unreadables lost;
  day.scan([&](const xbase::Table& r) {
    if (r.integer("CODE") != header_.code || header_.code == 0) return;
    const long long chek = r.integer("CHEK");
    if (chek == chek::kDeleted) return;
    rows_.push_back(ticket_of(r, &lost));
    if (summed(int(chek))) total_ += rows_.back().lube;
  });
  day.go(saved);
  name_unreadables(station_, lost, QString::fromUtf8("0 으로 셉니다"));
  sort_by_time(rows_);
  station_.state.report_totals.LUBE_TOTAL = total_;
}

std::vector<QString> CarDisp::combo_items() {
  xbase::Table& y = station_.areas.at(area::kSchedule);
  const std::uint32_t saved = y.recno();
  std::vector<QString> out;
  xbase::DeletedGuard hidden(station_.session, false);
  y.scan([&](const xbase::Table& r) {
    // The code must stay in the first two characters, because move_all reads it back from there:
    // code 7 gives an item that begins with " 7 ".
    out.push_back(QString::fromStdString(xbase::utf8(
        xbase::padl(std::to_string(r.integer("CODE")), 2) + " " + xbase::left(r.text("SAHO"), 20) +
        " " + xbase::left(r.text("HYUN"), 20) + " " + xbase::left(r.text("BHAP"), 12))));
  });
  y.go(saved);
  return out;
}

bool CarDisp::refused_while_editing() {
  if (!editor_open_) return false;
  station_.dialogs().ok("차량관리", QString::fromUtf8(kEditorBusy), Dialogs::Icon::Exclamation);
  return true;
}

bool CarDisp::ask(const char* question, const char* title) {
  return station_.dialogs().yes_no(QString::fromUtf8(title), QString::fromUtf8(question),
                                   Dialogs::Icon::Question);
}

// The ticket of list position `pos`, found by its CONO from the top of area 4.
std::uint32_t CarDisp::so_pos_of(int pos) {
  // List positions begin at 1; 0 or anything past the end gives 0, which the callers take as
  // nothing to do.
  if (pos < 1 || pos > count()) return 0;
  const long long cono = rows_[pos - 1].cono;
  xbase::Table& day = station_.areas.at(area::kTicket);
  const std::uint32_t saved = day.recno();
  std::uint32_t found = 0;
  day.scan([&](const xbase::Table& r) {
    // Searches by CONO, as the list is a copy and holds no claim on the record. The scan runs to
    // the end, but the first match is kept.
    if (found == 0 && r.integer("CONO") == cono) found = r.recno();
  });
  day.go(saved);
  if (found) station_.state.picker_protocol.SO_POS = found;
  return found;
}

void CarDisp::recount() {
  if (ConsoleInterface* c = station_.console()) c->tot_yejung();
}

// The record is looked up after the question, so it is the one present when the user has answered.
// The window is rebuilt whatever the outcome, but the recount runs just for a completed removal.
ActionResult CarDisp::remove(int pos) {
  if (refused_while_editing()) return ActionResult::Refused;
  if (!ask("삭제 하시겠습니까?")) return ActionResult::Declined;
  const std::uint32_t so = so_pos_of(pos);
  if (!so) return ActionResult::Unchanged;
  TicketActions a(station_, hooks_);
  const ActionResult r = a.remove(so, false);
  if (r == ActionResult::Done) recount();
  build_full();
  return r;
}

ActionResult CarDisp::start_correction(int pos) {
  if (refused_while_editing()) return ActionResult::Refused;
  const std::uint32_t so = so_pos_of(pos);
  if (!so) return ActionResult::Unchanged;
  TicketActions a(station_, hooks_);
  // The editor writes the correction back through the working copy, so it must mirror the day.
  a.refill_copy();
  const ActionResult r = a.start_correction(so, true);
  // Once the correction has begun, editor_open_ makes the other actions refuse, so the list and
  // the ticket cannot be changed under the editor. A failed start leaves the flag as it was.
  if (r == ActionResult::Done) {
    a.extract_design(so);
    editor_open_ = true;
  }
  return r;
}

// Gets the ticket ready for a return without carrying it out. The copy is refilled first, because
// the day's record number is then used to position it; the result is true only for a ticket that
// check_live accepts.
bool CarDisp::prepare_return(int pos) {
  if (refused_while_editing()) return false;
  if (!ask("회차 하시겠습니까?")) return false;
  const std::uint32_t so = so_pos_of(pos);
  if (!so) return false;
  TicketActions a(station_, hooks_);
  a.refill_copy();
  station_.areas.at(area::kTicketCopy).go(so);
  return a.check_live(so) == ActionResult::Done;
}

ActionResult CarDisp::toggle_tangsu(int pos) {
  if (refused_while_editing()) return ActionResult::Refused;
  if (!ask("탕수 수정 하시겠습니까?")) return ActionResult::Declined;
  const std::uint32_t so = so_pos_of(pos);
  if (!so) return ActionResult::Unchanged;
  TicketActions a(station_, hooks_);
  const ActionResult r = a.toggle_tangsu(so, false);
  if (r == ActionResult::Done) recount();
  // The list alone is rebuilt, as the header of the same schedule row still applies.
  build_list();
  return r;
}

ActionResult CarDisp::renumber() {
  if (refused_while_editing()) return ActionResult::Refused;
  if (!ask("누계 및 차대수 전체를 수정 하시겠습니까?", "예 아니오")) return ActionResult::Declined;
  xbase::Table& day = station_.areas.at(area::kTicket);
  const std::uint32_t saved = day.recno();
  const std::string mix = xbase::trim(header_.bhap) + xbase::trim(xbase::left(header_.honhwa, 9));
  auto of_order = [&](const xbase::Table& r) {
    return r.integer("CODE") == header_.code && summed(int(r.integer("CHEK"))) &&
           leading(r.text("SCODE"), header_.scode) && leading(r.text("SAHO"), header_.saho) &&
           leading(r.text("HCODE"), header_.hcode) && leading(r.text("HYUN"), header_.hyun) &&
           leading(r.text("BCODE"), header_.bcode) && leading(r.text("BHAP"), mix);
  };
  std::vector<VehicleTicket> listed;
  {
    xbase::DeletedGuard hidden(station_.session, false);
    day.scan([&](const xbase::Table& r) {
      if (of_order(r)) listed.push_back(ticket_of(r));
    });
  }
  // Each listed ticket locked and judged again as it stands under its lock: one whose number or
  // state another station changed meanwhile is no longer the one listed and is left as it is. The
  // numbers are then written as one change, all or nothing across a kill.
  std::vector<xbase::Lock> locks;
  std::vector<VehicleTicket> tickets;
  for (const VehicleTicket& t : listed) {
    locks.push_back(lock_settled(station_, day, t.recno));
    xbase::DeletedGuard all(station_.session, true);
    day.go(t.recno);
    if (day.eof() || day.deleted() || day.integer("CONO") != t.cono || !of_order(day)) continue;
    Unreadables lost;
    tickets.push_back(ticket_of(day, &lost));
    name_unreadables(station_, lost, QString::fromUtf8("0 으로 셉니다"));
  }
  sort_by_time(tickets);
  BookingChange c;
  long long n = 0;
  xbase::Decimal sum;
  for (const VehicleTicket& t : tickets) {
    ++n;
    sum += t.lube;
    c.ticket(day.path(), t.recno, t.cono,
             {{"NUGE1", std::to_string(n)}, {"NUGE2", sum.to_string(2)}});
  }
  station_.step("NUGE1", [&] { c.commit(station_, hooks_.after_write); });
  locks.clear();
  day.go(saved);
  recount();
  build_list();
  return ActionResult::Done;
}

ActionResult CarDisp::move_all(const QString& combo_text) {
  if (refused_while_editing()) return ActionResult::Refused;
  const std::string head = xbase::left(xbase::cp949(combo_text.toStdString()), 2);
  const xbase::Decimal v = xbase::val(head);
  const long long target = v.is_overflow() ? 0 : v.to_int();
  if (target == 0) {
    station_.dialogs().ok("주의하세요.!!", QString::fromUtf8(kPickTarget),
                          Dialogs::Icon::Exclamation);
    return ActionResult::Refused;
  }
  TicketActions a(station_, hooks_);
  const std::uint32_t target_row = a.schedule_row_of(target);
  const std::uint32_t source_row = a.schedule_row_of(header_.code);
  if (target_row == 0 || target == header_.code) return ActionResult::Unchanged;
  if (!ask("예정전체를 수정 하시겠습니까?")) return ActionResult::Declined;

  xbase::Table& y = station_.areas.at(area::kSchedule);
  xbase::Table& day = station_.areas.at(area::kTicket);
  const std::string mix = xbase::trim(header_.bhap) + xbase::trim(xbase::left(header_.honhwa, 9));
  auto of_window = [&](const xbase::Table& r) {
    return r.integer("CODE") == header_.code && r.text("SCODE") == header_.scode &&
           r.text("SAHO") == header_.saho && r.text("HCODE") == header_.hcode &&
           r.text("HYUN") == header_.hyun && r.text("BCODE") == header_.bcode &&
           leading(r.text("BHAP"), mix);
  };
  // The window's tickets, each then locked (tickets before rows, as every action takes them) and
  // judged as it stands under its lock.
  std::vector<std::uint32_t> found;
  {
    xbase::DeletedGuard all(station_.session, true);
    day.scan([&](const xbase::Table& r) {
      if (of_window(r)) found.push_back(r.recno());
    });
  }
  std::vector<xbase::Lock> locks;
  for (std::uint32_t n : found) locks.push_back(lock_settled(station_, day, n));
  locks.push_back(lock_settled(station_, y, target_row));
  if (source_row) locks.push_back(lock_settled(station_, y, source_row));
  y.go(target_row);
  FieldTexts take;
  for (const char* f :
       {"SCODE", "SAHO", "HCODE", "HYUN", "BCODE", "BHAP", "S_GER", "S_HYUN", "S_TEL", "H_TEL"}) {
    take.emplace_back(f, y.text(f));
  }
  take.emplace_back("CODE", std::to_string(target));

  BookingChange c;
  xbase::Decimal moved_m3;
  long long moved_count = 0;
  {
    xbase::DeletedGuard all(station_.session, true);
    for (std::uint32_t n : found) {
      day.go(n);
      if (day.eof() || !of_window(day)) continue;
      // A ticket deleted in the table moves but was never on the row's books.
      if (booked(int(day.integer("CHEK")), day.text("CHEK_CONT")) && !day.deleted()) {
        xbase::Decimal lube = day.num("LUBE");
        if (!lube.is_overflow()) moved_m3 += lube;
        ++moved_count;
      }
      c.ticket(day.path(), n, day.integer("CONO"), take);
    }
  }
  if (source_row)
    c.book(y.path(), source_row, header_.code, xbase::Decimal() - moved_m3, -moved_count);
  c.book(y.path(), target_row, target, moved_m3, moved_count);
  c.commit(station_, hooks_.after_write);
  locks.clear();

  station_.state.picker_protocol.RECPOS = target_row;
  y.go(target_row);
  recount();
  y.go(target_row);
  build_full();
  return ActionResult::Done;
}

ActionResult CarDisp::reprint(int from, int to) {
  if (refused_while_editing()) return ActionResult::Refused;
  if (from > to) {
    station_.dialogs().ok("확인", QString::fromUtf8(kBadRange), Dialogs::Icon::Stop);
    return ActionResult::Refused;
  }
  const std::string q = xbase::padl(std::to_string(from), 3) + " 번 부터" +
                        xbase::padl(std::to_string(to), 3) + " 번 까지\n재발행 하시겠습니까?";
  if (!ask(q.c_str())) return ActionResult::Declined;
  TicketActions a(station_, hooks_);
  bool any = false;
  for (int pos = std::max(from, 1); pos <= std::min(to, count()); ++pos) {
    // A returned load is off its row and not re-printed.
    if (!booked(int(rows_[pos - 1].chek), rows_[pos - 1].chek_cont)) continue;
    const std::uint32_t so = so_pos_of(pos);
    if (!so) continue;
    if (a.reissue(so, false, true) == ActionResult::Done) any = true;
    build_list();
  }
  if (any) recount();
  return any ? ActionResult::Done : ActionResult::Unchanged;
}

TruckDay build_truck_day(Station& station, const std::string& cno, const std::string& name) {
  TruckDay out;
  xbase::Table& day = station.areas.at(area::kTicket);
  const std::uint32_t saved = day.recno();
  const std::string want = xbase::trim(cno);
  {
    xbase::DeletedGuard hidden(station.session, false);
    Unreadables lost;
    day.scan([&](const xbase::Table& r) {
      if (xbase::trim(r.text("CNO")) != want) return;
      out.rows.push_back(ticket_of(r, &lost));
      if (summed(int(r.integer("CHEK")))) out.total += out.rows.back().lube;
    });
    name_unreadables(station, lost, QString::fromUtf8("0 으로 셉니다"));
  }
  day.go(saved);
  sort_by_time(out.rows);
  station.state.report_totals.LUBE_TOTAL = out.total;
  if (out.rows.empty() || out.rows.front().lube <= xbase::Decimal()) return out;
  out.set_up = true;
  int trips = 0;
  const std::string del = xbase::cp949("삭제"), ret = xbase::cp949("회차");
  for (const VehicleTicket& t : out.rows) {
    const std::string c = xbase::ltrim(t.chek_cont);
    if (t.lube > xbase::Decimal() && !c.starts_with(del) && !c.starts_with(ret)) ++trips;
  }
  out.trips = QString::fromUtf8("총 %1 회").arg(trips);
  out.truck =
      QString::fromStdString(xbase::utf8(want) + "호(" + xbase::utf8(xbase::trim(name)) + ")");
  return out;
}

}  // namespace keld::records
