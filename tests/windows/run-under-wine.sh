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
# whose failure ends the run. See wine-prefix.sh for the environment it reads.
set -u

here=$(cd "$(dirname "$0")" && pwd)
exe=${1:?usage: $0 path/to/vek-firewall.exe}
case $exe in /*) ;; *) exe=$(pwd)/$exe ;; esac
[ -f "$exe" ] || { echo "FAIL: no such file: $exe"; exit 1; }

. "$here/wine-prefix.sh"

cp "$here/wine-session.ip.txt" "$work/ip.txt"
cd "$work" || fail "cannot enter $work"
timeout "$limit" "$wine" "$exe" <"$here/wine-session.stdin" >"$scratch/stdout" 2>"$scratch/stderr"
status=$?

if [ "$status" -ne 1 ]; then
    echo "stderr:"
    cat "$scratch/stderr"
    fail "exit code $status, expected 1"
fi
if ! cmp -s "$here/expected-wine-session.txt" "$scratch/stdout"; then
    echo "standard output differs from expected-wine-session.txt (as UTF-8, CR shown as <CR>):"
    for side in expected actual; do
        if [ $side = expected ]; then from="$here/expected-wine-session.txt"; else from="$scratch/stdout"; fi
        iconv -c -f GBK -t UTF-8 "$from" | sed 's/\r$/<CR>/' >"$scratch/$side.txt"
    done
    diff -u "$scratch/expected.txt" "$scratch/actual.txt"
    cmp "$here/expected-wine-session.txt" "$scratch/stdout"
    fail "transcript mismatch"
fi
echo "PASS: Wine session matches expected-wine-session.txt"
