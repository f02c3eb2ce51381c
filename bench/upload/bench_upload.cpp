// Upload of a busy day (300 schedule rows, 1,500 tickets) to both shipment databases, as the
// station sends it (one transaction per database, the rows as one JSON parameter), against three
// yardsticks of the same rows: one statement per row with autocommit (how the day went before),
// one prepared statement per row inside one transaction per database, and the server's own bulk
// load (COPY through psql on PostgreSQL, .import of the sqlite3 shell on the embedded server).
// The figures are checked: both databases hold the whole day after each way. On a local
// PostgreSQL with its default durability settings and on the embedded SQLite server.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "exchange/day_upload.h"
#include "exchange/server_links.h"
#include "exchange/server_settings.h"
#include "exchange/server_tables.h"
#include "figure.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace ex = keld::exchange;

namespace {

// make_day writes this many rows and whole_day later expects the same counts in each database, so
// the data and the check stay in step when a number changes here. The tickets spread evenly over
// the schedule codes: 1500 / 300 gives 5 tickets for each code.
constexpr int kScheduleRows = 300;
constexpr int kTickets = 1500;

// Where the bulk loads of the yardstick go: the databases by name (PostgreSQL on a port) or by
// file (the embedded server).
struct ServerTargets {
  // Chooses the branch in bulk_floor: true pipes a script into psql, false into the sqlite3 shell.
  // The port is used on the psql branch alone and stays empty for the embedded server.
  bool postgresql = false;
  QString port;
  // bulk_floor adds up the time of every entry, so both shipment databases must be listed for the
  // sum to compare with the other ways, which write to both.
  QStringList databases;
};

// Runs the server script and blocks until it ends, for 60 seconds at most. The three names passed
// after the folder must match the database names that main puts into its settings. Both a timeout
// and a non-zero exit code give false, with the script's error text on stderr.
bool pg_script(const QString& cmd, const QString& dir, QString* out = nullptr) {
  QProcess p;
  p.start("bash", {QString(KELD_SOURCE_DIR) + "/scripts/pg-test-server.sh", cmd, dir, "keld1",
                   "keld2", "keldq"});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    std::fprintf(stderr, "pg-test-server.sh %s: %s\n", qPrintable(cmd),
                 p.readAllStandardError().constData());
    return false;
  }
  // main takes the output of "start" as the port number, so the line end is trimmed before the
  // text reaches toInt and psql's -p.
  if (out) *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  return true;
}

// The parse result is dereferenced without a test, so the argument must be a well-formed number;
// the callers pass literals.
xbase::Decimal dec(const char* s) { return *xbase::Decimal::parse(s); }

