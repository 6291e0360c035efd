#!/usr/bin/env bash
# Builds the debug configuration (address and undefined-behaviour sanitizers) and runs
# every test: unit tests and scenario scripts; then the release build, the device build and
# the whole suite again on 32-bit ARM under qemu-arm and as WebAssembly under node and
# chromium, and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
cmake --preset debug
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"
# The fault sweeps over every scenario and the kill test: minutes of work, run apart.
ctest --preset long -j "$jobs"
# The optimised build must keep building with warnings as errors.
cmake --preset release
cmake --build --preset release -j "$jobs"
# The byte sum has a second, AVX2 build in optimised host builds only: check it there too.
build/release/bin/unit_tests --gtest_filter='FlashSums.*' --gtest_brief=1
# The device program for the device's processor (with its link check), and the unit tests
# and scenarios cross-built for 32-bit ARM and run under qemu-arm.
cmake --preset device
cmake --build --preset device -j "$jobs"
cmake --preset device-test
cmake --build --preset device-test -j "$jobs"
ctest --preset device-test -j "$jobs"
# The simulator, the program and the web page as WebAssembly (Debian's emscripten): every unit
# test and scenario under node, and the page in headless chromium.
cmake --preset wasm
cmake --build --preset wasm -j "$jobs"
ctest --preset wasm -j "$jobs"
# Every fuzz target for a few seconds from its seed corpus (clang, its own build in
# build/fuzz): a smoke test; docs/robustness.md gives the long runs.
scripts/fuzz.sh 5
