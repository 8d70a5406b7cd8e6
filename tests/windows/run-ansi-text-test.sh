#!/bin/sh
# Builds tests/platform/win32/AnsiText_test.cpp with the Windows body of AnsiText and
# runs it under Wine, in a fresh prefix whose ANSI code page is 936; then
# does the same for tests/platform/win32/Console_check.cpp and compares its
# output bytes.
#
#   tests/windows/run-ansi-text-test.sh
#
# Environment: as for lib.sh; CXX is the cross compiler.
set -u
. "$(dirname "$0")/lib.sh"
need "$cxx" windows
make_scratch
fresh_prefix

"$cxx" -std=c++20 -O2 -Wall -Wextra -finput-charset=UTF-8 -fexec-charset=GBK -static \
    -I "$root/src" -I "$root/src/platform/win32/include" \
    "$root/tests/platform/win32/AnsiText_test.cpp" "$root/src/platform/win32/AnsiText.cpp" \
    "$root/src/platform/shared/EncodeCodePage936.cpp" \
    -o "$scratch/AnsiText_test.exe" || fail "cannot build AnsiText_test.exe"
run_wine ansi "$scratch/AnsiText_test.exe" </dev/null
cat "$scratch/ansi.out"
[ "$status" -eq 0 ] || fail_run ansi "AnsiText_test.exe"

# The narrow and wide streams on redirected output.
"$cxx" -std=c++20 -O2 -Wall -Wextra -finput-charset=UTF-8 -fexec-charset=GBK -static \
    -I "$root/src" -I "$root/src/platform/win32/include" \
    "$root/tests/platform/win32/Console_check.cpp" "$root/src/platform/win32/Console.cpp" \
    "$root/src/platform/shared/WideThroughNarrow.cpp" "$root/src/platform/shared/WideLines.cpp" \
    "$root/src/platform/win32/AnsiText.cpp" "$root/src/platform/shared/EncodeCodePage936.cpp" \
    "$root/src/platform/win32/Interruption.cpp" \
    -o "$scratch/Console_check.exe" || fail "cannot build Console_check.exe"
run_wine wide "$scratch/Console_check.exe" </dev/null
[ "$status" -eq 0 ] || fail_run wide "Console_check.exe"
printf 'narrow before\r\n已删除规则: Vek.Firewall.Rules手工\r\nnarrow between\r\n删除规则失败: Vek.Firewall.Rules?\r\nnarrow after\r\nout of memory\r\n已添加规则: Vek.Firewall.Rules2\r\n' |
    iconv -f UTF-8 -t GBK >"$scratch/wide.expected" || fail "cannot make the expected bytes"
cmp "$scratch/wide.out" "$scratch/wide.expected" || {
    od -c "$scratch/wide.out" | head -20
    fail_run wide "redirected console lines differ"
}
echo "PASS: Console on redirected output"