// Creates both day files in `dir` and leaves them open in the two tables passed in. The file names
// carry 240517 as fixed text while `date` comes from day_in, so the two have to be changed
// together.
void make_day(const QString& dir, xbase::Session& session, xbase::Table& schedule,
              xbase::Table& tickets, const xbase::Date& date) {
  using xbase::C;
  using xbase::N;
  QDir(dir).mkpath("yedbf");
  QDir(dir).mkpath("sodbf");
  const std::string ye = (dir + "/yedbf/YE240517.DBF").toStdString();
  const std::string so = (dir + "/sodbf/SO240517.DBF").toStdString();
  xbase::Table::create(
      ye, {N("CODE", 3), C("SCODE", 6), C("SAHO", 40), C("HCODE", 4), C("HYUN", 40), C("BCODE", 5),
           C("BHAP", 20), N("YE", 7, 2), N("CH", 7, 2), N("JAN", 7, 2), N("NUGE", 3), C("MG", 2),
           C("REMK", 40)});
  xbase::Table::create(
      so, {N("CONO", 4), N("CODE", 3), C("SCODE", 6), C("SAHO", 40), C("HCODE", 4), C("HYUN", 40),
           C("BCODE", 5), C("BHAP", 20), xbase::D("DATE"), C("TIME", 4), C("CNO", 4), C("NAME", 10),
           N("NUGE1", 3), N("NUGE2", 7, 2), N("LUBE", 6, 2), C("BNO", 1), N("CHEK", 1),
           C("DANGA", 10)});
  schedule = xbase::Table::open(session, ye);
  tickets = xbase::Table::open(session, so);
  // The generated values fill their columns exactly: SCODE runs from 100001 to 100300 in 6
  // characters and HCODE from 1001 to 1300 in 4. CODE has 3 digits, so kScheduleRows cannot go
  // past 999. The quantities agree with each other: 120.00 less 30.00 leaves 90.00.
  for (int c = 1; c <= kScheduleRows; ++c) {
    schedule.append({{"CODE", c},
                     {"SCODE", std::to_string(100000 + c)},
                     {"SAHO", xbase::cp949("(주)대한건설 " + std::to_string(c))},
                     {"HCODE", std::to_string(1000 + c)},
                     {"HYUN", xbase::cp949("판교 택지 " + std::to_string(c) + "공구")},
                     {"BCODE", "12345"},
                     {"BHAP", "25-240-15"},
                     {"YE", dec("120.00")},
                     {"CH", dec("30.00")},
                     {"JAN", dec("90.00")},
                     {"NUGE", 5},
                     {"REMK", xbase::cp949("오전 타설")}});
  }
  // The remainder keeps CODE within the schedule: n = 299 gives 300 and n = 300 wraps to 1. Every
  // 50th ticket gets CHEK 1, which makes 30 of the 1500; whole_day counts these too, since it
  // expects all 1500 on the server.
  for (int n = 1; n <= kTickets; ++n) {
    tickets.append({{"CONO", n},
                    {"CODE", 1 + n % kScheduleRows},
                    {"SCODE", "100001"},
                    {"SAHO", xbase::cp949("(주)대한건설")},
                    {"HCODE", "1001"},
                    {"HYUN", xbase::cp949("판교 택지")},
                    {"BCODE", "12345"},
                    {"BHAP", "25-240-15"},
                    {"DATE", date},
                    {"TIME", "0930"},
                    {"CNO", std::to_string(1000 + n % 300)},
                    {"NAME", xbase::cp949("김기사")},
                    {"NUGE1", 1 + n % 100},
                    {"NUGE2", dec("6.00")},
                    {"LUBE", dec("6.00")},
                    {"BNO", "1"},
                    {"CHEK", n % 50 == 0 ? 1 : 0}});
  }
}

// One statement per row and database, each committed on its own.
bool row_by_row(ex::ServerLinks& links, const ex::ServerTable& t, const ex::DayUploadInput& in,
                const std::vector<QVariantList>& rows) {
  // The day's old rows go first, in both databases; otherwise a second timed run would add its
  // rows to those of the first and whole_day would find too many.
  for (ex::ServerDb db : {ex::ServerDb::nhnd1, ex::ServerDb::nhnd3}) {
    QSqlQuery del(links.database(db));
    del.prepare(ex::delete_sql(t));
    del.addBindValue(in.v_법인코드);
    del.addBindValue(in.v_공장코드);
    del.addBindValue(QDate(in.date.year, in.date.month, in.date.day));
    if (!del.exec()) return false;
  }
  // Each statement is prepared once and then executed again with new values. No transaction is
  // opened here, so every exec is committed by itself, and that cost is what this yardstick shows.
  QSqlQuery q1(links.database(ex::ServerDb::nhnd1));
  QSqlQuery q3(links.database(ex::ServerDb::nhnd3));
  q1.prepare(ex::insert_values_sql(t, 1));
  q3.prepare(ex::insert_values_sql(t, 1));
  for (const QVariantList& row : rows) {
    for (QSqlQuery* q : {&q1, &q3}) {
      // The values are bound by position, so the order within a row has to be the order of the
      // placeholders in the insert statement. Binding again overwrites the values of the previous
      // row.
      for (int i = 0; i < row.size(); ++i) q->bindValue(i, row[i]);
      if (!q->exec()) return false;
    }
  }
  return true;
}

