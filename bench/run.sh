#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs each; every program prints its own ratios.
# Usage: bench/run.sh [filter]   e.g. bench/run.sh data
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"
# Said outright: the build folder may still hold GEARWICK_ALLOW_WARNINGS=ON from an older run.
"$root/scripts/build.sh" "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DGEARWICK_ALLOW_WARNINGS=OFF
filter="${1:-}"
for exe in "$root"/build/bench/bench/*/bench_*; do
  [ -x "$exe" ] || continue
  case "$(basename "$exe")" in *"$filter"*) ;; *) continue ;; esac
  echo "== $(basename "$exe")"
  "$exe" --benchmark_counters_tabular=true
done
