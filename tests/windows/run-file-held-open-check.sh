#!/bin/sh
# An ip.txt that another program holds open without sharing, or open for
# writing while it lets readers in: the .exe under Wine says it cannot open
# the file, where it looked and why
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
where="Z:$(cd "$work" && pwd -P | tr '/' '\\')\\ip.txt"

# hold NAME [--write]: starts hold-file.exe on ip.txt, holding it until the
# feeder $feeder is killed; returns once it says it holds the file.
hold() {
    _name=$1
    shift
    mkfifo "$scratch/$_name.hold" || fail "cannot make a pipe in $scratch"
    { sleep "$limit"; } >"$scratch/$_name.hold" &
    feeder=$!
    (cd "$work" && exec timeout "$limit" "$wine" "$holder" "$@" ip.txt) <"$scratch/$_name.hold" \
        >"$scratch/$_name.holder.out" 2>"$scratch/$_name.holder.err" &
    holding=$!
    for _ in $(seq 1 600); do
        grep -q held "$scratch/$_name.holder.out" 2>/dev/null && break
        kill -0 "$holding" 2>/dev/null || break
        sleep 0.1
    done
    grep -q held "$scratch/$_name.holder.out" ||
        { kill "$feeder"; fail "hold-file.exe did not open ip.txt: $(cat "$scratch/$_name.holder.err")"; }
}

release() {
    kill "$feeder" 2>/dev/null
    wait "$holding"
}

# expect_in_use RUN: the run said it cannot open ip.txt because another
# program uses it, asked nothing, and ended with exit status 1.
expect_in_use() {
    iconv -f GBK -t UTF-8 "$scratch/$1.out" | sed 's/\r$//' >"$scratch/$1.txt" || fail_run "$1" "the output is not code page 936 text"
    printf '无法打开文件: ip.txt\n位置: %s；原因: 文件正被另一个程序使用\n' "$where" >"$scratch/expected.txt"
    grep -A1 -F '无法打开文件: ip.txt' "$scratch/$1.txt" >"$scratch/lines.txt"
    cmp -s "$scratch/expected.txt" "$scratch/lines.txt" || {
        diff -u "$scratch/expected.txt" "$scratch/lines.txt"
        fail_run "$1" "the lines for the held file differ"
    }
    grep -q '文件中没有找到IP' "$scratch/$1.txt" && fail_run "$1" "文件中没有找到IP follows the open failure"
    grep -q '请选择防火墙规则的方向' "$scratch/$1.txt" && fail_run "$1" "the add asked its questions"
    [ "$status" -eq 1 ] || fail_run "$1" "exit status $status, not 1"
}

# Held with no sharing: no reader gets in.
printf '192.0.2.1\r\n' >"$work/ip.txt" || fail "cannot write $work/ip.txt"
hold held
run_wine held "$exe" <"$(answers '1\n3\n')"
release
expect_in_use held

# Held open for writing by a program that lets readers in, as a download in
# progress is, with 500 of its 1,000 lines written: the tool keeps writers
# out, so it does not read the half that is there.
awk 'BEGIN { for (i = 0; i < 500; ++i) printf "10.0.%d.%d\r\n", int(i / 256), i % 256 }' >"$work/ip.txt" ||
    fail "cannot write $work/ip.txt"
hold writing --write
run_wine writing "$exe" add --what-if --direction in --protocol any --action block --per-rule 100 </dev/null
release
expect_in_use writing
finish "an ip.txt held open by another program under Wine, without sharing or for writing, is named with its reason"
