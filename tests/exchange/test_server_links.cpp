// The three connections at start: which one failed decides the message; no password leaks.
// ctest-label: server Pg*:SqlConnect.*
#include <gtest/gtest.h>

#include "exchange_fixture.h"

namespace keld::exchange {
namespace {

using testing::PgBackend;

// Runs sql_연결 on ServerLinks built from workable or spoiled settings, then checks the
// ConnectResult and which connections are open. Tests of the embedded server take
// embedded_defaults of a temporary folder and need no outside server; the PostgreSQL ones take
// their settings from PgBackend. A test alters its ServerSettings first, builds the ServerLinks
// from them, connects, and after that may query through database(). The two texts here are what
// tells a shipment failure from a quality one.
const QString kShipment = QString::fromUtf8("출하 서버에 연결할 수 없습니다.");
const QString kQuality = QString::fromUtf8("품질 서버에 연결할 수 없습니다.");

TEST(SqlConnect, TheFirstConnectionThatFailsNamesItsServerAndStopsTheRest) {
  // A database file under a plain file can never be opened.
  const QString bad = "/dev/null/none.db";
  // The connections open in the order nhnd1, nhnd3, nhnd2, fed by database1, database2 and
  // quality_database. So a bad database2 leaves nhnd1 open and the other two closed, and `opened`
  // lists just nhnd1.
  struct Case {
    QString ServerSettings::*field;
    QString message;
    std::vector<ServerDb> opened;
  } cases[] = {
      {&ServerSettings::database1, kShipment, {}},
      {&ServerSettings::database2, kShipment, {ServerDb::nhnd1}},
      {&ServerSettings::quality_database, kQuality, {ServerDb::nhnd1, ServerDb::nhnd3}},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    ServerSettings s = embedded_defaults(dir.path());
    s.*(c.field) = bad;
    ServerLinks links(s);
    const ConnectResult r = sql_연결(links);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.title, QString::fromUtf8("서버 연결 오류"));
    EXPECT_EQ(r.message, c.message);
    for (ServerDb db : {ServerDb::nhnd1, ServerDb::nhnd3, ServerDb::nhnd2}) {
      const bool want = std::find(c.opened.begin(), c.opened.end(), db) != c.opened.end();
      // Checked both ways: a connection made before the failure stays open, and one that comes
      // after it is not opened.
      EXPECT_EQ(links.is_open(db), want) << c.message.toStdString() << " db " << int(db);
    }
  }
}

TEST(SqlConnect, RefusedSettingsOpenNothingAndSayWhatToMend) {
  QTemporaryDir dir;
  ServerSettings s = embedded_defaults(dir.path());
  // The embedded files themselves could be opened; the Hangul code alone causes the refusal, which
  // comes before any connection is made.
  s.v_법인코드 = QString::fromUtf8("대한");
  ServerLinks links(s);
  const ConnectResult r = sql_연결(links);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.settings_refused);
  // A refusal shows the same message as a failed shipment login; settings_refused and detail tell
  // the two apart.
  EXPECT_EQ(r.message, kShipment);
  EXPECT_TRUE(r.detail.contains("keld.ini")) << r.detail.toStdString();
  EXPECT_TRUE(r.detail.contains("corporation_code")) << r.detail.toStdString();
  for (ServerDb db : {ServerDb::nhnd1, ServerDb::nhnd3, ServerDb::nhnd2}) {
    EXPECT_FALSE(links.is_open(db));
  }
}

