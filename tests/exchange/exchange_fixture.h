/*
 * Builds a day's schedule and ticket tables in a temporary folder and offers two server back ends
 * with the same static members, so one test suite can run on either. A test fills Plant with rows,
 * passes schedule_input or ticket_input with the back end's settings to the upload, and reads the
 * server back as texts through server_rows. The corporation and plant codes in the settings are
 * the ones the rows are later selected by. PgBackend needs SetUpTestSuite before anything else,
 * because its folder and port are static state set there, while SqliteBackend needs no
 * preparation.
 */
#pragma once
// A temporary plant folder with a day's schedule and tickets, and the two server back ends the
// exchange is tested on: SQLite files (the embedded server) and a private PostgreSQL.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <vector>

#include "exchange/day_upload.h"
#include "exchange/server_links.h"
#include "exchange/server_settings.h"
#include "exchange/server_tables.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace keld::exchange::testing {

// Widths count CP949 bytes, in which a Hangul syllable takes two, so a 40-byte field holds 20
// syllables. A second number on a numeric field is its decimals.
inline xbase::Structure schedule_layout() {
  using xbase::C;
  using xbase::N;
  return {N("CODE", 2),  C("SCODE", 6),  C("SAHO", 40), C("HCODE", 4), C("HYUN", 40),
          C("BCODE", 5), C("BHAP", 20),  N("YE", 7, 2), N("CH", 7, 2), N("JAN", 7, 2),
          N("NUGE", 3),  C("F_TIME", 4), C("MG", 2),    C("REMK", 40)};
}

// The fields from CODE to BHAP have the same widths as in the schedule.
inline xbase::Structure ticket_layout() {
  using xbase::C;
  using xbase::N;
  return {N("CONO", 4),  N("CODE", 2),  C("SCODE", 6),     C("SAHO", 40),    C("HCODE", 4),
          C("HYUN", 40), C("BCODE", 5), C("BHAP", 20),     xbase::D("DATE"), C("TIME", 4),
          C("CNO", 4),   C("NAME", 10), N("NUGE1", 3),     N("NUGE2", 7, 2), N("LUBE", 6, 2),
          C("BNO", 1),   N("CHEK", 1),  C("CHEK_CONT", 4), C("DANGA", 10)};
}

// UTF-8 text made exactly `width` CP949 bytes long with Hangul, so a full field is tested.
inline std::string fill(std::string utf8, int width) {
  // The loops below only add text, so a text that is already too long is reported here. With a
  // width of 7, "AB" grows by two syllables to 6 bytes and then by one "x" to 7.
  EXPECT_LE(int(xbase::cp949(utf8).size()), width) << utf8;
  while (int(xbase::cp949(utf8).size()) + 2 <= width) utf8 += "한";
  while (int(xbase::cp949(utf8).size()) < width) utf8 += "x";
  return utf8;
}

// The text must be a valid number, because the parsed result is used without a check.
inline xbase::Decimal dec(const char* s) { return *xbase::Decimal::parse(s); }

// The folder is declared first, so the tables and the session are gone before it is deleted.
struct Plant {
  QTemporaryDir dir;
  xbase::Session session;
  xbase::Table schedule;
  xbase::Table tickets;
  // The file names in new_day spell this date as 240517, so the two must be changed together.
  xbase::Date date = *xbase::Date::make(2024, 5, 17);

