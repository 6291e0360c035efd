#!/usr/bin/env bash
# Builds the libFuzzer targets of test/fuzz (preset "fuzz": clang with address and
# undefined-behaviour sanitizers) and runs each for SECONDS, starting from its seed corpus in
# test/fuzz/corpus/. Inputs found to add coverage are kept in build/fuzz/corpus/TARGET, so a
# later run goes on from them; a crash, leak or hang is saved in build/fuzz/findings/ and
# makes the script fail.
#
#   scripts/fuzz.sh 5                 # CI smoke test: every target for 5 s
#   scripts/fuzz.sh 3600 events tad   # a long run of two targets
#   FUZZ_RUNS=10000000 scripts/fuzz.sh 0 script   # until 10 million inputs (0: no time limit)
#   FUZZ_SEED=7 scripts/fuzz.sh 600            # other mutations than the default seed's
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
    echo "usage: scripts/fuzz.sh SECONDS [TARGET ...]   (targets: test/fuzz/fuzz_*.cpp)" >&2
    exit 2
fi
seconds=$1
shift
if [[ $# -gt 0 ]]; then
    targets=("$@")
else
    targets=()
    for f in test/fuzz/fuzz_*.cpp; do
        t=${f#test/fuzz/fuzz_}
        t=${t%.cpp}
        [[ $t == support ]] || targets+=("$t")
    done
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

status=0
mkdir -p build/fuzz/findings
for t in "${targets[@]}"; do
    work=build/fuzz/corpus/$t
    mkdir -p "$work"
    log=build/fuzz/$t.log
    args=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -print_final_stats=1
          -artifact_prefix="build/fuzz/findings/$t-")
    [[ -n ${FUZZ_RUNS:-} ]] && args+=(-runs="$FUZZ_RUNS")
    # A fixed seed unless one is given: the same mutations on every run of the smoke test.
    args+=(-seed="${FUZZ_SEED:-20261220}")
    if build/fuzz/bin/fuzz_"$t" "${args[@]}" "$work" test/fuzz/corpus/"$t" >"$log" 2>&1; then
        echo "fuzz $t: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$') inputs, no finding"
    else
        echo "fuzz $t: FINDING (see $log and build/fuzz/findings/)"
        tail -n 30 "$log"
        status=1
    fi
done
exit $status
