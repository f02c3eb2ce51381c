// The panel's production log rewritten from the quality database and put back from the backup,
// over SQLite through ODBC: the panel's month file and the quality database are SQLite files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <map>

#include "exchange/panel_transfer.h"
#include "exchange_fixture.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::exchange {
namespace {

namespace fs = std::filesystem;
using testing::dec;

// Dereferences the result of make, so it may be called with existing calendar days only.
xbase::Date day(int y, int m, int d) { return *xbase::Date::make(y, m, d); }

TEST(PanelCells, FourCharacterCells) {
  // A value that rounds to less than 10 gets one decimal and a leading zero: 7.25 becomes 07.3.
  // From 10 on it is a whole number filled to four digits: 12.5 becomes 0013. The form is chosen
  // after rounding, so 9.96 becomes 10.0 and is written 0010. Halves go up in decimal; 0.15 as a
  // binary double lies just under the half and would give 00.1.
  const std::pair<const char*, const char*> cases[] = {
      {"0", "00.0"},    {"2.5", "02.5"},  {"7.25", "07.3"}, {"10", "0010"},   {"12.5", "0013"},
      {"2.45", "02.5"}, {"0.15", "00.2"}, {"9.96", "0010"}, {"999.4", "0999"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(cell4(dec(in)), out) << in;
  bool overflow = false;
  // 1000 already counts as overflow although it has four digits; the largest form accepted here is
  // 0999.
  EXPECT_EQ(cell4(dec("1000"), &overflow), "****");
  EXPECT_TRUE(overflow);
}

TEST(PanelCells, FiveCharacterSetCells) {
  struct Case {
    const char* in;
    int decimals;
    // Zero is a bare 0 whatever the decimals asked for. Other values keep as many of those
    // decimals as five characters hold: with 2 decimals 12.345 gives 12.35, 123.456 gives 123.5
    // and 12345.6 gives 12346. 1.255 must round to 1.26, which a binary double, lying just below
    // it, would miss.
    const char* out;
  } cases[] = {{"0", 0, "    0"},      {"0", 1, "    0"},      {"0.00", 2, "    0"},
               {"850.4", 0, "  850"},  {"850.5", 0, "  851"},  {"160.25", 1, "160.3"},
               {"1.255", 2, " 1.26"},  {"12.345", 2, "12.35"}, {"123.456", 2, "123.5"},
               {"12345.6", 2, "12346"}};
  for (const Case& c : cases) EXPECT_EQ(cell5(dec(c.in), c.decimals), c.out) << c.in;
  bool overflow = false;
  // Six whole digits cannot be shortened by dropping decimals, so the cell is filled with
  // asterisks and the flag is set.
  EXPECT_EQ(cell5(dec("123456"), 0, &overflow), "*****");
  EXPECT_TRUE(overflow);
}

TEST(PanelNames, MonthFileDayFormsAndRequestDates) {
  EXPECT_EQ(panel_month_file(day(2014, 3, 5)), "Year2014\\SvD03.Mdb");
  // A month below 10 can stand in the log with a zero or with a blank in front, so such a day has
  // two spellings to look for; November has one.
  EXPECT_EQ(panel_prd_forms(day(2014, 3, 5)), (QStringList{"03-05", " 3-05"}));
  EXPECT_EQ(panel_prd_forms(day(2014, 11, 20)), (QStringList{"11-20"}));
  // The backup has one field for each log column, so the two counts have to change together.
  EXPECT_EQ(panel_log_columns().size(), 58);
  EXPECT_EQ(int(panel_backup_layout().size()), 58);

  EXPECT_EQ(request_date(QVariant("2014.03.05")), day(2014, 3, 5));
  EXPECT_EQ(request_date(QVariant("2014-03-05")), day(2014, 3, 5));
  EXPECT_EQ(request_date(QVariant(QDate(2014, 3, 5))), day(2014, 3, 5));
  // Wrong dates of several kinds: month 13, 30 February, a path, an empty text, a wrong length. In
  // "2014.03.0/" the slash is the character just before '0' in ASCII, which catches a digit test
  // that is off by one.
  for (const char* bad : {"2014.13.05", "2014.02.30", "../../etc", "2014.03.0/", "", "20140305x"}) {
    EXPECT_FALSE(request_date(QVariant(bad))) << bad;
  }
}

// ---- a panel and a quality database on SQLite files

struct PanelFixture : ::testing::Test {
  QTemporaryDir dir;
  xbase::Session session;
  QStringList shown;
  QStringList log;
  bool answer = true;
  // Stands in for the random seconds: the first batch of "08:15" is written as 08:15:07 and the
  // next as 08:15:08.
  int next_second = 7;
  std::unique_ptr<PanelTransfer> transfer;
  QString quality_name = "quality-under-test";
  std::function<void()> at_message;  // runs inside each message, while the panel is still open

  QString path(const QString& rel) const { return dir.filePath(rel); }
  QString panel_file() const { return path("share/Year2014/SvD03.Mdb"); }

  // The handle is a copy sharing the connection; it is gone on return, so the caller can remove
  // the connection afterwards. A failure is recorded without ending the test.
  static bool run(QSqlDatabase db, const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : binds) q.addBindValue(v);
    const bool ok = q.exec();
    EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return ok;
  }

  // The connection stays registered under its name after the handle is gone, until removeDatabase
  // is called.
  QSqlDatabase open_sqlite(const QString& name, const QString& file) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", name);
    db.setDatabaseName("Driver={SQLite3};Database=" + file);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return db;
  }

  // The panel's month file: a SQLite file here; the test PostgreSQL stands in for it below.
  virtual QString panel_connection() const { return "Driver={SQLite3};Database={file}"; }
  // The column that keeps the rows in the order written, and its definition where it is not
  // the database's own.
  virtual QString row_order() const { return "rowid"; }
  virtual QString row_order_column() const { return QString(); }
  // A connection string without the {file} mark passes through unchanged. The caller has to drop
  // the handle, and any query on it, before removing the name, because the names are used again.
  QSqlDatabase open_panel(const QString& name) {
    QString conn = panel_connection();
    conn.replace("{file}", panel_file());
    QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", name);
    db.setDatabaseName(conn);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return db;
  }
  static bool is_text_column(const QString& c) {
    return c == "WkD" || c == "PrD" || c == "Tm" || c == "SN" || c == "Tp" || c == "MOGS" ||
           c == "LpG" || c == "LpS" || c == "SetD" || c.startsWith("ST");
  }
  // The panel's table `s` made anew with the given type of each column.
  void create_panel_table(const std::function<QString(const QString&)>& type) {
    {
      // p lives in this block only, so no handle is left when the connection is removed below it.
      QSqlDatabase p = open_panel("panel-setup");
      // A table on a server outlives the temporary folder, so one from an earlier test is dropped
      // first.
      QSqlQuery(p).exec("DROP TABLE IF EXISTS s");
      QStringList cols;
      if (!row_order_column().isEmpty()) cols << row_order_column();
      for (const QString& c : panel_log_columns()) cols << c + " " + type(c);
      // TN receives the batch number, so the CHECK lets a test make one insert of a rewrite fail
      // by measuring batch 666.
      run(p, "CREATE TABLE s (" + cols.join(", ") + ", CHECK (TN <> 666))");
      p.close();
    }
    QSqlDatabase::removeDatabase("panel-setup");
  }

  void SetUp() override {
    QDir(dir.path()).mkpath("share/Year2014");
    QDir(dir.path()).mkpath("pdata");
    create_panel_table(
        [](const QString& c) { return is_text_column(c) ? "varchar(160)" : "numeric"; });
    QSqlDatabase q = open_quality();
    // open_quality has already recorded the failure; going on would add an error for each
    // statement.
    if (!q.isOpen()) return;
    run(q, "DROP TABLE IF EXISTS \"ds1000000\"");
    run(q, "DROP TABLE IF EXISTS \"wBatcher\"");
    // Numbers are then delivered as text, so 1.255 reaches the cell rounding exactly and not as a
    // nearby double. The policy belongs to the shared connection and so holds for the handle given
    // to the transfer too.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    QString ds =
        "CREATE TABLE \"ds1000000\" (\"date\" date, \"법인코드\" varchar(3), "
        "\"공장코드\" varchar(3), \"g4\" integer, bno varchar(6), time varchar(5), "
        "sno varchar(4), type varchar(20), m3 numeric(6,2), bcnt integer";
    for (const char* c :
         {"smg1", "smg2", "sms1", "sms2", "g1s1", "g2s2", "s1g1", "s2g2", "g1",  "g2",  "s1",
          "s2",   "s3",   "c1",   "c2",   "c3",   "w1",   "w2",   "ad1",  "ad2", "ad3", "ad4"}) {
      ds += QString(", ") + c + " numeric(9,3)";
    }
    run(q, ds + ")");
    run(q, "CREATE TABLE \"wBatcher\" (\"법인코드\" varchar(3), \"dateX\" varchar(10))");
  }

  // The quality database: a SQLite file here, the test PostgreSQL below.
  virtual QSqlDatabase open_quality() { return open_sqlite(quality_name, path("quality.db")); }

  void TearDown() override {
    // The transfer was built on the quality connection, so it goes before that connection is
    // closed and removed.
    transfer.reset();
    QSqlDatabase::database(quality_name).close();
    QSqlDatabase::removeDatabase(quality_name);
  }

  QSqlDatabase quality() { return QSqlDatabase::database(quality_name); }

  // Each call replaces the transfer, so a reference from an earlier call is dead after the next
  // one. The session and the folder are the fixture's, which lets a new transfer find the backups
  // already written.
  PanelTransfer& make(bool test_mode = false) {
    PanelSettings s;
    s.connection = panel_connection();
    s.share = path("share");
    // SetUp does not create this folder, so test mode leads to a panel that cannot be opened.
    s.test_location = path("test-share");
    PanelUi ui;
    ui.yes_no = [this](const QString& t, const QString& x) {
      shown << t + "|" + x;
      return answer;
    };
    ui.ok = [this](const QString& t, const QString& x, Dialogs::Icon) {
      shown << t + "|" + x;
      // The hook runs after the text is recorded and inside the transfer's own call, so it sees
      // the panel connection in the state at the time of the message.
      if (at_message) at_message();
    };
    ui.log = [this](const QString& l) { log << l; };
    ui.random_seconds = [this] { return next_second++; };
    transfer = std::make_unique<PanelTransfer>(s, quality(), session, path("pdata").toStdString(),
                                               "K01", "001", test_mode, ui);
    return *transfer;
  }

  void measured(int bno, const char* m3, const std::map<QString, QString>& v) {
    QStringList cols{"\"date\"", "\"법인코드\"", "\"공장코드\"", "\"g4\"", "bno",
                     "time",     "sno",          "type",         "m3",     "bcnt"};
    // The blanks around the time and the type are deliberate: the log must hold "08:15:07" and
    // "25-240-15". bcnt is bno + 100, so batch 1 is recognised in Ep as 101.
    QVariantList binds{QDate(2014, 3, 5), "K01", "001",         1,  QString::number(bno),
                       "08:15 ",          "12",  " 25-240-15 ", m3, bno + 100};
    // The comma keeps each column name and its value in one step, so both lists stay in the same
    // order.
    for (const auto& [k, x] : v) cols << k, binds << x;
    insert_ds(cols, binds);
  }
  void set_value(int bno, const std::map<QString, QString>& v) {
    QStringList cols{"\"date\"", "\"법인코드\"", "\"공장코드\"", "\"g4\"", "bno"};
    // The number is padded here, "001", while measured() writes "1": the two rows of a batch have
    // to be matched by number, not by text.
    QVariantList binds{QDate(2014, 3, 5), "K01", "001", 2,
                       QString("%1").arg(bno, 3, 10, QChar('0'))};
    for (const auto& [k, x] : v) cols << k, binds << x;
    insert_ds(cols, binds);
  }
  void insert_ds(const QStringList& cols, const QVariantList& binds) {
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i) marks << "?";
    run(quality(),
        "INSERT INTO \"ds1000000\" (" + cols.join(",") + ") VALUES (" + marks.join(",") + ")",
        binds);
  }
  void request(const QString& dateX) {
    run(quality(), "INSERT INTO \"wBatcher\" VALUES ('K01', ?)", {dateX});
  }
  int requests() {
    QSqlQuery q(quality());
    q.exec("SELECT count(*) FROM \"wBatcher\"");
    q.next();
    return q.value(0).toInt();
  }