TEST(SqlConnect, InstancesKeepConnectionsOfTheirOwn) {
  QTemporaryDir a;
  QTemporaryDir b;
  // Held by pointer so that it can be destroyed in mid-test while `two` lives on.
  auto one = std::make_unique<ServerLinks>(embedded_defaults(a.path()));
  ServerLinks two(embedded_defaults(b.path()));
  ASSERT_TRUE(sql_연결(*one).ok);
  ASSERT_TRUE(sql_연결(two).ok);
  // Qt keeps connections in one registry by name, and adding a name already in use replaces the
  // older connection, so two instances must not share names.
  EXPECT_NE(one->connection_name(ServerDb::nhnd1), two.connection_name(ServerDb::nhnd1));
  one.reset();  // closing one leaves the other working
  EXPECT_TRUE(two.is_open(ServerDb::nhnd1));
  QSqlQuery q(two.database(ServerDb::nhnd1));
  EXPECT_TRUE(q.exec("SELECT 1"));
}

TEST(SqlConnect, EmbeddedServerWritesAheadAndAnotherConnectionSeesTheCommit) {
  QTemporaryDir dir;
  ServerLinks writer(embedded_defaults(dir.path()));
  ServerLinks reader(embedded_defaults(dir.path()));
  ASSERT_TRUE(sql_연결(writer).ok);
  ASSERT_TRUE(sql_연결(reader).ok);
  for (ServerDb db : {ServerDb::nhnd1, ServerDb::nhnd3, ServerDb::nhnd2}) {
    QSqlQuery q(writer.database(db));
    ASSERT_TRUE(q.exec("PRAGMA journal_mode") && q.next());
    EXPECT_EQ(q.value(0).toString(), "wal") << int(db);
    ASSERT_TRUE(q.exec("PRAGMA synchronous") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1) << int(db);  // NORMAL
  }
  QSqlDatabase w = writer.database(ServerDb::nhnd1);
  QSqlQuery q(w);
  // Created before the transaction starts, so it is committed at once and the reader counts 0 rows
  // below instead of failing on an unknown table.
  ASSERT_TRUE(q.exec("CREATE TABLE t (n INTEGER)"));
  ASSERT_TRUE(w.transaction());
  ASSERT_TRUE(q.exec("INSERT INTO t VALUES (7)"));
  QSqlQuery r(reader.database(ServerDb::nhnd1));
  ASSERT_TRUE(r.exec("SELECT COUNT(*) FROM t") && r.next());
  EXPECT_EQ(r.value(0).toInt(), 0);  // not committed yet
  ASSERT_TRUE(w.commit());
  // Running the query again ends the earlier read and starts a new one, which sees the row
  // committed in between.
  ASSERT_TRUE(r.exec("SELECT COUNT(*) FROM t") && r.next());
  EXPECT_EQ(r.value(0).toInt(), 1);
  // SQLite removes the -wal file when the last connection to a database closes, so this has to run
  // while writer and reader are still open.
  EXPECT_TRUE(QFile::exists(dir.path() + "/server/keld1.db-wal"));
}

// The driver gets its connection string in a code page without Hangul: a plant folder named in
// Hangul, or with blanks, still keeps its embedded server in its own server folder.
TEST(SqlConnect, EmbeddedServerOfAHangulFolderWithBlanksStaysInThatFolder) {
  QTemporaryDir tmp;
  for (const char* name : {"공장 1", "plant two", "출하실"}) {
    const QString plant = tmp.path() + "/" + QString::fromUtf8(name);
    ASSERT_TRUE(QDir().mkpath(plant + "/server"));
    {
      // The inner scope closes these links before the folder is inspected and the files are opened
      // a second time.
      ServerLinks links(embedded_defaults(plant));
      const ConnectResult r = sql_연결(links);
      ASSERT_TRUE(r.ok) << name << ": " << r.detail.toStdString();
      QSqlQuery q(links.database(ServerDb::nhnd2));
      ASSERT_TRUE(q.exec("CREATE TABLE t (n INTEGER)")) << name;
    }
    for (const char* file : {"keld1.db", "keld2.db", "quality.db"}) {
      EXPECT_TRUE(QFile::exists(plant + "/server/" + file)) << name << " " << file;
    }
    ServerLinks again(embedded_defaults(plant));
    ASSERT_TRUE(sql_연결(again).ok) << name;
    QSqlQuery q(again.database(ServerDb::nhnd2));
    // A name resolved to another place would give a new, empty database, where table t is missing
    // and this query fails.
    EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM t")) << name;  // the same file again
  }
  // Nothing went beside the folders under a cut name.
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

TEST(SqlConnect, NoServerListeningGivesTheShipmentMessageWithoutThePassword) {
  ServerSettings s = PgBackend::settings({});
  s.port = 1;  // nothing listens there
  ServerLinks links(s);
  const ConnectResult r = sql_연결(links);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, kShipment);
  EXPECT_FALSE(r.detail.isEmpty());
  EXPECT_FALSE(r.detail.contains(PgBackend::kPassword));
  EXPECT_FALSE(links.is_open(ServerDb::nhnd1));
}

