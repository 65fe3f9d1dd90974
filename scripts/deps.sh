#!/usr/bin/env bash
# Installs the Debian packages Gearwick needs, when any is missing.
# Usage: deps.sh [--build]   --build: only what building the program and its package needs
# (what a shop's machine gets); without it, also what the tests and benchmarks need.
set -euo pipefail
build=(g++ cmake ninja-build pkg-config libsqlite3-dev libncurses-dev libpq-dev libcups2-dev
       dpkg-dev file)
tests=(libgtest-dev libbenchmark-dev tmux clang libclang-rt-14-dev sqlite3 python3
       postgresql postgresql-client
       cups-daemon cups-client cups-filters printer-driver-cups-pdf
       ghostscript poppler-utils man-db lintian mandoc)
case "${1:-}" in
  --build) packages=("${build[@]}") ;;
  "") packages=("${build[@]}" "${tests[@]}") ;;
  *) echo "usage: scripts/deps.sh [--build]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
