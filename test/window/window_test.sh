#!/usr/bin/env bash
# dgsim's window under a virtual X server: keys, clicks and the key strip given through X reach
# the device (the program reacts, the recording holds the codes and LCD pixels), F-keys give
# the special keys to a test that polls without a pause, help swallows the key that closes
# it, F12 saves the screen, the power button switches on a device the program switched off,
# Ctrl+Q and SIGTERM close at once, the window shown first stays the window, a display that cannot be opened is an error that says why,
# and without a display the same command runs headless.
# Exit 77 (skipped) when Xvfb, xdotool or xev and xprop are missing.
# Usage: window_test.sh DGSIM WORKDIR
set -u
DGSIM=$(realpath "$1")
WORK=$2
for tool in Xvfb xdotool xev xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/deps.sh installs xvfb, xdotool and x11-utils)"
        exit 77
    fi
done
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK" || exit 1

XVFB_PID=""
DG_PID=""
XEV_PID=""
cleanup() {
    exec 3>&- 2>/dev/null
    [ -n "$DG_PID" ] && kill "$DG_PID" 2>/dev/null
    [ -n "$XEV_PID" ] && kill "$XEV_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "---- dgsim stdout"; cat out.txt 2>/dev/null
    echo "---- dgsim stderr"; cat err.txt 2>/dev/null
    exit 1
}

# A display of our own: Xvfb picks a free number and writes it to fd 5. -noreset: by default
# the server resets when its last client leaves and drops every client still connecting; an
# xdotool poll that ends while dgsim connects would leave dgsim without its display.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset 5>display.txt 2>xvfb.log &
XVFB_PID=$!
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
[ -s display.txt ] || { cat xvfb.log; echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 display.txt)"
unset WAYLAND_DISPLAY

# The window with script commands on a pipe (answers "yes"/"no: ..." on stdout).
start_dgsim() {
    rm -f cmd out.txt err.txt
    mkfifo cmd
    "$DGSIM" --fresh --state "$WORK/state" --trace trace.txt --record input.dgs \
        --screenshot final.png "$@" <cmd >out.txt 2>err.txt &
    DG_PID=$!
    exec 3>cmd
    # Looked for every 50 ms: xdotool's own --sync looks only every half second.
    WIN=""
    for _ in $(seq 600); do
        WIN=$(xdotool search --name '^dgsim' 2>/dev/null | head -n1)
        [ -n "$WIN" ] && break
        sleep 0.05
    done
    [ -n "$WIN" ] || fail "the window did not appear within 30 s"
    timeout 10 xdotool windowfocus --sync "$WIN" || fail "cannot focus the window"
}

# The top-level windows made on the display, as xev sees them; it watches once it has seen a
# root property of ours change.
watch_windows() {
    xev -root -event substructure -event property >xev.txt 2>&1 &
    XEV_PID=$!
    for _ in $(seq 100); do
        xprop -root -f _DG_WATCH 8s -set _DG_WATCH 1
        grep -q '^PropertyNotify' xev.txt && return 0
        sleep 0.1
    done
    fail "xev does not watch the display"
}
windows_made() { grep -c '^CreateNotify' xev.txt; }

answers() { grep -cE '^(yes|no)' out.txt; }
# until_yes SECONDS COMMAND: asks until the answer is yes. Only the answer to this question
# counts: the answers come in the order of the questions.
until_yes() {
    local seconds=$1 limit=$((SECONDS + $1))
    shift
    while ((SECONDS < limit)); do
        local n
        n=$(answers)
        echo "$*" >&3
        while [ "$(answers)" -le "$n" ] && ((SECONDS < limit)); do sleep 0.02; done
        grep -E '^(yes|no)' out.txt | sed -n "$((n + 1))p" | grep -q '^yes' && return 0
        sleep 0.05
    done
    fail "still no after $seconds s: $*"
}

# close_with_ctrl_q WHAT: Ctrl+Q closes the window; dgsim ends normally within 15 s.
close_with_ctrl_q() {
    xdotool key ctrl+q
    for _ in $(seq 300); do kill -0 "$DG_PID" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$DG_PID" 2>/dev/null && fail "dgsim still runs 15 s after Ctrl+Q ($1)"
    wait "$DG_PID"
    local rc=$?
    DG_PID=""
    [ "$rc" = 0 ] || fail "dgsim exited with $rc after Ctrl+Q ($1)"
}

