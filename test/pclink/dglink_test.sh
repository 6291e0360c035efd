#!/usr/bin/env bash
# dglink against fast fake devices (fakedev): its log, its input checks, its exit statuses
# and its waits.
#   dglink_test.sh CASE DGLINK FAKEDEV WORK
# Every process runs under a time limit; the test fails rather than hangs.
set -euo pipefail
case_name=$1 dglink=$2 fakedev=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
limit=30

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A fake device on socket $1 with folder $1.dev; extra fakedev options follow. Its pid in
# $fake_pid.
start_fake() {
    local sock=$1
    shift
    mkdir -p "$sock.dev"
    timeout $limit "$fakedev" "$sock" "$sock.dev" "$@" &
    fake_pid=$!
    for _ in $(seq 100); do [ -S "$sock" ] && return; sleep 0.05; done
    fail "fakedev did not listen on $sock"
}

# Runs dglink; its exit status in $rc, its output in $1.
run_dglink() {
    local out=$1
    shift
    rc=0
    timeout $limit "$dglink" "$@" >"$out" 2>&1 || rc=$?
}

expect_rc() { # status, output file, text the output must hold
    [ "$rc" -eq "$1" ] || fail "exit $rc, expected $1: $(cat "$2")"
    [ -z "${3:-}" ] || grep -qF -- "$3" "$2" || fail "no '$3' in: $(cat "$2")"
}

case $case_name in
log_locked)
    # One dglink per log: a second is refused, naming the process that holds the lock.
    printf 'A-1\nA-2\n' >codes.txt
    timeout $limit "$dglink" --serials codes.txt --log shared.csv --socket "$work/none.sock" \
        --wait 5 >first.out 2>&1 &
    first=$!
    for _ in $(seq 100); do grep -q "waiting for a device" first.out && break; sleep 0.05; done
    run_dglink second.out --serials codes.txt --log shared.csv --socket "$work/none.sock" --wait 1
    expect_rc 2 second.out "is in use: process"
    kill $first
    wait $first || true
    ;;
log_unreadable)
    # A log that cannot be read is refused, never taken as empty.
    printf 'A-1\n' >codes.txt
    mkfifo fifo.csv
    run_dglink fifo.out --serials codes.txt --log fifo.csv --socket "$work/none.sock" --wait 1
    expect_rc 2 fifo.out "is not a regular file"
    mkdir folder.csv
    run_dglink folder.out --serials codes.txt --log folder.csv --socket "$work/none.sock" --wait 1
    expect_rc 2 folder.out "folder.csv"
    # A log this user may write but not read (mode 0200); as root, run as nobody.
    as=()
    if [ "$(id -u)" -eq 0 ]; then
        as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
        mkdir -m 0777 mode && chmod 0644 codes.txt
    else
        mkdir mode
    fi
    printf 'time,code,answer,detail\n2026-01-01T00:00:00Z,A-1,OK,\n' >mode/locked.csv
    chmod 0200 mode/locked.csv
    [ ${#as[@]} -eq 0 ] || chown nobody mode/locked.csv
    rc=0
    timeout $limit "${as[@]}" "$dglink" --serials codes.txt --log mode/locked.csv \
        --socket "$work/none.sock" --wait 1 >mode.out 2>&1 || rc=$?
    expect_rc 2 mode.out "locked.csv"
    ;;
hostile_answer)
    # Answers with line breaks, quotes, commas and escape bytes leave the log readable and
    # reach the terminal escaped.
    printf 'H-1\nH-2\nH-3\n' >codes.txt
    answers=($'OK\n"x",1' $'\e[2J"' $'NG,\r\n')
    for log in hostile.csv hostile.jsonl; do
        for a in "${answers[@]}"; do
            start_fake "$work/dev.sock" --answer "$a"
            run_dglink one.out --serials codes.txt --log $log --socket "$work/dev.sock" --wait 1
            expect_rc 1 one.out "the device answered"
            if grep -q $'\e' one.out; then fail "an escape byte reached the terminal"; fi
            [[ $a != *$'\e'* ]] || grep -qF '\x1B[2J' one.out || fail "not escaped: $(cat one.out)"
            wait
        done
        run_dglink again.out --serials codes.txt --log $log --socket "$work/none.sock" --wait 1
        expect_rc 0 again.out "every code of the list has been given already"
    done
    ;;
log_no_newline)
    # A last line without its line end is ended before the next record.
    printf 'N-1\nN-2\n' >codes.txt
    printf 'time,code,answer,detail\n2026-01-01T00:00:00Z,N-1,OK,' >log.csv
    start_fake "$work/dev.sock"
    run_dglink one.out --serials codes.txt --log log.csv --socket "$work/dev.sock" --wait 5
    expect_rc 0 one.out "N-2 OK"
    wait
    [ "$(grep -c '^2026-01-01T00:00:00Z,N-1,OK,$' log.csv)" -eq 1 ] || fail "$(cat log.csv)"
    run_dglink again.out --serials codes.txt --log log.csv --socket "$work/none.sock" --wait 1
    expect_rc 0 again.out "every code of the list has been given already"
    ;;
