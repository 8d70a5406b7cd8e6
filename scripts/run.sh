#!/usr/bin/env bash
# Builds the Linux program and starts it in the current folder (where ip.txt is),
# with the arguments given (none: the interactive tool).
# Each step it takes before that (installing what is missing, configuring,
# building) is one line on standard error; a step that fails shows its own
# output there. Standard input and output are the program's alone.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
log=$(mktemp "${TMPDIR:-/tmp}/vek-run.XXXXXX")
trap 'rm -f "$log"' EXIT

in_top() { (cd "$top" && "$@"); }

# step say|quiet WHAT COMMAND...: says what it does (unless quiet), runs the
# command away from the program's input and output, and on failure shows what
# the command wrote.
step() {
    local say=$1 what=$2
    shift 2
    [ "$say" = quiet ] || echo "run.sh: $what" >&2
    if ! "$@" </dev/null >"$log" 2>&1; then
        cat "$log" >&2
        echo "run.sh: failed: $what" >&2
        exit 1
    fi
}

if ! missing=$("$top/scripts/install-deps.sh" --check base); then
    step say "installing the Debian packages the build needs: $missing" "$top/scripts/install-deps.sh" base
fi
if [ ! -f "$top/build/default/build.ninja" ]; then
    step say "configuring the build in $top/build/default" in_top cmake --preset default
fi
# The build always runs, but says so only when there is something to build:
# no program yet, or a source newer than it. (Ninja's dry run cannot tell: the
# tests' globbed folders make it stop at re-running CMake.)
program=$top/build/default/vek-firewall
say=quiet
if [ ! -x "$program" ] ||
    [ -n "$(find "$top/src" "$top/cmake" "$top/CMakeLists.txt" -newer "$program" -not -path "$top/src/platform/win32/*" -print -quit)" ]; then
    say=say
fi
step "$say" "building vek-firewall" in_top cmake --build --preset default --target vek-firewall

rm -f "$log"
trap - EXIT
exec "$program" "$@"
