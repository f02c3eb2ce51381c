#pragma once
// The three connections to the central server (shipment databases 1 and 2, quality database),
// opened at start and kept for the run. Each instance has connection names of its own, so a test
// can hold several side by side.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include "exchange/server_settings.h"

namespace keld::exchange {

// How the day's rows reach the server: one JSON text unpacked by the server (SQL Server needs
// compatibility level 130 for OPENJSON), or multi-row VALUES statements with every value bound.
enum class RowForm { Json, Values };

class ServerLinks {
 public:
  explicit ServerLinks(ServerSettings settings);
  ~ServerLinks();
  ServerLinks(const ServerLinks&) = delete;
  ServerLinks& operator=(const ServerLinks&) = delete;

  const ServerSettings& settings() const { return settings_; }
  Dialect dialect() const { return dialect_; }

  // Opens one connection, closing it first when it was open. False when the driver refused; the
  // report is then in last_error(), with the passwords taken out.
  bool open(ServerDb db);
  bool is_open(ServerDb db) const;
  QSqlDatabase database(ServerDb db) const;
  QString connection_name(ServerDb db) const;
  QSqlError last_error() const { return last_error_; }
  void close();

  // Every text that may reach a message box, the day log or a report passes through here.
  QString scrub(const QString& text) const;
  QSqlError scrub(const QSqlError& e) const;

  // The exchange's own busy state. The upload does not touch the console's schedule lock `work`
  // (see day_upload.h): it marks itself here instead.
  bool uploading() const { return uploading_; }
  void set_uploading(bool on) { uploading_ = on; }

  // On SQL Server each shipment database's compatibility level is read when it is opened; below
  // 130 (a database restored from an older server) the rows go as VALUES statements, and the
  // note says why (for the day log and --init-plant).
  RowForm row_form() const { return row_form_; }
  void set_row_form(RowForm f) { row_form_ = f; }
  const QString& row_form_note() const { return row_form_note_; }

 private:
  ServerSettings settings_;
  Dialect dialect_;
  QString prefix_;
  QSqlError last_error_;
  bool uploading_ = false;
  RowForm row_form_ = RowForm::Json;
  QString row_form_note_;
};

// What the start-up shows when a connection cannot be made, before it quits.
struct ConnectResult {
  bool ok = true;
  QString title;  // server_connect_title()
  QString message;  // "출하 서버에 연결할 수 없습니다." or "품질 서버에 연결할 수 없습니다."
  // Which connection and its settings, then the driver's reason; passwords taken out (for the
  // box's details part and the day log).
  QString detail;
  // The settings themselves were refused (no connection tried): the detail says what to mend,
  // and the box shows it under the message.
  bool settings_refused = false;
};

// The title of every box that says a server could not be reached ("서버 연결 오류").
QString server_connect_title();

// Opens shipment database 1, shipment database 2, then the quality database, and stops at the
// first that fails.
ConnectResult sql_연결(ServerLinks& links);

}  // namespace keld::exchange
