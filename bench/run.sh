#!/usr/bin/env bash
# Runs every benchmark and prints one table: Google Benchmark's figures for
# the program's inner work, then what a terminal sees through a pty.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$build/mkfon" --entries 40 "$folder/VORNA.FON"

rows=$(mktemp)
"$build/bench/bench_core" --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR > 1 && $1 != "" {
        name = $1; gsub(/"/, "", name)
        unit = $5; gsub(/"/, "", unit)
        printf "inner: %s|%.4g|%s/iteration|", name, $3, unit
        if ($6 != "") printf "%.3g MB/s", $6 / 1e6
        label = $8; gsub(/"/, "", label)
        if (label != "") printf "%s (goal: no growth)", label
        printf "\n"
    }' > "$rows"
"$build/bench/pty_measure" bytes "$build/maldrex" "$folder" >> "$rows"
"$build/bench/pty_measure" startup "$build/maldrex" "$build/bench/minimal_curses" "$folder" 41 >> "$rows"

printf '%-42s %14s  %-16s %s\n' "measure" "value" "unit" "goal / note"
printf '%-42s %14s  %-16s %s\n' "-------" "-----" "----" "-----------"
awk -F'|' '{ printf "%-42s %14s  %-16s %s\n", $1, $2, $3, $4 }' "$rows"
rm -f "$rows"
