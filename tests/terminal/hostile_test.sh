#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Input that is not a key, limits and closed descriptors,
# on the real binary in tmux: none of it acts as a command, tears the file or
# leaves the terminal raw.
. "$(dirname "$0")/lib.sh"

# hex TEXT: the bytes of TEXT as send-keys -H wants them.
hex() { printf '%s' "$1" | od -An -tx1 | tr -s ' \n' ' '; }

# sorted_and_unsaved: Q asks first, so the sort is still there unsaved;
# Escape goes back to the screen.
sorted_and_unsaved() {
    keys q
    wait_for "The changes made were not saved!" || return 1
    keys Escape
    wait_gone "The changes made were not saved!"
}

test_sequences_with_no_key_do_nothing() {
    local term
    for term in screen xterm-256color; do
        sample VORNA.FON --entries 12
        cp "$WORK/VORNA.FON" "$WORK/before"
        INNER_TERM=$term start
        wait_for "12 Records" || return 1
        keys s
        wait_for "  1: " || return 1
        local junk
        # Shift-F3, Shift-F2, Shift-F4, an SGR mouse click, a cursor report,
        # an OSC colour reply, DCS and APC strings, an X10 mouse report.
        # (Alt and a letter is Esc and that letter: no Alt key is bound.)
        for junk in $'\e[1;2R' $'\e[1;2Q' $'\e[1;2S' $'\e[<0;10;5M' $'\e[<0;10;5m' \
                    $'\e[12;5R' $'\e]11;rgb:0000/0000/aaaa\e\\' $'\e]10;rgb:ffff/ffff/ffff\a' \
                    $'\eP1$r0m\e\\' $'\e_x\e\\' $'\e[M !!'; do
            # shellcheck disable=SC2046
            keys -H $(hex "$junk")
        done
        settled || { fail "$term: not in the command loop"; return 1; }
        screen | grep -qF "Line number" && { fail "$term: a sequence started Move"; return 1; }
        screen | grep -qF "not saved" && { fail "$term: a sequence opened the Quit box"; return 1; }
        sorted_and_unsaved || { fail "$term: a sequence reloaded"; return 1; }
        keys q Enter
        wait_exit 0 || return 1
        terminal_restored || return 1
        cmp -s "$WORK/VORNA.FON" "$WORK/before" || { fail "$term: file written"; return 1; }
    done
}

test_keypad_keys_give_their_characters() {
    sample VORNA.FON --entries 6
    local third
    third=$(entry_name "$WORK/VORNA.FON" 3)
    INNER_TERM=tmux-256color start
    wait_for "6 Records" || return 1
    # In the command loop: Enter and minus are no commands.
    keys KPEnter KP- KP+ KP.
    settled || return 1
    screen | grep -qF "Line number" && { fail "a keypad key started Move"; return 1; }
    keys m KP3 KPEnter
    wait_for " To where ?" || return 1
    keys KP1 KPEnter
    wait_gone " To where ?" || return 1
    keys w q
    wait_exit 0 || return 1
    [ "$(entry_name "$WORK/VORNA.FON" 1)" = "$third" ] || fail "entry 3 did not move to 1"
}

test_undecodable_bytes_never_end_the_program() {
    sample VORNA.FON --entries 5
    local locale
    for locale in C.UTF-8 C; do
        LC_ALL=$locale LANG=$locale start
        wait_for "5 Records" || return 1
        local byte
        for byte in c3 ff 80 e9; do
            # shellcheck disable=SC2046
            keys -H $(printf "$byte %.0s" $(seq 60))
        done
        settled || { fail "$locale: not in the command loop"; return 1; }
        [ -f "$WORK/rc" ] && { fail "$locale: ended with $(cat "$WORK/rc")"; return 1; }
        keys q
        wait_exit 0 || return 1
    done
}

# What is in $WORK besides the files named.
leftovers() {
    local keep=" $* " f
    for f in "$WORK"/* "$WORK"/.[!.]*; do
        [ -e "$f" ] || continue
        case "$keep" in *" ${f##*/} "*) ;; *) echo "${f##*/}" ;; esac
    done
}

