#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up reports and the terminal given back, on the real binary in tmux.
. "$(dirname "$0")/lib.sh"

test_missing_file_reports_and_exits_1() {
    start nothing.fon
    wait_for " File not found!" || return 1
    wait_for " Use:  MALDREX [(path)filename]" || return 1
    # Then the reason, once the terminal is back.
    wait_for "maldrex: nothing.fon: No such file or directory" || return 1
    wait_exit 1 && terminal_restored
}

test_too_big_file_is_refused() {
    head -c 32701 /dev/zero > "$WORK/BIG.FON"
    start big.fon
    wait_for " File is too big to process. Sorry!" || return 1
    wait_for "maldrex: big.fon: 32701 bytes, longer than 32700" || return 1
    wait_exit 1 && terminal_restored
}

test_short_files_are_error_5_at_100() {
    local length
    for length in 0 3; do
        head -c "$length" /dev/zero > "$WORK/short.fon"
        start short.fon
        wait_for " Error 5 at 100" || return 1
        wait_for "maldrex: short.fon: too short to hold the used count ($length bytes) (Error 5 at 100)" || return 1
        wait_exit 1 || return 1
        terminal_restored || return 1
    done
}

test_lower_case_file_found_from_upper_case_name() {
    sample my.fon --entries 3
    start MY.FON
    wait_for "MY.FON" || return 1
    wait_for " 3 Records" || return 1
    keys q
    wait_exit 0 && terminal_restored
}

test_default_name_and_quit_give_the_terminal_back() {
    sample vorna.fon --entries 20
    start
    wait_for "VORNA.FON" || return 1
    [ "$(t display-message -p -t main '#{alternate_on}')" = 1 ] || fail "no alternate screen" || return 1
    keys q
    wait_exit 0 && terminal_restored
}

test_dumb_terminal_is_refused() {
    sample VORNA.FON --entries 3
    INNER_TERM=dumb start
    wait_for "maldrex: needs a full-screen terminal" || return 1
    wait_exit 1
    cmp -s "$WORK/VORNA.FON" <("$MKFON" --entries 3 /dev/stdout) || fail "file changed"
}

run_tests
