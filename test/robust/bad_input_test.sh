#!/usr/bin/env bash
# dgsim given a careless or hostile state folder, profile or options: each case must end at
# once with exit status 2 and a message naming what is wrong, before the program runs, and
# leave the folder's files as they were.
#   bad_input_test.sh DGSIM WORKDIR
set -uo pipefail
dgsim=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
quit=$work/quit.dgs
printf 'quit\n' >"$quit"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expect_refusal NAME PATTERN ARGS...: exit 2 within 20 s, stderr matching PATTERN.
expect_refusal() {
    local name=$1 pattern=$2
    shift 2
    local err rc
    err=$(timeout 20 "$dgsim" "$@" 2>&1 >/dev/null)
    rc=$?
    if [[ $rc -ne 2 ]]; then
        fail "$name: exit $rc, expected 2: $err"
    elif ! grep -qE -- "$pattern" <<<"$err"; then
        fail "$name: message does not match '$pattern': $err"
    fi
}

fresh_folder() { # a folder as a normal run leaves it
    local dir=$work/$1
    rm -rf "$dir"
    "$dgsim" --fresh --state "$dir" --script "$quit" >/dev/null 2>&1 || fail "$1: setting up"
    echo "$dir"
}

# --- files of the state folder that are not regular files ---
for file in tad.bin state.json; do
    dir=$(fresh_folder "dir-$file")
    rm -f "$dir/$file" && mkdir "$dir/$file"
    expect_refusal "$file is a folder" "$dir/$file" --state "$dir" --script "$quit"
    dir=$(fresh_folder "fifo-$file")
    rm -f "$dir/$file" && mkfifo "$dir/$file"
    expect_refusal "$file is a FIFO" "$dir/$file" --state "$dir" --script "$quit"
done

# --- unusable folders ---
file=$work/plain-file
echo x >"$file"
expect_refusal "state folder is a file" "plain-file" --state "$file" --script "$quit"
for mode in 555 600; do
    dir=$(fresh_folder "mode-$mode")
    chmod "$mode" "$dir"
    expect_refusal "state folder mode $mode" "not readable, writable and searchable" \
        --state "$dir" --script "$quit"
    chmod 755 "$dir"
done
dir=$(fresh_folder readonly-tad)
chmod 444 "$dir/tad.bin"
before=$(sha256sum <"$dir/tad.bin")
expect_refusal "read-only tad.bin" "tad.bin is read-only" --state "$dir" --fresh --script "$quit"
[[ $(sha256sum <"$dir/tad.bin") == "$before" ]] || fail "read-only tad.bin was replaced"

# --- nesting, kept keys, types ---
deep() { python3 -c "print('{\"a\":' * $1 + '1' + '}' * $1)"; }
deep 20000 >"$work/deep.json"
expect_refusal "profile nested 20000 levels" "nested deeper" --fresh --state "$work/s1" \
    --profile "$work/deep.json" --script "$quit"
dir=$(fresh_folder deep-state)
cp "$work/deep.json" "$dir/state.json"
expect_refusal "state.json nested 20000 levels" "state.json.*nested deeper" --state "$dir" \
    --script "$quit"
dir=$(fresh_folder kept-only)
printf '{"clock": {"date": "2026-03-04"}, "fault": {"hang": 1}}\n' >"$dir/state.json"
expect_refusal "state.json with a key that is not kept" "fault.hang is not kept" \
    --state "$dir" --script "$quit"
dir=$(fresh_folder not-json)
printf '{"clock": ' >"$dir/state.json"
err=$(timeout 20 "$dgsim" --state "$dir" --script "$quit" 2>&1)
grep -q "profile" <<<"$err" && fail "an unreadable state.json is called a profile: $err"
printf '{"screen": {"width": true}}\n' >"$work/bool.json"
expect_refusal "JSON true for a number" "expected a number, got 'true'" --fresh \
    --state "$work/s1" --profile "$work/bool.json" --script "$quit"

# --- options ---
expect_refusal "--trace into a missing folder" "cannot write the trace file" --fresh \
    --state "$work/s1" --trace "$work/no/such/folder/trace.txt" --script "$quit"
for limit in -1 0 nan inf 1e300; do
    expect_refusal "--hang-limit $limit" "hang-limit" --fresh --state "$work/s1" \
        --hang-limit "$limit" --script "$quit"
done

# --- a bad set value anywhere in the script stops it before anything changed ---
dir=$(fresh_folder late-bad-set)
before=$(cat "$dir/state.json")
printf 'set clock.date 2031-07-08\nrun 1\nset screen.width 5000\n' >"$work/late.dgs"
expect_refusal "a bad set value on a later line" "late.dgs:3: screen.width" --state "$dir" \
    --script "$work/late.dgs"
[[ $(cat "$dir/state.json") == "$before" ]] || fail "the saved state changed before the check"

# --- a 200 000-character key name is refused at once (no near-name search over it) ---
python3 -c "print('set ' + 'a' * 200000 + ' 1')" >"$work/bigkey.dgs"
expect_refusal "a huge key name" "unknown device state key" --fresh --state "$work/s1" \
    --script "$work/bigkey.dgs"

# --- control bytes in a script line are shown escaped ---
printf 'frob\001\033[2J\n' >"$work/ctl.dgs"
err=$(timeout 20 "$dgsim" --fresh --state "$work/s1" --script "$work/ctl.dgs" 2>&1)
[[ $err == *'frob\x01\x1B[2J'* ]] || fail "control bytes not escaped: $(printf %q "$err")"

# --- disk.C: the device's format empties it, so only an empty or a marked folder is taken ---
mkdir -p "$work/home/Documents"
echo "keep me" >"$work/home/Documents/letter.txt"
expect_refusal "disk.C holds files and no marker" "create the file $work/home/\.dgsim-disk" \
    --fresh --state "$work/s1" --set "disk.C=$work/home" --script "$quit"
[[ -f $work/home/Documents/letter.txt && ! -e $work/home/.dgsim-disk ]] ||
    fail "a refused disk.C folder was changed"
mkdir -p "$work/emptyC"
timeout 20 "$dgsim" --fresh --state "$work/s1" --set "disk.C=$work/emptyC" --script "$quit" \
    >/dev/null 2>&1 || fail "an empty disk.C folder was refused"
[[ -f $work/emptyC/.dgsim-disk ]] || fail "an empty disk.C folder was not marked"
# Names the device's disk cannot hold, or holds as one: "NAME|PATTERN" (the second file of
# each pair is made next to the first).
for c in "DIAG/FONT.BIN DIAG/font.bin|'DIAG/(FONT.BIN|font.bin)' and 'DIAG/(font.bin|FONT.BIN)'" \
    "Readme.txt README.TXT|'(Readme.txt|README.TXT)' and '(README.TXT|Readme.txt)'" \
    "DIAG/TRAIL.|'DIAG/TRAIL.' is a name the device's disk cannot hold" \
    'DIAG/back\slash|'"'DIAG/back.slash' is a name" \
    "DIAG/A:B|'DIAG/A:B' is a name"; do
    names=${c%%|*} pattern=${c#*|}
    dir=$work/clash-$RANDOM
    mkdir -p "$dir"
    touch "$dir/.dgsim-disk"
    for n in $names; do
        mkdir -p "$dir/$(dirname "$n")"
        echo x >"$dir/$n"
    done
    expect_refusal "disk.C holding $names" "$pattern" --fresh --state "$work/s1" \
        --set "disk.C=$dir" --script "$quit"
done

if [[ $failures -gt 0 ]]; then
    echo "$failures case(s) failed" >&2
    exit 1
fi
echo "all bad-input cases refused"
