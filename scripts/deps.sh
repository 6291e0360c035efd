#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only those missing).
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libpng-dev zlib1g-dev nlohmann-json3-dev libcli11-dev libsdl2-dev libxcb1-dev libstb-dev
    console-setup-linux clang-format
    mtools dosfstools # card images; fsck.fat checks them in the tests
    postgresql libsqlite3-dev libpq-dev # dglink's ledger; its tests start a PostgreSQL server
    gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib
    g++-arm-linux-gnueabi qemu-user python3
    libunicorn-dev # dgsim --elf: the device program on an emulated ARM926
    xvfb xdotool xauth x11-utils
    libtinyxml2-dev chromium
    emscripten nodejs # the wasm preset: the simulator as WebAssembly, its tests under node
    clang libclang-rt-dev # the debug preset (its sanitizers) and scripts/fuzz.sh (libFuzzer)
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The web page's browser test driver (puppeteer-core), pinned by test/web/package-lock.json.
web_driver() {
    local dir
    dir="$(cd "$(dirname "$0")/.." && pwd)/test/web"
    [ -d "$dir/node_modules/puppeteer-core" ] || (cd "$dir" && npm ci --no-audit --no-fund --silent)
}
if [ ${#missing[@]} -eq 0 ]; then
    web_driver
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
web_driver