  // The panel's log as "PrD|TN|SnS|WkD" lines in row order.
  QStringList panel_rows(const QString& columns = "PrD, TN, SnS, WkD") {
    QStringList out;
    {
      // A connection of its own shows what the panel database gives other readers, not the
      // transfer's uncommitted writes.
      QSqlDatabase p = open_panel("panel-read");
      p.setNumericalPrecisionPolicy(QSql::HighPrecision);
      {
        // The query has a block inside the handle's block, so it ends before close and the handle
        // before the removal.
        QSqlQuery q(p);
        EXPECT_TRUE(q.exec("SELECT " + columns + " FROM s ORDER BY " + row_order()));
        while (q.next()) {
          QStringList r;
          for (int i = 0; i < q.record().count(); ++i) r << q.value(i).toString();
          out << r.join("|");
        }
      }
      p.close();
    }
    QSqlDatabase::removeDatabase("panel-read");
    return out;
  }
  // Rows of the panel's own have SnS 0 in these tests, while rows written by the transfer show SnS
  // 1; the expectations tell the two apart by it.
  void panel_own_row(const QString& prd, int tn, int sns, const QString& wkd) {
    {
      QSqlDatabase p = open_panel("panel-write");
      QStringList cols = panel_log_columns();
      QStringList marks;
      QVariantList binds;
      for (const QString& c : cols) {
        marks << "?";
        if (c == "WkD")
          binds << wkd;
        else if (c == "PrD")
          binds << prd;
        else if (c == "TN" || c == "BN")
          binds << tn;
        else if (c == "SnS")
          binds << sns;
        else if (c == "Tp")
          binds << "own " + QString::number(tn);
        else if (c == "M3")
          binds << "2.50";
        else if (c == "SetD" || c == "MOGS" || c == "LpG" || c == "LpS" || c == "Tm" || c == "SN" ||
                 c.startsWith("ST"))
          binds << QString();
        else
          binds << 0;
      }
      run(p, "INSERT INTO s (" + cols.join(",") + ") VALUES (" + marks.join(",") + ")", binds);
      p.close();
    }
    QSqlDatabase::removeDatabase("panel-write");
  }
  // A panel table whose columns have types of their own: integers (one of them wide), numbers
  // with three decimals and a wide one with two, texts of their width that refuse NULL.
  static QString typed_column(const QString& c) {
    if (c == "Ep") return "bigint";
    if (c == "TN" || c == "Op" || c == "BN" || c == "SnS" || c == "CN" || c == "HCo" || c == "SL")
      return "integer";
    // Has to stand before the test for a leading A below, which would otherwise give this column
    // three decimals.
    if (c == "A01") return "numeric(16,2)";
    if (c == "M3" || c.startsWith("A")) return "numeric(9,3)";
    if (c.startsWith("SS")) return "numeric(10,2)";
    const int width = c == "WkD"                 ? 8
                      : c == "PrD"               ? 5
                      : c == "MOGS"              ? 40
                      : c == "SetD"              ? 155
                      : c == "LpG" || c == "LpS" ? 100
                                                 : 20;
    // The ST columns refuse NULL, so a rewrite or a restore that binds NULL for an empty text
    // fails here.
    return QString("varchar(%1)").arg(width) + (c.startsWith("ST") ? " NOT NULL" : "");
  }
  // The panel's own rows of the day in that table, as the panel's program wrote them.
  void typed_own_rows() {
    QSqlDatabase p = open_panel("panel-typed");
    // Each list holds the values of the two rows in turn. They are picked to break a careless
    // copy: both spellings of the day, text outside ASCII, an empty text, a NULL, negative
    // fractions, three decimals, and an integer beyond 32 bits.
    const std::map<QString, QVariantList> values = {
        {"WkD", {"20140305", "20140305"}},
        {"TN", {3, 4}},
        {"Op", {0, 1}},
        {"PrD", {"03-05", " 3-05"}},
        {"Tm", {"08:01:02", "23:59:59"}},
        {"BN", {3, 4}},
        {"SN", {"호기12", ""}},
        {"Tp", {"25-240-15 한글배합", "M"}},
        {"M3", {"2.125", "0.001"}},
        {"MOGS", {"02.507.3", ""}},
        {"SetD", {"  851    0  700", "    0"}},
        {"A01", {"1234567890123.45", "-0.05"}},
        {"A02", {"850.125", "0"}},
        {"A17", {"160.250", "-1.5"}},
        {"ST1", {"x", ""}},
        {"SnS", {0, QVariant()}},
        {"CN", {7, 0}},
        {"Ep", {qlonglong(123456789012), 5}},
    };
    for (int r = 0; r < 2; ++r) {
      QStringList cols, marks;
      QVariantList binds;
      for (const auto& [c, v] : values) cols << c, marks << "?", binds << v[r];
      for (const QString& c : panel_log_columns()) {
        // ST columns missing from the map get an empty text because they refuse NULL; the
        // remaining missing columns are left out of the insert and stay NULL.
        if (values.count(c) || !c.startsWith("ST")) continue;
        cols << c, marks << "?", binds << QString("");
      }
      run(p, "INSERT INTO s (" + cols.join(",") + ") VALUES (" + marks.join(",") + ")", binds);
    }
    p.close();
    // p shares the function's scope with the removal, so it is emptied by hand.
    p = QSqlDatabase();
    QSqlDatabase::removeDatabase("panel-typed");
  }
  // Every column of the day's rows as the panel gives it back, NULL as NULL.
  QStringList day_dump() {
    QStringList out;
    {
      QSqlDatabase p = open_panel("panel-dump");
      p.setNumericalPrecisionPolicy(QSql::HighPrecision);
      {
        QSqlQuery q(p);
        EXPECT_TRUE(q.exec("SELECT " + panel_log_columns().join(", ") +
                           " FROM s WHERE PrD = '03-05' OR PrD = ' 3-05' ORDER BY " + row_order()));
        while (q.next()) {
          QStringList r;
          for (int i = 0; i < q.record().count(); ++i) {
            // The quotes keep an empty text apart from NULL and make the leading blank of ' 3-05'
            // visible.
            r << (q.value(i).isNull() ? "NULL" : "'" + q.value(i).toString() + "'");
          }
          out << r.join("|");
        }
      }
      p.close();
    }
    QSqlDatabase::removeDatabase("panel-dump");
    return out;
  }
  // The panel's rows of a typed table kept in the backup and put back as they were, byte for
  // byte: integers as integers, three decimals and wide numbers whole, texts empty, not NULL.
  void typed_round_trip() {
    // Replaces the plain table from SetUp; the own rows must be in it before the rewrite, which
    // backs them up.
    create_panel_table(typed_column);
    typed_own_rows();
    measured(1, "6.00", {{"g1", "850.5"}});
    set_value(1, {{"g1", "850.5"}});
    request("2014.03.05");
    // Taken before the rewrite as the exact state that the restore must reproduce.
    const QStringList before = day_dump();
    ASSERT_EQ(before.size(), 2);
    EXPECT_TRUE(before[0].startsWith("'20140305'|'3'|'0'|'03-05'|")) << before[0].toStdString();

    PanelTransfer& t = make();
    ASSERT_TRUE(t.판넬전송(day(2014, 3, 5), QVariant("2014.03.05")))
        << shown.join("\n").toStdString();
    const QStringList written = day_dump();
    ASSERT_EQ(written.size(), 1);
    // Positions 48 to 52, counted from 0, are the ST columns. Quoted empties show that the rewrite
    // bound empty texts and not NULL.
    EXPECT_EQ(written[0].split('|').mid(48, 5), QStringList(5, "''"));  // ST1-ST5

    {
      // The block closes the backup before the restore reads the same file.
      xbase::Table b = xbase::Table::open(session, t.backup_path(day(2014, 3, 5)));
      const auto field = [&](const char* name) { return b.fields()[b.field_index(name)]; };
      EXPECT_EQ(field("TN").decimals, 0);
      EXPECT_EQ(field("Ep").decimals, 0);
      // 123456789012 has 12 digits, so 13 leaves a place for a sign.
      EXPECT_GE(field("Ep").length, 13);
      EXPECT_EQ(field("M3").decimals, 3);
      EXPECT_EQ(field("A02").decimals, 3);
      EXPECT_EQ(field("A01").decimals, 2);
      // numeric(16,2) needs its 16 digits and the point, 17 characters.
      EXPECT_GE(field("A01").length, 17);
      EXPECT_EQ(field("SN").type, xbase::FieldType::Character);
    }
    ASSERT_TRUE(t.restore(day(2014, 3, 5))) << shown.join("\n").toStdString();
    EXPECT_EQ(day_dump(), before);
  }

