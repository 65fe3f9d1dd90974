#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs each; every program prints its own ratios.
# Usage: bench/run.sh [filter]   e.g. bench/run.sh data
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"
# gcc 12 at -O3 warns falsely of overlapping copies inside std::string (-Wrestrict).
"$root/scripts/build.sh" "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DGEARWICK_ALLOW_WARNINGS=ON
filter="${1:-}"
for exe in "$root"/build/bench/bench/*/bench_*; do
  [ -x "$exe" ] || continue
  case "$(basename "$exe")" in *"$filter"*) ;; *) continue ;; esac
  echo "== $(basename "$exe")"
  "$exe" --benchmark_counters_tabular=true
done