// Times whole calls of `fn` and returns the middle one after sorting, so a single slow run does
// not move the result: with 15 runs that is index 7, the eighth fastest. `runs` must be at least
// 1, as the vector would otherwise be empty when it is indexed.
double median_ms(int runs, const std::function<bool()>& fn) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    // One failed call ends the series with -1, a value no real time can have; measure checks for
    // it before it hands out the results.
    if (!fn()) return -1;
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// One prepared statement per row, each database's rows inside one transaction.
bool prepared_in_transaction(ex::ServerLinks& links, const ex::ServerTable& t,
                             const ex::DayUploadInput& in, const std::vector<QVariantList>& rows) {
  // The databases are handled one after the other, each with its own begin, delete, inserts and
  // commit. The delete lies inside the transaction, so a failing insert brings the old rows back
  // with the rollback.
  for (ex::ServerDb db : {ex::ServerDb::nhnd1, ex::ServerDb::nhnd3}) {
    QSqlDatabase d = links.database(db);
    if (!d.transaction()) return false;
    QSqlQuery del(d);
    del.prepare(ex::delete_sql(t));
    del.addBindValue(in.v_법인코드);
    del.addBindValue(in.v_공장코드);
    del.addBindValue(QDate(in.date.year, in.date.month, in.date.day));
    bool ok = del.exec();
    QSqlQuery q(d);
    // `ok` carries the first failure forward: after a failed delete nothing is prepared, the loop
    // does not start, and control drops to the rollback below.
    ok = ok && q.prepare(ex::insert_values_sql(t, 1));
    for (std::size_t r = 0; ok && r < rows.size(); ++r) {
      for (int i = 0; i < rows[r].size(); ++i) q.bindValue(i, rows[r][i]);
      ok = q.exec();
    }
    if (!ok || !d.commit()) {
      d.rollback();
      return false;
    }
  }
  return true;
}

// The rows as CSV in the table's column order, for the servers' own bulk loads.
QString csv_value(const QVariant& v) {
  // A null becomes an empty cell without quotes, while an empty string becomes a pair of quotes.
  // PostgreSQL's CSV format tells the two apart: the bare cell is read as NULL, the quoted one as
  // an empty string.
  if (v.isNull()) return QString();
  if (v.typeId() == QMetaType::QDate) return v.toDate().toString(Qt::ISODate);
  if (v.typeId() == QMetaType::QString) {
    QString t = v.toString();
    // Quotes inside the text are doubled before the outer ones are added, so a"b is written as
    // "a""b" and a comma within the text does not split the cell.
    t.replace('"', "\"\"");
    return '"' + t + '"';
  }
  return v.toString();
}

bool write_csv(const QString& path, const ex::ServerTable& t,
               const std::vector<QVariantList>& rows) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // A row holds the bound columns only; the others are fixed, as the statement writes them.
  for (const QVariantList& row : rows) {
    QStringList cells;
    // `next` moves on only when a bound value is used. For the kinds bound, Empty, Zero, bound and
    // a row holding the text A and the number 5, the line becomes "A","",0,5.
    int next = 0;
    for (const ex::ColumnKind k : t.kinds) {
      if (k == ex::ColumnKind::Empty) {
        cells << "\"\"";
      } else if (k == ex::ColumnKind::Zero) {
        cells << "0";
      } else {
        if (next >= row.size()) return false;
        cells << csv_value(row[next++]);
      }
    }
    // Values left over mean that the row and the table's kinds disagree. As with too few values
    // above, the file is given up, since the cells would stand under the wrong columns.
    if (next != row.size()) return false;
    f.write((cells.join(',') + '\n').toUtf8());
  }
  return true;
}

// The names are quoted because PostgreSQL folds unquoted ones to lower case. The list has to
// follow the same order as the table's kinds, from which write_csv lays out the cells.
QString quoted_columns(const ex::ServerTable& t) {
  QStringList q;
  for (const QString& c : t.columns) q << '"' + c + '"';
  return q.join(", ");
}

