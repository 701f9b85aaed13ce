#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every frame of a session (start-up, page flips, Sort, Move, the Quit box,
# Quit) reaches the terminal in at most two write(2) calls, and a digit typed
# in an answer costs at most 18 bytes: bench/frames.py replays the session on
# a terminal model and counts.
set -euo pipefail
# What it needs, else the skip code.
strace -f -o /dev/null true 2>/dev/null || { echo "skip: needs strace"; exit 77; }
/usr/bin/python3 -c "import pyte" 2>/dev/null || { echo "skip: needs python3-pyte"; exit 77; }
MALDREX=${MALDREX:?path of the maldrex binary}
MKFON=${MKFON:?path of the mkfon binary}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$MKFON" --force --entries 40 "$folder/VORNA.FON"
/usr/bin/python3 "$(dirname "$0")/../../bench/frames.py" "$MALDREX" "$folder" --check
echo "ok   every frame in at most two writes, a typed digit in at most 18 bytes"
