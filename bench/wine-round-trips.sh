#!/bin/sh
# Counts the wineserver requests (round trips) that the .exe's add command
# makes per rule, against the stand-in firewall DLL under Wine:
#
#   bash bench/wine-round-trips.sh [SMALL LARGE]
#
# It builds the windows preset, makes a throwaway prefix with the DLL
# registered (tests/windows/standin-prefix.sh) and runs one wineserver for it
# with its request trace on (wineserver -d1). Then the add command (answers
# 1 1 1 1 1 1, one address a rule, then 3 to leave) runs twice from an empty
# rules key: over an ip.txt of SMALL lines (default 100) and of LARGE lines
# (default 300). Each run's requests are the trace lines that its own process
# wrote (its first thread and the threads it made); the figure per rule is
# (requests at LARGE - requests at SMALL) / (LARGE - SMALL), so that start-up,
# the menu and the preflight fall out. It prints that figure, the same for
# every process of the prefix in the run's time, and the per-rule difference
# by request type. The rules each run stored are counted with rule-registry.exe
# dump; a run that fails or stores another number stops the script.
#
# Environment: as for tests/windows/lib.sh (WINE, WINESERVER, VEK_WINE_TIMEOUT,
# VEK_WINE_KEEP=1 keeps the prefix and the traces).
set -u
# shellcheck source=tests/windows/lib.sh
. "$(dirname "$0")/../tests/windows/lib.sh"
# lib.sh takes the top folder to be two above the script's own.
root=$(cd "$(dirname "$0")/.." && pwd)
small=${1:-100}
large=${2:-300}
[ "$large" -gt "$small" ] 2>/dev/null || fail "usage: bash bench/wine-round-trips.sh [SMALL LARGE], SMALL < LARGE"

"$root/scripts/install-deps.sh" windows || fail "scripts/install-deps.sh windows failed"
make_scratch
(cd "$root" && cmake --preset windows && cmake --build --preset windows) >"$scratch/build.log" 2>&1 ||
    { cat "$scratch/build.log"; fail "the windows build failed"; }
exe=$root/build/windows/vek-firewall.exe
registry=$root/build/windows/tests/windows/rule-registry.exe

use_wine
"$root/tests/windows/standin-prefix.sh" "$scratch/prefix" || fail "standin-prefix.sh"
export WINEPREFIX="$scratch/prefix" VEK_FIREWALL_ADMIN=1
unset VEK_FIREWALL_FAULTS
trace=$scratch/trace.txt
# In the foreground of its own background job, so that its trace (standard
# error) goes to the file; lib.sh's clean-up stops it with wineserver -k.
"$wineserver" -f -p -d1 2>"$trace" &
# The prefix's services start with the first program: started here, they are
# in no measured run.
(cd "$work" && timeout "$limit" "$wine" "$registry" dump) </dev/null >/dev/null 2>&1 ||
    fail "rule-registry.exe dump failed in the new prefix"
add=$(answers '1 1 1 1 1 1\n3\n')

