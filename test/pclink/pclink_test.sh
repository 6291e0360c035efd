#!/usr/bin/env bash
# The PC link end to end: dgsim runs the F/A "?.USB S/N" row from a script with its USB
# socket open (usb.pc); dglink or pcprobe is the PC on the other end.
#   pclink_test.sh CASE DGSIM DGLINK PCPROBE WORK
# (fakedev, a fast device for dglink's own cases, sits beside pcprobe.)
# Every process runs under a time limit; the test fails rather than hangs.
set -euo pipefail
case_name=$1 dgsim=$2 dglink=$3 pcprobe=$4 work=$5
fakedev=$(dirname "$pcprobe")/fakedev
rm -rf "$work"
mkdir -p "$work"
cd "$work"
sock=$work/usb.sock
limit=60

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The row opened from the main menu. The device waits for the PC ("Waiting, Please
# connect.") unless the PC is on the cable already, so the scripts do not wait for that
# screen. Extra script lines follow (what the device shows and holds afterwards).
device_script() {
    cat <<'DGS'
wait-text "3.F/A TEST"
key 3
wait-text "F/A TEST"
key R
key ENTER
DGS
    cat
}

# dgsim with a script on device state folder $1 (fresh), in the background; its pid in
# $dev_pid, its report in $1.out.
start_device() {
    local state=$1 script=$2
    timeout $limit "$dgsim" --fresh --state "$state" --script "$script" --set "usb.pc=$sock" \
        --screenshot "$state.png" >"$state.out" 2>&1 &
    dev_pid=$!
}

# Waits for the device; fails with its report unless it exited 0.
finish_device() {
    local state=$1
    if ! wait "$dev_pid"; then
        cat "$state.out" >&2
        fail "the device's script failed ($state)"
    fi
}

# The serial-number field of a device's kept factory block (bytes 206..221).
serial_of() {
    dd if="$1/tad.bin" bs=1 skip=206 count=16 status=none | tr -d '\0'
}

# The row's verdict and a clean end: the RAM disk is gone, the drives are shown again.
verdict_lines() {
    cat <<DGS
wait-text "F/A TEST" 30
expect-text "$1"
expect-state disk.ram ""
expect-state usb.ums.running 0
DGS
}

case $case_name in
stored)
    device_script >dev.dgs <<DGS
wait-text "SERIAL CODE UPDATE SUCCESSFULL!" 30
$(verdict_lines OK)
expect-state tad.serial SN-0001
DGS
    start_device dev dev.dgs
    sleep 1 # the PC comes after the device waits: the device keeps waiting for it
    timeout $limit "$dglink" --serial SN-0001 --log log.jsonl --socket "$sock" --wait 30 \
        --timeout 20 >dglink.out 2>&1 || { cat dglink.out; fail "dglink exited $?"; }
    finish_device dev
    grep -q '"code":"SN-0001"' log.jsonl && grep -q '"answer":"OK"' log.jsonl ||
        fail "the log lacks the OK record: $(cat log.jsonl)"
    # The same code again needs the operator's say.
    rc=0
    timeout $limit "$dglink" --serial SN-0001 --log log.jsonl --socket "$sock" --wait 1 \
        >again.out 2>&1 || rc=$?
    [ $rc -eq 2 ] && grep -q "force" again.out || fail "a code given twice: exit $rc"
    ;;
lower_quit)
    # A lower-case quit is a serial code like any other.
    device_script >dev.dgs <<DGS
wait-text "SERIAL CODE UPDATE SUCCESSFULL!" 30
$(verdict_lines OK)
expect-state tad.serial quit
DGS
    start_device dev dev.dgs
    timeout $limit "$dglink" --serial quit --socket "$sock" --wait 30 --timeout 20 \
        >dglink.out 2>&1 || { cat dglink.out; fail "dglink exited $?"; }
    finish_device dev
    ;;
quit_no_request)
    # QUIT with no request before it: the answer read first is NG, the row fails, nothing
    # is stored.
    device_script >dev.dgs <<DGS
