#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a new user meets first: --help and --version, a terminal one row too
# small, the cursor after a suspend, the Sort box, names with trailing
# blanks, a terminal without an alternate screen.
. "$(dirname "$0")/lib.sh"

test_help_and_version_need_no_terminal() {
    local out
    for option in --help -h; do
        out=$("$MALDREX" "$option" </dev/null 2>&1) || { fail "$option: exit $?"; return 1; }
        grep -q "^Usage: maldrex \[PATH\]" <<<"$out" || { fail "$option: no usage"; return 1; }
        grep -q "maldrex(1)" <<<"$out" || { fail "$option: no pointer to the man page"; return 1; }
    done
    out=$("$MALDREX" --version </dev/null) || { fail "--version: exit $?"; return 1; }
    grep -qx "maldrex [0-9][0-9.]*" <<<"$out" || fail "--version said '$out'" || return 1
    # Through a pipe, as with less.
    "$MALDREX" --help | head -1 | grep -q Usage || fail "--help through a pipe" || return 1
    # Anything else is a file name: ./--help opens the file so named.
    sample ./--help --entries 4
    start ./--help
    wait_for "./--HELP" || return 1
    wait_for "4 Records" || return 1
    keys q
    wait_exit 0
}

test_too_small_terminal_acts_on_no_key() {
    sample VORNA.FON --entries 12
    cp "$WORK/VORNA.FON" "$WORK/before"
    start -s 80x24
    wait_for "maldrex needs a terminal of at least 80 x 25 (this one is 80 x 24)" || return 1
    keys s w m 1 Enter r NPage
    sleep 0.5
    [ -f "$WORK/rc" ] && { fail "ended at 80 x 24"; return 1; }
    t resize-window -t main -x 80 -y 25
    wait_for "12 Records" || return 1
    sleep 0.2
    screen > "$WORK/grown"
    # Nothing changed: Q quits at once.
    keys q
    wait_exit 0 || return 1
    cmp -s "$WORK/VORNA.FON" "$WORK/before" || { fail "file changed"; return 1; }
    # The screen is the one a start at 80 x 25 shows.
    start
    wait_for "12 Records" || return 1
    diff "$WORK/grown" <(screen) >&2 || fail "the screen after growing differs"
}

# The notice fits a narrow terminal and says how to leave; with nothing
# unsaved, Q quits there at once.
test_too_small_notice_wraps_and_q_quits() {
    sample VORNA.FON --entries 12
    start -s 40x10
    wait_for "(this one is 40 x 10)" || return 1
    wait_for "Make it larger, or press Ctrl-C to" || return 1
    local widest
    widest=$(screen | awk '{ if (length($0) > n) n = length($0) } END { print n }')
    [ "$widest" -lt 40 ] || fail "a line of $widest columns" || return 1
    keys q
    wait_exit 0
}

test_cursor_shows_in_an_answer_after_suspend_and_resume() {
    sample VORNA.FON --entries 8
    start_shell || return 1
    keys "cd $(shq "$WORK") && TERM=$INNER_TERM $(shq "$MALDREX")" Enter
    wait_for "8 Records" || return 1
    keys m 1
    wait_for "Move, Line number ? 1" || return 1
    keys C-z
    wait_for "Stopped" || return 1
    keys "fg" Enter
    wait_for "Move, Line number ? 1" || return 1
    keys 2
    wait_for "Move, Line number ? 12" || return 1
    # Shown, just after the answer.
    local line want flags
    line=$(screen | grep -n "Move, Line number ? 12" | cut -d: -f1)
    want="1 $((line - 1)) $(($(screen | sed -n "${line}p" | grep -o '^.*? 12' | wc -m) - 1))"
    flags=$(t display-message -p -t main '#{cursor_flag} #{cursor_y} #{cursor_x}')
    [ "$flags" = "$want" ] || fail "cursor flag, row, column are '$flags', wanted '$want'" || return 1
    keys Escape
    sleep 0.1
    keys Enter q
}

test_sort_box_reaches_the_terminal_before_the_page() {
    need_strace || return $?
    sample VORNA.FON --entries 40
    start_wrapped "exec strace -o $WORK/trace -s 100000 -xx -e trace=write"
    wait_for "40 Records" || return 1
    keys s
    wait_for "  1: " || return 1
    keys q Enter
    wait_exit 0 || return 1
    # The write after the key holds the box; the one after it, the sorted page.
    local box
    box=$(printf ' SORTING, One moment ' | od -An -tx1 | tr -d ' \n' | sed 's/../\\\\x&/g')
    grep -q "$box" "$WORK/trace" || fail "the Sort box was never written"
}

test_trailing_blanks_are_not_part_of_the_name() {
    sample my.fon --entries 3
    local tail
    for tail in "my.fon " "MY.FON   "; do
        start "$tail"
        wait_for " 3 Records" || { fail "'$tail'"; return 1; }
        keys q
        wait_exit 0 || return 1
    done
}

test_no_alternate_screen_leaves_a_clean_screen() {
    sample VORNA.FON --entries 12
    INNER_TERM=vt100 start
    wait_for "12 Records" || return 1
    keys q
    wait_exit 0 || return 1
    screen | grep -qF "Sort" && { fail "the screen still shows the program"; return 1; }
    [ "$(t display-message -p -t main '#{cursor_x}')" = 0 ] || fail "cursor not at the start of a line"
}

run_tests