// Runs a program; its standard output, or nothing when it failed.
std::optional<QString> run_program(const QString& program, const QStringList& args,
                                   const QByteArray& input = {}) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted(10000)) return std::nullopt;
  p.write(input);
  // Closing the channel gives the program its end of input. psql and the sqlite3 shell read their
  // script from there and would otherwise wait for more until the timeout below.
  p.closeWriteChannel();
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), p.readAllStandardError().constData());
    return std::nullopt;
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Both databases hold exactly the day's rows.
bool whole_day(ex::ServerLinks& links) {
  for (ex::ServerDb db : {ex::ServerDb::nhnd1, ex::ServerDb::nhnd3}) {
    // The count covers the whole table with no condition on the date, which works because these
    // databases receive this one day alone. Rows left from an earlier run show up as well: two
    // schedule uploads without a delete would give 600 instead of 300.
    for (const auto& [table, rows] :
         {std::pair{"yejung", kScheduleRows}, std::pair{"songjang", kTickets}}) {
      QSqlQuery q(links.database(db));
      if (!q.exec(QString("SELECT COUNT(*) FROM \"%1\"").arg(table)) || !q.next() ||
          q.value(0).toInt() != rows) {
        std::fprintf(stderr, "the server does not hold the day's %s\n", table);
        return false;
      }
    }
  }
  return true;
}

struct Ways {
  // -1 stands for "not measured". measure returns an untouched Ways on failure, so main needs to
  // test just `ours`.
  double ours = -1, row_by_row = -1, prepared = -1, bulk = -1;
};

