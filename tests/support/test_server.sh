#!/usr/bin/env bash
# A PostgreSQL server for the tests: test_server.sh start DIR | stop DIR.
# start makes a cluster in a temporary folder of its own, listening only on a Unix socket in
# it, and writes its libpq connection string to DIR/connection; stop ends it and removes it.
# initdb and pg_ctl refuse to run as root, so as root they run as the postgres user.
set -euo pipefail
what="${1:-}"; dir="${2:-}"
[ -n "$what" ] && [ -n "$dir" ] || { echo "usage: test_server.sh start|stop DIR" >&2; exit 2; }
dir="$(realpath -m "$dir")"

bindir=""
if command -v pg_config >/dev/null && [ -x "$(pg_config --bindir)/initdb" ]; then
  bindir="$(pg_config --bindir)"
else
  bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
fi
as_owner=()
if [ "$(id -u)" -eq 0 ]; then as_owner=(runuser -u postgres --); fi

stop() {
  [ -f "$dir/root" ] || return 0
  local root; root="$(cat "$dir/root")"
  if [ -n "$bindir" ] && [ -f "$root/data/postmaster.pid" ]; then
    (cd / && "${as_owner[@]}" "$bindir/pg_ctl" -D "$root/data" -m immediate -w stop >/dev/null 2>&1) || true
  fi
  rm -rf "$root" "$dir/root" "$dir/connection"
}

case "$what" in
  start)
    if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ] || [ ! -x "$bindir/pg_ctl" ]; then
      echo "test_server.sh: the PostgreSQL server programs (initdb, pg_ctl) are missing;" \
           "install the postgresql package (scripts/deps.sh does)" >&2
      exit 1
    fi
    mkdir -p "$dir"
    stop
    # A short path: a Unix socket's name must fit in about 100 bytes.
    root="$(mktemp -d /tmp/gwpg.XXXXXX)"
    chmod 755 "$root"
    [ ${#as_owner[@]} -eq 0 ] || chown postgres "$root"
    echo "$root" >"$dir/root"
    # The postgres user may not reach the caller's folder (a clone under /root).
    cd "$root"
    "${as_owner[@]}" "$bindir/initdb" -D "$root/data" -U gearwick -A trust -E UTF8 \
        --locale=C --no-sync >"$root/initdb.log" 2>&1 ||
      { cat "$root/initdb.log" >&2; stop; exit 1; }
    # Durability is not what the tests are about; GEARWICK_TEST_SERVER_OPTIONS (the benchmark)
    # replaces these settings.
    opts="-k $root -c listen_addresses= -p 5432 -c max_connections=200 ${GEARWICK_TEST_SERVER_OPTIONS--c fsync=off -c synchronous_commit=off -c full_page_writes=off}"
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$root/data" -o "$opts" -l "$root/server.log" -w \
        start >/dev/null || { cat "$root/server.log" >&2; stop; exit 1; }
    echo "host=$root port=5432 user=gearwick dbname=postgres" >"$dir/connection"
    ;;
  stop) stop ;;
  *) echo "usage: test_server.sh start|stop DIR" >&2; exit 2 ;;
esac
