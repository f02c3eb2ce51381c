// The office's past-days review over a year and a month of the bench plant (busy days of 1,500
// tickets, each day with a schedule of 40 orders): the time from leaving the end box until both
// grids are bound and the totals shown, and the longest pause of the event loop meanwhile (a 5 ms
// timer), since the files are read on a worker. Usage: bench_review <plant folder> [runs].
#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/services.h"
#include "core/station.h"
#include "data/layouts.h"
#include "figure.h"
#include "office/ui/o_vema_form.h"
#include "plant.h"
#include "xbase/codepage.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sorts its own copy, so the caller's list keeps its run order. An even count averages the middle
// two: 200, 210, 230 and 300 give 220. An empty list is not allowed; main makes at least one run.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class FixedClock : public keld::Clock {
 public:
  // Two days after the end of 2024, so the whole year under review lies in the past.
  QDateTime now() const override { return QDateTime(QDate(2025, 1, 2), QTime(7, 0)); }
};

void write_schedules(const keld::Paths& paths, const xbase::Date& first, int days) {
  for (int d = 0; d < days; ++d) {
    const xbase::Date day = first.add_days(d);
    const std::string path = paths.day_path(keld::DayFile::Schedule, day).string();
    // A schedule already in the folder is kept, so a second start on the same plant skips the
    // writing. That is why expected() counts the rows in the files instead of assuming 40 a day.
    if (std::filesystem::exists(path)) continue;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    xbase::Table::create(path, keld::data::yejung_layout());
    // Session and table live for one pass of the loop, so each day's file is closed before the
    // next is made.
    xbase::Session s;
    xbase::Table t = xbase::Table::open(s, path, xbase::Mode::Exclusive);
    for (int code = 1; code <= 40; ++code) {
      // The amounts agree with each other: JAN 80 is YE 300 less CH 220.
      t.append({{"CODE", code},
                {"SCODE", std::to_string(100000 + code * 37 % 300000)},
                {"SAHO", xbase::cp949("대한건설(주)")},
                {"HYUN", xbase::cp949("세종시 행복로 현장")},
                {"YE", 300},
                {"CH", 220},
                {"JAN", 80},
                {"NUGE", 37}});
    }
  }
}

// Plays the clerk typing into a box and leaving it. Setting the text alone sends no focus-out, so
// the event is delivered by hand. sendEvent runs the box's handler before it returns and does not
// take ownership, which is why the event can live on the stack.
void leave(QLineEdit* box, const QString& text) {
  box->setText(text);
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(box, &out);
}

struct Run {
  // The longest pause is the widest gap between two ticks of the 5 ms timer, so even an idle event
  // loop shows about 5 ms and not 0.
  double ms = 0, longest_pause_ms = 0;
  double progress_ms = -1;  // until the progress display showed; -1 when it never did
};

// The rows a range must bring, counted straight from the day files: tickets without CHEK 1 and 5
// (none kept means the one blank row) and the schedules' rows.
struct Expected {
  int tickets = 0, schedules = 0;
};
// Both ends of the range belong to it: 1 to 31 March reads 31 days. It uses its own session and
// opens the files shared, apart from the form's way of collecting.
Expected expected(const keld::Paths& paths, const xbase::Date& first, const xbase::Date& last) {
  Expected e;
  xbase::Session s;
  for (xbase::Date d = first; d <= last; d = d.add_days(1)) {
    // A day without a file counts as 0 rows. The cast to int gives both returns the same type,
    // which the lambda needs to deduce its own.
    const auto count = [&](keld::DayFile kind, const xbase::Table::Pred& pred) {
      const std::string path = paths.day_path(kind, d).string();
      if (!std::filesystem::exists(path)) return 0;
      xbase::Table t = xbase::Table::open(s, path, xbase::Mode::Shared);
      return int(t.count(pred));
    };
    e.tickets += count(keld::DayFile::Tickets, [](const xbase::Table& t) {
      const long long c = t.integer("CHEK");
      return c != 1 && c != 5;
    });
    e.schedules += count(keld::DayFile::Schedule, {});
  }
  if (e.tickets == 0) e.tickets = 1;
  return e;
}

// A run counts only when both grids list what the range holds.
bool done(const keld::office::o_vema& f, const Expected& e, const char* what) {
  // Compares row counts only, not what the rows hold.
  const int tickets = f.Grid1->model()->rowCount(), schedules = f.Grid3->model()->rowCount();
  if (tickets == e.tickets && schedules == e.schedules) return true;
  std::fprintf(stderr,
               "%s: the grids list %d tickets and %d schedule rows, the files hold %d and %d\n",
               what, tickets, schedules, e.tickets, e.schedules);
  return false;
}

