#!/usr/bin/env bash
# Builds the program and the simulator and starts the program on the simulated device.
# Extra arguments go to dgsim (see docs/dgsim.md), for example --profile profiles/k62.json.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
mkdir -p build/bin
ln -sf ../release/bin/dgsim build/bin/dgsim
exec build/release/bin/dgsim --screenshot build/screen.png "$@"
