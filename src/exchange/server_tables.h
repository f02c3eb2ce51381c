#pragma once
// The server tables of the day's upload, yejung and songjang, in each shipment database. The
// scripts are the files sql/server_<dialect>.sql, built into the program so --init-plant needs
// nothing beside it.
#include <QString>
#include <stdexcept>

#include "exchange/server_links.h"

namespace keld::exchange {

class ServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The script of one dialect, as in sql/ ("server_sqlite.sql", "server_postgresql.sql",
// "server_mssql.sql").
QString server_table_script(Dialect dialect);
QString server_table_script_name(Dialect dialect);

// Runs the script on both shipment databases (opening them when needed). Tables that exist are
// kept. Throws ServerError with the driver's report (passwords taken out).
void create_server_tables(ServerLinks& links, Dialect dialect);
void create_server_tables(ServerLinks& links);  // the links' own dialect

}  // namespace keld::exchange
