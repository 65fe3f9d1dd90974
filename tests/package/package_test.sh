#!/usr/bin/env bash
# The Debian package and the installed tree of a build: what they hold, that the program in
# them runs and answers its options, and that its manual page renders without a warning.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb="$work/out/gearwick_2.02_amd64.deb"
[ -f "$deb" ] || fail "no $deb: $(ls "$work/out")"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libstdc++6 libsqlite3-0 libncursesw6 libpq5 libcups2 tar; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

dpkg -x "$deb" "$work/root"
program="$work/root/usr/bin/gearwick"
page="$work/root/usr/share/man/man1/gearwick.1.gz"
[ -x "$program" ] || fail "no program in the package"
[ -f "$page" ] || fail "no manual page in the package"
file "$program" | grep -q "ELF 64-bit" || fail "the program is no executable: $(file "$program")"
"$program" --version | grep -qx "gearwick 2.02" || fail "--version"

warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
[ -z "$warnings" ] || fail "man warns: $warnings"
rendered="$(MANWIDTH=80 man -l "$page" 2>/dev/null)"
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
  grep -q "^$heading" <<<"$rendered" || fail "the page has no $heading"
done
for variable in GEARWICK_DRIVE_C KORTMP GEARWICK_DATABASE GEARWICK_SCHEMA TERM NO_COLOR ESCDELAY USER; do
  grep -q "$variable" <<<"$rendered" || fail "ENVIRONMENT does not name $variable"
done

# Every subcommand is listed and has its own help; an unknown one gets a usage line and 2.
help="$("$program" --help)"
for command in check backup export; do
  grep -q "^  $command " <<<"$help" || fail "--help does not list $command"
  "$program" "$command" --help | head -1 | grep -q "^Usage: gearwick $command" ||
    fail "$command --help"
done
status=0
"$program" frobnicate 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "an unknown command exits $status"
grep -q "Try 'gearwick --help'" "$work/err" || fail "no usage line for an unknown command"
status=0
"$program" backup 2>"$work/err" || status=$?
[ "$status" -eq 2 ] && grep -q "^Usage: gearwick backup DEST" "$work/err" || fail "backup without DEST"

# cmake --install puts the same two files under the prefix.
DESTDIR="$work/installed" cmake --install "$build" --prefix /usr >/dev/null
[ -x "$work/installed/usr/bin/gearwick" ] || fail "cmake --install: no program"
[ -f "$work/installed/usr/share/man/man1/gearwick.1.gz" ] || fail "cmake --install: no manual page"
echo "package ok: $(basename "$deb"), Depends: $depends"
