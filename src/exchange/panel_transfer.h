#pragma once
// The batch panel's production log (table `s` of the panel's monthly database) rewritten for one
// day from the quality database's batch records, and put back from the local backup of the
// panel's own rows.
//
// The panel database is an ODBC connection string of the installation in which "{file}" stands
// for the month's file, Year<yyyy>\SvD<mm>.Mdb under the panel share (or under the local test
// location when test.txt exists). A day's delete and inserts run in one transaction where the
// driver has them, so a failed insert leaves the panel's day as it was.
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/services.h"
#include "exchange/server_links.h"
#include "xbase/date.h"
#include "xbase/decimal.h"
#include "xbase/table.h"

namespace keld::exchange {

struct PanelSettings {
  QString connection;     // ODBC connection string with {file}
  QString share;          // folder of the panel computer's share
  QString test_location;  // the local stand-in used while test.txt exists
};
// Group [panel] of the installation's INI file; missing keys read as empty.
PanelSettings read_panel_settings(const QString& ini_path);

// "Year2014\SvD03.Mdb"
QString panel_month_file(const xbase::Date& d);
// The two forms of PrD that name the day: "03-05" and " 3-05" (one form in October to December).
QStringList panel_prd_forms(const xbase::Date& d);

// A request's dateX as a real date: a date value, or text yyyy.mm.dd, yyyy-mm-dd or yyyymmdd.
// Anything else gives nullopt, so no file or table name is ever formed from it.
std::optional<xbase::Date> request_date(const QVariant& dateX);

// --- the 58 columns of `s`
const QStringList& panel_log_columns();
// The backup pdata\ss<yymmdd>.DBF holds the columns of `s` under the same names. This is the
// layout of a column whose type the panel does not tell.
xbase::Structure panel_backup_layout();
// The backup's layout for rows read from the panel: each column as the panel's own column type
// gives it (whole numbers, numbers with their decimals, texts of their width, dates, logicals),
// widened where a stored value needs more, so every value is kept as it stood. A value that no
// field can hold (a text past 254 bytes, a number past 18 digits) throws, naming the column.
xbase::Structure panel_backup_layout(const QSqlRecord& columns,
                                     const std::vector<QVariantList>& rows);
// A backup row's value as the restore binds it: a whole-number field as an integer, a number
// with decimals as its exact decimal text, a text as text (empty, not NULL, when blank), a date
// as a date; a blank number, date or logical as NULL of its type, and a text of NUL bytes (the
// backup's mark of a NULL text) as a NULL text.
QVariant backup_value(const xbase::Table& backup, int field);

// A 4-character cell of MOGS, LpG and LpS: at most 3 characters with one decimal, halves up on
// the decimal value, two digits before the point lose the decimal; padded with "0" on the left.
// A value that does not fit gives "****" and sets *overflow.
QString cell4(const xbase::Decimal& v, bool* overflow = nullptr);
// A 5-character SetD cell, right-aligned: `decimals` places as far as 5 characters allow
// (fewer when needed); exactly 0 is "    0". "*****" when even the whole number does not fit.
QString cell5(const xbase::Decimal& v, int decimals, bool* overflow = nullptr);

// One batch record of ds1000000, its numbers as the server's decimal text.
struct BatchRecord {
  std::vector<std::pair<QString, QVariant>> values;
  QVariant value(const QString& column) const;
  xbase::Decimal number(const QString& column) const;  // blank or unreadable text reads as 0
  QString text(const QString& column) const;
};

struct BuiltRow {
  QVariantList values;     // 58 values in column order
  QStringList overflowed;  // "column" of every cell that did not fit (for the day log)
};
// The row of `s` written for measured batch m with its set-value row p (nullptr: none), on day d,
// with `seconds` (0..59) appended to the time.
BuiltRow build_panel_row(const BatchRecord& m, const BatchRecord* p, const xbase::Date& d,
                         int seconds);

// What the transfer asks of the station around it.
struct PanelUi {
  std::function<bool(const QString& title, const QString& text)> yes_no;  // question icon
  std::function<void(const QString& title, const QString& text, Dialogs::Icon icon)> ok;
  std::function<void(const QString& line)> log;  // the day log
  std::function<int()> random_seconds;           // 0..59
};

class PanelTransfer {
 public:
  // quality: the open quality-database connection (nhnd2); backup_folder: the working folder's
  // pdata; test_mode: test.txt exists.
  PanelTransfer(PanelSettings settings, QSqlDatabase quality, xbase::Session& session,
                std::string pdata_folder, QString v_법인코드, QString v_공장코드, bool test_mode,
                PanelUi ui);
  ~PanelTransfer();

  // pan_연결: opens the month's file of d; false (and the message) when it cannot be opened.
  bool pan_연결(const xbase::Date& d);
  bool panck() const { return panck_; }
  void close_panel();

  // The requests of this corporation in date order (the raw dateX values, for deleting them).
  std::optional<std::vector<QVariant>> requests();
  void delete_request(const QVariant& dateX);

  // The rewrite of day d (request: the dateX value of its request). True when it ran through
  // to "전송종료".
  bool 판넬전송(const xbase::Date& d, const QVariant& request);
  // Puts the backup of day d back; the backup's rows are inserted as stored.
  bool restore(const xbase::Date& d);

  // The day's first backup, the one the restore reads; a later rewrite that finds own rows of the
  // panel again keeps it and writes ss<yymmdd>-2.DBF, -3... beside it.
  std::string backup_path(const xbase::Date& d) const;
  QString panel_connection_name() const { return panel_name_; }

 private:
  bool rewrite_connected(const xbase::Date& d, const QVariant& request);
  bool restore_connected(const xbase::Date& d, const std::vector<QVariantList>& rows);
  bool delete_day(QSqlDatabase& db, const xbase::Date& d, QString* error);
  bool insert_rows(QSqlDatabase& db, const std::vector<QVariantList>& rows, QStringList* report);
  void write_backup(const xbase::Date& d, const QSqlRecord& columns,
                    const std::vector<QVariantList>& rows);

  PanelSettings settings_;
  QSqlDatabase quality_;
  xbase::Session& session_;
  std::string pdata_folder_;
  QString corp_, plant_;
  bool test_mode_;
  PanelUi ui_;
  QString panel_name_;
  bool panck_ = false;
};

}  // namespace keld::exchange
