#!/usr/bin/env bash
# Runs each fuzz target for a bounded time on a copy of its seed corpus.
# Fails on any crash, sanitizer report or broken property.
set -euo pipefail
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
seconds=${FUZZ_SECONDS:-30}
status=0
for target in directory keys decoder; do
    work=$(mktemp -d)
    cp "$here/corpus/$target/"* "$work/"
    echo "fuzzing $target for ${seconds}s"
    if ! "$build/fuzz/fuzz_$target" -dict="$here/dict/$target.dict" -max_total_time="$seconds" -max_len=33000 -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz_$target-" \
            "$work" > "$build/fuzz_$target.log" 2>&1; then
        echo "fuzz_$target failed:"
        tail -40 "$build/fuzz_$target.log"
        status=1
    else
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz_$target.log")
        echo "fuzz_$target: ${runs:-?} runs, no fault"
    fi
    rm -rf "$work"
done
exit $status
