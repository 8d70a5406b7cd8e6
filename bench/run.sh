#!/usr/bin/env bash
# Builds the bench preset, runs vek-bench and prints the results table.
#   bash bench/run.sh            everything (well over half an hour)
#   bash bench/run.sh --quick    a small plan that checks the harness in a minute or two
#   bash bench/run.sh --no-wine  without the section of the .exe under Wine
#   bash bench/run.sh --aims     every row with an aim of this round's speed work, and
#                                its floor, in one run (about half an hour)
#   bash bench/run.sh --runs=K   the whole run K times, each vek-bench in a process of
#                                its own (and a fresh Wine prefix), each run's table
#                                printed, then every run's rows together
# Other arguments go to vek-bench (--big-rounds=N, --benchmark_filter=REGEX). A
# filter matches the whole name, which goes on after the size
# (wine/add-two/300/iterations:9/manual_time): end a size with '/', not '$'.
# The rows of the read, the start-up, the delete among others' rules, the rule
# texts and two adds at once under Wine alone, in about ten minutes:
#   bash bench/run.sh --benchmark_filter='file/cold|startup|delete-foreign|add-per-rule|wine/add-two'
# Two adds at once under Wine, five runs, for the spread across runs:
#   bash bench/run.sh --runs=5 --benchmark_filter='wine/add-two/'
# VEK_BENCH_DIR picks the folder for the files and stores (for instance
# /dev/shm, to take the disk out); by default they live under build/bench.
# The full Google Benchmark report is kept in build/bench/bench-details.txt,
# every timed run in build/bench/bench-runs.csv (with --runs, one of each a run:
# bench-details-N.txt, bench-runs-N.csv).
set -euo pipefail
cd "$(dirname "$0")/.."

# The rows of the speed and memory aims: sync and list at 1, 1,000 and
# 10,000 addresses a rule with the SQLite read floor, the read of 10M lines
# idle and under load against the parallel read floor, the UTF-16 list, the
# long line on Linux and under Wine, and two adds at once under Wine.
aims='^sync-grouped/|^file/cold/10000000/|^file/loaded/|^file/utf16/|^file/long-line/|^wine/long-line/|^wine/add-two/'

start=$SECONDS
given="$*"
wine=yes
runs=1
arguments=()
for argument in "$@"; do
    case $argument in
    --no-wine) wine=no ;;
    --aims) arguments+=("--benchmark_filter=$aims") ;;
    --runs=*)
        runs=${argument#--runs=}
        [[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "run.sh: --runs takes a count: $argument" >&2; exit 2; }
        ;;
    *) arguments+=("$argument") ;;
    esac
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
echo "Measured on $(date -u '+%Y-%m-%d %H:%M UTC') with bash bench/run.sh $given"
echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'),"\
" $((memory_kib / 1024 / 1024)) GiB memory; $(uname -sr); load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "Built with $(g++ --version | head -n 1); SQLite $(sqlite3 --version | cut -d' ' -f1);"\
" Google Benchmark $(dpkg-query -W -f='${Version}' libbenchmark-dev)"
echo

# The Wine section's prefix, with the stand-in DLL registered, and one
# wineserver for all its runs: a fresh one for each run of vek-bench.
wine_folder=
stop_wine() {
    if [ -n "$wine_folder" ]; then
        timeout 60 wineserver -k >/dev/null 2>&1 || true
        rm -rf "$wine_folder"
        wine_folder=
    fi
}
trap stop_wine EXIT
start_wine() {
    wine_folder=$(mktemp -d)
    export WINEPREFIX=$wine_folder/prefix WINEDEBUG=-all
    tests/windows/standin-prefix.sh "$WINEPREFIX"
    wineserver -p
    # The prefix's services start with the first program and keep what it
    # inherited open: started here, they hold none of a timed run's files.
    wine build/windows/tests/windows/rule-registry.exe dump </dev/null >/dev/null 2>&1
}
[ $wine = no ] || set -- --wine="$(pwd)/build/windows" "$@"

# One run of vek-bench: its table in $summary, its report in $details.
run_bench() {
    local details=$1 summary=$2 runs_csv=$3
    shift 3
    [ $wine = no ] || start_wine
    if ! build/bench/bench/vek-bench --benchmark_color=false --summary="$summary" --raw="$runs_csv" "$@" >"$details" 2>&1; then
        tail -n 30 "$details"
        echo "run.sh: vek-bench failed; full report in $details" >&2
        exit 1
    fi
    stop_wine
}

if [ "$runs" = 1 ]; then
    details=build/bench/bench-details.txt
    run_bench "$details" build/bench/bench-summary.md build/bench/bench-runs.csv "$@"
    cat build/bench/bench-summary.md
    echo
    echo "Took $((SECONDS - start)) s (build included); full report in $details, every run in build/bench/bench-runs.csv"
    exit 0
fi

rows=
for run in $(seq 1 "$runs"); do
    details=build/bench/bench-details-$run.txt summary=build/bench/bench-summary-$run.md
    echo "Run $run of $runs, from $(date -u '+%H:%M:%S UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg) at its start"
    run_bench "$details" "$summary" "build/bench/bench-runs-$run.csv" "$@"
    cat "$summary"
    echo
    rows+=$(grep '^| ' "$summary" | grep -v '^| Benchmark |' | sed "s/^| /| run $run: /")$'\n'
done
echo "Every run's rows (each a median over its own rounds, with its quartiles):"
echo
echo "| Benchmark | Size | Measured | Reference | Ratio [quartiles], rounds | Goal | Met |"
echo "|---|---|---|---|---|---|---|"
printf '%s' "$rows"
echo
echo "Took $((SECONDS - start)) s (build included); reports in build/bench/bench-details-N.txt, runs in bench-runs-N.csv"
