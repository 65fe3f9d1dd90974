#!/usr/bin/env bash
# The server back end across a real network with a set delay, on this machine: a PostgreSQL
# server in one network namespace, the station (network_station) in another, joined through a
# third that holds the link: two bridges, a tap pair, vde_switch and wirefilter delaying both
# directions. At round trips of 0, 1, 10 and 50 ms it prints, for each action, the wall time
# and the round trips the station waited on (min, median and max of five), with the ping
# measured between the namespaces before the run and under its load beside every figure; then
# the Invoices list's full loads on SQLite files for comparison. A last run at 1 ms drops 1 %
# of the server's packets (nftables) to show what loss costs.
#
# Usage: bench/server/network.sh [--short | --rtt MS] [BUILD_DIR]  (as root; default build/bench)
#   --short   0 and 10 ms only, the actions over 10 000 orders, no loss run and no SQLite
#   --rtt MS  that round trip alone (0, 1, 10 or 50) with all its actions; no loss run or SQLite
#
# Only addresses inside the namespaces it makes are used (10.77.3.0/24, which nothing else
# sees). Every wait is bounded, every run has a time limit, and at the end (or on an
# interrupt) it ends the processes it started by their PIDs and deletes its namespaces.
set -euo pipefail

short=0 only=""
case "${1:-}" in
  --short) short=1; shift ;;
  --rtt)
    only="${2:-}"
    case "$only" in 0|1|10|50) shift 2 ;; *) echo "network.sh: --rtt takes 0, 1, 10 or 50" >&2; exit 2 ;; esac ;;
esac
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build/bench}"
station="$build/bench/server/network_station"

if [ "$(id -u)" -ne 0 ]; then
  echo "network.sh: skipped: it makes network namespaces and tap devices, which needs root"
  exit 0
fi
for tool in ip vde_switch wirefilter ping nft runuser setsid timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "network.sh: skipped: $tool is missing (scripts/deps.sh installs it)"
    exit 0
  fi
done
if [ ! -x "$station" ]; then
  echo "network.sh: $station is missing: build it first (scripts/build.sh $build)" >&2
  exit 1
fi
pgbin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
if [ -z "$pgbin" ] || [ ! -x "$pgbin/initdb" ]; then
  echo "network.sh: skipped: the PostgreSQL server programs are missing"
  exit 0
fi

tag="gwn$$"
srv="$tag-srv" sta="$tag-sta" link="$tag-link"
net=10.77.3
work="$(mktemp -d /tmp/gwnet.XXXXXX)"
chmod 755 "$work"
pids=()         # processes started here, ended by PID
groups=()       # process groups (setsid) started here
namespaces=()
pgdata="$work/pg/data"