test_file_size_limit_fails_the_write_and_keeps_the_file() {
    sample VORNA.FON --entries 379
    cp "$WORK/VORNA.FON" "$WORK/before"
    start_wrapped "ulimit -f 16; exec"
    wait_for "255 Records" || return 1
    keys s w
    wait_for " Error 61 at 5000 (File too large)" || return 1
    cmp -s "$WORK/VORNA.FON" "$WORK/before" || { fail "file changed"; return 1; }
    # The sort is still unsaved: Q asks.
    keys q
    wait_for "The changes made were not saved!" || return 1
    keys Enter
    wait_exit 0 || return 1
    terminal_restored || return 1
    local left
    left=$(leftovers VORNA.FON before wrapped run.sh rc stty.before stty.after)
    [ -z "$left" ] || fail "left behind: $left"
}

test_closed_standard_error_is_not_the_file() {
    sample VORNA.FON --entries 6
    start_wrapped "exec 2>&-"
    wait_for "6 Records" || return 1
    [ "$(readlink "/proc/$(program_pid)/fd/2")" = /dev/null ] ||
        fail "descriptor 2 is $(readlink "/proc/$(program_pid)/fd/2")" || return 1
    keys s w q
    wait_exit 0 || return 1
    [ "$(head -c 64 "$WORK/VORNA.FON" | od -An -tx1)" = "$("$MKFON" --entries 6 /dev/stdout | head -c 64 | od -An -tx1)" ] ||
        fail "header changed"
}

# Seven: the three standard streams, the wake-up pipe, the folder and the
# file; none is left for a new file, so W writes in place.
test_few_descriptors_are_enough() {
    sample VORNA.FON --entries 3
    start_wrapped "ulimit -n 7; exec"
    wait_for "3 Records" || return 1
    keys s w q
    wait_exit 0 && terminal_restored
}

# Standard input left not blocking by whoever shares it: the wait for a
# key still sleeps, and the keys still come.
test_input_left_not_blocking_neither_spins_nor_loses_keys() {
    sample VORNA.FON --entries 3
    start_wrapped "exec /usr/bin/python3 -c 'import fcntl, os, sys
fcntl.fcntl(0, fcntl.F_SETFL, fcntl.fcntl(0, fcntl.F_GETFL) | os.O_NONBLOCK)
os.execv(sys.argv[1], sys.argv[1:])'"
    wait_for "3 Records" || return 1
    local pid before after
    pid=$(shell_program_pid) || fail "no process" || return 1
    before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sleep 2
    after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    # Clock ticks of 10 ms: a loop that never waits would use about 200.
    [ $((after - before)) -lt 20 ] || fail "used $((after - before)) ticks of CPU while idle" || return 1
    keys m
    wait_for "Move, Line number ?" || return 1
    keys 3 Enter
    wait_for "To where ?" || return 1
    keys 1 Enter
    wait_for "  1: $(entry_name "$WORK/VORNA.FON" 3)" || return 1
    keys w q
    wait_exit 0
}

test_terminal_that_cannot_start_is_reported() {
    sample VORNA.FON --entries 3
    # No descriptor free when the terminal description is to be read.
    need_strace || return $?
    start_wrapped "exec strace -o /dev/null -e trace=dup -e inject=dup:error=EMFILE"
    wait_for "maldrex: cannot start the terminal: " || return 1
    wait_exit 1 || return 1
    cmp -s "$WORK/VORNA.FON" <("$MKFON" --entries 3 /dev/stdout) || fail "file changed"
}

test_term_from_outside_is_shown_escaped() {
    start_wrapped "TERM=\$'\\e]2;PWNED\\a\\ec' exec"
    wait_for 'maldrex: needs a full-screen terminal' || return 1
    wait_for '(TERM=\x1B]2;PWNED\x07\x1Bc is not' || return 1
    wait_exit 1 || return 1
    [ "$(t display-message -p -t main '#{pane_title}')" != PWNED ] || fail "window title set"
}

run_tests
