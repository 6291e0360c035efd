#!/usr/bin/env bash
# dgsim --elf stops a program that faults, naming what it did, where (pc and function) and
# its last platform call, and stops a platform call handed memory the program does not have,
# naming the call and the address; both end the run with status 1. The same program that
# does no wrong passes (its variadic 64-bit and double arguments formatted, its Thumb function
# run).
#   faults_test.sh DGSIM ELF_DIR SCRIPT_DIR WORK
set -uo pipefail
dgsim=$1 elf=$2/dgapp_faults.elf scripts=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
failures=0

# case model-name status expected-text...
check() {
    local name=$1 model=$2 status=$3
    shift 3
    "$dgsim" --elf "$elf" --script "$scripts/wait_hello.dgs" --set model_name="$model" \
        --hang-limit 1 >"$work/$name.out" 2>&1
    local rc=$?
    if [ "$rc" -ne "$status" ]; then
        echo "FAIL $name: exit $rc, expected $status"; cat "$work/$name.out"; failures=$((failures + 1))
        return
    fi
    for text in "$@"; do
        if ! grep -qF -- "$text" "$work/$name.out"; then
            echo "FAIL $name: no \"$text\" in:"; cat "$work/$name.out"; failures=$((failures + 1))
            return
        fi
    done
    echo "ok   $name"
}

check sound SIM-K51-0000000 0 "passed"
check misaligned A-K51-0000000 1 "misaligned 4-byte read at 0x" "DgEntry+0x" \
    "last platform call ClearScreen"
check misaligned_ram_read G-K51-0000000 1 "misaligned 2-byte read at 0x30000101" \
    "DgEntry+0x"
check misaligned_ram_write H-K51-0000000 1 "misaligned 4-byte write at 0x30000202" \
    "DgEntry+0x"
check run_from_stack I-K51-0000000 1 "forbidden 4-byte instruction fetch at 0x01f" \
    "last platform call ClearScreen"
check bad_string B-K51-0000000 1 "WriteAlignString: the string at 0x00f00000 lies outside"
check bad_record C-K51-0000000 1 "GetSysTime: the record at 0x01fffff8 lies outside"
check undefined D-K51-0000000 1 "undefined instruction" "DgEntry"
check null_write E-K51-0000000 1 "unmapped 4-byte write at 0x00000000" "DgEntry"
check hung F-K51-0000000 3 "the program hung: no platform call for 1 s (last call ClearScreen)"
# A file that is no program for the emulator is refused before anything runs (status 2).
refused() {
    local name=$1 file=$2 text=$3
    "$dgsim" --elf "$file" --script "$scripts/wait_hello.dgs" >"$work/$name.out" 2>&1
    local rc=$?
    if [ "$rc" -eq 2 ] && grep -qF -- "$text" "$work/$name.out"; then
        echo "ok   $name"
    else
        echo "FAIL $name: exit $rc"; cat "$work/$name.out"; failures=$((failures + 1))
    fi
}
refused missing_file "$work/none.elf" "cannot read the program file"
refused device_build "$2/dgapp_device.elf" "the program lies outside 0x00010000..0x01000000"
refused renumbered "$2/dgapp_renumbered.elf" "is not the trap this simulator serves as call"
refused host_binary "$(command -v "$dgsim" || echo "$dgsim")" "not a 32-bit little-endian ARM executable"

# The fault is the script's failure, in the JUnit file too.
"$dgsim" --elf "$elf" --script "$scripts/wait_hello.dgs" --set model_name=E-K51-0000000 \
    --junit "$work/fault.xml" >"$work/fault.out" 2>&1
if grep -q 'failed: the program has ended: the program faulted: unmapped 4-byte write' \
    "$work/fault.xml"; then
    echo "ok   fault_in_junit"
else
    echo "FAIL fault_in_junit:"; cat "$work/fault.xml"; failures=$((failures + 1))
fi

# The count of executed instructions: in the JUnit file, and per platform call on standard
# error with --trace -.
"$dgsim" --elf "$elf" --script "$scripts/wait_hello.dgs" --junit "$work/junit.xml" --trace - \
    >"$work/counts.out" 2>&1
if grep -q '<property name="instructions" value="[1-9][0-9]*"' "$work/junit.xml" &&
    grep -qE '^call: WriteAlignString after [1-9][0-9]* instructions$' "$work/counts.out"; then
    echo "ok   counts"
else
    echo "FAIL counts:"; cat "$work/junit.xml" "$work/counts.out"; failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
