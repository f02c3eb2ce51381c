#!/usr/bin/env bash
# Runs the station program on a demo plant folder: installs what is missing, builds, makes the
# demo plant (demo-plant/, Korean masters, an embedded server) when it is absent, starts the batch
# panel simulator in auto mode on a pseudo-terminal, and opens the console in a window. A load
# confirmed in the console is produced by the simulator, ticketed, and its ticket written as a PDF
# into demo-plant/tickets.
#
# KELD_DEMO_UNITS=2 makes the demo plant a two-unit one (its own folder, demo-plant2/): unit 2's
# queue grid shows and its port COM2 is mapped to a second simulator, which stays idle because
# the station never opens unit 2's port; unit 2's loads are produced off line, or on line through
# the key simulator (Esc, No, then 4 = B, 5 = E, 6 = N).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tarvo panelsim

units="${KELD_DEMO_UNITS:-1}"
case "$units" in
  1) plant="${KELD_DEMO_PLANT:-$root/demo-plant}" ;;
  2) plant="${KELD_DEMO_PLANT:-$root/demo-plant2}" ;;
  *) echo "KELD_DEMO_UNITS is 1 or 2, not '$units'" >&2; exit 2 ;;
esac
if [ ! -f "$plant/config.kel" ]; then
  build/src/tarvo --init-plant "$plant" --demo
  mkdir -p "$plant/tickets"
  # The demo's panel is the simulator's pseudo-terminal, its printer a folder of PDFs: the
  # example lines of the new keld.ini's [serial] group become the demo's own.
  sed -i -e "s|^;COM1=.*|COM1=$plant/panel1\nCOM2=$plant/panel2|" \
    -e "s|^pdf_folder=[^;]*|pdf_folder=$plant/tickets   |" "$plant/keld.ini"
  if [ "$units" = 2 ]; then
    # config.kel: position 2 is unit 2's port in use, position 5 the number of units.
    printf '1' | dd of="$plant/config.kel" bs=1 seek=1 conv=notrunc status=none
    printf '2' | dd of="$plant/config.kel" bs=1 seek=4 conv=notrunc status=none
  fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display (DISPLAY is not set): the console needs a desktop session." >&2
  echo "Start this script from a desktop terminal, or give it a virtual one:" >&2
  echo "    Xvfb :5 -screen 0 1280x800x24 & DISPLAY=:5 openbox & DISPLAY=:5 ./scripts/run-demo.sh" >&2
  echo "(a window manager such as openbox is needed, or the pickers and dialogs get no keys)" >&2
  exit 1
fi

build/tools/panelsim/panelsim --auto --link "$plant/panel1" >"$plant/panelsim.log" 2>&1 &
panels=$!
if [ "$units" = 2 ]; then
  build/tools/panelsim/panelsim --auto --link "$plant/panel2" >"$plant/panelsim2.log" 2>&1 &
  panels="$panels $!"
fi
trap 'kill $panels 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$plant/panel1" ] && break; sleep 0.1; done

# test.txt skips the update check, which a demo plant has no server for.
touch "$plant/test.txt"
build/src/tarvo --plant "$plant"
