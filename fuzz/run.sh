#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the fuzz targets side by side, each for a bounded time on a copy of
# its seed corpus. Fails on any crash, sanitizer report or broken property.
set -euo pipefail
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
seconds=${FUZZ_SECONDS:-30}
targets="directory keys decoder renderer"

# fuzz TARGET: one target; its exit status tells.
fuzz() {
    local target=$1 work
    work=$(mktemp -d)
    cp "$here/corpus/$target/"* "$work/"
    local dict=()
    [ -f "$here/dict/$target.dict" ] && dict=(-dict="$here/dict/$target.dict")
    "$build/fuzz/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -max_len=33000 -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz_$target-" \
        "$work" > "$build/fuzz_$target.log" 2>&1
    local status=$?
    rm -rf "$work"
    return $status
}

echo "fuzzing $targets for ${seconds}s, side by side"
declare -A pids
for target in $targets; do
    fuzz "$target" &
    pids[$target]=$!
done
status=0
for target in $targets; do
    if ! wait "${pids[$target]}"; then
        echo "fuzz_$target failed:"
        tail -40 "$build/fuzz_$target.log"
        status=1
    else
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz_$target.log")
        echo "fuzz_$target: ${runs:-?} runs, no fault"
    fi
done
exit $status
