#!/usr/bin/env bash
# Builds the debug configuration (address and undefined-behaviour sanitizers) and runs
# every test: unit tests and scenario scripts.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
cmake --preset debug
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"
