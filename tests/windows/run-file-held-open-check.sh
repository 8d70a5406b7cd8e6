#!/bin/sh
# An ip.txt that another program holds open without sharing: the .exe under
# Wine says it cannot open the file, where it looked and why
# ("位置: <full path>；原因: 文件正被另一个程序使用"), asks nothing, writes no
# "文件中没有找到IP" after it, and the run ends with exit status 1. The holder
# is hold-file.exe, built beside the .exe; Wine's own firewall objects serve
# the run (no firewall call is made).
#
#   tests/windows/run-file-held-open-check.sh build/windows/vek-firewall.exe
#
# Environment: as for lib.sh.
set -u
. "$(dirname "$0")/lib.sh"

exe=$(absolute "${1:?usage: $0 path/to/vek-firewall.exe}")
holder=$(dirname "$exe")/tests/windows/hold-file.exe
for file in "$exe" "$holder"; do
    [ -f "$file" ] || fail "no $file: build it with cmake --preset windows && cmake --build --preset windows"
done

make_scratch
fresh_prefix
printf '192.0.2.1\r\n' >"$work/ip.txt" || fail "cannot write $work/ip.txt"

# The holder keeps the file while its standard input stays open.
mkfifo "$scratch/hold" || fail "cannot make a pipe in $scratch"
{ sleep "$limit"; } >"$scratch/hold" &
feeder=$!
(cd "$work" && exec timeout "$limit" "$wine" "$holder" ip.txt) <"$scratch/hold" >"$scratch/holder.out" 2>"$scratch/holder.err" &
holding=$!
for _ in $(seq 1 600); do
    grep -q held "$scratch/holder.out" 2>/dev/null && break
    kill -0 "$holding" 2>/dev/null || break
    sleep 0.1
done
grep -q held "$scratch/holder.out" || { kill "$feeder"; fail "hold-file.exe did not open ip.txt: $(cat "$scratch/holder.err")"; }

run_wine held "$exe" <"$(answers '1\n3\n')"
kill "$feeder" 2>/dev/null
wait "$holding"

iconv -f GBK -t UTF-8 "$scratch/held.out" | sed 's/\r$//' >"$scratch/held.txt" || fail_run held "the output is not code page 936 text"
where="Z:$(cd "$work" && pwd -P | tr '/' '\\')\\ip.txt"
printf '无法打开文件: ip.txt\n位置: %s；原因: 文件正被另一个程序使用\n' "$where" >"$scratch/expected.txt"
grep -A1 -F '无法打开文件: ip.txt' "$scratch/held.txt" >"$scratch/lines.txt"
cmp -s "$scratch/expected.txt" "$scratch/lines.txt" || {
    diff -u "$scratch/expected.txt" "$scratch/lines.txt"
    fail_run held "the lines for the held file differ"
}
grep -q '文件中没有找到IP' "$scratch/held.txt" && fail_run held "文件中没有找到IP follows the open failure"
grep -q '请选择防火墙规则的方向' "$scratch/held.txt" && fail_run held "the add asked its questions"
[ "$status" -eq 1 ] || fail_run held "exit status $status, not 1"
finish "an ip.txt held open by another program under Wine is named with its reason"