  void standard_day() {
    // Two own rows of the day, one in each spelling, and one of the next day that a rewrite must
    // not touch.
    panel_own_row("03-05", 1, 0, "20140305");
    panel_own_row(" 3-05", 2, 0, "20140305");
    panel_own_row("03-06", 3, 0, "20140306");
    // The values lie on rounding borders: 7.25 becomes 07.3, 12.5 becomes 0013, 160.25 becomes
    // 160.3 and 1.255 becomes 1.26. The weight columns must still hold them unrounded.
    measured(1, "6.00",
             {{"smg1", "2.5"},
              {"smg2", "7.25"},
              {"sms1", "10"},
              {"sms2", "12.5"},
              {"g1s1", "2.45"},
              {"g2s2", "0.15"},
              {"g1", "850.5"},
              {"c1", "310"},
              {"w1", "160.25"},
              {"ad1", "1.255"}});
    // Batch 2 gets no set-value row, which is the case of a day that is only partly covered.
    measured(2, "3.00", {});
    set_value(1, {{"g1", "850.5"},
                  {"g2", "0"},
                  {"s1", "700"},
                  {"c1", "310.4"},
                  {"w1", "160.25"},
                  {"w2", "0"},
                  {"ad1", "1.255"}});
    request("2014.03.05");
  }
};