  Plant() {
    QDir(dir.path()).mkpath("yedbf");
    QDir(dir.path()).mkpath("sodbf");
    new_day();
  }
  std::string path(const char* rel) const { return (dir.path() + "/" + rel).toStdString(); }
  void new_day() {
    // Both tables are closed before their files are created again, so no open handle is left on a
    // file being replaced. Calling this later in a test gives an empty day.
    schedule.close();
    tickets.close();
    xbase::Table::create(path("yedbf/YE240517.DBF"), schedule_layout());
    xbase::Table::create(path("sodbf/SO240517.DBF"), ticket_layout());
    schedule = xbase::Table::open(session, path("yedbf/YE240517.DBF"));
    tickets = xbase::Table::open(session, path("sodbf/SO240517.DBF"));
  }
  // The other fields follow from the code: 3 gives SCODE "110003" and HCODE "2003". JAN is the
  // ordered quantity less a fixed CH of 6.00, so 12.00 leaves 6.00. An empty customer name leaves
  // the site name empty too, which yields a row with blank texts.
  void add_schedule(int code, const std::string& saho, const char* ye = "12.00",
                    const std::string& remk = "") {
    schedule.append({{"CODE", code},
                     {"SCODE", "1" + std::to_string(10000 + code)},
                     {"SAHO", xbase::cp949(saho)},
                     {"HCODE", std::to_string(2000 + code)},
                     {"HYUN", xbase::cp949(saho.empty() ? "" : "현장 " + std::to_string(code))},
                     {"BCODE", "12345"},
                     {"BHAP", "25-240-15"},
                     {"YE", dec(ye)},
                     {"CH", dec("6.00")},
                     {"JAN", dec(ye) - dec("6.00")},
                     {"NUGE", 1},
                     {"REMK", xbase::cp949(remk)}});
  }
  // Ticket 7 gets CODE 3, from 1 + 7 % 5, and NUGE1 8. CODE thus stays within 1 to 5 and NUGE1
  // within 1 to 100, which fits its three digits. The load is written to both NUGE2 and LUBE.
  void add_ticket(int cono, int chek = 0, const char* lube = "6.00", const char* cno = "1234") {
    tickets.append({{"CONO", cono},
                    {"CODE", 1 + cono % 5},
                    {"SCODE", "110001"},
                    {"SAHO", xbase::cp949("대한건설")},
                    {"HCODE", "2001"},
                    {"HYUN", xbase::cp949("판교 현장")},
                    {"BCODE", "12345"},
                    {"BHAP", "25-240-15"},
                    {"DATE", date},
                    {"TIME", "0930"},
                    {"CNO", std::string(cno)},
                    {"NAME", xbase::cp949("김기사")},
                    {"NUGE1", 1 + cono % 100},
                    {"NUGE2", dec(lube)},
                    {"LUBE", dec(lube)},
                    {"BNO", "1"},
                    {"CHEK", chek}});
  }
  DayUploadInput schedule_input(const ServerSettings& s) {
    // The second value is a path beside the day file, not the day file itself.
    return {schedule, path("yedbf/wap_keld.dbf"), date, s.v_법인코드, s.v_공장코드, false, {}, {}};
  }
  DayUploadInput ticket_input(const ServerSettings& s) {
    return {tickets, path("sodbf/wap_song.dbf"), date, s.v_법인코드, s.v_공장코드, false, {}, {}};
  }
};

// Rows of one server table for a corporation, plant and date, as texts, in key order.
inline std::vector<QStringList> server_rows(ServerLinks& links, ServerDb db, const ServerTable& t,
                                            const QString& plant, const QDate& date,
                                            const QString& corp = "K01") {
  // The default corporation matches the one both back ends put into their settings; a test that
  // uploads under another code must pass it here.
  QSqlQuery q(links.database(db));
  // Numbers are fetched as text rather than as doubles, so their decimals arrive without rounding.
  q.setNumericalPrecisionPolicy(QSql::HighPrecision);
  QStringList cols;
  // The names are quoted because some of them are Korean and because PostgreSQL folds unquoted
  // names to lower case.
  for (const QString& c : t.columns) cols << '"' + c + '"';
  const QString key = t.name == "yejung" ? "\"code\"" : "\"cono\"";
  EXPECT_TRUE(
      q.prepare("SELECT " + cols.join(',') + " FROM \"" + t.name +
                "\" WHERE \"법인코드\" = ? AND \"공장코드\" = ? AND \"date\" = ? ORDER BY " + key));
  q.addBindValue(corp);
  q.addBindValue(plant);
  q.addBindValue(date);
  EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
  std::vector<QStringList> out;
  while (q.next()) {
    QStringList row;
    for (int i = 0; i < t.columns.size(); ++i) {
      const QVariant v = q.value(i);
      // Tested first, so that a null stays distinct from an empty text and never reaches the
      // number parsing below.
      if (v.isNull()) {
        row << "NULL";
      } else if (t.kinds[std::size_t(i)] == ColumnKind::Date) {
        row << v.toDate().toString(Qt::ISODate);
      } else if (t.kinds[std::size_t(i)] == ColumnKind::Text ||
                 t.kinds[std::size_t(i)] == ColumnKind::Empty) {
        row << v.toString();
      } else {
        // Numbers compare by value: SQLite gives 12.3 where PostgreSQL gives 12.30.
        row << QString::fromStdString(dec(v.toString().toStdString().c_str()).to_string(2));
      }
    }
    out.push_back(row);
  }
  return out;
}

// A failed statement is recorded as a test failure together with its text; the result lets the
// caller stop early.
inline bool exec(ServerLinks& links, ServerDb db, const QString& sql) {
  QSqlQuery q(links.database(db));
  const bool ok = q.exec(sql);
  EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
  return ok;
}

// ---- back ends

