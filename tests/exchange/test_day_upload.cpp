// The upload of the working day, on the embedded SQLite server and on a real PostgreSQL.
// ctest-label: server DayUpload*:Pg*
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "exchange_fixture.h"

namespace keld::exchange {
namespace {

using testing::dec;
using testing::fill;
using testing::PgBackend;
using testing::Plant;
using testing::server_rows;
using testing::SqliteBackend;

struct Box {
  QString title;
  QStringList items;
};

template <class Backend>
class DayUpload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Backend::SetUpTestSuite(); }
  static void TearDownTestSuite() { Backend::TearDownTestSuite(); }

  void SetUp() override {
    if (!Backend::available()) GTEST_SKIP() << Backend::kName << " not available";
    settings = Backend::settings(plant.dir.path());
    links = std::make_unique<ServerLinks>(settings);
    ASSERT_TRUE(sql_연결(*links).ok) << links->last_error().text().toStdString();
    create_server_tables(*links);
  }

  UploadResult schedule(bool created_empty = false) {
    DayUploadInput in = plant.schedule_input(settings);
    in.created_empty = created_empty;
    in.report_error = [this](const QString& t, const QStringList& items) {
      boxes.push_back({t, items});
    };
    return 예정읽기(*links, in);
  }
  UploadResult tickets(bool created_empty = false) {
    DayUploadInput in = plant.ticket_input(settings);
    in.created_empty = created_empty;
    in.progress = [this](const QString& s) { progress.push_back(s); };
    in.report_error = [this](const QString& t, const QStringList& items) {
      boxes.push_back({t, items});
    };
    return 송장읽기(*links, in);
  }
  std::vector<QStringList> rows(ServerDb db, const ServerTable& t,
                                const QString& plant_code = "001") {
    return server_rows(*links, db, t, plant_code, QDate(2024, 5, 17));
  }
  // Both databases hold the same rows; returns them.
  std::vector<QStringList> both(const ServerTable& t) {
    auto one = rows(ServerDb::nhnd1, t);
    EXPECT_EQ(one, rows(ServerDb::nhnd3, t)) << t.name.toStdString();
    return one;
  }
  void expect_no_password_in_boxes() {
    for (const Box& b : boxes) {
      EXPECT_EQ(b.items.size(), 7);
      for (const QString& item : b.items) {
        EXPECT_FALSE(item.contains(PgBackend::kPassword)) << item.toStdString();
      }
    }
  }

  Plant plant;
  ServerSettings settings;
  std::unique_ptr<ServerLinks> links;
  std::vector<QString> progress;
  std::vector<Box> boxes;
};

using Backends = ::testing::Types<SqliteBackend, PgBackend>;
struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    return T::kName;
  }
};
TYPED_TEST_SUITE(DayUpload, Backends, BackendNames);

