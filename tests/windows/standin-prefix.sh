#!/bin/sh
# Makes a fresh Wine prefix in DIR with the stand-in firewall DLL registered
# in place of Wine's own firewall objects, for the .exe to run against:
#
#   tests/windows/standin-prefix.sh DIR [DLL]
#   WINEPREFIX=DIR wine build/windows/vek-firewall.exe
#
# DLL is by default the one the windows preset builds
# (build/windows/vek-firewall-standin.dll). DIR must be new or empty. Silent
# with exit 0 on success; a message on standard error and exit 1 otherwise.
# Any number of runs may share the prefix; its rules are under
# HKLM\Software\Vek\FirewallStandIn\Rules.
#
# Register in a fresh prefix only: `wineboot -u`, also the update Wine makes
# by itself after an upgrade, puts Wine's own hnetcfg.dll back.
#
# Environment: as for lib.sh (WINE, WINEBOOT, WINESERVER, VEK_WINE_TIMEOUT,
# VEK_WINE_SETUP_TRIES).
set -u
. "$(dirname "$0")/lib.sh"
# Everything it says is a failure's.
exec >&2

usage="usage: tests/windows/standin-prefix.sh DIR [DLL]"
dir=${1:?$usage}
dll=$(absolute "${2:-$root/build/windows/vek-firewall-standin.dll}")
use_wine

[ -f "$dll" ] || fail "no DLL at $dll (build it: cmake --preset windows && cmake --build --preset windows)"
if [ -e "$dir" ]; then
    [ -d "$dir" ] && [ -z "$(ls -A "$dir")" ] || fail "$dir exists and is not an empty folder; give a new one"
fi
mkdir -p "$dir" || fail "cannot make $dir"
export WINEPREFIX="$(cd "$dir" && pwd)"
make_scratch

# Wine's own classes, hnetcfg's among them, are registered by then; ours
# replace them.
boot_prefix

# shellcheck disable=SC2016
set_up "winepath -w $dll" sh -c '"$1" winepath -w "$2" >"$3"' winepath "$wine" "$dll" "$scratch/windows-path"
windows_path=$(cat "$scratch/windows-path")
[ -n "$windows_path" ] || fail "winepath -w $dll wrote no path"
for clsid in '{E2B3C97F-6AE1-41AC-817A-F6F92166D7DD}' '{2C5BC43E-3369-4C33-AB0C-BE9469677AF4}'; do
    key="HKCR\\CLSID\\$clsid\\InprocServer32"
    set_up "registering $clsid" "$wine" reg add "$key" /ve /d "$windows_path" /f
    set_up "registering $clsid" "$wine" reg add "$key" /v ThreadingModel /d Both /f
done
# The registry reaches the prefix's files when the server ends: waiting for it
# leaves the prefix complete on disk, and nothing of this script running.
set_up "waiting for the wineserver" "$wineserver" -w
