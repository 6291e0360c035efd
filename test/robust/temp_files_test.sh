#!/usr/bin/env bash
# dgsim's temporary disk folders (dgsim-disks-PID-*, holding whole disks): removed at the end
# of every run, a hung one and one stopped by a signal included; those of a run killed with
# SIGKILL are removed by the next run, and those of a live process are left alone.
#   temp_files_test.sh DGSIM WORKDIR
set -uo pipefail
dgsim=$1
work=$2
rm -rf "$work"
mkdir -p "$work/tmp"
export TMPDIR=$work/tmp
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
left() { # the temporary folders left in TMPDIR
    find "$TMPDIR" -maxdepth 1 -name "dgsim-disks-${1:-}*" | sort
}
wait_for() { # wait_for PATTERN: until such a folder exists (at most 10 s)
    for _ in $(seq 200); do [[ -n $(left "$1") ]] && return 0; sleep 0.05; done
    return 1
}

# An image card's files are in the temporary folder while the run lasts.
command -v mformat >/dev/null || { echo "mtools is not installed"; exit 77; }
MTOOLS_SKIP_CHECK=1 mformat -C -i "$work/card.img" -f 1440 :: || exit 1
card=(--set "card.B.image=$work/card.img")
# Live runs read their input from a FIFO this script keeps open: they end only when stopped.
mkfifo "$work/input"
exec 3<>"$work/input"
live() { # live NAME: a headless live run in the background; its process id in PID
    "$dgsim" --headless --state "$work/state-$1" "${card[@]}" <"$work/input" >/dev/null 2>&1 &
    PID=$!
}

printf 'hang-limit 1\nwait-text "DIAGNOSTIC"\nset fault.hang 1\nkey P\nrun 5\n' >"$work/hang.dgs"
timeout 30 "$dgsim" --script "$work/hang.dgs" "${card[@]}" >/dev/null 2>&1
rc=$?
[[ $rc -eq 3 ]] || fail "the hung run exited $rc, expected 3"
[[ -z $(left) ]] || fail "a hung run left $(left)"

for sig in TERM INT; do
    live "$sig"
    wait_for "$PID-" || fail "SIG$sig: the run made no temporary folder"
    kill -"$sig" "$PID"
    wait "$PID"
    [[ -z $(left) ]] || fail "a run stopped by SIG$sig left $(left)"
done

# Killed: nothing can remove it then; the next run does. A live run's folder stays.
live keeps
keeps=$PID
live killed
killed=$PID
wait_for "$keeps-" && wait_for "$killed-" || fail "the live runs made no temporary folders"
kill -KILL "$killed"
wait "$killed" 2>/dev/null
[[ -n $(left "$killed-") ]] || fail "the killed run had no temporary folder"
printf 'quit\n' >"$work/quit.dgs"
timeout 30 "$dgsim" --script "$work/quit.dgs" "${card[@]}" >/dev/null 2>&1 ||
    fail "the next run failed"
[[ -z $(left "$killed-") ]] || fail "the next run left the killed run's folder"
[[ -n $(left "$keeps-") ]] || fail "the next run removed the folder of a live run"
kill -TERM "$keeps"
wait "$keeps"
[[ -z $(left) ]] || fail "left at the end: $(left)"

if [[ $failures -gt 0 ]]; then
    echo "$failures case(s) failed" >&2
    exit 1
fi
echo "no temporary folder left behind"
