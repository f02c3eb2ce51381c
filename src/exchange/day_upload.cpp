#include "exchange/day_upload.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <map>
#include <optional>

#include "data/layouts.h"
#include "exchange/server_tables.h"
#include "exchange/wide_statement.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/text.h"

namespace keld::exchange {
namespace {

using K = ColumnKind;

// Staging field names: the engine's names are ASCII, so the two codes are spelled out.

constexpr int kRowsPerStatement = 500;  // also how often the progress label moves
// SQL Server takes at most 2,100 parameters in one statement.
constexpr int kMaxParameters = 2100;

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

// Columns whose value is bound (the others are fixed '' or 0 in the statement).
int bound_columns(const ServerTable& t) {
  return int(std::count_if(t.kinds.begin(), t.kinds.end(),
                           [](K k) { return k != K::Empty && k != K::Zero; }));
}

QString text_of(std::string_view cp949) {
  QString s = QString::fromStdString(xbase::utf8(cp949));
  // A null string would be bound as NULL; the server gets an empty text instead.
  return s.isNull() ? QStringLiteral("") : s;
}

QDate qdate(const xbase::Date& d) { return QDate(d.year, d.month, d.day); }

// A staged value that cannot be read (a number stored as asterisks).
struct Unreadable {
  std::string field;
};

// The staged field as it goes to the server.
QVariant number(const xbase::Table& t, int field, K kind) {
  const xbase::Decimal d = t.num(field);
  if (d.is_overflow()) throw Unreadable{t.fields()[std::size_t(field)].name};
  if (kind == K::Int) return QVariant(qlonglong(d.to_int()));
  return QVariant(QString::fromStdString(d.to_string(2)));
}

void json_string(QString& out, const QString& s, bool ascii = true) {
  out += '"';
  for (QChar c : s) {
    const char16_t u = c.unicode();
    if (u == '"' || u == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || (ascii && u >= 0x7F)) {
      // The text goes out pure ASCII: a driver that binds it narrow (FreeTDS through Qt) would
      // convert it to the server's code page and may send nothing at all where that fails.
      static constexpr char kHex[] = "0123456789abcdef";
      const char esc[] = {
          '\\', 'u', kHex[(u >> 12) & 15], kHex[(u >> 8) & 15], kHex[(u >> 4) & 15], kHex[u & 15]};
      out += QLatin1String(esc, 6);
    } else {
      out += c;
    }
  }
  out += '"';
}

// Field numbers of the staging table, looked up once per upload rather than once per value.
class FieldIndex {
 public:
  explicit FieldIndex(const xbase::Table& t) : t_(t) {}
  int at(const char* name) {
    auto it = cache_.find(name);
    if (it == cache_.end()) it = cache_.emplace(name, t_.field_index(name)).first;
    return it->second;
  }

