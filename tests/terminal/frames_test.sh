#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every step of a session (start-up, page flips, Sort, Move, the Quit box,
# Quit) is one frame in one write(2) call (Sort two: its box, then the page),
# a digit typed in an answer costs at most 18 bytes, and every step's floor
# string replays to its screen, on every TERM of the terminal tests:
# bench/frames.py plays the session on a model of each and counts.
set -euo pipefail
# No byte code left in the source tree.
export PYTHONDONTWRITEBYTECODE=1
# What it needs, else the skip code.
strace -f -o /dev/null true 2>/dev/null || { echo "skip: needs strace"; exit 77; }
[ -x /usr/bin/python3 ] || { echo "skip: needs python3"; exit 77; }
# The sanitizers' own writes and start-up would be counted as the program's.
[ -z "${MALDREX_SANITIZED:-}" ] || { echo "skip: counts the program's own calls, not the sanitizers'"; exit 77; }
MALDREX=${MALDREX:?path of the maldrex binary}
MKFON=${MKFON:?path of the mkfon binary}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$MKFON" --force --entries 40 "$folder/VORNA.FON"
/usr/bin/python3 "$(dirname "$0")/../../bench/frames.py" "$MALDREX" "$folder" --every-term --check
echo "ok   on every TERM: one frame a key in one write, a typed digit in at most 18 bytes, every floor replayed"