# Window pixel of an LCD pixel at the default zoom 2 (the LCD starts at 8,8).
at() { echo $((8 + 2 * $1)) $((8 + 2 * $2)); }
click() { # click BUTTON LCD_X LCD_Y [modifier]
    xdotool mousemove --window "$WIN" $(at "$2" "$3")
    if [ -n "${4:-}" ]; then xdotool keydown "$4" click "$1" keyup "$4"; else xdotool click "$1"; fi
}
# A new screen clears the queue once it is drawn: the next input waits until the program
# waits for input.
waiting() { until_yes 10 'expect-state events.waiting 1'; }
main_menu() { until_yes 15 'expect-text "DIAGNOSTIC"' && waiting; }
left_main_menu() { until_yes 15 'expect-no-text "DIAGNOSTIC"' && waiting; }

watch_windows
start_dgsim
main_menu

# A typed letter (lower case gives the device's upper-case key), and Esc.
xdotool key y
left_main_menu
xdotool key Escape
main_menu
# The PC's 1 is the device key that carries 1 (Y): row 1 opens as an operator expects.
xdotool key 1
until_yes 15 'expect-text "L/B TEST"'
xdotool key Escape
main_menu
# A set line typed on standard input goes into the recording too.
echo "set adapter 0" >&3
until_yes 5 'expect-state adapter 0'

# Main-menu rows are 20 pixels high from y 100: a tap marks a row, Enter or FUNC runs it. The
# marked row is a new screen, which clears the queue: the key waits until the program waits.
click 1 40 110             # 2.M/B TEST, contact 0
waiting
xdotool key Return
left_main_menu
xdotool key Escape
main_menu
click 1 40 130 ctrl        # 3.F/A TEST, contact 1
waiting
xdotool key F2             # FUNC
left_main_menu
xdotool key Escape
main_menu
click 3 40 150             # 4.FLS Utility, right button: contact 1
waiting
xdotool mousemove --window "$WIN" 30 507 click 1 # FUNC, the first key of the strip under the LCD
left_main_menu
xdotool key Escape
main_menu

# The help takes the key that closes it. The window handles X events in the order they were
# sent: the second y is the first to reach the device, and the recording below holds only it.
xdotool key F1 y
until_yes 5 'expect-text "DIAGNOSTIC"'
xdotool key y
left_main_menu

# F12 saves the LCD as it is into the current folder and says where.
xdotool key F12
for _ in $(seq 50); do grep -q 'screenshot saved to' out.txt && break; sleep 0.1; done
shot=$(sed -n 's/^dgsim: screenshot saved to //p' out.txt | head -n1)
[ -n "$shot" ] || fail "F12 did not say where it saved the screenshot"
[ "$(dirname "$shot")" = "$WORK" ] || fail "the screenshot is not in the current folder: $shot"
echo "screenshot ref.png" >&3
for _ in $(seq 50); do [ -s ref.png ] && break; sleep 0.1; done
cmp -s "$shot" ref.png || fail "the F12 screenshot differs from the LCD ($shot, ref.png)"
[ "$(od -An -tx1 -j16 -N8 "$shot" | tr -d ' \n')" = "00000140000000f0" ] ||
    fail "the screenshot is not 320x240"

# Ctrl+Q closes the window; dgsim ends normally and saves its final screen.
close_with_ctrl_q "menus"
[ -s final.png ] || fail "no final screenshot"
# The window found above got every key: dgsim made no other in its place.
[ "$(windows_made)" = 1 ] || fail "dgsim made $(windows_made) top-level windows, not 1"
kill "$XEV_PID"
XEV_PID=""

# What the window gave the device, in order.
expected="key Y|key ESC|key Y|key ESC|set adapter 0|pen down 40 110|pen up 40 110|key ENTER|key ESC|pen down 40 130 1|\
pen up 40 130 1|key FUNC|key ESC|pen down 40 150 1|pen up 40 150 1|key FUNC|key ESC|key Y"
got=$(grep -vE '^(#|run )' input.dgs | paste -sd'|')
[ "$got" = "$expected" ] || fail "recorded input: $got
expected:       $expected"

