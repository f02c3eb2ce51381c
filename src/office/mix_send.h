#pragma once
// "배합전송": the office's mix-design sets 1 to 9 sent to the plant. The plant's rows of each set
// are marked deleted (they stay in the file; nothing is packed) and the station's live rows
// appended, all under the plant set's header lock, so a ticket issued at the plant meanwhile finds
// either the old designs or the new ones. Set 0 is never sent.
namespace keld {
class Station;
}

namespace keld::office {

// Returns the number of sets sent (each one a step of its own: a set that fails goes to the error
// dialog and the sets already sent stay sent); -1 when the clerk answered No.
int 배합전송(Station& station);

}  // namespace keld::office
