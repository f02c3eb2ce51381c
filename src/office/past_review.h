#pragma once
// The office's past-days review without widgets: a range of days collected from the plant's day
// files into the schedule copy IM_YEJUNG (area 16) and the ticket copy IM_SONG (area 13), the
// range's totals, the twenty ticket orders, the row copy and the unit hand-off.
//
// A collection is planned on the station (names and paths), run without it (its own engine
// session, so it may run on another thread) into new files beside the copies, and installed in
// the areas only when complete: a cancelled or failed run leaves the previous copies as they were.
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/picker_interface.h"
#include "core/tell_once.h"
#include "xbase/date.h"
#include "xbase/decimal.h"
#include "xbase/table.h"

namespace keld {
class Station;
}

namespace keld::office {

// The six range boxes: YY1 MM1 DD1 (start) and YY2 MM2 DD2 (end).
struct ReviewRange {
  int YY1 = 0, MM1 = 0, DD1 = 0, YY2 = 0, MM2 = 0, DD2 = 0;
};
ReviewRange today_range(const xbase::Date& today);

// A start box left copies its value into the matching end box (0 year, 1 month, 2 day).
void copy_start_to_end(ReviewRange& r, int box);

inline constexpr const char* kBadDate = "날짜를 확인하세요.";
inline constexpr const char* kMissingFile = "화일이 없습니다.";

struct ReviewDay {
  xbase::Date day;
  std::string schedule_name, ticket_name;  // stored names, as the notes show them
  std::string schedule_path, ticket_path;  // resolved
};

struct ReviewPlan {
  std::vector<ReviewDay> days;             // empty when the end lies before the start
  std::string schedule_copy, ticket_copy;  // resolved paths of IM_YEJUNG and IM_SONG
  xbase::Date start, end;
};
// nullopt for a date that cannot exist (the clerk is told kBadDate). Sets START_DATE and
// END_DATE (yyyymmdd) on success.
std::optional<ReviewPlan> plan_review(Station& station, const ReviewRange& range);

struct ReviewTotals {
  xbase::Decimal TOT_YE, TOT_CH, TOT_JAN;
};
// TOT_CH / TOT_YE x 100 in five characters with one decimal; "  0.0" unless TOT_YE is above 0.
std::string rate_text(const xbase::Decimal& ye, const xbase::Decimal& ch);

// An order of a new copy built beside it on the worker, so the window takes it without reading
// every row: its entries and the rows it lists, in that order.
struct ReviewOrder {
  xbase::Table::OrderEntries entries;
  std::vector<std::uint32_t> listing;
};

struct ReviewResult {
  std::string schedule_file, ticket_file;  // the new copies, not yet in place
  ReviewTotals totals;
  QString note;  // the last missing file's note, the ticket files' after the schedules'
  std::uint32_t schedule_rows = 0, ticket_rows = 0;
  // The schedule copy by CODE and the ticket copy in order 1 (installing takes the entries).
  std::shared_ptr<ReviewOrder> schedule_order, ticket_order;
  // Day files that could not be read (left out, with the reason) and values that count as 0;
  // install_review names them.
  Unreadables unreadable;
};

struct ReviewProgress {
  std::function<void(int done, int total)> step;  // after each day read (may be on a worker)
  const std::atomic<bool>* cancel = nullptr;
};
// Reads every day of the plan: schedule rows not marked deleted, tickets with CHEK neither 1
// nor 5 (rows marked deleted skipped too), days in order, rows in file order. nullopt when
// cancelled (nothing is left behind). Touches no station state.
std::optional<ReviewResult> collect_review(const ReviewPlan& plan,
                                           const ReviewProgress& progress = {});
// Drops the new files of a result that will not be installed.
void discard_review(const ReviewResult& result);
// The same, in two steps for a window: the files are moved aside at once under names of their
// own (`serial` tells them apart), so the next collection may write its new files under the same
// names, and are then removed with remove_retired on a worker.
std::vector<std::string> set_aside_review(const ReviewResult& result, int serial);

// Puts a result in place: area 16 the schedule copy by CODE, area 13 the ticket copy (one blank
// row when empty) with its twenty orders and order 1 in force, the first row current and
// SO_POS, report_totals, old_colm 1. The copies it replaces are only moved aside (retired_name):
// removing a year's copy frees its blocks, which takes long enough to stall a window, so the
// caller removes them with remove_retired, on a worker where a window waits.
std::vector<std::string> install_review(Station& station, const ReviewResult& result);
std::string retired_name(const std::string& copy);  // "<copy>.old"
void remove_retired(const std::vector<std::string>& files);

// Plan, collect and install at once. Returns the note for the message line (kBadDate when the
// range was refused; nothing is touched then).
QString run_review(Station& station, const ReviewRange& range);

// The ticket grid's columns: field and header of order n = index + 1.
struct TicketColumn {
  const char* field;
  const char* header;
};
const std::vector<TicketColumn>& ticket_columns();
std::string ticket_order_name(int n);  // "A_IDX" .. "T_IDX"

// Header click on column n (1..20): order n in force, old_colm n; order 1 keeps the current
// ticket, the others go to the first row. Returns the column highlighted before.
int sort_tickets(Station& station, int n);

// A header click on a column whose order is not yet built sorts a year's copy, which takes long
// enough to stall a window: the window has it built on a worker (build_ticket_order, in a session
// of its own over the copy as it stands) and put in place (take_ticket_order) before the sort.
bool ticket_order_ready(Station& station, int n);
xbase::Table::OrderEntries build_ticket_order(const std::string& copy, int n);
void take_ticket_order(Station& station, int n, xbase::Table::OrderEntries entries);

// The rows of a copy in its order in force, taken from the order without reading a row (the
// copies hold no rows marked deleted): what its grid lists after a sort or an added row.
std::vector<std::uint32_t> copy_listing(xbase::Table& copy);

// The current ticket row appended again with all its values; the new row becomes current.
// Returns the message line's "총 1,234 건".
QString copy_ticket_row(Station& station);

// A double click in the review's grids (and a right click on the schedule's aggregate, cement and
// mix cells) opens the column's master form as a management screen. Columns 0-based; nullopt for
// the cells that open nothing.
std::optional<PickerKind> schedule_master(int column, bool right_click);
std::optional<PickerKind> ticket_master(int column);
// The picker protocol of that screen: HEAD 10, isEditing, FORM_chk kReviewForm (the review is
// disabled while the form is open), LOOK_CODE (empty from the schedule grid), ED_name. No issue
// mode is set: choosing only closes, nothing is written into the copies or the day's files.
inline constexpr const char* kReviewForm = "o_vema";
void review_master_protocol(Station& station, PickerKind kind, const std::string& look_code);
// The stored value (trimmed) of the ticket copy's row `recno` in grid column `column`.
std::string ticket_cell(Station& station, std::uint32_t recno, int column);

// Which of the unit hand-off buttons show: dDONG "Y", the second only with two units.
struct DorvoButtons {
  bool unit1 = false, unit2 = false;
};
DorvoButtons dorvo_buttons(const Station& station);

// Closing the review: work 0, today's day-file names.
void close_review(Station& station);
// Opening: START_DATE, END_DATE today, old_colm 1. Returns today's range.
ReviewRange open_review(Station& station);

}  // namespace keld::office

