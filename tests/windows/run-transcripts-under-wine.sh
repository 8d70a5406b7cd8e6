#!/bin/sh
# Runs every end-to-end case of tests/transcripts/ against the Windows .exe
# under Wine, with the stand-in DLL serving the firewall: one fresh prefix for
# the whole suite (standin-prefix.sh), the rules key cleared and seeded for
# each case by rule-registry.exe. Prints the failing cases with what the .exe
# wrote, then the summary: the skipped cases with their reasons, the failed
# ones, and "N passed, M failed, K skipped"; exits non-zero when a case
# failed.
#
#   tests/windows/run-transcripts-under-wine.sh [EXE [DLL]]
#
# EXE defaults to build/windows/vek-firewall.exe, DLL to the one beside it;
# the registry tool is tests/windows/rule-registry.exe in the build of EXE.
# The runner, a Linux program, is $VEK_WINE_RUNNER, by default
# build/default/tests/windows/vek-wine-transcripts. With
# VEK_TRANSCRIPTS_WRITE=1 the runner writes the cases' expected files from
# the .exe's runs instead. Environment: as for lib.sh.
set -u
. "$(dirname "$0")/lib.sh"

exe=$(absolute "${1:-$root/build/windows/vek-firewall.exe}")
dll=$(absolute "${2:-$(dirname "$exe")/vek-firewall-standin.dll}")
registry=$(dirname "$exe")/tests/windows/rule-registry.exe
runner=$(absolute "${VEK_WINE_RUNNER:-$root/build/default/tests/windows/vek-wine-transcripts}")

for file in "$exe" "$dll" "$registry"; do
    [ -f "$file" ] || fail "no $file: build it with cmake --preset windows && cmake --build --preset windows"
done
[ -x "$runner" ] || fail "no $runner: build it with cmake --preset default && cmake --build --preset default"

use_wine
make_scratch
make_locales zh_CN en_US
"$here/standin-prefix.sh" "$scratch/prefix" "$dll" || fail "standin-prefix.sh could not make the prefix"
export WINEPREFIX="$scratch/prefix"

# One server for the whole suite, started once the one that made the prefix
# has ended (while it is there, -p exits with status 2 and nothing started).
# The first program of a session starts Wine's services, which keep the
# standard handles they inherit: they get /dev/null here, not the runner's
# pipes, which would then never close.
set_up "waiting for the wineserver" "$wineserver" -w
set_up "starting the wineserver" "$wineserver" -p
set_up "rule-registry.exe dump" "$wine" "$registry" dump

# The runner starts Wine the same way.
export WINE="$wine"
"$runner" "$exe" "$registry"
