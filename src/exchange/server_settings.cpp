/*
 * Server settings travel from an INI group into a ServerSettings value, back into the group, and
 * on into one ODBC connection string per database. The driver name steers the way: it picks the
 * dialect, and with FreeTDS it also changes how a password is quoted and which TDS version is
 * asked for. settings_problem must come back empty before connection_string is used, because the
 * FreeTDS password form holds only for values that check lets through. Nothing here opens a
 * connection or keeps state between calls.
 */
#include "exchange/server_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "core/error.h"

namespace keld::exchange {
namespace {

// Takes one pair of outer braces off, so "{FreeTDS}" and "FreeTDS" compare alike and
// connection_string can add its own braces without doubling them.
QString bare_driver(const QString& driver) {
  QString d = driver.trimmed();
  if (d.startsWith('{') && d.endsWith('}')) d = d.mid(1, d.size() - 2);
  return d;
}

}  // namespace

// Matches by substring regardless of case. An empty or unknown driver name also ends as SqlServer.
Dialect dialect_of(const QString& driver) {
  const QString d = bare_driver(driver).toLower();
  if (d.contains("sqlite")) return Dialect::SQLite;
  if (d.contains("postgres")) return Dialect::PostgreSQL;
  return Dialect::SqlServer;  // FreeTDS, "ODBC Driver 18 for SQL Server", "SQL Server"
}

// Host, port, logins and options stay unset, since the SQLite branch of connection_string reads
// none of them but the options. The relative database paths are resolved against base_dir.
ServerSettings embedded_defaults(const QString& plant_dir) {
  ServerSettings s;
  s.driver = "SQLite3";
  s.database1 = "server/keld1.db";
  s.database2 = "server/keld2.db";
  s.quality_database = "server/quality.db";
  s.v_법인코드 = "001";
  s.v_공장코드 = "001";
  s.base_dir = plant_dir;
  return s;
}

ServerSettings server_settings_from(const IniFile& ini, const QString& base_dir) {
  const QString g = "server";
  ServerSettings s;
  s.driver = ini.value(g, "driver");
  s.host = ini.value(g, "host");
  // Missing or unreadable text gives 0, which connection_string takes as "no port" and leaves out.
  s.port = ini.value(g, "port").trimmed().toInt();
  s.database1 = ini.value(g, "database1");
  s.database2 = ini.value(g, "database2");
  s.quality_database = ini.value(g, "quality_database");
  s.user1 = ini.value(g, "user1");
  s.password1 = ini.value(g, "password1");
  s.user2 = ini.value(g, "user2");
  s.password2 = ini.value(g, "password2");
  s.v_법인코드 = ini.value(g, "corporation_code");
  s.v_공장코드 = ini.value(g, "plant_code");
  s.options = ini.value(g, "options");
  s.base_dir = base_dir;
  // Carried along instead of thrown, so that settings_problem can report it ahead of every other
  // check.
  s.file_problem = ini.problem();
  return s;
}

ServerSettings read_server_settings(const QString& ini_path) {
  return server_settings_from(IniFile::read(ini_path.toStdString()),
                              QFileInfo(ini_path).absolutePath());
}

// base_dir and file_problem are not written: they describe where and how the file was read, not a
// setting.
void set_server_settings(IniFile& ini, const ServerSettings& s) {
  const QString g = "server";
  ini.set(g, "driver", s.driver);
  ini.set(g, "host", s.host);
  ini.set(g, "port", QString::number(s.port));
  ini.set(g, "database1", s.database1);
  ini.set(g, "database2", s.database2);
  ini.set(g, "quality_database", s.quality_database);
  ini.set(g, "user1", s.user1);
  ini.set(g, "password1", s.password1);
  ini.set(g, "user2", s.user2);
  ini.set(g, "password2", s.password2);
  ini.set(g, "corporation_code", s.v_법인코드);
  ini.set(g, "plant_code", s.v_공장코드);
  ini.set(g, "options", s.options);
}

void write_server_settings(const QString& ini_path, const ServerSettings& s) {
  // The other groups and every comment of the file stay; the whole file is written under a
  // temporary name readable by its owner only and renamed over the old one.
  try {
    IniFile ini = IniFile::read(ini_path.toStdString());
    set_server_settings(ini, s);
    ini.save(ini_path.toStdString());
  } catch (const keld::Error& e) {
    // Callers have one exception type to catch, whether the reading or the saving failed; the text
    // is kept.
    throw SettingsError(e.what());
  }
}

// One character beyond ASCII turns the whole path into a "file:" URI with its UTF-8 bytes
// percent-encoded and "/" kept; a pure ASCII path passes unchanged.
QString sqlite_database_name(const QString& path) {
  for (QChar c : path) {
    if (c.unicode() >= 0x80) {
      return "file:" + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
    }
  }
  return path;
}

// Braces a value that would otherwise end early or be misread in the connection string, doubling
// each closing brace inside: a;b} becomes {a;b}}}.
QString odbc_value(const QString& v) {
  const bool plain = !v.contains(';') && !v.contains('{') && !v.contains('}') && !v.contains('=') &&
                     v.trimmed() == v;
  if (plain) return v;
  QString out = v;
  out.replace("}", "}}");
  return "{" + out + "}";
}

bool is_freetds(const QString& driver) {
  const QString d = bare_driver(driver).toLower();
  return d.contains("freetds") || d.contains("tdsodbc");
}

// A value with "}" goes out bare, without doubling, so it must first have passed freetds_can_take.
QString freetds_value(const QString& v) {
  if (!v.contains('}')) return odbc_value(v);
  return v;  // unbraced: read up to the next ";"
}

namespace {

// Tells whether a value with "}" survives unbraced: a}b does, while a}b;c would be cut at the
// semicolon.
bool freetds_can_take(const QString& v) {
  if (!v.contains('}')) return true;
  return !v.contains(';') && !v.startsWith('{') && v.trimmed() == v;
}

// Control characters and DEL are refused too; an empty text passes.
bool ascii_only(const QString& v) {
  for (QChar c : v) {
    if (c.unicode() < 0x20 || c.unicode() >= 0x7F) return false;
  }
  return true;
}

}  // namespace

// The key is matched regardless of case and the first match wins; empty means no version was
// given.
QString tds_version(const QString& options) {
  for (const QString& pair : options.split(';', Qt::SkipEmptyParts)) {
    const qsizetype eq = pair.indexOf('=');
    if (eq < 0) continue;
    if (pair.left(eq).trimmed().compare("TDS_Version", Qt::CaseInsensitive) == 0) {
      return pair.mid(eq + 1).trimmed();
    }
  }
  return {};
}

// Returns the first problem found, or an empty text when the settings can be used. The file's own
// problem comes first, as the values read from such a file mean little.
QString settings_problem(const ServerSettings& s) {
  if (!s.file_problem.isEmpty()) return s.file_problem;
  if (!ascii_only(s.v_법인코드)) {
    return "corporation_code \"" + s.v_법인코드 +
           "\" holds characters beyond ASCII; use letters and digits only";
  }
  if (!ascii_only(s.v_공장코드)) {
    return "plant_code \"" + s.v_공장코드 +
           "\" holds characters beyond ASCII; use letters and digits only";
  }
  if (is_freetds(s.driver)) {
    const QString v = tds_version(s.options);
    if (!v.isEmpty()) {
      const QStringList parts = v.split('.');
      const int major = parts.value(0).toInt();
      const int minor = parts.value(1).toInt();
      // A missing or unreadable part counts as 0, so "7.1", "7" and "auto" are refused while "7.4"
      // and "8.0" pass.
      if (major < 7 || (major == 7 && minor < 2)) {
        return "options TDS_Version=" + v +
               " is below 7.2: long texts would go as TEXT; use TDS_Version=7.4";
      }
    }
    for (const auto& [key, value] :
         {std::pair{"password1", &s.password1}, std::pair{"password2", &s.password2}}) {
      if (!freetds_can_take(*value)) {
        // Names the key only, so the password never gets into the message.
        return QString(key) +
               " holds \"}\" together with \";\", a leading \"{\" or blanks at its ends, which "
               "FreeTDS cannot read; choose another password";
      }
    }
  }
  return {};
}

QString connection_string(const ServerSettings& s, ServerDb db) {
  const Dialect dialect = dialect_of(s.driver);
  QString database;
  // The second login serves both nhnd3 and nhnd2; only nhnd1 replaces it below.
  QString user = s.user2;
  QString password = s.password2;
  switch (db) {
    case ServerDb::nhnd1:
      database = s.database1;
      user = s.user1;
      password = s.password1;
      break;
    case ServerDb::nhnd3:
      database = s.database2;
      break;
    case ServerDb::nhnd2:
      database = s.quality_database;
      break;
  }
  QString cs = "DRIVER={" + bare_driver(s.driver) + "};";
  if (dialect == Dialect::SQLite) {
    QString path = database;
    if (QFileInfo(path).isRelative() && !s.base_dir.isEmpty()) {
      path = QDir(s.base_dir).absoluteFilePath(path);
    }
    cs += "Database=" + odbc_value(sqlite_database_name(QDir::toNativeSeparators(path))) + ";";
  } else {
    cs += "Server=" + odbc_value(s.host) + ";";
    if (s.port > 0) cs += "Port=" + QString::number(s.port) + ";";
    cs += "Database=" + odbc_value(database) + ";";
    cs += "Uid=" + odbc_value(user) + ";";
    cs += "Pwd=" + (is_freetds(s.driver) ? freetds_value(password) : odbc_value(password)) + ";";
  }
  QString extra = s.options.trimmed();
  if (!extra.isEmpty()) {
    // The closing semicolon keeps a TDS_Version added afterwards from running into the last
    // option.
    if (!extra.endsWith(';')) extra += ';';
    cs += extra;
  }
  // Below 7.2 long texts go as the old TEXT type; without a version FreeTDS may pick one.
  if (is_freetds(s.driver) && tds_version(s.options).isEmpty()) cs += "TDS_Version=7.4;";
  return cs;
}

}  // namespace keld::exchange