TEST(Scrub, PasswordsAndTheirBracedFormsAreTakenOut) {
  ServerSettings s;
  s.password1 = "p;w}d";
  s.password2 = "zz9";
  ServerLinks links(s);
  // Inside braces the "}" is doubled, so "p;w}}d" does not contain the raw "p;w}d"; scrub has to
  // look for both forms.
  EXPECT_EQ(links.scrub("login p;w}d failed, Pwd={p;w}}d}; other zz9"),
            "login **** failed, Pwd={****}; other ****");
  // QSqlError takes the driver text first and the database text second, while text() puts the
  // database text first.
  const QSqlError e =
      links.scrub(QSqlError("driver zz9", "database p;w}d", QSqlError::ConnectionError, "28P01"));
  EXPECT_EQ(e.text(), "database **** driver ****");
}

// Borrows the suite set-up of PgBackend. Missing PostgreSQL binaries skip the test, but binaries
// without an available server fail it.
class PgConnect : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PgBackend::SetUpTestSuite(); }
  static void TearDownTestSuite() { PgBackend::TearDownTestSuite(); }
  void SetUp() override {
    if (!PgBackend::binaries()) GTEST_SKIP() << "no PostgreSQL binaries";
    ASSERT_TRUE(PgBackend::available());
  }
};

TEST_F(PgConnect, LoginsWithAwkwardPasswordsAndReportsEveryFailureWithoutThem) {
  {
    ServerLinks links(PgBackend::settings({}));  // the password holds ; } { =
    EXPECT_TRUE(sql_연결(links).ok) << links.last_error().text().toStdString();
  }
  struct Case {
    const char* what;
    void (*change)(ServerSettings&);
    QString message;
    bool echoed = false;  // the raw report held a password
  } cases[] = {
      {"wrong password 1", [](ServerSettings& s) { s.password1 = "not;it"; }, kShipment},
      {"wrong password 2", [](ServerSettings& s) { s.password2 = "not;it"; }, kShipment},
      // The server repeats a database name in its message: here it carries the password.
      {"quality name echoes password",
       [](ServerSettings& s) { s.quality_database = QString("no_") + PgBackend::kPassword; },
       kQuality, true},
  };
  for (const Case& c : cases) {
    ServerSettings s = PgBackend::settings({});
    c.change(s);
    ServerLinks links(s);
    const ConnectResult r = sql_연결(links);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    EXPECT_FALSE(r.detail.isEmpty()) << c.what;
    // Works in both directions: the echoed name must show the mask, and a report that held no
    // password must not.
    EXPECT_EQ(r.detail.contains("****"), c.echoed) << c.what << ": " << r.detail.toStdString();
    // A case may replace one password, so the backend's real one is looked for as well as the two
    // that were sent.
    for (const QString& secret : {s.password1, s.password2, QString(PgBackend::kPassword)}) {
      EXPECT_FALSE(r.detail.contains(secret)) << c.what << ": " << r.detail.toStdString();
      EXPECT_FALSE(links.last_error().text().contains(secret)) << c.what;
    }
  }
}

}  // namespace
}  // namespace keld::exchange
