#pragma once
// The past-day viewer's data: a past day's schedule, its tickets three ways per schedule row, the
// m3 and ticket counts per unit, and the month working set behind the per-truck statistics.
//
// The viewer only reads day files. Everything it shows lives in its own rows in memory (nothing
// else reads them), so edits in its grids, its view choices and its orders never reach a file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/paths.h"
#include "core/tell_once.h"
#include "reports/truck_stats.h"
#include "xbase/date.h"
#include "xbase/decimal.h"
#include "xbase/table.h"

namespace keld {
class Dialogs;
}

namespace keld::reports {

// One row of the day's schedule as the viewer holds it (texts CP949, right-trimmed).
struct ScheduleRow {
  xbase::Decimal code, ye, ch, jan, nuge;
  int prt = 0;  // the view choice; fresh from the day file, the ticket-layout digit (0 or 1)
  std::string scode, saho, hyun, gol, simen, bcode, bhap, f_time, spc_time, remk;
};

// What a schedule row's PRT asks for.
enum class TicketView { Full, TruckList, None };
TicketView view_of_choice(int prt);
// The view combo's items; item i (0-based) stores the choice i + 1.
const std::vector<std::string>& view_choice_items();  // UTF-8

// A cell of a row by field name: the text shown under `mask` (CP949), and an edit typed into it.
// Unknown fields show "" and ignore edits.
std::string cell_text(const ScheduleRow& row, std::string_view field, std::string_view mask);
std::string cell_text(const SetRow& row, std::string_view field, std::string_view mask);
bool cell_is_number(std::string_view field);
void edit_cell(ScheduleRow& row, std::string_view field, std::string_view typed_cp949);
void edit_cell(SetRow& row, std::string_view field, std::string_view typed_cp949);

// Readers of the day files. Rows hidden by the station's deleted switch are skipped; a missing
// file gives no rows. Fields the file lacks stay empty.
// A number that cannot be read counts as 0 and is noted in `lost` (when given).
std::vector<ScheduleRow> read_schedule(xbase::Session& session, const std::string& path,
                                       Unreadables* lost = nullptr);
std::vector<SetRow> read_tickets(xbase::Session& session, const std::string& path,
                                 Unreadables* lost = nullptr);
std::vector<SetRow> read_water(xbase::Session& session, const std::string& path,
                               Unreadables* lost = nullptr);

// The chosen day's ticket file, read once and kept while its size and time stay the same (the
// schedule rows, the view choices and the one-truck list all filter the same file).
class TicketFileCache {
 public:
  explicit TicketFileCache(xbase::Session& session) : session_(session) {}
  // The rows of the ticket file at `path`; empty when there is no file.
  const std::vector<SetRow>& tickets(const std::string& path);
  std::size_t reads() const { return reads_; }  // files actually read
  const Unreadables& lost() const { return lost_; }  // what the last read counted as 0

 private:
  xbase::Session& session_;
  std::string path_;
  std::uintmax_t size_ = 0;
  std::filesystem::file_time_type time_;
  std::vector<SetRow> rows_;
  Unreadables lost_;
  std::size_t reads_ = 0;
};

struct UnitTotals {
  xbase::Decimal m3_1, m3_2;
  long long tickets_1 = 0, tickets_2 = 0;
  xbase::Decimal m3() const { return m3_1 + m3_2; }
  long long tickets() const { return tickets_1 + tickets_2; }
};
// Over the tickets of a set (water-truck rows never count): BNO odd is unit 1, anything else unit
// 2 (so 3 counts for unit 1, 4 and a blank for unit 2); m3 without CHEK 1 and 5, tickets without 1.
UnitTotals unit_totals(const std::vector<SetRow>& rows);

struct DayTotals {
  xbase::Decimal planned, shipped, remaining, trucks;
};
DayTotals day_totals(const std::vector<ScheduleRow>& rows);

// Runs one read of a day file; a failure is reported there (the station's error dialog), and
// false means the file was left out. The default lets failures through.
using StepFn = std::function<bool(std::string_view where, const std::function<void()>& fn)>;

// The viewer's state and steps, without a window. The form draws what this holds.
class PastDay {
 public:
  PastDay(const Paths& paths, xbase::Session& session, Dialogs& dialogs, xbase::Date today,
          StepFn step = {});

  enum class DateResult { Loaded, Refused };
  // The date box was left on `d`: today is refused ("금일작업은 안됩니다") and nothing changes;
  // any other day is loaded: its schedule, the month working set and its statistics.
  DateResult choose_date(const xbase::Date& d);
  // A schedule row entered: JAN = YE - CH on the row, which becomes current; the ticket set
  // follows its view choice.
  void enter_row(int row);
  // The view combo on the current row: item 1..3 stored in PRT and the set refilled; 0 (no item)
  // keeps the row's value and refills by it.
  void choose_view(int choice);
  // Right click on the combo: only the row's tickets, in the full form; the choice stays.
  void row_tickets_only();
  // The panel's month load (a date, or a double click on the panel).
  void month_load();
  // The panel's right click on a truck code: that truck's tickets of the date.
  void one_truck(const std::string& cno);
  // The ticket grid's header on column 1: the set by CONO, the current ticket staying current.
  void order_by_cono();

  // The layout the ticket grid shows.
  enum class Layout { Full, TruckList, OneTruck };

  const xbase::Date& date() const { return date_; }  // empty before the first date
  std::vector<ScheduleRow>& schedule() { return schedule_; }
  const std::vector<ScheduleRow>& schedule() const { return schedule_; }
  int current_row() const { return current_row_; }  // GRID3_REC, 0-based; -1 none
  std::vector<SetRow>& tickets() { return tickets_; }
  const std::vector<SetRow>& tickets() const { return tickets_; }
  Layout layout() const { return layout_; }
  int current_ticket() const { return current_ticket_; }  // 0-based; -1 none
  void set_current_ticket(int row) { current_ticket_ = row; }
  bool ordered_by_cono() const { return ordered_by_cono_; }
  const std::vector<TruckStat>& statistics() const { return statistics_; }
  const TruckStat& statistics_sums() const { return sums_; }
  const UnitTotals& units() const { return units_; }
  const DayTotals& totals() const { return totals_; }
  TicketFileCache& cache() { return cache_; }

  // Told what a read counted as 0 because it could not be read (the form names it once).
  std::function<void(const Unreadables&)> on_unreadable;

 private:
  std::string day_path(DayFile kind, const xbase::Date& d) const;
  void fill_for_choice(int code, int prt);
  void show_set(Layout layout);
  void compute();
  void recount_units() { units_ = unit_totals(tickets_); }
  void tell();

  const Paths& paths_;
  xbase::Session& session_;
  Dialogs& dialogs_;
  xbase::Date today_;
  StepFn step_;
  xbase::Date date_;
  std::vector<ScheduleRow> schedule_;
  int current_row_ = -1;
  std::vector<SetRow> tickets_;
  Layout layout_ = Layout::Full;
  int current_ticket_ = -1;
  bool ordered_by_cono_ = false;
  std::vector<TruckStat> statistics_;
  TruckStat sums_;
  UnitTotals units_;
  DayTotals totals_;
  TicketFileCache cache_;
  Unreadables pending_;
};

}  // namespace keld::reports