TEST_F(PanelFixture, RewriteKeepsOwnRowsInTheBackupAndWritesOneRowPerBatch) {
  standard_day();
  PanelTransfer& t = make();
  ASSERT_TRUE(t.판넬전송(day(2014, 3, 5), QVariant("2014.03.05")));
  EXPECT_EQ(shown.last(), "|전송종료");
  EXPECT_EQ(requests(), 0);

  // The other day stays, the day's own rows are gone, two rows of the transfer follow.
  EXPECT_EQ(panel_rows(),
            (QStringList{"03-06|3|0|20140306", "03-05|1|1|20140305", "03-05|2|1|20140305"}));
  // mid(1, 1) takes the second row of the log: the row of 03-06 stands first, then the transfer's
  // batch 1.
  const QStringList first =
      panel_rows(
          "Op, Tm, BN, SN, Tp, M3, MOGS, SetD, A01, A02, A11, A17, A21, SS1, CN, HCo, SL, "
          "Ep, ST1")
          .mid(1, 1);
  ASSERT_EQ(first.size(), 1);
  const QStringList f = first[0].split('|');
  EXPECT_EQ(f[0].toDouble(), 0);
  EXPECT_EQ(f[1], "08:15:07");
  EXPECT_EQ(f[2].toInt(), 1);
  EXPECT_EQ(f[3], "12");
  EXPECT_EQ(f[4], "25-240-15");
  EXPECT_DOUBLE_EQ(f[5].toDouble(), 6.0);
  // Ten cells of four characters: smg1 2.5 and smg2 7.25 fill cells 1 and 2, sms1 10 and sms2 12.5
  // fill cells 6 and 7, and the rest are 00.0.
  EXPECT_EQ(f[6], "02.507.300.000.000.00010001300.000.000.0");
  // 31 cells of five characters: g1 in cell 1, s1 in 6, c1 in 11, w1 in 16 and ad1 in 20. These
  // places differ from the weight columns, where w1 is A17 and ad1 is A21. 310.4 is written
  // without decimals as 310.
  EXPECT_EQ(f[7],
            "  851    0    0    0    0  700    0    0    0    0  310    0    0    0    0"
            "160.3    0    0    0 1.26    0    0    0    0    0    0    0    0    0    0"
            "    0");
  // The A columns keep the measured weight itself, so 850.5 stays although its set cell reads 851.
  EXPECT_DOUBLE_EQ(f[8].toDouble(), 850.5);
  EXPECT_DOUBLE_EQ(f[10].toDouble(), 310);
  EXPECT_DOUBLE_EQ(f[11].toDouble(), 160.25);
  EXPECT_DOUBLE_EQ(f[12].toDouble(), 1.255);
  for (int i : {13, 14, 15, 16}) EXPECT_EQ(f[i].toDouble(), 0) << i;
  EXPECT_EQ(f[17].toInt(), 101);
  EXPECT_EQ(f[18], "");

  // A batch without a set-value row: 31 zero cells.
  const QStringList second = panel_rows("SetD, Tm").mid(2, 1);
  EXPECT_EQ(second[0].split('|')[0], QString("    0").repeated(31));
  // The seconds are asked for once more for the second batch, so 7 is followed by 8.
  EXPECT_EQ(second[0].split('|')[1], "08:15:08");

  // The backup holds the panel's own rows of the day as they were.
  xbase::Table b = xbase::Table::open(session, t.backup_path(day(2014, 3, 5)));
  ASSERT_EQ(b.reccount(), 2u);
  // Records count from 1. rtrim removes the field's padding on the right only, so the leading
  // blank of " 3-05" is checked too.
  b.go(2);
  EXPECT_EQ(xbase::rtrim(b.text("PrD")), " 3-05");
  EXPECT_EQ(b.integer("TN"), 2);
  EXPECT_EQ(fs::path(t.backup_path(day(2014, 3, 5))).filename(), "ss140305.DBF");
}