struct SqliteBackend {
  static constexpr const char* kName = "SQLite";
  static void SetUpTestSuite() {}
  static void TearDownTestSuite() {}
  static bool available() { return true; }
  static ServerSettings settings(const QString& plant_dir) {
    ServerSettings s = embedded_defaults(plant_dir);
    s.v_법인코드 = "K01";
    s.v_공장코드 = "001";
    return s;
  }
  // A statement the server refuses: a ticket with this truck code, in database 2 only.
  static QString reject_truck(const QString& cno) {
    // RAISE(ABORT) makes the insert fail with an error, so the upload sees a refused statement.
    return "CREATE TRIGGER \"reject\" BEFORE INSERT ON \"songjang\" WHEN NEW.\"cno\" = '" + cno +
           "' BEGIN SELECT RAISE(ABORT, 'truck refused'); END";
  }
  // A server that takes the statement but silently drops the tickets of this truck.
  static QStringList drop_truck(const QString& cno) {
    // RAISE(IGNORE) skips the row without an error, so the insert looks successful and only
    // reading the table back shows the gap.
    return {"CREATE TRIGGER \"drop\" BEFORE INSERT ON \"songjang\" WHEN NEW.\"cno\" = '" + cno +
            "' BEGIN SELECT RAISE(IGNORE); END"};
  }
};

// The private PostgreSQL of scripts/pg-test-server.sh, one per test process.
struct PgBackend {
  static constexpr const char* kName = "PostgreSQL";
  // It contains characters that have a meaning of their own in an ODBC connection string, so
  // logging in works only if the connection code quotes the value.
  static constexpr const char* kPassword = "p;w}d{=x";  // the script's scram role
  // Null until SetUpTestSuite has found the server programs; run needs it set.
  static QTemporaryDir*& dir() {
    static QTemporaryDir* d = nullptr;
    return d;
  }
  // Zero means that no server is running, which is what available tests.
  static int& port() {
    static int p = 0;
    return p;
  }
  static QString script() { return QString(KELD_SOURCE_DIR) + "/scripts/pg-test-server.sh"; }
  static bool binaries() {
    const QDir root("/usr/lib/postgresql");
    for (const QString& v : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      // Any installed release will do; one folder with pg_ctl is enough.
      if (QFile::exists(root.filePath(v + "/bin/pg_ctl"))) return true;
    }
    return false;
  }
  // Calls the script with a command and waits up to 60 seconds. A timeout or a non-zero exit code
  // is recorded as a test failure with the script's error output, and out is filled only on
  // success.
  static bool run(const QString& cmd, QString* out = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELD_PG_FAST", "1");
    p.setProcessEnvironment(env);
    p.start("bash", {script(), cmd, dir()->path() + "/pg", "keld1", "keld2", "keldq"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
      ADD_FAILURE() << "pg-test-server.sh " << cmd.toStdString() << ": "
                    << p.readAllStandardError().toStdString();
      return false;
    }
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return true;
  }
  static void SetUpTestSuite() {
    // Without the server programs the folder stays null and the port 0, so the suite can skip its
    // tests instead of failing.
    if (!binaries()) return;
    dir() = new QTemporaryDir;
    // The server runs as its own user and must reach its folder inside ours.
    QFile::setPermissions(dir()->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                             QFileDevice::ExeOther);
    QString out;
    // The start command prints the port. Text that is not a number turns into 0 and leaves the
    // back end unavailable.
    if (run("start", &out)) port() = out.toInt();
  }
  static void TearDownTestSuite() {
    if (!dir()) return;
    // The server is destroyed while its folder still exists, since the script is given the path
    // inside it. Clearing both values afterwards lets a later suite set up again.
    run("destroy");
    delete dir();
    dir() = nullptr;
    port() = 0;
  }
  static bool available() { return port() > 0; }
  static bool stop() { return run("stop"); }
  // The port printed on a restart is not read again, so settings keeps naming the port of the
  // first start.
  static bool start() { return run("start"); }
  // The folder is not needed here; the parameter keeps the call the same for both back ends.
  static ServerSettings settings(const QString& /*plant_dir*/) {
    ServerSettings s;
    s.driver = "PostgreSQL Unicode";
    s.host = "127.0.0.1";
    s.port = port();
    s.database1 = "keld1";
    s.database2 = "keld2";
    s.quality_database = "keldq";
    s.user1 = s.user2 = "keld_pw";
    s.password1 = s.password2 = kPassword;
    s.v_법인코드 = "K01";
    s.v_공장코드 = "001";
    return s;
  }
  static QString reject_truck(const QString& cno) {
    // The constraint makes the insert fail with an error. PostgreSQL also checks the rows already
    // in the table, so it must be added before a ticket of this truck is stored.
    return "ALTER TABLE \"songjang\" ADD CONSTRAINT \"reject\" CHECK (\"cno\" <> '" + cno + "')";
  }
  static QStringList drop_truck(const QString& cno) {
    // A row trigger that returns NULL before an insert drops the row without an error. The
    // function has to exist before the trigger names it, so the statements must be run in this
    // order.
    return {
        "CREATE FUNCTION \"drop_truck\"() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
        "NEW.\"cno\" = '" +
            cno + "' THEN RETURN NULL; END IF; RETURN NEW; END $$",
        "CREATE TRIGGER \"drop\" BEFORE INSERT ON \"songjang\" FOR EACH ROW EXECUTE FUNCTION "
        "\"drop_truck\"()"};
  }
};

}  // namespace keld::exchange::testing
