#pragma once
// The two vehicle windows' logic. car_disp: one schedule row's tickets in time order with their
// totals and the row's corrections; car_disp1: one truck's tickets of the day, read only. Both
// read the day's tickets open in area 4, so another station's tickets show on the next build.
// Every change of a ticket goes through TicketActions, which keeps the booking rule.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "records/ticket_actions.h"
#include "xbase/decimal.h"

namespace keld {
class Station;
}

namespace keld::records {

// The marker CARDISP.$$$ ("Ye_R") in the working folder while the schedule-row window is open.
void write_cardisp_marker(Station& station);
void remove_cardisp_marker(Station& station);
bool cardisp_marker_exists(const Station& station);

struct VehicleTicket {
  std::uint32_t recno = 0;
  long long cono = 0, nuge1 = 0, chek = 0;
  std::string cno, name, time, saho, hyun, bhap, chek_cont, bno;  // CP949, as stored
  xbase::Decimal lube, nuge2;
};

// The schedule row the window shows (CP949 texts as stored).
struct VehicleHeader {
  long long code = 0;
  std::string scode, saho, s_tel, s_ger, hcode, hyun, h_tel, s_hyun, bcode, bhap, honhwa, gol,
      simen;
};

// Messages (UTF-8).
extern const char* const kPickTarget;  // "새로운 예정 번호를 선택해야합니다."
extern const char* const kBadRange;    // "입력을 다시해주십시요."
extern const char* const kEditorBusy;  // the editor still holds a correction of this window

class CarDisp {
 public:
  explicit CarDisp(Station& station, TicketActionHooks hooks = {});

  // The full rebuild: header from the schedule's current row (area 10), then the list.
  void build_full();
  // The list rebuild for the window's schedule number.
  void build_list();

  const VehicleHeader& header() const { return header_; }
  const std::vector<VehicleTicket>& rows() const { return rows_; }
  // "총:" (rows listed) and "총합계:" (booked m3 of the schedule number, kept in LUBE_TOTAL).
  int count() const { return int(rows_.size()); }
  xbase::Decimal total() const { return total_; }
  // Every schedule row as the combo lists it (UTF-8), physical order.
  std::vector<QString> combo_items();
  // Whether a station in this mode offers delete, correction, return, renumbering and move.
  static bool full_actions(const std::string& ch_vema);

  // The actions on list position `pos` (1-based). Each asks its question first.
  ActionResult remove(int pos);
  // Marks the ticket 3 "수정" and fills the buffer; Done means the editor opens next.
  ActionResult start_correction(int pos);
  // Refills IM_SONG and puts it on the ticket; true means the return-load dialog opens next.
  bool prepare_return(int pos);
  ActionResult toggle_tangsu(int pos);
  ActionResult renumber();
  ActionResult move_all(const QString& combo_text);
  // Re-prints list positions from..to (the range stops at the last listed row; 5s are skipped).
  ActionResult reprint(int from, int to);

  // The editor opened from this window holds its correction until it is closed.
  void set_editor_open(bool open) { editor_open_ = open; }
  bool editor_open() const { return editor_open_; }

 private:
  bool refused_while_editing();
  bool ask(const char* question, const char* title = "아니오 예");
  std::uint32_t so_pos_of(int pos);
  void recount();

  Station& station_;
  TicketActionHooks hooks_;
  VehicleHeader header_;
  std::vector<VehicleTicket> rows_;
  xbase::Decimal total_;
  bool editor_open_ = false;
};

// The truck window: one truck's tickets of the day (deleted ones included) in time order.
struct TruckDay {
  std::vector<VehicleTicket> rows;
  bool set_up = false;   // false when empty or the first ticket has no volume
  QString trips;         // "총 3 회"
  QString truck;         // "0012호(김기사)"
  xbase::Decimal total;  // booked m3
};
TruckDay build_truck_day(Station& station, const std::string& cno, const std::string& name);

}  // namespace keld::records
