#!/usr/bin/env bash
# The whole check, from a fresh clone: install what is missing, build with warnings as errors,
# run every test, then the table engine's tests under ASan/UBSan and a short fuzz run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

bash scripts/install-deps.sh

# The layers: no widget in logic, no include of a higher floor, no circle between areas.
bash scripts/check-layers.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELD_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 300)

# The engine again under the sanitizers: memory faults in the parser must not hide behind luck.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELD_WERROR=ON -DKELD_XBASE_ONLY=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all" \
  >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs" --timeout 300)

# Brief libFuzzer runs: the table reader, then the other parsers of what lies on the share or
# comes from a device (the panel's line, config.kel, keld.ini, the layout files). Seeds: a few
# tables and panel texts written here, and the files of a plant that the program itself makes.
if [ -d tests/fuzz ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELD_XBASE_ONLY=OFF -DKELD_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  fuzzers="fuzz_dbf fuzz_panel fuzz_config fuzz_keld_ini fuzz_layout"
  # shellcheck disable=SC2086
  cmake --build build-fuzz -j"$jobs" --target $fuzzers
  seeds=build-fuzz/seed-plant
  rm -rf "$seeds"
  build/src/tarvo --init-plant "$seeds" --demo >/dev/null
  mkdir -p build-fuzz/corpus build-fuzz/corpus_panel build-fuzz/corpus_config \
    build-fuzz/corpus_keld_ini build-fuzz/corpus_layout
  cp "$seeds/config.kel" build-fuzz/corpus_config/
  cp "$seeds/keld.ini" build-fuzz/corpus_keld_ini/
  cp "$seeds"/print/*.lay build-fuzz/corpus_layout/
  printf 'B.NO 1 B' >build-fuzz/corpus_panel/status
  printf 'Bn' >build-fuzz/corpus_panel/lower
  printf '\x0212346000012000000000000000000000000000000000\x03' >build-fuzz/corpus_panel/order
  printf '\x0282\x03B.NO' >build-fuzz/corpus_panel/link
  printf '9600 ,N,8,1' >build-fuzz/corpus_panel/port
  for f in $fuzzers; do
    corpus=build-fuzz/corpus_${f#fuzz_}
    [ "$f" = fuzz_dbf ] && corpus=build-fuzz/corpus
    seconds=15
    [ "$f" = fuzz_dbf ] && seconds=20
    "build-fuzz/tests/fuzz/$f" -max_total_time=$seconds -rss_limit_mb=2048 "$corpus" \
      >"build-fuzz/$f.log" 2>&1 || { tail -40 "build-fuzz/$f.log"; exit 1; }
    echo "$f: $(grep -c . "build-fuzz/$f.log") log lines, no crash"
  done
fi