# requests RUN UNIXPID: from the slice of the trace $scratch/RUN.trace, the
# request lines of the process whose first thread has that Unix pid (and of
# the threads it made in itself), one request name a line, in
# $scratch/RUN.own; every request line of the slice in $scratch/RUN.all.
requests() {
    awk -v unixpid="$2" -v own="$scratch/$1.own" -v all="$scratch/$1.all" '
        # "0114: init_first_thread( unix_pid=9478, ..." then its reply "0114: init_first_thread() = 0 { pid=0110, tid=0114, ..."
        $2 == "init_first_thread(" && $3 == "unix_pid=" unixpid "," { thread[substr($1, 1, 4)] = 1 }
        # A thread it makes in its own process: "new_thread( process=ffffffff, ..." and the reply "{ tid=011c, ...".
        $2 == "new_thread(" && $3 == "process=ffffffff," && (substr($1, 1, 4) in thread) { making[substr($1, 1, 4)] = 1 }
        $2 == "new_thread()" && (substr($1, 1, 4) in making) {
            delete making[substr($1, 1, 4)]
            if (match($0, /tid=[0-9a-f]+/)) thread[substr($0, RSTART + 4, RLENGTH - 4)] = 1
        }
        # A request is "name( ...", its reply "name() = ...".
        $1 ~ /^[0-9a-f][0-9a-f][0-9a-f][0-9a-f]:$/ && $2 ~ /^[a-z_]+\($/ {
            name = substr($2, 1, length($2) - 1)
            print name >all
            if (substr($1, 1, 4) in thread) print name >own
        }' "$scratch/$1.trace"
    touch "$scratch/$1.own" "$scratch/$1.all"
}

# measure RULES: one add of RULES rules from an empty key; sets own and all,
# its request counts.
measure() {
    awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "10.%d.%d.%d\r\n", int(i / 65536), int(i / 256) % 256, i % 256 }' \
        >"$work/ip.txt" || fail "cannot write ip.txt"
    (cd "$work" && timeout "$limit" "$wine" "$registry" seed) </dev/null >"$scratch/seed.out" 2>&1 ||
        { cat "$scratch/seed.out"; fail "rule-registry.exe seed failed"; }
    before=$(stat -c %s "$trace")
    # The add's process is the one that wine (exec'd by this sh) becomes.
    # shellcheck disable=SC2016
    (cd "$work" && exec timeout "$limit" sh -c 'echo $$ >"$1" && shift && exec "$@"' add "$scratch/pid" "$wine" "$exe") \
        <"$add" >"$scratch/add$1.out" 2>"$scratch/add$1.err"
    status=$?
    pid=$(cat "$scratch/pid")
    after=$(stat -c %s "$trace")
    echo "$status" >"$scratch/add$1.status"
    [ "$status" -eq 0 ] || fail_run "add$1" "the add of $1 rules failed"
    (cd "$work" && timeout "$limit" "$wine" "$registry" dump) </dev/null >"$scratch/dump.out" 2>"$scratch/dump.err" ||
        { cat "$scratch/dump.err"; fail "rule-registry.exe dump refuses what the add of $1 rules left"; }
    stored=$(grep -c . "$scratch/dump.out")
    [ "$stored" -eq "$1" ] || fail_run "add$1" "the add of $1 rules stored $stored"
    tail -c +"$((before + 1))" "$trace" | head -c "$((after - before))" >"$scratch/add$1.trace"
    requests "add$1" "$pid"
    [ -s "$scratch/add$1.own" ] || fail "no request of the add's process (Unix pid $pid) in the trace"
    own=$(wc -l <"$scratch/add$1.own")
    all=$(wc -l <"$scratch/add$1.all")
}

measure "$small"
own_small=$own all_small=$all
measure "$large"
own_large=$own all_large=$all
rules=$((large - small))
per_rule() { awk -v d="$(($2 - $1))" -v n="$rules" 'BEGIN { printf "%.2f", d / n }'; }

echo "wineserver requests of the add command, .exe under Wine, one address a rule ($(wine --version 2>/dev/null))"
echo "  the add's own process: $own_small at $small rules, $own_large at $large rules:" \
    "$(per_rule "$own_small" "$own_large") per rule"
echo "  every process of the prefix meanwhile: $all_small, $all_large: $(per_rule "$all_small" "$all_large") per rule"
echo "  per rule by request (the add's own process):"
sort "$scratch/add$small.own" | uniq -c >"$scratch/small.counts"
sort "$scratch/add$large.own" | uniq -c >"$scratch/large.counts"
awk -v n="$rules" '
    FNR == NR { small[$2] = $1; next }
    { large[$2] = $1 }
    END {
        for (name in small) if (!(name in large)) large[name] = 0
        for (name in large) {
            # A request made once in one run and not in the other is no cost of a rule.
            shown = sprintf("%.2f", (large[name] - small[name]) / n)
            if (shown != "0.00" && shown != "-0.00") printf "    %8s  %s\n", shown, name
        }
    }' "$scratch/small.counts" "$scratch/large.counts" | sort -k1,1nr
