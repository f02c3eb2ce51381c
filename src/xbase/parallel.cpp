/*
 * Spreads numbered items over threads and gathers the outcome on the calling thread. Workers, each
 * with a Session of its own, draw the next index from one atomic counter until the items run out,
 * one fails or the caller cancels. Notices go into a slot per item and the exception of the lowest
 * failed item is kept under a mutex; both are read after the threads have been joined.
 */
#include "xbase/parallel.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace xbase {

unsigned range_workers(std::size_t items, unsigned limit) {
  unsigned n = std::max(1u, std::thread::hardware_concurrency());
  if (limit > 0) n = std::min(n, limit);
  if (items < n) n = static_cast<unsigned>(std::max<std::size_t>(items, 1));
  return n;
}

bool parallel_items(std::size_t n, const std::function<void(std::size_t, Session&)>& work,
                    const ParallelOptions& options) {
  if (n == 0) return true;
  const unsigned workers =
      options.workers ? std::min<std::size_t>(options.workers, n) : range_workers(n);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex m;
  std::exception_ptr first_error;
  std::size_t first_failed = n;
  std::atomic<bool> cancelled{false};
  std::vector<std::vector<Notice>> notices(options.notices_to ? n : 0);

  const auto run = [&] {
    Session session;
    session.set_show_deleted(options.show_deleted);
    std::size_t current = 0;
    try {
      if (options.setup) options.setup(session);
    } catch (...) {
      std::lock_guard<std::mutex> g(m);
      if (!first_error) first_error = std::current_exception(), first_failed = 0;
      failed = true;
      return;
    }
    if (options.notices_to) {
      session.on_notice = [&notices, &current](const Notice& note) {
        notices[current].push_back(note);
      };
    }
    for (;;) {
      if (failed.load()) return;
      if (options.cancel && options.cancel->load()) {
        cancelled = true;
        return;
      }
      // fetch_add gives an index to one worker only; with n = 3, a result of 3 or more means
      // nothing is left.
      const std::size_t i = next.fetch_add(1);
      if (i >= n) return;
      current = i;
      try {
        work(i, session);
      } catch (...) {
        std::lock_guard<std::mutex> g(m);
        // If item 5 fails and then item 2, 2 < 5 makes the exception of item 2 the one kept.
        if (i < first_failed) first_error = std::current_exception(), first_failed = i;
        failed = true;
        return;
      }
    }
  };

  if (workers <= 1) {
    run();
  } else {
    // The calling thread works too, so the pool needs one thread fewer.
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (unsigned w = 1; w < workers; ++w) pool.emplace_back(run);
    run();
    for (std::thread& t : pool) t.join();
  }
  if (options.notices_to) {
    for (const auto& item : notices) {
      for (const Notice& note : item) options.notices_to->notify(note);
    }
  }
  if (first_error) std::rethrow_exception(first_error);
  return !cancelled.load() && next.load() >= n;
}

}  // namespace xbase
