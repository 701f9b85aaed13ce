#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Move, Sort, Write, Reload and Quit from the keyboard, on the real binary in tmux.
. "$(dirname "$0")/lib.sh"

names() {
    local i
    for i in $(seq 1 "$2"); do entry_name "$1" "$i"; done
}

test_sort_then_write_stores_the_sorted_file() {
    sample VORNA.FON --entries 12
    cp "$WORK/VORNA.FON" "$WORK/before"
    start
    wait_for "12 Records" || return 1
    keys s
    wait_for "  1: $(names "$WORK/before" 12 | LC_ALL=C sort | head -1)" || return 1
    keys w q
    wait_exit 0 || return 1
    terminal_restored || return 1
    diff <(names "$WORK/VORNA.FON" 12) <(names "$WORK/before" 12 | LC_ALL=C sort) >&2 || fail "not sorted" || return 1
    cmp -s <(head -c 64 "$WORK/VORNA.FON") <(head -c 64 "$WORK/before") || fail "header changed" || return 1
    [ "$(stat -c %s "$WORK/VORNA.FON")" = "$(stat -c %s "$WORK/before")" ] || fail "length changed"
}

test_move_5_to_2_then_write() {
    sample VORNA.FON --entries 6
    cp "$WORK/VORNA.FON" "$WORK/before"
    start
    wait_for "6 Records" || return 1
    keys m
    wait_for "Move, Line number ?" || return 1
    keys 5 Enter
    wait_for "To where ?" || return 1
    keys 2 Enter
    wait_for "  2: $(entry_name "$WORK/before" 5)" || return 1
    keys W Q
    wait_exit 0 || return 1
    local want
    want=$(for i in 1 5 2 3 4 6; do entry_name "$WORK/before" "$i"; done)
    diff <(names "$WORK/VORNA.FON" 6) <(echo "$want") >&2 || fail "entries not moved"
}

test_quit_box_after_a_change() {
    sample VORNA.FON --entries 40
    cp "$WORK/VORNA.FON" "$WORK/before"
    start
    wait_for "40 Records" || return 1
    keys s
    wait_for "  1: Aurora Board" || return 1
    keys q
    wait_for "The changes made were not saved!" || return 1
    diff <(screen) "$(dirname "$0")/../golden/quit40.txt" >&2 ||
        fail "screen differs from golden/quit40.txt" || return 1
    keys x q Space NPage
    sleep 0.3
    screen | grep -qF "Press Escape" || fail "another key closed the box" || return 1
    [ ! -f "$WORK/rc" ] || fail "another key ended the program" || return 1
    keys Escape
    wait_gone "Press Escape" || return 1
    # From another page too, Escape goes back to the first.
    keys NPage
    wait_for " 18: " || return 1
    keys q
    wait_for "Press Escape" || return 1
    keys Escape
    wait_gone "Press Escape" || return 1
    [ "$(row 5 | cut -c1-5)" = "  1: " ] || fail "Escape did not return to the first page" || return 1
    keys q
    wait_for "The changes made were not saved!" || return 1
    keys Enter
    wait_exit 0 || return 1
    terminal_restored || return 1
    cmp -s "$WORK/VORNA.FON" "$WORK/before" || fail "file written on quit"
}

test_quit_at_once_when_nothing_changed() {
    local keys_before
    for keys_before in "" "s w" "s r" "m 2 Enter 1 Enter r"; do
        sample VORNA.FON --entries 5
        start
        wait_for "5 Records" || return 1
        # Keys are taken in order: q comes after the others have run.
        # shellcheck disable=SC2086
        keys $keys_before q
        wait_exit 0 || { fail "after '$keys_before'"; return 1; }
    done
}

test_write_reload_write() {
    sample VORNA.FON --entries 5
    start
    wait_for "5 Records" || return 1
    cp "$WORK/VORNA.FON" "$WORK/before"
    keys s w
    wait_changed "$WORK/VORNA.FON" "$WORK/before" || return 1
    cp "$WORK/VORNA.FON" "$WORK/sorted"
    keys m 5 Enter 1 Enter
    wait_for "  1: $(entry_name "$WORK/sorted" 5)" || return 1
    keys r w q
    wait_exit 0 || return 1
    cmp -s "$WORK/VORNA.FON" "$WORK/sorted" || fail "reload did not return to the written state"
}

# F1 or ? opens the help box over the list; any key closes it and the
# screen is as it was.
test_help_box_opens_and_closes_without_a_trace() {
    sample VORNA.FON --entries 40
    start
    wait_for "40 Records" || return 1
    local before
    before=$(screen_colours)
    keys F1
    wait_for "Press any key to go back." || return 1
    keys x
    wait_gone "Press any key to go back." || return 1
    [ "$(screen_colours)" = "$before" ] || fail "the screen changed" || return 1
    keys '?'
    wait_for "Undo the last Move, Sort or R" || return 1
    keys Escape
    wait_gone "Undo the last Move, Sort or R" || return 1
    [ "$(screen_colours)" = "$before" ] || fail "the screen changed after ?" || return 1
    keys End
    wait_for " 35: " || return 1
    keys q
    wait_exit 0
}

# W on a file that may not be written says so on the prompt line and keeps
# the session: the sort stays, and once the file may be written W writes it.
test_read_only_file_sorts_refuses_the_write_and_writes_once_it_may() {
    sample VORNA.FON --entries 8
    chmod 444 "$WORK/VORNA.FON"
    cp "$WORK/VORNA.FON" "$WORK/before"
    start -u
    wait_for "8 Records" || return 1
    local first
    first="  1: $(names "$WORK/before" 8 | LC_ALL=C sort | head -1)"
    keys s
    wait_for "$first" || return 1
    keys w
    wait_row 23 " Error 75 at 5000 (Permission denied)" || return 1
    screen_colours | sed -n 23p | grep -qF $'\e[' || fail "the report has no colour" || return 1
    cmp -s "$WORK/VORNA.FON" "$WORK/before" || fail "read-only file changed" || return 1
    # The next key clears the report and acts: the sorted list is still there.
    keys End
    wait_row 23 "" || return 1
    keys Home
    wait_for "$first" || return 1
    chmod 666 "$WORK/VORNA.FON"
    keys w
    wait_changed "$WORK/VORNA.FON" "$WORK/before" || return 1
    keys q
    wait_exit 0 && terminal_restored
}

run_tests
