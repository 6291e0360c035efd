#!/usr/bin/env bash
# Builds the device's web page (the wasm preset) and serves it on 127.0.0.1 with the
# cross-origin isolation headers: scripts/web.sh [--port N] (8080 unless given).
# --build-only assembles the page folder and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."

port=8080
build_only=0
while [ $# -gt 0 ]; do
    case "$1" in
    --port) port="$2"; shift 2 ;;
    --build-only) build_only=1; shift ;;
    *) echo "usage: scripts/web.sh [--port N] [--build-only]" >&2; exit 2 ;;
    esac
done

# The font converter runs natively (the wasm build takes the debug build's).
[ -x build/bin/psf2cpp ] || { cmake --preset debug >/dev/null && cmake --build --preset debug -j 6 --target psf2cpp >/dev/null; }
[ -f build/wasm/CMakeCache.txt ] || cmake --preset wasm >/dev/null
cmake --build --preset wasm -j 6 --target dgweb_page >/dev/null
page=build/wasm/web
if [ "$build_only" -eq 1 ]; then
    echo "$page"
    exit 0
fi
exec python3 scripts/web_serve.py "$page" "$port"
