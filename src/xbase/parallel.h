#pragma once
// Reading many files at once: a range of day files is read and decoded by several workers, each
// with a session of its own (a session holds the deleted-rows switch and the registry of open
// files, and a table is used by one thread at a time), while the caller merges the results in
// the files' order afterwards, so what it shows is what one thread would give.
#include <atomic>
#include <cstddef>
#include <functional>

#include "xbase/table.h"

namespace xbase {

// The workers a range of `items` gets: the machine's processors, at most one per item, at least
// one. `limit` (0: none) caps it, for a single-worker comparison.
unsigned range_workers(std::size_t items, unsigned limit = 0);

struct ParallelOptions {
  unsigned workers = 0;  // 0: range_workers(n)
  bool show_deleted = false;
  // Called on each worker's session before its first item (lock settings and the like).
  std::function<void(Session&)> setup;
  // Asked before each item; once true, no further item starts.
  const std::atomic<bool>* cancel = nullptr;
  // Where the notices of the workers' tables go (a damaged file, a foreign code page): they are
  // kept per item and handed to this session's sink after the workers ended, in item order, on
  // the calling thread. None: they are dropped.
  const Session* notices_to = nullptr;
};

// Runs work(i, session) once for each i in [0, n), spread over the workers; returns when every
// started item has ended. An exception of an item stops the others from starting new items and
// is rethrown here: the one of the lowest item among those that failed. Items run in no set
// order, so work writes its result into a slot of its own (out[i]) and the caller merges.
// True when every item ran (no cancel).
bool parallel_items(std::size_t n, const std::function<void(std::size_t, Session&)>& work,
                    const ParallelOptions& options = {});

}  // namespace xbase
