#!/usr/bin/env bash
# Builds the Linux program and starts it in the current folder (where ip.txt is).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" base
(cd "$top" && cmake --preset default >/dev/null && cmake --build --preset default --target vek-firewall >/dev/null)
exec "$top/build/default/vek-firewall"
