#pragma once
// What the station's window benchmarks time their runs with: milliseconds since a start, the
// median of the runs (the upper middle one of an even count), and a check that stops the run
// with what did not hold.
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace keld::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

}  // namespace keld::bench