 private:
  const xbase::Table& t_;
  std::map<std::string_view, int> cache_;
};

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

int field_width(const xbase::FieldDef& f) {
  return f.type == xbase::FieldType::Date ? 8 : f.type == xbase::FieldType::Logical ? 1 : f.length;
}

struct StagedRow {
  long long key;
  std::uint32_t recno;  // in the day file
  std::string bytes;
};

// Reads the day's visible rows (rows marked deleted never go, whatever the station's switch
// shows at the moment), orders them by `key_field` and writes them to a fresh staging table.
// Staged fields have the day file's definitions, so their stored bytes are copied as they are;
// `stamp` gives the bytes of the fields that do not come from the day file.
// Returns the day file's record number of each staged row, in staged order.
std::vector<std::uint32_t> stage(const DayUploadInput& in, const xbase::Structure& layout,
                                 const char* key_field,
                                 const std::map<std::string, std::string>& stamp) {
  struct Piece {
    int from = -1;  // offset in the day's row, -1 for a stamp or a blank
    int length = 0;
    std::string fixed;
  };
  std::vector<int> offsets;
  int at = 1;  // after the deletion flag
  for (const xbase::FieldDef& f : in.day.fields()) {
    offsets.push_back(at);
    at += field_width(f);
  }
  std::vector<Piece> pieces;
  for (const xbase::FieldDef& f : layout) {
    Piece p;
    p.length = field_width(f);
    if (auto it = stamp.find(f.name); it != stamp.end()) {
      p.fixed = xbase::pad_field(it->second, p.length);
    } else if (const int i = in.day.field_index(f.name); i >= 0) {
      p.from = offsets[std::size_t(i)];
    } else {
      p.fixed = std::string(std::size_t(p.length), ' ');
    }
    pieces.push_back(std::move(p));
  }
  const int key = in.day.field_index(key_field);
  std::vector<StagedRow> rows;
  {
    xbase::DeletedGuard hide(in.day.session(), false);
    in.day.scan([&](const xbase::Table& t) {
      const std::string raw = t.raw_record();
      StagedRow r{key < 0 ? 0 : t.integer(key_field), t.recno(), " "};
      for (const Piece& p : pieces) {
        r.bytes += p.from < 0 ? p.fixed : raw.substr(std::size_t(p.from), std::size_t(p.length));
      }
      rows.push_back(std::move(r));
    });
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const StagedRow& a, const StagedRow& b) { return a.key < b.key; });
  xbase::Table::create(in.staging_path, layout);
  xbase::Table out = xbase::Table::open(in.day.session(), in.staging_path, xbase::Mode::Exclusive);
  // One write for the whole table: nobody else has it open, and a day is a few hundred kB.
  std::vector<std::uint32_t> recnos;
  recnos.reserve(rows.size());
  std::string block;
  block.reserve(rows.size() * std::size_t(out.record_length()));
  for (const StagedRow& r : rows) {
    block += r.bytes;
    recnos.push_back(r.recno);
  }
  out.append_rows(block);
  return recnos;
}

// The row's values, or the row left out of this upload and named in `out.left_out`.
template <class Build>
void take_row(DayRows& out, const DayUploadInput& in, const std::vector<std::uint32_t>& recnos,
              const xbase::Table& staged, Build build) {
  const std::size_t i = std::size_t(staged.recno() - 1);
  try {
    build();
  } catch (const Unreadable& u) {
    const std::uint32_t recno = i < recnos.size() ? recnos[i] : 0;
    out.left_out.push_back({in.day.path(), recno, u.field});
  }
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
    dbs_ = in_.database1_only ? std::vector<ServerDb>{ServerDb::nhnd1}
                              : std::vector<ServerDb>{ServerDb::nhnd1, ServerDb::nhnd3};
    begun_.clear();
    if (auto f = connect_and_begin()) return f;
    if (auto f = delete_day()) return f;
    if (auto f = insert_rows(sent_count, after_chunk)) return f;
    return commit();
  }

 private:
  Failure fail(ServerDb db, const QSqlError& e, const QString& where) {
    for (ServerDb b : begun_) links_.database(b).rollback();
    return Failure{db, e, where};
  }

  std::optional<Failure> connect_and_begin() {
    for (ServerDb db : dbs_) {
      if (!links_.is_open(db) && !links_.open(db)) {
        return Failure{db, links_.last_error(), "connect"};
      }
    }
    for (ServerDb db : dbs_) {
      QSqlDatabase d = links_.database(db);
      if (!d.transaction()) return fail(db, d.lastError(), "begin");
      begun_.push_back(db);
    }
    return std::nullopt;
  }

  std::optional<Failure> delete_day() {
    for (ServerDb db : dbs_) {
      QSqlQuery q(links_.database(db));
      q.setForwardOnly(true);
      q.prepare(delete_sql(table_));
      q.addBindValue(in_.v_법인코드);
      q.addBindValue(in_.v_공장코드);
      q.addBindValue(qdate(in_.date));
      if (!q.exec()) return fail(db, q.lastError(), "delete");
    }
    return std::nullopt;
  }