// The day's delete and the bulk load of both tables, in one transaction per database. psql
// times each statement on the server's round trip (\timing), the sqlite3 shell is timed whole
// (its start, measured apart, taken off).
double bulk_floor(const ServerTargets& targets, const QString& dir, const ex::DayUploadInput& in,
                  const std::vector<QVariantList>& ye_rows,
                  const std::vector<QVariantList>& so_rows) {
  const QString ye_csv = dir + "/yejung.csv", so_csv = dir + "/songjang.csv";
  // The files are written once, before the timed runs, so the cost of making the CSV stays out of
  // the bulk figure.
  if (!write_csv(ye_csv, ex::yejung_table(), ye_rows) ||
      !write_csv(so_csv, ex::songjang_table(), so_rows)) {
    std::fprintf(stderr, "cannot write the bulk files\n");
    return -1;
  }
  const QString day = QString::asprintf("%04d-%02d-%02d", in.date.year, in.date.month, in.date.day);
  // The placeholder %1 is left open for the table name, which is filled in per statement. The
  // delete makes the runs repeatable: each one clears the rows of the run before it and loads the
  // same day again.
  const QString del = "DELETE FROM \"%1\" WHERE \"법인코드\" = '" + in.v_법인코드 +
                      "' AND \"공장코드\" = '" + in.v_공장코드 + "' AND \"date\" = '" + day + "'";
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    double ms = 0;
    for (const QString& db : targets.databases) {
      if (targets.postgresql) {
        // ON_ERROR_STOP makes psql end with a non-zero exit code at the first failing statement,
        // which run_program turns into a failure. Without it psql would carry on with the rest of
        // the script.
        QString script = "\\set ON_ERROR_STOP on\n\\timing on\nBEGIN;\n";
        script += del.arg("yejung") + ";\n" + del.arg("songjang") + ";\n";
        script += "\\copy yejung (" + quoted_columns(ex::yejung_table()) + ") FROM '" + ye_csv +
                  "' CSV\n";
        script += "\\copy songjang (" + quoted_columns(ex::songjang_table()) + ") FROM '" + so_csv +
                  "' CSV\n";
        script += "COMMIT;\n";
        const auto out = run_program(
            "psql", {"-X", "-q", "-h", "127.0.0.1", "-p", targets.port, "-U", "postgres", "-d", db},
            script.toUtf8());
        if (!out) return -1;
        int timed = 0;
        for (const QString& line : out->split('\n')) {
          if (!line.startsWith("Time: ")) continue;
          // A line such as "Time: 12.345 ms" loses its first six characters, and the part before
          // the next space, 12.345, is added to the sum.
          ms += line.mid(6).section(' ', 0, 0).toDouble();
          ++timed;
        }
        // Six statements are timed per database: BEGIN, two deletes, two copies and COMMIT. Any
        // other number means the sum would cover something else, so no figure is given.
        if (timed != 6) {
          std::fprintf(stderr, "psql timed %d statements of 6\n", timed);
          return -1;
        }
      } else {
        QString script = "BEGIN;\n" + del.arg("yejung") + ";\n" + del.arg("songjang") + ";\n";
        // The import names no columns, so the CSV needs a cell for every column in table order;
        // that is why write_csv also fills in the fixed ones.
        script += ".import --csv " + ye_csv + " yejung\n";
        script += ".import --csv " + so_csv + " songjang\n";
        script += "COMMIT;\n";
        QElapsedTimer empty;
        empty.start();
        if (!run_program("sqlite3", {db}, "SELECT 1;\n")) return -1;
        const double start_ms = double(empty.nsecsElapsed()) / 1e6;
        QElapsedTimer t;
        t.start();
        if (!run_program("sqlite3", {db}, script.toUtf8())) return -1;
        // The start-up time is taken off: 12 ms for the whole call less 4 ms for the empty one
        // counts as 8 ms. Both times vary, so the difference is held at zero from below.
        ms += std::max(0.0, double(t.nsecsElapsed()) / 1e6 - start_ms);
      }
    }
    runs.push_back(ms);
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

Ways measure(ex::ServerLinks& links, const ServerTargets& targets, const QString& dir,
             const ex::DayUploadInput& ye, const ex::DayUploadInput& so) {
  Ways w;
  const auto ours = [&] { return ex::예정읽기(links, ye).ok && ex::송장읽기(links, so).ok; };
  // The rows are prepared once, outside the timers, so the yardsticks measure the sending alone,
  // while `ours` is timed as the complete upload call.
  const ex::DayRows y = ex::prepare_schedule(ye);
  const ex::DayRows t = ex::prepare_tickets(so);
  const auto theirs = [&] {
    return row_by_row(links, ex::yejung_table(), ye, y.rows) &&
           row_by_row(links, ex::songjang_table(), so, t.rows);
  };
  const auto prepared = [&] {
    return prepared_in_transaction(links, ex::yejung_table(), ye, y.rows) &&
           prepared_in_transaction(links, ex::songjang_table(), so, t.rows);
  };
  // The result is not looked at here; a lasting failure shows up in the timed runs that follow.
  ours();  // warm the server's caches and plans
  w.ours = median_ms(15, ours);
  // The check comes after each way and before the next one, because the next way deletes the rows
  // and would hide an incomplete result.
  if (!whole_day(links)) return {};
  w.row_by_row = median_ms(3, theirs);
  if (!whole_day(links)) return {};
  w.prepared = median_ms(5, prepared);
  if (!whole_day(links)) return {};
  w.bulk = bulk_floor(targets, dir, ye, y.rows, t.rows);
  if (w.bulk < 0 || !whole_day(links)) return {};
  if (!ours() || !whole_day(links)) return {};  // the last upload ours
  if (w.ours < 0 || w.row_by_row < 0 || w.prepared < 0) return {};
  return w;
}

// The day's tables in `dir` and the two upload inputs over them.
struct Day {
  // Members are destroyed in reverse order: the upload inputs go first, then the tables, and last
  // the session in which the tables were opened.
  xbase::Session session;
  xbase::Table schedule, tickets;
  std::unique_ptr<ex::DayUploadInput> ye, so;
};

std::unique_ptr<Day> day_in(const QString& dir, const ex::ServerSettings& s) {
  auto d = std::make_unique<Day>();
  const xbase::Date date = *xbase::Date::make(2024, 5, 17);
  make_day(dir, d->session, d->schedule, d->tickets, date);
  const auto fail = [](const QString& t, const QStringList& items) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(t), qPrintable(items.join(" | ")));
  };
  d->ye.reset(new ex::DayUploadInput{d->schedule,
                                     (dir + "/yedbf/wap_keld.dbf").toStdString(),
                                     date,
                                     s.v_법인코드,
                                     s.v_공장코드,
                                     false,
                                     {},
                                     fail});
  d->so.reset(new ex::DayUploadInput{d->tickets,
                                     (dir + "/sodbf/wap_song.dbf").toStdString(),
                                     date,
                                     s.v_법인코드,
                                     s.v_공장코드,
                                     false,
                                     {},
                                     fail});
  return d;
}

