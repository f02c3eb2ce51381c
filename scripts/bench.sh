#!/usr/bin/env bash
# Builds the benchmarks optimised and prints their figures, one line each. The synthetic plant
# (a year of day files) is generated on the first run and reused while its options stay the same.
# Usage: scripts/bench.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-5}

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"$(nproc)" --target bench_plant_gen bench_xbase >/dev/null
build-bench/bench/bench_plant_gen build-bench/plant
build-bench/bench/bench_xbase build-bench/plant "$runs"

# The station's own figures: start-up and recount, the day's upload, the panel's letter to the
# ticket.
cmake --build build-bench -j"$(nproc)" --target bench_console bench_upload bench_issue >/dev/null
build-bench/bench/console/bench_console 2>/dev/null
build-bench/bench/upload/bench_upload
build-bench/bench/issue/bench_issue
