#include "office/schedule_days.h"

#include <filesystem>

#include "core/areas.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/station.h"
#include "data/load_step.h"
#include "xbase/table.h"

namespace keld::office {

namespace fs = std::filesystem;

namespace {

// A day file that is missing while its template is missing too cannot be made: refused before
// either file of the day is made.
void check_template(Station& station, const std::string& folder, const std::string& name,
                    const char* template_name) {
  const std::string tmpl = folder + template_name;
  if (!fs::exists(station.resolve_table(folder + name)) &&
      !fs::exists(station.resolve_table(tmpl))) {
    throw Error("the template " + tmpl + " is missing: " + name + " cannot be made", tmpl);
  }
}

// A day file of the plant, opened shared; made from the folder's template first when `create`
// and it is missing. Opening never makes a file: a missing one is an error naming it.
xbase::Table open_day_file(Station& station, const std::string& folder, const std::string& name,
                           const char* template_name, bool create) {
  const std::string stored = folder + name;
  if (create) create_day_file(station, folder + template_name, stored, true, false);
  const std::string path = station.resolve_table(stored);
  if (!fs::exists(path)) throw Error("the day file " + stored + " does not exist", stored);
  return xbase::Table::open(station.session, path, xbase::Mode::Shared);
}

void call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

QString worked_day_label(const xbase::Date& day) {
  return QString::fromStdString(day.text()) + " 예정작업중";
}

xbase::Date ScheduleDays::shown_day() const { return day_ ? *day_ : station_.today(); }

bool ScheduleDays::open_day(const xbase::Date& day, bool create, const ScheduleDayHooks& hooks) {
  return station_.step("schedule day " + day.text(), [&] {
    if (!Paths::year_in_names(day)) {
      throw Error("no day files for " + day.text() + ": the names hold two year digits",
                  "schedule day");
    }
    DayFiles& f = station_.state.day_files;
    const std::string ye = "YE" + day.yymmdd() + ".DBF";
    const std::string so = "SO" + day.yymmdd() + ".DBF";
    // Both files first: a failure here leaves the console on the day it showed.
    for (const std::string& folder : {f.PATH_SODBF, f.PATH_YEDBF}) {
      if (!fs::is_directory(station_.resolve(folder))) {
        throw Error("the plant folder " + folder + " cannot be reached", folder);
      }
    }
    if (create) {
      check_template(station_, f.PATH_SODBF, so, "SONGJANG.DBF");
      check_template(station_, f.PATH_YEDBF, ye, "YEJUNG.DBF");
    }
    xbase::Table tickets = open_day_file(station_, f.PATH_SODBF, so, "SONGJANG.DBF", create);
    xbase::Table schedule = open_day_file(station_, f.PATH_YEDBF, ye, "YEJUNG.DBF", create);

    call(hooks.detach_schedule);
    f.lcYJfname = ye;
    f.lcSJfname = so;
    xbase::Table& y = station_.areas.put(area::kSchedule, std::move(schedule), "VEMA_YEJUNG");
    add_schedule_orders(station_, area::kSchedule);
    y.go_top();
    // The pickers write at RECPOS: it must name a row of the file now shown.
    const std::uint32_t first = y.eof() ? 0 : y.recno();
    station_.state.picker_protocol.RECPOS = first;
    station_.state.grid_cursors.GRID3_REC = first;

    xbase::Table& t = station_.areas.put(area::kTicket, std::move(tickets), "VEMA_SONG");
    t.go_bottom();
    station_.state.picker_protocol.SO_POS = t.eof() ? 1 : t.recno();
    station_.areas.select(area::kSchedule);

    call(hooks.rebuild_schedule);
    call(hooks.tickets_changed);
  });
}

bool ScheduleDays::tomorrow(const ScheduleDayHooks& hooks) {
  const xbase::Date day = station_.today().add_days(1);
  const int was = station_.state.work;
  station_.state.work = 1;  // the grid is rebuilt with the code columns of the work
  if (!open_day(day, true, hooks)) {
    station_.state.work = was;
    return false;
  }
  day_ = day;
  view_ = {true, worked_day_label(day), true};
  if (hooks.message) hooks.message(" --- 익일 예정 작업중--- ");
  return true;
}

bool ScheduleDays::today(const ScheduleDayHooks& hooks) {
  const int was = station_.state.work;
  station_.state.work = 1;
  if (!open_day(station_.today(), false, hooks)) {
    station_.state.work = was;
    return false;
  }
  day_.reset();
  view_ = {true, "금일 예정작업중", false};
  if (hooks.message) hooks.message(" --- 금일 예정 작업중--- ");
  return true;
}

bool ScheduleDays::end(const ScheduleDayHooks& hooks) {
  const int was = station_.state.work;
  station_.state.work = 0;
  if (!open_day(station_.today(), false, hooks)) {
    station_.state.work = was;
    return false;
  }
  day_.reset();
  view_ = {};
  if (hooks.message) hooks.message(" --- 예정 작업 완료 --- ");
  return true;
}

void ScheduleDays::work_ended() {
  day_.reset();
  view_ = {};
}

bool ScheduleDays::step(int days, const ScheduleDayHooks& hooks) {
  if (!day_ || !view_.steps_shown) return false;
  const xbase::Date day = day_->add_days(days);
  const int was = station_.state.work;
  station_.state.work = 1;
  if (!open_day(day, true, hooks)) {
    station_.state.work = was;
    return false;
  }
  day_ = day;
  view_.label = worked_day_label(day);
  return true;
}

}  // namespace keld::office
