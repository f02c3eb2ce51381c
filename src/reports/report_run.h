#pragma once
// One opening of the daily report: what the form rview does, without the form. It computes the
// union and the totals when the form opens and whenever the end date is left, builds the view the
// clerk chooses into myResult, keeps the approval boxes of TDBF\SEO and prints a view's layout.
//
// On a plant station the working copies of the day's tickets (IM_SONG) and schedule (IM_YEJUNG)
// are refilled from the working day at every compute; the office's past-days review passes its own
// copies, which are used as they stand.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "reports/daily_report.h"
#include "reports/layout.h"

namespace keld {
class Station;
}

namespace keld::reports {

struct ReportSources {
  xbase::Table* im_song = nullptr;    // the ticket copy (area 13)
  xbase::Table* im_yejung = nullptr;  // the schedule copy the schedule view lists (area 16)
  bool refill = true;                 // plant station: refill both from the working day
};

// The folder of the plant's day files as the report reads them: <SHA_D>\<Def_dir>tarvo when the
// shared drive is mapped on this station, else the working folder.
DayPathFn plant_day_files(keld::Station& station);

// Opens areas 13 and 16 exclusively on the station (when not open yet) for a plant station's
// report and returns them as sources.
ReportSources plant_sources(keld::Station& station);

// Refills the working copies from the working day's files (deleted rows left out); the schedule
// copy in schedule-code order.
void refill_working_copies(keld::Station& station, const ReportSources& sources);

class DailyReport {
 public:
  DailyReport(keld::Station& station, ReportSources sources, DayPathFn day_path);

  // Step of the form's start and of leaving the end-date box; texts yyyy.mm.dd ("" for empty).
  // A text that is no such date is refused: false, the totals cleared, the caption and Text8
  // saying "날짜를 확인하세요.".
  bool compute(const std::string& start_text, const std::string& end_text);

  // Builds view n (1, 3, 4, 5, 6, 7, 8) and makes it current. For views other than 7 myResult is
  // rewritten; view 6 also hands its rows to `export_detail` when set.
  const ViewSpec& show(int n);
  bool view_shown() const { return shown_ != 0; }
  int shown() const { return shown_; }
  const ResultTable& result() const { return result_; }
  std::filesystem::path result_path() const;
  // The table the grid and the print show: myResult, or the schedule copy for view 7.
  xbase::Table& view_table();

  // Figures for the boxes (UTF-8, masked): month total, 사급, 관급; period the same.
  std::string month_caption() const { return caption_; }
  std::array<std::string, 6> boxes() const;
  std::string chart_text() const;  // of the view shown: 4 and 5, "" otherwise
  std::vector<std::string> truck_totals() const;

  // The approval boxes of the current layout (FINAME).
  void gul();
  xbase::Table& seo();

  // Print (or preview, by 송장인쇄) the current view's layout; before any view, view 1's.
  void print(LayoutPrinter& printer);
  // The report variables the layouts read, as texts.
  std::map<std::string, std::string> variables() const;

  std::vector<ReportTicket>& union_rows() { return union_; }
  std::function<void(const ResultTable&)> export_detail;

 private:
  FileFailed file_failed();
  void tell_unreadable(const keld::Unreadables& values);

  keld::Station& station_;
  ReportSources sources_;
  DayPathFn day_path_;
  std::vector<ReportTicket> union_;
  Period period_;
  std::string caption_;
  ResultTable result_;
  int shown_ = 0;
  std::optional<xbase::Table> result_table_;
};

}  // namespace keld::reports
