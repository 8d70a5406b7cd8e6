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
# DLL defaults to vek-firewall-standin.dll beside the .exe. Environment: as
# for lib.sh. A failing check shows what the run it checks wrote.
set -u
. "$(dirname "$0")/lib.sh"

session=$here/standin-session
exe=$(absolute "${1:?usage: $0 path/to/vek-firewall.exe [path/to/vek-firewall-standin.dll]}")
dll=$(absolute "${2:-$(dirname "$exe")/vek-firewall-standin.dll}")
rules='HKLM\Software\Vek\FirewallStandIn\Rules'
need "$cxx" windows
need "$triplet-objdump" windows
[ -f "$exe" ] || fail "no such file: $exe"
[ -f "$dll" ] || fail "no such file: $dll"

# The DLL, like the .exe, needs nothing beside it that Windows lacks.
for name in $("$triplet-objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
    case $(echo "$name" | tr '[:upper:]' '[:lower:]') in
    kernel32.dll | advapi32.dll | ole32.dll | oleaut32.dll | msvcrt.dll) ;;
    *) fail "$dll imports $name, which is not part of Windows" ;;
    esac
done

use_wine
make_scratch
"$here/standin-prefix.sh" "$scratch/prefix" "$dll" || fail "standin-prefix.sh"
export WINEPREFIX="$scratch/prefix"
unset VEK_FIREWALL_ADMIN VEK_FIREWALL_FAULTS
cp "$session/ip.txt" "$work/ip.txt" || fail "cannot fill $work"

# The tool's run: answers, name of the run; sets status, leaves its output in
# $scratch/NAME.out and NAME.err.
run() {
    run_wine "$2" "$exe" <"$(answers "$1")"
}

# Compares a UTF-8 file of the session with text as UTF-8 with LF line ends;
# the run named shows what it wrote when they differ.
same() {  # expected file, actual file, what, run
    if ! cmp -s "$1" "$2"; then
        diff -u "$1" "$2"
        fail_run "$4" "$3 differs from $(basename "$1")"
    fi
}

# The rules key, as UTF-8 with LF line ends, into $scratch/NAME.reg.
# Files are named relative to the current folder: Windows programs take no
# Unix paths.
export_rules() {
    (cd "$scratch" && set_up "wine reg export $rules" "$wine" reg export "$rules" export.reg /y) || exit 1
    iconv -f UTF-16 -t UTF-8 "$scratch/export.reg" | sed 's/\r$//' >"$scratch/$1.reg" ||
        fail "the export is not UTF-16"
}

as_utf8() {  # run name: its output (code page 936, CR LF) -> $scratch/NAME.out.txt
    iconv -f GBK -t UTF-8 "$scratch/$1.out" | sed 's/\r$//' >"$scratch/$1.out.txt" ||
        fail_run "$1" "the output of $1 is not code page 936 text"
}

# A run that must end with status 0 and nothing on standard error.
clean() {  # run name
    [ "$status" -eq 0 ] && [ ! -s "$scratch/$1.err" ] ||
        fail_run "$1" "the $1 run did not end cleanly (status 0, nothing on standard error)"
    as_utf8 "$1"
}

{ printf '\377\376' && iconv -f UTF-8 -t UTF-16LE "$session/seed.reg"; } >"$scratch/seed.reg" ||
    fail "cannot convert seed.reg"
(cd "$scratch" && set_up "wine reg import seed.reg" "$wine" reg import seed.reg) || exit 1

# In and out, TCP, block, ports 80-443, two addresses per rule: four rules.
run '1 3 1 2 2 80-443 2\n3\n' add
clean add
[ "$(grep -c '^防火墙规则添加成功。$' "$scratch/add.out.txt")" -eq 5 ] ||
    fail_run add "the add run does not report four rules and the batch"
export_rules after-add
same "$session/expected-after-add.reg" "$scratch/after-add.reg" "the rules key after the add run" add

run '2\n3\n' delete
clean delete
same "$session/expected-delete.txt" "$scratch/delete.out.txt" "the delete run's output" delete
export_rules after-delete
same "$session/expected-after-delete.reg" "$scratch/after-delete.reg" "the rules key after the delete run" delete

