#include "exchange/day_upload.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <map>
#include <optional>

#include "exchange/server_tables.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/text.h"

namespace keld::exchange {
namespace {

using K = ColumnKind;

// Staging field names: the engine's names are ASCII, so the two codes are spelled out.
constexpr const char kCorpField[] = "BEOBINCODE";
constexpr const char kPlantField[] = "GONGJANGCD";

ServerTable make_table(const char* name, std::initializer_list<std::pair<const char*, K>> cols) {
  ServerTable t;
  t.name = QString::fromUtf8(name);
  for (const auto& [c, k] : cols) {
    t.columns << QString::fromUtf8(c);
    t.kinds.push_back(k);
  }
  return t;
}

QString quoted(const QString& identifier) { return '"' + identifier + '"'; }

QString text_of(std::string_view cp949) {
  QString s = QString::fromStdString(xbase::utf8(cp949));
  // A null string would be bound as NULL; the server gets an empty text instead.
  return s.isNull() ? QStringLiteral("") : s;
}

QDate qdate(const xbase::Date& d) { return QDate(d.year, d.month, d.day); }

// The staged field as it goes to the server.
QVariant number(const xbase::Table& t, const char* field, K kind) {
  const xbase::Decimal d = t.num(field);
  if (d.is_overflow()) {
    throw ServerError(std::string("field ") + field + " of staged row " +
                      std::to_string(t.recno()) + " holds no number");
  }
  if (kind == K::Int) return QVariant(qlonglong(d.to_int()));
  return QVariant(QString::fromStdString(d.to_string(2)));
}

QVariant empty_text() { return QVariant(QStringLiteral("")); }
QVariant zero() { return QVariant(qlonglong(0)); }

// The day file's field, or a stand-in when the template has none (the staged column is blank).
xbase::FieldDef field_like(const xbase::Table& day, const char* name, xbase::FieldDef fallback) {
  const int i = day.field_index(name);
  if (i < 0) return fallback;
  xbase::FieldDef f = day.fields()[std::size_t(i)];
  f.name = name;
  return f;
}

int code_width_of(const QString& code) {
  return std::max(1, int(xbase::cp949(code.toStdString()).size()));
}

// Copies the listed fields of the day's row that the day file has.
xbase::Assignments copy_fields(const xbase::Table& day, std::initializer_list<const char*> names) {
  xbase::Assignments a;
  for (const char* n : names) {
    const int i = day.field_index(n);
    if (i < 0) continue;
    const xbase::FieldDef& f = day.fields()[std::size_t(i)];
    switch (f.type) {
      case xbase::FieldType::Numeric:
        a.emplace_back(n, xbase::Value(day.num(i)));
        break;
      case xbase::FieldType::Date:
        a.emplace_back(n, xbase::Value(day.date(n)));
        break;
      case xbase::FieldType::Logical:
        a.emplace_back(n, xbase::Value(day.logical(n)));
        break;
      default:
        a.emplace_back(n, xbase::Value(day.text(i)));
        break;
    }
  }
  return a;
}

struct StagedRow {
  long long key;
  xbase::Assignments values;
};

// Reads the day's visible rows (rows marked deleted never go, whatever the station's switch
// shows at the moment), orders them by `key_field` and writes them to a fresh staging table.
void stage(const DayUploadInput& in, const xbase::Structure& layout, const char* key_field,
           std::initializer_list<const char*> fields, const xbase::Assignments& stamp) {
  std::vector<StagedRow> rows;
  {
    xbase::DeletedGuard hide(in.day.session(), false);
    in.day.scan([&](const xbase::Table& t) {
      StagedRow r{t.integer(key_field), copy_fields(t, fields)};
      r.values.insert(r.values.end(), stamp.begin(), stamp.end());
      rows.push_back(std::move(r));
    });
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const StagedRow& a, const StagedRow& b) { return a.key < b.key; });
  xbase::Table::create(in.staging_path, layout);
  xbase::Table out = xbase::Table::open(in.day.session(), in.staging_path, xbase::Mode::Exclusive);
  for (const StagedRow& r : rows) out.append(r.values);
}

// ---- the error box

QStringList first_seven(const ServerLinks& links, ServerDb db, const QSqlError& raw,
                        const QString& where) {
  const QSqlError e = links.scrub(raw);
  // The ODBC report carries the SQL state in front of the data source's message.
  QString state;
  const QString db_text = e.databaseText();
  const qsizetype open = db_text.indexOf('[');
  if (open >= 0 && db_text.indexOf(']', open) == open + 6) state = db_text.mid(open + 1, 5);
  return {
      QString::number(int(e.type())),  // error number
      e.text(),                        // message
      e.driverText(),                  // the driver's message
      state,                           // SQL state
      e.nativeErrorCode(),             // the data source's own error number
      links.connection_name(db),       // the connection
      where,                           // what was being done
  };
}

struct Failure {
  ServerDb db;
  QSqlError error;
  QString where;
};

class DayReplace {
 public:
  DayReplace(ServerLinks& links, const ServerTable& table, const DayUploadInput& in,
             const DayRows& rows)
      : links_(links), table_(table), in_(in), rows_(rows) {}

