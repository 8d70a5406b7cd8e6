#!/bin/sh
# Runs the .exe under Wine on a terminal, where Wine gives it a console, and
# reads what the terminal shows: the answers are typed on that terminal, as a
# person would, and its screen is the typescript that script(1) keeps, with
# the terminal's control sequences taken out.
#   - Under the console output code pages 936, 437 and 65001 (set by
#     output-code-page.exe before the .exe starts), a table of the status
#     line, a banner row, a menu line and the rule names of a delete walk
#     (one Chinese, one with a character code page 936 lacks, one with a
#     control character), a usage line on standard error, and what the user
#     gave in the ANSI code page (1252 here: a refused address file entry and
#     port text of a command line run), each shown right; the status line
#     in its colour.
#   - A console of its own: run alone on its console with input from it, the
#     .exe writes "按回车键退出。" last and waits for Enter, after choice 3
#     and after a failure; run with another process on the console, or with
#     input from a file, it never waits. (Wine's console on a terminal gives
#     no end of input for Ctrl+Z, so that way out is not seen here.)
#
#   tests/windows/run-console-screen-check.sh build/windows/vek-firewall.exe
#
# The stand-in DLL and output-code-page.exe are taken from the windows
# preset's build beside the .exe. Environment: as for lib.sh.
set -u
. "$(dirname "$0")/lib.sh"
exe=$(absolute "${1:?usage: $0 path/to/vek-firewall.exe}")
build=$(dirname "$exe")
dll=$build/vek-firewall-standin.dll
launcher=$build/tests/windows/output-code-page.exe
need script windows
need iconv windows
for file in "$exe" "$dll" "$launcher"; do [ -f "$file" ] || fail "no such file: $file"; done

make_scratch
# Wine writes to a terminal in the character set of the Unix locale; without
# the locale installed that is ASCII, and every Chinese character is lost.
make_locales zh_CN en_US
"$here/standin-prefix.sh" "$scratch/prefix" "$dll" || fail "standin-prefix.sh"
use_wine
export WINEPREFIX="$scratch/prefix"
cd "$work" || fail "cannot enter $work"
printf '192.0.2.1\r\n' >ip.txt
# E9 is é in code page 1252.
printf '192.0.2.\351\r\n' >ansi.txt

# Three rules of the tool for each delete walk: a Chinese name, a Thai letter
# that code page 936 lacks, and a tab, which is shown as '?'.
{
    printf '\377\376'
    sed 's/$/\r/' <<'EOF' | iconv -f UTF-8 -t UTF-16LE
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\Vek\FirewallStandIn\Rules\0000000001]
"Name"="Vek.Firewall.Rules手工"

[HKEY_LOCAL_MACHINE\Software\Vek\FirewallStandIn\Rules\0000000002]
"Name"="Vek.Firewall.Rulesก"

[HKEY_LOCAL_MACHINE\Software\Vek\FirewallStandIn\Rules\0000000003]
"Name"="Vek.Firewall.Rules	3"
EOF
} >"$scratch/seed.reg" || fail "cannot make seed.reg"
seed() {
    set_up "wine reg import seed.reg" sh -c "cd \"$scratch\" && \"$wine\" reg import seed.reg"
}

# The screen of the current run, as lines of text. Wine's console writes a
# line as it is written, and skips blanks it has just cleared with a cursor
# move forward (ESC [ n C): that is n blanks on the screen. Other control
# sequences (colours, the cursor shown and hidden) and carriage returns go.
screen() {
    perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\r//g' "$scratch/typescript"
}
# Waits until the screen shows the line.
wait_for() {
    waited=0
    until screen | grep -Fxq -- "$1"; do
        [ "$waited" -lt "$((limit * 10))" ] || { screen; fail "$run: the screen never showed \"$1\""; }
        sleep 0.1
        waited=$((waited + 1))
    done
}
# Starts COMMAND on a terminal of its own; press sends keys to it. Wine's
# console puts the terminal in the mode set here itself (no echo, no line
# editing, CR kept as CR), but on a loaded machine not always before the
# prompt shows: a key that came in the terminal's first mode reached the
# program as "2^J", echoed and never Enter. So the terminal starts that way.
start() {  # name, command
    run=$1
    rm -f "$scratch/typescript" "$scratch/keys" "$scratch/status"
    mkfifo "$scratch/keys" || fail "cannot make a fifo"
    : >"$scratch/typescript"
    (
        timeout "$limit" script -qfec "stty -echo -icanon -icrnl && $2" "$scratch/typescript" <"$scratch/keys" >/dev/null 2>&1
        echo $? >"$scratch/status"
    ) &
    exec 3>"$scratch/keys"
}
press() { printf '%b' "$1" >&3; }
# Waits for the run to end and checks its exit status.
ended() {  # expected status
    exec 3>&-
    wait
    status=$(cat "$scratch/status")
    [ "$status" = "$1" ] || { screen; fail "$run: exit status $status, expected $1"; }
}

