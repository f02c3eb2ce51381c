#pragma once
// The machine-readable form of a benchmark figure, one line each, for scripts/bench.sh to gather
// after the human-readable lines:
//   figure<TAB>name<TAB>value<TAB>unit<TAB>goal<TAB>met|missed|reported
#include <cstdio>

namespace keld::bench {

enum class Goal { Below, AtMost, AtLeast };

// Prints the line and returns whether the goal was met.
inline bool figure(const char* name, double value, const char* unit, Goal kind, double goal) {
  const bool met = kind == Goal::Below    ? value < goal
                   : kind == Goal::AtMost ? value <= goal
                                          : value >= goal;
  const char* sign = kind == Goal::Below ? "<" : kind == Goal::AtMost ? "<=" : ">=";
  std::printf("figure\t%s\t%.3f\t%s\t%s%g\t%s\n", name, value, unit, sign, goal,
              met ? "met" : "missed");
  std::fflush(stdout);
  return met;
}

// A figure whose run must also have done its work (the rows read back, the grids complete): when
// it did not, the figure is missed whatever its value.
inline bool figure(const char* name, double value, const char* unit, Goal kind, double goal,
                   bool work_done) {
  if (work_done) return figure(name, value, unit, kind, goal);
  const char* sign = kind == Goal::Below ? "<" : kind == Goal::AtMost ? "<=" : ">=";
  std::printf("figure\t%s\t%.3f\t%s\t%s%g\tmissed\n", name, value, unit, sign, goal);
  std::fflush(stdout);
  return false;
}

// A figure shown beside another for comparison, with no goal of its own: goal "-", "reported".
inline void reported(const char* name, double value, const char* unit) {
  std::printf("figure\t%s\t%.3f\t%s\t-\treported\n", name, value, unit);
  std::fflush(stdout);
}

}  // namespace keld::bench
