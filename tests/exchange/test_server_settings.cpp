// Settings of the installation: the INI file, its mode, and the connection strings built from it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "exchange/server_settings.h"
#include "exchange/server_tables.h"

namespace keld::exchange {
namespace {

TEST(ServerSettings, OdbcValuesAreBracedOnlyWhenTheyWouldBreakThePair) {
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
  EXPECT_EQ(connection_string(s, ServerDb::nhnd1),
            "DRIVER={FreeTDS};Server=10.0.0.5;Port=1433;Database=KELD;Uid=sa;Pwd={one;two};"
            "TDS_Version=7.4;ClientCharset=UTF-8;");
  EXPECT_EQ(connection_string(s, ServerDb::nhnd3),
            "DRIVER={FreeTDS};Server=10.0.0.5;Port=1433;Database=KELD2;Uid=plant;Pwd={x}}y};"
            "TDS_Version=7.4;ClientCharset=UTF-8;");
  EXPECT_TRUE(connection_string(s, ServerDb::nhnd2).contains("Database=wBatcher;Uid=plant;"));
}

TEST(ServerSettings, EmbeddedServerIsSqliteFilesInThePlantFolder) {
  const ServerSettings s = embedded_defaults("/plant/one");
  EXPECT_EQ(dialect_of(s.driver), Dialect::SQLite);
  EXPECT_EQ(connection_string(s, ServerDb::nhnd1),
            "DRIVER={SQLite3};Database=/plant/one/server/keld1.db;");
  EXPECT_EQ(connection_string(s, ServerDb::nhnd3),
            "DRIVER={SQLite3};Database=/plant/one/server/keld2.db;");
  EXPECT_EQ(s.v_공장코드.size(), 3);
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
    s.password1 = "비밀;번호}";
    s.password2 = "second";
    s.v_법인코드 = "K01";
    s.v_공장코드 = "002";
    s.options = "SSLmode=require";
    write_server_settings(ini, s);

    struct stat st {};
    ASSERT_EQ(::stat(ini.toLocal8Bit().constData(), &st), 0);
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

TEST(ServerSettings, WritingWhereNoFileCanBeMadeThrows) {
  EXPECT_THROW(write_server_settings("/nonexistent-folder/keld.ini", ServerSettings{}),
               SettingsError);
}

TEST(ServerTables, BuiltInScriptsAreTheFilesOfTheSqlFolder) {
  for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL, Dialect::SqlServer}) {
    QFile f(QString(KELD_SOURCE_DIR) + "/sql/" + server_table_script_name(d));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    EXPECT_EQ(QString::fromUtf8(f.readAll()), server_table_script(d)) << f.fileName().toStdString();
  }
}

}  // namespace
}  // namespace keld::exchange
