#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target for a bounded time.
#
#   tests/fuzz/run-fuzzers.sh [seconds-per-target]     (default 60)
#
# Each target starts from its seed corpus (tests/fuzz/corpus/<target>) and a
# working corpus kept under build/fuzz/fuzz-work/<target>, so later runs go on
# from what earlier ones found. Prints the executions and findings of each
# target; exits non-zero when any target found a crash, leak, timeout or
# out-of-memory input (the inputs are kept in build/fuzz/fuzz-work/findings).
# VEK_FUZZ_OPTIONS adds libFuzzer options to every target (-len_control=0 ...).
set -uo pipefail
seconds=${1:-60}
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"

cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz --target vek_fuzz || exit 1

bin=build/fuzz/tests/fuzz
work=build/fuzz/fuzz-work
findings=$work/findings
mkdir -p "$findings"
scratch=$(mktemp -d "${TMPDIR:-/dev/shm}/vek-fuzz-run-XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Target-specific options: the address file reader works in 64 KiB chunks,
# so its inputs must be able to cross one; the program's inputs stay small
# enough that a run of adds at one rule each ends well within the timeout.
options_for() {
  case $1 in
    fuzz_ip_file) echo "-max_len=140000" ;;
    fuzz_console_input) echo "-max_len=4096" ;;
    fuzz_program) echo "-max_len=2048 -dict=tests/fuzz/dict/fuzz_program.dict" ;;
    fuzz_command_line) echo "-max_len=1024 -dict=tests/fuzz/dict/fuzz_command_line.dict" ;;
  esac
}

status=0
printf '%-20s %12s %10s  %s\n' target executions exit findings
# Every target there is a source for (tests/fuzz/fuzz_*.cpp), so that a new
# one is run as soon as it is added.
for source in tests/fuzz/fuzz_*.cpp; do
  target=$(basename "$source" .cpp)
  corpus=$work/$target
  mkdir -p "$corpus"
  log=$work/$target.log
  before=$(ls "$findings" | wc -l)
  # shellcheck disable=SC2046
  VEK_FUZZ_SCRATCH=$scratch "$bin/$target" $(options_for "$target") ${VEK_FUZZ_OPTIONS:-} \
    -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" "$corpus" "tests/fuzz/corpus/$target" >"$log" 2>&1
  rc=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [ -n "$executions" ] || executions=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -1)
  found=$(ls "$findings" | wc -l)
  new=$((found - before))
  printf '%-20s %12s %10s  %s\n' "$target" "${executions:-?}" "$rc" "$new"
  if [ "$rc" -ne 0 ] || [ "$new" -ne 0 ]; then
    status=1
    grep -E 'ERROR|fuzz check failed|SUMMARY|Test unit written' "$log" | head -20
  fi
done
exit $status
