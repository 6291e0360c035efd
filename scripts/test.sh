#!/usr/bin/env bash
# Builds the debug configuration (address and undefined-behaviour sanitizers) and runs
# every test: unit tests and scenario scripts; then checks that the release build builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
cmake --preset debug
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"
# The optimised build must keep building with warnings as errors.
cmake --preset release
cmake --build --preset release -j "$jobs"
