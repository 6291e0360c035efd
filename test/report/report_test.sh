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
set battery.volts 3.9
row 2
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

# The summary comes first: verdict, failing line and message, the screen at the failure.
summary=$(grep -n 'class="summary' dom.html | head -n1 | cut -d: -f1)
table=$(grep -n '<h2>Script</h2>' dom.html | head -n1 | cut -d: -f1)
[ -n "$summary" ] && [ "$summary" -lt "$table" ] || fail "the summary is not above the script's lines"
grep -qF 'Failing line: <code>report.dgs:7: expect-text' dom.html || fail "the summary lacks the failing line"
grep -qF 'alt="the screen at the failure"' dom.html || fail "the summary lacks the screen at the failure"
# The setup line is in the table; the end state lists what changed, the rest folded.
grep -qF '<tr class="setup">' dom.html || fail "the setup line is missing"
grep -qE 'keys changed since the start' dom.html || fail "no list of changed keys"
grep -qE '<details><summary>[0-9]+ keys unchanged' dom.html || fail "the unchanged keys are not folded"
changed=$(sed -n '/keys changed since the start/,/<details>/p' dom.html | grep -c '<tr><td><code>')
[ "$changed" -lt 30 ] || fail "$changed keys listed as changed"
sed -n '/keys changed since the start/,/<details>/p' dom.html | grep -qF 'battery.volts' &&
    fail "battery.volts was set before the start and is listed as changed"

# A failed wait shows the screens it saw; a failed golden screen shows the images.
cat >screens.dgs <<'SCRIPT'
row 2
wait-text "SD CARD TEST OK." 3
SCRIPT
mkdir -p goldens
"$DGSIM" --script screens.dgs --report wait >/dev/null 2>&1
browser --dump-dom "file://$WORK/wait/index.html" >wait.html || fail "chromium could not load the wait page"
grep -qE 'distinct screens seen during the wait' wait.html || fail "the wait's screens are not shown"
grep -qF 'DIAGNOSTIC' wait.html && grep -qF 'M/B TEST' wait.html || fail "the wait's screens lack their texts"
printf 'expect-screen goldens/menu.png\n' >golden.dgs
"$DGSIM" --script golden.dgs --update-goldens >/dev/null 2>&1 || fail "the golden screen was not written"
"$DGSIM" --script golden.dgs --set model_name=ABC-DEFG --report golden >/dev/null 2>&1
browser --dump-dom "file://$WORK/golden/index.html" >golden.html || fail "chromium could not load the golden page"
for label in 'golden menu.png' 'the screen' 'difference (red: differing pixels)'; do
    grep -qF "<figcaption>$label</figcaption>" golden.html || fail "the golden page lacks '$label'"
done

browser --window-size=1000,1400 --screenshot="$WORK/report.png" "file://$WORK/out/index.html" \
    >/dev/null || fail "chromium could not take a screenshot"
size=$(stat -c %s report.png 2>/dev/null || echo 0)
[ "$size" -gt 20000 ] || fail "the screenshot is $size bytes: the page did not render"
echo "report rendered: $WORK/report.png"
