#!/usr/bin/env bash
# Runs the examples marked in one document (README.md, docs/*.md,
# bench/README.md) and checks that each ends as the document says, and that
# each of its links to a file of the tree leads to one. A marker is an HTML
# comment, which the rendered page does not show, on the line before a fenced
# block:
#
#   <!-- example: NAME; ip.txt -->    the block is the ip.txt of example NAME
#   <!-- example: NAME; session -->   a console session as a user sees it: the
#                                     lines that are only numbers or port texts
#                                     are the user's answers, the rest the
#                                     program's output
#   <!-- example: NAME; commands -->  shell commands, run as printed from the
#                                     top of the repository
#   <!-- example: NAME; output -->    what those commands write (UTF-8)
#
# A commands marker may end "; needs PATH" (PATH from the top of the tree, such
# as build/windows/vek-firewall.exe): when PATH is not there the example is
# skipped and says so; when every example of the document is skipped, the
# script exits with 77, which ctest shows as a skipped test.
#
# Commands run as one bash script with tracing on: a failing example shows
# what it wrote, its standard error and each command with the time it started.
# They may take VEK_EXAMPLE_TIMEOUT seconds (default 600), less than ctest
# gives the test, so that an example that hangs is stopped and reported here.
#
# In a session or an output block, a line "..." stands for any number of lines.
# A session is run with the given program in an empty folder holding the
# example's ip.txt, as an administrator, with a store of its own.
#
# A link [text](path#anchor) that is not a URL must name a file or folder of
# the tree, relative to the document; an anchor into a Markdown file must be
# one of its headings.
#
#   tests/readme/check-readme-examples.sh README.md build/default/vek-firewall
set -u

