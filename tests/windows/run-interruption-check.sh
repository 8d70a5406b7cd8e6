#!/bin/sh
# Ctrl+C to the .exe under Wine while it adds rules, against the stand-in
# firewall DLL: Wine turns SIGINT to the program's process into the console
# control event CTRL_C_EVENT. The add in progress finishes, then the count
# line ("本次添加了 N 条规则: Vek.Firewall.Rules1 至 ...<N>。") and "操作已中断。",
# exit status 1, and the store holds exactly those N rules.
#
#   tests/windows/run-interruption-check.sh build/windows/vek-firewall.exe [DLL]
#
# DLL defaults to vek-firewall-standin.dll beside the .exe. Environment: as
# for lib.sh.
set -u
. "$(dirname "$0")/lib.sh"

exe=$(absolute "${1:?usage: $0 path/to/vek-firewall.exe [path/to/vek-firewall-standin.dll]}")
dll=$(absolute "${2:-$(dirname "$exe")/vek-firewall-standin.dll}")
registry=$(dirname "$exe")/tests/windows/rule-registry.exe
for file in "$exe" "$dll" "$registry"; do
    [ -f "$file" ] || fail "no $file: build it with cmake --preset windows && cmake --build --preset windows"
done
need pgrep windows

use_wine
make_scratch
"$here/standin-prefix.sh" "$scratch/prefix" "$dll" || fail "standin-prefix.sh"
export WINEPREFIX="$scratch/prefix"
unset VEK_FIREWALL_ADMIN VEK_FIREWALL_FAULTS

# Far more addresses than are added before the signal, one a rule.
awk 'BEGIN { for (i = 0; i < 20000; i++) printf "10.%d.%d.%d\n", int(i / 65536), int(i / 256) % 256, i % 256 }' \
    >"$work/ip.txt" || fail "cannot write $work/ip.txt"
mkfifo "$scratch/input" || fail "cannot make a pipe in $scratch"
# The answers, then standard input stays open, as at a console.
{ printf '1 1 1 1 1 1\n'; sleep "$limit"; } >"$scratch/input" &
feeder=$!
(cd "$work" && exec timeout "$limit" "$wine" "$exe") <"$scratch/input" >"$scratch/add.out" 2>"$scratch/add.err" &
runner=$!

added_line=$(printf '防火墙规则添加成功。' | iconv -f UTF-8 -t GBK)
for _ in $(seq 1 600); do
    [ "$(grep -ac "$added_line" "$scratch/add.out")" -ge 5 ] && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.1
done
# The program's own process, the one whose command line is the .exe's path,
# among those started below the runner.
program=
for pid in $(pgrep -f -x "$exe"); do
    ancestor=$pid
    while [ "$ancestor" -gt 1 ] && [ "$ancestor" != "$runner" ]; do
        ancestor=$(ps -o ppid= -p "$ancestor" | tr -d ' ')
        [ -n "$ancestor" ] || break
    done
    [ "$ancestor" = "$runner" ] && program=$pid
done
[ -n "$program" ] || { kill "$feeder"; wait "$runner"; status=$?; echo "$status" >"$scratch/add.status"; fail_run add "the program's process was not found while it added"; }
kill -INT "$program"
wait "$runner"
status=$?
echo "$status" >"$scratch/add.status"
kill "$feeder" 2>/dev/null

stored=$(cd "$scratch" && timeout "$limit" "$wine" "$registry" dump </dev/null | grep -c .) || fail "rule-registry.exe dump failed"
iconv -f GBK -t UTF-8 "$scratch/add.out" | sed 's/\r$//' | tail -n 2 >"$scratch/last.txt"
if [ "$stored" -eq 1 ]; then
    names="Vek.Firewall.Rules1"
else
    names="Vek.Firewall.Rules1 至 Vek.Firewall.Rules$stored"
fi
printf '本次添加了 %s 条规则: %s。\n操作已中断。\n' "$stored" "$names" >"$scratch/expected.txt"
[ "$status" -eq 1 ] || fail_run add "exit status $status, not 1"
[ "$stored" -ge 5 ] && [ "$stored" -lt 20000 ] || fail_run add "$stored rules stored: the signal did not stop the add part way"
cmp -s "$scratch/expected.txt" "$scratch/last.txt" || {
    diff -u "$scratch/expected.txt" "$scratch/last.txt"
    fail_run add "the last lines do not say how many rules the store holds"
}
[ ! -s "$scratch/add.err" ] || fail_run add "the run wrote to standard error"
finish "Ctrl+C under Wine: $stored rules added and reported, then the interruption"
