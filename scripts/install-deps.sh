#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need. Idempotent: packages
# already present are not fetched again, so the README's commands and CI can call it every time.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libqt6sql6-odbc
  qt6-translations-l10n
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql tdsodbc postgresql
  libxlsxwriter-dev libxcb1-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  libshp-dev sqlite3
  python3 python3-dbfread python3-dbf python3-openpyxl
  fonts-nanum poppler-utils xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
