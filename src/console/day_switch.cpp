/*
 * Moves the station's working day to another date and brings its open files and totals along. The
 * typed date and the step by days both end in switch_working_day, so its refusal and its order of
 * steps hold for both. The date and file names in station.state.day_files are settled first, as
 * the later steps build their paths from them. The schedule hooks bracket everything from closing
 * area 10 to the end of the recount, so the grid does not touch the area in between.
 */
#include "console/day_switch.h"

#include <QString>
#include <algorithm>

#include "console/recount.h"
#include "core/areas.h"
#include "core/config.h"
#include "core/console_interface.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/station.h"
#include "data/load_step.h"
#include "plantlink/queues.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::console {

std::string working_day_text(const xbase::Date& day) { return day.text() + " 예정작업중"; }

std::optional<xbase::Date> working_date(const Station& station) {
  auto d = xbase::Date::from_text(station.state.day_files.yydate);
  if (!d || !d->valid()) return std::nullopt;
  return d;
}

// Ten bytes are enough because "yyyy.mm.dd" is ten long: "2015.01.01 예정작업중", the text
// working_day_text makes, yields 2015.01.01 again. A shorter text is passed on whole, since substr
// stops at the end.
std::optional<xbase::Date> typed_working_date(std::string_view box_text) {
  auto d = xbase::Date::from_text(box_text.substr(0, 10));
  if (!d || !d->valid()) return std::nullopt;
  return d;
}

DaySwitchResult switch_working_day(Station& station, const xbase::Date& day,
                                   const DaySwitchHooks& hooks) {
  if (!day.valid()) throw Error("no working day for an invalid date", "day switch");
  DayFiles& f = station.state.day_files;
  DaySwitchResult r;
  // Asked before any field is written, so a refusal leaves date, names and areas as they were.
  if (const auto at = plantlink::waiting_without_ticket(station)) {
    station.dialogs().ok("작업일자",
                         QString::number(at->unit) + " 호기 " + QString::number(at->slot) +
                             " 번 생산 자료의 송장이 아직 발행되지 않았습니다.\r"
                             "송장을 발행하거나 생산 자료를 삭제한 뒤 작업일자를 바꾸세요.",
                         Dialogs::Icon::Exclamation);
    r.refused = true;
    return r;
  }
  // 1: the names come only from the validated date, and nothing changes when it has none.
  std::string tickets_name = Paths::day_file(DayFile::Tickets, day);
  std::string schedule_name = Paths::day_file(DayFile::Schedule, day);
  f.yydate = day.text();
  f.lcSJfname = std::move(tickets_name);
  f.lcYJfname = std::move(schedule_name);
  const std::string tickets = f.PATH_SODBF + f.lcSJfname;
  const std::string schedule = f.PATH_YEDBF + f.lcYJfname;

  station.step("day switch songjang", [&] {
    r.tickets_created =
        create_day_file(station, f.PATH_SODBF + "sodbf\\SONGJANG.DBF", tickets, false, false);
  });
  station.step("day switch KELD_SONG", [&] {
    station.areas.close(area::kTicket);
    xbase::Table& t =
        station.areas.open(area::kTicket, station.resolve_table(tickets), "KELD_SONG");
    t.go_bottom();
    // With no visible ticket go_bottom ends at eof; SO_POS then becomes 1 instead of a position
    // past the end.
    station.state.picker_protocol.SO_POS = t.eof() ? 1 : t.recno();
  });
  // The grid must let go before area 10 is closed below. An empty hook is skipped, as calling an
  // empty std::function throws.
  if (hooks.detach_schedule) hooks.detach_schedule();
  station.step("day switch yejung", [&] {
    r.schedule_created =
        create_day_file(station, f.PATH_YEDBF + "yedbf\\YEJUNG.DBF", schedule, false, false);
  });
  station.step("day switch KELD_YEJUNG", [&] {
    station.areas.close(area::kSchedule);
    station.areas.open(area::kSchedule, station.resolve_table(schedule), "KELD_YEJUNG");
    // The orders are added after each reopening, as the ones before belonged to the table just
    // closed.
    add_schedule_orders(station, area::kSchedule);
  });
  // A day made just now holds nothing the server should lose its copy of that day for.
  f.working_day_fresh = r.tickets_created || r.schedule_created;

  // Going through the console keeps the rule against nested recounts. Without one the recount runs
  // directly and uploads nothing.
  if (ConsoleInterface* console = station.console()) {
    console->tot_yejung();
  } else {
    recount(station, nullptr);
  }
  if (hooks.attach_schedule) hooks.attach_schedule();
  return r;
}

// Counts from today when yydate holds no valid date, so the buttons work even then.
DaySwitchResult switch_working_day_by(Station& station, int days, const DaySwitchHooks& hooks) {
  const std::optional<xbase::Date> from = working_date(station);
  const xbase::Date base = from ? *from : station.today();
  return switch_working_day(station, base.add_days(days), hooks);
}

// nullopt means the date itself was refused; a switch refused for a waiting ticket comes back as a
// result with refused set.
std::optional<DaySwitchResult> switch_to_typed_date(Station& station, std::string_view box_text,
                                                    const DaySwitchHooks& hooks) {
  const std::optional<xbase::Date> d = typed_working_date(box_text);
  if (!d) {
    station.dialogs().ok("작업일자",
                         QString::fromUtf8(box_text.substr(0, 10).data(),
                                           qsizetype(std::min<std::size_t>(box_text.size(), 10))) +
                             " : 작업일자가 올바르지 않습니다.\r예) 2015.01.01 처럼 입력하세요.",
                         Dialogs::Icon::Exclamation);
    return std::nullopt;
  }
  if (!Paths::year_in_names(*d)) {
    // 2124 would open the files of 2024: the names hold only two year digits.
    station.dialogs().ok(
        "작업일자",
        QString::fromStdString(d->text()) + QString(" : 작업일자는 %1.01.01 ~ %2.12.31 사이입니다.")
                                                .arg(Paths::kFirstNamedYear)
                                                .arg(Paths::kLastNamedYear),
        Dialogs::Icon::Exclamation);
    return std::nullopt;
  }
  return switch_working_day(station, *d, hooks);
}

}  // namespace keld::console
