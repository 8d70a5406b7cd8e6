#!/bin/sh
# Checks the Ansible example: the play passes ansible-playbook's syntax check
# (which also resolves every module, so ansible.windows must be installed),
# and the answers it gives the program, from its settings, make the Linux
# build add and delete the rules they are meant to.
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

# run LABEL EXPECTED-RULES ANSIBLE-EXTRA-VARS...: writes the play's answers
# for those settings, runs the program on them against one store kept across
# the cases, and compares the rules left in the store (one a line: name,
# direction, protocol, action, local ports, remote addresses).
run() {
    label=$1 expected=$2
    shift 2
    if ! ansible-playbook -i localhost, -c local "$here/answers.yml" \
        -e "vek_answers_file=$scratch/stdin" "$@" >"$scratch/answers.log" 2>&1; then
        cat "$scratch/answers.log"
        fail "$label: the answers could not be written"
        return
    fi
    (cd "$scratch/work" && VEK_FIREWALL_ADMIN=1 VEK_FIREWALL_STORE="$scratch/rules.db" VEK_FIREWALL_FAULTS= \
        "$program" <"$scratch/stdin" >"$scratch/stdout" 2>"$scratch/stderr")
    status=$?
    rules=$(sqlite3 -separator ' ' "$scratch/rules.db" \
        'select name, direction, protocol, action, local_ports, remote_addresses from rules order by id')
    if [ "$status" -ne 0 ] || [ -s "$scratch/stderr" ] || [ "$rules" != "$expected" ]; then
        echo "$label: answers $(tr '\n' '|' <"$scratch/stdin"), exit status $status"
        iconv -f GBK -t UTF-8 "$scratch/stdout" | tail -n 5
        cat "$scratch/stderr"
        printf 'rules:\n%s\nexpected:\n%s\n' "$rules" "$expected"
        fail "$label"
    else
        echo "ok: $label"
    fi
}

all='192.0.2.0/24,198.51.100.7,203.0.113.1-203.0.113.9,2001:db8::/32'
run "add with the example settings" "Vek.Firewall.Rules1 1 6 0 * $all"
run "delete" "" -e vek_command=delete
run "add both directions, UDP, allow, ports 80-443, 2 a rule" "$(printf '%s\n' \
    'Vek.Firewall.Rules1 1 17 1 80-443 192.0.2.0/24,198.51.100.7' \
    'Vek.Firewall.Rules2 2 17 1 80-443 192.0.2.0/24,198.51.100.7' \
    'Vek.Firewall.Rules3 1 17 1 80-443 203.0.113.1-203.0.113.9,2001:db8::/32' \
    'Vek.Firewall.Rules4 2 17 1 80-443 203.0.113.1-203.0.113.9,2001:db8::/32')" \
    -e vek_direction=3 -e vek_protocol=2 -e vek_action=1 -e vek_ports=80-443 -e vek_per_rule=2

if [ "$failures" -ne 0 ]; then
    echo "FAIL: $failures check(s) of the Ansible example failed"
    exit 1
fi
echo "PASS: the Ansible play passes the syntax check and its answers make the rules they promise"