  std::optional<Failure> run(int sent_count, const std::function<void(int)>& after_chunk) {
    static constexpr ServerDb kDbs[] = {ServerDb::nhnd1, ServerDb::nhnd3};
    for (ServerDb db : kDbs) {
      if (!links_.is_open(db) && !links_.open(db)) {
        return Failure{db, links_.last_error(), "connect"};
      }
    }
    std::vector<ServerDb> begun;
    auto fail = [&](ServerDb db, const QSqlError& e, const QString& where) {
      for (ServerDb b : begun) links_.database(b).rollback();
      return Failure{db, e, where};
    };
    for (ServerDb db : kDbs) {
      QSqlDatabase d = links_.database(db);
      if (!d.transaction()) return fail(db, d.lastError(), "begin");
      begun.push_back(db);
    }
    for (ServerDb db : kDbs) {
      QSqlQuery q(links_.database(db));
      q.prepare(delete_sql(table_));
      q.addBindValue(in_.v_법인코드);
      q.addBindValue(in_.v_공장코드);
      q.addBindValue(qdate(in_.date));
      if (!q.exec()) return fail(db, q.lastError(), "delete");
    }
    const int per = rows_per_statement(table_, links_.dialect());
    std::map<std::pair<int, int>, QSqlQuery> prepared;  // (database, rows) -> statement
    const int n = sent_count;
    for (int start = 0; start < n; start += per) {
      const int count = std::min(per, n - start);
      for (ServerDb db : kDbs) {
        auto key = std::make_pair(int(db), count);
        auto it = prepared.find(key);
        if (it == prepared.end()) {
          QSqlQuery q(links_.database(db));
          if (!q.prepare(insert_sql(table_, count))) {
            return fail(db, q.lastError(), "prepare");
          }
          it = prepared.emplace(key, std::move(q)).first;
        }
        QSqlQuery& q = it->second;
        int p = 0;
        for (int r = start; r < start + count; ++r) {
          for (const QVariant& v : rows_.rows[std::size_t(r)]) q.bindValue(p++, v);
        }
        if (!q.exec()) {
          return fail(db, q.lastError(),
                      QString("insert rows %1-%2 of %3").arg(start + 1).arg(start + count).arg(n));
        }
      }
      if (after_chunk) after_chunk(start + count);
    }
    prepared.clear();
    for (std::size_t i = 0; i < begun.size(); ++i) {
      QSqlDatabase d = links_.database(begun[i]);
      if (!d.commit()) {
        const QSqlError e = d.lastError();
        for (std::size_t j = i + 1; j < begun.size(); ++j) links_.database(begun[j]).rollback();
        return Failure{begun[i], e, "commit"};
      }
    }
    return std::nullopt;
  }

 private:
  ServerLinks& links_;
  const ServerTable& table_;
  const DayUploadInput& in_;
  const DayRows& rows_;
};

// A connection that no longer answers (the server restarted or went away).
bool link_lost(ServerLinks& links, ServerDb db) {
  if (!links.is_open(db)) return true;
  QSqlQuery probe(links.database(db));
  return !probe.exec("SELECT 1");
}

// Opens again every shipment link that no longer answers; true when one was and now does.
bool reconnect_lost(ServerLinks& links) {
  bool any = false;
  for (ServerDb db : {ServerDb::nhnd1, ServerDb::nhnd3}) {
    if (!link_lost(links, db)) continue;
    if (!links.open(db)) return false;
    any = true;
  }
  return any;
}

UploadResult upload(ServerLinks& links, const DayUploadInput& in, const ServerTable& table,
                    const QString& title1, const QString& title2, bool is_tickets) {
  UploadResult result;
  const auto title = [&](ServerDb db) { return db == ServerDb::nhnd1 ? title1 : title2; };
  const auto box = [&](const QString& t, const QStringList& items) {
    result.ok = false;
    result.error = t.trimmed() + ": " + items.mid(1, 2).join(" ");
    if (in.report_error) in.report_error(t, items);
  };

  links.set_uploading(true);
  struct Done {
    ServerLinks& l;
    ~Done() { l.set_uploading(false); }
  } done{links};

  DayRows rows;
  try {
    rows = is_tickets ? prepare_tickets(in) : prepare_schedule(in);
  } catch (const std::exception& e) {
    box(title1, {"", links.scrub(QString::fromStdString(e.what())), "", "", "", "", "staging"});
    return result;
  }
  result.staged = rows.staged;
  const int n = int(rows.rows.size());
  if (n == 0 && in.created_empty) {
    result.skipped = true;
    return result;
  }

  const auto after_chunk = [&](int position) {
    if (is_tickets && in.progress) in.progress(progress_text(position, n, rows.total));
  };
  // One retry on a fresh connection, for a server that restarted since the last recount.
  for (int attempt = 0;; ++attempt) {
    std::optional<Failure> f = DayReplace(links, table, in, rows).run(n, after_chunk);
    if (!f) break;
    if (attempt == 0 && f->where != "connect" && reconnect_lost(links)) continue;
    box(title(f->db), first_seven(links, f->db, f->error, f->where));
    return result;
  }
  result.sent = n;
  return result;
}

}  // namespace

