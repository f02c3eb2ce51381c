/*
 * Runs one parameterised statement through the ODBC C API on a connection Qt has already opened.
 * The constructor borrows Qt's connection handle and allocates a statement on it; prepare() hands
 * over the SQL once, and exec() can then run it repeatedly with fresh values. wide_binding()
 * decides how each value crosses to the driver, and exec() keeps the converted copies in Handle,
 * where the driver reads them. Driver failures come back as false, with diag() filling the error
 * kept for last_error().
 */
#include "exchange/wide_statement.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QDate>
#include <QSqlDriver>
#include <cstring>

namespace keld::exchange {

// The casts between SQLWCHAR and char16_t below rely on equal width; a 4-byte SQLWCHAR would
// garble the texts.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's SQLWCHAR is UTF-16");

// Texts up to this many characters go as nvarchar(n); longer ones (none of the day's columns is)
// as nvarchar(max).
constexpr unsigned long kMaxWideChars = 4000;

// Chooses by the variant's stored type; types without a case, such as double, go as their
// toString() text. Sizes count UTF-16 units, so 4001 of them switch to SQL_WLONGVARCHAR. An empty
// text is not NULL but gets size 1, since drivers may refuse a column of size 0.
WideBinding wide_binding(const QVariant& value) {
  WideBinding b;
  if (!value.isValid() || value.isNull()) {
    b.c_type = SQL_C_WCHAR;
    b.sql_type = SQL_WVARCHAR;
    b.column_size = 1;
    b.null = true;
    return b;
  }
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      b.c_type = SQL_C_SBIGINT;
      b.sql_type = SQL_BIGINT;
      b.column_size = 19;
      return b;
    case QMetaType::QDate:
      b.c_type = SQL_C_TYPE_DATE;
      b.sql_type = SQL_TYPE_DATE;
      b.column_size = 10;
      return b;
    default: {
      const auto n = static_cast<unsigned long>(value.toString().size());
      b.c_type = SQL_C_WCHAR;
      b.sql_type = n > kMaxWideChars ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
      b.column_size = n == 0 ? 1 : n;
      return b;
    }
  }
}

// Destroying a Handle frees its buffers but not the ODBC statement, so whoever drops one must call
// SQLFreeHandle first.
struct WideStatement::Handle {
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  // What the bound parameters point at, kept until the next exec.
  std::vector<std::u16string> texts;
  std::vector<SQLBIGINT> numbers;
  std::vector<SQL_DATE_STRUCT> dates;
  std::vector<SQLLEN> lengths;
};

namespace {

// Joins the messages of the handle's diagnostic records with blanks and keeps the SQLSTATE of the
// first. Must run before another ODBC call on the same handle, which would discard the records.
QSqlError diag(SQLSMALLINT type, SQLHANDLE handle, const QString& what) {
  QString text;
  QString state;
  SQLWCHAR sqlstate[6];
  SQLINTEGER native = 0;
  SQLWCHAR message[1024];
  SQLSMALLINT length = 0;
  for (SQLSMALLINT i = 1;
       SQLGetDiagRecW(type, handle, i, sqlstate, &native, message, 1024, &length) == SQL_SUCCESS;
       ++i) {
    if (!text.isEmpty()) text += ' ';
    text += QString::fromUtf16(reinterpret_cast<const char16_t*>(message),
                               std::min<qsizetype>(length, 1023));
    if (state.isEmpty()) state = QString::fromUtf16(reinterpret_cast<const char16_t*>(sqlstate), 5);
  }
  return QSqlError(what, text, QSqlError::StatementError, state);
}

}  // namespace

WideStatement::WideStatement(const QSqlDatabase& db) : h_(std::make_unique<Handle>()) {
  const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
  // Qt's ODBC driver hands out its connection handle as a SQLHANDLE (a void pointer).
  if (handle.isValid() && (handle.metaType() == QMetaType::fromType<SQLHANDLE>() ||
                           std::strcmp(handle.typeName(), "SQLHANDLE") == 0)) {
    // The connection stays Qt's: it is used here but not freed, and must stay open while this
    // object lives.
    h_->dbc = *static_cast<const SQLHANDLE*>(handle.constData());
  }
  if (h_->dbc == SQL_NULL_HDBC) {
    error_ = QSqlError("no ODBC connection handle", QString(), QSqlError::ConnectionError);
    return;
  }
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, h_->dbc, &h_->stmt))) {
    error_ = diag(SQL_HANDLE_DBC, h_->dbc, "cannot allocate a statement");
    h_->stmt = SQL_NULL_HSTMT;
  }
}

