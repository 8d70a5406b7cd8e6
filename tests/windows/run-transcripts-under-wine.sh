#!/bin/sh
# Runs every end-to-end case of tests/transcripts/ against the Windows .exe
# under Wine, with the stand-in DLL serving the firewall: one fresh prefix for
# the whole suite (standin-prefix.sh), the rules key cleared and seeded for
# each case by rule-registry.exe. Prints the failing cases with their diffs,
# the skipped ones with their reasons, and "N passed, M failed"; exits non-zero
# when a case failed.
#
#   tests/windows/run-transcripts-under-wine.sh [EXE] [DLL]
#
# Run from the top of the tree after both builds: EXE defaults to
# build/windows/vek-firewall.exe, DLL to the one standin-prefix.sh picks; the
# registry tool is build/windows/tests/windows/rule-registry.exe and the runner
# build/default/tests/windows/vek-wine-transcripts. VEK_WINE_KEEP=1 keeps the
# temporary folder (prefix, locales) for a look afterwards.
set -u

here=$(cd "$(dirname "$0")" && pwd)
exe=${1:-build/windows/vek-firewall.exe}
dll=${2:-}
registry=build/windows/tests/windows/rule-registry.exe
runner=build/default/tests/windows/vek-wine-transcripts

fail() {
    echo "FAIL: $*"
    exit 1
}

need() {
    command -v "$1" >/dev/null 2>&1 || fail "$1 is missing: $2 installs it"
}
need wine "scripts/install-deps.sh windows"
need wineserver "scripts/install-deps.sh windows"
need localedef "Debian's libc-bin"
for file in "$exe" "$registry"; do
    [ -f "$file" ] || fail "no $file: build it with cmake --preset windows && cmake --build --preset windows"
done
[ -x "$runner" ] || fail "no $runner: build it with cmake --preset default && cmake --build --preset default"
[ -f /usr/share/i18n/locales/zh_CN ] && [ -f /usr/share/i18n/locales/en_US ] ||
    fail "the locale sources are missing: scripts/install-deps.sh windows installs them (locales)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vek-wine-suite.XXXXXX") || fail "cannot make a temporary folder"
export WINEPREFIX="$scratch/prefix"
cleanup() {
    # Only the server of this suite's own prefix is stopped.
    [ -d "$WINEPREFIX" ] && timeout 30 wineserver -k >/dev/null 2>&1
    if [ "${VEK_WINE_KEEP:-0}" = 1 ]; then echo "kept $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT
trap 'exit 2' HUP INT TERM

# The cases pick their ANSI code page by locale, and Wine passes non-ASCII
# environment values on only under a real UTF-8 locale; this image ships
# neither, so they are compiled here.
export LOCPATH="$scratch/locales"
mkdir -p "$LOCPATH" || fail "cannot make $LOCPATH"
for name in zh_CN en_US; do
    localedef -i "$name" -f UTF-8 "$LOCPATH/$name.UTF-8" >"$scratch/localedef.log" 2>&1 ||
        fail "localedef could not make $name.UTF-8: $(cat "$scratch/localedef.log")"
done

if [ -n "$dll" ]; then
    "$here/standin-prefix.sh" "$WINEPREFIX" "$dll" || fail "standin-prefix.sh could not make the prefix"
else
    "$here/standin-prefix.sh" "$WINEPREFIX" || fail "standin-prefix.sh could not make the prefix"
fi

export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
# One server for the whole suite. While a server of the prefix is still there
# (the one that made it, ending), -p exits with status 2 and nothing started,
# so it is tried again until that one is gone. The first program of a session
# starts Wine's services, which keep the standard handles they inherit: they
# get /dev/null here, not the runner's pipes, which would then never close.
tries=0
until wineserver -p; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || fail "wineserver -p did not start"
    sleep 0.2
done
LC_ALL=zh_CN.UTF-8 timeout "${VEK_WINE_TIMEOUT:-120}" wine "$registry" dump </dev/null >/dev/null 2>&1 ||
    fail "rule-registry.exe does not run under Wine"

"$runner" "$exe" "$registry"
