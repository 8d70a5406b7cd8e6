#!/bin/sh
# Checks the Ansible example: the play passes ansible-playbook's syntax check
# (which also resolves every module, so ansible.windows must be installed),
# and the command lines it runs, from its settings, make the Linux build sync
# and delete the rules they are meant to: a first sync changes, a second does
# not, check mode changes nothing, and the play's "changed" and "failed",
# read from the program's --json object, say so each time (a run with a
# failed call fails); the changes it shows; that it starts with one host,
# then 10%, then the rest, and stops at the first failed host; and which
# files check mode would copy, by SHA-256. With a list of sets, it runs the
# program once a set as the play does (Ansible's own loop, with the play's
# changed_when and failed_when): two sets synced side by side, one changed
# and one deleted while the other is left alone, changed and failed over all
# the sets, and each set's changes shown under its name.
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
    options=$*  # words without blanks
    play arguments -e "vek_args_file=$scratch/args" $options || { fail "$label: no command line"; return; }
    set --
    while IFS= read -r argument; do set -- "$@" "$argument"; done <"$scratch/args"
    args=$*
    (cd "$scratch/work" && VEK_FIREWALL_ADMIN=1 VEK_FIREWALL_STORE="$scratch/rules.db" \
        VEK_FIREWALL_FAULTS="${faults:-}" "$program" "$@" >"$scratch/stdout" 2>"$scratch/stderr")
    status=$?
    play changed -e "vek_output_file=$scratch/stdout" -e "vek_rc=$status" -e "vek_changed_file=$scratch/changed" \
        $options || { fail "$label: no changed"; return; }
    changed=$(sed -n 1p "$scratch/changed")
    failed=$(sed -n 2p "$scratch/changed")
    shown=$(sed -n '3,$p' "$scratch/changed" | tr '\n' ';')
    rules=$(sqlite3 -separator ' ' "$scratch/rules.db" \
        'select name, direction, protocol, action, local_ports, remote_addresses from rules order by id')
    if [ "$status" -ne "${expected_status:-0}" ] || [ -s "$scratch/stderr" ] || [ "$rules" != "$expected" ] ||
        [ "$changed" != "$expected_changed" ] || [ "$failed" != "${expected_failed:-False}" ] ||
        [ "$(wc -l <"$scratch/stdout")" -ne 1 ] || { [ -n "${expected_shown:-}" ] && [ "$shown" != "$expected_shown" ]; }; then
        echo "$label: vek-firewall $args: exit status $status, changed $changed (expected $expected_changed)," \
            "failed $failed (expected ${expected_failed:-False}), shown $shown"
        head -c 600 "$scratch/stdout"
        cat "$scratch/stderr"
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
run "a sync with those settings" True "$(printf '%s\n' \
    'Vek.Firewall.Rules1 1 256 0 * 192.0.2.0/24,198.51.100.7' \
    'Vek.Firewall.Rules2 1 256 0 * 203.0.113.1-203.0.113.9,2001:db8::/32' \
    'Vek.Firewall.Rules3 2 256 0 * 192.0.2.0/24,198.51.100.7' \
    'Vek.Firewall.Rules4 2 256 0 * 203.0.113.1-203.0.113.9,2001:db8::/32')" $extra
extra="-e vek_command=delete"
run "delete" True "" $extra
run "a second delete changes nothing" False "" $extra
expected_shown="added Vek.Firewall.Rules1;"
run "a sync after the delete shows its change" True "$one"
expected_shown= faults="Remove#1=0x80070005,Remove#2=0x80070005" expected_status=1 expected_failed=True
run "a delete whose removal is refused fails the host" False "$one" -e vek_command=delete
faults= expected_status=0 expected_failed=False

# sets LABEL EXPECTED-CHANGED EXPECTED-FAILED EXPECTED-STATUSES EXPECTED-SHOWN
# EXPECTED-RULES ANSIBLE-ARGUMENTS...: runs the play's loop over the sets of
# $scratch/sets.json against a store of its own, then compares "changed" and
# "failed" over the sets, each run's exit status, the change lines shown
# (set name, then its lines; ; between lines) and the rules left by name (name,
# action, remote addresses).
sets() {
    label=$1 expected_changed=$2 expected_failed=$3 expected_statuses=$4 expected_shown=$5 expected=$6
    shift 6
    play sets -e "@$scratch/sets.json" -e "vek_program=$program" -e "vek_work=$scratch/sets-work" \
        -e "vek_store=$scratch/sets.db" -e "{\"vek_faults\": \"${faults:-}\"}" -e "vek_runs_file=$scratch/runs" "$@" ||
        { fail "$label: the loop did not run"; return; }
    changed=$(sed -n 1p "$scratch/runs") failed=$(sed -n 2p "$scratch/runs") statuses=$(sed -n 3p "$scratch/runs")
    lines=$(sed -n 4p "$scratch/runs") stderr=$(sed -n 5p "$scratch/runs")
    shown=$(sed -n '6,$p' "$scratch/runs" | tr '\n' ';')
    rules=$(sqlite3 -separator ' ' "$scratch/sets.db" 'select name, action, remote_addresses from rules order by name')
    if [ "$changed" != "$expected_changed" ] || [ "$failed" != "$expected_failed" ] ||
        [ "$statuses" != "$expected_statuses" ] || [ "$shown" != "$expected_shown" ] || [ "$rules" != "$expected" ] ||
        [ "$stderr" != 0 ] || [ "$(echo "$lines" | tr -d ' 1')" != "" ]; then
        echo "$label: changed $changed (expected $expected_changed), failed $failed (expected $expected_failed)," \
            "exit statuses $statuses (expected $expected_statuses), standard output lines $lines, standard error $stderr bytes"
        printf 'shown:    %s\nexpected: %s\nrules:\n%s\nexpected:\n%s\n' "$shown" "$expected_shown" "$rules" "$expected"
        fail "$label"
    else
        echo "ok: $label"
    fi
}

