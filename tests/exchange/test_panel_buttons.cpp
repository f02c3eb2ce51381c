// The panel-data buttons and the bulk re-send of a year, on the embedded SQLite server.
#include <gtest/gtest.h>

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <filesystem>

#include "exchange/panel_buttons.h"
#include "exchange/server_tables.h"
#include "exchange_fixture.h"

namespace keld::exchange {
namespace {

namespace fs = std::filesystem;
using testing::dec;

// Scripted answers: every question gets `answer`; what was shown is kept.
struct Script : Dialogs {
  bool answer = true;
  QStringList shown;
  bool yes_no(const QString& t, const QString& x, Icon) override {
    // Title and text are kept as one string split by a bar, so a box without a title is recorded
    // with a leading bar, as in "|전송종료".
    shown << t + "|" + x;
    return answer;
  }
  void ok(const QString& t, const QString& x, Icon) override { shown << t + "|" + x; }
};

struct ButtonsFixture : ::testing::Test {
  QTemporaryDir dir;
  xbase::Session session;
  Script dialogs;
  std::unique_ptr<ServerLinks> links;
  // The click writes ddate and start_date through the pointers that env() hands out, so the tests
  // read the chosen day here.
  xbase::Date ddate;
  std::string start_date;

  QString path(const QString& rel) const { return dir.filePath(rel); }

  void SetUp() override {
    QDir(dir.path()).mkpath("server");
    QDir(dir.path()).mkpath("pdata");
    QDir(dir.path()).mkpath("yedbf");
    QDir(dir.path()).mkpath("sodbf");
    // SQLite creates a missing database file but not its folder, so the year folder must exist
    // before make_panel_table opens the month file in it.
    QDir(dir.path()).mkpath("share/Year2014");
    ServerSettings s = embedded_defaults(dir.path());
    // These two codes must match the ones batch_day and the wBatcher rows use; a row under another
    // code, such as K99, stands for somebody else's data.
    s.v_법인코드 = "K01";
    s.v_공장코드 = "001";
    links = std::make_unique<ServerLinks>(s);
    // A fatal failure here keeps the test body from running against a server that did not open.
    ASSERT_TRUE(links->open(ServerDb::nhnd2));
    // dateX is text, so a request can hold something that is not a date.
    run("CREATE TABLE \"wBatcher\" (\"법인코드\" varchar(3), \"dateX\" varchar(10))");
    run("CREATE TABLE \"ds1000000\" (\"date\" date, \"법인코드\" varchar(3), \"공장코드\" "
        "varchar(3), \"g4\" integer, bno varchar(6), time varchar(5), sno varchar(4), type "
        "varchar(20), m3 numeric, bcnt integer, smg1 numeric, smg2 numeric, sms1 numeric, sms2 "
        "numeric, g1s1 numeric, g2s2 numeric, s1g1 numeric, s2g2 numeric, g1 numeric, g2 numeric, "
        "s1 numeric, s2 numeric, s3 numeric, c1 numeric, c2 numeric, c3 numeric, w1 numeric, w2 "
        "numeric, ad1 numeric, ad2 numeric, ad3 numeric, ad4 numeric)");
  }
  void TearDown() override { links.reset(); }