const ServerTable& yejung_table() {
  static const ServerTable t = make_table(
      "yejung",
      {{"date", K::Date},      {"code", K::Int},        {"법인코드", K::Text},  {"공장코드", K::Text},
       {"scode", K::Text},     {"saho", K::Text},       {"hcode", K::Text},     {"hyun", K::Text},
       {"매출코드", K::Text},  {"매입코드", K::Text},   {"여신금액", K::Int},   {"여신잔액", K::Int},
       {"bcode", K::Text},     {"bhap", K::Text},       {"hon", K::Int},        {"ye", K::Dec2},
       {"ch", K::Dec2},        {"jan", K::Dec2},        {"nuge", K::Int},       {"danga", K::Text},
       {"mg", K::Text},        {"honhwa", K::Text},     {"slmp", K::Int},       {"gno", K::Text},
       {"gol", K::Text},       {"sno", K::Text},        {"simen", K::Text},     {"sc", K::Int},
       {"silc", K::Int},       {"b_ch", K::Int},        {"b_nuge", K::Int},     {"f_time", K::Int},
       {"f_ch", K::Int},       {"f_nuge", K::Int},      {"prt", K::Int},        {"sta_time", K::Text},
       {"spc_time", K::Text},  {"jagup", K::Text},      {"remk", K::Text},      {"f_carno", K::Text},
       {"s_ger", K::Text},     {"s_hyun", K::Text},     {"s_tel", K::Text},     {"h_tel", K::Text},
       {"fly", K::Text},       {"slag", K::Text},       {"chk", K::Int},        {"chkman", K::Text},
       {"order_no", K::Text},  {"d31_pri", K::Int},     {"dc_pri", K::Int}});
  return t;
}

const ServerTable& songjang_table() {
  static const ServerTable t = make_table(
      "songjang",
      {{"date", K::Date},       {"cono", K::Int},       {"code", K::Int},      {"법인코드", K::Text},
       {"공장코드", K::Text},   {"scode", K::Text},     {"saho", K::Text},     {"hcode", K::Text},
       {"hyun", K::Text},       {"매입코드", K::Text},  {"매출코드", K::Text}, {"bcode", K::Text},
       {"bhap", K::Text},       {"hon", K::Int},        {"time", K::Text},     {"cno", K::Text},
       {"name", K::Text},       {"lube", K::Dec2},      {"ye", K::Int},        {"nuge2", K::Dec2},
       {"chek", K::Int},        {"nuge1", K::Int},      {"danga", K::Text},    {"mg", K::Text},
       {"moltal", K::Text},     {"mollube", K::Int},    {"bno", K::Text},      {"honhwa", K::Text},
       {"gol", K::Text},        {"simen", K::Text},     {"prt", K::Int},       {"m_bcode", K::Text},
       {"m_bhap", K::Text},     {"chek_cont", K::Text}, {"f_carnol", K::Text}, {"s_ger", K::Text},
       {"s_hyun", K::Text},     {"s_tel", K::Text},     {"h_tel", K::Text},    {"fly", K::Text},
       {"slag", K::Text},       {"chkman", K::Text},    {"order_no", K::Text}, {"remk", K::Text}});
  return t;
}

