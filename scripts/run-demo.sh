#!/usr/bin/env bash
# Runs the station program on a demo plant folder: installs what is missing, builds, makes the
# demo plant (demo-plant/, with Korean masters and an embedded server) when it is absent, and
# starts tarvo in a window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tarvo

plant="${KELD_DEMO_PLANT:-$root/demo-plant}"
if [ ! -f "$plant/config.kel" ]; then
  build/src/tarvo --init-plant "$plant" --demo
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display (DISPLAY is not set): the console needs a desktop session." >&2
  echo "Start this script from a desktop terminal, or give it a virtual one:" >&2
  echo "    xvfb-run -s '-screen 0 1280x800x24' ./scripts/run-demo.sh" >&2
  exit 1
fi
# test.txt skips the update check, which a demo plant has no server for.
touch "$plant/test.txt"
exec build/src/tarvo --plant "$plant"