bad_input)
    # Bad input: exit 2 naming the path or server and what to do; nothing is given.
    mkdir folder
    printf 'B-1\n' >codes.txt
    run_dglink folder.out --serials folder --log log.csv --socket "$work/none.sock" --wait 1
    expect_rc 2 folder.out "folder is not a regular file"
    run_dglink ledger.out --serials codes.txt --ledger "$work/missing/ledger.db" \
        --socket "$work/none.sock" --wait 1
    expect_rc 2 ledger.out "missing/ledger.db"
    echo "not a database, just text that is long enough to be looked at" >text.db
    run_dglink text.out --serials codes.txt --ledger text.db --socket "$work/none.sock" --wait 1
    expect_rc 2 text.out "text.db"
    run_dglink pg.out --serials codes.txt --socket "$work/none.sock" --wait 1 \
        --ledger "postgresql://u:secret@/dglink?host=$work/nowhere"
    expect_rc 2 pg.out "cannot reach the ledger's PostgreSQL server"
    run_dglink pg2.out --serials codes.txt --socket "$work/none.sock" --wait 1 \
        --ledger "postgresql:///dglink?host=$work/nowhere&password=secret"
    expect_rc 2 pg2.out "cannot reach the ledger's PostgreSQL server"
    if grep -q secret pg.out pg2.out; then fail "the password was shown: $(cat pg.out pg2.out)"; fi
    run_dglink again.out --serials codes.txt --ledger ok.db --socket "$work/none.sock" --wait 1
    expect_rc 3 again.out
    sqlite3 ok.db "UPDATE meta SET value = '99' WHERE key = 'schema_version'" 2>/dev/null ||
        python3 -c "import sqlite3; c = sqlite3.connect('ok.db'); \
c.execute(\"UPDATE meta SET value = '99' WHERE key = 'schema_version'\"); c.commit()"
    run_dglink schema.out --serials codes.txt --ledger ok.db --socket "$work/none.sock" --wait 1
    expect_rc 2 schema.out "schema version 99"
    ;;
exit_status)
    # 1 when a device answered NG, even when the wait for the next device runs out after it;
    # 3 when no device came; 0 when every device stored its code.
    printf 'E-1\nE-2\n' >codes.txt
    start_fake "$work/dev.sock" --answer NG
    run_dglink ng.out --serials codes.txt --ledger l.db --socket "$work/dev.sock" --wait 1
    expect_rc 1 ng.out "E-1 NG"
    wait
    run_dglink none.out --serials codes.txt --ledger l.db --socket "$work/dev.sock" --wait 1
    expect_rc 3 none.out "no device within 1 s"
    start_fake "$work/dev.sock"
    run_dglink ok.out --serials codes.txt --ledger l.db --socket "$work/dev.sock" --wait 5
    expect_rc 0 ok.out "E-2 OK"
    wait
    "$dglink" --help >help.out
    grep -q "130 stopped" help.out || fail "--help lacks the exit statuses"
    ;;
stop_in_hello)
    # A device that never answers hello: --wait and Ctrl-C are honoured all the same.
    printf 'S-1\n' >codes.txt
    start_fake "$work/busy.sock" --silent
    busy=$fake_pid
    start=$(date +%s)
    run_dglink wait.out --serials codes.txt --log log.csv --socket "$work/busy.sock" --wait 1
    expect_rc 3 wait.out
    [ $(($(date +%s) - start)) -le 5 ] || fail "--wait 1 took $(($(date +%s) - start)) s"
    timeout $limit "$dglink" --serials codes.txt --log log2.csv --socket "$work/busy.sock" \
        >int.out 2>&1 &
    link=$!
    sleep 1
    kill -INT $link
    start=$(date +%s)
    rc=0
    wait $link || rc=$?
    [ $rc -eq 130 ] || fail "Ctrl-C: exit $rc: $(cat int.out)"
    [ $(($(date +%s) - start)) -le 3 ] || fail "Ctrl-C took $(($(date +%s) - start)) s"
    kill $busy 2>/dev/null || true
    # Stopped in the middle of a link: the code sent without an answer is recorded unknown.
    start_fake "$work/hang.sock" --stall
    timeout $limit "$dglink" --serials codes.txt --ledger l.db --socket "$work/hang.sock" \
        >mid.out 2>&1 &
    link=$!
    for _ in $(seq 100); do [ -e "$work/hang.sock.dev/tad" ] && break; sleep 0.05; done
    kill -INT $link
    start=$(date +%s)
    rc=0
    wait $link || rc=$?
    [ $rc -eq 130 ] || fail "Ctrl-C in a link: exit $rc: $(cat mid.out)"
    [ $(($(date +%s) - start)) -le 3 ] || fail "Ctrl-C in a link took $(($(date +%s) - start)) s"
    "$dglink" ledger export --ledger l.db --csv - | grep -q ',S-1,UNKNOWN,' ||
        fail "the code is not unknown: $("$dglink" ledger export --ledger l.db --csv -)"
    kill $fake_pid 2>/dev/null || true
    ;;
messages)
    # The row as the device shows it; a resumed batch says how far it is.
    printf 'M-1\nM-2\nM-3\n' >codes.txt
    start_fake "$work/dev.sock"
    run_dglink one.out --serials codes.txt --ledger l.db --station st1 --socket "$work/dev.sock" \
        --wait 1
    expect_rc 3 one.out "run 8.USB S/N in F/A TEST on it"
    wait
    start_fake "$work/dev.sock"
    run_dglink two.out --serials codes.txt --ledger l.db --station st1 --socket "$work/dev.sock" \
        --wait 1
    expect_rc 3 two.out "resuming: 1 of 3 codes already given"
    grep -q "$work/dev.sock#1: M-2 OK" two.out || fail "no device named: $(cat two.out)"
    wait
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "dglink.$case_name: passed"
