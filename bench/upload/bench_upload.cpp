// Upload of a busy day (300 schedule rows, 1,500 tickets) to both shipment databases on a local
// PostgreSQL, against the same rows sent one statement per row with autocommit. Prints one line
// per figure. The server keeps its default durability settings.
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
#include <vector>

#include "exchange/day_upload.h"
#include "exchange/server_links.h"
#include "exchange/server_tables.h"
#include "figure.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace ex = keld::exchange;

namespace {

// make_day writes these counts and the check at the end of main compares the servers with them, so
// both follow a change here.
constexpr int kScheduleRows = 300;
constexpr int kTickets = 1500;

// Runs the server script with a command, the server's folder and the three database names that
// main also puts into its settings. The trimmed standard output goes to out when one is given;
// main reads the port from it after "start".
bool pg_script(const QString& cmd, const QString& dir, QString* out = nullptr) {
  QProcess p;
  p.start("bash", {QString(KELD_SOURCE_DIR) + "/scripts/pg-test-server.sh", cmd, dir, "keld1",
                   "keld2", "keldq"});
  // waitForFinished is false both when the script takes over 60 seconds and when bash cannot be
  // started; the exit code counts only after a normal wait.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    std::fprintf(stderr, "pg-test-server.sh %s: %s\n", qPrintable(cmd),
                 p.readAllStandardError().constData());
    return false;
  }
  if (out) *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  return true;
}

// The parse result is dereferenced without a test, so s has to be a literal that parses.
xbase::Decimal dec(const char* s) { return *xbase::Decimal::parse(s); }

// Creates both day tables and leaves them open in the caller's variables. The file names carry
// 240517, the same day as the date main passes, so the two change together. The caller declares
// the session before the tables, which makes it the last of them to be destroyed.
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
  // CODE spreads the tickets evenly over the schedule: ticket 1 gets 2, ticket 299 gets 300,
  // ticket 300 gets 1, so each of the 300 rows has 5 tickets. CHEK is 1 on 30 of the 1,500.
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
  // The day is deleted from both databases before the first insert, so a repeated run does not
  // pile its rows on those of the run before.
  for (ex::ServerDb db : {ex::ServerDb::nhnd1, ex::ServerDb::nhnd3}) {
    QSqlQuery del(links.database(db));
    del.prepare(ex::delete_sql(t));
    del.addBindValue(in.v_법인코드);
    del.addBindValue(in.v_공장코드);
    del.addBindValue(QDate(in.date.year, in.date.month, in.date.day));
    if (!del.exec()) return false;
  }
  // Each statement is prepared once for a single row and then only gets new values, so the loop
  // below does no preparing of its own.
  QSqlQuery q1(links.database(ex::ServerDb::nhnd1));
  QSqlQuery q3(links.database(ex::ServerDb::nhnd3));
  q1.prepare(ex::insert_values_sql(t, 1));
  q3.prepare(ex::insert_values_sql(t, 1));
  for (const QVariantList& row : rows) {
    for (QSqlQuery* q : {&q1, &q3}) {
      // Values are bound by position, so the order inside a row must be the order of the
      // placeholders in the insert statement.
      for (int i = 0; i < row.size(); ++i) q->bindValue(i, row[i]);
      if (!q->exec()) return false;
    }
  }
  return true;
}

// Times fn and returns the middle time in milliseconds, or -1 at the first failed run, which main
// tests for. runs must be at least 1. With 15 runs the result is the eighth smallest (index 7),
// with 3 the second; an even count gives the upper of the two middle values.
double median_ms(int runs, const std::function<bool()>& fn) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    if (!fn()) return -1;
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir tmp;
  // A temporary folder is normally open to its owner only. The execute bits let a server process
  // under another user pass through to pgdir, while the folder's contents stay unlisted for it.
  QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                        QFileDevice::ExeOther);
  const QString pgdir = tmp.path() + "/pg";
  QString port;
  if (!pg_script("start", pgdir, &port)) return 1;
  // From here a failure sets rc instead of returning, so that the "destroy" at the end still runs
  // once the server is up.
  int rc = 0;
  {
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
    // An option of the PostgreSQL ODBC driver: statements are prepared in the driver, not on the
    // server. It applies to both ways of uploading, since they share the same links.
    s.options = "UseServerSidePrepare=0";
    ex::ServerLinks links(s);
    if (!ex::sql_연결(links).ok) {
      std::fprintf(stderr, "connect: %s\n", qPrintable(links.last_error().text()));
      rc = 1;
    } else {
      ex::create_server_tables(links);
      xbase::Session session;
      xbase::Table schedule;
      xbase::Table tickets;
      const xbase::Date date = *xbase::Date::make(2024, 5, 17);
      make_day(tmp.path(), session, schedule, tickets, date);
      const auto fail = [](const QString& t, const QStringList& items) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(t), qPrintable(items.join(" | ")));
      };
      // Both ways of uploading read from these two inputs, so they send the same day with the same
      // codes.
      ex::DayUploadInput ye{schedule,     (tmp.path() + "/yedbf/wap_keld.dbf").toStdString(),
                            date,         s.v_법인코드,
                            s.v_공장코드, false,
                            {},           fail};
      ex::DayUploadInput so{tickets,      (tmp.path() + "/sodbf/wap_song.dbf").toStdString(),
                            date,         s.v_법인코드,
                            s.v_공장코드, false,
                            {},           fail};

      // The tickets are uploaded only when the schedule went through; either failure makes the run
      // count as failed in median_ms.
      const auto ours = [&] { return ex::예정읽기(links, ye).ok && ex::송장읽기(links, so).ok; };
      // Preparing the rows lies inside the timed part, so the figure covers the work from the open
      // tables to the last commit.
      const auto theirs = [&] {
        const ex::DayRows y = ex::prepare_schedule(ye);
        const ex::DayRows t = ex::prepare_tickets(so);
        return row_by_row(links, ex::yejung_table(), ye, y.rows) &&
               row_by_row(links, ex::songjang_table(), so, t.rows);
      };
      ours();  // warm the server's caches and plans
      const double a = median_ms(15, ours);
      // Three runs are enough to wait for: each one makes (300 + 1,500) x 2 = 3,600 inserts with a
      // commit apiece, besides four deletes.
      const double b = median_ms(3, theirs);
      // The last upload ours: both databases must hold the whole day.
      const bool whole = ours() && [&] {
        // Runs only if the upload before it succeeded. The count has no date condition, so the
        // tables must hold this day alone: a missing row and a row too many both fail.
        for (ex::ServerDb db : {ex::ServerDb::nhnd1, ex::ServerDb::nhnd3}) {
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
      }();
      if (a < 0 || b < 0 || !whole) {
        rc = 1;
      } else {
        std::printf(
            "upload of a busy day (%d schedule rows, %d tickets) to both databases, "
            "one transaction each: median %.1f ms\n",
            kScheduleRows, kTickets, a);
        std::printf("same day one statement per row with autocommit: median %.1f ms\n", b);
        // Failed timings were sorted out above, so neither value is -1 here. With a = 100 ms and b
        // = 2,000 ms the ratio is 20.0.
        std::printf("ratio row-by-row / transactional: %.1f\n", b / a);
        keld::bench::figure("upload_busy_day_postgresql", a, "ms", keld::bench::Goal::Below, 150);
        keld::bench::figure("upload_speedup_over_row_by_row", b / a, "ratio",
                            keld::bench::Goal::AtLeast, 10);
      }
    }
  }
  // The block above has ended, so the links and tables are already destroyed when the server is
  // taken down.
  pg_script("destroy", pgdir);
  return rc;
}
