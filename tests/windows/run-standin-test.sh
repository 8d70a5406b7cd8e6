#!/bin/sh
# Runs the .exe under Wine against the stand-in firewall DLL, in one prefix
# made by standin-prefix.sh, and checks what it leaves in the prefix's
# registry:
#   - with two rules of other programs seeded (standin-session/seed.reg), an
#     add run stores exactly the rules it reports (expected-after-add.reg);
#   - a second run's delete prints one line per rule of the tool, the seeded
#     one included, leaving the other program's rule (expected-delete.txt,
#     expected-after-delete.reg);
#   - with VEK_FIREWALL_ADMIN=0, Add fails with E_ACCESSDENIED and nothing
#     is stored; a fault fails the call it names; a malformed
#     VEK_FIREWALL_FAULTS ends the run with status 2;
#   - two add runs at once store every rule, numbered in a row;
#   - tests/platform/win32/standin/StandIn_check.cpp, built here, through COM; and an object left alive
#     is reported at exit.
# Standard error must be empty apart from those reports (WINEDEBUG=-all).
#
#   tests/windows/run-standin-test.sh build/windows/vek-firewall.exe [DLL]
#
# DLL defaults to vek-firewall-standin.dll beside the .exe. Environment: CXX
# (default x86_64-w64-mingw32-g++-posix), MINGW_TRIPLET (default
# x86_64-w64-mingw32) for objdump, WINE, WINESERVER, VEK_WINE_TIMEOUT as for
# standin-prefix.sh; VEK_WINE_KEEP=1 keeps the temporary folder.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
session=$here/standin-session
exe=${1:?usage: $0 path/to/vek-firewall.exe [path/to/vek-firewall-standin.dll]}
case $exe in /*) ;; *) exe=$(pwd)/$exe ;; esac
dll=${2:-$(dirname "$exe")/vek-firewall-standin.dll}
case $dll in /*) ;; *) dll=$(pwd)/$dll ;; esac
cxx=${CXX:-x86_64-w64-mingw32-g++-posix}
triplet=${MINGW_TRIPLET:-x86_64-w64-mingw32}
wine=${WINE:-wine}
wineserver=${WINESERVER:-wineserver}
limit=${VEK_WINE_TIMEOUT:-120}
rules='HKLM\Software\Vek\FirewallStandIn\Rules'

. "$here/need.sh"
need "$wine" windows
need "$wineserver" windows
need "$cxx" windows
need "$triplet-objdump" windows

fail() {
    echo "FAIL: $*"
    exit 1
}
[ -f "$exe" ] || fail "no such file: $exe"
[ -f "$dll" ] || fail "no such file: $dll"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vek-standin.XXXXXX") || fail "cannot make a temporary folder"
cleanup() {
    WINEPREFIX="$scratch/prefix" timeout 30 "$wineserver" -k >/dev/null 2>&1
    if [ "${VEK_WINE_KEEP:-0}" = 1 ]; then echo "kept $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT
trap 'exit 2' HUP INT TERM

# The DLL, like the .exe, needs nothing beside it that Windows lacks.
for name in $("$triplet-objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
    case $(echo "$name" | tr '[:upper:]' '[:lower:]') in
    kernel32.dll | advapi32.dll | ole32.dll | oleaut32.dll | msvcrt.dll) ;;
    *) fail "$dll imports $name, which is not part of Windows" ;;
    esac
done

(cd "$root" && tests/windows/standin-prefix.sh "$scratch/prefix" "$dll") || fail "standin-prefix.sh"
export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY VEK_FIREWALL_ADMIN VEK_FIREWALL_FAULTS
export LC_ALL=zh_CN.UTF-8
work=$scratch/work
mkdir "$work" && cp "$session/ip.txt" "$work/ip.txt" || fail "cannot make $work"
cd "$work" || fail "cannot enter $work"

# The tool's run: answers, name of the run; sets status, leaves its output in
# $scratch/NAME.out and NAME.err.
run() {
    printf "$1" | timeout "$limit" "$wine" "$exe" >"$scratch/$2.out" 2>"$scratch/$2.err"
    status=$?
}

# Compares a UTF-8 file of the session with text as UTF-8 with LF line ends.
same() {  # expected file, actual file, what
    if ! cmp -s "$1" "$2"; then
        diff -u "$1" "$2"
        fail "$3 differs from $(basename "$1")"
    fi
}

# The rules key, as UTF-8 with LF line ends, into $scratch/NAME.reg.
# Files are named relative to the current folder: Windows programs take no
# Unix paths.
export_rules() {
    (cd "$scratch" && timeout "$limit" "$wine" reg export "$rules" export.reg /y >/dev/null 2>&1) ||
        fail "wine reg export $rules"
    iconv -f UTF-16 -t UTF-8 "$scratch/export.reg" | sed 's/\r$//' >"$scratch/$1.reg" ||
        fail "the export is not UTF-16"
}

as_utf8() {  # file of the tool's output (code page 936, CR LF) -> file.txt
    iconv -f GBK -t UTF-8 "$1" | sed 's/\r$//' >"$1.txt" || fail "$(basename "$1") is not code page 936 text"
}

{ printf '\377\376' && iconv -f UTF-8 -t UTF-16LE "$session/seed.reg"; } >"$scratch/seed.reg" ||
    fail "cannot convert seed.reg"
(cd "$scratch" && timeout "$limit" "$wine" reg import seed.reg >/dev/null 2>&1) || fail "wine reg import seed.reg"

# In and out, TCP, block, ports 80-443, two addresses per rule: four rules.
run '1 3 1 2 2 80-443 2\n3\n' add
[ "$status" -eq 0 ] || fail "the add run ended with status $status"
[ -s "$scratch/add.err" ] && { cat "$scratch/add.err"; fail "the add run wrote to standard error"; }
as_utf8 "$scratch/add.out"
[ "$(grep -c '^防火墙规则添加成功。$' "$scratch/add.out.txt")" -eq 5 ] ||
    fail "the add run does not report four rules and the batch"
export_rules after-add
same "$session/expected-after-add.reg" "$scratch/after-add.reg" "the rules key after the add run"

run '2\n3\n' delete
[ "$status" -eq 0 ] || fail "the delete run ended with status $status"
[ -s "$scratch/delete.err" ] && { cat "$scratch/delete.err"; fail "the delete run wrote to standard error"; }
as_utf8 "$scratch/delete.out"
same "$session/expected-delete.txt" "$scratch/delete.out.txt" "the delete run's output"
export_rules after-delete
same "$session/expected-after-delete.reg" "$scratch/after-delete.reg" "the rules key after the delete run"

VEK_FIREWALL_ADMIN=0 run '1 1 1 1 1 1\n3\n' unprivileged
as_utf8 "$scratch/unprivileged.out"
grep -q '^Add失败: -2147024891 (0x80070005)$' "$scratch/unprivileged.out.txt" ||
    fail "with VEK_FIREWALL_ADMIN=0 the add run does not report Add失败: -2147024891"
export_rules unprivileged
same "$session/expected-after-delete.reg" "$scratch/unprivileged.reg" "the rules key after a refused add"

# One address per rule: the second Add fails, after the first was stored.
VEK_FIREWALL_FAULTS=Add#2=0x80004005 run '1 1 1 1 1 1\n3\n' fault
as_utf8 "$scratch/fault.out"
grep -q '^Add失败: -2147467259 (0x80004005)$' "$scratch/fault.out.txt" || fail "the fault Add#2 is not reported"
[ -s "$scratch/fault.err" ] && { cat "$scratch/fault.err"; fail "the run with a fault wrote to standard error"; }
export_rules fault
[ "$(grep -c '^\[.*\\Rules\\' "$scratch/fault.reg")" -eq 2 ] &&
    grep -q '^\[.*\\Rules\\0000000008\]$' "$scratch/fault.reg" ||
    fail "with the second Add failed, the store does not hold the first rule alone beside the other program's"

VEK_FIREWALL_FAULTS=Bogus=1 run '3\n' malformed
[ "$status" -eq 2 ] || fail "a malformed fault list ended the run with status $status, expected 2"
grep -q '^vek-firewall stand-in: bad VEK_FIREWALL_FAULTS entry "Bogus=1": unknown operation' \
    "$scratch/malformed.err" || { cat "$scratch/malformed.err"; fail "a malformed fault list is not reported"; }

# Two add runs at once, 200 rules each: they take turns, so every rule is
# stored, under 400 numbers in a row; then one delete run removes them all.
timeout "$limit" "$wine" reg delete "$rules" /f >/dev/null 2>&1 || fail "wine reg delete $rules"
for i in $(seq 1 200); do echo "192.0.2.$i"; done >"$work/ip.txt"
for name in first second; do
    printf '1 1 1 1 1 1\n3\n' | timeout "$limit" "$wine" "$exe" >"$scratch/$name.out" 2>"$scratch/$name.err" &
done
wait
for name in first second; do
    as_utf8 "$scratch/$name.out"
    [ "$(grep -c '^防火墙规则添加成功。$' "$scratch/$name.out.txt")" -eq 201 ] ||
        fail "the $name of two add runs at once does not report 200 rules and the batch"
done
export_rules together
sed -n 's/^\[.*\\Rules\\\([0-9]*\)\]$/\1/p' "$scratch/together.reg" >"$scratch/together.keys"
for i in $(seq 1 400); do printf '%010d\n' "$i"; done >"$scratch/expected.keys"
cmp -s "$scratch/expected.keys" "$scratch/together.keys" ||
    fail "two add runs at once did not store 400 rules under the numbers 1 to 400"
run '2\n3\n' delete-together
as_utf8 "$scratch/delete-together.out"
[ "$(grep -c '^已删除规则: Vek.Firewall.Rules' "$scratch/delete-together.out.txt")" -eq 400 ] ||
    fail "the delete run after two add runs at once does not remove 400 rules"
export_rules after-together
grep -q '\\Rules\\' "$scratch/after-together.reg" && fail "rules are left after the delete run"

"$cxx" -std=c++20 -O2 -Wall -Wextra -finput-charset=UTF-8 -fexec-charset=GBK -static \
    -I "$root/src" -I "$root/src/platform/win32/include" \
    "$root/tests/platform/win32/standin/StandIn_check.cpp" "$root/src/platform/win32/Guids.cpp" -lole32 -loleaut32 \
    -o "$scratch/StandIn_check.exe" || fail "cannot build StandIn_check.exe"
timeout "$limit" "$wine" reg delete "$rules" /f >/dev/null 2>&1 || fail "wine reg delete $rules"
timeout "$limit" "$wine" "$scratch/StandIn_check.exe" 2>"$scratch/check.err" || fail "StandIn_check.exe"
[ -s "$scratch/check.err" ] && { cat "$scratch/check.err"; fail "StandIn_check.exe wrote to standard error"; }
timeout "$limit" "$wine" "$scratch/StandIn_check.exe" leak 2>"$scratch/leak.err" || fail "StandIn_check.exe leak"
[ "$(cat "$scratch/leak.err")" = "vek-firewall stand-in: 1 COM objects still alive at exit" ] ||
    { cat "$scratch/leak.err"; fail "an object left alive is not reported at exit"; }

echo "PASS: the .exe against the stand-in DLL under Wine"
