#!/bin/sh
# Builds tests/platform/win32/ConsoleColor_check.cpp with the Windows body of the
# console colours and runs it under Wine in a fresh prefix. Wine gives a
# process a console only when it runs on a terminal, so the check runs on one
# made by script(1); its verdict comes back in a file.
#
#   tests/windows/run-console-color-check.sh
#
# CXX (default x86_64-w64-mingw32-g++-posix) is the cross compiler; see
# wine-prefix.sh for the Wine environment.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cxx=${CXX:-x86_64-w64-mingw32-g++-posix}

. "$here/wine-prefix.sh"

"$cxx" -std=c++20 -O2 -Wall -Wextra -static \
    -I "$root/src" -I "$root/src/platform/win32/include" \
    "$root/tests/platform/win32/ConsoleColor_check.cpp" "$root/src/platform/win32/ConsoleColor.cpp" \
    -o "$scratch/ConsoleColor_check.exe" || fail "cannot build ConsoleColor_check.exe"
cd "$work" || fail "cannot enter $work"
timeout "$limit" script -qec "\"$wine\" \"$scratch/ConsoleColor_check.exe\" result.txt" /dev/null \
    </dev/null >"$scratch/terminal.out" 2>&1
status=$?
[ -f result.txt ] || fail "ConsoleColor_check.exe wrote no result (exit $status)"
cat result.txt
[ "$status" -eq 0 ] || fail "ConsoleColor_check.exe exited with $status"
