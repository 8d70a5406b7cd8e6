#!/usr/bin/env bash
# Builds the bench preset, runs vek-bench and prints the results table.
# Extra arguments go to vek-bench (e.g. --benchmark_filter=file/).
# The full Google Benchmark report is kept in build/bench/bench-details.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$SECONDS
scripts/install-deps.sh base bench
if ! { cmake --preset bench && cmake --build --preset bench; } >/tmp/vek-bench-build.$$.log 2>&1; then
    cat /tmp/vek-bench-build.$$.log
    rm -f /tmp/vek-bench-build.$$.log
    echo "run.sh: the bench build failed" >&2
    exit 1
fi
mv /tmp/vek-bench-build.$$.log build/bench/bench-build.log

memory_kib=$(awk '/^MemTotal:/ {print $2}' /proc/meminfo)
echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'),"\
" $((memory_kib / 1024 / 1024)) GiB memory; $(uname -sr)"
echo

details=build/bench/bench-details.txt
summary=build/bench/bench-summary.md
if ! build/bench/bench/vek-bench --benchmark_color=false --summary="$summary" "$@" >"$details" 2>&1; then
    tail -n 30 "$details"
    echo "run.sh: vek-bench failed; full report in $details" >&2
    exit 1
fi
cat "$summary"
echo
echo "Took $((SECONDS - start)) s (build included); full report in $details"
