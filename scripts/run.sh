#!/usr/bin/env bash
# Builds the program and the simulator and starts the program on the simulated device.
# Extra arguments go to dgsim (see docs/dgsim.md), for example --profile profiles/k62.json.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$(nproc)" --target dgsim
exec build/bin/dgsim --screenshot build/screen.png "$@"
