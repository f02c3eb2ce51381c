#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them: first their human-readable lines, then one line
# per figure in a fixed form for scripts,
#   figure<TAB>name<TAB>value<TAB>unit<TAB>goal<TAB>met|missed
# The synthetic plants (a year of ticket files for the engine, station plants with one and ten
# years of history) are made on the first run and reused while their options stay the same.
# No benchmark opens a serial device of the machine: the station plants' ports are
# pseudo-terminals. Usage: scripts/bench.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-5}

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"$(nproc)" --target bench_plant_gen bench_xbase bench_startup \
  bench_console bench_upload bench_issue bench_report bench_pastday bench_office_days bench_review tarvo >/dev/null

out=$(mktemp)
runtime=$(mktemp -d)
trap 'rm -rf "$out" "$out.part" "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime  # the forms' benchmarks run offscreen

load() { echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg) ($1)"; }
failed=0
run() {
  local rc=0
  "$@" >"$out.part" || rc=$?
  cat "$out.part" >>"$out"
  grep -v $'^figure\t' "$out.part" || true
  if [ "$rc" -ne 0 ]; then
    echo "FAILED ($rc): $*"
    failed=1
  fi
}

load "before"
run build-bench/bench/bench_plant_gen build-bench/plant
run build-bench/bench/bench_xbase build-bench/plant "$runs"
run build-bench/bench/startup/bench_startup $((runs + 2))
run build-bench/bench/console/bench_console $((runs * 6))
run build-bench/bench/upload/bench_upload
run build-bench/bench/issue/bench_issue $((runs * 3))
# The daily report over a month of busy days (its own 31-day plant).
run build-bench/bench/report/bench_report build-bench/report-plant "$runs"
# The past-day viewer on the last day of a busy month with water trucks (its own 31-day plant).
run build-bench/bench/pastday/bench_pastday build-bench/pastday-plant "$runs"
# The office's day steps onto a busy day and back (its own plant and office folder).
run build-bench/bench/office_days/bench_office_days build-bench/office-days "$runs"
# The office's past-days review over a year and a month of busy days (its own plant).
run build-bench/bench/review/bench_review build-bench/review-plant "$runs"
load "after"
echo
grep $'^figure\t' "$out" || true
exit "$failed"
