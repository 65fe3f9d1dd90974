#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs each; every program prints its own ratios.
# Usage: bench/run.sh [filter]   e.g. bench/run.sh data
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"
# Warnings not allowed is said outright, as the build folder may remember an older run's option.
"$root/scripts/build.sh" "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DGEARWICK_ALLOW_WARNINGS=OFF
filter="${1:-}"
for exe in "$root"/build/bench/bench/*/bench_*; do
  [ -x "$exe" ] || continue
  case "$(basename "$exe")" in *"$filter"*) ;; *) continue ;; esac
  echo "== $(basename "$exe")"
  "$exe" --benchmark_counters_tabular=true
done
