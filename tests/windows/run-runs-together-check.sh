#!/bin/sh
# One run changes the firewall at a time, under Wine against the stand-in
# firewall DLL: two and then three syncs of one list started together on an
# empty store leave the rules of one sync (one run adds them, each other run
# says once that it waits, then finds nothing to do), and a sync killed
# while it holds the lock (an abandoned mutex) keeps no later run waiting.
#
#   tests/windows/run-runs-together-check.sh build/windows/vek-firewall.exe [DLL]
set -u
. "$(dirname "$0")/lib.sh"

exe=$(absolute "${1:?usage: $0 path/to/vek-firewall.exe [path/to/vek-firewall-standin.dll]}")
dll=$(absolute "${2:-$(dirname "$exe")/vek-firewall-standin.dll}")
registry=$(dirname "$exe")/tests/windows/rule-registry.exe
[ -f "$exe" ] || fail "no such file: $exe"
[ -f "$dll" ] || fail "no such file: $dll"
[ -f "$registry" ] || fail "no such file: $registry"

use_wine
make_scratch
"$here/standin-prefix.sh" "$scratch/prefix" "$dll" || fail "standin-prefix.sh"
export WINEPREFIX="$scratch/prefix" VEK_FIREWALL_ADMIN=1
unset VEK_FIREWALL_FAULTS
"$wineserver" -p 600 || fail "cannot start the server"

waiting='另一个 vek-firewall 正在更改防火墙规则，等待其完成…'
# list N: the first N addresses of one list, as ip.txt.
list() {
    awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "10.%d.%d.%d\r\n", int(i / 65536), int(i / 256) % 256, i % 256 }' \
        >"$work/ip.txt" || fail "cannot write ip.txt"
}
text() { iconv -c -f GBK -t UTF-8 "$scratch/$1.out" | tr -d '\r'; }
rules() {
    (cd "$work" && timeout "$limit" "$wine" "$registry" dump) >"$scratch/dump.txt" 2>"$scratch/dump.err" ||
        { cat "$scratch/dump.err"; fail "rule-registry.exe dump refuses what the key holds"; }
    count=$(grep -c . "$scratch/dump.txt")
}
empty_store() {
    (cd "$work" && timeout "$limit" "$wine" "$registry" seed) </dev/null >/dev/null 2>&1 || fail "cannot empty the store"
}

# together N: N syncs of 2,000 addresses at 100 a rule started at once.
together() {
    empty_store
    list 2000
    i=1
    while [ "$i" -le "$1" ]; do
        (cd "$work" && exec timeout "$limit" "$wine" "$exe" sync --direction in --protocol tcp --action block \
            --per-rule 100) >"$scratch/run$i.out" 2>"$scratch/run$i.err" &
        eval "pid$i=\$!"
        i=$((i + 1))
    done
    firsts=0
    unchanged=0
    i=1
    while [ "$i" -le "$1" ]; do
        eval "wait \$pid$i"
        status=$?
        echo "$status" >"$scratch/run$i.status"
        [ "$status" -eq 0 ] || { show_run "run$i"; check_failed "$1 syncs together: run $i ended with $status"; }
        last=$(text "run$i" | tail -n 1)
        [ "$last" = "同步完成：新增 20 条，更新 0 条，删除 0 条规则。" ] && firsts=$((firsts + 1))
        if [ "$last" = "同步完成：无变化。" ]; then
            unchanged=$((unchanged + 1))
            text "run$i" | grep -q '^已' && { show_run "run$i"; check_failed "$1 syncs together: run $i changed a rule"; }
        fi
        [ "$(text "run$i" | grep -c "^$waiting\$")" -le 1 ] || check_failed "$1 syncs together: run $i said it waits twice"
        i=$((i + 1))
    done
    [ "$firsts" -eq 1 ] || check_failed "$1 syncs together: $firsts runs added the rules, not 1"
    [ "$unchanged" -eq $(($1 - 1)) ] || check_failed "$1 syncs together: $unchanged runs found nothing to do, not $(($1 - 1))"
    rules
    [ "$count" -eq 20 ] || check_failed "$1 syncs together left $count rules, not 20"
    [ "$(cut -f1 "$scratch/dump.txt" | sort -u | wc -l)" -eq 20 ] || check_failed "$1 syncs together: a name held twice"
    echo "$me: $1 syncs together: one added the 20 rules, $unchanged found nothing to do"
}
together 2
together 3

# A sync killed while it holds the lock.
empty_store
list 20000
(cd "$work" && exec "$wine" "$exe" sync --direction in --protocol tcp --action block --per-rule 1) \
    >"$scratch/killed.out" 2>&1 &
pid=$!
tries=0
until [ "$(text killed | grep -c '^已添加规则')" -ge 3 ]; do
    tries=$((tries + 1))
    [ "$tries" -le 600 ] || fail "the sync to kill added no rule in a minute"
    sleep 0.1
done
kill -KILL "$pid" 2>/dev/null || fail "the sync ended before its kill"
wait "$pid" 2>/dev/null
list 5
run_wine next "$exe" sync --direction in --protocol tcp --action block --per-rule 1
[ "$status" -eq 0 ] || fail_run next "the sync after the kill failed"
text next | grep -q "^$waiting\$" && check_failed "the sync after the kill waited for the killed run"
case $(text next | tail -n 1) in 同步完成：*) ;; *) show_run next; check_failed "the sync after the kill did not finish" ;; esac
rules
[ "$count" -eq 5 ] || check_failed "after the kill and a sync of 5 addresses, $count rules"
run_wine again "$exe" sync --direction in --protocol tcp --action block --per-rule 1
[ "$(text again | tail -n 1)" = "同步完成：无变化。" ] || { show_run again; check_failed "the second sync after the kill changed something"; }
"$wineserver" -k
finish "syncs started together each wrote only what the one before left; a killed holder freed the lock"
