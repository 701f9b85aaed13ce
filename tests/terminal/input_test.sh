#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Input as users and terminals really send it: pastes, Esc before another
# key, Alt keys, stops from outside, long answers, a terminal that reads
# nothing, output to another terminal.
. "$(dirname "$0")/lib.sh"

# paste TEXT: pasted as a terminal does, inside the markers when the
# program turned bracketed paste on.
paste() {
    t set-buffer -b clip -- "$1"
    t paste-buffer -p -d -b clip -t main
}

test_paste_never_acts_as_commands() {
    sample VORNA.FON --entries 12
    cp "$WORK/VORNA.FON" "$WORK/before"
    start
    wait_for "12 Records" || return 1
    keys m 5 Enter 1 Enter
    wait_for "  1: $(entry_name "$WORK/before" 5)" || return 1
    paste $'quick\n'
    paste "see www.example.com"
    settled || return 1
    [ ! -f "$WORK/rc" ] || fail "a paste ended the program" || return 1
    screen | grep -qF "Press Escape" && { fail "a paste opened the Quit box"; return 1; }
    cmp -s "$WORK/VORNA.FON" "$WORK/before" || fail "a paste wrote the file" || return 1
    grep -q "  1: $(entry_name "$WORK/before" 5)" <(screen) || fail "the move was lost" || return 1
    keys q
    wait_for "Press Escape" || return 1
    paste $'x\n'
    sleep 0.3
    screen | grep -qF "Press Escape" || fail "a paste answered the Quit box" || return 1
    keys Escape q Enter
    wait_exit 0
}

test_paste_in_an_answer_is_typed_without_its_controls() {
    sample VORNA.FON --entries 12
    cp "$WORK/VORNA.FON" "$WORK/before"
    start
    wait_for "12 Records" || return 1
    keys m
    wait_for "Move, Line number ?" || return 1
    paste $'5\n'
    wait_row 23 "Move, Line number ? 5" || return 1
    keys Enter
    wait_for "To where ?" || return 1
    paste "1"
    keys Enter
    wait_for "  1: $(entry_name "$WORK/before" 5)" || return 1
    keys w q
    wait_exit 0 && terminal_restored
}

# After Quit and after a fatal signal, a paste into the next program is
# plain text again: bracketed paste went off with the program.
test_bracketed_paste_is_off_after_the_program() {
    sample VORNA.FON --entries 12
    local way
    for way in quit term; do
        start_shell || return 1
        keys "cd $(shq "$WORK") && TERM=$INNER_TERM $(shq "$MALDREX")" Enter
        wait_for "12 Records" || return 1
        if [ "$way" = quit ]; then
            keys q
        else
            kill -TERM "$(shell_program_pid)"
        fi
        wait_for "shell\$" || return 1
        keys "cat -v" Enter
        sleep 0.2
        paste "pasted"
        keys Enter C-d
        wait_for "pasted" || return 1
        screen | grep -qF "[200~" && { fail "bracketed paste still on after $way"; return 1; }
    done
    return 0
}

# Esc and the next key in one read are two keys.
test_esc_before_another_key_is_esc() {
    sample VORNA.FON --entries 12
    start
    wait_for "12 Records" || return 1
    keys s q
    wait_for "Press Escape" || return 1
    keys -H 1b 1b
    wait_gone "Press Escape" || return 1
    # The second Esc is a key of its own once its wait is over.
    sleep 0.1
    keys m
    wait_for "Move, Line number ?" || return 1
    keys 7
    wait_row 23 "Move, Line number ? 7" || return 1
    # Esc erases the answer, and Enter on the empty answer cancels.
    keys -H 1b 0d
    wait_gone "Line number" || return 1
    keys m
    wait_for "Move, Line number ?" || return 1
    keys -H 1b 03
    wait_exit 130
}

# Alt+P or Alt+] begin a string as a terminal would send it: the keys
# typed after them still act.
test_alt_keys_do_not_swallow_what_follows() {
    sample VORNA.FON --entries 40
    start
    wait_for "40 Records" || return 1
    keys NPage
    wait_for " 18: " || return 1
    keys M-]
    sleep 0.1
    keys Home
    wait_for "  1: " || return 1
    keys M-P
    sleep 0.1
    keys q
    wait_exit 0
}

# Alt and a letter, as terminals send it (ESC and the letter in one read),
# is no command: Alt+S does not sort, Alt+W does not write, Alt+Q does not
# quit; each only beeps.
test_alt_letters_are_no_commands() {
    sample VORNA.FON --entries 12
    cp "$WORK/VORNA.FON" "$WORK/before"
    start
    wait_for "12 Records" || return 1
    keys M-s M-w M-q M-S M-W
    settled || return 1
    [ ! -f "$WORK/rc" ] || fail "Alt+Q ended the program" || return 1
    cmp -s "$WORK/VORNA.FON" "$WORK/before" || fail "Alt+W wrote the file" || return 1
    # Nothing was sorted, so Q quits without asking.
    keys q
    wait_exit 0
}

