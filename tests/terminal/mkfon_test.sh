#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# mkfon, the maker of made-up directories: its checks, its output, its version.
NEEDS_TMUX=no
. "$(dirname "$0")/lib.sh"

test_mkfon_refuses_bad_input_with_one_message() {
    local args want out code
    while IFS='|' read -r args want; do
        # shellcheck disable=SC2086
        out=$(cd "$WORK" && "$MKFON" $args 2>&1)
        code=$?
        [ "$code" = 2 ] || { fail "mkfon $args: exit $code"; return 1; }
        [ "$(wc -l <<<"$out")" = 1 ] || { fail "mkfon $args: more than one line"; return 1; }
        grep -qF -- "$want" <<<"$out" || { fail "mkfon $args said '$out'"; return 1; }
    done <<'CASES'
--entries abc x|--entries: 'abc' is not a whole number
--entries 1e3 x|'1e3'
--used 12x x|--used: '12x'
--entries -5 x|'-5'
--used 300 x|'300' is not a whole number from 0 to 255
--partial 86 x|--partial
--empty 3,x x|--empty: 'x'
--entries 40 x y|one FILE only
--bogus x|unknown option --bogus
--entries|--entries needs a value
|no FILE given
--entries 5 --empty 6 x|--empty: 6 is past the last entry (5)
--entries 5 --blank 2,9 x|--blank: 9 is past the last entry (5)
--entries 380 x|32744 bytes: maldrex opens files of up to 32700
CASES
    if [ -e "$WORK/x" ] || [ -e "$WORK/y" ]; then fail "a file was written"; return 1; fi
    "$MKFON" --entries 3 "$WORK/real.fon" || { fail "mkfon refused a new file"; return 1; }
    cp "$WORK/real.fon" "$WORK/before"
    out=$("$MKFON" --entries 9 "$WORK/real.fon" 2>&1) && { fail "overwrote without --force"; return 1; }
    grep -qF -- "--force" <<<"$out" || fail "no word of --force" || return 1
    cmp -s "$WORK/real.fon" "$WORK/before" || { fail "real.fon changed"; return 1; }
    "$MKFON" --force --entries 9 "$WORK/real.fon" || { fail "--force refused"; return 1; }
    [ "$(stat -c %s "$WORK/real.fon")" = $((64 + 9 * 86)) ] || fail "--force did not write"
}

test_mkfon_writes_to_standard_output_and_past_the_limit_when_forced() {
    "$MKFON" --entries 5 - > "$WORK/out" || { fail "mkfon - failed"; return 1; }
    [ "$(stat -c %s "$WORK/out")" = $((64 + 5 * 86)) ] || fail "mkfon - wrote $(stat -c %s "$WORK/out") bytes" || return 1
    [ ! -e "$WORK/-" ] || fail "a file named - was made" || return 1
    "$MKFON" --force --entries 400 "$WORK/big.fon" || { fail "--force refused a big file"; return 1; }
    [ "$(stat -c %s "$WORK/big.fon")" = $((64 + 400 * 86)) ] || fail "big.fon not written"
}

# Text that cannot be written (a closed or full output) is a failure.
test_mkfon_help_to_a_closed_or_full_output_fails() {
    local out
    out=$("$MKFON" --version 2>&1 >&-) && { fail "--version to a closed output: exit 0"; return 1; }
    [ "$out" = "mkfon: write error: Bad file descriptor" ] || fail "said '$out'" || return 1
    [ -w /dev/full ] || return 0
    out=$("$MKFON" --help 2>&1 >/dev/full) && { fail "--help to a full output: exit 0"; return 1; }
    [ "$out" = "mkfon: write error: No space left on device" ] || fail "said '$out'"
}

test_mkfon_version() {
    local out
    out=$("$MKFON" --version) || { fail "--version failed"; return 1; }
    [ "$(head -1 <<<"$out")" = "mkfon (maldrex) $("$MALDREX" --version | head -1 | cut -d' ' -f2)" ] ||
        fail "version line '$(head -1 <<<"$out")'"
}

run_tests