WideStatement::~WideStatement() {
  if (h_ && h_->stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, h_->stmt);
}

WideStatement::WideStatement(WideStatement&&) noexcept = default;
// Written out because a defaulted move would drop the old Handle and leak its statement. The
// source is left with a null h_, which is why the other methods test it.
WideStatement& WideStatement::operator=(WideStatement&& o) noexcept {
  if (this != &o) {
    if (h_ && h_->stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, h_->stmt);
    h_ = std::move(o.h_);
    rows_ = o.rows_;
    error_ = o.error_;
  }
  return *this;
}

bool WideStatement::prepare(const QString& sql) {
  // error_ is left alone here, so the constructor's report can still be read.
  if (!h_ || h_->stmt == SQL_NULL_HSTMT) return false;
  std::u16string text(reinterpret_cast<const char16_t*>(sql.utf16()), std::size_t(sql.size()));
  const SQLRETURN r =
      SQLPrepareW(h_->stmt, reinterpret_cast<SQLWCHAR*>(text.data()), SQLINTEGER(text.size()));
  if (!SQL_SUCCEEDED(r)) {
    error_ = diag(SQL_HANDLE_STMT, h_->stmt, "prepare");
    return false;
  }
  return true;
}

bool WideStatement::exec(const std::vector<const QVariant*>& values) {
  rows_ = -1;
  if (!h_ || h_->stmt == SQL_NULL_HSTMT) return false;
  Handle& h = *h_;
  // Drops the previous bindings before the buffers they point at are replaced.
  SQLFreeStmt(h.stmt, SQL_RESET_PARAMS);
  // The vectors get their full size before the loop takes addresses; growing them later would move
  // elements and leave bound pointers dangling.
  h.texts.assign(values.size(), {});
  h.numbers.assign(values.size(), 0);
  h.dates.assign(values.size(), SQL_DATE_STRUCT{});
  h.lengths.assign(values.size(), 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const QVariant& v = *values[i];
    const WideBinding b = wide_binding(v);
    SQLPOINTER data = nullptr;
    SQLLEN buffer = 0;
    if (b.null) {
      h.lengths[i] = SQL_NULL_DATA;
    } else if (b.c_type == SQL_C_SBIGINT) {
      h.numbers[i] = v.toLongLong();
      data = &h.numbers[i];
      buffer = sizeof(SQLBIGINT);
    } else if (b.c_type == SQL_C_TYPE_DATE) {
      const QDate d = v.toDate();
      h.dates[i] = SQL_DATE_STRUCT{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()),
                                   SQLUSMALLINT(d.day())};
      data = &h.dates[i];
      buffer = sizeof(SQL_DATE_STRUCT);
    } else {
      const QString s = v.toString();
      h.texts[i].assign(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size()));
      h.texts[i].push_back(u'\0');
      data = h.texts[i].data();
      buffer = SQLLEN(h.texts[i].size() * sizeof(char16_t));
      // The indicator counts bytes without the terminator: "AB" gives 4 here and a buffer of 6.
      h.lengths[i] = SQLLEN(s.size() * qsizetype(sizeof(char16_t)));
    }
    const SQLRETURN r = SQLBindParameter(h.stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, b.c_type,
                                         b.sql_type, b.column_size, 0, data, buffer, &h.lengths[i]);
    if (!SQL_SUCCEEDED(r)) {
      error_ = diag(SQL_HANDLE_STMT, h.stmt, QString("bind parameter %1").arg(i + 1));
      return false;
    }
  }
  const SQLRETURN r = SQLExecute(h.stmt);
  // SQL_NO_DATA means an UPDATE or DELETE that matched no row, not a failure.
  if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
    error_ = diag(SQL_HANDLE_STMT, h.stmt, "execute");
    SQLFreeStmt(h.stmt, SQL_CLOSE);
    return false;
  }
  SQLLEN count = -1;
  SQLRowCount(h.stmt, &count);
  rows_ = count;
  SQLFreeStmt(h.stmt, SQL_CLOSE);
  return true;
}

}  // namespace keld::exchange