QString insert_sql(const ServerTable& t, int rows) {
  QStringList cols;
  QStringList marks;
  for (int i = 0; i < t.columns.size(); ++i) {
    cols << quoted(t.columns[i]);
    // Decimals travel as exact text; the cast keeps every server from guessing their type.
    marks << (t.kinds[std::size_t(i)] == K::Dec2 ? QString("CAST(? AS DECIMAL(9,2))") : "?");
  }
  const QString one = "(" + marks.join(',') + ")";
  QStringList all;
  for (int r = 0; r < rows; ++r) all << one;
  return "INSERT INTO " + quoted(t.name) + " (" + cols.join(',') + ") VALUES " + all.join(',');
}

QString delete_sql(const ServerTable& t) {
  return "DELETE FROM " + quoted(t.name) + " WHERE " + quoted(QString::fromUtf8("법인코드")) +
         " = ? AND " + quoted(QString::fromUtf8("공장코드")) + " = ? AND " + quoted("date") +
         " = ?";
}

int rows_per_statement(const ServerTable& t, Dialect dialect) {
  // SQL Server takes at most 2100 parameters a statement, SQLite 999 in its older builds;
  // PostgreSQL's protocol counts them in 16 bits.
  const int limit = dialect == Dialect::SqlServer ? 2000 : dialect == Dialect::SQLite ? 999 : 8000;
  return std::max(1, limit / int(t.columns.size()));
}

xbase::Structure wap_keld_layout(const xbase::Table& s, int code_width) {
  using xbase::C;
  using xbase::N;
  return {C(kCorpField, code_width),
          C(kPlantField, code_width),
          xbase::D("DATE"),
          field_like(s, "CODE", N("CODE", 2)),
          field_like(s, "SCODE", C("SCODE", 6)),
          field_like(s, "SAHO", C("SAHO", 40)),
          field_like(s, "HCODE", C("HCODE", 4)),
          field_like(s, "HYUN", C("HYUN", 40)),
          field_like(s, "BCODE", C("BCODE", 5)),
          field_like(s, "BHAP", C("BHAP", 20)),
          field_like(s, "YE", N("YE", 7, 2)),
          field_like(s, "CH", N("CH", 7, 2)),
          field_like(s, "JAN", N("JAN", 7, 2)),
          field_like(s, "NUGE", N("NUGE", 3)),
          field_like(s, "MG", C("MG", 2)),
          field_like(s, "REMK", C("REMK", 40))};
}

xbase::Structure wap_song_layout(const xbase::Table& t, int code_width) {
  using xbase::C;
  using xbase::N;
  return {C(kCorpField, code_width),
          C(kPlantField, code_width),
          field_like(t, "DATE", xbase::D("DATE")),
          field_like(t, "CONO", N("CONO", 4)),
          field_like(t, "CODE", N("CODE", 2)),
          field_like(t, "SCODE", C("SCODE", 6)),
          field_like(t, "SAHO", C("SAHO", 40)),
          field_like(t, "HCODE", C("HCODE", 4)),
          field_like(t, "HYUN", C("HYUN", 40)),
          field_like(t, "BCODE", C("BCODE", 5)),
          field_like(t, "BHAP", C("BHAP", 20)),
          field_like(t, "LUBE", N("LUBE", 6, 2)),
          field_like(t, "TIME", C("TIME", 4)),
          field_like(t, "CNO", C("CNO", 4)),
          field_like(t, "NAME", C("NAME", 10)),
          field_like(t, "CHEK", N("CHEK", 1)),
          field_like(t, "BNO", C("BNO", 1)),
          field_like(t, "NUGE1", N("NUGE1", 3)),
          field_like(t, "NUGE2", N("NUGE2", 7, 2)),
          field_like(t, "DANGA", C("DANGA", 10))};
}