TYPED_TEST(DayUpload, SendsTheDayWithTheColumnsAndValuesOfBothTables) {
  this->plant.add_schedule(1, "");  // the new day's seed row: not sent
  this->plant.add_schedule(3, "대한건설", "24.50", "오후 2시");
  this->plant.add_schedule(2, "한국토건");  // sent in code order
  this->plant.add_ticket(1, 0, "6.00");
  this->plant.add_ticket(2, 1, "5.00");  // deleted ticket: sent, not in the total
  this->plant.add_ticket(3, 5, "2.50");  // return load: sent and in the total

  const UploadResult s = this->schedule();
  EXPECT_TRUE(s.ok) << s.error.toStdString();
  EXPECT_EQ(s.staged, 3);
  EXPECT_EQ(s.sent, 2);
  const UploadResult t = this->tickets();
  EXPECT_TRUE(t.ok) << t.error.toStdString();
  EXPECT_EQ(t.sent, 3);
  EXPECT_TRUE(this->boxes.empty());
  ASSERT_FALSE(this->progress.empty());
  EXPECT_EQ(this->progress.back(), QString::fromUtf8("  3개 전송/  3개중  총   8.50 루베 "));
  EXPECT_FALSE(this->links->uploading());

  const auto ye = this->both(yejung_table());
  ASSERT_EQ(ye.size(), 2u);
  EXPECT_EQ(ye[0].size(), 51);
  const QStringList& r = ye[1];
  const auto col = [](const ServerTable& t, const char* name) {
    return t.columns.indexOf(QString::fromUtf8(name));
  };
  const ServerTable& Y = yejung_table();
  EXPECT_EQ(r[col(Y, "date")], "2024-05-17");
  EXPECT_EQ(r[col(Y, "code")], "3.00");
  EXPECT_EQ(r[col(Y, "법인코드")], "K01");
  EXPECT_EQ(r[col(Y, "공장코드")], "001");
  EXPECT_EQ(r[col(Y, "scode")], "110003");
  // Texts go as the day file holds them: blank-padded to the field's width.
  EXPECT_EQ(r[col(Y, "saho")], QString::fromUtf8("대한건설").leftJustified(40 - 4, ' '));
  EXPECT_EQ(r[col(Y, "hcode")], "2003");
  EXPECT_EQ(r[col(Y, "bhap")], QString("25-240-15").leftJustified(20, ' '));
  EXPECT_EQ(r[col(Y, "ye")], "24.50");
  EXPECT_EQ(r[col(Y, "ch")], "6.00");
  EXPECT_EQ(r[col(Y, "jan")], "18.50");
  EXPECT_EQ(r[col(Y, "nuge")], "1.00");
  EXPECT_EQ(r[col(Y, "remk")].trimmed(), QString::fromUtf8("오후 2시"));
  // The columns the plant does not fill are empty texts and zeros, never NULL.
  EXPECT_EQ(r[col(Y, "mg")], "");
  EXPECT_EQ(r[col(Y, "매출코드")], "");
  EXPECT_EQ(r[col(Y, "여신금액")], "0.00");
  EXPECT_EQ(r[col(Y, "dc_pri")], "0.00");
  EXPECT_EQ(ye[0][col(Y, "code")], "2.00");

  const auto so = this->both(songjang_table());
  ASSERT_EQ(so.size(), 3u);
  const ServerTable& S = songjang_table();
  EXPECT_EQ(so[0].size(), 44);
  EXPECT_EQ(so[1][col(S, "cono")], "2.00");
  EXPECT_EQ(so[1][col(S, "chek")], "1.00");
  EXPECT_EQ(so[2][col(S, "chek")], "5.00");
  EXPECT_EQ(so[0][col(S, "lube")], "6.00");
  EXPECT_EQ(so[0][col(S, "cno")], "1234");
  EXPECT_EQ(so[0][col(S, "name")], QString::fromUtf8("김기사").leftJustified(10 - 3, ' '));
  EXPECT_EQ(so[0][col(S, "time")], "0930");
  EXPECT_EQ(so[0][col(S, "bno")], "1");
  EXPECT_EQ(so[0][col(S, "ye")], "0.00");
  EXPECT_EQ(so[0][col(S, "chek_cont")], "");
}

