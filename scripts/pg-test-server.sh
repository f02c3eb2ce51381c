#!/usr/bin/env bash
# A private PostgreSQL for the server-exchange tests and the upload benchmark.
#
#   pg-test-server.sh start DIR [DB...]   initdb in DIR (first time), start on 127.0.0.1 on a free
#                                         port, create the named databases; prints the port
#   pg-test-server.sh stop DIR            stop it (the data stay, so start brings it back)
#   pg-test-server.sh destroy DIR         stop it and remove DIR
#
# Local trust authentication for the superuser "postgres"; the role "keld_pw" must give its
# password (scram), so the tests can check a real login with an awkward password. Setting
# KELD_PG_FAST=1 turns fsync off (tests only; the benchmark keeps the server's defaults).
set -euo pipefail

cmd=${1:-}
dir=${2:-}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop|destroy DIR [DB...]" >&2
  exit 2
fi
shift 2

bin=""
for d in /usr/lib/postgresql/*/bin; do
  if [ -x "$d/pg_ctl" ]; then bin=$d; fi
done
if [ -z "$bin" ]; then
  echo "no PostgreSQL binaries under /usr/lib/postgresql" >&2
  exit 3
fi

# The server refuses to run as root: run its tools as the postgres user then.
as_pg=()
if [ "$(id -u)" -eq 0 ]; then as_pg=(runuser -u postgres --); fi

data=$dir/data
log=$dir/server.log

free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return 0
    fi
  done
  echo "no free port found" >&2
  return 1
}

case "$cmd" in
  start)
    mkdir -p "$dir"
    chmod 755 "$dir"
    if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir"; fi
    fresh=0
    if [ ! -f "$data/PG_VERSION" ]; then
      fresh=1
      "${as_pg[@]}" "$bin/initdb" -D "$data" -U postgres -E UTF8 --locale=C.UTF-8 \
        --auth-local=trust --auth-host=trust >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
      {
        echo "host all keld_pw 127.0.0.1/32 scram-sha-256"
        echo "host all all 127.0.0.1/32 trust"
        echo "local all all trust"
      } >"$data/pg_hba.conf"
      free_port >"$dir/port"
    fi
    port=$(cat "$dir/port")
    opts="-p $port -k $dir -c listen_addresses=127.0.0.1"
    if [ "${KELD_PG_FAST:-0}" = 1 ]; then
      opts="$opts -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    fi
    if ! "${as_pg[@]}" "$bin/pg_ctl" -D "$data" -l "$log" -w -t 30 -o "$opts" start >/dev/null; then
      tail -20 "$log" >&2
      exit 1
    fi
    if [ "$fresh" = 1 ]; then
      "${as_pg[@]}" "$bin/psql" -q -h "$dir" -p "$port" -U postgres -d postgres \
        -c "CREATE ROLE keld_pw LOGIN SUPERUSER PASSWORD 'p;w}d{=x'" >/dev/null
    fi
    for db in "$@"; do
      if ! "${as_pg[@]}" "$bin/psql" -tA -h "$dir" -p "$port" -U postgres -d postgres \
        -c "SELECT 1 FROM pg_database WHERE datname = '$db'" | grep -q 1; then
        "${as_pg[@]}" "$bin/createdb" -h "$dir" -p "$port" -U postgres "$db"
      fi
    done
    echo "$port"
    ;;
  stop)
    if [ -f "$data/postmaster.pid" ]; then
      "${as_pg[@]}" "$bin/pg_ctl" -D "$data" -m fast -w stop >/dev/null
    fi
    ;;
  destroy)
    if [ -f "$data/postmaster.pid" ]; then
      "${as_pg[@]}" "$bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start|stop|destroy DIR [DB...]" >&2
    exit 2
    ;;
esac