DayRows prepare_schedule(const DayUploadInput& in) {
  const std::string corp = xbase::cp949(in.v_법인코드.toStdString());
  const std::string plant = xbase::cp949(in.v_공장코드.toStdString());
  const int width = std::max(code_width_of(in.v_법인코드), code_width_of(in.v_공장코드));
  stage(in, wap_keld_layout(in.day, width), "CODE",
        {"CODE", "SCODE", "SAHO", "HCODE", "HYUN", "BCODE", "BHAP", "YE", "CH", "JAN", "NUGE", "MG",
         "REMK"},
        {{kCorpField, xbase::Value(corp)},
         {kPlantField, xbase::Value(plant)},
         {"DATE", xbase::Value(in.date)}});

  DayRows out;
  const QDate date = qdate(in.date);
  const QVariant corp_v = in.v_법인코드;
  const QVariant plant_v = in.v_공장코드;
  xbase::Table st = xbase::Table::open(in.day.session(), in.staging_path, xbase::Mode::Exclusive);
  st.scan([&](const xbase::Table& t) {
    ++out.staged;
    if (xbase::trim(t.text("SAHO")).empty()) return;  // the new day's seed row and blank rows
    const QVariant e = empty_text();
    const QVariant z = zero();
    out.rows.push_back({date,
                        number(t, "CODE", K::Int),
                        corp_v,
                        plant_v,
                        text_of(t.text("SCODE")),
                        text_of(t.text("SAHO")),
                        text_of(t.text("HCODE")),
                        text_of(t.text("HYUN")),
                        e,
                        e,
                        z,
                        z,
                        text_of(t.text("BCODE")),
                        text_of(t.text("BHAP")),
                        z,
                        number(t, "YE", K::Dec2),
                        number(t, "CH", K::Dec2),
                        number(t, "JAN", K::Dec2),
                        number(t, "NUGE", K::Int),
                        e,
                        e,
                        e,
                        z,
                        e,
                        e,
                        e,
                        e,
                        z,
                        z,
                        z,
                        z,
                        z,
                        z,
                        z,
                        z,
                        e,
                        e,
                        e,
                        text_of(t.text("REMK")),
                        e,
                        e,
                        e,
                        e,
                        e,
                        e,
                        e,
                        z,
                        e,
                        e,
                        z,
                        z});
  });
  return out;
}

DayRows prepare_tickets(const DayUploadInput& in) {
  const std::string corp = xbase::cp949(in.v_법인코드.toStdString());
  const std::string plant = xbase::cp949(in.v_공장코드.toStdString());
  const int width = std::max(code_width_of(in.v_법인코드), code_width_of(in.v_공장코드));
  stage(in, wap_song_layout(in.day, width), "CONO",
        {"DATE", "CONO", "CODE", "SCODE", "SAHO", "HCODE", "HYUN", "BCODE", "BHAP", "LUBE", "TIME",
         "CNO", "NAME", "CHEK", "BNO", "NUGE1", "NUGE2", "DANGA"},
        {{kCorpField, xbase::Value(corp)}, {kPlantField, xbase::Value(plant)}});

  DayRows out;
  const QDate date = qdate(in.date);
  const QVariant corp_v = in.v_법인코드;
  const QVariant plant_v = in.v_공장코드;
  xbase::Table st = xbase::Table::open(in.day.session(), in.staging_path, xbase::Mode::Exclusive);
  st.scan([&](const xbase::Table& t) {
    ++out.staged;
    const QVariant e = empty_text();
    const QVariant z = zero();
    if (t.integer("CHEK") != 1) out.total += t.num("LUBE");
    out.rows.push_back({date,
                        number(t, "CONO", K::Int),
                        number(t, "CODE", K::Int),
                        corp_v,
                        plant_v,
                        text_of(t.text("SCODE")),
                        text_of(t.text("SAHO")),
                        text_of(t.text("HCODE")),
                        text_of(t.text("HYUN")),
                        e,
                        e,
                        text_of(t.text("BCODE")),
                        text_of(t.text("BHAP")),
                        z,
                        text_of(t.text("TIME")),
                        text_of(t.text("CNO")),
                        text_of(t.text("NAME")),
                        number(t, "LUBE", K::Dec2),
                        z,
                        number(t, "NUGE2", K::Dec2),
                        number(t, "CHEK", K::Int),
                        number(t, "NUGE1", K::Int),
                        e,
                        e,
                        e,
                        z,
                        text_of(t.text("BNO")),
                        e,
                        e,
                        e,
                        z,
                        e,
                        e,
                        e,
                        e,
                        e,
                        e,
                        e,
                        e,
                        e,
                        e,
                        e,
                        e,
                        e});
  });
  return out;
}

QString progress_text(int position, int count, const xbase::Decimal& total) {
  return QString::fromStdString(xbase::str(position, 3)) + QString::fromUtf8("개 전송/") +
         QString::fromStdString(xbase::str(count, 3)) + QString::fromUtf8("개중  총") +
         QString::fromStdString(xbase::str(total, 7, 2)) + QString::fromUtf8(" 루베 ");
}

UploadResult 예정읽기(ServerLinks& links, const DayUploadInput& in) {
  return upload(links, in, yejung_table(), QString::fromUtf8(" 예정1 Error def."),
                QString::fromUtf8(" 예정2 Error def."), false);
}

UploadResult 송장읽기(ServerLinks& links, const DayUploadInput& in) {
  return upload(links, in, songjang_table(), QString::fromUtf8("송장1 Error def."),
                QString::fromUtf8("송장2 Error def."), true);
}

}  // namespace keld::exchange