TYPED_TEST(DayUpload, ReplacesOnlyThisPlantsDayAndKeepsOtherPlantsAndDays) {
  for (int c = 1; c <= 4; ++c) this->plant.add_schedule(c, "거래처 " + std::to_string(c));
  ASSERT_TRUE(this->schedule().ok);
  // Another plant of the corporation, same day; this plant, another day.
  for (ServerDb db : {ServerDb::nhnd1, ServerDb::nhnd3}) {
    for (const char* values :
         {"('2024-05-17', 7, 'K01', '002')", "('2024-05-16', 8, 'K01', '001')"}) {
      testing::exec(*this->links, db,
                    QString::fromUtf8("INSERT INTO \"yejung\" (\"date\", \"code\", \"법인코드\", "
                                      "\"공장코드\") VALUES ") +
                        values);
    }
  }
  // The clerk deletes a row and adds one; the next recount sends the new day.
  this->plant.schedule.go(2);
  this->plant.schedule.delete_();
  this->plant.add_schedule(5, "새 거래처");
  this->plant.session.set_show_deleted(true);  // restore mode shows it, the upload still skips it
  const UploadResult r = this->schedule();
  EXPECT_TRUE(this->plant.session.show_deleted());
  this->plant.session.set_show_deleted(false);
  ASSERT_TRUE(r.ok) << r.error.toStdString();

  QStringList codes;
  for (const QStringList& row : this->both(yejung_table())) codes << row[1];
  EXPECT_EQ(codes, QStringList({"1.00", "3.00", "4.00", "5.00"}));
  EXPECT_EQ(this->rows(ServerDb::nhnd1, yejung_table(), "002").size(), 1u);
  EXPECT_EQ(this->rows(ServerDb::nhnd3, yejung_table(), "002").size(), 1u);
  EXPECT_EQ(
      server_rows(*this->links, ServerDb::nhnd1, yejung_table(), "001", QDate(2024, 5, 16)).size(),
      1u);
}

TEST(RowsJson, TheBoundTextIsAsciiAndReadsBackAsTheRows) {
  const ServerTable& S = songjang_table();
  std::vector<QVariantList> rows(1);
  const QString saho = QString::fromUtf8("대한건설(주) ＡＢ \"q\" \\ é 𝄞");
  for (int i = 0; i < 19; ++i) rows[0] << QVariant(saho);
  rows[0][0] = QDate(2024, 5, 17);
  rows[0][1] = qlonglong(7);
  const QString json = rows_json(S, rows, 0, 1);
  for (QChar c : json) ASSERT_LT(c.unicode(), 0x80) << json.toStdString();
  EXPECT_TRUE(json.contains("\\ub300")) << "대 as an escape";
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
  ASSERT_TRUE(doc.isArray());
  const QJsonObject o = doc.array().at(0).toObject();
  EXPECT_EQ(o.value("c0").toString(), "2024-05-17");
  EXPECT_EQ(o.value("c1").toInt(), 7);
  EXPECT_EQ(o.value("c5").toString(), saho);
}

TEST(RowsJson, TheEmbeddedServersArraysReadBackAsTheRows) {
  const ServerTable& S = songjang_table();
  const QString saho = QString::fromUtf8("대한건설(주) ＡＢ \"q\" \\ é 𝄞\t\n");
  std::vector<QVariantList> rows(2);
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < 19; ++i) rows[std::size_t(r)] << QVariant(saho + QString::number(r));
    rows[std::size_t(r)][0] = QDate(2024, 5, 17 + r);
    rows[std::size_t(r)][1] = qlonglong(7 + r);
  }
  const QString json = rows_json_arrays(S, rows, 0, 2);
  EXPECT_TRUE(json.contains(QString::fromUtf8("대한건설"))) << "Hangul as it is";
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
  ASSERT_EQ(doc.array().size(), 2);
  for (int r = 0; r < 2; ++r) {
    const QJsonArray row = doc.array().at(r).toArray();
    ASSERT_EQ(row.size(), 19);
    EXPECT_EQ(row.at(0).toString(), QDate(2024, 5, 17 + r).toString(Qt::ISODate));
    EXPECT_EQ(row.at(1).toInt(), 7 + r);
    EXPECT_EQ(row.at(5).toString(), saho + QString::number(r));
  }
}

