/*
 * Creates the upload tables by running one dialect's SQL script, statement by statement, on both
 * shipment databases. The script text is cut into statements first, and these run in file order,
 * so a later one can build on a table made by an earlier one. The first failure throws and ends
 * the run; statements that ran before it are not undone here.
 */
#include "exchange/server_tables.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace keld::exchange {
namespace {

// The scripts hold no semicolon but at a statement's end.
QStringList statements(const QString& script) {
  QStringList out;
  QString current;
  for (const QString& line : script.split('\n')) {
    if (line.trimmed().startsWith("--")) continue;
    current += line + '\n';
    // A statement ends where a line's last visible character is a semicolon, which is cut off
    // before the statement goes to the driver. A comment behind that semicolon would hide the end
    // and join two statements.
    if (line.trimmed().endsWith(';')) {
      QString s = current.trimmed();
      s.chop(1);
      out << s;
      current.clear();
    }
  }
  // A last statement may lack its semicolon.
  if (!current.trimmed().isEmpty()) out << current.trimmed();
  return out;
}

}  // namespace

QString server_table_script(Dialect dialect) {
  // The scripts in sql/ are compiled into the program as resources, so the installed program
  // creates exactly the tables the files describe.
  QFile f(":/sql/" + server_table_script_name(dialect));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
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
