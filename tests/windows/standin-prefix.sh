#!/bin/sh
# Makes a fresh Wine prefix in DIR with the stand-in firewall DLL registered
# in place of Wine's own firewall objects, for the .exe to run against:
#
#   tests/windows/standin-prefix.sh DIR [DLL]
#   WINEPREFIX=DIR wine build/windows/vek-firewall.exe
#
# Run from the top of the tree. DLL is by default the one the windows preset
# builds (build/windows/vek-firewall-standin.dll). DIR must be new or empty.
# Silent with exit 0 on success; a message on standard error and exit 1
# otherwise. Any number of runs may share the prefix; its rules are under
# HKLM\Software\Vek\FirewallStandIn\Rules.
#
# Register in a fresh prefix only: `wineboot -u`, also the update Wine makes
# by itself after an upgrade, puts Wine's own hnetcfg.dll back.
#
# Environment: WINE, WINEBOOT, WINESERVER (default wine, wineboot,
# wineserver), VEK_WINE_TIMEOUT in seconds for each Wine step (default 120).
set -u

usage="usage: tests/windows/standin-prefix.sh DIR [DLL]"
dir=${1:?$usage}
dll=${2:-build/windows/vek-firewall-standin.dll}
wine=${WINE:-wine}
wineboot=${WINEBOOT:-wineboot}
wineserver=${WINESERVER:-wineserver}
limit=${VEK_WINE_TIMEOUT:-120}

die() {
    echo "standin-prefix.sh: $*" >&2
    exit 1
}

. "$(dirname "$0")/need.sh"
for command in "$wine" "$wineboot" "$wineserver"; do need "$command" windows; done

[ -f "$dll" ] || die "no DLL at $dll (build it: cmake --preset windows && cmake --build --preset windows)"
case $dll in /*) ;; *) dll=$(pwd)/$dll ;; esac
if [ -e "$dir" ]; then
    [ -d "$dir" ] && [ -z "$(ls -A "$dir")" ] || die "$dir exists and is not an empty folder; give a new one"
fi
mkdir -p "$dir" || die "cannot make $dir"
dir=$(cd "$dir" && pwd)

export WINEPREFIX="$dir"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs while the prefix is made, and no display.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# A Chinese locale gives the prefix code page 936 as its ANSI code page.
export LC_ALL=zh_CN.UTF-8

log=$(mktemp "${TMPDIR:-/tmp}/standin-prefix.XXXXXX") || die "cannot make a temporary file"
trap 'rm -f "$log"' EXIT
# Runs one step, up to TRIES times: a Wine program has been seen, rarely, to
# fail to start at all (ShellExecuteEx failing with an internal error), so a
# step that can be repeated as it is (reg add /f, waiting for the server) is
# given more than one try. The log of every try is shown when all failed.
step() {  # tries, what, command...
    tries=$1
    what=$2
    shift 2
    try=1
    until timeout "$limit" "$@" >>"$log" 2>&1; do
        if [ "$try" -ge "$tries" ]; then
            cat "$log" >&2
            die "$what failed (in $dir)"
        fi
        try=$((try + 1))
        echo "standin-prefix.sh: $what failed; try $try of $tries" >>"$log"
    done
}

# wineboot -i registers Wine's own classes, hnetcfg's among them, before it
# returns; ours replace them. It makes the prefix, so it is not repeated.
step 1 "wineboot -i" "$wineboot" -i

windows_path=$(timeout "$limit" "$wine" winepath -w "$dll" 2>>"$log") && [ -n "$windows_path" ] || {
    cat "$log" >&2
    die "winepath -w $dll failed"
}
for clsid in '{E2B3C97F-6AE1-41AC-817A-F6F92166D7DD}' '{2C5BC43E-3369-4C33-AB0C-BE9469677AF4}'; do
    key="HKCR\\CLSID\\$clsid\\InprocServer32"
    step 3 "registering $clsid" "$wine" reg add "$key" /ve /d "$windows_path" /f
    step 3 "registering $clsid" "$wine" reg add "$key" /v ThreadingModel /d Both /f
done
# The registry reaches the prefix's files when the server ends: waiting for it
# leaves the prefix complete on disk, and nothing of this script running.
step 3 "waiting for the wineserver" "$wineserver" -w