TYPED_TEST(DayUpload, QuotesHangulAndFullWidthValuesArriveUnchanged) {
  const std::string saho = fill("(주)'한국' \"레미\"; DROP TABLE x;--", 40);
  const std::string remk = fill("O'Neil's 현장,\t50% \\ _ ?", 40);
  this->plant.add_schedule(99, saho, "9999.99", remk);
  this->plant.add_ticket(9999, 0, "999.99", "'\";-");
  ASSERT_TRUE(this->schedule().ok);
  ASSERT_TRUE(this->tickets().ok);

  const ServerTable& Y = yejung_table();
  const auto ye = this->both(Y);
  ASSERT_EQ(ye.size(), 1u);
  EXPECT_EQ(ye[0][Y.columns.indexOf("saho")], QString::fromStdString(saho));
  EXPECT_EQ(ye[0][Y.columns.indexOf("remk")], QString::fromStdString(remk));
  EXPECT_EQ(ye[0][Y.columns.indexOf("code")], "99.00");
  EXPECT_EQ(ye[0][Y.columns.indexOf("ye")], "9999.99");
  const ServerTable& S = songjang_table();
  const auto so = this->both(S);
  ASSERT_EQ(so.size(), 1u);
  EXPECT_EQ(so[0][S.columns.indexOf("cno")], QString::fromUtf8("'\";-"));
  EXPECT_EQ(so[0][S.columns.indexOf("cono")], "9999.00");
  EXPECT_EQ(so[0][S.columns.indexOf("lube")], "999.99");
  // The tables are still there, whatever the texts said.
  EXPECT_TRUE(testing::exec(*this->links, ServerDb::nhnd1, "SELECT 1 FROM \"yejung\""));
}

// Rows as other dBase writers leave them: texts padded with NUL bytes. PostgreSQL refuses a NUL
// in a text outright, so one such row would keep the whole day off the server at every recount.
TYPED_TEST(DayUpload, NulPaddedTextsGoUpAsTheBlanksTheyStandFor) {
  this->plant.add_schedule(2, "대한건설");
  this->plant.add_ticket(1);
  const auto nul_padded = [](xbase::Table& t, const char* field) {
    std::string raw = t.raw_record();
    int at = 1;
    for (const xbase::FieldDef& f : t.fields()) {
      if (f.name == field) break;
      at += f.length;
    }
    const int len = t.fields()[std::size_t(t.field_index(field))].length;
    const std::string kept = xbase::trim(t.text(field));
    raw.replace(std::size_t(at), std::size_t(len),
                kept + std::string(std::size_t(len) - kept.size(), '\0'));
    t.write_raw_record(raw);
  };
  nul_padded(this->plant.schedule, "SAHO");
  nul_padded(this->plant.schedule, "REMK");
  nul_padded(this->plant.tickets, "NAME");
  ASSERT_TRUE(this->schedule().ok)
      << (this->boxes.empty() ? "" : this->boxes[0].items.join(" ").toStdString());
  ASSERT_TRUE(this->tickets().ok);
  const ServerTable& Y = yejung_table();
  const auto ye = this->both(Y);
  ASSERT_EQ(ye.size(), 1u);
  EXPECT_EQ(ye[0][Y.columns.indexOf("saho")], QString::fromUtf8("대한건설").leftJustified(36, ' '));
  EXPECT_EQ(ye[0][Y.columns.indexOf("remk")], QString(40, ' '));
  const ServerTable& S = songjang_table();
  const auto so = this->both(S);
  ASSERT_EQ(so.size(), 1u);
  EXPECT_EQ(so[0][S.columns.indexOf("name")], QString::fromUtf8("김기사").leftJustified(7, ' '));
}