mkdir "$scratch/sets-work" "$scratch/lists"
cp "$examples/ip.txt" "$scratch/lists/country.txt"
printf '198.51.100.20\n' >"$scratch/lists/partners.txt"
# write_sets COUNTRY-COMMAND: the two sets, country (the sample list, block)
# and partners (allow, 2 a rule), country with that command.
write_sets() {
    printf '{"vek_sets": [{"name": "country", "file": "%s", "command": "%s", "protocol": "any"},
        {"name": "partners", "file": "%s", "action": "allow", "per_rule": 2}]}\n' \
        "$scratch/lists/country.txt" "$1" "$scratch/lists/partners.txt" >"$scratch/sets.json"
}
write_sets sync
country="Vek.Firewall.Rules.country.1 0 $all"
sets "two sets synced side by side" True False "0 0" \
    "country:;added Vek.Firewall.Rules.country.1;partners:;added Vek.Firewall.Rules.partners.1;" \
    "$(printf '%s\n' "$country" 'Vek.Firewall.Rules.partners.1 1 198.51.100.20')"
sets "a second sync of the two sets changes nothing" False False "0 0" "country:;partners:;" \
    "$(printf '%s\n' "$country" 'Vek.Firewall.Rules.partners.1 1 198.51.100.20')"
printf '198.51.100.20\n198.51.100.21\n198.51.100.22\n' >"$scratch/lists/partners.txt"
sets "one set's list changed: that set changes, the other is left alone" True False "0 0" \
    "country:;partners:;updated Vek.Firewall.Rules.partners.1;added Vek.Firewall.Rules.partners.2;" \
    "$(printf '%s\n' "$country" 'Vek.Firewall.Rules.partners.1 1 198.51.100.20,198.51.100.21' \
        'Vek.Firewall.Rules.partners.2 1 198.51.100.22')"
write_sets delete
partners="$(printf '%s\n' 'Vek.Firewall.Rules.partners.1 1 198.51.100.20,198.51.100.21' \
    'Vek.Firewall.Rules.partners.2 1 198.51.100.22')"
sets "check mode: deleting one set would change, and changes nothing" True False "0 0" \
    "country:;removed Vek.Firewall.Rules.country.1;partners:;" "$(printf '%s\n' "$country" "$partners")" --check
sets "one set deleted, the other left alone" True False "0 0" \
    "country:;removed Vek.Firewall.Rules.country.1;partners:;" "$partners"
write_sets sync
printf '198.51.100.20\n' >"$scratch/lists/partners.txt"
faults="Remove#1=0x80070005,Remove#2=0x80070005"
sets "one set's failed run fails the host, and the other set still runs" True True "0 1" \
    "country:;added Vek.Firewall.Rules.country.1;partners:;updated Vek.Firewall.Rules.partners.1;" "$(printf '%s\n' "$country" \
    'Vek.Firewall.Rules.partners.1 1 198.51.100.20' 'Vek.Firewall.Rules.partners.2 1 198.51.100.22')"
faults=
sets "the next sync finishes the failed set's job" True False "0 0" \
    "country:;partners:;removed Vek.Firewall.Rules.partners.2;" \
    "$(printf '%s\n' "$country" 'Vek.Firewall.Rules.partners.1 1 198.51.100.20')"

# How the play starts, from its settings.
if play start -e "vek_start_file=$scratch/start" && [ "$(cat "$scratch/start")" = '[1, "10%", "100%"] 0' ]; then
    echo "ok: the play starts with one host, then 10%, then the rest, and stops at the first failure"
else
    fail "the play starts with $(cat "$scratch/start" 2>/dev/null), not [1, \"10%\", \"100%\"] 0"
fi

# Which files check mode would copy: the host has none, one that differs, or
# the same (SHA-256 of the local file).
local_sum=$(sha256sum "$scratch/work/ip.txt" | cut -d' ' -f1)
copy() {
    label=$1 expected=$2
    shift 2
    if play copy -e "vek_copy_file=$scratch/copy" -e "vek_local_sum=$local_sum" --check "$@" &&
        [ "$(cat "$scratch/copy")" = "$expected" ]; then
        echo "ok: check mode $label"
    else
        fail "check mode $label: $(cat "$scratch/copy" 2>/dev/null), expected $expected"
    fi
}
copy "copies to a host without the file" True -e vek_host_exists=false -e vek_host_sum=
copy "copies a file that differs" True -e vek_host_exists=true -e vek_host_sum=0123
copy "copies nothing that is the same" False -e vek_host_exists=true -e "vek_host_sum=$local_sum"

if [ "$failures" -ne 0 ]; then
    echo "FAIL: $failures check(s) of the Ansible example failed"
    exit 1
fi
echo "PASS: the Ansible play passes the syntax check and its command lines make the rules and the changed it promises"
