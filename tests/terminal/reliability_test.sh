#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Signals, a vanishing terminal, bad input and write faults, on the real
# binary in tmux: the terminal always comes back, the file is never touched
# unless written whole, and the exit code tells what happened.
. "$(dirname "$0")/lib.sh"

# Every signal whose default ends the program, with unsaved changes: the
# terminal back, exit 128 + N, the file untouched.
test_every_fatal_signal_gives_the_terminal_back() {
    local sig
    sample VORNA.FON --entries 5
    cp "$WORK/VORNA.FON" "$WORK/before"
    for sig in TERM HUP INT QUIT SEGV USR1 USR2 ALRM PIPE XCPU VTALRM PROF IO PWR STKFLT ILL TRAP \
               SYS ABRT BUS FPE; do
        start
        wait_for "5 Records" || return 1
        keys s
        kill -"$sig" "$(program_pid)"
        wait_exit $((128 + $(kill -l "$sig"))) || { fail "SIG$sig"; return 1; }
        terminal_restored || { fail "SIG$sig"; return 1; }
        cmp -s "$WORK/VORNA.FON" "$WORK/before" || fail "SIG$sig touched the file" || return 1
    done
}

# Ctrl-C in a Move answer (after a Sort), and while the terminal is too
# small: exit 130 at once, the terminal back, the file untouched.
test_ctrl_c_ends_with_130() {
    local where
    sample VORNA.FON --entries 5
    cp "$WORK/VORNA.FON" "$WORK/before"
    for where in answer too-small; do
        if [ "$where" = answer ]; then
            start
            wait_for "5 Records" || return 1
            keys s m 1 2
            wait_for "Move, Line number ? 12" || return 1
        else
            start -s 80x24
            wait_for "needs a terminal of at least 80 x 25" || return 1
        fi
        keys C-c
        wait_exit 130 || { fail "in $where"; return 1; }
        terminal_restored || return 1
        cmp -s "$WORK/VORNA.FON" "$WORK/before" || fail "file touched in $where" || return 1
    done
}

test_ctrl_c_in_the_command_loop_is_ignored() {
    sample VORNA.FON --entries 5
    start
    wait_for "5 Records" || return 1
    keys C-c NPage C-c Home q
    wait_exit 0 && terminal_restored
}

test_ctrl_z_suspends_and_fg_brings_the_same_screen_back() {
    sample VORNA.FON --entries 30
    rm -f "$WORK/rc"
    start_shell || return 1
    # A job of its own, so that the exit code is taken after fg, not at the stop.
    keys "cd $(shq "$WORK") && stty -g > stty.before && (TERM=$INNER_TERM $(shq "$MALDREX"); echo \$? > rc); stty -g > stty.after" Enter
    wait_for "30 Records" || return 1
    keys NPage
    wait_for " 30: " || return 1
    local before
    before=$(screen)
    keys C-z
    wait_for "Stopped" || return 1
    [ "$(t display-message -p -t main '#{alternate_on} #{cursor_flag}')" = "0 1" ] ||
        fail "terminal not given back on suspend" || return 1
    keys "fg" Enter
    wait_for " 30: " || return 1
    diff <(screen) <(echo "$before") >&2 || fail "screen after fg differs" || return 1
    keys Home q
    wait_exit 0 || return 1
    cmp -s "$WORK/stty.before" "$WORK/stty.after" || fail "stty modes changed"
}

# Where nothing can stop the program, Ctrl-Z beeps and the screen stays, as
# a shell without job control would: started by a shell with no job control
# (its process group is orphaned), and as the session's leader (exec).
test_ctrl_z_where_nothing_can_stop_it_stays_on_the_screen() {
    sample VORNA.FON --entries 30
    local way
    for way in child exec; do
        if [ "$way" = child ]; then
            start
        else
            new_server
            t new-session -d -s main -x 80 -y 25 "cd $(shq "$WORK") && TERM=$INNER_TERM exec $(shq "$MALDREX")"
            t set-option -t main remain-on-exit on >/dev/null
        fi
        wait_for "30 Records" || return 1
        keys NPage
        wait_for " 30: " || return 1
        keys C-z Home
        wait_gone " 30: " || return 1
        [ "$(t display-message -p -t main '#{alternate_on} #{pane_dead}')" = "1 0" ] ||
            fail "$way: the screen was given up" || return 1
        keys q
        if [ "$way" = child ]; then
            wait_exit 0 && terminal_restored || return 1
        else
            # (tmux does not always tell the status of a pane's own process.)
            local i=0
            while [ "$(t display-message -p -t main '#{pane_dead}')" != 1 ] && [ "$i" -lt 100 ]; do
                sleep 0.05
                i=$((i + 1))
            done
            [ "$i" -lt 100 ] || fail "exec: did not quit" || return 1
        fi
    done
}