namespace keld::office {

// What the unit's outside form is given: myResult (one row per customer, site and truck of the
// copy's tickets without CHEK 1 and 5, in that order, with the group's m3 in CHLUBE) as
// imsi\DORVO<unit>.DBF and LUBE_TOTAL, GA_TOTAL, START_DATE (yesterday, yyyy.mm.dd), END_DATE and
// HOGI in imsi\DORVO<unit>.ini, each written under a temporary name and renamed. Leaves the
// ticket copy in order 1. Returns the path of the .DBF.
struct DorvoHandoff {
  std::string table, ini;
  std::uint32_t groups = 0;
};
DorvoHandoff dorvo_handoff(Station& station, int unit);

// The same in three steps, so a window can have a year's copy read on a worker: the plan on the
// station (order 1 in force, the names and dates), the files written from the copy as it stands
// in a session of its own, and the totals and START_DATE put back on the station.
struct DorvoPlan {
  std::string copy;  // the ticket copy's file
  std::string table, ini, hogi, start_date, end_date;
};
DorvoPlan plan_dorvo(Station& station, int unit);
struct DorvoWritten {
  DorvoHandoff files;
  xbase::Decimal LUBE_TOTAL, GA_TOTAL;
  Unreadables unreadable;  // volumes counted as 0 (named by apply_dorvo)
};
DorvoWritten write_dorvo(const DorvoPlan& plan);
DorvoHandoff apply_dorvo(Station& station, const DorvoPlan& plan, const DorvoWritten& written);

}  // namespace keld::office
