#!/bin/sh
# Builds tests/platform/win32/ConsoleColor_check.cpp with the Windows body of the
# console colours and runs it under Wine in a fresh prefix. Wine gives a
# process a console only when it runs on a terminal, so the check runs on one
# made by script(1); its verdict comes back in a file.
#
#   tests/windows/run-console-color-check.sh
#
# Environment: as for lib.sh; CXX is the cross compiler.
set -u
. "$(dirname "$0")/lib.sh"
need "$cxx" windows
need script windows
make_scratch
fresh_prefix

"$cxx" -std=c++20 -O2 -Wall -Wextra -static \
    -I "$root/src" -I "$root/src/platform/win32/include" \
    "$root/tests/platform/win32/ConsoleColor_check.cpp" "$root/src/platform/win32/ConsoleColor.cpp" \
    -o "$scratch/ConsoleColor_check.exe" || fail "cannot build ConsoleColor_check.exe"
cd "$work" || fail "cannot enter $work"
timeout "$limit" script -qec "\"$wine\" \"$scratch/ConsoleColor_check.exe\" result.txt" /dev/null \
    </dev/null >"$scratch/terminal.out" 2>&1
status=$?
[ -f result.txt ] || { cat "$scratch/terminal.out"; fail "ConsoleColor_check.exe wrote no result (exit $status)"; }
cat result.txt
[ "$status" -eq 0 ] || { cat "$scratch/terminal.out"; fail "ConsoleColor_check.exe exited with $status"; }
