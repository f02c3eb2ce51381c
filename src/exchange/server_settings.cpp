/*
 * Loads and saves the [server] group of the INI file, decides whether its values can be used, and
 * builds the ODBC connection string for each database from them. The reader never throws: it
 * stores a parse failure in file_problem, which settings_problem returns first, so that sql_연결
 * refuses before ServerLinks opens anything. The FreeTDS password rules are split between that
 * check and connection_string, which relies on the check having run. The writer reports its
 * failures by throwing SettingsError.
 */
#include "exchange/server_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace keld::exchange {
namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Removes one outer pair of braces, because connection_string adds its own: "{SQLite3}" and
// "SQLite3" both end as DRIVER={SQLite3}.
QString bare_driver(const QString& driver) {
  QString d = driver.trimmed();
  if (d.startsWith('{') && d.endsWith('}')) d = d.mid(1, d.size() - 2);
  return d;
}

}  // namespace

// Matches on part of the name, ignoring case. An empty or unknown driver counts as SQL Server.
Dialect dialect_of(const QString& driver) {
  const QString d = bare_driver(driver).toLower();
  if (d.contains("sqlite")) return Dialect::SQLite;
  if (d.contains("postgres")) return Dialect::PostgreSQL;
  return Dialect::SqlServer;  // FreeTDS, "ODBC Driver 18 for SQL Server", "SQL Server"
}

// The relative file names are resolved against base_dir when the connection string is built.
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

// Missing keys read as empty and a missing port as 0, which connection_string leaves out.
ServerSettings read_server_settings(const QString& ini_path) {
  QSettings ini(ini_path, QSettings::IniFormat);
  ini.beginGroup("server");
  ServerSettings s;
  s.driver = ini.value("driver").toString();
  s.host = ini.value("host").toString();
  s.port = ini.value("port", 0).toInt();
  s.database1 = ini.value("database1").toString();
  s.database2 = ini.value("database2").toString();
  s.quality_database = ini.value("quality_database").toString();
  s.user1 = ini.value("user1").toString();
  s.password1 = ini.value("password1").toString();
  s.user2 = ini.value("user2").toString();
  s.password2 = ini.value("password2").toString();
  s.v_법인코드 = ini.value("corporation_code").toString();
  s.v_공장코드 = ini.value("plant_code").toString();
  s.options = ini.value("options").toString();
  ini.endGroup();
  s.base_dir = QFileInfo(ini_path).absolutePath();
  // QSettings gives only a status, so the file is read a second time to find the line to name.
  if (ini.status() != QSettings::NoError) {
    QFile f(ini_path);
    QString where = f.open(QIODevice::ReadOnly) ? ini_bad_line(f.readAll()) : QString();
    if (where.isEmpty()) where = "cannot be read";
    s.file_problem = "the settings file " + ini_path + " " + where;
  }
  return s;
}

QString ini_bad_line(const QByteArray& text) {
  const QList<QByteArray> lines = text.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
    if (line.startsWith('[') && line.endsWith(']')) continue;
    // The "=" must follow at least one character, so "=x" is reported, as is "[a=b" without its
    // closing bracket.
    if (!line.startsWith('[') && line.indexOf('=') > 0) continue;
    QString shown = QString::fromUtf8(line.left(60));
    for (QChar& c : shown) {
      if (!c.isPrint()) c = '?';
    }
    return QString("line %1: \"%2\" is neither [group] nor key=value").arg(i + 1).arg(shown);
  }
  return {};
}

