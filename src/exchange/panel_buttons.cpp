/*
 * Puts questions and checks in front of the data steps and reports why a step is not taken. Both
 * panel buttons build a short-lived PanelTransfer through make_transfer and return false at the
 * first refusal or missing precondition; only their last call changes the panel's data. The bulk
 * send does not use PanelTransfer: it walks the calendar of the year, opens the day files that
 * exist and passes each to the day upload. Dialogs, logging and the optional date outputs come
 * from the caller's environment.
 */
#include "exchange/panel_buttons.h"

#include <QRandomGenerator>
#include <filesystem>
#include <set>

#include "exchange/day_upload.h"
#include "xbase/table.h"

namespace keld::exchange {

namespace fs = std::filesystem;

namespace {

QString dotted(const xbase::Date& d) {
  return QString("%1.%2.%3")
      .arg(d.year, 4, 10, QChar('0'))
      .arg(d.month, 2, 10, QChar('0'))
      .arg(d.day, 2, 10, QChar('0'));
}

// The callbacks hold a reference to env, so env has to outlive the returned object. When the
// caller supplies no source of seconds, a random number from 0 to 59 is used.
PanelTransfer make_transfer(PanelButtonEnv& env) {
  PanelUi ui;
  ui.yes_no = [&env](const QString& t, const QString& x) {
    return env.dialogs.yes_no(t, x, Dialogs::Icon::Question);
  };
  ui.ok = [&env](const QString& t, const QString& x, Dialogs::Icon i) { env.dialogs.ok(t, x, i); };
  ui.log = env.log;
  ui.random_seconds = env.random_seconds ? env.random_seconds : [] {
    return int(QRandomGenerator::global()->bounded(60));
  };
  // Only the existence of test.txt counts, and it is looked up again for each transfer; it makes
  // the panel file come from the test location instead of the share.
  const bool test_mode = fs::exists(env.working_folder / "test.txt");
  return PanelTransfer(env.panel, env.links.database(ServerDb::nhnd2), env.session,
                       (env.working_folder / "pdata").string(), env.links.settings().v_법인코드,
                       env.links.settings().v_공장코드, test_mode, ui);
}

}  // namespace

bool click_판넬전송(PanelButtonEnv& env) {
  if (!env.dialogs.yes_no("진행 확인",
                          "판넬에서 실행중인 모든 프로그램을 종료하신후\r [확인]을 눌러주세요 ",
                          Dialogs::Icon::Question)) {
    return false;
  }
  if (!env.links.is_open(ServerDb::nhnd2) && !env.links.open(ServerDb::nhnd2)) {
    env.dialogs.ok(server_connect_title(),
                   "품질 서버에 연결할 수 없습니다.\r인터넷 상태를 확인해주세요 ",
                   Dialogs::Icon::Stop);
    return false;
  }
  PanelTransfer transfer = make_transfer(env);
  const auto requests = transfer.requests();
  if (!requests || requests->empty()) {
    env.dialogs.ok(QString(), "전송요청된 날짜가 없습니다.", Dialogs::Icon::None);
    return false;
  }
  // A request whose date cannot be read names no file: it is reported and kept, and the next
  // readable one is taken.
  std::optional<xbase::Date> d;
  QVariant request;
  for (const QVariant& r : *requests) {
    d = request_date(r);
    if (d) {
      // The value is kept as the server gave it, beside the parsed date, because the request is
      // later deleted by comparing dateX with this same value.
      request = r;
      break;
    }
    env.dialogs.ok(QString(), "전송요청 날짜를 읽을 수 없습니다: " + r.toString().left(40),
                   Dialogs::Icon::Exclamation);
  }
  if (!d) return false;
  const QString text = dotted(*d);
  // Set before the question, so ddate holds the requested day even when the clerk declines;
  // START_DATE changes only after the yes.
  if (env.ddate) *env.ddate = *d;
  if (!env.dialogs.yes_no("교체 확인", text + "일자 판넬 데이터를 교체합니다. ",
                          Dialogs::Icon::Question)) {
    return false;
  }
  if (env.START_DATE) *env.START_DATE = text.toStdString();
  return transfer.판넬전송(*d, request);
}

// Restoring reads a local backup and writes to the panel, so the quality database is not checked
// here as it is for a transfer.
bool click_판넬복구(PanelButtonEnv& env, const QString& yydate) {
  const auto d = request_date(QVariant(yydate));
  if (!d) return false;
  if (!env.dialogs.yes_no("진행 확인",
                          yydate + "일자 데이터를 복구합니다\r판넬의 모든 프로그램을 종료해주세요",
                          Dialogs::Icon::Question)) {
    return false;
  }
  if (env.START_DATE) *env.START_DATE = yydate.toStdString();
  PanelTransfer transfer = make_transfer(env);
  const std::string backup = transfer.backup_path(*d);
  if (!fs::exists(backup)) {
    env.dialogs.ok(QString(), "복구가능한 파일이 없습니다.", Dialogs::Icon::None);
    return false;
  }
  {
    // The block closes the shared table before restore opens the same file again.
    xbase::Table t = xbase::Table::open(env.session, backup, xbase::Mode::Shared);
    if (t.count() == 0) {
      env.dialogs.ok(QString(), "복구가능한 데이터가 없습니다.", Dialogs::Icon::None);
      return false;
    }
  }
  if (!env.dialogs.yes_no("교체 확인", yydate + "일자 판넬 데이터를 교체합니다. ",
                          Dialogs::Icon::Question)) {
    return false;
  }
  return transfer.restore(*d);
}

int bulk_upload_year(BulkEnv& env, int year) {
  if (!env.links.open(ServerDb::nhnd1)) return -1;
  const auto first = xbase::Date::make(year, 1, 1);
  if (!first) return 0;
  std::set<std::string> days;
  // The schedules of the year first, then its tickets, as the re-send always went.
  for (bool tickets : {false, true}) {
    // The loop ends when adding a day leaves the year, so leap years need no special case.
    for (std::optional<xbase::Date> d = first; d->year == year; d = d->add_days(1)) {
      const std::string stored = (tickets ? "sodbf\\SO" : "yedbf\\YE") + d->yymmdd() + ".DBF";
      const std::string path = env.resolve(stored);
      if (!fs::exists(path)) continue;
      xbase::Table day = xbase::Table::open(env.session, path, xbase::Mode::Shared);
      bool failed = false;
      DayUploadInput in{day,
                        env.resolve(tickets ? "sodbf\\wap_song" : "yedbf\\wap_keld"),
                        *d,
                        env.v_법인코드,
                        env.v_공장코드,
                        false,
                        {},
                        [&](const QString& t, const QStringList& items) {
                          failed = true;
                          if (env.report_error) env.report_error(t, items);
                        }};
      in.database1_only = true;
      const UploadResult r = tickets ? 송장읽기(env.links, in) : 예정읽기(env.links, in);
      // The days finished so far are returned, so a failure on the very first file gives 0, while
      // -1 is kept for a failed connection.
      if (!r.ok || failed) return int(days.size());
      // A set, because a day with both a schedule and tickets comes by twice and counts once.
      days.insert(d->yymmdd());
    }
    if (!tickets && env.schedules_done) env.schedules_done();
  }
  return int(days.size());
}

}  // namespace keld::exchange