# A paste whose end never comes gives up ten seconds after it began, however
# much is typed meanwhile: then Q acts again.
test_unended_paste_gives_up_while_typing_goes_on() {
    sample VORNA.FON --entries 12
    start
    wait_for "12 Records" || return 1
    keys -H 1b 5b 32 30 30 7e
    local i=0
    while [ ! -f "$WORK/rc" ] && [ "$i" -lt 60 ]; do
        keys q
        sleep 0.25
        i=$((i + 1))
    done
    wait_exit 0 || return 1
    [ "$i" -ge 30 ] || fail "the paste ended after $i keys, before its ten seconds"
}

# A paste whose bytes stall in the middle is still one paste: nothing of
# it sorts, writes or quits, however long the gap.
test_paste_with_a_gap_never_acts() {
    sample VORNA.FON --entries 12
    cp "$WORK/VORNA.FON" "$WORK/before"
    start
    wait_for "12 Records" || return 1
    keys -H 1b 5b 32 30 30 7e
    keys -l "Sort these: "
    sleep 1.5  # the gap in the paste
    keys -l "sw then q"
    keys -H 1b 5b 32 30 31 7e
    # Nothing changed, so Q quits without asking.
    keys q
    wait_exit 0 || return 1
    cmp -s "$WORK/VORNA.FON" "$WORK/before" || fail "the paste wrote the file"
}

# Bytes that were waiting in the terminal while the program was stopped
# arrived in time, however late they are read: an Esc read before a stop
# and the rest of its PgDn read after it are one key.
test_bytes_waiting_across_a_stop_arrived_in_time() {
    sample VORNA.FON --entries 40
    start_wrapped "ESCDELAY=1500 exec"
    wait_for "40 Records" || return 1
    local pid
    pid=$(program_pid)
    keys -H 1b
    sleep 0.2  # read, and waiting for the rest of its sequence
    kill -STOP "$pid"
    keys -H 5b 36 7e
    sleep 2  # past the Esc wait
    kill -CONT "$pid"
    wait_for " 34: " || return 1
    keys q
    wait_exit 0
}

# Started in the background, the program stops at its first change of the
# terminal's modes; after fg it takes the terminal and works.
test_start_from_the_background_then_fg() {
    sample VORNA.FON --entries 40
    start_shell || return 1
    keys "cd $(shq "$WORK") && (TERM=$INNER_TERM $(shq "$MALDREX"); echo \$? > rc) &" Enter
    local pid="" i=0
    while [ "$i" -lt 200 ]; do
        pid=$(shell_program_pid) && [ "$(ps -o stat= -p "$pid" | cut -c1)" = T ] && break
        sleep 0.05
        i=$((i + 1))
    done
    [ "$(ps -o stat= -p "$pid" | cut -c1)" = T ] || fail "never stopped in the background" || return 1
    keys "fg" Enter
    wait_for "40 Records" || return 1
    keys NPage
    wait_for " 34: " || return 1
    keys q
    wait_for "shell\$" || return 1
    [ "$(cat "$WORK/rc")" = 0 ] || fail "exit code $(cat "$WORK/rc")"
}

# A stop the program never saw (SIGSTOP), then fg: its own modes and screen
# come back, so that PgDn pages instead of echoing.
test_sigstop_then_fg_takes_the_terminal_again() {
    sample VORNA.FON --entries 40
    start_shell || return 1
    keys "cd $(shq "$WORK") && (TERM=$INNER_TERM $(shq "$MALDREX"); echo \$? > rc)" Enter
    wait_for "40 Records" || return 1
    local pid
    pid=$(shell_program_pid) || { fail "no program"; return 1; }
    # The whole job, as a debugger or a job controller would stop it.
    kill -STOP -- "-$(ps -o pgid= -p "$pid" | tr -d ' ')"
    wait_for "Stopped" || return 1
    keys "fg" Enter
    keys NPage
    wait_for " 34: " || return 1
    screen | grep -qF "[6~" && { fail "PgDn echoed"; return 1; }
    keys q
    wait_for "shell\$" || return 1
    [ "$(cat "$WORK/rc")" = 0 ] || fail "exit code $(cat "$WORK/rc")"
}

