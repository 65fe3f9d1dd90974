#!/usr/bin/env bash
# The Debian package as README's Installing section builds it (a Release build of the program
# alone, warnings as errors, a maintainer given at configure time): lintian and mandoc find
# nothing to say, it holds what it should, the program in it runs and answers its options, and
# cmake --install puts the same files under a prefix.
# Usage: package_test.sh SOURCE_DIR RELEASE_BUILD_DIR (kept between runs: it builds
# incrementally)
set -euo pipefail
source="$1"
release="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Whether the log FILE says TEXT, however CMake wrapped its lines.
says() { tr -s ' \n' '  ' <"$1" | grep -qF "$2"; }
maintainer="Gearwick Packaging Test <packaging-test@example.org>"
configure() {
  cmake -S "$source" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DGEARWICK_ALLOW_WARNINGS=OFF -DGEARWICK_HARDENING=ON "$@"
}

# A maintainer the package cannot carry is refused when the build is configured...
for bad in "Gearwick maintainers <gearwick@localhost>" "packaging-test@example.org" \
           "Gearwick <packaging-test>"; do
  if configure -DGEARWICK_MAINTAINER="$bad" >"$work/configure.log" 2>&1; then
    fail "configuring took the maintainer '$bad'"
  fi
  says "$work/configure.log" "GEARWICK_MAINTAINER is \"$bad\": give it as \"Name <address>\"" ||
    { cat "$work/configure.log"; fail "no message for the maintainer '$bad'"; }
done
# ...and none at all when the package is built.
configure -DGEARWICK_MAINTAINER= >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure"; }
if (cd "$release" && cpack -G DEB -B "$work/none" >"$work/cpack.log" 2>&1); then
  fail "cpack built a package without a maintainer"
fi
says "$work/cpack.log" "The package needs a maintainer: configure the build with -DGEARWICK_MAINTAINER=" ||
  { cat "$work/cpack.log"; fail "no message for the missing maintainer"; }

configure -DGEARWICK_MAINTAINER="$maintainer" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configure"; }
cmake --build "$release" --parallel "$(nproc)" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the Release build"; }
(cd "$release" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb="$work/out/gearwick_2.02_amd64.deb"
[ -f "$deb" ] || fail "no $deb: $(ls "$work/out")"

# lintian's every level, informational and pedantic included: any tag fails.
status=0
tags="$(lintian -I -E --pedantic "$deb" 2>"$work/lintian.err")" || status=$?
[ -z "$tags" ] || fail "lintian: $tags"
[ "$status" -eq 0 ] || fail "lintian could not run (status $status): $(cat "$work/lintian.err")"

field() { dpkg-deb -f "$deb" "$1"; }
depends="$(field Depends)"
for lib in libc6 libstdc++6 libsqlite3-0 libncursesw6 libpq5 libcups2; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# Essential packages (tar for backups) go undeclared unless a version is needed.
IFS=, read -ra dependencies <<<"$depends"
for dependency in "${dependencies[@]}"; do
  case "$dependency" in *"("*) continue ;; esac
  essential="$(dpkg-query -W -f='${Essential}' $dependency 2>/dev/null || true)"
  [ "$essential" != yes ] || fail "Depends names the essential package$dependency without a version"
done
[ "$(field Suggests)" = "cups-client, sqlite3, postgresql-client" ] || fail "Suggests: $(field Suggests)"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer: $(field Maintainer)"
description="$(field Description)"
# A CMake list joins its items with a bare semicolon.
if grep -qE "(^ *;|;[^ ])" <<<"$description"; then fail "a stray semicolon in the description: $description"; fi
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "no extended description: $description"

dpkg -x "$deb" "$work/root"
program="$work/root/usr/bin/gearwick"
page="$work/root/usr/share/man/man1/gearwick.1.gz"
doc="$work/root/usr/share/doc/gearwick"
[ -x "$program" ] || fail "no program in the package"
[ -f "$page" ] || fail "no manual page in the package"
file "$program" | grep -q "ELF 64-bit.*, stripped" || fail "the program is no stripped executable: $(file "$program")"
"$program" --version >"$work/version"
grep -qx "gearwick 2.02" "$work/version" || fail "--version: $(cat "$work/version")"
grep -q "the Gearwick authors" "$work/version" && grep -q "MIT" "$work/version" ||
  fail "--version names no licence: $(cat "$work/version")"

# The copyright file in the machine-readable format, its licence the text of LICENSE.
copyright="$doc/copyright"
[ -f "$copyright" ] || fail "no copyright file"
head -1 "$copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "the copyright file is not in the machine-readable format"
grep -qx "Copyright: .* the Gearwick authors" "$copyright" || fail "the copyright file names no holder"
sed -n '/^Permission/,$p' "$source/LICENSE" >"$work/license"
# The stand-alone licence paragraph: the text after the last "License: Expat".
awk '/^License: Expat$/ { text = ""; next } { text = text $0 "\n" } END { printf "%s", text }' \
    "$copyright" | sed -e 's/^ //' -e 's/^\.$//' >"$work/copyright-license"
grep -q "Permission" "$work/copyright-license" || fail "no licence text in the copyright file"
diff -u "$work/license" "$work/copyright-license" >&2 || fail "the copyright file's licence differs from LICENSE"
grep -q "^Copyright (c) 2026 the Gearwick authors$" "$source/LICENSE" || fail "LICENSE names no holder"

# The changelog in Debian's format, for this version, signed by the maintainer.
zcat "$doc/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$(field Version)" ] || fail "the changelog's version"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Maintainer)" = "$maintainer" ] || fail "the changelog's signature"

lint="$(mandoc -T lint -W warning "$page" 2>&1)" || true
[ -z "$lint" ] || fail "mandoc -T lint: $lint"
warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
[ -z "$warnings" ] || fail "man warns: $warnings"
rendered="$(MANWIDTH=80 man -l "$page" 2>/dev/null)"
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
  grep -q "^$heading" <<<"$rendered" || fail "the page has no $heading"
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

# cmake --install --strip puts the same files under the prefix.
DESTDIR="$work/installed" cmake --install "$release" --prefix /usr --strip >/dev/null
(cd "$work/root" && find . -type f | sort) >"$work/packaged"
(cd "$work/installed" && find . -type f | sort) >"$work/installed-files"
diff -u "$work/packaged" "$work/installed-files" >&2 || fail "cmake --install puts other files than the package"
cmp -s "$program" "$work/installed/usr/bin/gearwick" || fail "cmake --install --strip gives another program"
echo "package ok: $(basename "$deb"), Depends: $depends"
