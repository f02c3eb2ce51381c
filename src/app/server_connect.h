#pragma once
// sql_연결 at start: the three central-server connections, and the message when one cannot be
// made (the program then ends, leaving its running marker).
namespace keld {

class Station;
namespace exchange {
class ServerLinks;
}

// True when all three connections are open; otherwise the message has been shown.
bool connect_servers(Station& station, exchange::ServerLinks& links);

}  // namespace keld