  // The day's rows, a chunk a statement, in every database; a chunk short of rows fails.
  std::optional<Failure> insert_rows(int n, const std::function<void(int)>& after_chunk) {
    const bool json = links_.row_form() == RowForm::Json;
    const int params = bound_columns(table_);
    const int per = json ? kRowsPerStatement : std::max(1, kMaxParameters / params);
    const Dialect dialect = links_.dialect();
    std::vector<QSqlQuery> inserts;
    // The VALUES form binds its values through the ODBC API, texts wide (see WideStatement).
    std::vector<WideStatement> wide;
    int prepared_rows = -1;
        for (int start = 0; start < n; start += per) {
      const int count = std::min(per, n - start);
      const QString where =
          QString("insert rows %1-%2 of %3").arg(start + 1).arg(start + count).arg(n);
      // The JSON statement serves every chunk; a VALUES statement has the chunk's row count.
      if (prepared_rows < 0 || (!json && prepared_rows != count)) {
        inserts.clear();
        wide.clear();
        const QString sql = json ? insert_sql(table_, dialect) : insert_values_sql(table_, count);
        for (ServerDb db : dbs_) {
          if (!json) {
            wide.emplace_back(links_.database(db));
            if (!wide.back().prepare(sql)) return fail(db, wide.back().last_error(), "prepare");
            continue;
          }
          inserts.emplace_back(links_.database(db));
          inserts.back().setForwardOnly(true);
          if (!inserts.back().prepare(sql)) return fail(db, inserts.back().lastError(), "prepare");
        }
        prepared_rows = count;
      }
      const QString rows_text = !json ? QString()
                                : dialect == Dialect::SQLite
                                    ? rows_json_arrays(table_, rows_.rows, start, start + count)
                                    : rows_json(table_, rows_.rows, start, start + count);
      std::vector<const QVariant*> values;
      if (!json) {
        for (int r = start; r < start + count; ++r) {
          for (const QVariant& v : rows_.rows[std::size_t(r)]) values.push_back(&v);
        }
      }
      for (std::size_t i = 0; i < dbs_.size(); ++i) {
        long long took = 0;
        if (json) {
          QSqlQuery& q = inserts[i];
          q.bindValue(0, rows_text);
          if (!q.exec()) return fail(dbs_[i], q.lastError(), where);
          took = q.numRowsAffected();
        } else {
          if (!wide[i].exec(values)) return fail(dbs_[i], wide[i].last_error(), where);
          took = wide[i].rows_affected();
        }
        // A server that takes the statement but not every row (a text its code page could not
        // hold arrives as nothing) must not commit a day with rows missing.
        if (took != count) {
          return fail(dbs_[i],
                      QSqlError(QString("the server inserted %1 of %2 rows").arg(took).arg(count),
                                QString(), QSqlError::StatementError),
                      where);
        }
      }
      if (after_chunk) after_chunk(start + count);
    }
    return std::nullopt;
  }

  std::optional<Failure> commit() {
    for (std::size_t i = 0; i < begun_.size(); ++i) {
      QSqlDatabase d = links_.database(begun_[i]);
      if (!d.commit()) {
        const QSqlError e = d.lastError();
        for (std::size_t j = i + 1; j < begun_.size(); ++j) links_.database(begun_[j]).rollback();
        return Failure{begun_[i], e, "commit"};
      }
    }
    return std::nullopt;
  }

  ServerLinks& links_;
  const ServerTable& table_;
  const DayUploadInput& in_;
  const DayRows& rows_;
  std::vector<ServerDb> dbs_;
  std::vector<ServerDb> begun_;  // the databases whose transaction is open
};

// A connection that no longer answers (the server restarted or went away).
bool link_lost(ServerLinks& links, ServerDb db) {
  if (!links.is_open(db)) return true;
  QSqlQuery probe(links.database(db));
  probe.setForwardOnly(true);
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
  result.left_out = rows.left_out;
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
  static const ServerTable t =
      make_table("yejung", {{"date", K::Date},      {"code", K::Int},      {"법인코드", K::Text},
                            {"공장코드", K::Text},  {"scode", K::Text},    {"saho", K::Text},
                            {"hcode", K::Text},     {"hyun", K::Text},     {"매출코드", K::Empty},
                            {"매입코드", K::Empty}, {"여신금액", K::Zero}, {"여신잔액", K::Zero},
                            {"bcode", K::Text},     {"bhap", K::Text},     {"hon", K::Zero},
                            {"ye", K::Dec2},        {"ch", K::Dec2},       {"jan", K::Dec2},
                            {"nuge", K::Int},       {"danga", K::Empty},   {"mg", K::Empty},
                            {"honhwa", K::Empty},   {"slmp", K::Zero},     {"gno", K::Empty},
                            {"gol", K::Empty},      {"sno", K::Empty},     {"simen", K::Empty},
                            {"sc", K::Zero},        {"silc", K::Zero},     {"b_ch", K::Zero},
                            {"b_nuge", K::Zero},    {"f_time", K::Zero},   {"f_ch", K::Zero},
                            {"f_nuge", K::Zero},    {"prt", K::Zero},      {"sta_time", K::Empty},
                            {"spc_time", K::Empty}, {"jagup", K::Empty},   {"remk", K::Text},
                            {"f_carno", K::Empty},  {"s_ger", K::Empty},   {"s_hyun", K::Empty},
                            {"s_tel", K::Empty},    {"h_tel", K::Empty},   {"fly", K::Empty},
                            {"slag", K::Empty},     {"chk", K::Zero},      {"chkman", K::Empty},
                            {"order_no", K::Empty}, {"d31_pri", K::Zero},  {"dc_pri", K::Zero}});
  return t;
}