void print_ways(const char* server, const Ways& w) {
  std::printf(
      "%s: upload of a busy day (%d schedule rows, %d tickets) to both databases, one "
      "transaction each: median %.1f ms\n",
      server, kScheduleRows, kTickets, w.ours);
  std::printf("  one statement per row with autocommit: %.1f ms (%.1fx ours)\n", w.row_by_row,
              w.row_by_row / w.ours);
  std::printf("  one prepared statement per row in one transaction: %.1f ms (%.1fx ours)\n",
              w.prepared, w.prepared / w.ours);
  std::printf("  the server's bulk load: %.1f ms (ours is %.2fx it)\n", w.bulk, w.ours / w.bulk);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir tmp;
  // Group and others get the execute bit alone: a process under another account can reach a known
  // path inside the folder but cannot list it.
  QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                        QFileDevice::ExeOther);
  using keld::bench::figure;
  using keld::bench::Goal;
  using keld::bench::reported;
  int rc = 0;

  // The embedded server: SQLite files under the folder.
  {
    const QString dir = tmp.path() + "/embedded";
    QDir().mkpath(dir + "/server");
    ex::ServerSettings s = ex::embedded_defaults(dir);
    ex::ServerLinks links(s);
    if (!ex::sql_연결(links).ok) {
      std::fprintf(stderr, "embedded connect: %s\n", qPrintable(links.last_error().text()));
      rc = 1;
    } else {
      ex::create_server_tables(links);
      auto day = day_in(dir, s);
      // The settings hold the database files relative to the plant folder, so the folder is put in
      // front for the sqlite3 shell, which runs in the benchmark's own working folder.
      const ServerTargets targets{false, {}, {dir + "/" + s.database1, dir + "/" + s.database2}};
      const Ways w = measure(links, targets, dir, *day->ye, *day->so);
      if (w.ours < 0) {
        rc = 1;
      } else {
        print_ways("embedded SQLite", w);
        figure("upload_busy_day_embedded", w.ours, "ms", Goal::Below, 50);
        // The two ratios point in opposite ways. With 30 ms for ours, 90 for the prepared rows and
        // 20 for the import, the first is 3.0 (ours is faster) and the second 1.5 (ours is
        // slower).
        reported("upload_embedded_speedup_over_prepared_rows_in_one_transaction",
                 w.prepared / w.ours, "ratio");
        reported("upload_embedded_vs_sqlite_import", w.ours / w.bulk, "ratio");
      }
    }
  }

  const QString pgdir = tmp.path() + "/pg";
  QString port;
  if (!pg_script("start", pgdir, &port)) return 1;
  {
    // The links live in this inner block, so they are destroyed before the script below takes the
    // server down.
    ex::ServerSettings s;
    s.driver = "PostgreSQL Unicode";
    s.host = "127.0.0.1";
    s.port = port.toInt();
    s.database1 = "keld1";
    s.database2 = "keld2";
    s.quality_database = "keldq";
    s.user1 = s.user2 = "postgres";
    s.v_법인코드 = "K01";
    s.v_공장코드 = "001";
    s.options = "UseServerSidePrepare=0";
    ex::ServerLinks links(s);
    if (!ex::sql_연결(links).ok) {
      std::fprintf(stderr, "connect: %s\n", qPrintable(links.last_error().text()));
      rc = 1;
    } else {
      ex::create_server_tables(links);
      const QString dir = tmp.path() + "/pgday";
      auto day = day_in(dir, s);
      const ServerTargets targets{true, port, {s.database1, s.database2}};
      const Ways w = measure(links, targets, dir, *day->ye, *day->so);
      if (w.ours < 0) {
        rc = 1;
      } else {
        print_ways("PostgreSQL", w);
        figure("upload_busy_day_postgresql", w.ours, "ms", Goal::Below, 150);
        figure("upload_speedup_over_row_by_row", w.row_by_row / w.ours, "ratio", Goal::AtLeast, 10);
        reported("upload_speedup_over_prepared_rows_in_one_transaction", w.prepared / w.ours,
                 "ratio");
        reported("upload_vs_postgresql_copy", w.ours / w.bulk, "ratio");
      }
    }
  }
  pg_script("destroy", pgdir);
  return rc;
}