  void run(const QString& sql) {
    QSqlQuery q(links->database(ServerDb::nhnd2));
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
  }
  int count(const QString& sql) {
    QSqlQuery q(links->database(ServerDb::nhnd2));
    EXPECT_TRUE(q.exec(sql));
    // A new result stands before its first row, so next() is needed before value(0) can be read.
    q.next();
    return q.value(0).toInt();
  }
  // Takes *links at the moment of the call, so a test that replaces links has to call env()
  // afterwards.
  PanelButtonEnv env() {
    PanelSettings p;
    p.connection = "Driver={SQLite3};Database={file}";
    p.share = path("share");
    return PanelButtonEnv{*links,     p,  session,          fs::path(dir.path().toStdString()),
                          dialogs,    {}, [] { return 0; }, &ddate,
                          &start_date};
  }
  void batch_day(const char* date) {
    // One batch is two rows sharing day and bno: g4 = 1 carries the time, m3 and bcnt, g4 = 2 the
    // g1 value.
    run(QString("INSERT INTO \"ds1000000\" (\"date\", \"법인코드\", \"공장코드\", \"g4\", bno, "
                "time, m3, bcnt) VALUES ('%1', 'K01', '001', 1, '1', '08:00', 6, 1)")
            .arg(date));
    run(QString("INSERT INTO \"ds1000000\" (\"date\", \"법인코드\", \"공장코드\", \"g4\", bno, g1) "
                "VALUES ('%1', 'K01', '001', 2, '1', 800)")
            .arg(date));
  }
  void make_panel_table() {
    QSqlDatabase p = QSqlDatabase::addDatabase("QODBC", "mk-panel");
    p.setDatabaseName("Driver={SQLite3};Database=" + path("share/Year2014/SvD03.Mdb"));
    ASSERT_TRUE(p.open());
    {
      // The inner block destroys the query before its connection is closed and removed.
      QSqlQuery q(p);
      ASSERT_TRUE(q.exec("CREATE TABLE s (" + panel_log_columns().join(", ") + ")"));
    }
    p.close();
    // Qt expects no handle to a connection to be left when it is removed, so p is emptied first.
    p = QSqlDatabase();
    QSqlDatabase::removeDatabase("mk-panel");
  }
};

TEST_F(ButtonsFixture, NoRequestSaysSoAndTwoRequestsGoInDateOrder) {
  // Dereferencing the unique_ptr gives an lvalue from the temporary env(); it lives until the end
  // of the statement.
  EXPECT_FALSE(click_판넬전송(*std::make_unique<PanelButtonEnv>(env())));
  EXPECT_EQ(dialogs.shown.last(), "|전송요청된 날짜가 없습니다.");

  make_panel_table();
  batch_day("2014-03-05");
  // The later day is inserted first, so taking 03.05 first shows sorting by date. The K99 request
  // is older than both and would win if the corporation were not filtered.
  run("INSERT INTO \"wBatcher\" VALUES ('K01', '2014.03.09'), ('K01', '2014.03.05'), "
      "('K99', '2014.03.01')");
  PanelButtonEnv e = env();
  // Clearing the list makes shown[1] the second box of the next click.
  dialogs.shown.clear();
  EXPECT_TRUE(click_판넬전송(e));
  EXPECT_EQ(ddate.text(), "2014.03.05");
  EXPECT_EQ(start_date, "2014.03.05");
  EXPECT_EQ(dialogs.shown[1], "교체 확인|2014.03.05일자 판넬 데이터를 교체합니다. ");
  EXPECT_EQ(dialogs.shown.last(), "|전송종료");
  EXPECT_EQ(count("SELECT count(*) FROM \"wBatcher\" WHERE \"법인코드\" = 'K01'"), 1);

  EXPECT_FALSE(click_판넬전송(e));  // 03.09 has no batch records: its request goes all the same
  EXPECT_EQ(ddate.text(), "2014.03.09");
  EXPECT_EQ(count("SELECT count(*) FROM \"wBatcher\" WHERE \"법인코드\" = 'K01'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM \"wBatcher\""), 1);  // another corporation's stays
}

TEST_F(ButtonsFixture, AnUnreadableRequestNamesNoFileAndIsKept) {
  // The first value has the shape of a date but month 13; the second, once C++ has read the
  // escapes, is ..\..\x. Both must survive the click as requests.
  run("INSERT INTO \"wBatcher\" VALUES ('K01', '2014.13.05'), ('K01', '..\\..\\x')");
  PanelButtonEnv e = env();
  EXPECT_FALSE(click_판넬전송(e));
  EXPECT_EQ(count("SELECT count(*) FROM \"wBatcher\""), 2);
  EXPECT_TRUE(dialogs.shown.last().contains("전송요청 날짜를 읽을 수 없습니다"));
  // The backup and the month file are named after the date, so two empty folders show that neither
  // name was built from these values.
  EXPECT_TRUE(QDir(path("pdata")).isEmpty());
  EXPECT_TRUE(QDir(path("share/Year2014")).isEmpty());
}

TEST_F(ButtonsFixture, AnsweringNoChangesNothing) {
  run("INSERT INTO \"wBatcher\" VALUES ('K01', '2014.03.05')");
  dialogs.answer = false;
  PanelButtonEnv e = env();
  EXPECT_FALSE(click_판넬전송(e));
  // One box means that the refusal ended the click at its first question, before the replace
  // question that shown[1] holds in the accepted run.
  EXPECT_EQ(dialogs.shown.size(), 1);
  EXPECT_EQ(count("SELECT count(*) FROM \"wBatcher\""), 1);
}

TEST_F(ButtonsFixture, RestoreNeedsABackupWithRows) {
  PanelButtonEnv e = env();
  EXPECT_FALSE(click_판넬복구(e, "2014.03.05"));
  EXPECT_EQ(dialogs.shown.last(), "|복구가능한 파일이 없습니다.");
  // The start date is set even though the restore itself is refused.
  EXPECT_EQ(start_date, "2014.03.05");

  // Creates the backup with its columns but no records, which separates "no file" from "no data".
  // The name is ss plus yymmdd: 2014.03.05 gives ss140305.
  xbase::Table::create(path("pdata/ss140305.DBF").toStdString(), panel_backup_layout());
  EXPECT_FALSE(click_판넬복구(e, "2014.03.05"));
  EXPECT_EQ(dialogs.shown.last(), "|복구가능한 데이터가 없습니다.");
}

TEST_F(ButtonsFixture, AQualityServerThatCannotBeReachedIsReported) {
  ServerSettings s = links->settings();
  // Since "no" is a plain file, the folder "no/such" cannot be created either; with a merely
  // missing folder, code that makes its folders could still succeed.
  QFile blocker(path("no"));  // a file where the database's folder would be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  s.quality_database = path("no/such/q.db");
  links = std::make_unique<ServerLinks>(s);
  PanelButtonEnv e = env();
  EXPECT_FALSE(click_판넬전송(e));
  EXPECT_EQ(dialogs.shown.last(),
            "서버 연결 오류|품질 서버에 연결할 수 없습니다.\r인터넷 상태를 확인해주세요 ");
}

// ---- the bulk re-send

template <class Backend>
void bulk_case(ButtonsFixture& f, ServerLinks& links_) {
  // The server is a parameter because the PostgreSQL case brings its own links, while files,
  // session and paths still come from the fixture.
  ServerLinks* links = &links_;
  auto& session = f.session;
  const auto path = [&](const QString& rel) { return f.path(rel); };
  ASSERT_TRUE(links->open(ServerDb::nhnd1));
  create_server_tables(*links);
  {
    // The counts below are exact, so rows that an existing server may already hold are removed
    // first.
    QSqlQuery wipe(links->database(ServerDb::nhnd1));
    wipe.exec("DELETE FROM \"songjang\"");
    wipe.exec("DELETE FROM \"yejung\"");
  }
  // Writes the schedule file YE and the ticket file SO of one day, each with the given number of
  // rows; cno goes into each ticket so that one day can be made refusable.
  const auto make_day = [&](const char* ymd, int rows, const char* cno = "1234") {
    const std::string ye = path(QString("yedbf/YE%1.DBF").arg(ymd)).toStdString();
    const std::string so = path(QString("sodbf/SO%1.DBF").arg(ymd)).toStdString();
    xbase::Table::create(ye, testing::schedule_layout());
    xbase::Table::create(so, testing::ticket_layout());
    xbase::Table y = xbase::Table::open(session, ye);
    xbase::Table t = xbase::Table::open(session, so);
    for (int i = 1; i <= rows; ++i) {
      y.append({{"CODE", i}, {"SAHO", std::string("GER")}, {"YE", dec("10.00")}});
      t.append({{"CONO", i}, {"CODE", 1}, {"LUBE", dec("6.00")}, {"CNO", std::string(cno)}});
    }
  };
  make_day("140102", 2);
  make_day("140305", 3);
  const auto server_count = [&](const char* table, const char* date) {
    QSqlQuery q(links->database(ServerDb::nhnd1));
    q.exec(QString("SELECT count(*) FROM \"%1\" WHERE \"date\" = '%2'").arg(table, date));
    q.next();
    return q.value(0).toInt();
  };
  // Rows already on the server: a day without files keeps them, a day with files is replaced.
  for (const char* date : {"2014-06-01", "2014-01-02"}) {
    // Number 99 is used by neither day's files. 2014-01-02 must end with the 2 tickets of its
    // file, not 3, while 2014-06-01 has no file and keeps its 1.
    QSqlQuery q(links->database(ServerDb::nhnd1));
    ASSERT_TRUE(q.exec(QString("INSERT INTO \"songjang\" (\"date\", \"cono\", \"법인코드\", "
                               "\"공장코드\") VALUES ('%1', 99, 'K01', '001')")
                           .arg(date)));
  }
  QStringList boxes;
  BulkEnv b{*links,
            session,
            [&](const std::string& stored) {
              QString s = QString::fromStdString(stored);
              // Stored names may use backslashes, which are not separators on every platform, so
              // they are turned before the name is placed under the temporary folder.
              s.replace('\\', '/');
              return path(s).toStdString();
            },
            "K01",
            "001",
            [&](const QString& t, const QStringList&) { boxes << t; },
            [&] { boxes << "예정완료"; }};
  // The result counts the two days that have files; 2014-06-01 is not among them.
  EXPECT_EQ(bulk_upload_year(b, 2014), 2);
  EXPECT_EQ(boxes, QStringList{"예정완료"});
  boxes.clear();
  EXPECT_EQ(server_count("songjang", "2014-06-01"), 1);
  EXPECT_EQ(server_count("songjang", "2014-01-02"), 2);
  EXPECT_EQ(server_count("songjang", "2014-03-05"), 3);
  EXPECT_EQ(server_count("yejung", "2014-03-05"), 3);

  // A refused ticket on the second day: its tickets stay as they were, the box is shown, the run
  // stops.
  fs::remove(path("sodbf/SO140305.DBF").toStdString());
  fs::remove(path("yedbf/YE140305.DBF").toStdString());
  // The new file has one ticket against the three on the server, so a count of 3 at the end can
  // only mean that the old rows were kept; a replaced day would show 1 and a deleted one 0.
  make_day("140305", 1, "6666");
  QSqlQuery q(links->database(ServerDb::nhnd1));
  // From here the server refuses a ticket with 6666, which just the 2014-03-05 file carries.
  ASSERT_TRUE(q.exec(Backend::reject_truck("6666")));
  EXPECT_EQ(bulk_upload_year(b, 2014), 2);  // both schedules went; the tickets stopped
  // The completion box comes first and the failure box second, because the schedules of both days
  // go before the ticket failure ends the run.
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_EQ(boxes[0], "예정완료");
  EXPECT_EQ(server_count("songjang", "2014-03-05"), 3);
}

TEST_F(ButtonsFixture, BulkReplacesDaysWithFilesAndLeavesTheOthers) {
  bulk_case<testing::SqliteBackend>(*this, *links);
}

class PgBulk : public ButtonsFixture {
 protected:
  // The server belongs to the suite, while the inherited SetUp still prepares the temporary
  // folders and the SQLite links for each test.
  static void SetUpTestSuite() { testing::PgBackend::SetUpTestSuite(); }
  static void TearDownTestSuite() { testing::PgBackend::TearDownTestSuite(); }
};

TEST_F(PgBulk, BulkReplacesDaysWithFilesAndLeavesTheOthers) {
  // Missing binaries skip the test; binaries whose server does not come up make it fail on the
  // next line.
  if (!testing::PgBackend::binaries()) GTEST_SKIP() << "no PostgreSQL binaries";
  ASSERT_TRUE(testing::PgBackend::available());
  ServerLinks pg(testing::PgBackend::settings({}));
  bulk_case<testing::PgBackend>(*this, pg);
}

}  // namespace
}  // namespace keld::exchange