// A number stored as asterisks cannot go to the server: that row stays out of this upload and is
// named; every other row goes up, and the progress total leaves the row out too.
TYPED_TEST(DayUpload, ARowWithAnUnreadableValueStaysOutAndTheRestGoUp) {
  this->plant.add_schedule(1, "대한건설");
  this->plant.add_schedule(2, "한국토건");
  this->plant.add_schedule(3, "삼성물산");
  this->plant.schedule.go(2);
  this->plant.schedule.replace("YE", dec("123456.00"));  // ******* in a 7-byte field
  ASSERT_TRUE(this->plant.schedule.num("YE").is_overflow());
  for (int n = 1; n <= 3; ++n) this->plant.add_ticket(n);
  this->plant.tickets.go(3);
  this->plant.tickets.replace("CONO", 12345);  // **** in a 4-byte field

  const UploadResult s = this->schedule();
  EXPECT_TRUE(s.ok) << s.error.toStdString();
  EXPECT_EQ(s.sent, 2);
  ASSERT_EQ(s.left_out.size(), 1u);
  EXPECT_EQ(s.left_out[0].file, this->plant.schedule.path());
  EXPECT_EQ(s.left_out[0].recno, 2u);
  EXPECT_EQ(s.left_out[0].field, "YE");
  const UploadResult t = this->tickets();
  EXPECT_TRUE(t.ok) << t.error.toStdString();
  EXPECT_EQ(t.sent, 2);
  ASSERT_EQ(t.left_out.size(), 1u);
  EXPECT_EQ(t.left_out[0].recno, 3u);
  EXPECT_EQ(t.left_out[0].field, "CONO");
  EXPECT_TRUE(this->boxes.empty()) << "no error box for a row left out";
  ASSERT_FALSE(this->progress.empty());
  EXPECT_EQ(this->progress.back(), QString::fromUtf8("  2개 전송/  2개중  총  12.00 루베 "));

  const ServerTable& Y = yejung_table();
  const auto ye = this->both(Y);
  ASSERT_EQ(ye.size(), 2u);
  EXPECT_EQ(ye[0][Y.columns.indexOf("code")], "1.00");
  EXPECT_EQ(ye[1][Y.columns.indexOf("code")], "3.00");
  EXPECT_EQ(this->both(songjang_table()).size(), 2u);

  // Put right, the row goes up at the next recount.
  this->plant.schedule.go(2);
  this->plant.schedule.replace("YE", dec("12.00"));
  const UploadResult again = this->schedule();
  EXPECT_TRUE(again.left_out.empty());
  EXPECT_EQ(this->both(Y).size(), 3u);
}

// A server that takes a statement but not all of its rows (FreeTDS sends an empty text where
// the database's code page cannot hold the batch) must not commit a day with rows missing, in
// either form of the rows.
TYPED_TEST(DayUpload, RowsTheServerSilentlyDropsFailTheUploadBeforeTheCommit) {
  for (RowForm form : {RowForm::Json, RowForm::Values}) {
    SCOPED_TRACE(form == RowForm::Json ? "JSON" : "VALUES");
    this->plant.new_day();
    this->boxes.clear();
    this->links->set_row_form(form);
    for (int n = 1; n <= 3; ++n) this->plant.add_ticket(n);
    ASSERT_TRUE(this->tickets().ok);
    const auto before = this->both(songjang_table());
    ASSERT_EQ(before.size(), 3u);

    for (const QString& sql : TypeParam::drop_truck("GONE")) {
      testing::exec(*this->links, ServerDb::nhnd3, sql);
    }
    this->plant.add_ticket(4, 0, "6.00", "GONE");
    const UploadResult r = this->tickets();
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(this->boxes.size(), 1u);
    EXPECT_EQ(this->boxes[0].title, QString::fromUtf8("송장2 Error def."));
    EXPECT_TRUE(this->boxes[0].items.join(" ").contains("inserted 3 of 4 rows"))
        << this->boxes[0].items.join(" ").toStdString();
    EXPECT_EQ(this->rows(ServerDb::nhnd1, songjang_table()), before);
    EXPECT_EQ(this->rows(ServerDb::nhnd3, songjang_table()), before);
    testing::exec(*this->links, ServerDb::nhnd3,
                  "DROP TRIGGER \"drop\"" +
                      QString(TypeParam::kName == std::string("SQLite") ? "" : " ON \"songjang\""));
    if (TypeParam::kName != std::string("SQLite")) {
      testing::exec(*this->links, ServerDb::nhnd3, "DROP FUNCTION \"drop_truck\"()");
    }
  }
}

