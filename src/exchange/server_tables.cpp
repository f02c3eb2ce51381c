#include "exchange/server_tables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace keld::exchange {
namespace {

// Kept identical to the files in sql/ (a test compares them).
constexpr const char kSQLiteScript[] =
    R"sql(-- Server tables of the day's upload, SQLite (the embedded server of a plant without one).
-- One row per schedule order (yejung) or ticket (songjang) of a plant's day; the exchange
-- replaces a day by corporation, plant and date, hence the index.

CREATE TABLE IF NOT EXISTS "yejung" (
  "date" date NOT NULL,
  "code" integer,
  "법인코드" varchar(3) NOT NULL,
  "공장코드" varchar(3) NOT NULL,
  "scode" varchar(10),
  "saho" varchar(100),
  "hcode" varchar(10),
  "hyun" varchar(100),
  "매출코드" varchar(20),
  "매입코드" varchar(20),
  "여신금액" numeric(15,2),
  "여신잔액" numeric(15,2),
  "bcode" varchar(10),
  "bhap" varchar(40),
  "hon" integer,
  "ye" numeric(9,2),
  "ch" numeric(9,2),
  "jan" numeric(9,2),
  "nuge" integer,
  "danga" varchar(20),
  "mg" varchar(10),
  "honhwa" varchar(40),
  "slmp" numeric(9,2),
  "gno" varchar(5),
  "gol" varchar(40),
  "sno" varchar(5),
  "simen" varchar(40),
  "sc" numeric(9,2),
  "silc" numeric(9,2),
  "b_ch" numeric(9,2),
  "b_nuge" integer,
  "f_time" integer,
  "f_ch" numeric(9,2),
  "f_nuge" integer,
  "prt" integer,
  "sta_time" varchar(10),
  "spc_time" varchar(10),
  "jagup" varchar(40),
  "remk" varchar(200),
  "f_carno" varchar(10),
  "s_ger" varchar(100),
  "s_hyun" varchar(100),
  "s_tel" varchar(40),
  "h_tel" varchar(40),
  "fly" varchar(40),
  "slag" varchar(40),
  "chk" integer,
  "chkman" varchar(40),
  "order_no" varchar(40),
  "d31_pri" numeric(15,2),
  "dc_pri" numeric(15,2)
);

CREATE INDEX IF NOT EXISTS "yejung_day" ON "yejung" ("법인코드", "공장코드", "date");

CREATE TABLE IF NOT EXISTS "songjang" (
  "date" date NOT NULL,
  "cono" integer,
  "code" integer,
  "법인코드" varchar(3) NOT NULL,
  "공장코드" varchar(3) NOT NULL,
  "scode" varchar(10),
  "saho" varchar(100),
  "hcode" varchar(10),
  "hyun" varchar(100),
  "매입코드" varchar(20),
  "매출코드" varchar(20),
  "bcode" varchar(10),
  "bhap" varchar(40),
  "hon" integer,
  "time" varchar(10),
  "cno" varchar(10),
  "name" varchar(40),
  "lube" numeric(9,2),
  "ye" numeric(9,2),
  "nuge2" numeric(9,2),
  "chek" integer,
  "nuge1" integer,
  "danga" varchar(20),
  "mg" varchar(10),
  "moltal" varchar(20),
  "mollube" numeric(9,2),
  "bno" varchar(5),
  "honhwa" varchar(40),
  "gol" varchar(40),
  "simen" varchar(40),
  "prt" integer,
  "m_bcode" varchar(10),
  "m_bhap" varchar(40),
  "chek_cont" varchar(20),
  "f_carnol" varchar(10),
  "s_ger" varchar(100),
  "s_hyun" varchar(100),
  "s_tel" varchar(40),
  "h_tel" varchar(40),
  "fly" varchar(40),
  "slag" varchar(40),
  "chkman" varchar(40),
  "order_no" varchar(40),
  "remk" varchar(200)
);

CREATE INDEX IF NOT EXISTS "songjang_day" ON "songjang" ("법인코드", "공장코드", "date");
)sql";

constexpr const char kPostgreSQLScript[] =
    R"sql(-- Server tables of the day's upload, PostgreSQL (tests and benchmark).
-- One row per schedule order (yejung) or ticket (songjang) of a plant's day; the exchange
-- replaces a day by corporation, plant and date, hence the index.

