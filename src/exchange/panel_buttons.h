#pragma once
// The console's rarer exchanges: "판넬전송" (the next requested day of the panel's log rewritten),
// "판넬복구" (the working day's backup put back) and "일괄전송" (a year of day files sent to
// shipment database 1 again). The questions, preconditions and reports of the buttons; the data
// steps are the panel transfer's and the day upload's.
#include <QString>
#include <filesystem>
#include <functional>

#include "core/services.h"
#include "exchange/panel_transfer.h"
#include "exchange/server_links.h"

namespace keld::exchange {

struct PanelButtonEnv {
  ServerLinks& links;
  PanelSettings panel;
  xbase::Session& session;
  std::filesystem::path working_folder;
  Dialogs& dialogs;
  std::function<void(const QString&)> log;  // the day log
  std::function<int()> random_seconds;      // 0..59; defaults to a random source
  // Set by the buttons as the old globals were.
  xbase::Date* ddate = nullptr;
  std::string* START_DATE = nullptr;
};

// Command15. Returns whether a day was rewritten.
bool click_판넬전송(PanelButtonEnv& env);
// Command17 for the working date yydate ("yyyy.mm.dd"). Returns whether the day was restored.
bool click_판넬복구(PanelButtonEnv& env, const QString& yydate);

// Command16: every day of `year` that has local day files replaces that day on shipment
// database 1 (the schedules of the year, then its tickets), each day's delete and inserts in one
// transaction; days without files keep their server rows. Stops at the first failure (that day
// rolled back, the report box shown). Returns the number of days sent, -1 when shipment
// database 1 cannot be reached.
struct BulkEnv {
  ServerLinks& links;
  xbase::Session& session;
  std::function<std::string(const std::string& stored)> resolve;  // stored name -> path
  QString v_법인코드, v_공장코드;
  std::function<void(const QString& title, const QStringList& first_seven)> report_error;
  std::function<void()> schedules_done;  // "예정완료"
};
int bulk_upload_year(BulkEnv& env, int year);

}  // namespace keld::exchange
