/*
 * Rewrites one day in the panel's production log from the batch records of the quality database,
 * or puts a saved copy of the day back. A transfer opens the panel's month file, saves the panel's
 * own rows to a DBF file, fetches the measured and set records, builds one row per measured
 * record, then deletes the day and inserts the new rows. Rows travel as value lists in the order
 * of panel_log_columns, which the SELECT, the INSERT, the backup layout and build_panel_row share.
 * The backup has to precede the delete, and queries must be gone before the connection closes.
 */
#include "exchange/panel_transfer.h"

#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/ini_file.h"
#include "core/temp_files.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/text.h"

namespace keld::exchange {

namespace fs = std::filesystem;

namespace {

const QString kTransferFailed = " 판넬 데이터 전송 실패 ";

QString two(int n) { return QString::number(n).rightJustified(2, '0'); }

QString yyyymmdd(const xbase::Date& d) {
  return QString::number(d.year).rightJustified(4, '0') + two(d.month) + two(d.day);
}

QDate qdate(const xbase::Date& d) { return QDate(d.year, d.month, d.day); }

QString pad_left(QString s, int width, QChar c) { return s.rightJustified(width, c, false); }

// The driver's report as the upload's error box lists it: error number, message, the driver's
// message, SQL state, native code, connection, what was being done.
QStringList report_items(const QSqlError& e, const QString& connection, const QString& where) {
  // The SQL state is taken only when the first bracket of the driver's text holds exactly five
  // characters, as in [42S02]; otherwise the item stays empty, so the list keeps its seven places.
  QString state;
  const QString db_text = e.databaseText();
  const qsizetype open = db_text.indexOf('[');
  if (open >= 0 && db_text.indexOf(']', open) == open + 6) state = db_text.mid(open + 1, 5);
  return {QString::number(int(e.type())),
          e.text(),
          e.driverText(),
          state,
          e.nativeErrorCode(),
          connection,
          where};
}

// These names are the ones build_panel_row asks for. A column used there but left out here raises
// no error: BatchRecord::value returns a null and the number counts as 0.
QString measured_columns() {
  return "bno, time, sno, type, m3, smg1, smg2, sms1, sms2, g1s1, g2s2, s1g1, s2g2, g1, g2, s1, "
         "s2, s3, c1, c2, c3, w1, w2, ad1, ad2, ad3, ad4, bcnt";
}
QString set_columns() { return "bno, g1, g2, s1, s2, c1, c2, c3, w1, w2, ad1, ad2, ad3, ad4"; }

std::vector<BatchRecord> read_records(QSqlQuery& q) {
  std::vector<BatchRecord> out;
  while (q.next()) {
    const QSqlRecord r = q.record();
    BatchRecord b;
    // Names are stored in lower case because BatchRecord::value lowers the name it looks for; both
    // sides have to agree whatever case the driver reports.
    for (int i = 0; i < r.count(); ++i) b.values.emplace_back(r.fieldName(i).toLower(), q.value(i));
    out.push_back(std::move(b));
  }
  return out;
}

QString column_list() { return panel_log_columns().join(", "); }

const QString kDeleteFailed = " 데이터 삭제 실패. 생산 DB의 연결상태를 확인해주세요 ";

// An empty text bound as such: a null QString would be bound as NULL.
QString text_value(const QString& s) { return s.isNull() ? QString("") : s; }

bool is_whole_number_type(QMetaType t) {
  switch (t.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

bool is_number_type(QMetaType t) {
  return is_whole_number_type(t) || t.id() == QMetaType::Double || t.id() == QMetaType::Float;
}

// A panel number as exact decimal text: the driver's text at high precision, an integer as
// itself, a double by its shortest exact digits.
std::optional<xbase::Decimal> panel_number(const QVariant& v) {
  if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
    const QString t = QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    return xbase::Decimal::parse(t.toStdString());
  }
  return xbase::Decimal::parse(v.toString().trimmed().toStdString());
}

// Counts the digits as written, trailing zeros included: "12.50" gives 2 and "12" gives 0.
int decimals_of(const std::string& text) {
  const std::size_t dot = text.find('.');
  return dot == std::string::npos ? 0 : int(text.size() - dot - 1);
}

QString placeholders(int n) {
  QStringList p;
  for (int i = 0; i < n; ++i) p << "?";
  return p.join(", ");
}

// A stored number field's text as the value bound for the panel: whole numbers as integers,
// others as decimal text, so no value passes through a double.
QVariant number_value(const xbase::Decimal& d) {
  // An overflowed number has no digits to send, so it is bound as NULL.
  if (d.is_overflow()) return QVariant();
  if (d.scale() == 0) return QVariant(qlonglong(d.units()));
  return QVariant(QString::fromStdString(d.to_string()));
}

}  // namespace

// The connection text is a template: pan_연결 replaces its {file} with the path of the month file,
// which lies under share, or under test_location in test mode.
PanelSettings read_panel_settings(const QString& ini_path) {
  const IniFile ini = IniFile::read(ini_path.toStdString());
  PanelSettings s;
  s.connection = ini.value("panel", "connection");
  s.share = ini.value("panel", "share");
  s.test_location = ini.value("panel", "test_location");
  return s;
}

// The panel keeps one database per month: 5 March 2024 is in Year2024\SvD03.Mdb. The backslash is
// turned round later, before the path is joined to its base folder.
QString panel_month_file(const xbase::Date& d) {
  return "Year" + QString::number(d.year).rightJustified(4, '0') + "\\SvD" + two(d.month) + ".Mdb";
}

// The log may hold a month padded with a zero or with a blank. 5 March gives "03-05" and " 3-05",
// and a delete has to match both; from October on the two are equal and one is returned. New rows
// use the first form.
QStringList panel_prd_forms(const xbase::Date& d) {
  const QString a = two(d.month) + "-" + two(d.day);
  const QString b = QString::number(d.month).rightJustified(2, ' ') + "-" + two(d.day);
  return a == b ? QStringList{a} : QStringList{a, b};
}

// Accepts a date value or one of three texts: "2024.03.05" or "2024-03-05" with the same separator
// twice, "20240305", and "2024-03-05 00:00:00". Anything else gives nullopt, which the callers
// treat as an unreadable request. The length is tested before a character is indexed, so short
// texts are not read past their end.
std::optional<xbase::Date> request_date(const QVariant& dateX) {
  if (dateX.typeId() == QMetaType::QDate || dateX.typeId() == QMetaType::QDateTime) {
    const QDate q = dateX.toDate();
    if (!q.isValid()) return std::nullopt;
    return xbase::Date::make(q.year(), q.month(), q.day());
  }
  const QString t = dateX.toString().trimmed();
  QString digits;
  if (t.size() == 10 && (t[4] == '.' || t[4] == '-') && t[7] == t[4]) {
    digits = t.left(4) + t.mid(5, 2) + t.mid(8, 2);
  } else if (t.size() == 8) {
    digits = t;
  } else if (t.size() > 10 && (t[4] == '-') && t[7] == '-' && t[10] == ' ') {
    digits = t.left(4) + t.mid(5, 2) + t.mid(8, 2);  // a date-time text of a text column
  } else {
    return std::nullopt;
  }
  for (QChar c : digits) {
    // QChar::isDigit also accepts digits of other scripts, so the code is limited to ASCII as
    // well.
    if (!c.isDigit() || c.unicode() > 127) return std::nullopt;
  }
  return xbase::Date::make(digits.left(4).toInt(), digits.mid(4, 2).toInt(),
                           digits.mid(6, 2).toInt());
}

// The order is a contract: values are bound, read back and saved by position. The list has 13
// leading names, 30 weights, 5 SS, 5 ST and 5 closing names, 58 in all. A change here needs the
// same change in panel_backup_layout and build_panel_row.
const QStringList& panel_log_columns() {
  static const QStringList cols = [] {
    QStringList c{"WkD", "TN", "Op",   "PrD", "Tm",  "BN",  "SN",
                  "Tp",  "M3", "MOGS", "LpG", "LpS", "SetD"};
    for (int i = 1; i <= 30; ++i) c << "A" + two(i);
    for (int i = 1; i <= 5; ++i) c << "SS" + QString::number(i);
    for (int i = 1; i <= 5; ++i) c << "ST" + QString::number(i);
    c << "SnS"
      << "CN"
      << "HCo"
      << "SL"
      << "Ep";
    return c;
  }();
  return cols;
}

// The layout by fixed widths, in the order of panel_log_columns. The other overload takes its
// field names from here, and keeps the whole field where the driver gives no type. The text widths
// match the built cells: MOGS is 10 cells of 4, LpG and LpS 25 of 4, SetD 31 of 5.
xbase::Structure panel_backup_layout() {
  using xbase::C;
  using xbase::N;
  xbase::Structure s = {C("WkD", 8),   N("TN", 10),   N("Op", 5),    C("PrD", 5),   C("Tm", 8),
                        N("BN", 10),   C("SN", 10),   C("Tp", 20),   N("M3", 8, 2), C("MOGS", 40),
                        C("LpG", 100), C("LpS", 100), C("SetD", 155)};
  for (int i = 1; i <= 30; ++i) s.push_back(N("A" + two(i).toStdString(), 10, 2));
  for (int i = 1; i <= 5; ++i) s.push_back(N("SS" + std::to_string(i), 10, 2));
  for (int i = 1; i <= 5; ++i) s.push_back(C("ST" + std::to_string(i), 20));
  s.push_back(N("SnS", 2));
  s.push_back(N("CN", 5));
  s.push_back(N("HCo", 5));
  s.push_back(N("SL", 5));
  s.push_back(N("Ep", 10));
  return s;
}

// Sizes each field by the type the driver reports and then by the values themselves, so the day's
// rows fit. A value that no DBF field here can hold throws BadValue with the column's name instead
// of being cut, and since this runs before the panel is changed, the day stays as it was.
xbase::Structure panel_backup_layout(const QSqlRecord& columns,
                                     const std::vector<QVariantList>& rows) {
  const xbase::Structure fallback = panel_backup_layout();
  xbase::Structure out;
  const auto refuse = [](const QString& column, const QString& why) {
    throw xbase::Error(xbase::Error::Kind::BadValue,
                       "판넬 백업에 담을 수 없는 값: " + why.toStdString(), std::string(), 0,
                       column.toStdString());
  };
  for (int i = 0; i < int(fallback.size()); ++i) {
    xbase::FieldDef f = fallback[std::size_t(i)];
    const QSqlField column = i < columns.count() ? columns.field(i) : QSqlField();
    const QMetaType type = column.metaType();
    const QString name = panel_log_columns()[i];
    if (type.id() == QMetaType::Bool) {
      f = xbase::L(f.name);
    } else if (type.id() == QMetaType::QDate) {
      f = xbase::D(f.name);
    } else if (is_number_type(type)) {
      // Digits before and after the point: the column's own, or more where a value has them.
      const bool whole = is_whole_number_type(type);
      // A declared size no field could hold (a bare "numeric" says 54 digits) tells nothing.
      int decimals = whole ? 0 : std::clamp(column.precision(), 0, 15);
      // A column reported with length 8 and precision 2 gives 2 decimals and 6 digits before the
      // point, which makes a field of 1 + 6 + 3 = 10 characters.
      int before = std::max(1, column.length() - decimals);
      // Without a usable length the values alone decide: starting from one digit, 123.45 raises
      // before to 3 and decimals to 2, for a width of 1 + 3 + 3 = 7.
      if (column.length() <= 0 || before + decimals > 18) before = 1, decimals = 0;
      for (const QVariantList& row : rows) {
        if (i >= row.size() || row[i].isNull()) continue;
        const auto d = panel_number(row[i]);
        if (!d) refuse(name, row[i].toString());
        const std::string text = d->to_string();
        decimals = std::max(decimals, decimals_of(text));
        const std::size_t sign = text.starts_with('-') ? 1 : 0;
        // For "-12.5" the point is at position 3 and the sign takes 1, so 2 digits count; a text
        // without a point counts to its end.
        before = std::max(before, int(std::min(text.find('.'), text.size()) - sign));
      }
      decimals = std::min(decimals, 15);
      const int width = 1 + before + (decimals > 0 ? decimals + 1 : 0);  // room for a sign
      if (width > 20 || before + decimals > 18) refuse(name, "자리수가 너무 많습니다");
      f = xbase::N(f.name, width, decimals);
    } else if (type.isValid()) {
      int width = column.length() >= 1 && column.length() <= 254 ? column.length() : 1;
      for (const QVariantList& row : rows) {
        if (i >= row.size() || row[i].isNull()) continue;
        // Widths are bytes of the Korean code page, not characters: a Hangul syllable takes two,
        // so "판넬" needs 4.
        const int bytes = int(xbase::cp949(row[i].toString().toStdString()).size());
        if (bytes > 254) refuse(name, "254 바이트를 넘는 글");
        width = std::max(width, bytes);
      }
      f = xbase::C(f.name, width);
    }
    out.push_back(f);
  }
  return out;
}

// The reverse of write_backup for one field. Blank numbers, dates and logicals come back as NULLs
// that still carry their type, so the driver knows what it is binding. Whole numbers return as
// integers and others as decimal text, which keeps them out of a double.
QVariant backup_value(const xbase::Table& backup, int field) {
  const xbase::FieldDef& f = backup.fields()[std::size_t(field)];
  const bool blank = xbase::trim(backup.text(field)).empty();
  switch (f.type) {
    case xbase::FieldType::Numeric: {
      if (f.decimals == 0) {
        if (blank) return QVariant(QMetaType::fromType<qlonglong>());
        const xbase::Decimal d = backup.num(field);
        return d.is_overflow() ? QVariant(QMetaType::fromType<qlonglong>())
                               : QVariant(qlonglong(d.to_int()));
      }
      if (blank) return QVariant(QMetaType::fromType<double>());
      const xbase::Decimal d = backup.num(field);
      if (d.is_overflow()) return QVariant(QMetaType::fromType<double>());
      return QVariant(QString::fromStdString(d.to_string(f.decimals)));
    }
    case xbase::FieldType::Date: {
      const xbase::Date d = backup.date(field);
      if (d.empty()) return QVariant(QMetaType::fromType<QDate>());
      return QVariant(QDate(d.year, d.month, d.day));
    }
    case xbase::FieldType::Logical:
      if (blank) return QVariant(QMetaType::fromType<bool>());
      return QVariant(backup.logical(field));
    case xbase::FieldType::Character: {
      const std::string_view bytes = backup.view(field);
      // This test has to come before the trimming below: a field of nothing but NUL bytes stands
      // for NULL, while a blank one is an empty text.
      if (!bytes.empty() && bytes.find_first_not_of('\0') == std::string_view::npos) {
        return QVariant(QMetaType::fromType<QString>());  // written for a NULL text
      }
      break;
    }
  }
  return QVariant(
      text_value(QString::fromStdString(xbase::utf8(xbase::rtrim(backup.text(field))))));
}

// Four characters, zero-padded, with one decimal while that takes at most three: 5.2 becomes
// "05.2". 12.3 is too long with its decimal, so it is rounded to "12" and written "0012". 1234
// does not fit even whole, so it gives asterisks and sets the flag.
QString cell4(const xbase::Decimal& v, bool* overflow) {
  if (!v.is_overflow()) {
    std::string s = v.rounded(1).to_string(1);
    if (s.size() > 3) s = v.rounded(0).to_string(0);
    if (s.size() <= 3) return pad_left(QString::fromStdString(s), 4, '0');
  }
  if (overflow) *overflow = true;
  return "****";
}

// Drops decimals one at a time until the text fits five characters. With two decimals allowed,
// 12.34 stays "12.34", while 123.47 needs six and becomes "123.5". Zero is always a bare 0,
// without decimals.
QString cell5(const xbase::Decimal& v, int decimals, bool* overflow) {
  if (v.is_zero()) return "    0";
  if (!v.is_overflow()) {
    for (int d = decimals; d >= 0; --d) {
      const std::string s = v.rounded(d).to_string(d);
      if (s.size() <= 5) return pad_left(QString::fromStdString(s), 5, ' ');
    }
  }
  if (overflow) *overflow = true;
  return "*****";
}

QVariant BatchRecord::value(const QString& column) const {
  const QString c = column.toLower();
  for (const auto& [k, v] : values) {
    if (k == c) return v;
  }
  return QVariant();
}

// NULL, a missing column and unreadable text all become zero, so a gap in a batch record does not
// stop the day's transfer.
xbase::Decimal BatchRecord::number(const QString& column) const {
  const QVariant v = value(column);
  if (v.isNull()) return {};
  // The server's numbers arrive as decimal text (high precision); an integer type as itself.
  if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int ||
      v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::UInt) {
    return xbase::Decimal::from_int(v.toLongLong());
  }
  auto d = xbase::Decimal::parse(v.toString().toStdString());
  return d ? *d : xbase::Decimal{};
}

QString BatchRecord::text(const QString& column) const { return value(column).toString(); }

// Builds the 58 values of one log row. m supplies the measured values and p the set values; p may
// be null when the batch has no set record, and SetD is then zeros throughout. Numbers too wide
// for a text cell are written as asterisks and named in overflowed for the caller to log.
BuiltRow build_panel_row(const BatchRecord& m, const BatchRecord* p, const xbase::Date& d,
                         int seconds) {
  BuiltRow out;
  // Joins cells of four characters and fills up to total cells. MOGS has 2 measured cells, 3 zero
  // cells and 2 more measured ones, then 3 of filling: 10 cells, 40 characters. Since the cells
  // have no separators, a cell of another length would shift all that follow.
  const auto cells4 = [&](const QString& column_name, std::initializer_list<const char*> front,
                          int zeros_between, std::initializer_list<const char*> back, int total) {
    QString s;
    const auto add = [&](const char* col) {
      bool of = false;
      s += cell4(m.number(col), &of);
      if (of) out.overflowed << column_name + "." + col;
    };
    for (const char* c : front) add(c);
    for (int i = 0; i < zeros_between; ++i) s += "00.0";
    for (const char* c : back) add(c);
    while (s.size() < total * 4) s += "00.0";
    return s;
  };
  const QString mogs = cells4("MOGS", {"smg1", "smg2"}, 3, {"sms1", "sms2"}, 10);
  const QString lpg = cells4("LpG", {"g1s1", "g2s2"}, 0, {}, 25);
  const QString lps = cells4("LpS", {"s1g1", "s2g2"}, 0, {}, 25);

  QString setd;
  const auto set_cell = [&](const char* col, int decimals) {
    if (!p) {
      setd += "    0";
      return;
    }
    bool of = false;
    setd += cell5(p->number(col), decimals, &of);
    if (of) out.overflowed << QString("SetD.") + col;
  };
  const auto zeros = [&](int n) {
    for (int i = 0; i < n; ++i) setd += "    0";
  };
  // The zeros keep the fixed places of the 31 cells: g1 and g2 start at cell 1, s1 and s2 at 6, c1
  // to c3 at 11, w1 and w2 at 16, ad1 to ad4 at 20.
  set_cell("g1", 0), set_cell("g2", 0), zeros(3);
  set_cell("s1", 0), set_cell("s2", 0), zeros(3);
  set_cell("c1", 0), set_cell("c2", 0), set_cell("c3", 0), zeros(2);
  set_cell("w1", 1), set_cell("w2", 1), zeros(2);
  set_cell("ad1", 2), set_cell("ad2", 2), set_cell("ad3", 2), set_cell("ad4", 2), zeros(8);

  const xbase::Decimal bno = m.number("bno");
  const qlonglong bno_n = bno.is_overflow() ? 0 : bno.to_int();
  QVariantList& v = out.values;
  // The record's time gets its seconds here: "08:15" and 7 give "08:15:07", the eight characters
  // Tm has in the backup. The batch number goes into both TN and BN.
  v << yyyymmdd(d) << bno_n << qlonglong(0) << panel_prd_forms(d).front()
    << m.text("time").trimmed() + ":" + two(seconds % 60) << bno_n << m.value("sno")
    << m.text("type").trimmed() << number_value(m.number("m3")) << mogs << lpg << lps << setd;
  // A01..A30: the measured weights where the panel keeps them, 0 elsewhere.
  const std::pair<int, const char*> weights[] = {
      {1, "g1"},  {2, "g2"},  {6, "s1"},  {7, "s2"},   {8, "s3"},   {11, "c1"},  {12, "c2"},
      {13, "c3"}, {17, "w1"}, {18, "w2"}, {21, "ad1"}, {22, "ad2"}, {23, "ad3"}, {24, "ad4"}};
  // A position missing from the weights list stays 0. A listed weight that is NULL in the record
  // is 0 as well, but an overflowed one is bound as NULL.
  for (int a = 1; a <= 30; ++a) {
    QVariant cell = qlonglong(0);
    for (const auto& [n, col] : weights) {
      if (n == a) cell = number_value(m.number(col));
    }
    v << cell;
  }
  for (int i = 0; i < 5; ++i) v << qlonglong(0);  // SS1-SS5
  for (int i = 0; i < 5; ++i) v << QString("");   // ST1-ST5: empty texts, not NULL
  const xbase::Decimal bcnt = m.number("bcnt");
  // The first of these is SnS. Its 1 marks the row as written by this transfer, and
  // rewrite_connected leaves such rows out of the backup; with another value a second transfer
  // would save them as the panel's own.
  v << qlonglong(1) << qlonglong(0) << qlonglong(0) << qlonglong(0)
    << (bcnt.is_overflow() ? QVariant(qlonglong(0)) : number_value(bcnt));
  return out;
}

// ------------------------------------------------------------------ the transfer

PanelTransfer::PanelTransfer(PanelSettings settings, QSqlDatabase quality, xbase::Session& session,
                             std::string pdata_folder, QString v_법인코드, QString v_공장코드,
                             bool test_mode, PanelUi ui)
    : settings_(std::move(settings)),
      quality_(std::move(quality)),
      session_(session),
      pdata_folder_(std::move(pdata_folder)),
      corp_(std::move(v_법인코드)),
      plant_(std::move(v_공장코드)),
      test_mode_(test_mode),
      ui_(std::move(ui)),
      panel_name_("ynhnd1-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

// Also closes the panel when an exception, such as a failed backup, skips the close_panel call of
// the normal path.
PanelTransfer::~PanelTransfer() { close_panel(); }

void PanelTransfer::close_panel() {
  if (QSqlDatabase::contains(panel_name_)) {
    {
      // The handle lives in its own block because Qt wants no QSqlDatabase copy left when
      // removeDatabase runs; otherwise it warns that the connection is still in use.
      QSqlDatabase db = QSqlDatabase::database(panel_name_, false);
      db.close();
    }
    QSqlDatabase::removeDatabase(panel_name_);
  }
}

// Opens the month file of d under this object's own connection name, closing an earlier one first,
// since a transfer may move to another month. On failure it reports to the clerk itself, so
// callers just return false.
bool PanelTransfer::pan_연결(const xbase::Date& d) {
  close_panel();
  const QString base = test_mode_ ? settings_.test_location : settings_.share;
  QString rel = panel_month_file(d);
  rel.replace('\\', '/');
  const QString file = base.isEmpty() ? rel : QDir(base).filePath(rel);
  QString conn = settings_.connection;
  // A SQLite stand-in for the panel's database needs the same care with Hangul in its path as
  // the embedded server.
  const QString native = QDir::toNativeSeparators(file);
  conn.replace("{file}", odbc_value(conn.contains("sqlite", Qt::CaseInsensitive)
                                        ? sqlite_database_name(native)
                                        : native));
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", panel_name_);
    db.setDatabaseName(conn);
    ok = !settings_.connection.isEmpty() && db.open();
    if (!ok && ui_.log) {
      QString why = db.lastError().text();
      // The driver's message may quote the connection text, so that text is replaced before the
      // message reaches the log.
      why.replace(conn, "(panel)");
      ui_.log("pan_연결 " + QDir::toNativeSeparators(file) + ": " + why);
    }
  }
  panck_ = ok;
  if (!ok) {
    // Called outside the block above, when the local database handle is gone and the connection
    // can be removed.
    close_panel();
    if (ui_.ok)
      ui_.ok(server_connect_title(), "생산 서버에 연결할 수 없습니다.", Dialogs::Icon::Stop);
  }
  return ok;
}

// Lists the requested dates of this corporation in dateX order. A failed query gives nullopt and
// no requests an empty list; the button shows the same message for both.
std::optional<std::vector<QVariant>> PanelTransfer::requests() {
  QSqlQuery q(quality_);
  q.setForwardOnly(true);
  q.prepare("SELECT \"dateX\" FROM \"wBatcher\" WHERE \"법인코드\" = ? ORDER BY \"dateX\"");
  q.addBindValue(corp_);
  if (!q.exec()) return std::nullopt;
  std::vector<QVariant> out;
  while (q.next()) out.push_back(q.value(0));
  return out;
}

// Matches by corporation and date value, so duplicate requests for the same day go together.
void PanelTransfer::delete_request(const QVariant& dateX) {
  QSqlQuery q(quality_);
  q.prepare("DELETE FROM \"wBatcher\" WHERE \"법인코드\" = ? AND \"dateX\" = ?");
  q.addBindValue(corp_);
  q.addBindValue(dateX);
  q.exec();  // as the request's removal always was: its result is not examined
}

// The name carries a two-digit year: 5 March 2024 gives ss240305.DBF in the pdata folder. Restore
// opens exactly this name.
std::string PanelTransfer::backup_path(const xbase::Date& d) const {
  const std::string name = "ss" + yyyymmdd(d).mid(2).toStdString() + ".DBF";
  return (fs::path(pdata_folder_) / name).string();
}

namespace {

// Where a new backup of the day goes: the first backup's name while there is none, else the
// first free name beside it, so the panel's first own rows are never written over.
std::string free_backup_path(const std::string& first) {
  std::error_code ec;
  if (!fs::exists(first, ec)) return first;
  const fs::path p(first);
  // With ss240305.DBF present the next backup is ss240305-2.DBF, then -3. Restore does not look at
  // the numbered ones, so it puts back the day's first backup.
  for (int n = 2;; ++n) {
    const fs::path next =
        p.parent_path() / (p.stem().string() + "-" + std::to_string(n) + p.extension().string());
    if (!fs::exists(next, ec)) return next.string();
  }
}

}  // namespace

// PrD holds month and day without a year. That is enough because each month file belongs to one
// year. Committing or rolling back is left to the caller.
bool PanelTransfer::delete_day(QSqlDatabase& db, const xbase::Date& d, QString* error) {
  const QStringList forms = panel_prd_forms(d);
  QSqlQuery q(db);
  q.prepare(forms.size() == 2 ? "DELETE FROM s WHERE PrD = ? OR PrD = ?"
                              : "DELETE FROM s WHERE PrD = ?");
  for (const QString& f : forms) q.addBindValue(f);
  if (q.exec()) return true;
  if (error) *error = q.lastError().text();
  return false;
}

// Prepares once and binds each row by position, so a row must have one value for each of
// panel_log_columns. It stops at the first failure with report filled, and the rows already
// inserted are the caller's to roll back.
bool PanelTransfer::insert_rows(QSqlDatabase& db, const std::vector<QVariantList>& rows,
                                QStringList* report) {
  QSqlQuery q(db);
  const QString sql = "INSERT INTO s (" + column_list() + ") VALUES (" +
                      placeholders(int(panel_log_columns().size())) + ")";
  if (!q.prepare(sql)) {
    *report = report_items(q.lastError(), "ynhnd1", "INSERT s");
    return false;
  }
  for (const QVariantList& row : rows) {
    for (int i = 0; i < row.size(); ++i) q.bindValue(i, row[i]);
    if (!q.exec()) {
      *report = report_items(q.lastError(), "ynhnd1", "INSERT s");
      return false;
    }
  }
  return true;
}

// Saves the panel's own rows of the day. The table is filled under a temporary name in the same
// folder and renamed when complete, so a file with a backup's name is never half written. Any
// failure throws, which ends the transfer before the delete.
void PanelTransfer::write_backup(const xbase::Date& d, const QSqlRecord& columns,
                                 const std::vector<QVariantList>& rows) {
  fs::create_directories(fs::path(backup_path(d)).parent_path());
  const std::string path = free_backup_path(backup_path(d));
  const std::string tmp = temp_beside(path).string();
  xbase::Structure layout;
  try {
    layout = panel_backup_layout(columns, rows);
  } catch (const xbase::Error& e) {
    // The layout does not know the file, so the error is thrown again with the path added.
    throw xbase::Error(e.kind(), e.message(), path, 0, e.field());
  }
  xbase::Table::create(tmp, layout);
  {
    // The block closes the table before the rename; its rows have to be written out by then.
    xbase::Table t = xbase::Table::open(session_, tmp, xbase::Mode::Exclusive);
    for (const QVariantList& row : rows) {
      xbase::Assignments a;
      for (int i = 0; i < int(layout.size()) && i < row.size(); ++i) {
        const xbase::FieldDef& f = layout[i];
        const QVariant& v = row[i];
        if (v.isNull()) {
          // A blank number, date or logical is NULL. A blank text is the empty text, so a NULL
          // text is kept as NUL bytes, which every reader shows as empty too.
          if (f.type == xbase::FieldType::Character) {
            a.emplace_back(f.name, std::string(std::size_t(f.length), '\0'));
          }
          continue;
        }
        switch (f.type) {
          case xbase::FieldType::Numeric:
            a.emplace_back(f.name, *panel_number(v));  // the layout has read every one
            break;
          case xbase::FieldType::Date: {
            const QDate q = v.toDate();
            if (q.isValid()) a.emplace_back(f.name, xbase::Date{q.year(), q.month(), q.day()});
            break;
          }
          case xbase::FieldType::Logical:
            a.emplace_back(f.name, v.toBool());
            break;
          case xbase::FieldType::Character: {
            // Characters the Korean code page lacks are replaced and logged, but the backup goes
            // on.
            const xbase::Conversion c = xbase::to_cp949(v.toString().toStdString());
            if (c.replaced > 0 && ui_.log) {
              ui_.log("ss backup: " + QString::fromStdString(f.name) + " " + v.toString() +
                      ": 한글 코드에 없는 글자는 ?로 바꾸어 저장했습니다.");
            }
            a.emplace_back(f.name, c.text);
            break;
          }
        }
      }
      t.append(a);
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw xbase::Error(xbase::Error::Kind::Io, "rename: " + ec.message(), path);
  }
}

bool PanelTransfer::판넬전송(const xbase::Date& d, const QVariant& request) {
  if (!pan_연결(d)) return false;
  const bool done = rewrite_connected(d, request);
  // Every query on the panel is gone by now, so the connection really closes.
  close_panel();
  return done;
}

bool PanelTransfer::rewrite_connected(const xbase::Date& d, const QVariant& request) {
  QSqlDatabase panel = QSqlDatabase::database(panel_name_, false);
  // Has to be set before the queries are created, as they take the policy from the connection:
  // numbers then arrive as text and keep their digits.
  panel.setNumericalPrecisionPolicy(QSql::HighPrecision);

  // The panel's own rows of the day, kept before anything is deleted.
  {
    QSqlQuery q(panel);
    q.setForwardOnly(true);
    // Rows with SnS 1 came from an earlier transfer. When only such rows are left, own stays empty
    // and no further backup is made.
    q.prepare("SELECT " + column_list() + " FROM s WHERE WkD = ? AND (SnS IS NULL OR SnS <> 1)");
    q.addBindValue(yyyymmdd(d));
    if (!q.exec()) {
      // Only a failed query offers to go on without a backup; a backup that cannot be written
      // throws instead.
      if (!ui_.yes_no("진행 확인",
                      "판넬 원본 데이터를 백업할 수 없습니다.\r 그래도 진행하시겠습니까? ")) {
        return false;
      }
    } else {
      std::vector<QVariantList> own;
      while (q.next()) {
        QVariantList row;
        for (int i = 0; i < int(panel_log_columns().size()); ++i) row << q.value(i);
        own.push_back(std::move(row));
      }
      // After the last row the record still describes the columns, and the layout needs their
      // types, not values.
      if (!own.empty()) write_backup(d, q.record(), own);
    }
  }

  // The batch records of the day: measured rows and set values.
  quality_.setNumericalPrecisionPolicy(QSql::HighPrecision);
  // The g4 column tells the two kinds of record apart: 1 for measured rows, 2 for set values. The
  // flag lets the caller tell a failed query from an empty result.
  const auto fetch = [&](int kind, const QString& cols, bool* ok) {
    QSqlQuery q(quality_);
    q.setForwardOnly(true);
    q.prepare("SELECT " + cols +
              " FROM \"ds1000000\" WHERE \"date\" = ? AND \"법인코드\" = ? AND \"공장코드\" = ? "
              "AND \"g4\" = ?");
    q.addBindValue(qdate(d));
    q.addBindValue(corp_);
    q.addBindValue(plant_);
    q.addBindValue(kind);
    *ok = q.exec();
    return *ok ? read_records(q) : std::vector<BatchRecord>{};
  };
  bool ok_m = false, ok_p = false;
  const std::vector<BatchRecord> measured = fetch(1, measured_columns(), &ok_m);
  const std::vector<BatchRecord> set_values = fetch(2, set_columns(), &ok_p);
  // The panel has not been changed at this point. The request is removed here too: the button
  // takes the first readable one, so a day without data would otherwise come up at every click.
  // The failures further down keep it.
  if (!ok_m || !ok_p || measured.empty() || set_values.empty()) {
    ui_.ok(QString(),
           " 서버로 전송된 계량 또는 설정 데이터가 없거나\n 서버와 연결상태가 불량합니다. ",
           Dialogs::Icon::None);
    delete_request(request);
    return false;
  }

  std::vector<QVariantList> rows;
  for (const BatchRecord& m : measured) {
    const xbase::Decimal bno = m.number("bno");
    const BatchRecord* p = nullptr;
    // The first set record with the same batch number is used; without a match p stays null and
    // the measured row is still sent.
    for (const BatchRecord& s : set_values) {
      if (s.number("bno") == bno) {
        p = &s;
        break;
      }
    }
    BuiltRow built = build_panel_row(m, p, d, ui_.random_seconds ? ui_.random_seconds() : 0);
    for (const QString& c : built.overflowed) {
      if (ui_.log)
        ui_.log("판넬전송 " + yyyymmdd(d) + " bno " + m.text("bno") + " " + c + " 자리넘침");
    }
    rows.push_back(std::move(built.values));
  }

  // Delete and inserts belong to one transaction, so a failed insert brings the old rows back.
  // When the driver offers none, tx is false and the commit and rollback calls are skipped.
  const bool tx = panel.driver()->hasFeature(QSqlDriver::Transactions) && panel.transaction();
  QString why;
  if (!delete_day(panel, d, &why)) {
    if (tx) panel.rollback();
    ui_.ok(QString(), kDeleteFailed, Dialogs::Icon::None);
    return false;
  }
  QStringList report;
  if (!insert_rows(panel, rows, &report)) {
    if (tx) panel.rollback();
    ui_.ok(kTransferFailed, report.join("\r"), Dialogs::Icon::None);
    return false;
  }
  if (tx && !panel.commit()) {
    // The error is read before the rollback, which may replace it.
    ui_.ok(kTransferFailed, report_items(panel.lastError(), "ynhnd1", "COMMIT").join("\r"),
           Dialogs::Icon::None);
    panel.rollback();
    return false;
  }
  // Removed only once the new rows are committed, so a day that failed to go through is still
  // requested at the next click.
  delete_request(request);
  ui_.ok(QString(), "전송종료", Dialogs::Icon::None);
  return true;
}

// Reads the whole backup into memory before connecting, so a damaged or missing file throws while
// the panel is still untouched. The file must exist; the button checks this first.
bool PanelTransfer::restore(const xbase::Date& d) {
  const std::string path = backup_path(d);
  std::vector<QVariantList> rows;
  {
    xbase::Table t = xbase::Table::open(session_, path, xbase::Mode::Shared);
    const int n = t.field_count();
    t.scan([&](const xbase::Table& r) {
      QVariantList row;
      // Fields are taken by position, not by name, and a backup with fewer fields is filled up
      // with NULLs, because the INSERT binds every column.
      for (int i = 0; i < n && i < int(panel_log_columns().size()); ++i) row << backup_value(r, i);
      while (row.size() < panel_log_columns().size()) row << QVariant();
      rows.push_back(std::move(row));
    });
  }
  if (!pan_연결(d)) return false;
  const bool done = restore_connected(d, rows);
  close_panel();
  return done;
}

// Replaces the day with the given rows, by the same delete, insert and commit as a transfer. No
// request is involved, so none is removed.
bool PanelTransfer::restore_connected(const xbase::Date& d, const std::vector<QVariantList>& rows) {
  QSqlDatabase panel = QSqlDatabase::database(panel_name_, false);
  const bool tx = panel.driver()->hasFeature(QSqlDriver::Transactions) && panel.transaction();
  // Inserts after a failed delete would leave the day twice in the panel's log.
  QString why;
  if (!delete_day(panel, d, &why)) {
    if (tx) panel.rollback();
    if (ui_.log) ui_.log("판넬복구 delete: " + why);
    ui_.ok(QString(), kDeleteFailed, Dialogs::Icon::None);
    return false;
  }
  QStringList report;
  if (!insert_rows(panel, rows, &report) || (tx && !panel.commit())) {
    // insert_rows fills report whenever it fails, so an empty report means that the commit failed,
    // and its error is fetched before the rollback.
    if (report.isEmpty()) report = report_items(panel.lastError(), "ynhnd1", "COMMIT");
    if (tx) panel.rollback();
    ui_.ok(kTransferFailed, report.join("\r"), Dialogs::Icon::None);
    return false;
  }
  ui_.ok(QString(), QString::number(d.year) + "." + two(d.month) + "." + two(d.day) + " 복구완료",
         Dialogs::Icon::None);
  return true;
}

}  // namespace keld::exchange