wait-text "USB mass storage is quit." 30
$(verdict_lines NG)
expect-state tad.serial <blank>
expect-state tad.writes 0
DGS
    start_device dev dev.dgs
    timeout $limit "$pcprobe" "$sock" hello list read '\DIAGNOSE\UMSREPLY.DAT' \
        expect-answer NG send QUIT wait-end >probe.out 2>&1 || { cat probe.out; fail "pcprobe"; }
    grep -q "file-data 'CMD\$CODE Z:\\\\DIAGNOSE\\\\UMSRECV.DAT'" probe.out ||
        fail "the request file: $(cat probe.out)"
    grep -q 'UMSSYNCH.DAT(1)' probe.out && grep -q 'UMSOVER.DAT(2)' probe.out ||
        fail "the handshake files: $(cat probe.out)"
    finish_device dev
    ;;
cable_pulled)
    # The PC goes mid-link: the cable event ends the link, the row fails.
    device_script >dev.dgs <<DGS
wait-text "F/A TEST" 30
expect-text "NG"
expect-state disk.ram ""
expect-state usb.host_connected 0
expect-state tad.serial <blank>
DGS
    start_device dev dev.dgs
    timeout $limit "$pcprobe" "$sock" hello list close >probe.out 2>&1 ||
        { cat probe.out; fail "pcprobe"; }
    finish_device dev
    ;;
malformed)
    # A message longer than any the protocol has: the device cuts the PC off with the
    # reason, the link ends, the device goes on.
    device_script >dev.dgs <<DGS
$(verdict_lines NG)
expect-state usb.pc.connected 0
expect-state usb.pc.error "a message of 65535 bytes (at most 4200)"
expect-state tad.serial <blank>
expect-state usb.pc.hello_limit 5
DGS
    start_device dev dev.dgs
    timeout $limit "$pcprobe" "$sock" hello list raw FFFF0000 expect-error >probe.out 2>&1 ||
        { cat probe.out; fail "pcprobe"; }
    grep -q "a message of 65535 bytes" dev.out || fail "no logged reason: $(cat dev.out)"
    finish_device dev
    # A peer that never says hello does not keep the cable: it is cut off after the hello
    # limit (5 s of wall time unless set, as checked above; 1 s here).
    echo "set usb.pc.hello_limit 1" >silent.dgs
    echo "run 2" | device_script >>silent.dgs
    echo 'expect-state usb.pc.error "no hello within 1 s"' >>silent.dgs
    start_device silent silent.dgs
    timeout $limit "$pcprobe" "$sock" expect-error >silent-probe.out 2>&1 ||
        { cat silent-probe.out; fail "a silent PC was not cut off"; }
    finish_device silent
    ;;
batch)
    # Three devices one after the other with one dglink; then a restart that finds the
    # batch done.
    printf 'B-100\nB-101\nB-102\n' >serials.txt
    device_script >dev.dgs <<DGS
wait-text "SERIAL CODE UPDATE SUCCESSFULL!" 30
$(verdict_lines OK)
DGS
    timeout 90 "$dglink" --serials serials.txt --log batch.csv --socket "$sock" --wait 30 \
        --timeout 20 >dglink.out 2>&1 &
    link_pid=$!
    for n in 1 2 3; do
        start_device dev$n dev.dgs
        finish_device dev$n
    done
    wait $link_pid || { cat dglink.out; fail "dglink exited $?"; }
    for n in 1 2 3; do
        want=B-10$((n - 1))
        got=$(serial_of dev$n)
        [ "$got" = "$want" ] || fail "device $n holds '$got', not $want"
        grep -q "^[^,]*,$want,OK,$" batch.csv || fail "no OK for $want: $(cat batch.csv)"
    done
    [ "$(grep -c ',OK,' batch.csv)" -eq 3 ] || fail "the log: $(cat batch.csv)"
    grep -q "summary: 3 device(s): 3 OK" dglink.out || fail "summary: $(cat dglink.out)"
    timeout 10 "$dglink" --serials serials.txt --log batch.csv --socket "$sock" --wait 1 \
        >again.out 2>&1 || fail "the finished batch: exit $?"
    grep -q "every code of the list has been given already" again.out || fail "$(cat again.out)"
    ;;
