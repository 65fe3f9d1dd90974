#!/usr/bin/env bash
# environment_check.py on its fixture: a name the page lacks, a prefix it names only outside
# ENVIRONMENT, a name only in a description and a read it cannot name are each reported, and
# nothing else is.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fixture="$here/environment"
status=0
out="$(cd "$fixture" && python3 "$here/environment_check.py" src page.1)" || status=$?
expected="src/reads.cpp:15: reads SHOP_MISSING, which the ENVIRONMENT section of page.1 does not name
src/reads.cpp:19: reads a variable beginning SHOP_PORT_, which the ENVIRONMENT section of page.1 does not name
src/reads.cpp:20: reads SHOP_SECOND, which the ENVIRONMENT section of page.1 does not name
src/reads.cpp:21: reads a variable through 'given', whose name this check cannot find; read it by a string literal or a variable assigned from one"
[ "$status" -eq 1 ] || { echo "FAIL: exit status $status"; exit 1; }
[ "$(sort <<<"$out")" = "$(sort <<<"$expected")" ] || {
  echo "FAIL: the checker reported"; echo "$out"; echo "instead of"; echo "$expected"; exit 1
}
echo "ok"