TEST_F(PanelFixture, NoMeasuredRowsRemovesTheRequestAndLeavesThePanelAlone) {
  panel_own_row("03-05", 1, 0, "20140305");
  // A set-value row alone does not make a batch; without a measured row there is nothing to write.
  set_value(1, {{"g1", "850"}});
  request("2014.03.05");
  const QStringList before = panel_rows();
  ASSERT_FALSE(make().판넬전송(day(2014, 3, 5), QVariant("2014.03.05")));
  EXPECT_TRUE(shown.last().contains("서버로 전송된 계량 또는 설정 데이터가 없거나"));
  // The request goes although the click reports failure, unlike a failed insert, which keeps it.
  EXPECT_EQ(requests(), 0);
  EXPECT_EQ(panel_rows(), before);
}

TEST_F(PanelFixture, AFailingInsertLeavesThePanelsDayAsItWas) {
  standard_day();
  measured(666, "1.00", {});  // the panel refuses this batch number
  const QStringList before = panel_rows();
  ASSERT_FALSE(make().판넬전송(day(2014, 3, 5), QVariant("2014.03.05")));
  EXPECT_TRUE(shown.last().startsWith(" 판넬 데이터 전송 실패 |")) << shown.last().toStdString();
  // The rewrite had to delete the day's own rows to replace them, so equal rows mean that the
  // delete was undone together with the inserts.
  EXPECT_EQ(panel_rows(), before);
  EXPECT_EQ(requests(), 1);  // the request stays, so it is offered again
}

