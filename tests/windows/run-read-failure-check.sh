#!/bin/sh
# A read of a large ip.txt that fails in its first, a middle or its last
# piece (pieces are read by threads at once): the .exe under Wine, against
# the stand-in firewall, writes "读取文件失败: ip.txt；原因: 错误代码 1117" and
# nothing else, ends with exit status 1, and add, sync and their previews
# leave the rule an earlier run made as it was. The read seam
# (VEK_FIREWALL_FAULTS=ReadFile@OFFSET=CODE, see docs/testing.md) fails the
# read that reaches byte OFFSET, whichever thread reads it.
#
#   tests/windows/run-read-failure-check.sh build/windows/vek-firewall.exe
#
# Environment: as for lib.sh.
set -u
. "$(dirname "$0")/lib.sh"

exe=$(absolute "${1:?usage: $0 path/to/vek-firewall.exe}")
dll=$(dirname "$exe")/vek-firewall-standin.dll
for file in "$exe" "$dll"; do
    [ -f "$file" ] || fail "no $file: build it with cmake --preset windows && cmake --build --preset windows"
done
# Five pieces of 8 MiB need that many processors; three make a middle one.
# With fewer the offsets still fail a read, and nothing may change all the same.
[ "$(nproc)" -ge 3 ] || echo "note: fewer than three processors here: the file is read in fewer than three pieces"

use_wine
make_scratch
"$here/standin-prefix.sh" "$scratch/prefix" "$dll" || fail "standin-prefix.sh"
export WINEPREFIX="$scratch/prefix"
unset VEK_FIREWALL_ADMIN VEK_FIREWALL_FAULTS
rules='HKLM\Software\Vek\FirewallStandIn\Rules'
settings="--direction in --protocol any --action allow --per-rule 10000"

# The rule an earlier sync made, of a small list.
printf '192.0.2.1\r\n' >"$work/ip.txt" || fail "cannot write $work/ip.txt"
# shellcheck disable=SC2086
run_wine earlier "$exe" sync $settings </dev/null
[ "$status" -eq 0 ] || fail_run earlier "the first sync ended with exit status $status"
"$wine" reg query "$rules" /s >"$scratch/before.txt" 2>&1 || fail "cannot read $rules"

# About 40 MB of addresses, one a line.
awk 'BEGIN { for (i = 0; i < 2700000; ++i) printf "10.%d.%d.%d\r\n", int(i / 65536) % 256, int(i / 256) % 256, i % 256 }' \
    >"$work/ip.txt" || fail "cannot write $work/ip.txt"
size=$(wc -c <"$work/ip.txt")
printf '读取文件失败: ip.txt；原因: 错误代码 1117\n' >"$scratch/expected.txt"

for piece in first:1000 middle:$((size / 2 + 7)) last:$((size - 5)); do
    offset=${piece#*:}
    for command in add sync "add --what-if" "sync --what-if"; do
        name="$(echo "$command" | tr -d ' -')-${piece%%:*}"
        # shellcheck disable=SC2086
        VEK_FIREWALL_FAULTS="ReadFile@$offset=1117" run_wine "$name" "$exe" $command $settings </dev/null
        iconv -f GBK -t UTF-8 "$scratch/$name.out" | sed 's/\r$//' >"$scratch/$name.txt" ||
            { check_failed "$name: the output is not code page 936 text"; continue; }
        cmp -s "$scratch/expected.txt" "$scratch/$name.txt" || {
            show_run "$name"
            check_failed "$command with a read failing in the ${piece%%:*} piece wrote other lines"
        }
        [ "$status" -eq 1 ] || check_failed "$command, ${piece%%:*} piece: exit status $status, not 1"
        [ -s "$scratch/$name.err" ] && check_failed "$command, ${piece%%:*} piece: standard error not empty"
        "$wine" reg query "$rules" /s >"$scratch/after.txt" 2>&1
        cmp -s "$scratch/before.txt" "$scratch/after.txt" || {
            diff -u "$scratch/before.txt" "$scratch/after.txt" | head -20
            check_failed "$command with a read failing in the ${piece%%:*} piece changed the rules"
        }
    done
done
finish "a read failing in the first, a middle or the last piece of a large ip.txt under Wine changes nothing"