bad_lists)
    # Bad serial lists and logs: refused before anything is sent, exit status 2.
    expect_refused() { # file, text the message must hold, extra options
        local file=$1 text=$2
        shift 2
        rc=0
        "$dglink" --serials "$file" --log bad.csv --socket "$sock" --wait 1 "$@" >out 2>&1 ||
            rc=$?
        [ $rc -eq 2 ] || fail "$file: exit $rc, expected 2: $(cat out)"
        grep -qF -- "$text" out || fail "$file: no '$text' in: $(cat out)"
    }
    printf 'OK-1\nTHIS-CODE-IS-TOO-LONG\n' >long.txt
    expect_refused long.txt "line 2: a code of 21 characters (at most 16)"
    printf 'A\nB\nA\n' >twice.txt
    expect_refused twice.txt "line 3: the code is given twice (first on line 1)"
    printf 'QUIT\n' >quit.txt
    expect_refused quit.txt "line 1: QUIT ends the link"
    printf 'A\tB\n' >tab.txt
    expect_refused tab.txt "line 1: a character that is not printable ASCII"
    printf ' A\n' >blank.txt
    expect_refused blank.txt "line 1: blanks at the start or end"
    expect_refused missing.txt "cannot read the serial list"
    printf 'time,code,answer,detail\n2026-01-01T00:00:00Z,A,MAYBE,\n' >bad.csv
    printf 'A\n' >one.txt
    expect_refused one.txt "line 2: unknown answer 'MAYBE'"
    [ ! -e "$sock" ] || fail "a socket was made"
    rc=0
    "$dglink" --serials one.txt >out 2>&1 || rc=$?
    [ $rc -eq 2 ] || fail "--serials without --log: exit $rc"
    ;;
socket_path)
    # dgsim listens only where it may: never over a file, nor over another device's socket.
    expect_dgsim_refuses() { # path, text the message must hold
        rc=0
        "$dgsim" --fresh --state st --set "usb.pc=$1" --script quit.dgs >out 2>&1 || rc=$?
        [ $rc -eq 2 ] && grep -qF -- "$2" out || fail "usb.pc=$1: exit $rc: $(cat out)"
    }
    echo quit >quit.dgs
    echo keep >file.txt
    expect_dgsim_refuses "$work/file.txt" "exists and is not a socket"
    [ "$(cat file.txt)" = keep ] || fail "the file was touched"
    expect_dgsim_refuses "$work/$(printf 'x%.0s' {1..120})" "characters"
    rc=0
    "$dgsim" --fresh --state st --set usb.pc.hello_limit=0 --script quit.dgs >out 2>&1 || rc=$?
    [ $rc -eq 2 ] && grep -qF "whole seconds from 1 to 3600" out ||
        fail "usb.pc.hello_limit=0: exit $rc: $(cat out)"
    # A device waiting for its PC: waits for the PC follow the wall clock.
    echo "run 2" | device_script >idle.dgs
    start_device dev idle.dgs
    for _ in $(seq 50); do [ -S "$sock" ] && break; sleep 0.1; done
    expect_dgsim_refuses "$sock" "another device listens on"
    finish_device dev
    [ ! -e "$sock" ] || fail "the socket outlived its device"
    ;;
closed_pc)
    # A PC that closes its end after its hello, while the device sits at its menu, is off
    # the cable at the next poll, not at the next send.
    cat >dev.dgs <<'DGS'
wait-text "3.F/A TEST"
wait-state usb.pc.connected 1 3600
run 3
expect-state usb.pc.connected 0
expect-state usb.host_connected 0
DGS
    start_device dev dev.dgs
    timeout $limit "$pcprobe" "$sock" hello sleep 1 close >probe.out 2>&1 ||
        { cat probe.out; fail "pcprobe"; }
    finish_device dev
    ;;
second_pc)
    # A second PC is told so and closed at once: while the device sits at its menu (no PC
    # is expected) and while it runs its link with the first.
    for where in menu row; do
        if [ $where = menu ]; then
            printf 'wait-text "3.F/A TEST"\nwait-state usb.pc.connected 1 3600\nrun 4\n' >dev.dgs
        else
            device_script >dev.dgs <<DGS
wait-state usb.pc.connected 1 30
$(verdict_lines NG)
DGS
        fi
        start_device $where dev.dgs
        timeout $limit "$pcprobe" "$sock" hello sleep 3 close >first.out 2>&1 &
        first=$!
        sleep 1
        timeout 2 "$pcprobe" "$sock" expect-error >second.out 2>&1 ||
            { cat second.out; fail "$where: the second PC was not turned away at once"; }
        grep -q "another PC is connected to this device" second.out || fail "$(cat second.out)"
        wait $first || { cat first.out; fail "$where: the first PC"; }
        finish_device $where
    done
    ;;
pc_never_reads)
    # A PC that sends requests and never reads the replies is cut off with the reason; the
    # program is not counted hung (a send never waits on the PC).
    device_script >dev.dgs <<DGS