readme=${1:?usage: $0 DOCUMENT.md path/to/vek-firewall}
program=${2:?usage: $0 DOCUMENT.md path/to/vek-firewall}
case $program in /*) ;; *) program=$(pwd)/$program ;; esac
[ -f "$readme" ] || { echo "FAIL: no document $readme"; exit 1; }
top=$(cd "$(dirname "$0")/../.." && pwd)
folder=$(cd "$(dirname "$readme")" && pwd)
document=$folder/$(basename "$readme")
document=${document#"$top"/}
example_limit=${VEK_EXAMPLE_TIMEOUT:-600}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vek-readme.XXXXXX") || { echo "FAIL: cannot make a temporary folder"; exit 1; }
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Each marked block goes to blocks/NAME.KIND, and a commands block's needed
# path to blocks/NAME.needs.
mkdir "$scratch/blocks"
if ! awk -v dir="$scratch/blocks" '
    function bad(message) { print FILENAME ":" FNR ": " message > "/dev/stderr"; failed = 1; exit 1 }
    wanted && !/^```/ { bad("an example marker must be followed by a fenced block") }
    wanted { wanted = 0; inside = 1; file = dir "/" name "." kind; printf "" > file; next }
    inside && /^```$/ { inside = 0; close(file); next }
    inside { print > file; next }
    /^<!-- example: / {
        line = $0
        sub(/^<!-- example: /, "", line)
        if (!sub(/ -->$/, "", line) || (parts = split(line, part, "; ")) < 2 || parts > 3)
            bad("marker is not <!-- example: NAME; KIND[; needs PATH] -->")
        name = part[1]; kind = part[2]
        if (name !~ /^[A-Za-z0-9-]+$/) bad("example name \"" name "\" is not letters, digits and -")
        if (kind !~ /^(ip\.txt|session|commands|output)$/) bad("unknown example kind \"" kind "\"")
        if (parts == 3) {
            if (kind != "commands" || part[3] !~ /^needs [^ ]+$/) bad("only a commands marker may end with \"; needs PATH\"")
            needs = part[3]; sub(/^needs /, "", needs)
            print needs > (dir "/" name ".needs"); close(dir "/" name ".needs")
        }
        wanted = 1
    }
    END { if (!failed && (wanted || inside)) bad("the last example block is not closed") }
' "$readme"; then
    echo "FAIL: cannot read the examples of $document"
    exit 1
fi

# slug HEADING: the anchor a Markdown heading gets (lower case, punctuation
# other than - and _ dropped, blanks made -).
slug() {
    printf '%s\n' "$1" | tr 'A-Z' 'a-z' | sed -e 's/[][!"#$%&'\''()*+,./:;<=>?@\\^`{|}~]//g' -e 's/ /-/g'
}

# Links to the tree: [text](target), where target is not a URL.
links=0
while IFS= read -r target; do
    links=$((links + 1))
    path=${target%%#*}
    anchor=
    case $target in *'#'*) anchor=${target#*#} ;; esac
    if [ -z "$path" ]; then
        file=$folder/$(basename "$readme")
    else
        file=$folder/$path
    fi
    if [ ! -e "$file" ]; then
        fail "$document links to $path, which is not in the tree"
        continue
    fi
    [ -n "$anchor" ] || continue
    case $file in *.md) ;; *) continue ;; esac
    found=no
    while IFS= read -r heading; do
        [ "$(slug "$heading")" = "$anchor" ] && { found=yes; break; }
    done < <(sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$file")
    [ $found = yes ] || fail "$document links to $target, but ${path:-itself} has no heading for #$anchor"
done < <(grep -o '\]([^)]*)' "$readme" | sed 's/^](\(.*\))$/\1/' | grep -vE '^[a-z]+:')

if ! ls "$scratch/blocks" | grep -q .; then
    [ "$failures" -eq 0 ] || { echo "FAIL: $failures link(s) of $document lead nowhere"; exit 1; }
    echo "PASS: $document marks no example; its $links link(s) to the tree lead to what they name"
    exit 0
fi

# matches PATTERN ACTUAL: every line of ACTUAL matches PATTERN's lines in turn,
# where a pattern line "..." matches any run of lines (none included).
matches() {
    awk 'FILENAME == ARGV[1] { p[++np] = $0; next } { a[++na] = $0 }
        END {
            for (j = 1; j <= na + 1; j++) m[np + 1, j] = (j == na + 1)
            for (i = np; i >= 1; i--)
                for (j = na + 1; j >= 1; j--)
                    if (p[i] == "...") m[i, j] = m[i + 1, j] || (j <= na && m[i, j + 1])
                    else m[i, j] = j <= na && p[i] == a[j] && m[i + 1, j + 1]
            exit m[1, 1] ? 0 : 1
        }' "$1" "$2"
}

# report NAME EXPECTED ACTUAL STDERR STATUS [clean|TRACE]: compares and says
# how it went; with "clean", standard error must also be empty; a commands
# example's TRACE is shown when it fails.
ran=0
report() {
    ran=$((ran + 1))
    if [ "$5" -eq 0 ] && { [ "${6:-}" != clean ] || [ ! -s "$4" ]; } && matches "$2" "$3"; then
        echo "ok: example $1 ends as $document says"
        return
    fi
    trace=
    [ "${6:-clean}" = clean ] || trace=$6
    # timeout ends with 124, or 137 when the example had to be killed.
    [ -n "$trace" ] && { [ "$5" -eq 124 ] || [ "$5" -eq 137 ]; } &&
        echo "example $1: stopped after $example_limit seconds (VEK_EXAMPLE_TIMEOUT)"
    echo "example $1: exit status $5; expected (\"...\" is any lines) against actual:"
    diff -u "$2" "$3"
    [ -s "$4" ] && { echo "standard error:"; cat "$4"; }
    [ -n "$trace" ] && { echo "the commands as run, each with the time it started:"; cat "$trace"; }
    fail "example $1 does not end as $document says"
}

answer='^[-0-9,]+$'
for session in "$scratch"/blocks/*.session; do
    [ -e "$session" ] || continue
    name=$(basename "$session" .session)
    work=$scratch/session-$name
    mkdir "$work"
    [ -f "$scratch/blocks/$name.ip.txt" ] && cp "$scratch/blocks/$name.ip.txt" "$work/ip.txt"
    grep -E "$answer" "$session" >"$work/stdin"
    grep -vE "$answer" "$session" >"$work/expected"
    (cd "$work" && VEK_FIREWALL_ADMIN=1 VEK_FIREWALL_STORE="$work/rules.db" VEK_FIREWALL_FAULTS= \
        "$program" <"$work/stdin" >"$work/stdout" 2>"$work/stderr")
    status=$?
    iconv -f GBK -t UTF-8 "$work/stdout" >"$work/actual" || fail "example $name: output is not code page 936"
    # The stand-in reports leaked objects on standard error: a session leaves it empty.
    report "$name" "$work/expected" "$work/actual" "$work/stderr" "$status" clean
done

skipped=0
for commands in "$scratch"/blocks/*.commands; do
    [ -e "$commands" ] || continue
    name=$(basename "$commands" .commands)
    expected=$scratch/blocks/$name.output
    [ -f "$expected" ] || { fail "example $name has commands but no output block"; continue; }
    if [ -f "$scratch/blocks/$name.needs" ]; then
        needs=$(cat "$scratch/blocks/$name.needs")
        if [ ! -e "$top/$needs" ]; then
            echo "skipped: example $name needs $needs, which is not built"
            skipped=$((skipped + 1))
            continue
        fi
    fi
    work=$scratch/commands-$name
    mkdir -p "$work/home" "$work/tmp"
    # The trace goes to descriptor 9, so standard error stays the example's own.
    trace_on="BASH_XTRACEFD=9; PS4='+ \$(date -u +%T) '; set -x"
    (cd "$top" && env -u VEK_FIREWALL_STORE -u VEK_FIREWALL_ADMIN -u VEK_FIREWALL_FAULTS -u XDG_STATE_HOME \
        -u WINEPREFIX HOME="$work/home" TMPDIR="$work/tmp" timeout -k 10 "$example_limit" \
        bash -c "$trace_on
$(cat "$commands")" </dev/null >"$work/actual" 2>"$work/stderr" 9>"$work/trace")
    report "$name" "$expected" "$work/actual" "$work/stderr" $? "$work/trace"
done
for output in "$scratch"/blocks/*.output; do
    [ -e "$output" ] || continue
    name=$(basename "$output" .output)
    [ -f "$scratch/blocks/$name.commands" ] || fail "example $name has an output block but no commands"
done

if [ "$failures" -ne 0 ]; then
    echo "FAIL: $failures example(s) or link(s) of $document do not hold as it says"
    exit 1
fi
if [ "$ran" -eq 0 ]; then
    echo "SKIPPED: every example of $document needs something not built"
    exit 77
fi
echo "PASS: the examples of $document end as it says (${skipped} skipped); its $links link(s) lead to what they name"