void write_server_settings(const QString& ini_path, const ServerSettings& s) {
  // The file exists with its final mode before the first password reaches it; QSettings then
  // rewrites it in place of the old one and we make sure the mode survived that.
  {
    QFile f(ini_path);
    // ReadWrite creates a missing file but does not truncate an existing one, so other groups such
    // as [panel] are kept.
    if (!f.open(QIODevice::ReadWrite)) {
      throw SettingsError("cannot write the settings file " + ini_path.toStdString());
    }
    f.close();
    if (!f.setPermissions(kOwnerOnly)) {
      throw SettingsError("cannot restrict the settings file " + ini_path.toStdString());
    }
  }
  {
    QSettings ini(ini_path, QSettings::IniFormat);
    ini.beginGroup("server");
    ini.setValue("driver", s.driver);
    ini.setValue("host", s.host);
    ini.setValue("port", s.port);
    ini.setValue("database1", s.database1);
    ini.setValue("database2", s.database2);
    ini.setValue("quality_database", s.quality_database);
    ini.setValue("user1", s.user1);
    ini.setValue("password1", s.password1);
    ini.setValue("user2", s.user2);
    ini.setValue("password2", s.password2);
    ini.setValue("corporation_code", s.v_법인코드);
    ini.setValue("plant_code", s.v_공장코드);
    ini.setValue("options", s.options);
    ini.endGroup();
    // Writes now, while status() can still be checked; left to the destructor, a failed write
    // would go unnoticed.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
      throw SettingsError("cannot write the settings file " + ini_path.toStdString());
    }
  }
  if (QFile::permissions(ini_path) != kOwnerOnly && !QFile::setPermissions(ini_path, kOwnerOnly)) {
    throw SettingsError("cannot restrict the settings file " + ini_path.toStdString());
  }
}

// Braces a value that would otherwise break the key=value; list, doubling each "}" inside: a;b}c
// becomes {a;b}}c}.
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

// A value with "}" goes out as it stands, which is right only for values that freetds_can_take
// accepts; a;b without "}" is still braced.
QString freetds_value(const QString& v) {
  if (!v.contains('}')) return odbc_value(v);
  return v;  // unbraced: read up to the next ";"
}

namespace {

// Without braces a ";" would end the value early and a leading "{" would start a braced one, so
// a}b passes but a}b;c does not.
bool freetds_can_take(const QString& v) {
  if (!v.contains('}')) return true;
  return !v.contains(';') && !v.startsWith('{') && v.trimmed() == v;
}

// Control characters are refused too; an empty text passes.
bool ascii_only(const QString& v) {
  for (QChar c : v) {
    if (c.unicode() < 0x20 || c.unicode() >= 0x7F) return false;
  }
  return true;
}

}  // namespace

// The first match wins, in any letter case and with blanks around key and value: "A=1; tds_version
// = 7.4" gives "7.4".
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

// Returns the first problem found, or an empty text when the settings can be used.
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
      // Missing or non-numeric parts count as 0: "7.1" and a bare "7" are refused, "7.4" and "8.0"
      // pass.
      const QStringList parts = v.split('.');
      const int major = parts.value(0).toInt();
      const int minor = parts.value(1).toInt();
      if (major < 7 || (major == 7 && minor < 2)) {
        return "options TDS_Version=" + v +
               " is below 7.2: long texts would go as TEXT; use TDS_Version=7.4";
      }
    }
    // The message names the key only, so the password stays out of the box and the log.
    for (const auto& [key, value] :
         {std::pair{"password1", &s.password1}, std::pair{"password2", &s.password2}}) {
      if (!freetds_can_take(*value)) {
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
  // The second login serves both nhnd3 and nhnd2; only nhnd1 replaces it.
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
    // Must resolve as sqlite_path in server_links.cpp does, since ServerLinks::open creates the
    // folder from that path.
    if (QFileInfo(path).isRelative() && !s.base_dir.isEmpty()) {
      path = QDir(s.base_dir).absoluteFilePath(path);
    }
    cs += "Database=" + odbc_value(QDir::toNativeSeparators(path)) + ";";
  } else {
    cs += "Server=" + odbc_value(s.host) + ";";
    if (s.port > 0) cs += "Port=" + QString::number(s.port) + ";";
    cs += "Database=" + odbc_value(database) + ";";
    cs += "Uid=" + odbc_value(user) + ";";
    cs += "Pwd=" + (is_freetds(s.driver) ? freetds_value(password) : odbc_value(password)) + ";";
  }
  QString extra = s.options.trimmed();
  if (!extra.isEmpty()) {
    // Keeps the last option apart from the TDS_Version that may follow.
    if (!extra.endsWith(';')) extra += ';';
    cs += extra;
  }
  // Below 7.2 long texts go as the old TEXT type; without a version FreeTDS may pick one.
  if (is_freetds(s.driver) && tds_version(s.options).isEmpty()) cs += "TDS_Version=7.4;";
  return cs;
}

}  // namespace keld::exchange
