#!/bin/sh
# Runs the Windows build under Wine with code page 1252 as the ANSI code page
# (an en_US.UTF-8 locale) and checks what Wine's firewall objects were given:
# the rule's group and description exactly as the tool's own texts, and the
# address decoded with code page 1252 (the byte E9 is U+00E9 there). Wine's
# firewall objects keep nothing, but their trace names every value set.
#
#   tests/windows/run-code-page-check.sh build/windows/vek-firewall.exe
#
# The locale is made with localedef in the temporary folder, as a system may
# not ship one; see wine-prefix.sh for the rest of the Wine environment.
set -u

here=$(cd "$(dirname "$0")" && pwd)
exe=${1:?usage: $0 path/to/vek-firewall.exe}
case $exe in /*) ;; *) exe=$(pwd)/$exe ;; esac
[ -f "$exe" ] || { echo "FAIL: no such file: $exe"; exit 1; }

# Wine takes the ANSI code page of each run from the locale it runs under.
locales=$(mktemp -d "${TMPDIR:-/tmp}/vek-locales.XXXXXX") || { echo "FAIL: no temporary folder"; exit 1; }
trap 'rm -rf "$locales"' EXIT
localedef -i en_US -f UTF-8 "$locales/en_US.UTF-8" >/dev/null 2>&1 ||
    { echo "FAIL: localedef could not make en_US.UTF-8"; exit 1; }
export LOCPATH="$locales"
. "$here/wine-prefix.sh"
export LC_ALL=en_US.UTF-8
trap 'cleanup; rm -rf "$locales"' EXIT

printf '1.1.1.\351\n' >"$work/ip.txt"
cd "$work" || fail "cannot enter $work"
# Inbound, TCP, allow, all ports, one address per rule; then leave.
printf '1 1 1 1 1 1\n3\n' |
    WINEDEBUG=fixme+hnetcfg timeout "$limit" "$wine" "$exe" >"$scratch/stdout" 2>"$scratch/trace"

check() {
    grep -q "netfw_rule_put_$1 [0-9A-Fa-f]*, L\"$2\"\$" "$scratch/trace" || {
        grep "netfw_rule_put_$1 " "$scratch/trace"
        fail "put_$1 was not given L\"$2\""
    }
}
check Grouping 'Vek\\9632\\706b\\5899\\89c4\\5219'
check Description '\\6b64\\89c4\\5219\\7531 Vek \\9632\\706b\\5899\\89c4\\5219\\6279\\91cf\\6dfb\\52a0\\5de5\\5177\\521b\\5efa\\3002'
check Name 'Vek.Firewall.Rules1'
check RemoteAddresses '1.1.1.\\00e9'
echo "PASS: the tool's own texts are exact under code page 1252"
