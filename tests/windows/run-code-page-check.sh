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
# not ship one. Environment: as for lib.sh.
set -u
. "$(dirname "$0")/lib.sh"

exe=$(absolute "${1:?usage: $0 path/to/vek-firewall.exe}")
[ -f "$exe" ] || fail "no such file: $exe"

make_scratch
make_locales en_US
fresh_prefix
# Wine takes the ANSI code page of each run from the locale it runs under.
export LC_ALL=en_US.UTF-8

printf '1.1.1.\351\n' >"$work/ip.txt"
# Inbound, TCP, allow, all ports, one address per rule; then leave.
WINEDEBUG=fixme+hnetcfg run_wine add "$exe" <"$(answers '1 1 1 1 1 1\n3\n')"

check() {
    grep -q "netfw_rule_put_$1 [0-9A-Fa-f]*, L\"$2\"\$" "$scratch/add.err" ||
        check_failed "put_$1 was not given L\"$2\""
}
check Grouping 'Vek\\9632\\706b\\5899\\89c4\\5219'
check Description '\\6b64\\89c4\\5219\\7531 Vek \\9632\\706b\\5899\\89c4\\5219\\6279\\91cf\\6dfb\\52a0\\5de5\\5177\\521b\\5efa\\3002'
check Name 'Vek.Firewall.Rules1'
check RemoteAddresses '1.1.1.\\00e9'
[ "$failures" -eq 0 ] || show_run add
finish "the tool's own texts are exact under code page 1252"