TEST_F(PanelFixture, ASecondRewriteKeepsTheFirstBackupAndRestorePutsItBack) {
  standard_day();
  PanelTransfer& t = make();
  ASSERT_TRUE(t.판넬전송(day(2014, 3, 5), QVariant("2014.03.05")));
  request("2014.03.05");
  // The log now holds the transfer's own rows for this day, with SnS 1. They are not the panel's,
  // so the backup must stay at the two original records.
  ASSERT_TRUE(t.판넬전송(day(2014, 3, 5), QVariant("2014.03.05")));
  xbase::Table b = xbase::Table::open(session, t.backup_path(day(2014, 3, 5)));
  EXPECT_EQ(b.reccount(), 2u);
  // Closed before the restore opens the same file.
  b.close();

  ASSERT_TRUE(t.restore(day(2014, 3, 5)));
  EXPECT_EQ(shown.last(), "|2014.03.05 복구완료");
  // The restored rows follow 03-06 because they are inserted anew; "own 1" and "own 2" show that
  // they are the original rows and not the transferred ones.
  EXPECT_EQ(panel_rows("PrD, TN, SnS, Tp"),
            (QStringList{"03-06|3|0|own 3", "03-05|1|0|own 1", " 3-05|2|0|own 2"}));
}

TEST_F(PanelFixture, AnUnreachablePanelShowsItsMessageAndChangesNothing) {
  standard_day();
  PanelTransfer& t = make(/*test_mode=*/true);  // the test location has no Year2014 folder
  EXPECT_FALSE(t.판넬전송(day(2014, 3, 5), QVariant("2014.03.05")));
  EXPECT_FALSE(t.panck());
  EXPECT_EQ(shown.last(), "서버 연결 오류|생산 서버에 연결할 수 없습니다.");
  EXPECT_EQ(requests(), 1);
  // The backup is not begun before the panel can be opened, so no file is left that a later
  // restore could take for a real one.
  EXPECT_FALSE(fs::exists(t.backup_path(day(2014, 3, 5))));
}

