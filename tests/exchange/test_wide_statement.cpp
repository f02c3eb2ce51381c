// The VALUES form's texts go to the driver wide, as nvarchar parameters, whatever the toolkit
// would bind: a FreeTDS connection to a database of a Latin1 collation otherwise converts them to
// that code page and every Hangul text fails (error 2402).
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QDate>

#include "exchange/day_upload.h"
#include "exchange/wide_statement.h"

namespace {

using keld::exchange::wide_binding;

TEST(WideStatement, TextsAreBoundWideAndNumbersAndDatesByTheirOwnTypes) {
  struct Case {
    QVariant value;
    short c_type, sql_type;
    unsigned long size;
    bool null;
  } cases[] = {
      {QString::fromUtf8("대한건설(주)"), SQL_C_WCHAR, SQL_WVARCHAR, 7, false},
      {QString::fromUtf8(""), SQL_C_WCHAR, SQL_WVARCHAR, 1, false},
      {QString("12.50"), SQL_C_WCHAR, SQL_WVARCHAR, 5, false},  // decimals as exact text
      {QString(4001, QChar(u'가')), SQL_C_WCHAR, SQL_WLONGVARCHAR, 4001, false},
      {QVariant(qlonglong(1234567890123)), SQL_C_SBIGINT, SQL_BIGINT, 19, false},
      {QVariant(7), SQL_C_SBIGINT, SQL_BIGINT, 19, false},
      {QVariant(QDate(2026, 12, 26)), SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, false},
      {QVariant(), SQL_C_WCHAR, SQL_WVARCHAR, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toString().left(20).toStdString());
    const keld::exchange::WideBinding b = wide_binding(c.value);
    EXPECT_EQ(b.c_type, c.c_type);
    EXPECT_EQ(b.sql_type, c.sql_type);
    EXPECT_EQ(b.column_size, c.size);
    EXPECT_EQ(b.null, c.null);
  }
}

// The statement carries markers only: no value of the day ever enters its text.
TEST(WideStatement, TheValuesStatementHoldsNoValue) {
  const auto table = keld::exchange::songjang_table();
  const QString sql = keld::exchange::insert_values_sql(table, 3);
  int bound = 0;
  for (auto k : table.kinds) {
    bound += k != keld::exchange::ColumnKind::Empty && k != keld::exchange::ColumnKind::Zero;
  }
  EXPECT_EQ(sql.count(QChar(u'?')), 3 * bound);
  EXPECT_FALSE(sql.contains(QString::fromUtf8("대한")));
  EXPECT_TRUE(sql.startsWith("INSERT INTO "));
}

}  // namespace
