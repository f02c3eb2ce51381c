#pragma once
// The upload of the working day to both shipment databases, run at the end of every recount:
// 예정읽기 sends the schedule to yejung, 송장읽기 the tickets to songjang.
//
// Each database gets one transaction: the day's rows of this corporation and plant are deleted
// and the day's rows inserted, then it commits. Any failure rolls back, so the server keeps its
// previous copy of the day whole, and the error box is shown. Statements are prepared once, carry
// every value as a bound parameter (the rows as one JSON text the server unpacks) and send up to
// 500 rows each.
//
// The upload leaves the console's schedule lock `work` alone: that flag says whether the clerk
// has the schedule open for editing (the edit-mode box), and an upload that reset it after every
// recount would unlock a schedule the clerk had locked. The exchange keeps its own busy state in
// ServerLinks::uploading(), and the result says whether the upload went through.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "exchange/server_links.h"
#include "xbase/date.h"
#include "xbase/decimal.h"
#include "xbase/table.h"

namespace keld::exchange {

using ProgressFn = std::function<void(const QString& label27)>;
using ErrorBoxFn = std::function<void(const QString& title, const QStringList& first_seven)>;

struct DayUploadInput {
  xbase::Table& day;         // the working day's schedule (YEJUNG) or tickets (SONGJANG)
  std::string staging_path;  // yedbf\wap_keld.dbf or sodbf\wap_song.dbf, resolved
  xbase::Date date;          // the working date yydate
  QString v_법인코드;
  QString v_공장코드;
  // The day's file was just created empty (working-day switch) and has held nothing to send
  // since: then the server's rows of that day stay until there is a row to send. The caller
  // clears it once an upload of the file has sent a row.
  bool created_empty = false;
  ProgressFn progress;      // the console's production label Label27
  ErrorBoxFn report_error;  // the OK box with the driver's first seven items
  // Only shipment database 1 (the bulk re-send of a year); the recount writes both.
  bool database1_only = false;
};

// A row left out of an upload because one of its values cannot be read (a number stored as
// asterisks): the day file, its record, the field.
struct LeftOutRow {
  std::string file;
  std::uint32_t recno = 0;
  std::string field;
  bool operator<(const LeftOutRow& o) const {
    return std::tie(file, recno, field) < std::tie(o.file, o.recno, o.field);
  }
};

struct UploadResult {
  bool ok = true;
  bool skipped = false;  // created_empty and nothing to send: the server was not touched
  int staged = 0;        // rows copied into the staging table
  int sent = 0;          // rows inserted into each database
  QString error;         // the failure, passwords taken out (for the day log)
  std::vector<LeftOutRow> left_out;  // rows that did not go up; the others did
};

UploadResult 예정읽기(ServerLinks& links, const DayUploadInput& in);
UploadResult 송장읽기(ServerLinks& links, const DayUploadInput& in);

// --- the pieces, for the benchmark and the tests

// Empty and Zero are the columns the plant never fills: fixed '' and 0 in the statement itself.
enum class ColumnKind { Text, Int, Dec2, Date, Empty, Zero };

struct ServerTable {
  QString name;
  QStringList columns;
  std::vector<ColumnKind> kinds;
};
const ServerTable& yejung_table();
const ServerTable& songjang_table();

// The day's INSERT: one bound parameter, a JSON array of the rows (rows_json), read on the
// server into a row set; identifiers quoted.
QString insert_sql(const ServerTable& t, Dialect dialect);
QString rows_json(const ServerTable& t, const std::vector<QVariantList>& rows, int begin, int end);
// The embedded server's form of the same rows: each row an array of the bound columns in order,
// texts unescaped (SQLite takes the text as it is and finds an element by its position, about
// twice as fast as by a key).
QString rows_json_arrays(const ServerTable& t, const std::vector<QVariantList>& rows, int begin,
                         int end);
// One row per statement, values bound one by one: the way of a server without JSON, kept for
// comparison.
QString insert_values_sql(const ServerTable& t, int rows);
QString delete_sql(const ServerTable& t);

// The staging tables. Their texts and numbers take the widths of the day file's fields, so
// nothing is cut on the way; the two codes take the width of the codes.
xbase::Structure wap_keld_layout(const xbase::Table& schedule, int code_width = 3);
xbase::Structure wap_song_layout(const xbase::Table& tickets, int code_width = 3);

struct DayRows {
  int staged = 0;
  std::vector<QVariantList> rows;  // the bound values, in column order
  xbase::Decimal total;            // tickets: the m3 of the rows sent but CHEK 1
  std::vector<LeftOutRow> left_out;
};
// Stage the day's rows and read back what goes to the server. Throw xbase::Error on a table
// fault; a row with a value the server cannot take (a number stored as asterisks) is left out
// and named in left_out, so one bad row never keeps the rest of the day from the server.
DayRows prepare_schedule(const DayUploadInput& in);
DayRows prepare_tickets(const DayUploadInput& in);

// The Label27 text after `position` of `count` rows.
QString progress_text(int position, int count, const xbase::Decimal& total);

}  // namespace keld::exchange