// The VALUES form (SQL Server below compatibility level 130 has no OPENJSON) sends the same rows
// as the JSON form, in statements of at most 2,100 bound values, the last one shorter.
TYPED_TEST(DayUpload, TheValuesFormSendsTheSameDayAsTheJsonForm) {
  for (int n = 1; n <= 250; ++n) this->plant.add_ticket(n, n % 7 == 0 ? 1 : 0);
  this->plant.add_ticket(251, 0, "2.50", "'\";-");
  for (int c = 1; c <= 150; ++c) this->plant.add_schedule(c % 99 + 1, fill("대한(주)", 40));
  ASSERT_TRUE(this->schedule().ok);
  ASSERT_TRUE(this->tickets().ok);
  const auto json_tickets = this->both(songjang_table());
  const auto json_schedule = this->both(yejung_table());
  ASSERT_EQ(json_tickets.size(), 251u);
  ASSERT_EQ(json_schedule.size(), 150u);
  const QString json_progress = this->progress.back();

  testing::exec(*this->links, ServerDb::nhnd1, "DELETE FROM \"songjang\"");
  testing::exec(*this->links, ServerDb::nhnd3, "DELETE FROM \"yejung\"");
  this->links->set_row_form(RowForm::Values);
  const UploadResult s = this->schedule();
  ASSERT_TRUE(s.ok) << s.error.toStdString();
  const UploadResult t = this->tickets();
  ASSERT_TRUE(t.ok) << t.error.toStdString();
  EXPECT_EQ(t.sent, 251);
  EXPECT_EQ(this->both(songjang_table()), json_tickets);
  EXPECT_EQ(this->both(yejung_table()), json_schedule);
  EXPECT_EQ(this->progress.back(), json_progress);
}

TYPED_TEST(DayUpload, AnInsertTheServerRefusesLeavesThePreviousCopyWhole) {
  // More tickets than one statement carries, so the refused row comes after statements that
  // went through on both databases.
  for (int n = 1; n <= 520; ++n) this->plant.add_ticket(n);
  ASSERT_TRUE(this->tickets().ok);
  const auto before = this->both(songjang_table());
  ASSERT_EQ(before.size(), 520u);

  // Only database 2 refuses.
  testing::exec(*this->links, ServerDb::nhnd3, TypeParam::reject_truck("BAD!"));
  this->plant.tickets.go(505);
  this->plant.tickets.replace("CNO", "BAD!");
  for (int n = 521; n <= 530; ++n) this->plant.add_ticket(n);
  const UploadResult r = this->tickets();
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(this->boxes.size(), 1u);
  EXPECT_EQ(this->boxes[0].title, QString::fromUtf8("송장2 Error def."));
  EXPECT_EQ(this->boxes[0].items.size(), 7);
  EXPECT_EQ(this->boxes[0].items[6], "insert rows 501-530 of 530");
  EXPECT_FALSE(r.error.isEmpty());
  // Neither database took the new day: database 1 was rolled back with database 2.
  EXPECT_EQ(this->rows(ServerDb::nhnd1, songjang_table()), before);
  EXPECT_EQ(this->rows(ServerDb::nhnd3, songjang_table()), before);
  EXPECT_FALSE(this->links->uploading());

  // The refused value is put right and the next recount goes through.
  this->plant.tickets.go(505);
  this->plant.tickets.replace("CNO", "1234");
  EXPECT_TRUE(this->tickets().ok);
  EXPECT_EQ(this->both(songjang_table()).size(), 530u);
}

