#pragma once
// "배합전송": the office's mix-design sets 1 to 9 sent to the plant, each all or nothing across a
// kill (records/set_send.h): under the plant set's header lock the live rows of the earlier send
// are marked deleted and the station's live rows written over rows earlier sends marked deleted,
// the rest appended, so a ticket issued at the plant meanwhile finds either the old designs or
// the new ones, and the file holds about two sends' rows. Set 0 is never sent.
#include <functional>

namespace keld {
class Station;
}

namespace keld::office {

// Returns the number of sets sent (each one a step of its own: a set that fails goes to the error
// dialog and the sets already sent stay sent); -1 when the clerk answered No. `after_write`
// (tests) is called with the set digit at each write of that set's send.
int 배합전송(Station& station, const std::function<void(int set, int write)>& after_write = {});

// For the office's start: completes the sends to the plant that died part way. Returns how many.
int complete_mix_sends(Station& station);

}  // namespace keld::office
