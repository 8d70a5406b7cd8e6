#!/bin/sh
# Checks the Ansible example: the play passes ansible-playbook's syntax check
# (which also resolves every module, so ansible.windows must be installed),
# and the command lines it runs, from its settings, make the Linux build sync
# and delete the rules they are meant to: a first sync changes, a second does
# not, check mode changes nothing, and the play's "changed" says so each time.
#
#   tests/ansible/check-play.sh build/default/vek-firewall
set -u

here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../../examples/ansible
program=${1:?usage: $0 path/to/linux/vek-firewall}
case $program in /*) ;; *) program=$(pwd)/$program ;; esac
[ -x "$program" ] || { echo "FAIL: no such program: $program"; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vek-ansible.XXXXXX") || { echo "FAIL: cannot make a temporary folder"; exit 1; }
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

export ANSIBLE_LOCAL_TEMP=$scratch/ansible-local ANSIBLE_REMOTE_TEMP=$scratch/ansible-remote
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0

if ansible-playbook -i "$examples/inventory.example.yml" --syntax-check "$examples/vek-firewall.yml" \
    >"$scratch/syntax.log" 2>&1; then
    echo "ok: vek-firewall.yml passes the syntax check"
else
    cat "$scratch/syntax.log"
    fail "vek-firewall.yml fails the syntax check"
fi

mkdir "$scratch/work"
cp "$examples/ip.txt" "$scratch/work/ip.txt"

# play LOG ANSIBLE-ARGUMENTS...: runs commands.yml with them; false (after
# its log) when it fails.
play() {
    log=$1
    shift
    ansible-playbook -i localhost, -c local "$here/commands.yml" "$@" >"$scratch/$log.log" 2>&1 && return 0
    cat "$scratch/$log.log"
    return 1
}

# run LABEL EXPECTED-CHANGED EXPECTED-RULES ANSIBLE-ARGUMENTS...: runs the
# command line the play would run with those settings (--check for check
# mode) against one store kept across the cases, then compares whether the
# play would report "changed" and the rules left in the store (one a line:
# name, direction, protocol, action, local ports, remote addresses).
run() {
    label=$1 expected_changed=$2 expected=$3
    shift 3
    play arguments -e "vek_args_file=$scratch/args" "$@" || { fail "$label: no command line"; return; }
    count=$(cat "$scratch/args")
    i=0 ok=1 changes=""
    while [ "$i" -lt "$count" ]; do
        args=$(tr '\n' ' ' <"$scratch/args.$i")
        # The set's arguments, one a line, in a subshell of their own: this
        # function's arguments are kept for the next play.
        (set --
            while IFS= read -r argument; do set -- "$@" "$argument"; done <"$scratch/args.$i"
            cd "$scratch/work" && VEK_FIREWALL_ADMIN=1 VEK_FIREWALL_STORE="$scratch/rules.db" VEK_FIREWALL_FAULTS= \
                exec "$program" "$@") >"$scratch/stdout" 2>"$scratch/stderr"
        status=$?
        iconv -f GBK -t UTF-8 "$scratch/stdout" >"$scratch/stdout.utf8"
        play changed -e "vek_output_file=$scratch/stdout.utf8" -e "vek_changed_file=$scratch/changed" "$@" ||
            { fail "$label: no changed"; return; }
        changes="$changes$(cat "$scratch/changed") "
        if [ "$status" -ne 0 ] || [ -s "$scratch/stderr" ]; then
            echo "$label: vek-firewall $args: exit status $status"
            tail -n 5 "$scratch/stdout.utf8"
            cat "$scratch/stderr"
            ok=0
        fi
        i=$((i + 1))
    done
    rules=$(sqlite3 -separator ' ' "$scratch/rules.db" \
        'select name, direction, protocol, action, local_ports, remote_addresses from rules order by id')
    if [ "$ok" -ne 1 ] || [ "$rules" != "$expected" ] || [ "$changes" != "$expected_changed " ]; then
        echo "$label: changed $changes(expected $expected_changed)"
        printf 'rules:\n%s\nexpected:\n%s\n' "$rules" "$expected"
        fail "$label"
    else
        echo "ok: $label"
    fi
}

all='192.0.2.0/24,198.51.100.7,203.0.113.1-203.0.113.9,2001:db8::/32'
one="Vek.Firewall.Rules1 1 6 0 * $all"
run "a first sync changes" True "$one"
run "a second sync changes nothing" False "$one"
run "check mode with nothing to change" False "$one" --check
extra="-e vek_per_rule=2 -e vek_direction=both -e vek_protocol=any"
run "check mode with other settings changes nothing but says it would" True "$one" --check $extra
# Entries stay in their rule: rule 1 keeps its first two, set in place to
# the new settings; the inbound rest and the outbound rules are new.
run "a sync with those settings" True "$(printf '%s\n' \
    'Vek.Firewall.Rules1 1 256 0 * 192.0.2.0/24,198.51.100.7' \
    'Vek.Firewall.Rules2 1 256 0 * 203.0.113.1-203.0.113.9,2001:db8::/32' \
    'Vek.Firewall.Rules3 2 256 0 * 192.0.2.0/24,198.51.100.7' \
    'Vek.Firewall.Rules4 2 256 0 * 203.0.113.1-203.0.113.9,2001:db8::/32')" $extra
extra="-e vek_command=delete"
run "delete" True "" $extra
run "a second delete changes nothing" False "" $extra

# Two lists side by side, each its own set; deleting one leaves the other.
printf '192.0.2.1\n192.0.2.2\n' >"$scratch/cn.txt"
printf '203.0.113.7\n' >"$scratch/partners.txt"
sets="{\"vek_sets\": [{\"set\": \"cn\", \"file\": \"$scratch/cn.txt\"},
    {\"set\": \"partners\", \"file\": \"$scratch/partners.txt\", \"action\": \"allow\", \"ports\": 443}]}"
cp "$scratch/cn.txt" "$scratch/work/ip-cn.txt"
cp "$scratch/partners.txt" "$scratch/work/ip-partners.txt"
both="$(printf '%s\n' 'Vek.Firewall.Rules.cn.1 1 6 0 * 192.0.2.1,192.0.2.2' \
    'Vek.Firewall.Rules.partners.1 1 6 1 443 203.0.113.7')"
run "two sets, a first sync of each" "True True" "$both" -e "$sets"
run "two sets, a second sync of each changes nothing" "False False" "$both" -e "$sets"
run "one set deleted, the other left" True "Vek.Firewall.Rules.partners.1 1 6 1 443 203.0.113.7" \
    -e vek_command=delete -e "{\"vek_sets\": [{\"set\": \"cn\", \"file\": \"$scratch/cn.txt\"}]}"

if [ "$failures" -ne 0 ]; then
    echo "FAIL: $failures check(s) of the Ansible example failed"
    exit 1
fi
echo "PASS: the Ansible play passes the syntax check and its command lines make the rules and the changed it promises"