CREATE TABLE IF NOT EXISTS "yejung" (
  "date" date NOT NULL,
  "code" integer,
  "법인코드" varchar(3) NOT NULL,
  "공장코드" varchar(3) NOT NULL,
  "scode" varchar(10),
  "saho" varchar(100),
  "hcode" varchar(10),
  "hyun" varchar(100),
  "매출코드" varchar(20),
  "매입코드" varchar(20),
  "여신금액" numeric(15,2),
  "여신잔액" numeric(15,2),
  "bcode" varchar(10),
  "bhap" varchar(40),
  "hon" integer,
  "ye" numeric(9,2),
  "ch" numeric(9,2),
  "jan" numeric(9,2),
  "nuge" integer,
  "danga" varchar(20),
  "mg" varchar(10),
  "honhwa" varchar(40),
  "slmp" numeric(9,2),
  "gno" varchar(5),
  "gol" varchar(40),
  "sno" varchar(5),
  "simen" varchar(40),
  "sc" numeric(9,2),
  "silc" numeric(9,2),
  "b_ch" numeric(9,2),
  "b_nuge" integer,
  "f_time" integer,
  "f_ch" numeric(9,2),
  "f_nuge" integer,
  "prt" integer,
  "sta_time" varchar(10),
  "spc_time" varchar(10),
  "jagup" varchar(40),
  "remk" varchar(200),
  "f_carno" varchar(10),
  "s_ger" varchar(100),
  "s_hyun" varchar(100),
  "s_tel" varchar(40),
  "h_tel" varchar(40),
  "fly" varchar(40),
  "slag" varchar(40),
  "chk" integer,
  "chkman" varchar(40),
  "order_no" varchar(40),
  "d31_pri" numeric(15,2),
  "dc_pri" numeric(15,2)
);

CREATE INDEX IF NOT EXISTS "yejung_day" ON "yejung" ("법인코드", "공장코드", "date");

CREATE TABLE IF NOT EXISTS "songjang" (
  "date" date NOT NULL,
  "cono" integer,
  "code" integer,
  "법인코드" varchar(3) NOT NULL,
  "공장코드" varchar(3) NOT NULL,
  "scode" varchar(10),
  "saho" varchar(100),
  "hcode" varchar(10),
  "hyun" varchar(100),
  "매입코드" varchar(20),
  "매출코드" varchar(20),
  "bcode" varchar(10),
  "bhap" varchar(40),
  "hon" integer,
  "time" varchar(10),
  "cno" varchar(10),
  "name" varchar(40),
  "lube" numeric(9,2),
  "ye" numeric(9,2),
  "nuge2" numeric(9,2),
  "chek" integer,
  "nuge1" integer,
  "danga" varchar(20),
  "mg" varchar(10),
  "moltal" varchar(20),
  "mollube" numeric(9,2),
  "bno" varchar(5),
  "honhwa" varchar(40),
  "gol" varchar(40),
  "simen" varchar(40),
  "prt" integer,
  "m_bcode" varchar(10),
  "m_bhap" varchar(40),
  "chek_cont" varchar(20),
  "f_carnol" varchar(10),
  "s_ger" varchar(100),
  "s_hyun" varchar(100),
  "s_tel" varchar(40),
  "h_tel" varchar(40),
  "fly" varchar(40),
  "slag" varchar(40),
  "chkman" varchar(40),
  "order_no" varchar(40),
  "remk" varchar(200)
);

CREATE INDEX IF NOT EXISTS "songjang_day" ON "songjang" ("법인코드", "공장코드", "date");
)sql";

constexpr const char kSqlServerScript[] =
    R"sql(-- Server tables of the day's upload, SQL Server (reached through FreeTDS).
-- One row per schedule order (yejung) or ticket (songjang) of a plant's day; the exchange
-- replaces a day by corporation, plant and date, hence the index.

IF OBJECT_ID(N'dbo.yejung', N'U') IS NULL
CREATE TABLE "yejung" (
  "date" date NOT NULL,
  "code" int,
  "법인코드" nvarchar(3) NOT NULL,
  "공장코드" nvarchar(3) NOT NULL,
  "scode" nvarchar(10),
  "saho" nvarchar(100),
  "hcode" nvarchar(10),
  "hyun" nvarchar(100),
  "매출코드" nvarchar(20),
  "매입코드" nvarchar(20),
  "여신금액" decimal(15,2),
  "여신잔액" decimal(15,2),
  "bcode" nvarchar(10),
  "bhap" nvarchar(40),
  "hon" int,
  "ye" decimal(9,2),
  "ch" decimal(9,2),
  "jan" decimal(9,2),
  "nuge" int,
  "danga" nvarchar(20),
  "mg" nvarchar(10),
  "honhwa" nvarchar(40),
  "slmp" decimal(9,2),
  "gno" nvarchar(5),
  "gol" nvarchar(40),
  "sno" nvarchar(5),
  "simen" nvarchar(40),
  "sc" decimal(9,2),
  "silc" decimal(9,2),
  "b_ch" decimal(9,2),
  "b_nuge" int,
  "f_time" int,
  "f_ch" decimal(9,2),
  "f_nuge" int,
  "prt" int,
  "sta_time" nvarchar(10),
  "spc_time" nvarchar(10),
  "jagup" nvarchar(40),
  "remk" nvarchar(200),
  "f_carno" nvarchar(10),
  "s_ger" nvarchar(100),
  "s_hyun" nvarchar(100),
  "s_tel" nvarchar(40),
  "h_tel" nvarchar(40),
  "fly" nvarchar(40),
  "slag" nvarchar(40),
  "chk" int,
  "chkman" nvarchar(40),
  "order_no" nvarchar(40),
  "d31_pri" decimal(15,2),
  "dc_pri" decimal(15,2)
);

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'yejung_day')
CREATE INDEX "yejung_day" ON "yejung" ("법인코드", "공장코드", "date");

