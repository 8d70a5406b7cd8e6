#!/bin/sh
# Kills the .exe again and again while it adds many rules against the
# stand-in firewall DLL under Wine, then checks that every rule the prefix's
# registry holds has all its values: rule-registry.exe dump refuses a rule
# subkey that lacks one. A last add run, not killed, then adds every rule of
# its own ip.txt after what the killed runs left.
#
#   tests/windows/run-standin-kill-test.sh build/windows/vek-firewall.exe [DLL]
#
# DLL defaults to vek-firewall-standin.dll beside the .exe; rule-registry.exe
# is tests/windows/rule-registry.exe in the build of the .exe. Environment: as
# for lib.sh; VEK_KILLS, how many runs are killed (default 16: a kill lands
# while a rule is half written only now and then).
set -u
. "$(dirname "$0")/lib.sh"

exe=$(absolute "${1:?usage: $0 path/to/vek-firewall.exe [path/to/vek-firewall-standin.dll]}")
dll=$(absolute "${2:-$(dirname "$exe")/vek-firewall-standin.dll}")
registry=$(dirname "$exe")/tests/windows/rule-registry.exe
kills=${VEK_KILLS:-16}
entries=20000
[ -f "$exe" ] || fail "no such file: $exe"
[ -f "$dll" ] || fail "no such file: $dll"
[ -f "$registry" ] || fail "no such file: $registry"

use_wine
make_scratch
"$here/standin-prefix.sh" "$scratch/prefix" "$dll" || fail "standin-prefix.sh"
export WINEPREFIX="$scratch/prefix" VEK_FIREWALL_ADMIN=1
unset VEK_FIREWALL_FAULTS
# One server for every run, so that a kill ends only the .exe.
"$wineserver" -p 600 || fail "cannot start the server"

awk -v n=$entries 'BEGIN { for (i = 0; i < n; i++) printf "10.%d.%d.%d\r\n", int(i / 65536), int(i / 256) % 256, i % 256 }' \
    >"$work/ip.txt" || fail "cannot write ip.txt"
add=$(answers '1 1 1 1 1 1\n3\n')
last=500
head -n $last "$work/ip.txt" >"$scratch/last-ip.txt" || fail "cannot write the last run's ip.txt"

# Sets count to the number of rules as dump reads them; stops the script
# when dump refuses what the key holds.
stored() {
    (cd "$work" && timeout "$limit" "$wine" "$registry" dump) >"$scratch/dump.out" 2>"$scratch/dump.err" ||
        { cat "$scratch/dump.err"; fail "$1: rule-registry.exe dump refuses what the key holds"; }
    count=$(grep -c . "$scratch/dump.out")
}

# A run that is no longer there when its kill comes (Wine has been seen,
# rarely and on a loaded machine, to fail to start a program at all) is not
# a kill: it is shown and another run is made, up to twice as many runs as
# kills, so that every one of the kills lands in an add.
killed=0
round=1
while [ "$killed" -lt "$kills" ] && [ "$round" -le $((kills * 2)) ]; do
    (cd "$work" && exec "$wine" "$exe" <"$add" >"$scratch/killed.out" 2>&1) &
    pid=$!
    # Into the add, at a moment that differs from run to run.
    sleep "$(awk -v r="$round" 'BEGIN { srand(r); printf "%.2f", 1 + rand() * 1.5 }')"
    if kill -KILL "$pid" 2>/dev/null; then
        killed=$((killed + 1))
        wait "$pid" 2>/dev/null
    else
        wait "$pid" 2>/dev/null
        echo "$me: run $round ended (status $?) before its kill; it wrote:"
        iconv -c -f GBK -t UTF-8 "$scratch/killed.out" | tr -d '\r' | tail -n 5
    fi
    round=$((round + 1))
done
stored "after $kills kills"
before=$count
[ "$killed" -eq "$kills" ] || fail "only $killed of $((round - 1)) runs were still running when killed ($kills wanted)"
[ "$before" -gt 0 ] || fail "the killed runs added no rule: they were killed too early to show anything"
[ "$before" -lt $((kills * entries)) ] || fail "the runs ended before they were killed"

cp "$scratch/last-ip.txt" "$work/ip.txt" || fail "cannot write ip.txt"
run_wine last "$exe" <"$add"
[ "$status" -eq 0 ] || fail_run last "the add run after the kills failed"
stored "after the last run"
[ "$count" -eq $((before + last)) ] || fail_run last "the last run added $((count - before)) rules, not $last"
"$wineserver" -k
echo "PASS: $kills kills during adds left $before whole rules; the next add stored all of its $last"
