#!/usr/bin/env bash
# How soon the server frees the holds of a station whose machine loses power: a PostgreSQL
# server runs in one network namespace, a station in another, joined by a veth pair; the
# station holds a record over TCP, its end of the link is cut (so it neither answers nor says
# goodbye), and a third station beside the server times how long until it can take the same
# hold. Three rounds; prints each and min, median and max. The server's TCP keepalives
# (pg_util.cpp) are what end the dead session.
# Needs root (network namespaces, veth links), iproute2 and the PostgreSQL server programs.
# Takes about half a minute a round, a minute and a half in all.
# Usage: bench/server/power_loss.sh [BUILD_DIR]   (default build/bench, made by bench/run.sh)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath -m "${1:-$root/build/bench}")"
station="$build/bench/server/power_loss_station"
[ "$(id -u)" -eq 0 ] || { echo "power_loss.sh: run as root (network namespaces)" >&2; exit 1; }
command -v ip >/dev/null || { echo "power_loss.sh: needs iproute2 (ip)" >&2; exit 1; }
[ -x "$station" ] || { echo "power_loss.sh: no $station; build first (bench/run.sh)" >&2; exit 1; }

tag="gwpl$$"
srv="$tag-srv" sta="$tag-sta"
srv_ip=10.213.7.1 sta_ip=10.213.7.2
work="$(mktemp -d /tmp/gwpl.XXXXXX)"
holder=""
cleanup() {
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
  ip netns exec "$srv" "$root/tests/support/test_server.sh" stop "$work/server" 2>/dev/null || true
  ip netns del "$sta" 2>/dev/null || true
  ip netns del "$srv" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ip netns add "$srv"
ip netns add "$sta"
ip link add "$tag-s" type veth peer name "$tag-t"
ip link set "$tag-s" netns "$srv"
ip link set "$tag-t" netns "$sta"
ip -n "$srv" addr add "$srv_ip/24" dev "$tag-s"
ip -n "$sta" addr add "$sta_ip/24" dev "$tag-t"
for ns in "$srv" "$sta"; do ip -n "$ns" link set lo up; done
ip -n "$srv" link set "$tag-s" up

# The test server, listening on the server's side of the link as well as on its socket.
GEARWICK_TEST_SERVER_OPTIONS="-c fsync=off -c listen_addresses=$srv_ip" \
  ip netns exec "$srv" "$root/tests/support/test_server.sh" start "$work/server"
pgroot="$(cat "$work/server/root")"
echo "host all gearwick $sta_ip/32 trust" >>"$pgroot/data/pg_hba.conf"
echo "host all gearwick $srv_ip/32 trust" >>"$pgroot/data/pg_hba.conf"
ip netns exec "$srv" psql -qAt "$(cat "$work/server/connection")" -c 'SELECT pg_reload_conf()' >/dev/null
tcp="host=$srv_ip port=5432 user=gearwick dbname=postgres"

times=()
for round in 1 2 3; do
  ip -n "$sta" link set "$tag-t" up
  # Wait for the link to carry packets again.
  for _ in $(seq 50); do
    ip netns exec "$sta" timeout 1 bash -c "</dev/tcp/$srv_ip/5432" 2>/dev/null && break
    sleep 0.1
  done
  ip netns exec "$sta" "$station" "$tcp" power_loss hold >"$work/holder.out" &
  holder=$!
  for _ in $(seq 100); do grep -q held "$work/holder.out" && break; sleep 0.1; done
  grep -q held "$work/holder.out" || { echo "power_loss.sh: the station took no hold" >&2; exit 1; }
  # The power goes: the station's link is cut and the station is gone without a word.
  ip -n "$sta" link set "$tag-t" down
  kill -STOP "$holder"
  took="$(ip netns exec "$srv" "$station" "$tcp" power_loss take)"
  kill -KILL "$holder"; wait "$holder" 2>/dev/null || true; holder=""
  echo "round $round: hold freed after $took s"
  times+=("$took")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{v[NR]=$1} END {printf "min %.1f s  median %.1f s  max %.1f s\n", v[1], v[2], v[3]}'