$(verdict_lines NG)
expect-state usb.pc.error "the PC has not read its replies for 5 s"
DGS
    start_device dev dev.dgs
    timeout $limit "$pcprobe" "$sock" hello flood 3000 drain >probe.out 2>&1 ||
        { cat probe.out; fail "pcprobe"; }
    finish_device dev
    grep -q "closing the connection: the PC has not read its replies" dev.out ||
        fail "no logged reason: $(cat dev.out)"
    ;;
script_set_pc)
    # The socket set by the script's own set line, opened once for the run.
    { echo "set usb.pc $sock"; device_script; } >dev.dgs <<DGS
wait-text "SERIAL CODE UPDATE SUCCESSFULL!" 30
$(verdict_lines OK)
expect-state tad.serial SN-SET
DGS
    timeout $limit "$dgsim" --fresh --state dev --script dev.dgs >dev.out 2>&1 &
    dev_pid=$!
    timeout $limit "$dglink" --serial SN-SET --socket "$sock" --wait 30 --timeout 20 \
        >dglink.out 2>&1 || { cat dglink.out dev.out; fail "dglink exited $?"; }
    finish_device dev
    ;;
kept_at_once)
    # The factory block is in the state folder once WriteTADInfo returns: a kill -9 after
    # the success screen (the PC holds the link open) keeps the serial. The same for the
    # touch-panel firmware after its write.
    device_script >dev.dgs <<DGS
wait-text "SERIAL CODE UPDATE SUCCESSFULL!" 30
run 120
DGS
    # dgsim itself (no timeout around it), so that kill -9 reaches it.
    "$dgsim" --fresh --state dev --script dev.dgs --set "usb.pc=$sock" >dev.out 2>&1 &
    dev_pid=$!
    timeout $limit "$pcprobe" "$sock" hello list read '\DIAGNOSE\UMSREPLY.DAT' send SN-KEPT \
        expect-answer OK sleep 30 >probe.out 2>&1 &
    probe=$!
    for _ in $(seq 200); do grep -q "answer-text 'OK'" probe.out && break; sleep 0.1; done
    grep -q "answer-text 'OK'" probe.out || fail "no OK: $(cat probe.out dev.out)"
    kill -9 $dev_pid
    wait $dev_pid 2>/dev/null || true
    kill $probe 2>/dev/null || true
    [ "$(serial_of dev)" = SN-KEPT ] || fail "tad.bin holds '$(serial_of dev)' after kill -9"
    cat >fw.dgs <<'DGS'
set tp.fw old
wait-text "SIM-K51- DIAGNOSTIC"
wait-state usb.pc.connected 1 3600
key R
wait-text "Touch Panel FW Code is Updated."
run 120
DGS
    "$dgsim" --fresh --state fw --script fw.dgs --set "usb.pc=$sock" >fw.out 2>&1 &
    fw_pid=$!
    timeout $limit "$pcprobe" "$sock" hello sleep 30 >probe.out 2>&1 &
    probe=$!
    for _ in $(seq 100); do [ -e fw/tp_fw.bin ] && break; sleep 0.1; done
    kill -9 $fw_pid
    wait $fw_pid 2>/dev/null || true
    kill $probe 2>/dev/null || true
    echo 'expect-state tp.fw match' >check.dgs
    "$dgsim" --state fw --script check.dgs >check.out 2>&1 ||
        { cat check.out fw.out; fail "the firmware written is lost after kill -9"; }
    ;;
state_lock)
    # One dgsim per state folder: a second is refused, naming the process holding it.
    device_script >dev.dgs <<<"run 30"
    start_device dev dev.dgs
    for _ in $(seq 100); do [ -S "$sock" ] && break; sleep 0.1; done
    echo quit >quit.dgs
    rc=0
    "$dgsim" --state dev --script quit.dgs >second.out 2>&1 || rc=$?
    [ $rc -eq 2 ] || fail "a second dgsim on the folder: exit $rc: $(cat second.out)"
    grep -q "in use by dgsim process $(cat dev/dgsim.lock)" second.out || fail "$(cat second.out)"
    kill $dev_pid
    wait $dev_pid 2>/dev/null || true
    "$dgsim" --state dev --script quit.dgs >third.out 2>&1 ||
        fail "the folder stays locked after its dgsim: $(cat third.out)"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "pclink.$case_name: passed"