cleanup() {
  set +e
  for g in "${groups[@]}"; do kill -TERM -- "-$g" 2>/dev/null; done
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  if [ -f "$work/switch.pid" ]; then kill -TERM "$(cat "$work/switch.pid")" 2>/dev/null; fi
  if [ -f "$pgdata/postmaster.pid" ]; then
    (cd / && ip netns exec "$srv" runuser -u postgres -- "$pgbin/pg_ctl" -D "$pgdata" -m fast \
      -t 30 -w stop >/dev/null 2>&1)
  fi
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

in_ns() { local ns="$1"; shift; ip netns exec "$ns" "$@"; }

# --- the namespaces and the link
for ns in "$srv" "$sta" "$link"; do
  ip netns add "$ns"
  namespaces+=("$ns")
  in_ns "$ns" ip link set lo up
done
ip link add s0 netns "$srv" type veth peer name srvside netns "$link"
ip link add c0 netns "$sta" type veth peer name staside netns "$link"
in_ns "$srv" ip addr add "$net.1/24" dev s0
in_ns "$sta" ip addr add "$net.2/24" dev c0
in_ns "$link" ip tuntap add tapsrv mode tap
in_ns "$link" ip tuntap add tapsta mode tap
in_ns "$link" ip link add brsrv type bridge
in_ns "$link" ip link add brsta type bridge
in_ns "$link" ip link set srvside master brsrv
in_ns "$link" ip link set tapsrv master brsrv
in_ns "$link" ip link set staside master brsta
in_ns "$link" ip link set tapsta master brsta
for dev in srvside staside tapsrv tapsta brsrv brsta; do in_ns "$link" ip link set "$dev" up; done
in_ns "$srv" ip link set s0 up
in_ns "$sta" ip link set c0 up
# The two hosts know each other's address without asking across the delayed link.
mac() { in_ns "$1" cat "/sys/class/net/$2/address"; }
in_ns "$srv" ip neigh replace "$net.2" lladdr "$(mac "$sta" c0)" dev s0 nud permanent
in_ns "$sta" ip neigh replace "$net.1" lladdr "$(mac "$srv" s0)" dev c0 nud permanent
in_ns "$link" vde_switch --daemon --hub --tap tapsrv --sock "$work/switch" \
  --pidfile "$work/switch.pid" </dev/null >"$work/switch.log" 2>&1

# wirefilter delays each direction by DELAY ms (a round trip by twice that), or one direction
# alone when DELAY is LRn (it counts whole milliseconds); started as the tool library says,
# never through dpipe. Its session's id is its process group, ended by it.
wire=""
start_wire() {
  local ms="$1"
  stop_wire
  in_ns "$link" setsid -f sh -c "echo \$\$ >'$work/wire.pgid'; sleep infinity | \
    wirefilter -v '$work/switch:tap://tapsta' -d $ms" </dev/null >"$work/wire.log" 2>&1
  for _ in $(seq 50); do [ -s "$work/wire.pgid" ] && break; sleep 0.1; done
  wire="$(cat "$work/wire.pgid")"
  groups+=("$wire")
  # Up when a ping crosses it, within ten seconds.
  in_ns "$sta" ping -c 1 -w 10 -q "$net.1" >/dev/null
}
stop_wire() {
  if [ -n "$wire" ]; then
    kill -TERM -- "-$wire" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 -- "-$wire" 2>/dev/null || break; sleep 0.1; done
    wire=""
    rm -f "$work/wire.pgid"
  fi
}

# --- the server, listening only on its namespace's address, with durable settings
mkdir -p "$work/pg"
chown postgres "$work/pg"
(cd "$work/pg" && runuser -u postgres -- "$pgbin/initdb" -D "$pgdata" -U gearwick -A trust \
  -E UTF8 --locale=C >"$work/initdb.log" 2>&1) || { cat "$work/initdb.log" >&2; exit 1; }
echo "host all gearwick $net.0/24 trust" >>"$pgdata/pg_hba.conf"
(cd "$work/pg" && in_ns "$srv" runuser -u postgres -- "$pgbin/pg_ctl" -D "$pgdata" -w -t 60 \
  -o "-c listen_addresses=$net.1 -k $work/pg -p 5432 -c shared_buffers=256MB" \
  -l "$work/pg/server.log" start >/dev/null) || { cat "$work/pg/server.log" >&2; exit 1; }
connection="host=$net.1 port=5432 user=gearwick dbname=postgres"

start_wire 0
echo "building the shop's files on the server (10 000 and 100 000 orders) ..."
in_ns "$srv" timeout 1200 "$station" build "$connection"

# --- the runs
ping_summary() {  # min/avg/max of a ping's output
  sed -n 's|.*= \([0-9.]*\)/\([0-9.]*\)/\([0-9.]*\)/.*|\1/\2/\3 ms|p' "$1"
}
run_at() {  # wirefilter's delay, label
  local oneway="$1" label="$2"
  start_wire "$oneway"
  in_ns "$sta" ping -c 20 -i 0.05 -w 20 -q "$net.1" >"$work/ping.idle" 2>&1 || true
  local idle rtt
  idle="$(ping_summary "$work/ping.idle")"
  rtt="$(echo "$idle" | cut -d/ -f2)"
  # The ping under the run's load: five a second, for as long as the run may last.
  # (ip netns exec becomes the ping, so $! is the ping's PID.)
  ip netns exec "$sta" ping -i 0.2 -w 3600 -q "$net.1" >"$work/ping.load" 2>&1 &
  local pinger=$!
  pids+=("$pinger")
  local args=(run "$connection" "$work/counts" "$rtt")
  [ "$short" -eq 1 ] && args+=(--short)
  echo
  echo "== round trip $label: ping before the run $idle"
  in_ns "$sta" timeout 3600 "$station" "${args[@]}" >"$work/run.out" || echo "(the run failed)"
  kill -INT "$pinger" 2>/dev/null || true
  wait "$pinger" 2>/dev/null || true
  local loaded
  loaded="$(ping_summary "$work/ping.load")"
  sed "1!s|\$| / under load ${loaded:-?}|" "$work/run.out"
}

# The round trips as wirefilter's delays: whole milliseconds each way, or 1 ms one way.
declare -A delay=([0]=0 [1]=LR1 [10]=5 [50]=25)
if [ -n "$only" ]; then
  run_at "${delay[$only]}" "$only ms"
elif [ "$short" -eq 1 ]; then
  run_at 0 "0 ms"
  run_at 5 "10 ms"
else
  for rtt in 0 1 10 50; do run_at "${delay[$rtt]}" "$rtt ms"; done
  # 1 % of the server's packets lost on their way to the station.
  in_ns "$sta" nft -f - <<EOF
table inet gwloss {
  chain in { type filter hook input priority 0; ip saddr $net.1 numgen random mod 100 < 1 drop; }
}
EOF
  run_at LR1 "1 ms, 1 % loss"
  in_ns "$sta" nft delete table inet gwloss
  echo
  echo "== the same full loads on SQLite files"
  timeout 1800 "$station" sqlite
fi
