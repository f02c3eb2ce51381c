#pragma once
// The daily and period shipment report: the union of a month's tickets, the month and period
// totals split into 사급 and 관급, the seven views of the tickets (or of the schedule copy), the
// per-truck water trips, the chart data texts and the approval boxes of the report layouts.
//
// Every view is a function of the union alone (and of the period), so what one view shows never
// depends on the view shown before. The union is kept in memory: no other form reads it.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "core/paths.h"
#include "core/tell_once.h"
#include "data/report_views.h"
#include "xbase/date.h"
#include "xbase/decimal.h"
#include "xbase/table.h"

namespace keld {
class Station;
}

namespace keld::reports {

// One ticket of the union. Texts are CP949 with trailing blanks cut.
struct ReportTicket {
  int cono = 0, code = 0;
  std::string scode, saho, hcode, hyun, bcode, bhap, honhwa, time, cno, name;
  xbase::Date date;
  xbase::Decimal lube;
  int chek = 0;

  // Counted in shipped figures: neither deleted (1) nor a return load (5).
  bool shipped() const { return chek != 1 && chek != 5; }
  bool government() const { return !scode.empty() && scode[0] == '2'; }  // 관급
};

// One water-truck register row.
struct WaterRow {
  std::string cno, name;  // CP949, trimmed
  long long trips = 0;
  xbase::Date date;
};

// Where a day's file lies (tickets, water trucks).
using DayPathFn = std::function<std::filesystem::path(keld::DayFile, const xbase::Date&)>;

// The days whose ticket files make the union: every real date from the 1st of the start's month
// to the end (across month and year ends). Empty when either date is empty or the 1st of the
// start's month lies after the end.
std::vector<xbase::Date> union_days(const xbase::Date& start, const xbase::Date& end);
// The real dates from start to end; empty when start is after end or either is empty.
std::vector<xbase::Date> period_days(const xbase::Date& start, const xbase::Date& end);

// Called with a day file that cannot be read; it may throw to stop, or return to go on with the
// next day (that file's rows left out).
using FileFailed = std::function<void(const std::filesystem::path&, const std::exception&)>;

// Reads the visible rows of the existing files of the days, in day and file order; a missing
// file is skipped. The station's deleted-rows switch is held off meanwhile. Without `failed`, a
// file that cannot be read throws.
// A volume or a trip count that cannot be read counts as 0, and a ticket without a readable date
// counts on its file's day; both are noted in `unreadable`. What the engine read past (rows a
// cut file lacks) is told on `session`.
std::vector<ReportTicket> read_tickets(xbase::Session& session, const DayPathFn& day_path,
                                       const std::vector<xbase::Date>& days,
                                       const FileFailed& failed = {},
                                       keld::Unreadables* unreadable = nullptr);
std::vector<WaterRow> read_water(xbase::Session& session, const DayPathFn& day_path,
                                 const std::vector<xbase::Date>& days,
                                 const FileFailed& failed = {},
                                 keld::Unreadables* unreadable = nullptr);

struct Totals {
  xbase::Decimal TMG1, TMG2;                      // month: 사급, 관급
  xbase::Decimal LUBE_TOTAL, GA_TOTAL, PO_TOTAL;  // period: all, class 2, class 3
};
Totals union_totals(const std::vector<ReportTicket>& tickets, const xbase::Date& start,
                    const xbase::Date& end);

// "월계: 2024.03.01 부터 2024.03.03까지" from START_DATE and END_DATE (UTF-8).
std::string month_caption(const std::string& START_DATE, const std::string& END_DATE);

// A view's rows in memory before they become myResult: values in field order (texts CP949).
struct ResultTable {
  xbase::Structure fields;
  std::vector<std::vector<xbase::Value>> rows;
  int index(std::string_view utf8_name) const;  // -1 when absent
};

// The views' columns and layouts, written by the plant folder too.
using data::Column;
using data::view_numbers;
using data::view_spec;
using data::ViewSpec;

struct Period {
  xbase::Date start, end;
  bool contains(const xbase::Date& d) const { return !d.empty() && start <= d && d <= end; }
};

ResultTable view_customers(const std::vector<ReportTicket>& u, const Period& p);  // 1
// 3; count_total takes CNT1_TOTAL.
ResultTable view_receipts(const std::vector<ReportTicket>& u, const Period& p,
                          long long* count_total);
ResultTable view_specs(const std::vector<ReportTicket>& u, const Period& p);  // 4

struct TruckDay {
  xbase::Decimal LUBE_TOTAL;  // m3 of the end date
  long long 총회전수 = 0;     // tickets of the end date with a volume
};
// 5: zero-volume tickets are left out of its rows.
ResultTable view_trucks(const std::vector<ReportTicket>& u, const std::vector<WaterRow>& water,
                        const Period& p, TruckDay* day);
ResultTable view_detail(const std::vector<ReportTicket>& u, const Period& p);        // 6
ResultTable view_truck_detail(const std::vector<ReportTicket>& u, const Period& p);  // 8

// The per-truck view's totals row: the sum of each column from the third on, as the grid shows it.
std::vector<std::string> truck_totals(const ResultTable& r);

// The chart data texts (UTF-8): a TAB before each label, CR LF, a TAB before each value, CR LF.
std::string spec_chart_text(const ResultTable& view4);
std::string truck_chart_text(const ResultTable& view5);
// Labels and values back out of a chart data text, as the chart draws them.
struct ChartData {
  std::vector<std::string> labels;
  std::vector<double> values;
};
ChartData parse_chart_text(const std::string& text);

// Writes the view's rows as a new table (replacing the file).
void write_result(const std::string& path, const ResultTable& r);

// Finds or adds the layout's row in TDBF\SEO (trimmed names, letter case ignored; a new row has
// three boxes "담  당", "대  리", "실  장"), leaves it current and sets 결재칸수 and the titles
// 결재<n><k> of its box count (0 to 6; the table's value is clamped).
void gul(xbase::Table& seo, const std::string& FINAME, keld::Station& station);

}  // namespace keld::reports
