#!/bin/sh
# Builds tests/windows/AnsiText_test.cpp with the Windows body of AnsiText and
# runs it under Wine, in a fresh prefix whose ANSI code page is 936.
#
#   tests/windows/run-ansi-text-test.sh
#
# CXX (default x86_64-w64-mingw32-g++-posix) is the cross compiler; see
# wine-prefix.sh for the Wine environment.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cxx=${CXX:-x86_64-w64-mingw32-g++-posix}

. "$here/wine-prefix.sh"

"$cxx" -std=c++20 -O2 -Wall -Wextra -finput-charset=UTF-8 -fexec-charset=GBK -static \
    -I "$root/src" -I "$root/src/platform/win32/include" \
    "$here/AnsiText_test.cpp" "$root/src/platform/win32/AnsiText.cpp" \
    -o "$scratch/AnsiText_test.exe" || fail "cannot build AnsiText_test.exe"
cd "$work" || fail "cannot enter $work"
timeout "$limit" "$wine" "$scratch/AnsiText_test.exe" || fail "AnsiText_test.exe"
