#pragma once
// One prepared statement run through the ODBC API itself on a connection that Qt opened, with
// every text bound wide (SQL_C_WCHAR as SQL_WVARCHAR: nvarchar on SQL Server). Qt's ODBC driver
// binds texts narrow when it takes a driver for one without Unicode (FreeTDS), and FreeTDS then
// converts them to the server's code page, which fails for Hangul under a Latin1 collation; bound
// wide, a text reaches the server as it stands whatever its collation. Values never enter the
// statement's text.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace keld::exchange {

// How one value is bound: its C type and SQL type (the ODBC codes), and whether it is NULL.
struct WideBinding {
  short c_type = 0;
  short sql_type = 0;
  unsigned long column_size = 0;
  bool null = false;
};
// The binding of a value: QString as SQL_C_WCHAR/SQL_WVARCHAR, whole numbers as SQL_C_SBIGINT/
// SQL_BIGINT, QDate as SQL_C_TYPE_DATE/SQL_TYPE_DATE, an invalid value as NULL.
WideBinding wide_binding(const QVariant& value);

class WideStatement {
 public:
  // On the connection's own ODBC handle (so the statement runs in its transaction).
  explicit WideStatement(const QSqlDatabase& db);
  ~WideStatement();
  WideStatement(WideStatement&&) noexcept;
  WideStatement& operator=(WideStatement&&) noexcept;
  WideStatement(const WideStatement&) = delete;
  WideStatement& operator=(const WideStatement&) = delete;

  bool prepare(const QString& sql);
  // Binds the values in order and runs the statement.
  bool exec(const std::vector<const QVariant*>& values);
  long long rows_affected() const { return rows_; }
  const QSqlError& last_error() const { return error_; }

 private:
  struct Handle;
  std::unique_ptr<Handle> h_;
  long long rows_ = -1;
  QSqlError error_;
};

}  // namespace keld::exchange
