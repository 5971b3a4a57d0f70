#!/bin/bash
# Runs every libFuzzer target of a fuzz build for SECONDS (60) each, all at once, starting
# from the seed corpus of fuzz/corpus/<name>. New inputs go to BUILD/corpus/<name>, findings
# to BUILD/findings/ (the seed corpus in the tree stays as committed).
#
#   fuzz/run.sh BUILD_DIR [SECONDS]     (make fuzz)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-60}
targets=(nkf html frames json)

mkdir -p "$build/findings"
pids=()
for name in "${targets[@]}"; do
    mkdir -p "$build/corpus/$name"
    "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
        -dict="$here/dict/$name.dict" -artifact_prefix="$build/findings/$name-" \
        "$build/corpus/$name" "$here/corpus/$name" > "$build/fuzz_$name.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    name=${targets[$i]}
    if wait "${pids[$i]}"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz_$name.log" | grep -o '[0-9]*$')
        echo "fuzz_$name: ${runs:-?} runs in ${seconds}s, no finding"
    else
        failed=1
        echo "fuzz_$name: FINDING, see $build/fuzz_$name.log and $build/findings/"
        grep -m1 -A12 -E 'ERROR|check failed|runtime error' "$build/fuzz_$name.log" || true
    fi
done
exit $failed
