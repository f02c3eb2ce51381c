/*
 * Runs the central-server connection step, copies the open state of the links into the station's
 * state whether or not the step succeeded, and shows a stop dialog with the reason on failure.
 */
#include "app/server_connect.h"

#include "core/station.h"
#include "exchange/server_links.h"

namespace keld {

bool connect_servers(Station& station, exchange::ServerLinks& links) {
  const exchange::ConnectResult r = exchange::sql_연결(links);
  ServerLinksState& s = station.state.server_links;
  s.nhnd1 = links.is_open(exchange::ServerDb::nhnd1);
  s.nhnd3 = links.is_open(exchange::ServerDb::nhnd3);
  s.nhnd2 = links.is_open(exchange::ServerDb::nhnd2);
  if (!r.ok) {
    station.dialogs().ok(r.title, r.settings_refused ? r.message + "\r\r" + r.detail : r.message,
                         Dialogs::Icon::Stop);
  }
  return r.ok;
}

}  // namespace keld