VEK_FIREWALL_ADMIN=0 run '1 1 1 1 1 1\n3\n' unprivileged
as_utf8 unprivileged
grep -q '^Add失败: -2147024891 (0x80070005)$' "$scratch/unprivileged.out.txt" ||
    fail_run unprivileged "with VEK_FIREWALL_ADMIN=0 the add run does not report Add失败: -2147024891 (0x80070005)"
export_rules unprivileged
same "$session/expected-after-delete.reg" "$scratch/unprivileged.reg" "the rules key after a refused add" unprivileged

# One address per rule: the second Add fails, after the first was stored.
VEK_FIREWALL_FAULTS=Add#2=0x80004005 run '1 1 1 1 1 1\n3\n' fault
as_utf8 fault
grep -q '^Add失败: -2147467259 (0x80004005)$' "$scratch/fault.out.txt" && [ ! -s "$scratch/fault.err" ] ||
    fail_run fault "the fault Add#2 is not reported, or the run wrote to standard error"
export_rules fault
[ "$(grep -c '^\[.*\\Rules\\' "$scratch/fault.reg")" -eq 2 ] &&
    grep -q '^\[.*\\Rules\\0000000008\]$' "$scratch/fault.reg" ||
    fail_run fault "with the second Add failed, the store does not hold the first rule alone beside the other program's"

VEK_FIREWALL_FAULTS=Bogus=1 run '3\n' malformed
[ "$status" -eq 2 ] && grep -q '^vek-firewall stand-in: bad VEK_FIREWALL_FAULTS entry "Bogus=1": unknown operation' \
    "$scratch/malformed.err" || fail_run malformed "a malformed fault list is not reported with status 2"

# Two add runs at once, 200 rules each: they take turns, so every rule is
# stored, under 400 numbers in a row; then one delete run removes them all.
set_up "wine reg delete $rules" "$wine" reg delete "$rules" /f
for i in $(seq 1 200); do echo "192.0.2.$i"; done >"$work/ip.txt"
for name in first second; do
    run '1 1 1 1 1 1\n3\n' "$name" &
done
wait
for name in first second; do
    as_utf8 "$name"
    [ "$(grep -c '^防火墙规则添加成功。$' "$scratch/$name.out.txt")" -eq 201 ] ||
        fail_run "$name" "the $name of two add runs at once does not report 200 rules and the batch"
done
export_rules together
sed -n 's/^\[.*\\Rules\\\([0-9]*\)\]$/\1/p' "$scratch/together.reg" >"$scratch/together.keys"
for i in $(seq 1 400); do printf '%010d\n' "$i"; done >"$scratch/expected.keys"
cmp -s "$scratch/expected.keys" "$scratch/together.keys" ||
    fail "two add runs at once did not store 400 rules under the numbers 1 to 400"
run '2\n3\n' delete-together
as_utf8 delete-together
[ "$(grep -c '^已删除规则: Vek.Firewall.Rules' "$scratch/delete-together.out.txt")" -eq 400 ] ||
    fail_run delete-together "the delete run after two add runs at once does not remove 400 rules"
export_rules after-together
grep -q '\\Rules\\' "$scratch/after-together.reg" && fail_run delete-together "rules are left after the delete run"

"$cxx" -std=c++20 -O2 -Wall -Wextra -finput-charset=UTF-8 -fexec-charset=GBK -static \
    -I "$root/src" -I "$root/src/platform/win32/include" \
    "$root/tests/platform/win32/standin/StandIn_check.cpp" "$root/src/platform/win32/Guids.cpp" -lole32 -loleaut32 \
    -o "$scratch/StandIn_check.exe" || fail "cannot build StandIn_check.exe"
set_up "wine reg delete $rules" "$wine" reg delete "$rules" /f
run_wine check "$scratch/StandIn_check.exe" </dev/null
[ "$status" -eq 0 ] && [ ! -s "$scratch/check.err" ] ||
    fail_run check "StandIn_check.exe failed or wrote to standard error"
run_wine leak "$scratch/StandIn_check.exe" leak </dev/null
[ "$status" -eq 0 ] && [ "$(cat "$scratch/leak.err")" = "vek-firewall stand-in: 1 COM objects still alive at exit" ] ||
    fail_run leak "an object left alive is not reported at exit"

echo "PASS: the .exe against the stand-in DLL under Wine"
