#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every benchmark and prints one table: Google Benchmark's figures for
# the program's inner work, each step's bytes beside the floor computed from
# the screens (bench/frames.py), key-to-screen latency and start-up beside a
# minimal ncursesw program linked the same way; then each step's bytes over
# its floor on every TERM of the terminal tests.
set -euo pipefail
# No byte code left in the source tree.
export PYTHONDONTWRITEBYTECODE=1
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$build/mkfon" --force --entries 40 "$folder/VORNA.FON"

rows=$(mktemp)
"$build/bench/bench_core" --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR > 1 && $1 != "" {
        name = $1; gsub(/"/, "", name)
        unit = $5; gsub(/"/, "", unit)
        printf "inner: %s|%.4g|%s/iteration|", name, $3, unit
        if ($6 != "") printf "%.3g MB/s", $6 / 1e6
        label = $8; gsub(/"/, "", label)
        if (label != "") printf "%s%s", label, name ~ /^Memory/ ? " (goal: no growth)" : ""
        printf "\n"
    }' > "$rows"
/usr/bin/python3 "$here/frames.py" "$build/maldrex" "$folder" >> "$rows"
"$build/bench/pty_measure" latency-alternated "latency: maldrex PgDn/PgUp" "$build/maldrex" \
    "$build/bench/replay_frames" "latency: maldrex's own flip bytes replayed (floor)" \
    "$folder" 1000 $'\e[6~' $'\e[5~' >> "$rows"
# The same with the two programs' CPUs kept from idling: the work a key
# alone, without the cost of waking a cold CPU.
"$build/bench/pty_measure" latency-alternated "latency, CPUs awake: maldrex PgDn/PgUp" \
    "$build/maldrex" "$build/bench/replay_frames" "latency, CPUs awake: the replay (floor)" \
    "$folder" 1000 $'\e[6~' $'\e[5~' awake >> "$rows"
# less paging the same directory's listing, where it is installed: its own
# time a key over a replay of its own bytes, beside the program's.
if less=$(command -v less); then
    pager=$(mktemp -d)
    trap 'rm -rf "$folder" "$pager"' EXIT
    "$build/maldrex" --list "$folder/VORNA.FON" > "$pager/listing.txt"
    # Its own defaults, no history file left behind.
    printf '#!/bin/sh\nLESS= LESSOPEN= LESSHISTFILE=- exec %s listing.txt\n' "$less" > "$pager/less"
    chmod +x "$pager/less"
    "$build/bench/pty_measure" latency-alternated "latency: less PgDn/PgUp" "$pager/less" \
        "$build/bench/replay_frames" "latency: less's own flip bytes replayed" \
        "$pager" 1000 $'\e[6~' $'\e[5~' >> "$rows"
    own() { awk -F'|' -v name="latency: $1's own time a key" '$1 == name { print $2 }' "$rows"; }
    ours=$(own maldrex)
    theirs=$(own less)
    awk -v ours="$ours" -v theirs="$theirs" 'BEGIN {
        if (theirs > 0) printf "latency: maldrex'\''s own time a key over less'\''s|%.3g|x|goal < 1: %s\n",
            ours / theirs, ours < theirs ? "met" : "MISSED"
    }' >> "$rows"
fi
"$build/bench/pty_measure" latency "latency: minimal ncursesw page flip" \
    "$build/bench/minimal_curses" "$folder" 400 a b >> "$rows"
"$build/bench/pty_measure" startup "$build/maldrex" "$build/bench/minimal_curses" \
    "minimal ncursesw C++" "$folder" 201 goal >> "$rows"
"$build/bench/pty_measure" startup "$build/maldrex" "$build/bench/minimal_curses_c" \
    "minimal ncursesw C" "$folder" 201 - >> "$rows"
linked() {
    local libs
    libs=$(ldd "$1" | grep -oE 'lib(ncursesw|tinfo|stdc\+\+)\.so' | sort -u | tr '\n' ' ')
    echo "${libs:-none (static)}"
}
echo "linking: maldrex shares|-||$(linked "$build/maldrex")" >> "$rows"
echo "linking: minimal ncursesw C++ shares|-||$(linked "$build/bench/minimal_curses")" >> "$rows"
echo "linking: minimal ncursesw C shares|-||$(linked "$build/bench/minimal_curses_c")" >> "$rows"

printf '%-52s %10s  %-10s %s\n' "measure" "value" "unit" "goal / note"
printf '%-52s %10s  %-10s %s\n' "-------" "-----" "----" "-----------"
awk -F'|' '{ printf "%-52s %10s  %-10s %s\n", $1, $2, $3, $4 }' "$rows"
rm -f "$rows"
echo
/usr/bin/python3 "$here/frames.py" "$build/maldrex" "$folder" --every-term