IF OBJECT_ID(N'dbo.songjang', N'U') IS NULL
CREATE TABLE "songjang" (
  "date" date NOT NULL,
  "cono" int,
  "code" int,
  "법인코드" nvarchar(3) NOT NULL,
  "공장코드" nvarchar(3) NOT NULL,
  "scode" nvarchar(10),
  "saho" nvarchar(100),
  "hcode" nvarchar(10),
  "hyun" nvarchar(100),
  "매입코드" nvarchar(20),
  "매출코드" nvarchar(20),
  "bcode" nvarchar(10),
  "bhap" nvarchar(40),
  "hon" int,
  "time" nvarchar(10),
  "cno" nvarchar(10),
  "name" nvarchar(40),
  "lube" decimal(9,2),
  "ye" decimal(9,2),
  "nuge2" decimal(9,2),
  "chek" int,
  "nuge1" int,
  "danga" nvarchar(20),
  "mg" nvarchar(10),
  "moltal" nvarchar(20),
  "mollube" decimal(9,2),
  "bno" nvarchar(5),
  "honhwa" nvarchar(40),
  "gol" nvarchar(40),
  "simen" nvarchar(40),
  "prt" int,
  "m_bcode" nvarchar(10),
  "m_bhap" nvarchar(40),
  "chek_cont" nvarchar(20),
  "f_carnol" nvarchar(10),
  "s_ger" nvarchar(100),
  "s_hyun" nvarchar(100),
  "s_tel" nvarchar(40),
  "h_tel" nvarchar(40),
  "fly" nvarchar(40),
  "slag" nvarchar(40),
  "chkman" nvarchar(40),
  "order_no" nvarchar(40),
  "remk" nvarchar(200)
);

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'songjang_day')
CREATE INDEX "songjang_day" ON "songjang" ("법인코드", "공장코드", "date");
)sql";

// The scripts hold no semicolon but at a statement's end.
QStringList statements(const QString& script) {
  QStringList out;
  QString current;
  for (const QString& line : script.split('\n')) {
    if (line.trimmed().startsWith("--")) continue;
    current += line + '\n';
    if (line.trimmed().endsWith(';')) {
      QString s = current.trimmed();
      s.chop(1);
      out << s;
      current.clear();
    }
  }
  if (!current.trimmed().isEmpty()) out << current.trimmed();
  return out;
}

}  // namespace

QString server_table_script(Dialect dialect) {
  switch (dialect) {
    case Dialect::SQLite:
      return QString::fromUtf8(kSQLiteScript);
    case Dialect::PostgreSQL:
      return QString::fromUtf8(kPostgreSQLScript);
    case Dialect::SqlServer:
      return QString::fromUtf8(kSqlServerScript);
  }
  return {};
}

QString server_table_script_name(Dialect dialect) {
  switch (dialect) {
    case Dialect::SQLite:
      return "server_sqlite.sql";
    case Dialect::PostgreSQL:
      return "server_postgresql.sql";
    case Dialect::SqlServer:
      return "server_mssql.sql";
  }
  return {};
}

void create_server_tables(ServerLinks& links, Dialect dialect) {
  const QStringList script = statements(server_table_script(dialect));
  for (ServerDb db : {ServerDb::nhnd1, ServerDb::nhnd3}) {
    if (!links.is_open(db) && !links.open(db)) {
      throw ServerError(links.scrub(links.last_error().text()).toStdString());
    }
    QSqlDatabase d = links.database(db);
    for (const QString& s : script) {
      QSqlQuery q(d);
      if (!q.exec(s)) {
        throw ServerError(
            (links.connection_name(db) + ": " + links.scrub(q.lastError().text())).toStdString());
      }
    }
  }
}

void create_server_tables(ServerLinks& links) { create_server_tables(links, links.dialect()); }

}  // namespace keld::exchange
