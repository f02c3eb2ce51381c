#pragma once
// Journals of changes that must land whole across a kill, owned by the station and process that
// write them.
//
// A journal is one small file in a folder the stations share (the plant's imsi folder), named
// "<KIND>-<host>-<process>-<time>-<n>.JNL": the kind of change, the machine and the process that
// own it, so no two stations ever write or remove each other's. While its change runs, the owner
// holds a lock on the journal file itself, taken as the tables take their record locks (an
// open-file-description byte-range lock on a byte far past the file's end, so that a station on
// another machine sees it over the share and reading the text is never blocked). The lock goes
// when the owner finishes the journal or dies.
//
// A starting station (or an action that must first settle a dead one's change on its row) asks
// for the orphans of a kind: the journals whose lock it can take, that is whose owner is gone. It
// holds each under that same lock while it completes the change, so two starting stations never
// complete one twice and a live station's journal is never touched.
//
// Every write of a journal's text goes to a temporary name beside it ("<name>.new"), locked before
// anything is written, synced and renamed over the journal, so a journal is always whole: either
// the text before the write or the text after it. A temporary file nobody holds was never renamed
// into place and is removed by the next look for orphans.
//
// The text is the caller's (any bytes). What the text means, and how applying it twice is applying
// it once, is the caller's business; see the journals of the ticket actions and of the issue.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace keld {

class Station;

class Journal {
 public:
  Journal() = default;
  Journal(Journal&& o) noexcept;
  Journal& operator=(Journal&& o) noexcept;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  // Lets go of the lock and leaves the file: an owner that did not finish leaves its change to
  // the next look for orphans.
  ~Journal();

  // Writes a new journal of `kind` (letters and digits) with `text` into `folder` and holds it.
  // Throws keld::Error when it cannot be written whole.
  static Journal begin(const std::filesystem::path& folder, const std::string& kind,
                       const std::string& text);
  // The same in the station's imsi folder.
  static Journal begin(Station& station, const std::string& kind, const std::string& text);

  // Takes the journal at `path` once whoever holds it lets go: tried `tries` times with `pause`
  // between, then keld::Error. None when there is no journal of that name (any more). For a
  // station that must complete a dead one's change before its own and knows that only another
  // station completing it can hold it.
  static std::optional<Journal> take(const std::filesystem::path& path, int tries,
                                     std::chrono::microseconds pause);

  // Replaces the text, whole (throws keld::Error; the journal then keeps its old text).
  void rewrite(const std::string& text);
  // The change is whole: removes the journal, then lets go of its lock.
  void finish();

  bool held() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }
  const std::string& text() const { return text_; }

 private:
  friend std::vector<Journal> orphan_journals(const std::filesystem::path&, const std::string&);
  std::filesystem::path path_;
  std::string text_;
  int fd_ = -1;
};

// The journals of `kind` in `folder` whose owner is gone, each held under its lock (as the live
// journal of the caller would be), oldest name first. `text()` is the journal as its owner last
// wrote it. Also takes the journal an older station wrote under the bare name "<KIND>.JNL".
// Removes the temporary files of `kind` that nobody holds. Never throws.
std::vector<Journal> orphan_journals(const std::filesystem::path& folder, const std::string& kind);
std::vector<Journal> orphan_journals(Station& station, const std::string& kind);

// Whether the journal at `path` was begun by this process (its name says so).
bool journal_of_this_process(const std::filesystem::path& path);

// Whether the journal at `path` is held by a live owner now (tests, diagnostics).
bool journal_held(const std::filesystem::path& path);

}  // namespace keld