TYPED_TEST(DayUpload, AFreshEmptyDayKeepsTheServersRowsUntilItHasARowToSend) {
  struct Case {
    bool created_empty;
    size_t schedule_left;
    size_t tickets_left;
  } cases[] = {
      {true, 2, 1},   // just created by the day switch: the server keeps the day
      {false, 0, 0},  // a day whose rows were all removed is replaced by nothing
  };
  for (const Case& c : cases) {
    this->plant.new_day();
    this->plant.add_schedule(1, "거래처");
    this->plant.add_schedule(2, "거래처");
    this->plant.add_ticket(1);
    ASSERT_TRUE(this->schedule().ok);
    ASSERT_TRUE(this->tickets().ok);
    this->progress.clear();

    this->plant.new_day();
    this->plant.add_schedule(1, "");  // the seed row has nothing to send
    const UploadResult s = this->schedule(c.created_empty);
    const UploadResult t = this->tickets(c.created_empty);
    EXPECT_TRUE(s.ok && t.ok);
    EXPECT_EQ(s.skipped, c.created_empty);
    EXPECT_EQ(t.skipped, c.created_empty);
    EXPECT_EQ(this->both(yejung_table()).size(), c.schedule_left) << c.created_empty;
    EXPECT_EQ(this->both(songjang_table()).size(), c.tickets_left) << c.created_empty;
    EXPECT_TRUE(this->progress.empty());  // a day without tickets leaves the label alone
  }
  // Once the fresh day holds a row, it replaces the server's day.
  this->plant.add_schedule(2, "첫 거래처");
  ASSERT_TRUE(this->schedule(true).ok);
  EXPECT_EQ(this->both(yejung_table()).size(), 1u);
}

// ---- a server that goes away after the start

class PgServerLost : public DayUpload<PgBackend> {};

QByteArray digest(const std::string& path) {
  QFile f(QString::fromStdString(path));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

TEST_F(PgServerLost, TheRecountReportsItAndTheNextOneAfterTheServerIsBackSendsTheWholeDay) {
  for (int c = 1; c <= 3; ++c) plant.add_schedule(c, "거래처");
  for (int n = 1; n <= 5; ++n) plant.add_ticket(n);
  ASSERT_TRUE(schedule().ok);
  ASSERT_TRUE(tickets().ok);

  ASSERT_TRUE(PgBackend::stop());
  plant.add_schedule(4, "거래처");
  plant.add_ticket(6);
  const QByteArray ye = digest(plant.path("yedbf/YE240517.DBF"));
  const QByteArray so = digest(plant.path("sodbf/SO240517.DBF"));
  EXPECT_FALSE(schedule().ok);
  EXPECT_FALSE(tickets().ok);  // runs after the failed schedule upload, and fails too
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, QString::fromUtf8(" 예정1 Error def."));
  EXPECT_EQ(boxes[1].title, QString::fromUtf8("송장1 Error def."));
  expect_no_password_in_boxes();
  EXPECT_EQ(digest(plant.path("yedbf/YE240517.DBF")), ye);
  EXPECT_EQ(digest(plant.path("sodbf/SO240517.DBF")), so);
  EXPECT_FALSE(links->uploading());

  ASSERT_TRUE(PgBackend::start());
  const UploadResult s = schedule();
  const UploadResult t = tickets();
  EXPECT_TRUE(s.ok) << s.error.toStdString();
  EXPECT_TRUE(t.ok) << t.error.toStdString();
  EXPECT_EQ(both(yejung_table()).size(), 4u);
  EXPECT_EQ(both(songjang_table()).size(), 6u);
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(PgServerLost, AServerRestartedBetweenRecountsIsReconnectedWithoutABox) {
  plant.add_ticket(1);
  ASSERT_TRUE(tickets().ok);
  ASSERT_TRUE(PgBackend::stop());
  ASSERT_TRUE(PgBackend::start());
  plant.add_ticket(2);
  const UploadResult t = tickets();
  EXPECT_TRUE(t.ok) << t.error.toStdString();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(both(songjang_table()).size(), 2u);
}

}  // namespace
}  // namespace keld::exchange
