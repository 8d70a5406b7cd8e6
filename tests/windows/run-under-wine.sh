#!/bin/sh
# Runs the Windows build under Wine through one scripted session and compares
# its standard output, byte for byte, with the recorded transcript; the run
# must also end with exit code 1, as every run does that reports a failure.
#
#   tests/windows/run-under-wine.sh build/windows/vek-firewall.exe
#
# The program runs in a fresh Wine prefix, in a work folder holding only
# ip.txt (wine-session.ip.txt), with wine-session.stdin as its input. Wine's
# firewall objects take every setter and Add without keeping the rule, and
# cannot enumerate, so the session adds first and ends with the delete command,
# whose failure ends the run. Environment: as for lib.sh.
set -u
. "$(dirname "$0")/lib.sh"

exe=$(absolute "${1:?usage: $0 path/to/vek-firewall.exe}")
[ -f "$exe" ] || fail "no such file: $exe"

make_scratch
fresh_prefix
cp "$here/wine-session.ip.txt" "$work/ip.txt" || fail "cannot fill $work"
run_wine session "$exe" <"$here/wine-session.stdin"

[ "$status" -eq 1 ] || fail_run session "exit code $status, expected 1"
if ! cmp -s "$here/expected-wine-session.txt" "$scratch/session.out"; then
    echo "standard output differs from expected-wine-session.txt (as UTF-8, CR shown as <CR>):"
    for side in expected actual; do
        if [ $side = expected ]; then from="$here/expected-wine-session.txt"; else from="$scratch/session.out"; fi
        iconv -c -f GBK -t UTF-8 "$from" | sed 's/\r$/<CR>/' >"$scratch/$side.txt"
    done
    diff -u "$scratch/expected.txt" "$scratch/actual.txt"
    cmp "$here/expected-wine-session.txt" "$scratch/session.out"
    echo "its standard error:"
    cat "$scratch/session.err"
    fail "transcript mismatch"
fi
echo "PASS: Wine session matches expected-wine-session.txt"
