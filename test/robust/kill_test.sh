#!/usr/bin/env bash
# dgsim killed (SIGKILL) or stopped (SIGTERM) at random moments of scripted and live runs,
# the save at the end included: the state folder must always load again, with state.json
# valid JSON and tad.bin whole, and a stopped run must save its state.
#   kill_test.sh DGSIM WORKDIR [KILLS] [SEED]
# KILLS (default 40) runs are cut short; the seed (default: from the date, printed) and every
# moment chosen are logged, so a failing sequence can be run again.
set -uo pipefail
dgsim=$1
work=$2
kills=${3:-40}
seed=${4:-$(date +%s)}
echo "kill test: $kills kills, seed $seed"
RANDOM=$seed
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
printf 'quit\n' >"$work/quit.dgs"
# Live runs read commands from a FIFO that stays open and silent.
mkfifo "$work/stdin"
exec 3<>"$work/stdin"

# The folder loads again and its files are whole.
check_folder() {
    local dir=$1 what=$2
    if [[ -e $dir/state.json ]] && ! python3 -c 'import json,sys; json.load(open(sys.argv[1]))' \
        "$dir/state.json" 2>/dev/null; then
        fail "$what: state.json is not valid JSON"
    fi
    if [[ -e $dir/tad.bin && $(stat -c %s "$dir/tad.bin") -ne 512 ]]; then
        fail "$what: tad.bin has $(stat -c %s "$dir/tad.bin") bytes"
    fi
    local err
    if ! err=$(timeout 60 "$dgsim" --state "$dir" --script "$work/quit.dgs" 2>&1); then
        fail "$what: the folder does not load again: $err"
    fi
}

# A stopped scripted run saves what it changed (the state is saved as after any run). Its
# script runs a year of virtual time, far longer than the second before the signal (an idle
# day at the main menu takes about 50 ms of a release build).
dir=$work/term-saves
printf 'set clock.date 2031-01-02\nrun 80000\n' >"$work/long.dgs"
{
    echo 'set clock.date 2031-01-02'
    for _ in $(seq 365); do echo 'run 86400'; done
} >"$work/term.dgs"
"$dgsim" --fresh --state "$dir" --script "$work/term.dgs" >/dev/null 2>&1 &
pid=$!
sleep 1
kill -TERM $pid
wait $pid
rc=$?
[[ $rc -eq 143 ]] || fail "SIGTERM in a scripted run: exit $rc, expected 143"
# The clock runs on from the date set (days of virtual time pass in that second, more the
# faster the build): any day of that year shows the set date was kept.
grep -q '"clock.date": "2031-' "$dir/state.json" 2>/dev/null ||
    fail "SIGTERM in a scripted run did not save the state: $(cat "$dir/state.json" 2>&1)"
check_folder "$dir" "SIGTERM in a scripted run"

# Random moments. Scripted runs last ~0.1-0.5 s (the save at their end); live runs wait.
scripts=("$work/quit.dgs" "$work/short.dgs" "$work/long.dgs")
printf 'set clock.date 2030-05-06\nkey Z\nwait-text "M/B TEST"\nrun 60\n' >"$work/short.dgs"
for ((i = 1; i <= kills; i++)); do
    dir=$work/folder-$((i % 4)) # folders are reused: each kill meets what the last one left
    sig=$([[ $((RANDOM % 2)) -eq 0 ]] && echo KILL || echo TERM)
    span=600
    if [[ $((RANDOM % 3)) -eq 0 ]]; then
        mode=live
        "$dgsim" --headless --state "$dir" <"$work/stdin" >/dev/null 2>&1 &
    else
        script=${scripts[$((RANDOM % ${#scripts[@]}))]}
        mode="script $(basename "$script")"
        # quit.dgs ends (and saves) within ~100 ms: most of its moments fall in the start or
        # the save.
        [[ $script == */quit.dgs ]] && span=120
        "$dgsim" --state "$dir" --script "$script" >/dev/null 2>&1 &
    fi
    pid=$!
    delay_ms=$((RANDOM % span))
    sleep "$(printf '0.%03d' "$delay_ms")"
    kill -"$sig" $pid 2>/dev/null
    wait $pid 2>/dev/null
    rc=$?
    echo "kill $i: SIG$sig after ${delay_ms} ms of a $mode run, exit $rc"
    # A crash (abort, segfault) or a sanitizer report is never right.
    case $rc in 0 | 1 | 130 | 137 | 143) ;; *) fail "kill $i: exit $rc" ;; esac
    check_folder "$dir" "kill $i (SIG$sig after $delay_ms ms, $mode)"
done

if [[ $failures -gt 0 ]]; then
    echo "$failures failure(s); seed $seed" >&2
    exit 1
fi
echo "kill test passed: $kills kills, seed $seed"
