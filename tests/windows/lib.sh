# Sourced by every script in tests/windows: the Wine environment, need, fail,
# the temporary folder, one way to run a program under Wine and show what it
# wrote, and one retry policy for set-up steps.
#
# Environment: WINE, WINEBOOT, WINESERVER (default wine, wineboot and
# wineserver on PATH); VEK_WINE_TIMEOUT, the seconds each Wine step may take
# (default 120); VEK_WINE_SETUP_TRIES, how often a set-up step is tried
# (default 3; the case runner, vek-wine-transcripts, reads it too);
# VEK_WINE_KEEP=1 keeps the temporary folder; MINGW_TRIPLET (default
# x86_64-w64-mingw32) names objdump and windres; CXX (default
# x86_64-w64-mingw32-g++-posix) is the cross compiler.

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
me=$(basename "$0")
wine=${WINE:-wine}
wineboot=${WINEBOOT:-wineboot}
wineserver=${WINESERVER:-wineserver}
limit=${VEK_WINE_TIMEOUT:-120}
export VEK_WINE_SETUP_TRIES="${VEK_WINE_SETUP_TRIES:-3}"
triplet=${MINGW_TRIPLET:-x86_64-w64-mingw32}
cxx=${CXX:-x86_64-w64-mingw32-g++-posix}
scratch=
failures=0

# fail MESSAGE: stops the script.
fail() {
    echo "FAIL: $me: $*"
    exit 1
}

# check_failed MESSAGE: counts a failed check and goes on; finish reports it.
check_failed() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# finish MESSAGE: exits 1 when a check failed, else prints PASS: MESSAGE.
finish() {
    [ "$failures" -eq 0 ] || fail "$failures check(s) failed"
    echo "PASS: $*"
}

# need COMMAND GROUP: stops the script when COMMAND is not installed, naming
# the scripts/install-deps.sh group that installs it.
need() {
    command -v "$1" >/dev/null 2>&1 || fail "needs $1, which is not installed: scripts/install-deps.sh $2"
}

# absolute PATH: PATH from the top of the file system, for programs that run
# in another folder.
absolute() {
    case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac
}

cleanup() {
    # Only the server of this script's own prefix is stopped.
    [ -d "$scratch/prefix" ] && WINEPREFIX="$scratch/prefix" timeout 30 "$wineserver" -k >/dev/null 2>&1
    if [ "${VEK_WINE_KEEP:-0}" = 1 ]; then echo "kept $scratch"; else rm -rf "$scratch"; fi
}

# make_scratch: $scratch, a temporary folder removed at exit with the server
# of any prefix in it, holding $work, an empty folder to run programs in.
make_scratch() {
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/vek-$me.XXXXXX") || fail "cannot make a temporary folder"
    trap cleanup EXIT
    trap 'exit 2' HUP INT TERM
    work=$scratch/work
    mkdir "$work" || fail "cannot make $work"
}

# use_wine: the environment every Wine run here gets: Wine's own messages
# off, no Mono or Gecko installer dialogs, no display, and a Chinese locale,
# which gives a prefix code page 936 as its ANSI code page, as on the Windows
# systems the tool is written for.
use_wine() {
    need "$wine" windows
    need "$wineboot" windows
    need "$wineserver" windows
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    export LC_ALL=zh_CN.UTF-8
}

# A Wine program has been seen, rarely, to fail to start at all
# (ShellExecuteEx failing with an internal error, or exit status 1 with no
# word), so a set-up step that can be repeated as it is gets up to
# $VEK_WINE_SETUP_TRIES tries, the later ones with Wine's error messages on.
# Every try's output goes to $scratch/setup.log, shown when all failed.
run_step() {  # tries, what, command...
    _tries=$1
    _what=$2
    shift 2
    _try=1
    _debug=${WINEDEBUG:--all}
    until WINEDEBUG=$_debug timeout "$limit" "$@" </dev/null >>"$scratch/setup.log" 2>&1; do
        if [ "$_try" -ge "$_tries" ]; then
            cat "$scratch/setup.log"
            fail "$_what failed ($_try of $_tries tries)"
        fi
        _try=$((_try + 1))
        # Starting with -all also keeps Debian's wine script from its hint about wine32.
        _debug=-all,err+all
        echo "$me: $_what failed; try $_try of $_tries" >>"$scratch/setup.log"
    done
}