const ServerTable& songjang_table() {
  static const ServerTable t =
      make_table("songjang", {{"date", K::Date},       {"cono", K::Int},       {"code", K::Int},
                              {"법인코드", K::Text},   {"공장코드", K::Text},  {"scode", K::Text},
                              {"saho", K::Text},       {"hcode", K::Text},     {"hyun", K::Text},
                              {"매입코드", K::Empty},  {"매출코드", K::Empty}, {"bcode", K::Text},
                              {"bhap", K::Text},       {"hon", K::Zero},       {"time", K::Text},
                              {"cno", K::Text},        {"name", K::Text},      {"lube", K::Dec2},
                              {"ye", K::Zero},         {"nuge2", K::Dec2},     {"chek", K::Int},
                              {"nuge1", K::Int},       {"danga", K::Empty},    {"mg", K::Empty},
                              {"moltal", K::Empty},    {"mollube", K::Zero},   {"bno", K::Text},
                              {"honhwa", K::Empty},    {"gol", K::Empty},      {"simen", K::Empty},
                              {"prt", K::Zero},        {"m_bcode", K::Empty},  {"m_bhap", K::Empty},
                              {"chek_cont", K::Empty}, {"f_carnol", K::Empty}, {"s_ger", K::Empty},
                              {"s_hyun", K::Empty},    {"s_tel", K::Empty},    {"h_tel", K::Empty},
                              {"fly", K::Empty},       {"slag", K::Empty},     {"chkman", K::Empty},
                              {"order_no", K::Empty},  {"remk", K::Empty}});
  return t;
}

QString insert_values_sql(const ServerTable& t, int rows) {
  QStringList cols;
  QStringList marks;
  for (int i = 0; i < t.columns.size(); ++i) {
    cols << quoted(t.columns[i]);
    switch (t.kinds[std::size_t(i)]) {
      case K::Empty:
        marks << "''";
        break;
      case K::Zero:
        marks << "0";
        break;
      case K::Dec2:
        // Decimals travel as exact text; the cast keeps every server from guessing their type.
        marks << "CAST(? AS DECIMAL(9,2))";
        break;
      default:
        marks << "?";
        break;
    }
  }
  const QString one = "(" + marks.join(',') + ")";
  QStringList all;
  for (int r = 0; r < rows; ++r) all << one;
  return "INSERT INTO " + quoted(t.name) + " (" + cols.join(',') + ") VALUES " + all.join(',');
}

QString insert_sql(const ServerTable& t, Dialect dialect) {
  // The rows arrive as one JSON array of objects keyed c0, c1... (the bound columns in order);
  // the server's own JSON reader turns them into a row set, so a statement stays small and is
  // parsed once however many rows it carries.
  QStringList cols;
  QStringList exprs;
  QStringList record;  // PostgreSQL's and SQL Server's typed column list of the row set
  int bound = 0;
  for (int i = 0; i < t.columns.size(); ++i) {
    cols << quoted(t.columns[i]);
    const K kind = t.kinds[std::size_t(i)];
    if (kind == K::Empty) {
      exprs << "''";
      continue;
    }
    if (kind == K::Zero) {
      exprs << "0";
      continue;
    }
    const QString key = QString("c%1").arg(bound++);
    QString type;
    switch (kind) {
      case K::Date:
        type = "date";
        break;
      case K::Int:
        type = dialect == Dialect::SqlServer ? "int" : "integer";
        break;
      case K::Dec2:
        type = "decimal(9,2)";
        break;
      default:
        type = dialect == Dialect::SqlServer ? "nvarchar(4000)" : "text";
        break;
    }
    if (dialect == Dialect::SQLite) {
      // The embedded server's rows are arrays (rows_json_arrays): found by position.
      const QString at = QString("json_extract(r.v, '$[%1]')").arg(bound - 1);
      exprs << (kind == K::Dec2 ? "CAST(" + at + " AS DECIMAL(9,2))" : at);
    } else {
      exprs << "r." + quoted(key);
      record << quoted(key) + " " + type;
    }
  }
  QString from;
  switch (dialect) {
    case Dialect::SQLite:
      // Each row's text is taken out of the array once: read straight from json_each, every
      // column would render it again before extracting its value.
      return "INSERT INTO " + quoted(t.name) + " (" + cols.join(',') +
             ") WITH r(v) AS MATERIALIZED (SELECT value FROM json_each(?)) SELECT " +
             exprs.join(',') + " FROM r";
    case Dialect::PostgreSQL:
      from = "json_to_recordset(CAST(? AS json)) AS r(" + record.join(',') + ")";
      break;
    case Dialect::SqlServer:
      from = "OPENJSON(?) WITH (" + record.join(',') + ") AS r";
      break;
  }
  return "INSERT INTO " + quoted(t.name) + " (" + cols.join(',') + ") SELECT " + exprs.join(',') +
         " FROM " + from;
}

