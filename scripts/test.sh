#!/usr/bin/env bash
# Builds the Linux program and runs every unit and end-to-end test, the fault
# sweep (tests/faults) and the replay of the fuzz seeds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh base
cmake --preset default
cmake --build --preset default
ctest --preset default