# vanish [hup-ignored]: kills the terminal under the running program, which
# must end within two seconds without touching the file.
vanish() {
    sample VORNA.FON --entries 5
    cp "$WORK/VORNA.FON" "$WORK/before"
    if [ "${1:-}" = hup-ignored ]; then
        # As under nohup: only the terminal's hang-up on input tells.
        start_wrapped 'trap "" HUP; exec'
    else
        start
    fi
    wait_for "5 Records" || return 1
    keys s
    local pid i=0
    pid=$(program_pid)
    t kill-server
    while kill -0 "$pid" 2>/dev/null && [ "$i" -lt 40 ]; do
        sleep 0.05
        i=$((i + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "still running 2 s after the terminal went: $(ps -o stat=,time= -p "$pid")"
        kill -9 "$pid"
        return 1
    fi
    cmp -s "$WORK/VORNA.FON" "$WORK/before" || fail "file touched"
}

test_vanishing_terminal_ends_the_program() { vanish; }
test_vanishing_terminal_ends_the_program_with_hangup_ignored() { vanish hup-ignored; }

# bad_input NAME EXPECTED_TEXT EXIT: runs maldrex on NAME, which must give
# the text and exit code without touching anything in the folder.
bad_input() {
    local name=$1 text=$2 code=$3 before after
    before=$(cd "$WORK" && find . -maxdepth 1 -name 'stty.*' -prune -o -name rc -prune -o -name run.sh -prune -o -type f -print0 | sort -z | xargs -0 md5sum 2>/dev/null)
    start "$name"
    wait_for "$text" || { fail "for '$name'"; return 1; }
    if [ "$code" = 0 ]; then keys q; fi
    wait_exit "$code" || { fail "for '$name'"; return 1; }
    terminal_restored || { fail "for '$name'"; return 1; }
    after=$(cd "$WORK" && find . -maxdepth 1 -name 'stty.*' -prune -o -name rc -prune -o -name run.sh -prune -o -type f -print0 | sort -z | xargs -0 md5sum 2>/dev/null)
    [ "$before" = "$after" ] || fail "files changed for '$name'"
}

test_bad_input_table() {
    local missing=" File not found!"
    mkdir "$WORK/folder"
    mkfifo "$WORK/fifo"
    ln -s nowhere "$WORK/dangling"
    ln -s loop "$WORK/loop"
    # Names the old platform could not hold, but Linux can: they open.
    local c
    for c in '*' '?' '"' '+' ',' ';' '<' '=' '>' '[' ']' '|' ':' ' [DOS] ' $'\x01' ; do
        sample "A${c}B" --entries 3
        bad_input "A${c}B" " 3 Records" 0 || return 1
    done
    local long
    long=$(printf 'D%.0s' $(seq 1 130))
    sample "$long" --entries 3
    bad_input "$long" " 3 Records" 0 || return 1
    bad_input "$(printf 'E%.0s' $(seq 1 130))" "$missing" 1 || return 1
    bad_input "$(printf 'F%.0s' $(seq 1 300))" "$missing" 1 || return 1
    bad_input nothing.fon "$missing" 1 || return 1
    bad_input folder "$missing" 1 || return 1
    bad_input fifo "$missing" 1 || return 1
    bad_input /dev/null "$missing" 1 || return 1
    bad_input dangling "$missing" 1 || return 1
    bad_input loop "$missing" 1 || return 1
    local length
    for length in 0 1 2 3 4 5 6; do
        head -c "$length" /dev/zero > "$WORK/SHORT$length.FON"
        bad_input "SHORT$length.FON" " Error 5 at 100" 1 || return 1
    done
    for length in 7 40 64; do
        head -c "$length" /dev/zero > "$WORK/SMALL$length.FON"
        bad_input "SMALL$length.FON" " 0 Records" 0 || return 1
    done
    head -c 32700 /dev/zero > "$WORK/MAX.FON"
    bad_input MAX.FON " 0 Records" 0 || return 1
    head -c 32701 /dev/zero > "$WORK/OVER.FON"
    bad_input OVER.FON " File is too big to process. Sorry!" 1 || return 1
    sample VORNA.FON --entries 4
    bad_input "   " " 4 Records" 0 || return 1
}

# write_fault INJECTION TEXT: sorts, writes under strace's fault injection,
# and expects the report on the prompt line, the sort still unsaved (Q
# asks), the terminal back and the file intact.
write_fault() {
    local injection=$1 text=$2
    sample VORNA.FON --entries 6
    cp "$WORK/VORNA.FON" "$WORK/before"
    start_wrapped "exec strace -f -o /dev/null -e trace=pwrite64,fdatasync -e inject=$injection"
    wait_for "6 Records" || return 1
    keys s w
    wait_for "$text" || { fail "for $injection"; return 1; }
    keys q
    wait_for "The changes made were not saved!" || return 1
    keys Enter
    wait_exit 0 || return 1
    terminal_restored || return 1
    # A write reported as failed left the old file, even where only a sync failed.
    cmp -s "$WORK/VORNA.FON" "$WORK/before" || fail "file changed under $injection"
}


test_write_faults_are_reported() {
    need_strace || return $?
    write_fault pwrite64:error=ENOSPC " Error 61 at 5000 (No space left on device)" || return 1
    write_fault pwrite64:error=EIO " Error 57 at 5000 (Input/output error)" || return 1
    write_fault fdatasync:error=EIO " Error 57 at 5000 (Input/output error)" || return 1
}

test_interrupted_writes_still_write_everything() {
    need_strace || return $?
    sample VORNA.FON --entries 6
    cp "$WORK/VORNA.FON" "$WORK/before"
    start_wrapped "exec strace -f -o /dev/null -e trace=pwrite64 -e inject=pwrite64:error=EINTR:when=1..3"
    wait_for "6 Records" || return 1
    keys s w q
    wait_exit 0 || return 1
    cmp -s "$WORK/VORNA.FON" "$WORK/before" && { fail "nothing written"; return 1; }
    [ "$(stat -c %s "$WORK/VORNA.FON")" = "$(stat -c %s "$WORK/before")" ] || fail "length changed"
}

run_tests
