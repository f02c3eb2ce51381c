#include "app/server_connect.h"

#include "core/day_log.h"
#include "core/paths.h"
#include "core/station.h"
#include "exchange/server_links.h"
#include "xbase/codepage.h"

namespace keld {

bool connect_servers(Station& station, exchange::ServerLinks& links) {
  const exchange::ConnectResult r = exchange::sql_연결(links);
  ServerLinksState& s = station.state.server_links;
  s.nhnd1 = links.is_open(exchange::ServerDb::nhnd1);
  s.nhnd3 = links.is_open(exchange::ServerDb::nhnd3);
  s.nhnd2 = links.is_open(exchange::ServerDb::nhnd2);
  if (!r.ok) {
    // The day's files are not open yet; the day log of the start-up day takes the reason all the
    // same, so the person who comes to mend the line finds it after the program has ended.
    QString line = r.message + " " + r.detail;
    editlog_at_start(station, xbase::cp949(line.replace('\r', ' ').toStdString()));
    if (r.settings_refused) {
      station.dialogs().ok(r.title, r.message + "\r\r" + r.detail, Dialogs::Icon::Stop);
    } else {
      station.dialogs().ok_details(r.title, r.message, r.detail, Dialogs::Icon::Stop);
    }
  }
  return r.ok;
}

}  // namespace keld
