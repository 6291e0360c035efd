#!/usr/bin/env bash
# dgsim's HTML report opened in headless Chromium: the page loads on its own (no network, no
# files beside it), shows the failed line with its message, the screens after inputs and
# waits, the trace and the final state, and renders to a screenshot (report.png in WORKDIR,
# for a person to look at). Exit 77 (skipped) where Chromium is not installed.
# Usage: report_test.sh DGSIM WORKDIR
set -u
DGSIM=$(realpath "$1")
WORK=$2
BROWSER=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$BROWSER" ]; then
    echo "SKIP: chromium is not installed (scripts/deps.sh installs it)"
    exit 77
fi
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK" || exit 1
fail() {
    echo "FAIL: $*"
    exit 1
}

cat >report.dgs <<'SCRIPT'
# The M/B group, a row marked, then an expectation that fails.
key Z
wait-text "M/B TEST"
key U
expect-text "4.Battery"
expect-text "<NOT & THERE>"
SCRIPT
"$DGSIM" --script report.dgs --report out --junit junit.xml >dgsim.txt 2>&1
rc=$?
[ "$rc" = 1 ] || { cat dgsim.txt; fail "dgsim exited with $rc, expected 1"; }
[ -s out/index.html ] || fail "no report written"

browser() {
    local args=(--headless --disable-gpu --disable-quic --no-first-run
        --disable-background-networking --disable-component-update --disable-sync
        --user-data-dir="$(mktemp -d "$WORK/profile.XXXXXX")")
    [ "$(id -u)" = 0 ] && args+=(--no-sandbox)
    timeout 60 "$BROWSER" "${args[@]}" "$@" 2>>browser.log
}

browser --dump-dom "file://$WORK/out/index.html" >dom.html || fail "chromium could not load the page"
for text in 'report.dgs: failed' 'expect-text "&lt;NOT &amp; THERE&gt;"' \
    'the screen does not show' 'Device state at the end' 'battery.volts' '<img'; do
    grep -qF "$text" dom.html || fail "the page lacks '$text'"
done
images=$(grep -o 'data:image/png;base64' dom.html | wc -l)
[ "$images" -ge 4 ] || fail "$images screens in the page, expected one per input and wait"

browser --window-size=1000,1400 --screenshot="$WORK/report.png" "file://$WORK/out/index.html" \
    >/dev/null || fail "chromium could not take a screenshot"
size=$(stat -c %s report.png 2>/dev/null || echo 0)
[ "$size" -gt 20000 ] || fail "the screenshot is $size bytes: the page did not render"
echo "report rendered: $WORK/report.png"
