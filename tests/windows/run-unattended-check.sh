#!/bin/sh
# Runs nobody watches end without waiting for Enter. Under Wine on a terminal
# (made by script(1)), where Wine gives the .exe a console of its own:
#   - a command line alone on its console (as Task Scheduler, a service or any
#     launcher that gives it a console of its own starts it): `list` writes
#     its lines and ends, with no "按回车键退出。";
#   - the menu started alone on a console without a window (CREATE_NO_WINDOW),
#     or on this console with its window asked hidden (SW_HIDE): it ends
#     (here at once, as the firewall cannot be made) without waiting;
#   - the command line on such consoles too;
#   - and, as a person starts it in a window of its own, the menu still
#     writes "按回车键退出。" last and waits for Enter.
# The wait of the menu is checked further by run-console-screen-check.sh.
#
#   tests/windows/run-unattended-check.sh build/windows/vek-firewall.exe
#
# The stand-in DLL and start-alone.exe are taken from the windows preset's
# build beside the .exe. Environment: as for lib.sh.
set -u
. "$(dirname "$0")/lib.sh"
exe=$(absolute "${1:?usage: $0 path/to/vek-firewall.exe}")
build=$(dirname "$exe")
dll=$build/vek-firewall-standin.dll
launcher=$build/tests/windows/start-alone.exe
need script windows
need iconv windows
for file in "$exe" "$dll" "$launcher"; do [ -f "$file" ] || fail "no such file: $file"; done

make_scratch
make_locales zh_CN
"$here/standin-prefix.sh" "$scratch/prefix" "$dll" || fail "standin-prefix.sh"
use_wine
export WINEPREFIX="$scratch/prefix"
cd "$work" || fail "cannot enter $work"

pause_line='按回车键退出。'
# The screen of the last run, as lines of text (see run-console-screen-check.sh).
screen() {
    perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\r//g' "$scratch/typescript"
}
# on_terminal NAME COMMAND: runs COMMAND on a terminal of its own with no key
# ever pressed, and leaves its exit status in $status. A run that waits for
# Enter is ended by the timeout and fails.
on_terminal() {
    run=$1
    timeout "$limit" script -qfec "stty -echo -icanon -icrnl && $2" "$scratch/typescript" </dev/null >/dev/null 2>&1
    status=$?
    [ "$status" -ne 124 ] || { screen; fail "$run: still waiting after $limit s"; }
}
# ends NAME STATUS LINE COMMAND: the run ends by itself with STATUS, its
# screen shows LINE (when not empty) and never the pause line.
ends() {
    on_terminal "$1" "$4"
    [ "$status" -eq "$2" ] || { screen; fail "$run: exit status $status, expected $2"; }
    [ -z "$3" ] || screen | grep -Fxq -- "$3" || { screen; fail "$run: the screen never showed \"$3\""; }
    ! screen | grep -Fxq -- "$pause_line" || { screen; fail "$run: waited for Enter"; }
    echo "PASS: $run: ended by itself, exit status $status, no \"$pause_line\""
}

# What Task Scheduler runs: a command line alone on a console of its own.
ends "list alone on its console" 0 '共 0 条规则。' "\"$wine\" \"$exe\" list"
printf '192.0.2.1\r\n' >ip.txt
ends "sync alone on its console" 0 '同步完成：新增 1 条，更新 0 条，删除 0 条规则。' \
    "\"$wine\" \"$exe\" sync --direction in --protocol tcp --action block --per-rule 1"
# Consoles no person sees: the menu ends without its wait as soon as it
# cannot go on (the firewall object fails), and so does a command line.
for how in no-window hidden; do
    # A console without a window shows nothing on the terminal.
    if [ "$how" = hidden ]; then shown='防火墙操作失败，错误代码：-2147467259 (0x80004005)'; listed='共 1 条规则。'; else shown=; listed=; fi
    ends "the menu, $how" 1 "$shown" \
        "VEK_FIREWALL_FAULTS=CoCreateInstance:NetFwPolicy2=0x80004005 \"$wine\" \"$launcher\" $how \"$exe\""
    ends "list, $how" 0 "$listed" "\"$wine\" \"$launcher\" $how \"$exe\" list"
done

# As a person starts it: alone on a console with a window, the menu waits
# for Enter after its last line.
run="the menu in a window of its own"
mkfifo "$scratch/keys" || fail "cannot make a fifo"
: >"$scratch/typescript"
(
    VEK_FIREWALL_FAULTS=CoCreateInstance:NetFwPolicy2=0x80004005 timeout "$limit" \
        script -qfec "stty -echo -icanon -icrnl && \"$wine\" \"$exe\"" "$scratch/typescript" <"$scratch/keys" >/dev/null 2>&1
    echo $? >"$scratch/status"
) &
exec 3>"$scratch/keys"
waited=0
until screen | grep -Fxq -- "$pause_line"; do
    [ "$waited" -lt "$((limit * 10))" ] || { screen; fail "$run: the screen never showed \"$pause_line\""; }
    sleep 0.1
    waited=$((waited + 1))
done
sleep 1
[ ! -f "$scratch/status" ] || { screen; fail "$run: ended without Enter"; }
printf '\r' >&3
exec 3>&-
wait
[ "$(cat "$scratch/status")" = 1 ] || { screen; fail "$run: exit status $(cat "$scratch/status"), expected 1"; }
echo "PASS: $run: \"$pause_line\", then the wait for Enter"