// The quality side on the test PostgreSQL: its numbers arrive as NUMERIC text, its date as a date.
class PanelOnPg : public PanelFixture {
 protected:
  static void SetUpTestSuite() { testing::PgBackend::SetUpTestSuite(); }
  static void TearDownTestSuite() { testing::PgBackend::TearDownTestSuite(); }
  void SetUp() override {
    // Skipping inside SetUp also keeps the test body from running, and it comes before the base
    // SetUp so that no connection is opened without a server.
    if (!testing::PgBackend::binaries()) GTEST_SKIP() << "no PostgreSQL binaries";
    ASSERT_TRUE(testing::PgBackend::available());
    PanelFixture::SetUp();
  }
  // The base SetUp calls this as a virtual function, so its tables are created on PostgreSQL,
  // while the panel's month file remains SQLite in this class.
  QSqlDatabase open_quality() override {
    const ServerSettings s = testing::PgBackend::settings({});
    QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", quality_name);
    db.setDatabaseName(connection_string(s, ServerDb::nhnd2));
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return db;
  }
};

TEST_F(PanelOnPg, RewriteFromPostgreSqlBatchRecords) {
  standard_day();
  PanelTransfer& t = make();
  ASSERT_TRUE(t.판넬전송(day(2014, 3, 5), QVariant("2014.03.05")));
  EXPECT_EQ(requests(), 0);
  const QStringList rows = panel_rows("PrD, TN, SnS, MOGS, SetD, A01");
  ASSERT_EQ(rows.size(), 3);
  // rows[0] is the untouched 03-06, so rows[1] is batch 1; its cells must equal those of the
  // SQLite run.
  const QStringList f = rows[1].split('|');
  EXPECT_EQ(f[3], "02.507.300.000.000.00010001300.000.000.0");
  EXPECT_TRUE(f[4].startsWith("  851    0")) << f[4].toStdString();
  EXPECT_DOUBLE_EQ(f[5].toDouble(), 850.5);
}

// Every weight column of the panel's row comes from its own batch column: all weights differ.
TEST_F(PanelFixture, EachWeightColumnHoldsItsOwnBatchWeight) {
  // The number is that of the A column which must receive the named batch column; the gaps, such
  // as 3 to 5, have no source.
  const std::pair<int, const char*> weights[] = {
      {1, "g1"},  {2, "g2"},  {6, "s1"},  {7, "s2"},   {8, "s3"},   {11, "c1"},  {12, "c2"},
      {13, "c3"}, {17, "w1"}, {18, "w2"}, {21, "ad1"}, {22, "ad2"}, {23, "ad3"}, {24, "ad4"}};
  std::map<QString, QString> values;
  // s1 for A06 becomes 60.125, w1 for A17 becomes 170.125. Each weight differs, so a swapped pair
  // shows, and 0.125 is exact in binary, so the comparison does not suffer from rounding.
  for (const auto& [a, col] : weights) values[col] = QString::number(a * 10 + 0.125, 'f', 3);
  measured(1, "6.00", values);
  set_value(1, {{"g1", "1"}});
  request("2014.03.05");
  ASSERT_TRUE(make().판넬전송(day(2014, 3, 5), QVariant("2014.03.05")));
  QStringList cols;
  for (int a = 1; a <= 30; ++a) cols << QString("A%1").arg(a, 2, 10, QChar('0'));
  const QStringList rows = panel_rows(cols.join(", "));
  ASSERT_EQ(rows.size(), 1);
  const QStringList f = rows[0].split('|');
  ASSERT_EQ(f.size(), 30);
  for (int a = 1; a <= 30; ++a) {
    // A column without an entry in the table must be zero, so a weight written to a second place
    // is noticed as well.
    double want = 0;
    for (const auto& [n, col] : weights) {
      if (n == a) want = n * 10 + 0.125;
    }
    EXPECT_DOUBLE_EQ(f[a - 1].toDouble(), want) << cols[a - 1].toStdString();
  }
}

// The failed day is rolled back on the panel's own connection, before it is closed: a driver that
// commits on close would otherwise keep the half-written day.
TEST_F(PanelFixture, AFailingInsertIsRolledBackOnTheOpenConnection) {
  standard_day();
  measured(666, "1.00", {});  // the panel refuses this batch number
  const QStringList before = panel_rows("PrD, TN, SnS");
  // The placeholder makes the final comparison fail if no message came while the panel was open.
  QStringList seen{"(not read)"};
  at_message = [&] {
    if (!transfer) return;
    // The false keeps Qt from reopening a closed connection, which would show the committed rows
    // and hide a missing rollback.
    QSqlDatabase p = QSqlDatabase::database(transfer->panel_connection_name(), false);
    if (!p.isOpen()) return;
    QSqlQuery q(p);
    // rowid exists in SQLite only, which fits this fixture's panel.
    if (!q.exec("SELECT PrD, TN, SnS FROM s ORDER BY rowid")) return;
    seen.clear();
    while (q.next()) {
      seen << q.value(0).toString() + "|" + QString::number(q.value(1).toInt()) + "|" +
                  QString::number(q.value(2).toInt());
    }
  };
  ASSERT_FALSE(make().판넬전송(day(2014, 3, 5), QVariant("2014.03.05")));
  // The hook refers to the local variable seen, so it is taken away before that variable goes out
  // of scope.
  at_message = nullptr;
  EXPECT_TRUE(shown.last().startsWith(" 판넬 데이터 전송 실패 |")) << shown.last().toStdString();
  EXPECT_EQ(seen, before) << "the panel's connection still saw its own unfinished writes";
}

