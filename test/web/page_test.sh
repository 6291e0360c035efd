#!/usr/bin/env bash
# Serves the page folder on a free local port and drives it with page_test.mjs (or DRIVER) in
# headless chromium. Exit 77 (skipped) where chromium or the test driver (npm ci here) is missing.
# Usage: page_test.sh PAGE_DIR [DRIVER]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
page="$1"
driver="${2:-page_test.mjs}"
chromium="$(command -v chromium || true)"
[ -n "$chromium" ] || { echo "chromium is not installed (scripts/deps.sh)"; exit 77; }
[ -d "$here/node_modules/puppeteer-core" ] || { echo "run npm ci in test/web (scripts/deps.sh does)"; exit 77; }
log="$(mktemp)"
python3 "$here/../../scripts/web_serve.py" "$page" 0 >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 100); do
    grep -q http "$log" && break
    sleep 0.1
done
url="$(grep -o 'http://[0-9.:]*' "$log")"
cd "$here"
CHROMIUM="$chromium" node "$driver" "$url"
