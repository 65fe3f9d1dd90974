#!/usr/bin/env bash
# Installs the Debian packages Gearwick needs to build and test, when any is missing.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libsqlite3-dev libncurses-dev libgtest-dev
          libbenchmark-dev tmux clang libclang-rt-14-dev sqlite3 python3
          libpq-dev postgresql postgresql-client
          libcups2-dev cups-daemon cups-client cups-filters printer-driver-cups-pdf
          ghostscript poppler-utils dpkg-dev man-db file
          sshfs openssh-server fuse3)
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
