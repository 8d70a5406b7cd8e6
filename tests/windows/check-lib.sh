#!/bin/sh
# Checks the library of the Wine scripts without Wine: a fake wine stands in
# for it. A set-up step is tried as often as VEK_WINE_SETUP_TRIES says, the
# later tries with Wine's error messages on, and a step that keeps failing
# stops the script with its log; a wineboot -i that failed is tried again in
# the emptied prefix; a failed check of a run shows what the run wrote.
#
#   tests/windows/check-lib.sh
set -u
. "$(dirname "$0")/lib.sh"
make_scratch

# Fails until it has been run $1 times, noting each run's WINEDEBUG.
cat >"$scratch/flaky" <<'SCRIPT'
#!/bin/sh
echo "${WINEDEBUG:-unset}" >>"$0.runs"
[ "$(wc -l <"$0.runs")" -ge "$1" ]
SCRIPT
chmod +x "$scratch/flaky"
runs() { tr '\n' ' ' <"$scratch/flaky.runs"; rm -f "$scratch/flaky.runs"; }

expect() {  # what, found, expected
    if [ "$2" = "$3" ]; then echo "ok: $1"; else check_failed "$1: got '$2', expected '$3'"; fi
}

export WINEDEBUG=-all
(set_up "a step" "$scratch/flaky" 3) >"$scratch/out" 2>&1
expect "a step that fails twice passes on the third try" "$?" 0
expect "the later tries have Wine's error messages on" "$(runs)" "-all -all,err+all -all,err+all "

(VEK_WINE_SETUP_TRIES=2 && set_up "a stubborn step" "$scratch/flaky" 5) >"$scratch/out" 2>&1
expect "a step that keeps failing stops the script" "$?" 1
expect "tried as often as VEK_WINE_SETUP_TRIES says" "$(runs)" "-all -all,err+all "
expect "and says so last" "$(tail -n 1 "$scratch/out")" "FAIL: check-lib.sh: a stubborn step failed (2 of 2 tries)"
grep -q "a stubborn step failed; try 2 of 2" "$scratch/out" || check_failed "the log of the tries is not shown"

# A fake wineboot that leaves part of a prefix and fails on its first run,
# noting what each run found in the folder, and a fake wineserver that notes
# how it was called.
cat >"$scratch/wineboot" <<'SCRIPT'
#!/bin/sh
set -eu
echo "[$(ls -A "$WINEPREFIX" | tr '\n' ' ')]" >>"$0.found"
touch "$WINEPREFIX/system.reg"
[ -f "$0.failed" ] || { touch "$0.failed"; exit 1; }
SCRIPT
printf '#!/bin/sh\necho "$*" >>"$0.runs"\n' >"$scratch/wineserver"
chmod +x "$scratch/wineboot" "$scratch/wineserver"
mkdir "$scratch/boot"
(wineboot=$scratch/wineboot && wineserver=$scratch/wineserver && export WINEPREFIX="$scratch/boot" && boot_prefix) >"$scratch/out" 2>&1
expect "a wineboot -i that failed once makes the prefix on the second try" "$?" 0
expect "each try starts in an empty folder" "$(tr '\n' ' ' <"$scratch/wineboot.found")" "[] [] "
expect "after the server of the failed try is stopped" "$(cat "$scratch/wineserver.runs")" "-k"

# A fake wine: writes code page 936 text with CR LF on standard output, a
# line on standard error, and ends with status 3.
cat >"$scratch/wine" <<'SCRIPT'
#!/bin/sh
printf '\267\300\273\360\307\275\r\n'
echo "err: $*" >&2
exit 3
SCRIPT
chmod +x "$scratch/wine"
wine=$scratch/wine
(run_wine probe program.exe </dev/null && fail_run probe "the probe failed") >"$scratch/out" 2>&1
expect "fail_run stops the script" "$?" 1
expect "fail_run shows what the run wrote" "$(cat "$scratch/out")" "the run probe ended with exit status 3; its standard error:
err: program.exe
its standard output (code page 936 shown as UTF-8):
防火墙
FAIL: check-lib.sh: the probe failed"

finish "lib.sh retries set-up steps and shows what a run wrote"