QString rows_json(const ServerTable& t, const std::vector<QVariantList>& rows, int begin, int end) {
  std::vector<K> kinds;
  for (K k : t.kinds) {
    if (k != K::Empty && k != K::Zero) kinds.push_back(k);
  }
  // Written by hand: QJsonDocument takes longer than the server to read it.
  QString out;
  out.reserve((end - begin) * 400);
  out += '[';
  for (int r = begin; r < end; ++r) {
    if (r > begin) out += ',';
    out += '{';
    const QVariantList& row = rows[std::size_t(r)];
    for (int i = 0; i < row.size() && i < int(kinds.size()); ++i) {
      if (i > 0) out += ',';
      out += "\"c" + QString::number(i) + "\":";
      switch (kinds[std::size_t(i)]) {
        case K::Date:
          json_string(out, row[i].toDate().toString(Qt::ISODate));
          break;
        case K::Int:
          out += QString::number(row[i].toLongLong());
          break;
        default:  // texts, and decimals as their exact text
          json_string(out, row[i].toString());
          break;
      }
    }
    out += '}';
  }
  out += ']';
  return out;
}

QString rows_json_arrays(const ServerTable& t, const std::vector<QVariantList>& rows, int begin,
                         int end) {
  std::vector<K> kinds;
  for (K k : t.kinds) {
    if (k != K::Empty && k != K::Zero) kinds.push_back(k);
  }
  QString out;
  out.reserve((end - begin) * 300);
  out += '[';
  for (int r = begin; r < end; ++r) {
    if (r > begin) out += ',';
    out += '[';
    const QVariantList& row = rows[std::size_t(r)];
    for (int i = 0; i < row.size() && i < int(kinds.size()); ++i) {
      if (i > 0) out += ',';
      switch (kinds[std::size_t(i)]) {
        case K::Date:
          json_string(out, row[i].toDate().toString(Qt::ISODate), false);
          break;
        case K::Int:
          out += QString::number(row[i].toLongLong());
          break;
        default:  // texts, and decimals as their exact text
          json_string(out, row[i].toString(), false);
          break;
      }
    }
    out += ']';
  }
  out += ']';
  return out;
}

QString delete_sql(const ServerTable& t) {
  return "DELETE FROM " + quoted(t.name) + " WHERE " + quoted(QString::fromUtf8("법인코드")) +
         " = ? AND " + quoted(QString::fromUtf8("공장코드")) + " = ? AND " + quoted("date") +
         " = ?";
}

