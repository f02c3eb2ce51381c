#include "exchange/server_links.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

namespace keld::exchange {
namespace {

const char* tag(ServerDb db) {
  switch (db) {
    case ServerDb::nhnd1:
      return "nhnd1";
    case ServerDb::nhnd3:
      return "nhnd3";
    case ServerDb::nhnd2:
      return "nhnd2";
  }
  return "nhnd";
}

QString sqlite_path(const ServerSettings& s, ServerDb db) {
  QString p = db == ServerDb::nhnd1   ? s.database1
              : db == ServerDb::nhnd3 ? s.database2
                                      : s.quality_database;
  if (QFileInfo(p).isRelative() && !s.base_dir.isEmpty()) p = QDir(s.base_dir).absoluteFilePath(p);
  return p;
}

}  // namespace

ServerLinks::ServerLinks(ServerSettings settings)
    : settings_(std::move(settings)),
      dialect_(dialect_of(settings_.driver)),
      prefix_(QString("keld.exchange.%1.").arg(reinterpret_cast<quintptr>(this), 0, 16)) {}

ServerLinks::~ServerLinks() { close(); }

QString ServerLinks::connection_name(ServerDb db) const { return prefix_ + tag(db); }

bool ServerLinks::open(ServerDb db) {
  const QString name = connection_name(db);
  if (QSqlDatabase::contains(name)) {
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
  }
  if (dialect_ == Dialect::SQLite) {
    // The embedded server's files live in the plant folder; the driver creates a missing file
    // but not its folder.
    QDir().mkpath(QFileInfo(sqlite_path(settings_, db)).absolutePath());
  }
  QSqlDatabase d = QSqlDatabase::addDatabase("QODBC", name);
  d.setDatabaseName(connection_string(settings_, db));
  d.setConnectOptions("SQL_ATTR_LOGIN_TIMEOUT=15");
  if (d.open()) {
    if (dialect_ == Dialect::SQLite) {
      // The embedded server is a local copy of what the day files hold: a write-ahead log with
      // normal synchronisation keeps it consistent after a crash without a disk flush per
      // upload (a power cut may lose the last upload, which the next recount sends again).
      QSqlQuery pragma(d);
      pragma.exec("PRAGMA journal_mode=WAL");
      pragma.exec("PRAGMA synchronous=NORMAL");
    }
    last_error_ = QSqlError();
    if (dialect_ == Dialect::SqlServer && db != ServerDb::nhnd2) {
      QSqlQuery q(d);
      q.setForwardOnly(true);
      int level = 0;
      if (q.exec("SELECT compatibility_level FROM sys.databases WHERE name = DB_NAME()") &&
          q.next()) {
        level = q.value(0).toInt();
      }
      if (level < 130) {
        row_form_ = RowForm::Values;
        row_form_note_ =
            QString("%1: %2; the day goes up in VALUES statements instead of OPENJSON")
                .arg(tag(db), level > 0 ? QString("compatibility level %1 is below 130").arg(level)
                                        : QString("the compatibility level cannot be read"));
      }
    }
    return true;
  }
  last_error_ = scrub(d.lastError());
  d = QSqlDatabase();
  QSqlDatabase::removeDatabase(name);
  return false;
}

bool ServerLinks::is_open(ServerDb db) const {
  const QString name = connection_name(db);
  return QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen();
}

QSqlDatabase ServerLinks::database(ServerDb db) const {
  return QSqlDatabase::database(connection_name(db), false);
}

void ServerLinks::close() {
  for (ServerDb db : {ServerDb::nhnd1, ServerDb::nhnd3, ServerDb::nhnd2}) {
    const QString name = connection_name(db);
    if (!QSqlDatabase::contains(name)) continue;
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
  }
}

QString ServerLinks::scrub(const QString& text) const {
  QString out = text;
  for (const QString& secret : {settings_.password1, settings_.password2}) {
    if (secret.isEmpty()) continue;
    out.replace(secret, "****");
    // A driver may echo the braced form of the connection string's value as well.
    QString braced = secret;
    braced.replace("}", "}}");
    if (braced != secret) out.replace(braced, "****");
  }
  return out;
}

QSqlError ServerLinks::scrub(const QSqlError& e) const {
  return QSqlError(scrub(e.driverText()), scrub(e.databaseText()), e.type(),
                   scrub(e.nativeErrorCode()));
}

namespace {
// Problems of single values are said with the key's place in the file.
QString refusal_detail(const QString& problem, const ServerSettings& s) {
  return s.file_problem.isEmpty() ? "keld.ini [server] " + problem : problem;
}

// Which connection failed and where it was meant to go, for the person who mends the settings:
// the keys of keld.ini and their values, never a login's password.
QString connection_place(const ServerSettings& s, ServerDb db) {
  QString which, key, database;
  QString user = s.user2;
  switch (db) {
    case ServerDb::nhnd1:
      which = QString::fromUtf8("출하 데이터베이스 1");
      key = "database1";
      database = s.database1;
      user = s.user1;
      break;
    case ServerDb::nhnd3:
      which = QString::fromUtf8("출하 데이터베이스 2");
      key = "database2";
      database = s.database2;
      break;
    case ServerDb::nhnd2:
      which = QString::fromUtf8("품질 데이터베이스");
      key = "quality_database";
      database = s.quality_database;
      break;
  }
  QString place = which + " (keld.ini [server] driver=" + s.driver;
  if (!s.host.isEmpty()) place += ", host=" + s.host;
  if (s.port > 0) place += ", port=" + QString::number(s.port);
  place += ", " + key + "=" + database;
  if (!user.isEmpty()) place += ", user=" + user;
  return place + ")";
}
}  // namespace

QString server_connect_title() { return QString::fromUtf8("서버 연결 오류"); }

ConnectResult sql_연결(ServerLinks& links) {
  struct Step {
    ServerDb db;
    const char* message;
  };
  const Step steps[] = {
      {ServerDb::nhnd1, "출하 서버에 연결할 수 없습니다."},
      {ServerDb::nhnd3, "출하 서버에 연결할 수 없습니다."},
      {ServerDb::nhnd2, "품질 서버에 연결할 수 없습니다."},
  };
  // Settings that would connect but lose or garble rows are refused before any connection.
  if (const QString problem = settings_problem(links.settings()); !problem.isEmpty()) {
    ConnectResult r;
    r.ok = false;
    r.title = server_connect_title();
    r.message = QString::fromUtf8("출하 서버에 연결할 수 없습니다.");
    r.detail = refusal_detail(problem, links.settings());
    r.settings_refused = true;
    return r;
  }
  for (const Step& s : steps) {
    if (links.open(s.db)) continue;
    ConnectResult r;
    r.ok = false;
    r.title = server_connect_title();
    r.message = QString::fromUtf8(s.message);
    r.detail = links.scrub(connection_place(links.settings(), s.db) +
                           QString::fromUtf8("\r원인: ") + links.last_error().text());
    return r;
  }
  return {};
}

}  // namespace keld::exchange
