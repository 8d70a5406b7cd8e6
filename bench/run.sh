#!/usr/bin/env bash
# Builds the bench preset, runs vek-bench and prints the results table.
#   bash bench/run.sh            everything (about 40 minutes)
#   bash bench/run.sh --quick    a small plan that checks the harness in a minute or two
#   bash bench/run.sh --no-wine  without the section of the .exe under Wine
# Other arguments go to vek-bench (--big-rounds=N, --benchmark_filter=add/). The
# rows of the read, the start-up, the delete among others' rules, the rule
# texts and two adds at once under Wine alone, in about ten minutes:
#   bash bench/run.sh --benchmark_filter='file/cold|startup|delete-foreign|add-per-rule|wine/add-two'
# VEK_BENCH_DIR picks the folder for the files and stores (for instance
# /dev/shm, to take the disk out); by default they live under build/bench.
# The full Google Benchmark report is kept in build/bench/bench-details.txt,
# every timed run in build/bench/bench-runs.csv.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$SECONDS
wine=yes
arguments=()
for argument in "$@"; do
    if [ "$argument" = --no-wine ]; then wine=no; else arguments+=("$argument"); fi
done
set -- "${arguments[@]+"${arguments[@]}"}"

scripts/install-deps.sh base bench
[ $wine = no ] || scripts/install-deps.sh windows
build() {
    cmake --preset bench && cmake --build --preset bench || return 1
    [ $wine = no ] || { cmake --preset windows && cmake --build --preset windows; }
}
log=$(mktemp)
if ! build >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    echo "run.sh: the bench build failed" >&2
    exit 1
fi
mv "$log" build/bench/bench-build.log

memory_kib=$(awk '/^MemTotal:/ {print $2}' /proc/meminfo)
echo "Measured on $(date -u '+%Y-%m-%d %H:%M UTC') with bash bench/run.sh $*"
echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'),"\
" $((memory_kib / 1024 / 1024)) GiB memory; $(uname -sr); load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "Built with $(g++ --version | head -n 1); SQLite $(sqlite3 --version | cut -d' ' -f1);"\
" Google Benchmark $(dpkg-query -W -f='${Version}' libbenchmark-dev)"
echo

# The Wine section's prefix, with the stand-in DLL registered, and one
# wineserver for all its runs.
if [ $wine = yes ]; then
    wine_folder=$(mktemp -d)
    export WINEPREFIX=$wine_folder/prefix WINEDEBUG=-all
    stop_wine() {
        timeout 60 wineserver -k >/dev/null 2>&1 || true
        rm -rf "$wine_folder"
    }
    trap stop_wine EXIT
    tests/windows/standin-prefix.sh "$WINEPREFIX"
    wineserver -p
    # The prefix's services start with the first program and keep what it
    # inherited open: started here, they hold none of a timed run's files.
    wine build/windows/tests/windows/rule-registry.exe dump </dev/null >/dev/null 2>&1
    set -- --wine="$(pwd)/build/windows" "$@"
fi

details=build/bench/bench-details.txt
summary=build/bench/bench-summary.md
runs=build/bench/bench-runs.csv
if ! build/bench/bench/vek-bench --benchmark_color=false --summary="$summary" --raw="$runs" "$@" >"$details" 2>&1; then
    tail -n 30 "$details"
    echo "run.sh: vek-bench failed; full report in $details" >&2
    exit 1
fi
cat "$summary"
echo
echo "Took $((SECONDS - start)) s (build included); full report in $details, every run in $runs"
