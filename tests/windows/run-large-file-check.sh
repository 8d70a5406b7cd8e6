#!/bin/sh
# A large ip.txt, read by the .exe under Wine in pieces at once: the banner's
# count, the line of a NUL in the file's last piece, and a 0x1A in a middle
# piece that ends the content (a NUL after it is never seen), and the peak
# memory of a run that reads the file and leaves. Wine's own
# firewall objects serve the runs (no firewall call is made: a NUL stops the
# add before it asks, and a refused first answer ends it).
#
#   tests/windows/run-large-file-check.sh build/windows/vek-firewall.exe
#
# Environment: as for lib.sh.
set -u
. "$(dirname "$0")/lib.sh"

exe=$(absolute "${1:?usage: $0 path/to/vek-firewall.exe}")
[ -f "$exe" ] || fail "no $exe: build it with cmake --preset windows && cmake --build --preset windows"

make_scratch
fresh_prefix

# lines COUNT: COUNT addresses, CR LF after each (13 to 16 bytes a line).
lines() {
    awk -v count="$1" 'BEGIN { for (i = 0; i < count; ++i) printf "10.%d.%d.%d\r\n", i % 256, int(i / 256) % 256, int(i / 65536) % 256 }'
}

# shown RUN: the run's output as UTF-8 lines.
shown() {
    iconv -f GBK -t UTF-8 "$scratch/$1.out" | sed 's/\r$//' >"$scratch/$1.txt" || fail_run "$1" "the output is not code page 936 text"
}

# About 30 MB: several pieces, the NUL in the last one.
{ lines 2000000 && printf '192.0.2.1\000x\r\n'; } >"$work/ip.txt" || fail "cannot write $work/ip.txt"
run_wine nul "$exe" <"$(answers '1\n3\n')"
shown nul
grep -qx '当前ip.txt文件中共有 2000001 行IP或IP段.请仔细核对,如数量不对,请检查是否每行一个ip或者ip段.' "$scratch/nul.txt" ||
    check_failed "the banner does not count 2000001 lines"
grep -qx 'ip.txt 第 2000001 行含有空字符，请检查文件的编码。' "$scratch/nul.txt" ||
    check_failed "the NUL on the last line is not named"
[ "$failures" -eq 0 ] || fail_run nul "the file with a NUL at its end"

# A 0x1A after 1,500,000 lines ends the content; the NUL after it is not read.
{ lines 1500000 && printf '\032' && printf '192.0.2.1\000x\r\n' && lines 500000; } >"$work/ip.txt" ||
    fail "cannot write $work/ip.txt"
run_wine stop "$exe" <"$(answers '1\n9\n3\n')"
shown stop
grep -qx '当前ip.txt文件中共有 1500000 行IP或IP段.请仔细核对,如数量不对,请检查是否每行一个ip或者ip段.' "$scratch/stop.txt" ||
    check_failed "the banner does not count the 1500000 lines before the 0x1A"
grep -q '含有空字符' "$scratch/stop.txt" && check_failed "a NUL after the 0x1A was read"
grep -q '请选择防火墙规则的方向' "$scratch/stop.txt" || check_failed "the add did not ask its first question"
[ "$failures" -eq 0 ] || fail_run stop "the file that a 0x1A ends"
# peak_kib NAME: runs the .exe as run_wine does, leaving at once, and prints
# the run's peak resident set in KiB (Wine's own included).
peak_kib() {
    (cd "$work" && exec python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' timeout "$limit" "$wine" "$exe" <"$(answers '3\n')")
}

# The text is held once: the read's last probe for more found the buffer
# full and doubled it, which on Windows copies the text to a new block (a
# peak of twice the file).
printf '192.0.2.1\r\n' >"$work/ip.txt" || fail "cannot write $work/ip.txt"
one=$(peak_kib) || fail "cannot measure a run over a one-line file"
lines 2000000 >"$work/ip.txt" || fail "cannot write $work/ip.txt"
size=$(wc -c <"$work/ip.txt")
large=$(peak_kib) || fail "cannot measure a run over the large file"
echo "peak over a one-line file $one KiB, over $size bytes $large KiB"
[ $(((large - one) * 1024)) -lt $((size * 3 / 2)) ] ||
    fail "reading $size bytes took the peak $((large - one)) KiB above a one-line run's, more than 1.5 times the file"
finish "a large ip.txt under Wine: its count, a NUL in its last piece, a 0x1A in a middle one, the text held once"