# An answer that ends in column 80 scrolls nothing; one that reaches row 25
# scrolls once, at Enter. Rows: length, the separator's row before Enter
# and after it (the answer is too large, so asked again).
test_answer_ending_at_column_80() {
    sample VORNA.FON --entries 40
    start
    wait_for "40 Records" || return 1
    local row length before after
    for row in 60:22:22 140:22:21; do
        IFS=: read -r length before after <<<"$row"
        keys m
        wait_for "Move, Line number ?" || return 1
        local base i=0
        base=$(screen | tr -cd 9 | wc -c)
        keys "$(printf '9%.0s' $(seq "$length"))"
        # Until every digit is on the screen.
        while [ "$(screen | tr -cd 9 | wc -c)" -lt $((base + length)) ] && [ "$i" -lt 200 ]; do
            sleep 0.05
            i=$((i + 1))
        done
        [[ $(row "$before") == ═* ]] || fail "$length bytes: scrolled while typing" || return 1
        # Too large: beeps and asks again, on a fresh line, where a 5 shows.
        keys Enter 5
        wait_for "Move, Line number ? 5" || return 1
        [[ $(row "$after") == ═* ]] || fail "$length bytes and Enter: separator not on row $after" || return 1
        keys Escape Enter
        wait_gone "Line number" || return 1
    done
    keys q
    wait_exit 0
}

# SIGTERM while the terminal reads nothing: the program still dies at once.
test_sigterm_with_a_terminal_that_reads_nothing() {
    [ -x /usr/bin/python3 ] || skip "needs python3" || return $?
    sample VORNA.FON --entries 40
    local rc
    rc=$(/usr/bin/python3 - "$MALDREX" "$WORK" "$(dirname "$0")/../../bench" <<'PY'
import os, signal, sys, time
sys.path.insert(0, sys.argv[3])
from frames import spawn
pid, fd = spawn([sys.argv[1]], sys.argv[2])
time.sleep(0.5)
# Page keys whose frames nobody reads, until the output is stalled (and
# the input too full to take more).
os.set_blocking(fd, False)
for _ in range(800):
    try:
        os.write(fd, b"\x1b[6~\x1b[H")
    except BlockingIOError:
        break
time.sleep(0.5)
os.kill(pid, signal.SIGTERM)
deadline = time.time() + 5
while time.time() < deadline:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        print(128 + os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status))
        sys.exit(0)
    time.sleep(0.05)
os.kill(pid, signal.SIGKILL)
print("hung")
PY
)
    [ "$rc" = 143 ] || fail "after SIGTERM: $rc"
}

# Keys that arrive faster than frames can be drawn: no frame for the keys
# still waiting, at most one bell a frame, nothing for a key that changes
# nothing. Prints bytes and bells of each flood.
flood() {
    /usr/bin/python3 - "$MALDREX" "$WORK" "$(dirname "$0")/../../bench" <<'PY'
import os, sys
sys.path.insert(0, sys.argv[3])
from frames import read_until_quiet, send_reading, spawn
pid, fd = spawn([sys.argv[1]], sys.argv[2])
read_until_quiet(fd, 1.0)
flips = send_reading(fd, b"\x1b[6~\x1b[5~" * 1000 + b"\x1b[6~")
nothing = send_reading(fd, b"x" * 2000)
send_reading(fd, b"m")
bells = send_reading(fd, b"9" * 2000)
print(len(flips), len(nothing), bells.count(b"\a"))
os.kill(pid, 9)
PY
}

test_a_flood_of_keys_sends_few_frames() {
    [ -x /usr/bin/python3 ] || skip "needs python3" || return $?
    sample VORNA.FON --entries 40
    local flips nothing bells
    read -r flips nothing bells < <(flood)
    echo "    1000 PgDn+PgUp and a PgDn: $flips bytes; 2000 ignored keys: $nothing bytes; 2000 digits: $bells bells"
    [ "$flips" -gt 0 ] && [ "$flips" -lt 100000 ] || fail "1000 PgDn+PgUp and a PgDn sent $flips bytes" || return 1
    [ "$nothing" = 0 ] || fail "keys that change nothing sent $nothing bytes" || return 1
    [ "$bells" -le 20 ] || fail "$bells bells for one flood"
}

test_output_to_another_terminal_is_refused() {
    sample VORNA.FON --entries 5
    start_shell || return 1
    t new-window -d -t main -n other "sleep 3600"
    local other
    other=$(t display-message -p -t main:other '#{pane_tty}')
    keys "cd $(shq "$WORK") && TERM=$INNER_TERM $(shq "$MALDREX") > $(shq "$other"); echo rc=\$?" Enter
    wait_for "standard input and output are different" || return 1
    wait_for "rc=1"
}

# The message names the stream that is not a terminal.
test_input_from_a_file_is_named() {
    start_wrapped "exec </dev/null"
    wait_for "(standard input is not a terminal)" || return 1
    wait_exit 1
}

test_very_long_term_is_an_unknown_type() {
    local long
    long=$(printf 'x%.0s' $(seq 1100))
    start_wrapped "TERM=$long exec"
    wait_for "is not a known terminal type" || return 1
    wait_exit 1
}

run_tests