# The M/B key test polls without a pause and asks the keys of its model (K51) one after the
# other within 10 s: 9 I J N SYL TAB SAV ENT SPC, the special ones from Shift+F4, Tab and
# Shift+F5. Then the power button switches on a device that the program switched off: the
# M/B RTC test with an alarm that never rings. The 9 key is the keypad's: the PC's 9 is the
# device's S key, as the menus' hotkeys read it. The button sits under the panel's title.
exec 3>&-
start_dgsim --speed 2 --set fault.rtc_alarm=1 --set model_name=SIM-K51-0000000
main_menu
xdotool key z              # 2.M/B TEST
left_main_menu
xdotool key z Return       # its Key row
until_yes 15 'expect-text "MB KEY TEST"'
xdotool key KP_9 i j n shift+F4 Tab shift+F5 Return space
until_yes 15 'expect-text "OK"'
# Alt gives the second entry kind (a chamber step stops at Space given so).
xdotool key alt+space
for _ in $(seq 50); do grep -qx 'keyevent other:SPACE' input.dgs && break; sleep 0.1; done
for k in 'key 0x9E' 'key 0x22' 'key 0x96' 'key ENTER' 'key SPACE' 'keyevent other:SPACE'; do
    grep -qx "$k" input.dgs || fail "'$k' is not in the recording"
done
close_with_ctrl_q "key run"

# The RTC test runs for seconds of the device's time before it switches off: a faster clock.
exec 3>&-
start_dgsim --speed 20 --set fault.rtc_alarm=1
main_menu
xdotool key z              # 2.M/B TEST
left_main_menu
xdotool key w Return       # the RTC row
until_yes 60 'expect-state power.on 0'
sleep 0.5                  # 10 s of the device's time: the dead alarm does not switch it on
until_yes 5 'expect-state power.cycles 0'
xdotool mousemove --window "$WIN" 704 52 click 1
until_yes 30 'expect-state power.cycles 1'
until_yes 5 'expect-state power.on 1'
grep -q 'Power button pressed' out.txt || fail "the power button did not say what it did"
grep -qx 'power' input.dgs || fail "the power button is not in the recording"
close_with_ctrl_q "power run"

# Closed while the program is in the middle of a menu, by a signal.
exec 3>&-
start_dgsim --zoom 1
main_menu
xdotool key y
left_main_menu
kill -TERM "$DG_PID"
for _ in $(seq 100); do kill -0 "$DG_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$DG_PID" 2>/dev/null && fail "dgsim still runs 10 s after SIGTERM"
wait "$DG_PID"
rc=$?
DG_PID=""
[ "$rc" = 0 ] || fail "dgsim exited with $rc after SIGTERM"
exec 3>&-

# A display that is named but cannot be opened is an error that names it and says why: a
# screen this server does not have, and a display no server serves.
no_window() { # no_window DISPLAY WHY
    echo quit | DISPLAY=$1 timeout 30 "$DGSIM" --fresh --state "$WORK/state" >out.txt 2>err.txt
    rc=$?
    [ "$rc" = 2 ] || fail "DISPLAY=$1: dgsim exited with $rc, not 2"
    grep -q 'running headless' out.txt && fail "DISPLAY=$1: dgsim ran headless"
    grep -qF "cannot open the window: SDL could not use DISPLAY=$1; DISPLAY $1: $2" err.txt ||
        fail "DISPLAY=$1: dgsim does not name the display and the reason ($2)"
}
no_window "$DISPLAY.7" "the X server has no such screen"
dead=900
while [ -e "/tmp/.X11-unix/X$dead" ] || [ -e "/tmp/.X$dead-lock" ]; do dead=$((dead + 1)); done
no_window ":$dead" "no X server accepts connections there"

# No display: the same command runs headless and says so.
echo quit | env -u DISPLAY timeout 30 "$DGSIM" --fresh --state "$WORK/state" >out.txt 2>err.txt
rc=$?
[ "$rc" = 0 ] || fail "headless fallback exited with $rc"
grep -q 'running headless' out.txt || fail "the headless fallback does not say so"
echo "window test passed"
