# Sourced by the scripts that run Windows programs under Wine. Makes a
# temporary folder ($scratch) holding a fresh Wine prefix and an empty work
# folder ($work), removed on exit, and defines fail().
#
# Environment: WINE (default wine), WINEBOOT (default wineboot), WINESERVER
# (default wineserver), VEK_WINE_TIMEOUT in seconds for each Wine step
# (default 120). Set VEK_WINE_KEEP=1 to keep the temporary folder.

wine=${WINE:-wine}
wineboot=${WINEBOOT:-wineboot}
wineserver=${WINESERVER:-wineserver}
limit=${VEK_WINE_TIMEOUT:-120}

. "$(dirname "$0")/need.sh"
need "$wine" windows
need "$wineboot" windows
need "$wineserver" windows

fail() {
    echo "FAIL: $*"
    exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vek-wine.XXXXXX") || fail "cannot make a temporary folder"
work=$scratch/work
cleanup() {
    # Only the server of this run's own prefix is stopped.
    WINEPREFIX="$scratch/prefix" timeout 30 "$wineserver" -k >/dev/null 2>&1
    if [ "${VEK_WINE_KEEP:-0}" = 1 ]; then echo "kept $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT
trap 'exit 2' HUP INT TERM

export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs while the prefix is made, and no display.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# A Chinese locale gives the prefix code page 936 as its ANSI code page, as
# on the Windows systems the tool is written for.
export LC_ALL=zh_CN.UTF-8

mkdir -p "$WINEPREFIX" "$work" || fail "cannot make $scratch"
timeout "$limit" "$wineboot" -i >"$scratch/wineboot.log" 2>&1 ||
    fail "wineboot -i did not finish (log: $scratch/wineboot.log)"