TEST_F(PanelFixture, RequestsComeInDateOrder) {
  // Inserted in the wrong order on purpose; the order of insertion would return 03.07 first.
  request("2014.03.07");
  request("2014.03.05");
  auto r = make().requests();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].toString(), "2014.03.05");
}

TEST_F(PanelFixture, APanelTableOfItsOwnTypesComesBackAsItWas) { typed_round_trip(); }

// The panel's log itself on the test PostgreSQL: its columns keep their types strictly, so an
// integer bound as "3.00" or a three-decimal number rounded would show.
class PanelLogOnPg : public PanelOnPg {
 protected:
  QString panel_connection() const override {
    // Another database than the quality side, which uses nhnd2. The text has no {file} mark, so
    // open_panel uses it as it is.
    return connection_string(testing::PgBackend::settings({}), ServerDb::nhnd1);
  }
  QString row_order() const override { return "id"; }
  // PostgreSQL has no rowid, so a serial column numbers the rows as they are inserted. It is not
  // among the log's columns, so inserts that name their columns leave it to the database.
  QString row_order_column() const override { return "id serial"; }
};

TEST_F(PanelLogOnPg, APanelTableOfItsOwnTypesComesBackAsItWas) { typed_round_trip(); }

// A rewrite of a day that the panel wrote again after an earlier rewrite keeps the first backup
// (the panel's first own rows, the ones the restore puts back) and writes its own beside it.
TEST_F(PanelFixture, ASecondBackupOfADayGoesBesideTheFirst) {
  standard_day();
  PanelTransfer& t = make();
  ASSERT_TRUE(t.판넬전송(day(2014, 3, 5), QVariant("2014.03.05")));
  // A row with SnS 0 after the first rewrite: the panel has written the day again, beside the
  // transfer's rows 1 and 2.
  panel_own_row("03-05", 9, 0, "20140305");
  request("2014.03.05");
  ASSERT_TRUE(t.판넬전송(day(2014, 3, 5), QVariant("2014.03.05")));

  const std::string first = t.backup_path(day(2014, 3, 5));
  const std::string second = (fs::path(first).parent_path() / "ss140305-2.DBF").string();
  auto tns = [&](const std::string& path) {
    std::vector<long long> out;
    xbase::Table b = xbase::Table::open(session, path);
    // Walks the records in file order; the table is local, so it is closed again before the
    // restore.
    for (b.go_top(); !b.eof(); b.skip()) out.push_back(b.integer("TN"));
    return out;
  };
  EXPECT_EQ(tns(first), (std::vector<long long>{1, 2}));
  ASSERT_TRUE(fs::exists(second));
  // Just row 9 is backed up the second time: rows 1 and 2 of that moment came from the transfer.
  EXPECT_EQ(tns(second), (std::vector<long long>{9}));

  ASSERT_TRUE(t.restore(day(2014, 3, 5)));
  // Row 9 is absent, because the restore empties the day and refills it from the first backup.
  EXPECT_EQ(panel_rows("PrD, TN, SnS"), (QStringList{"03-06|3|0", "03-05|1|0", " 3-05|2|0"}));
}

// A restore whose delete of the day fails stops before its inserts: otherwise the day would be
// in the panel's log twice.
TEST_F(PanelFixture, ARestoreStopsWhenTheDeleteFails) {
  standard_day();
  PanelTransfer& t = make();
  // Has to run before the trigger exists, since the rewrite deletes the day's rows itself.
  ASSERT_TRUE(t.판넬전송(day(2014, 3, 5), QVariant("2014.03.05")));
  {
    QSqlDatabase p = open_panel("panel-trigger");
    // Refuses deletes but still allows inserts, so a restore that went on after the failed delete
    // would add the backup's rows to the ones still there.
    run(p, "CREATE TRIGGER keep BEFORE DELETE ON s BEGIN SELECT RAISE(ABORT, 'locked'); END");
    p.close();
  }
  QSqlDatabase::removeDatabase("panel-trigger");
  const QStringList before = panel_rows();
  EXPECT_FALSE(t.restore(day(2014, 3, 5)));
  EXPECT_EQ(shown.last(), "| 데이터 삭제 실패. 생산 DB의 연결상태를 확인해주세요 ");
  // The log holds the transferred rows once, without the two from the backup.
  EXPECT_EQ(panel_rows(), before);
}

}  // namespace
}  // namespace keld::exchange
