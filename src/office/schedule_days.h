#pragma once
// The office's schedule work: which day's schedule the console shows in area 10 (VEMA_YEJUNG)
// and whose tickets in area 4 (VEMA_SONG). "익일예정" works on tomorrow, "금일예정" on today,
// "예정입력끝" goes back to monitoring today; the day steps move the worked day by one. The
// console keeps the worked day itself: the label only shows it.
//
// A switch either happens whole or not at all: both day files are opened before anything of the
// console changes, so a missing file, an unreachable plant folder or a missing template leaves
// the shown day, `work`, the label and both areas as they were (the error dialog names the
// file). Day files the office makes are made as the plant makes them: the template copied under
// a temporary name, emptied, put in place only while no file exists; no seed row.
//
// No switch recounts: the totals keep the figures of the schedule shown before until a planned
// volume changes, a row is deleted or the 30-second refresh recounts in monitoring.
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "xbase/date.h"

namespace keld {
class Station;
}

namespace keld::office {

// What a switch asks of the console, in this order.
struct ScheduleDayHooks {
  std::function<void()> detach_schedule;        // the grid lets go of area 10
  std::function<void()> rebuild_schedule;       // bound again, first row, widths by work, focus
  std::function<void()> tickets_changed;        // area 4 is another file now: the trip list
  std::function<void(const QString&)> message;  // Text5
};

// Label11 and the day steps (Command7, Command8 and the frame behind them).
struct ScheduleDayView {
  bool label_shown = false;
  QString label;  // "2025.01.02 예정작업중" or "금일 예정작업중"
  bool steps_shown = false;
};

// Label11's text for a worked day: "yyyy.mm.dd 예정작업중".
QString worked_day_label(const xbase::Date& day);

class ScheduleDays {
 public:
  explicit ScheduleDays(Station& station) : station_(station) {}

  // Each returns false when the switch failed (and nothing changed).
  bool tomorrow(const ScheduleDayHooks& hooks);  // "익일예정": tomorrow's files made when missing
  bool today(const ScheduleDayHooks& hooks);     // "금일예정": today's files, never made
  bool end(const ScheduleDayHooks& hooks);       // "예정입력끝": monitoring today's files
  // Command7 (+1) and Command8 (-1): the day after or before the worked day, its files made when
  // missing. Refused (false, nothing changes) unless a day is worked on, i.e. after "익일예정".
  bool step(int days, const ScheduleDayHooks& hooks);
  // The work was ended elsewhere (the past-days review's quit sets `work` to 0): the label and
  // the steps go as in monitoring; the day shown stays.
  void work_ended();

  const ScheduleDayView& view() const { return view_; }
  // The day shown in area 10 and area 4.
  xbase::Date shown_day() const;
  // The worked day of the steps; nullopt while the console works on or monitors today.
  const std::optional<xbase::Date>& worked_day() const { return day_; }

 private:
  // Opens the day's schedule and tickets (made from their templates when `create`), then puts
  // them in areas 10 and 4. False when the error dialog was shown.
  bool open_day(const xbase::Date& day, bool create, const ScheduleDayHooks& hooks);

  Station& station_;
  std::optional<xbase::Date> day_;
  ScheduleDayView view_;
};

}  // namespace keld::office