xbase::Structure wap_keld_layout(const xbase::Table& s, int code_width) {
  using xbase::C;
  using xbase::N;
  return {C(data::corp_code_field(), code_width),
          C(data::plant_code_field(), code_width),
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
  return {C(data::corp_code_field(), code_width),   C(data::plant_code_field(), code_width),
          field_like(t, "DATE", xbase::D("DATE")),  field_like(t, "CONO", N("CONO", 4)),
          field_like(t, "CODE", N("CODE", 2)),      field_like(t, "SCODE", C("SCODE", 6)),
          field_like(t, "SAHO", C("SAHO", 40)),     field_like(t, "HCODE", C("HCODE", 4)),
          field_like(t, "HYUN", C("HYUN", 40)),     field_like(t, "BCODE", C("BCODE", 5)),
          field_like(t, "BHAP", C("BHAP", 20)),     field_like(t, "LUBE", N("LUBE", 6, 2)),
          field_like(t, "TIME", C("TIME", 4)),      field_like(t, "CNO", C("CNO", 4)),
          field_like(t, "NAME", C("NAME", 10)),     field_like(t, "CHEK", N("CHEK", 1)),
          field_like(t, "BNO", C("BNO", 1)),        field_like(t, "NUGE1", N("NUGE1", 3)),
          field_like(t, "NUGE2", N("NUGE2", 7, 2)), field_like(t, "DANGA", C("DANGA", 10))};
}

DayRows prepare_schedule(const DayUploadInput& in) {
  const std::string corp = xbase::cp949(in.v_법인코드.toStdString());
  const std::string plant = xbase::cp949(in.v_공장코드.toStdString());
  const int width = std::max(code_width_of(in.v_법인코드), code_width_of(in.v_공장코드));
  const std::vector<std::uint32_t> recnos = stage(in, wap_keld_layout(in.day, width), "CODE",
                                                  {{data::corp_code_field(), corp},
                                                   {data::plant_code_field(), plant},
                                                   {"DATE", in.date.dbf()}});

  DayRows out;
  const QDate date = qdate(in.date);
  const QVariant corp_v = in.v_법인코드;
  const QVariant plant_v = in.v_공장코드;
  xbase::Table st = xbase::Table::open(in.day.session(), in.staging_path, xbase::Mode::Exclusive);
  FieldIndex f(st);
  st.scan([&](const xbase::Table& t) {
    ++out.staged;
    if (xbase::trim(t.text(f.at("SAHO"))).empty()) return;  // the new day's seed row and blank rows
    take_row(out, in, recnos, t, [&] {
      out.rows.push_back({date, number(t, f.at("CODE"), K::Int), corp_v, plant_v,
                          text_of(t.text(f.at("SCODE"))), text_of(t.text(f.at("SAHO"))),
                          text_of(t.text(f.at("HCODE"))), text_of(t.text(f.at("HYUN"))),
                          text_of(t.text(f.at("BCODE"))), text_of(t.text(f.at("BHAP"))),
                          number(t, f.at("YE"), K::Dec2), number(t, f.at("CH"), K::Dec2),
                          number(t, f.at("JAN"), K::Dec2), number(t, f.at("NUGE"), K::Int),
                          text_of(t.text(f.at("REMK")))});
    });
  });
  return out;
}

DayRows prepare_tickets(const DayUploadInput& in) {
  const std::string corp = xbase::cp949(in.v_법인코드.toStdString());
  const std::string plant = xbase::cp949(in.v_공장코드.toStdString());
  const int width = std::max(code_width_of(in.v_법인코드), code_width_of(in.v_공장코드));
  const std::vector<std::uint32_t> recnos =
      stage(in, wap_song_layout(in.day, width), "CONO",
            {{data::corp_code_field(), corp}, {data::plant_code_field(), plant}});

  DayRows out;
  const QDate date = qdate(in.date);
  const QVariant corp_v = in.v_법인코드;
  const QVariant plant_v = in.v_공장코드;
  xbase::Table st = xbase::Table::open(in.day.session(), in.staging_path, xbase::Mode::Exclusive);
  FieldIndex f(st);
  st.scan([&](const xbase::Table& t) {
    ++out.staged;
    take_row(out, in, recnos, t, [&] {
      QVariantList row{date,
                       number(t, f.at("CONO"), K::Int),
                       number(t, f.at("CODE"), K::Int),
                       corp_v,
                       plant_v,
                       text_of(t.text(f.at("SCODE"))),
                       text_of(t.text(f.at("SAHO"))),
                       text_of(t.text(f.at("HCODE"))),
                       text_of(t.text(f.at("HYUN"))),
                       text_of(t.text(f.at("BCODE"))),
                       text_of(t.text(f.at("BHAP"))),
                       text_of(t.text(f.at("TIME"))),
                       text_of(t.text(f.at("CNO"))),
                       text_of(t.text(f.at("NAME"))),
                       number(t, f.at("LUBE"), K::Dec2),
                       number(t, f.at("NUGE2"), K::Dec2),
                       number(t, f.at("CHEK"), K::Int),
                       number(t, f.at("NUGE1"), K::Int),
                       text_of(t.text(f.at("BNO")))};
      // A ticket that does not go up is not in the progress total either.
      if (t.num(f.at("CHEK")) != xbase::Decimal::from_int(1)) out.total += t.num(f.at("LUBE"));
      out.rows.push_back(std::move(row));
    });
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
