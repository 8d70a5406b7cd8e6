#!/bin/sh
# A path of more than 260 characters, with Windows' long path switch set
# (HKLM\SYSTEM\CurrentControlSet\Control\FileSystem LongPathsEnabled=1) as a
# machine that allows them has it: the .exe, whose manifest says it is long
# path aware (check-exe.sh checks that), reads the file --file names there,
# and names a missing one by its whole path. The stand-in DLL serves the
# runs (a preview adds nothing); Wine's own firewall objects cannot say
# whether local rules apply, which a clean run asks.
#
#   tests/windows/run-long-path-check.sh build/windows/vek-firewall.exe
#
# Environment: as for lib.sh.
set -u
. "$(dirname "$0")/lib.sh"

exe=$(absolute "${1:?usage: $0 path/to/vek-firewall.exe}")
[ -f "$exe" ] || fail "no $exe: build it with cmake --preset windows && cmake --build --preset windows"
dll=$(dirname "$exe")/vek-firewall-standin.dll
[ -f "$dll" ] || fail "no such file: $dll"

make_scratch
"$here/standin-prefix.sh" "$scratch/prefix" "$dll" || fail "standin-prefix.sh"
use_wine
export WINEPREFIX="$scratch/prefix"
set_up "setting LongPathsEnabled" "$wine" reg add 'HKLM\SYSTEM\CurrentControlSet\Control\FileSystem' \
    /v LongPathsEnabled /t REG_DWORD /d 1 /f

part=$(printf 'folder-of-a-long-name-%s' 0123456789012345678901234567890123456789012345678901234567890123456789)
long="$part/$part/$part"
mkdir -p "$work/$long" || fail "cannot make $work/$long"
printf '192.0.2.1\r\n192.0.2.2\r\n' >"$work/$long/ip.txt" || fail "cannot write the long path's ip.txt"
[ "${#long}" -gt 260 ] || fail "the path is only ${#long} characters"

shown() {
    iconv -f GBK -t UTF-8 "$scratch/$1.out" | sed 's/\r$//' >"$scratch/$1.txt" || fail_run "$1" "the output is not code page 936 text"
}

run_wine found "$exe" add --what-if --direction in --protocol any --action block --per-rule 10 --file "$long/ip.txt" </dev/null
shown found
grep -qx '  入站，阻止，任意协议，全部端口，2 个地址' "$scratch/found.txt" || check_failed "the file at the long path was not read"
[ "$status" -eq 0 ] || check_failed "reading the long path: exit status $status, not 0"
[ "$failures" -eq 0 ] || fail_run found "the file at a path of ${#long} characters"

run_wine missing "$exe" add --what-if --direction in --protocol any --action block --per-rule 10 --file "$long/none.txt" </dev/null
shown missing
where="Z:$(cd "$work" && pwd -P | tr '/' '\\')\\$(echo "$long" | tr '/' '\\')\\none.txt"
grep -qxF "位置: $where；原因: 文件不存在" "$scratch/missing.txt" || fail_run missing "the missing file is not named by its whole path"
[ "$status" -eq 1 ] || fail_run missing "exit status $status, not 1"
finish "a --file path of ${#long} characters under Wine, with long paths enabled"
