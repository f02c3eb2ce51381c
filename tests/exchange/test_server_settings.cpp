// Settings of the installation: the INI file, its mode, and the connection strings built from it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "exchange/server_links.h"
#include "exchange/server_settings.h"
#include "exchange/server_tables.h"

namespace keld::exchange {
namespace {

// Follows the settings from the INI file to the connection strings: write_server_settings and
// read_server_settings carry a ServerSettings to disk and back, settings_problem refuses values
// that would not arrive intact, and connection_string builds the text for one ServerDb, quoting by
// driver. Case tables run through a single loop that prints the case on failure. The last steps of
// the garbled-file test go on to sql_연결, to show that a reading problem stops the connection. The
// ServerTables tests hold the built-in SQL scripts against naming rules and against the files in
// the sql folder.
TEST(ServerSettings, OdbcValuesAreBracedOnlyWhenTheyWouldBreakThePair) {
  // Braces are put around a value that holds ";", "{", "}" or "=", or starts with a blank, and a
  // "}" inside them is doubled: "a}b" becomes "{a}}b}". An opening brace is not doubled, and an
  // empty value stays empty.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"}, {"a;b", "{a;b}"},     {"a}b", "{a}}b}"},           {"{x", "{{x}"},
      {"k=v", "{k=v}"},   {" lead", "{ lead}"}, {"p;w}d{=x", "{p;w}}d{=x}"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(odbc_value(c.in), QString(c.out)) << c.in;
}

TEST(ServerSettings, DialectFollowsTheDriverName) {
  EXPECT_EQ(dialect_of("SQLite3"), Dialect::SQLite);
  EXPECT_EQ(dialect_of("{PostgreSQL Unicode}"), Dialect::PostgreSQL);
  // FreeTDS is a client for the SQL Server protocol, so it gets that dialect although its name
  // does not say so.
  EXPECT_EQ(dialect_of("FreeTDS"), Dialect::SqlServer);
  EXPECT_EQ(dialect_of("ODBC Driver 18 for SQL Server"), Dialect::SqlServer);
}

TEST(ServerSettings, ConnectionStringsNameTheRightDatabaseAndLogin) {
  ServerSettings s;
  s.driver = "{FreeTDS}";
  s.host = "10.0.0.5";
  s.port = 1433;
  s.database1 = "KELD";
  s.database2 = "KELD2";
  s.quality_database = "wBatcher";
  s.user1 = "sa";
  s.password1 = "one;two";
  s.user2 = "plant";
  s.password2 = "x}y";
  s.options = "TDS_Version=7.4;ClientCharset=UTF-8";
  // nhnd1 pairs database1 with user1 and password1. The password is braced for its ";", and the
  // options come last with a closing ";" added.
  EXPECT_EQ(connection_string(s, ServerDb::nhnd1),
            "DRIVER={FreeTDS};Server=10.0.0.5;Port=1433;Database=KELD;Uid=sa;Pwd={one;two};"
            "TDS_Version=7.4;ClientCharset=UTF-8;");
  // FreeTDS does not undo a doubled "}" inside braces: the value goes unbraced.
  EXPECT_EQ(connection_string(s, ServerDb::nhnd3),
            "DRIVER={FreeTDS};Server=10.0.0.5;Port=1433;Database=KELD2;Uid=plant;Pwd=x}y;"
            "TDS_Version=7.4;ClientCharset=UTF-8;");
  // The quality database logs in with the second user and password, the same pair as database2.
  EXPECT_TRUE(connection_string(s, ServerDb::nhnd2).contains("Database=wBatcher;Uid=plant;"));
  // A driver that reads the standard form gets it.
  s.driver = "ODBC Driver 18 for SQL Server";
  EXPECT_TRUE(connection_string(s, ServerDb::nhnd3).contains("Pwd={x}}y};"));
}

TEST(ServerSettings, FreeTdsGetsTdsVersion74UnlessTheOptionsSetOne) {
  // A FreeTDS string gets TDS_Version=7.4 after its options unless they already name a version.
  // The key is recognised in lower case and with blanks around "=", and a ";" that already ends
  // the options is not doubled.
  struct Case {
    const char* driver;
    const char* options;
    const char* tail;  // how the connection string ends
  } cases[] = {
      {"FreeTDS", "", "Pwd=pw;TDS_Version=7.4;"},
      {"FreeTDS", "ClientCharset=UTF-8", "Pwd=pw;ClientCharset=UTF-8;TDS_Version=7.4;"},
      {"{FreeTDS}", "tds_version = 8.0;", "Pwd=pw;tds_version = 8.0;"},
      {"FreeTDS", "TDS_Version=7.3", "Pwd=pw;TDS_Version=7.3;"},
      {"PostgreSQL Unicode", "", "Pwd=pw;"},
  };
  for (const Case& c : cases) {
    ServerSettings s;
    s.driver = c.driver;
    s.host = "h";
    s.password1 = "pw";
    s.options = c.options;
    // Comparing the end of the string, not just a part of it, also catches a second TDS_Version
    // added after the one in the options.
    EXPECT_TRUE(connection_string(s, ServerDb::nhnd1).endsWith(c.tail))
        << c.driver << " " << c.options << ": "
        << connection_string(s, ServerDb::nhnd1).toStdString();
  }
}

TEST(ServerSettings, SettingsThatWouldLoseOrGarbleRowsAreRefusedNamingTheKey) {
  struct Case {
    const char* name;
    std::function<void(ServerSettings&)> change;
    const char* problem;  // a word of the refusal, or "" for none
  };
  // With FreeTDS a password fails when it holds "}" and also needs braces, since the doubled "}"
  // is not undone: "a}b;c" needs them for ";", "{ab}" for its first character, "ab} " for its last
  // blank. "a}b" can go unbraced and "a;b" has nothing to double, so both pass.
  const std::vector<Case> cases = {
      {"plain settings", [](ServerSettings&) {}, ""},
      {"Hangul corporation code",
       [](ServerSettings& s) { s.v_법인코드 = QString::fromUtf8("대한"); }, "corporation_code"},
      {"full-width plant code", [](ServerSettings& s) { s.v_공장코드 = QString::fromUtf8("00１"); },
       "plant_code"},
      {"control byte in a code", [](ServerSettings& s) { s.v_공장코드 = "0\t1"; }, "plant_code"},
      {"TDS 7.1", [](ServerSettings& s) { s.options = "TDS_Version=7.1"; }, "TDS_Version=7.1"},
      {"TDS 4.2", [](ServerSettings& s) { s.options = "TDS_Version=4.2;"; }, "TDS_Version=4.2"},
      {"TDS 7.2", [](ServerSettings& s) { s.options = "TDS_Version=7.2"; }, ""},
      {"TDS 8.0", [](ServerSettings& s) { s.options = "TDS_Version=8.0"; }, ""},
      {"brace alone", [](ServerSettings& s) { s.password1 = "a}b"; }, ""},
      {"brace and semicolon", [](ServerSettings& s) { s.password1 = "a}b;c"; }, "password1"},
      {"leading brace", [](ServerSettings& s) { s.password2 = "{ab}"; }, "password2"},
      {"brace and blank end", [](ServerSettings& s) { s.password2 = "ab} "; }, "password2"},
      {"semicolon alone", [](ServerSettings& s) { s.password2 = "a;b"; }, ""},
      {"brace and semicolon, PostgreSQL",
       [](ServerSettings& s) {
         // The same password is refused under FreeTDS; this driver reads the doubled "}", so the
         // check must depend on the driver.
         s.driver = "PostgreSQL Unicode";
         s.password1 = "a}b;c";
       },
       ""},
  };
  for (const Case& c : cases) {
    ServerSettings s;
    // These base values pass the check, as the first case shows, so a refusal comes from the one
    // thing `change` alters afterwards.
    s.driver = "FreeTDS";
    s.host = "h";
    s.password1 = s.password2 = "pw";
    s.v_법인코드 = "K01";
    s.v_공장코드 = "001";
    c.change(s);
    const QString problem = settings_problem(s);
    if (*c.problem == 0) {
      EXPECT_TRUE(problem.isEmpty()) << c.name << ": " << problem.toStdString();
    } else {
      EXPECT_TRUE(problem.contains(c.problem)) << c.name << ": " << problem.toStdString();
      EXPECT_FALSE(problem.contains("a}b;c") || problem.contains("{ab}"))
          << "the refusal shows the password: " << problem.toStdString();
    }
  }
}

// Every name the SQL Server script tests is the name it creates, the dbo one, so a second run
// under a login whose default schema is not dbo finds the tables it made the first time.
TEST(ServerTables, SqlServerScriptTestsAndCreatesTheSameDboNames) {
  const QString script = server_table_script(Dialect::SqlServer);
  ASSERT_FALSE(script.isEmpty());
  // The second group is the table name, taken after CREATE TABLE or after the ON of CREATE INDEX.
  // It runs up to the next white space, so a script that writes "(" straight after the name would
  // put it into the capture.
  const QRegularExpression created(R"(CREATE (TABLE|INDEX "\w+" ON) (\S+))");
  const QRegularExpression tested(R"(OBJECT_ID\(N'([^']+)')");
  QStringList creates, tests;
  // Matches come in script order, so the lists below fix the order of the statements as well as
  // their names.
  for (auto m = created.globalMatch(script); m.hasNext();) creates << m.next().captured(2);
  for (auto m = tested.globalMatch(script); m.hasNext();) tests << m.next().captured(1);
  EXPECT_EQ(creates, QStringList({"\"dbo\".\"yejung\"", "\"dbo\".\"yejung\"",
                                  "\"dbo\".\"songjang\"", "\"dbo\".\"songjang\""}));
  EXPECT_EQ(tests, QStringList({"dbo.yejung", "dbo.yejung", "dbo.songjang", "dbo.songjang"}));
  // Four creations need four guards, each written either as IF OBJECT_ID or as IF NOT EXISTS.
  EXPECT_EQ(script.count("IF OBJECT_ID") + script.count("IF NOT EXISTS"), 4);
}

TEST(ServerSettings, EmbeddedServerIsSqliteFilesInThePlantFolder) {
  const ServerSettings s = embedded_defaults("/plant/one");
  EXPECT_EQ(dialect_of(s.driver), Dialect::SQLite);
  // For SQLite the string holds the driver and the file path, without server, port or login.
  EXPECT_EQ(connection_string(s, ServerDb::nhnd1),
            "DRIVER={SQLite3};Database=/plant/one/server/keld1.db;");
  EXPECT_EQ(connection_string(s, ServerDb::nhnd3),
            "DRIVER={SQLite3};Database=/plant/one/server/keld2.db;");
  EXPECT_EQ(s.v_공장코드.size(), 3);
}

TEST(ServerSettings, SqliteNamesBeyondAsciiGoPercentEncoded) {
  EXPECT_EQ(sqlite_database_name("/plant/one/server/keld1.db"), "/plant/one/server/keld1.db");
  // A name beyond ASCII turns into a file: URI with its UTF-8 bytes percent-encoded. The blank
  // becomes %20, "%" becomes %25 and "?" becomes %3F; a bare "?" would start the URI's parameters
  // and cut the name. Slashes stay as they are.
  EXPECT_EQ(sqlite_database_name(QString::fromUtf8("/공장 1/a%b?.db")),
            "file:/%EA%B3%B5%EC%9E%A5%201/a%25b%3F.db");
}

TEST(ServerSettings, FileRoundTripsAndIsReadableByItsOwnerOnly) {
  QTemporaryDir dir;
  // Once fresh, once over a file that was world-readable before.
  for (bool existed : {false, true}) {
    const QString ini = dir.filePath(existed ? "old.ini" : "new.ini");
    if (existed) {
      QFile f(ini);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("[server]\nhost=old\n");
      f.close();
      ::chmod(ini.toLocal8Bit().constData(), 0644);
    }
    ServerSettings s = embedded_defaults(dir.path());
    s.driver = "PostgreSQL Unicode";
    s.host = "db.example";
    s.port = 5433;
    s.user1 = "keld";
    // Hangul, ";" and "}" in one value test the file's encoding and its quoting together.
    s.password1 = "비밀;번호}";
    s.password2 = "second";
    s.v_법인코드 = "K01";
    s.v_공장코드 = "002";
    s.options = "SSLmode=require";
    write_server_settings(ini, s);

    struct stat st {};
    ASSERT_EQ(::stat(ini.toLocal8Bit().constData(), &st), 0);
    // The mask drops the file type bits. old.ini started at 0644, so the writer must tighten the
    // mode of a file that already exists, not just create new ones narrowly.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << existed;

    const ServerSettings r = read_server_settings(ini);
    EXPECT_EQ(r.driver, s.driver);
    EXPECT_EQ(r.host, "db.example");
    EXPECT_EQ(r.port, 5433);
    EXPECT_EQ(r.database1, s.database1);
    EXPECT_EQ(r.quality_database, s.quality_database);
    EXPECT_EQ(r.user1, "keld");
    EXPECT_EQ(r.password1, s.password1);
    EXPECT_EQ(r.password2, "second");
    EXPECT_EQ(r.v_법인코드, "K01");
    EXPECT_EQ(r.v_공장코드, "002");
    EXPECT_EQ(r.options, "SSLmode=require");
    EXPECT_EQ(r.base_dir, dir.path());
  }
}

// In keld.ini a ";" starts a comment: the writer quotes a value that holds one, and a value
// written by hand in double quotes (as the README shows) reads whole.
TEST(ServerSettings, SemicolonsInValuesAreQuoted) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("keld.ini");
  ServerSettings s = embedded_defaults(dir.path());
  s.password1 = "pa;ss";
  write_server_settings(ini, s);
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Looks at the raw bytes, because reading the value back would not show how it was written.
  EXPECT_TRUE(f.readAll().contains("password1=\"pa;ss\"")) << "the value is not quoted";
  f.close();

  const QString hand = dir.filePath("hand.ini");
  QFile h(hand);
  ASSERT_TRUE(h.open(QIODevice::WriteOnly));
  h.write(
      "[server]\npassword1=\"se;cret\"   ; the quotes keep the semicolon\n"
      "password2=plain ; a comment\n");
  h.close();
  const ServerSettings r = read_server_settings(hand);
  EXPECT_EQ(r.password1, "se;cret");
  // Without quotes the value ends at the ";", and the blank before it is dropped.
  EXPECT_EQ(r.password2, "plain");
  EXPECT_TRUE(r.file_problem.isEmpty()) << r.file_problem.toStdString();
}

TEST(ServerSettings, AGarbledFileIsNamedWithItsFirstBadLine) {
  struct Case {
    const char* text;
    // Holds the line number and the start of the quoted line. Numbers count from 1, and the "\r"
    // of a line end is not part of the quoted text. An unclosed section header and a line without
    // a key are bad; blank lines and both comment styles are not.
    const char* bad;  // "" for a clean text
  } cases[] = {
      {"[server]\nhost=a\n\n; comment\n# comment\n", ""},
      {"[server]\nhost=a\nthis is not a setting\nport=1\n", "3번째 줄 \"this is not a setting\""},
      {"[server\nhost=a\n", "1번째 줄 \"[server\""},
      {"[server]\r\n=value\r\n", "2번째 줄 \"=value\""},
      {"\x01\x02\xff\n", "1번째 줄 \"?"},
  };
  for (const Case& c : cases) {
    const QString got = keld::IniFile::parse(QByteArray(c.text), "x.ini").problem();
    if (*c.bad == 0) {
      EXPECT_TRUE(got.isEmpty()) << c.text << ": " << got.toStdString();
    } else {
      EXPECT_TRUE(got.contains(QString::fromUtf8(c.bad))) << c.text << ": " << got.toStdString();
    }
  }
  QTemporaryDir dir;
  const QString ini = dir.filePath("keld.ini");
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[server]\ndriver=SQLite3\n\x7f\x45\x4c\x46 garbage\n");
  f.close();
  // Reading does not throw on a bad line: the fault is kept in file_problem with the path and line
  // number, here 3 after two good lines.
  const ServerSettings s = read_server_settings(ini);
  EXPECT_TRUE(s.file_problem.contains(ini)) << s.file_problem.toStdString();
  EXPECT_TRUE(s.file_problem.contains("3번째 줄")) << s.file_problem.toStdString();
  ServerLinks links(s);
  // The driver line was read correctly, yet sql_연결 refuses the whole file instead of connecting
  // with part of its settings.
  const ConnectResult r = sql_연결(links);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.settings_refused);
  EXPECT_TRUE(r.detail.contains(ini) && r.detail.contains("3번째 줄")) << r.detail.toStdString();
}

// The writer does not create a missing folder, and it reports the failure by exception, so a
// caller has to catch SettingsError.
TEST(ServerSettings, WritingWhereNoFileCanBeMadeThrows) {
  EXPECT_THROW(write_server_settings("/nonexistent-folder/keld.ini", ServerSettings{}),
               SettingsError);
}

TEST(ServerTables, BuiltInScriptsAreTheFilesOfTheSqlFolder) {
  for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL, Dialect::SqlServer}) {
    QFile f(QString(KELD_SOURCE_DIR) + "/sql/" + server_table_script_name(d));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    // The whole text is compared, comments and line ends included, so a change made in the file or
    // in the built-in script alone fails here.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), server_table_script(d)) << f.fileName().toStdString();
  }
}

}  // namespace
}  // namespace keld::exchange
