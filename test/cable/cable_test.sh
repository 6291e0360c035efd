#!/usr/bin/env bash
# Two dgsim units joined by the USB cable, each driven by its own script.
#   fir:    "1.FIR to FIR Test" between a host unit and a device unit, twice (started in
#           both orders); both scripts must pass and the screenshots of the two runs must be
#           identical, byte for byte.
#   killed: the host unit is killed while the device unit waits for it; the device unit
#           must report the disconnect and end its script normally.
# Usage: cable_test.sh DGSIM SCRIPT_DIR WORKDIR fir|killed
set -u
DGSIM=$(realpath "$1")
DIR=$(realpath "$2")
WORK=$3
MODE=$4
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK" || exit 1
WORK=$(pwd)

PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
    wait 2>/dev/null
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for f in */*/*.txt */*.txt; do
        [ -f "$f" ] && { echo "---- $f"; cat "$f"; }
    done
    exit 1
}

# unit FOLDER ROLE SCRIPT SOCKET: starts one unit; its process id is left in UNIT_PID. The
# script is copied into FOLDER, where its screenshots (found from the script's folder) land.
unit() {
    mkdir -p "$1"
    cp "$DIR/$3" "$1/$3"
    (cd "$1" && exec "$DGSIM" --script "$3" --fresh --state state --screenshot final.png \
        --hang-limit 20 --set "usb.cable=$2:$4" >out.txt 2>err.txt) &
    UNIT_PID=$!
    PIDS+=("$UNIT_PID")
}

# finish PID SECONDS: waits for the unit to end (never longer); its exit status in RC.
finish() {
    local deadline=$((SECONDS + $2))
    while kill -0 "$1" 2>/dev/null; do
        [ $SECONDS -ge $deadline ] && { kill -9 "$1"; fail "a unit did not end within $2 s"; }
        sleep 0.05
    done
    wait "$1"
    RC=$?
}

fir_pair() { # RUN FIRST: one run of the test, FIRST (host or device) started first
    local run=$1 host device
    if [ "$2" = host ]; then
        unit "$run/host" host fir_host.dgs "$WORK/$run.sock"; host=$UNIT_PID
        sleep 0.2
        unit "$run/device" device fir_device.dgs "$WORK/$run.sock"; device=$UNIT_PID
    else
        unit "$run/device" device fir_device.dgs "$WORK/$run.sock"; device=$UNIT_PID
        sleep 0.2
        unit "$run/host" host fir_host.dgs "$WORK/$run.sock"; host=$UNIT_PID
    fi
    finish "$host" 60
    [ "$RC" = 0 ] || fail "$run: the host unit's script failed ($RC)"
    finish "$device" 60
    [ "$RC" = 0 ] || fail "$run: the device unit's script failed ($RC)"
}

case "$MODE" in
fir)
    fir_pair run1 host
    fir_pair run2 device
    for f in host/host-received.png device/device-answered.png host/final.png device/final.png; do
        [ -s "run1/$f" ] || fail "run1/$f was not written"
        cmp -s "run1/$f" "run2/$f" || fail "$f differs between the two runs"
    done
    cmp -s run1/host/host-received.png run1/device/device-answered.png &&
        fail "the host and the device showed the same screen"
    echo "PASS: both runs passed with identical screens"
    ;;
killed)
    unit host host idle_host.dgs "$WORK/cable.sock"; host=$UNIT_PID
    unit device device wait_device.dgs "$WORK/cable.sock"; device=$UNIT_PID
    deadline=$((SECONDS + 30))
    until [ -s device/waiting.png ]; do
        [ $SECONDS -ge $deadline ] && fail "the device unit never reached its wait"
        kill -0 "$device" 2>/dev/null || fail "the device unit ended early"
        sleep 0.05
    done
    kill -9 "$host"
    wait "$host" 2>/dev/null
    finish "$device" 30
    [ "$RC" = 0 ] || fail "the device unit's script failed ($RC)"
    echo "PASS: the device unit reported the vanished host"
    ;;
*)
    echo "usage: cable_test.sh DGSIM SCRIPT_DIR WORKDIR fir|killed"
    exit 2
    ;;
esac
