#pragma once
// Where the central server is and how to log in: settings of the installation, kept in the
// station's INI file (group "server"), never in code. The file holds passwords, so it is created
// readable by its owner only.
#include <QString>
#include <stdexcept>

#include "core/ini_file.h"

namespace keld::exchange {

// The SQL flavour behind an ODBC driver; it picks the table script and the statement batch size.
enum class Dialect { SQLite, PostgreSQL, SqlServer };

// The three connections of the exchange, under the names the program gives them.
enum class ServerDb {
  nhnd1,  // shipment database 1
  nhnd3,  // shipment database 2
  nhnd2,  // quality database (batch records, transfer requests)
};

struct ServerSettings {
  QString driver;  // odbcinst name: "SQLite3", "PostgreSQL Unicode", "FreeTDS" (braces optional)
  QString host;
  int port = 0;              // 0: the driver's default
  QString database1;         // shipment database 1 (for SQLite a file path)
  QString database2;         // shipment database 2
  QString quality_database;  // quality database
  // Shipment database 1 has a login of its own; database 2 and the quality database share one.
  QString user1;
  QString password1;
  QString user2;
  QString password2;
  QString v_법인코드;  // corporation code, 3 characters: stamped on every row and in every key
  QString v_공장코드;  // plant code, 3 characters
  // Further "KEY=value;..." pairs appended to every connection string as they stand (for example
  // "TDS_Version=7.4;ClientCharset=UTF-8" for FreeTDS).
  QString options;
  // Not stored: the folder that relative SQLite database paths are taken from (the INI's folder
  // when read from a file).
  QString base_dir;
  // Not stored: what is wrong with the file itself (a line that is neither "[group]" nor
  // "key=value"), naming the file and the line (IniFile::problem); empty when it reads cleanly.
  QString file_problem;
};

Dialect dialect_of(const QString& driver);

// The embedded server of a plant without one: SQLite files in the plant folder's server\ folder.
ServerSettings embedded_defaults(const QString& plant_dir);

// Missing keys read as empty; base_dir becomes the file's folder. A file that does not read
// cleanly is named with its first bad line in file_problem.
ServerSettings read_server_settings(const QString& ini_path);
ServerSettings server_settings_from(const IniFile& ini, const QString& base_dir);
// The group "server" of the file, every value so that it reads back whole.
void set_server_settings(IniFile& ini, const ServerSettings& s);
// Writes the group "server" into the file (its other lines stay), which is readable by its owner
// only from its first byte on. Throws keld::exchange::SettingsError when the file cannot be
// written.
void write_server_settings(const QString& ini_path, const ServerSettings& s);

// The SQLite driver's Database= value of a file path. The driver manager hands the driver its
// connection string in a narrow code page that has no Hangul, so a path with a byte beyond ASCII
// would reach SQLite cut short (a wrong file, or none): such a path goes as a percent-encoded
// "file:" name, which SQLite reads back byte for byte. An ASCII path stays as it is.
QString sqlite_database_name(const QString& path);
// One value of an ODBC connection string, braced when it would otherwise end or split the pair.
QString odbc_value(const QString& v);
// FreeTDS reads a braced value up to its first "}" (it does not undo a doubled one), so a value
// with "}" goes unbraced when it can; a value that needs both (a "}" and a ";", a leading "{" or
// blanks at its ends) cannot be given to it, and settings_problem() refuses it.
QString freetds_value(const QString& v);
bool is_freetds(const QString& driver);

// What in the settings keeps the exchange from working safely, said so that the person at the
// station can put it right (the file's own problem first); empty when nothing does. Refused:
// corporation and plant codes with characters beyond ASCII (the server's code page may not hold
// them), a TDS_Version below 7.2 (long texts would go as the old TEXT type), and a password FreeTDS
// cannot be given.
QString settings_problem(const ServerSettings& s);

// The TDS_Version in the options ("7.4"), or empty when they set none.
QString tds_version(const QString& options);
// The connection string of one of the three connections, password included: it goes to the
// driver only and must never be shown or logged.
QString connection_string(const ServerSettings& s, ServerDb db);

class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace keld::exchange
