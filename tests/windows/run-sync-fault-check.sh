#!/bin/sh
# The sync's fault sweep under Wine, a smaller table than the Linux build's
# (tests/faults/FaultSweep_test.cpp): against the stand-in firewall DLL, each
# write of a sync fails in turn (every Add, each setter it makes on a live
# rule, every Remove: the Nth call of each, N = 1, 2, ... until a run no
# longer reaches it) over a list edited and settings changed. After each
# failed run: exit status 1 with its 同步失败 line, every address wanted both
# before and after still in one of the tool's rules, no rule wider than
# asked (each address an entry of the list or one the rule held before);
# then a sync without faults ends with 同步完成 and the one after it with
# 同步完成：无变化。.
#
#   tests/windows/run-sync-fault-check.sh build/windows/vek-firewall.exe [DLL]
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

tab=$(printf '\t')
description='此规则由 Vek 防火墙规则批量添加工具创建。'
group='Vek防火墙规则'
# rule N ADDRESSES: one of the tool's rules as an add of the old settings
# (inbound, TCP port 80, block) made it.
rule() {
    printf '%s\n' "Vek.Firewall.Rules$1$tab$description$tab$group${tab}0${tab}1${tab}1${tab}6${tab}80$tab$2${tab}2147483647${tab}All"
}
{
    rule 1 192.0.2.1,192.0.2.2
    rule 2 192.0.2.3,192.0.2.4
    rule 3 192.0.2.5,192.0.2.6
    rule 4 192.0.2.7
} >"$scratch/seed.txt"
# The list edited: its second line gone, one inserted at the top, its last
# replaced; and the settings changed: outbound, UDP port 53, allow.
printf '198.51.100.1\r\n192.0.2.1\r\n192.0.2.3\r\n192.0.2.4\r\n192.0.2.5\r\n192.0.2.6\r\n203.0.113.9\r\n' >"$work/ip.txt"
set -- sync --direction out --protocol udp --action allow --ports 53 --per-rule 2
kept='192.0.2.1 192.0.2.3 192.0.2.4 192.0.2.5 192.0.2.6'
listed=',198.51.100.1,192.0.2.1,192.0.2.3,192.0.2.4,192.0.2.5,192.0.2.6,203.0.113.9,'
before_all=',192.0.2.1,192.0.2.2,192.0.2.3,192.0.2.4,192.0.2.5,192.0.2.6,192.0.2.7,'

seed() {
    (cd "$work" && timeout "$limit" "$wine" "$registry" seed) <"$scratch/seed.txt" >"$scratch/seed.log" 2>&1 ||
        { cat "$scratch/seed.log"; fail "rule-registry.exe seed failed"; }
}
dump() {
    (cd "$work" && timeout "$limit" "$wine" "$registry" dump) >"$scratch/dump.txt" 2>"$scratch/dump.err" ||
        { cat "$scratch/dump.err"; fail "rule-registry.exe dump refuses what the key holds"; }
}
last_line() { iconv -c -f GBK -t UTF-8 "$scratch/$1.out" | tr -d '\r' | tail -n 1; }

seed
run_wine clean "$exe" "$@"
[ "$status" -eq 0 ] || fail_run clean "the sync without faults failed"
clean=$(cat "$scratch/clean.out")

runs=0
for operation in Add Remove put_RemoteAddresses put_Direction put_Action put_Protocol put_LocalPorts; do
    nth=1
    while :; do
        seed
        VEK_FIREWALL_FAULTS="$operation#$nth=0x80004005" run_wine faulted "$exe" "$@"
        # A run that no longer reaches the Nth call is the one without faults.
        if [ "$(cat "$scratch/faulted.out")" = "$clean" ] && [ "$status" -eq 0 ]; then break; fi
        what="$operation#$nth failed"
        runs=$((runs + 1))
        [ "$status" -eq 1 ] || { show_run faulted; check_failed "$what: exit status $status, not 1"; }
        iconv -c -f GBK -t UTF-8 "$scratch/faulted.out" | grep -q '^同步失败：' ||
            { show_run faulted; check_failed "$what: no 同步失败 line"; }
        dump
        # The tool's rules after the run: every address wanted before and
        # after is in one of them; each address they hold is in the list or
        # was held before (leaving).
        held=$(awk -F '\t' '$1 ~ /^Vek\.Firewall\.Rules[1-9][0-9]*$/ { print $9 }' "$scratch/dump.txt" | tr ',' '\n')
        for address in $kept; do
            printf '%s\n' "$held" | grep -qx "$address" ||
                check_failed "$what: $address, wanted before and after, is in no rule"
        done
        for address in $held; do
            case "$listed$before_all" in *",$address,"*) ;; *) check_failed "$what: a rule holds $address" ;; esac
        done
        run_wine next "$exe" "$@"
        case $(last_line next) in 同步完成：*) ;; *) show_run next; check_failed "$what: the next sync did not finish the job" ;; esac
        run_wine after "$exe" "$@"
        [ "$(last_line after)" = "同步完成：无变化。" ] ||
            { show_run after; check_failed "$what: the sync after the next still changed something"; }
        nth=$((nth + 1))
        [ "$nth" -le 30 ] || fail "no end to the calls of $operation"
    done
done
"$wineserver" -k
[ "$runs" -ge 10 ] || fail "only $runs runs met their fault"
finish "$runs syncs, each with one write failed, left no address out and the next sync converged"
