#!/usr/bin/env bash
# Builds the Linux program and runs every unit and end-to-end test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh base
cmake --preset default
cmake --build --preset default
ctest --preset default