// Fills the start date (the year is fixed at 2024) and the end's year and month before the clock
// starts. Leaving the last box, the end day, is the step measured.
Run review(keld::office::o_vema& f, int m1, int d1, int y2, int m2, int d2) {
  leave(f.Text24, "2024");
  leave(f.Text25, QString::number(m1));
  leave(f.Text26, QString::number(d1));
  leave(f.Text8, QString::number(y2));
  leave(f.Text7, QString::number(m2));
  QElapsedTimer gap;
  double longest = 0;
  QTimer tick;
  tick.setInterval(5);
  // A tick cannot fire while the event loop is held up, so the time since the previous tick grows
  // by the hold: a handler that blocks for 40 ms leaves a gap of at least 40 ms.
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
    gap.restart();
  });
  const auto t0 = Clock::now();
  double progress_ms = -1;
  const auto progress_seen = [&] {
    // The first sighting is the one kept, since progress_ms stays below 0 only until then. The
    // pointer is tested first because there may be no display at the moment.
    if (progress_ms < 0 && f.progress && f.progress->isVisible()) {
      progress_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
  };
  QObject::connect(&tick, &QTimer::timeout, progress_seen);
  // Started before the timer, because the first tick already reads it.
  gap.start();
  tick.start();
  leave(f.Text6, QString::number(d2));
  // Catches a display that was shown while the box was being left, before a tick could look for
  // it. After this the ticks look every 5 ms or so.
  progress_seen();
  while (f.collecting()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  // Handles what is still queued once the collecting has ended, and the repaint then draws at
  // once, so both fall inside the measured time.
  QApplication::processEvents();
  f.repaint();
  tick.stop();
  return {std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), longest,
          progress_ms};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <plant folder> [runs]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  keld::bench::PlantOptions opt;
  // 2024 is a leap year, so 366 days from 1 January reach 31 December, the end of the year range
  // checked below.
  opt.days = 366;
  opt.tickets_per_day = 1500;
  opt.first_day = xbase::Date{2024, 1, 1};
  const auto files = keld::bench::generate_plant(folder.string(), opt);
  std::filesystem::create_directories(folder / "yedbf");

  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  keld::SilentDialogs dialogs;
  keld::MemoryStatusLine status;
  FixedClock clock;
  keld::Station station(folder, {}, keld::Services{&dialogs, &status, &clock});
  write_schedules(station.paths(), opt.first_day, opt.days);
  station.state.day_files.PATH_YEDBF = "yedbf\\";
  station.state.day_files.PATH_SODBF = "sodbf\\";

  keld::office::o_vema form(station, nullptr);
  form.show();
  // Work begun by showing the form must be over first, or it would run into the first timed month.
  form.wait_collected();

  // Counted once, ahead of the runs, so reading the files here adds nothing to their times.
  const Expected in_month = expected(station.paths(), {2024, 3, 1}, {2024, 3, 31});
  const Expected in_year = expected(station.paths(), {2024, 1, 1}, {2024, 12, 31});
  bool month_complete = true, year_complete = true;
  std::vector<double> month, year, pause, progress;
  for (int i = 0; i < runs; ++i) {
    month.push_back(review(form, 3, 1, 2024, 3, 31).ms);
    // done() stands left of the && so that each run is checked and prints its own message, even
    // after an earlier one failed.
    month_complete = done(form, in_month, "month") && month_complete;
  }
  // The year runs come last because the sorts, the copy and the hand-off below work on the year
  // they leave in the grids.
  for (int i = 0; i < runs; ++i) {
    const Run r = review(form, 1, 1, 2024, 12, 31);
    year.push_back(r.ms);
    pause.push_back(r.longest_pause_ms);
    // A year is more than a month, so the progress display must show; never shown counts as
    // missed.
    progress.push_back(r.progress_ms < 0 ? 1e9 : r.progress_ms);
    year_complete = done(form, in_year, "year") && year_complete;
  }
  std::printf(
      "past-days review over %zu day files of %d tickets: month %.1f ms, year %.1f ms, "
      "longest event-loop pause during the year %.1f ms (medians of %d)\n",
      files.size(), opt.tickets_per_day, median(month), median(year), median(pause), runs);
  bool met = keld::bench::figure("review_month", median(month), "ms", keld::bench::Goal::Below, 300,
                                 month_complete);
  met = keld::bench::figure("review_year", median(year), "ms", keld::bench::Goal::AtMost, 250,
                            year_complete) &&
        met;
  // Judged by the worst run, while the line printed above gives the median: pauses of 20, 20, 20,
  // 20 and 120 ms print 20 but miss the goal of 100.
  met = keld::bench::figure("review_year_longest_pause",
                            *std::max_element(pause.begin(), pause.end()), "ms",
                            keld::bench::Goal::Below, 100, year_complete) &&
        met;
  met = keld::bench::figure("review_year_progress_shown",
                            *std::max_element(progress.begin(), progress.end()), "ms",
                            keld::bench::Goal::Below, 500, year_complete) &&
        met;
  // On the year in place: a header click on a column never sorted before (its order is built on a
  // worker), one on the ticket number (order 1, built with the collection), and a row copy: the
  // time until each shows and the longest pause of the event loop meanwhile.
  const auto measured = [&](const std::function<void()>& act) {
    QElapsedTimer gap, all;
    double longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
      gap.restart();
    });
    all.start();
    gap.start();
    tick.start();
    // Whatever the action does before it returns blocks the ticks and so counts as a pause; work
    // it leaves to a worker is waited for through busy().
    act();
    while (form.busy()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    // Adds the stretch since the last tick, which no further tick will measure.
    longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
    return Run{double(all.nsecsElapsed()) / 1e6, longest};
  };
  const Run sort_new = measured([&] { form.sort_column(11); });  // "출하량"
  auto* grid = form.Grid1->model();
  // Columns count from 0 in the model and from 1 in sort_column, so column 11 is read at index 10.
  const auto volume = [&](int row) { return grid->index(row, 10).data().toString().toDouble(); };
  // Besides the row count, the volumes must rise from the first row to the last. The strict
  // comparison with the middle row rules out a column that reads the same throughout, such as text
  // that converts to 0. The cursor must also stand on the first row.
  const bool sort_new_done =
      done(form, in_year, "sort") && volume(0) <= volume(grid->rowCount() - 1) &&
      volume(0) < volume(grid->rowCount() / 2) && form.Grid1->currentIndex().row() == 0;
  const Run sort_built = measured([&] { form.sort_column(1); });
  const bool sort_built_done = done(form, in_year, "sort");
  const Run copy = measured([&] { form.copy_row(); });
  // The copy adds one row to the grid, so it has to follow the sorts: done() with the year's
  // counts would fail from here on.
  const bool copy_done = grid->rowCount() == in_year.tickets + 1;
  // Counts as done when the box names the file and the volume total is above zero.
  const Run hand_off = measured([&] { form.hand_off(1); });
  const bool hand_off_done = form.Text1->text().contains("DORVO1.DBF") &&
                             station.state.report_totals.LUBE_TOTAL > xbase::Decimal();
  const bool complete = month_complete && year_complete && sort_new_done && sort_built_done &&
                        copy_done && hand_off_done;
  std::printf(
      "on the year: a new column sorted in %.1f ms (longest pause %.1f ms), the ticket number in "
      "%.1f ms, a row copied in %.1f ms\n",
      sort_new.ms, sort_new.longest_pause_ms, sort_built.ms, copy.ms);
  std::printf("on the year: the unit hand-off written in %.1f ms (longest pause %.1f ms)\n",
              hand_off.ms, hand_off.longest_pause_ms);
  // Each action is judged with its own check, so one that went wrong does not spoil the figures of
  // the others.
  met = keld::bench::figure("review_year_sort_new_column_longest_pause", sort_new.longest_pause_ms,
                            "ms", keld::bench::Goal::Below, 100, sort_new_done) &&
        met;
  met = keld::bench::figure("review_year_sort_ticket_number_longest_pause",
                            sort_built.longest_pause_ms, "ms", keld::bench::Goal::Below, 100,
                            sort_built_done) &&
        met;
  met = keld::bench::figure("review_year_row_copy_longest_pause", copy.longest_pause_ms, "ms",
                            keld::bench::Goal::Below, 100, copy_done) &&
        met;
  met = keld::bench::figure("review_year_hand_off_longest_pause", hand_off.longest_pause_ms, "ms",
                            keld::bench::Goal::Below, 100, hand_off_done) &&
        met;
  if (!complete) std::fprintf(stderr, "the review did not list what the day files hold\n");
  // Exit code 0 needs both the time goals and the completeness checks; a wrong call of the program
  // ends with 2 instead.
  return met && complete ? 0 : 1;
}