status_line='程序有管理员权限,可以正常运行!'
banner_row='Vek 防火墙规则批量添加工具 —— Vek 出品'
menu_line='2. 删除规则'
menu_last='3. 退出程序'
pause_line='按回车键退出。'
rows="status line|$status_line
banner row|$banner_row
menu line|$menu_line
Chinese rule name|已删除规则: Vek.Firewall.Rules手工
rule name beyond 936|已删除规则: Vek.Firewall.Rulesก
control character|已删除规则: Vek.Firewall.Rules?3
usage line (stderr)|用法: vek-firewall --help
address file entry|ansi.txt 第 1 行被防火墙拒绝: 192.0.2.é
port text|端口被防火墙拒绝: 80é"

# The table: one delete walk for each output code page.
wrong=0
for codepage in 936 437 65001; do
    seed
    start "code page $codepage" "\"$wine\" \"$launcher\" $codepage \"$exe\""
    wait_for "$menu_last"
    press '2\r'
    wait_for '防火墙规则删除成功。'
    wait_for "$menu_last"
    press '3\r'
    wait_for '您已退出防火墙操作。'
    ended 0
    screen >"$scratch/screen.$codepage"
    cp "$scratch/typescript" "$scratch/raw.$codepage"
    start "code page $codepage, a usage error" "\"$wine\" \"$launcher\" $codepage \"$exe\" --no-such-option"
    ended 2
    screen >>"$scratch/screen.$codepage"
    # Under an English locale Wine makes 1252 the ANSI code page of the run.
    start "code page $codepage, ANSI code page 1252" "LC_ALL=en_US.UTF-8 \"$wine\" \"$launcher\" $codepage \"$exe\" add --direction in --protocol tcp --action allow --ports 80é --per-rule 1 --file ansi.txt"
    ended 1
    screen >>"$scratch/screen.$codepage"
done
printf '%-22s %-6s %-6s %s\n' '' 936 437 65001
echo "$rows" | while IFS='|' read -r label line; do
    printf '%-22s' "$label"
    for codepage in 936 437 65001; do
        if grep -Fxq -- "$line" "$scratch/screen.$codepage"; then printf ' %-6s' shown; else printf ' %-6s' WRONG; fi
    done
    echo
done
for codepage in 936 437 65001; do
    echo "$rows" | while IFS='|' read -r label line; do grep -Fxq -- "$line" "$scratch/screen.$codepage" || exit 1; done ||
        { cat "$scratch/screen.$codepage"; wrong=1; echo "FAIL: not every line shown right under code page $codepage"; }
    # Wine's console shows the bright green attribute as SGR 92.
    grep -Fq "$(printf '\033[92m')$status_line" "$scratch/raw.$codepage" ||
        { wrong=1; echo "FAIL: code page $codepage: the status line is not bright green"; }
    grep -Fxq -- "$pause_line" "$scratch/screen.$codepage" &&
        { wrong=1; echo "FAIL: code page $codepage: waited for Enter with another process on the console"; }
done
[ "$wrong" -eq 0 ] || exit 1

# A console of its own waits for Enter after the last line, however the run
# ended, and only Enter ends the wait.
alone() {  # name, what ends the run, the line before the pause, exit status
    start "$1" "\"$wine\" \"$exe\""
    wait_for "$menu_last"
    press "$2"
    wait_for "$3"
    wait_for "$pause_line"
    [ "$(screen | grep -v '^$' | tail -n 1)" = "$pause_line" ] || { screen; fail "$run: the pause line is not last"; }
    sleep 1
    [ ! -f "$scratch/status" ] || { screen; fail "$run: ended without Enter"; }
    press '\r'
    ended "$4"
    echo "PASS: $run: \"$pause_line\" last, then the wait for Enter"
}
alone "choice 3" '3\r' '您已退出防火墙操作。' 0
export VEK_FIREWALL_FAULTS=get_Rules=0x80004005
alone "a failure" '2\r' '防火墙操作失败，错误代码：-2147467259 (0x80004005)' 1
unset VEK_FIREWALL_FAULTS

# Input from a file: no one to press Enter.
printf '3\n' >answers.txt
start "input from a file" "\"$wine\" \"$exe\" <answers.txt"
ended 0
screen | grep -Fxq '您已退出防火墙操作。' || { screen; fail "$run: no leave line"; }
! screen | grep -Fxq -- "$pause_line" || { screen; fail "$run: waited for Enter"; }
echo "PASS: input from a file, or another process on the console: no wait"
