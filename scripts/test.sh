#!/usr/bin/env bash
# Builds the debug configuration (clang, address and undefined-behaviour sanitizers) and runs
# every test: unit tests and scenario scripts; then the release build, the device build and
# the whole suite again on 32-bit ARM under qemu-arm and as WebAssembly under node and
# chromium, and a short run of every fuzz target. Each stage's time is printed as it ends
# and once more, all together, at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
times=""
stage() {
    local name=$1 start=$SECONDS
    shift
    echo "== $name"
    "$@"
    local took=$((SECONDS - start))
    echo "== $name: ${took} s"
    times+=$(printf '%-12s %5d s' "$name" "$took")$'\n'
}
debug() {
    cmake --preset debug
    cmake --build --preset debug -j "$jobs"
    ctest --preset debug -j "$jobs"
}
release() {
    cmake --preset release
    cmake --build --preset release -j "$jobs"
    # The byte sum has a second, AVX2 build in optimised host builds only: check it there too.
    build/release/bin/unit_tests --gtest_filter='FlashSums.*' --gtest_brief=1
}
device() {
    cmake --preset device
    cmake --build --preset device -j "$jobs"
}
device_test() {
    cmake --preset device-test
    cmake --build --preset device-test -j "$jobs"
    ctest --preset device-test -j "$jobs"
}
wasm() {
    cmake --preset wasm
    cmake --build --preset wasm -j "$jobs"
    ctest --preset wasm -j "$jobs"
}
stage deps scripts/deps.sh
stage debug debug
# The fault sweeps over every scenario and the kill test: minutes of work, run apart.
stage long ctest --preset long -j "$jobs"
# The optimised build must keep building with warnings as errors.
stage release release
# The device program for the device's processor (with its link check), and the unit tests
# and scenarios cross-built for 32-bit ARM and run under qemu-arm.
stage device device
stage device-test device_test
# The simulator, the program and the web page as WebAssembly (Debian's emscripten): every unit
# test and scenario under node, and the page in headless chromium.
stage wasm wasm
# Every fuzz target for a few seconds from its seed corpus (clang, its own build in
# build/fuzz): a smoke test; docs/robustness.md gives the long runs.
stage fuzz scripts/fuzz.sh 5
printf '== stage times\n%s' "$times"
