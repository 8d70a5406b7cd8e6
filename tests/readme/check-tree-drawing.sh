#!/usr/bin/env bash
# Checks the drawing of the tree in a page against the folders there are.
#
#   tests/readme/check-tree-drawing.sh PAGE [TOP]
#
# The drawing is the first fenced block after the page's "## The tree"
# heading; each line that begins with a path ending in "/" draws that folder.
# It must show every folder of the top level (hidden ones and build/ aside),
# every folder under src/ at any depth, and each folder right under tests/
# that does not mirror a folder of src/ (tests/firewall mirrors src/firewall;
# tests/fuzz mirrors nothing). A folder is shown when it is drawn, or when
# each folder inside it is shown (src/ by its layers, examples/ by
# examples/ansible/). Every folder drawn must be there. The folders are those
# that hold a file git tracks or would track (git ls-files: ignored files do
# not count), or, outside a git work tree, those find sees. Exits 1, naming
# each folder that is drawn and not there, or there and not shown.
set -euo pipefail
page=$1
top=${2:-$(cd "$(dirname "$0")/../.." && pwd)}

drawn=$(awk '
  /^## The tree[[:space:]]*$/ { section = 1; next }
  section && /^## / { exit }
  section && /^```/ { if (inside) exit; inside = 1; next }
  inside { print }
' "$page" | awk '$1 ~ /\/$/ { sub(/\/$/, "", $1); print $1 }' | sort -u)
if [ -z "$drawn" ]; then
  echo "$page: no drawing of the tree found (a fenced block after \"## The tree\")" >&2
  exit 1
fi

if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git -C "$top" ls-files -z -co --exclude-standard | tr '\0' '\n')
  folders=$(printf '%s\n' "$files" | awk -F/ '
    { path = ""; for (i = 1; i < NF; i++) { path = path (i > 1 ? "/" : "") $i; print path } }')
else
  folders=$(cd "$top" && find . -mindepth 1 \( -name '.*' -o -path ./build \) -prune -o -type d -print | sed 's|^\./||')
fi
folders=$(printf '%s\n' "$folders" | awk -F/ 'NF && $1 !~ /^\./ && $1 != "build"' | sort -u)

# Reads the drawn folders, then (after a line "--") the folders there are.
printf '%s\n--\n%s\n' "$drawn" "$folders" | awk -v page="$page" '
  function shown(f,    c, any) {
    if (f in drawn) return 1
    any = 0
    for (c in parent) if (parent[c] == f) { if (!shown(c)) return 0; any = 1 }
    return any
  }
  function need(f) { if (!shown(f)) { print page ": the drawing of the tree does not show " f "/"; bad = 1 } }
  $0 == "--" { second = 1; next }
  !second { if ($0 != "") drawn[$0] = 1; next }
  $0 != "" {
    there[$0] = 1; order[++n] = $0
    p = $0; sub(/\/[^\/]*$/, "", p); if (p != $0) parent[$0] = p
  }
  END {
    for (d in drawn) if (!(d in there)) { print page ": the drawing of the tree shows " d "/, which is not there"; bad = 1 }
    for (i = 1; i <= n; i++) {
      f = order[i]; k = split(f, part, "/")
      if (k == 1 || part[1] == "src") need(f)
      else if (part[1] == "tests" && k == 2 && !(("src/" part[2]) in there)) need(f)
    }
    if (bad) exit 1
    print page ": the drawing of the tree shows the folders there are"
  }' >&2