# set_up WHAT COMMAND...: a set-up step that may be repeated, under that policy.
set_up() {
    run_step "$VEK_WINE_SETUP_TRIES" "$@"
}

# boot_prefix: makes the prefix $WINEPREFIX, an empty folder, with wineboot -i
# (which registers Wine's own classes before it returns), under that policy: a
# try that failed may have left part of a prefix and its server, so the next
# try first stops that server and empties the folder.
boot_prefix() {
    # shellcheck disable=SC2016
    set_up "wineboot -i" sh -c '
        if [ -n "$(ls -A "$WINEPREFIX")" ]; then
            "$1" -k
            find "$WINEPREFIX" -mindepth 1 -delete || exit 1
        fi
        exec "$2" -i' boot_prefix "$wineserver" "$wineboot"
}

# fresh_prefix: a new Wine prefix of this script's own, $scratch/prefix.
fresh_prefix() {
    use_wine
    export WINEPREFIX="$scratch/prefix"
    mkdir -p "$WINEPREFIX" || fail "cannot make $WINEPREFIX"
    boot_prefix
}

# make_locales NAME...: compiles the UTF-8 locales named (zh_CN, en_US) into
# $scratch/locales and points LOCPATH there: Wine takes a run's ANSI code page
# from its locale, and passes non-ASCII environment values on only under a
# real UTF-8 locale, which this image does not ship.
make_locales() {
    need localedef windows
    export LOCPATH="$scratch/locales"
    mkdir -p "$LOCPATH" || fail "cannot make $LOCPATH"
    for _locale in "$@"; do
        [ -f "/usr/share/i18n/locales/$_locale" ] ||
            fail "the locale source $_locale is missing: scripts/install-deps.sh windows installs it (locales)"
        localedef -i "$_locale" -f UTF-8 "$LOCPATH/$_locale.UTF-8" >"$scratch/localedef.log" 2>&1 ||
            fail "localedef could not make $_locale.UTF-8: $(cat "$scratch/localedef.log")"
    done
}

# answers FORMAT: writes printf FORMAT to a file of $scratch and names it, for
# a run's standard input: run_wine add "$exe" <"$(answers '1 1 1 1 1 1\n3\n')".
answers() {
    _answers=$(mktemp "$scratch/answers.XXXXXX") || fail "cannot make a file in $scratch"
    # The format is the caller's own text, never outside input.
    # shellcheck disable=SC2059
    printf "$1" >"$_answers" || fail "cannot write $_answers"
    echo "$_answers"
}

# run_wine NAME PROGRAM [ARGUMENT...]: runs PROGRAM under Wine in $work with
# this function's standard input, leaving standard output and error in
# $scratch/NAME.out and NAME.err and the exit status in $status.
run_wine() {
    _run=$1
    shift
    (cd "$work" && exec timeout "$limit" "$wine" "$@") >"$scratch/$_run.out" 2>"$scratch/$_run.err"
    status=$?
    echo "$status" >"$scratch/$_run.status"
}

# show_run NAME: what the run NAME wrote: its exit status, its standard error
# and its standard output as UTF-8.
show_run() {
    echo "the run $1 ended with exit status $(cat "$scratch/$1.status"); its standard error:"
    cat "$scratch/$1.err"
    echo "its standard output (code page 936 shown as UTF-8):"
    iconv -c -f GBK -t UTF-8 "$scratch/$1.out" | tr -d '\r'
}

# fail_run NAME MESSAGE: shows what the run NAME wrote, then stops the script.
fail_run() {
    show_run "$1"
    fail "$2"
}
