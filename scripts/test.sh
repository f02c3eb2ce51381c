#!/usr/bin/env bash
# The whole check, from a fresh clone: install what is missing, build with warnings as errors,
# run every test, then the table engine's tests under ASan/UBSan and a short fuzz run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELD_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 300)

# The engine again under the sanitizers: memory faults in the parser must not hide behind luck.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELD_WERROR=ON -DKELD_XBASE_ONLY=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all" \
  >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs" --timeout 300)

# A brief libFuzzer run over the header and record parser.
if [ -d tests/fuzz ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELD_XBASE_ONLY=ON -DKELD_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build-fuzz -j"$jobs" --target fuzz_dbf
  mkdir -p build-fuzz/corpus
  build-fuzz/tests/fuzz/fuzz_dbf -max_total_time=20 -rss_limit_mb=2048 build-fuzz/corpus \
    >build-fuzz/fuzz.log 2>&1 || { tail -40 build-fuzz/fuzz.log; exit 1; }
  echo "fuzz_dbf: $(grep -c . build-fuzz/fuzz.log) log lines, no crash"
fi
