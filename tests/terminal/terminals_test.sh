#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program under each common TERM: frame, keys, colours, the ASCII
# stand-ins of a non-UTF-8 locale, and resizing.
. "$(dirname "$0")/lib.sh"

E=$'\e'

# colour_class TERM: how the terminal shows PC colours.
colour_class() {
    case $1 in
        xterm-256color | tmux-256color | screen-256color) echo fixed ;;
        rxvt-16color) echo bright ;;
        xterm | screen | linux | ansi | cons25 | pcansi) echo bold ;;
        vt100 | sun) echo mono ;;
    esac
}

check_colours() {
    local term=$1 colours top
    colours=$(screen_colours)
    top=$(sed -n 1p <<<"$colours")
    case $(colour_class "$term") in
        fixed)
            # The cube's nearest to PC 15 on PC 1, not the theme's palette.
            [[ $top == *"${E}[48;5;19m"* && $top == *"${E}[38;5;231m╔"* ]] ||
                fail "$term: title not 231 on 19: $(cat -v <<<"$top" | cut -c1-40)" || return 1
            grep -qE "$E\[(3|4|9|10)[0-7]m" <<<"$colours" && { fail "$term: a palette colour"; return 1; }
            ;;
        bright)
            [[ $top == *"${E}[44m"* && $top == *"${E}[97m╔"* ]] || fail "$term: title not 97 on 44: $(cat -v <<<"$top" | cut -c1-30)" || return 1
            ;;
        bold)
            [[ $top == *"${E}[1m"* && $top == *"${E}[37m"* && $top == *"${E}[44m"* ]] ||
                fail "$term: title not bold 37 on 44: $(cat -v <<<"$top" | cut -c1-40)" || return 1
            grep -qE "$E\[9[0-7]m" <<<"$colours" && { fail "$term: bright colour codes on an 8-colour terminal"; return 1; }
            ;;
        mono)
            [[ $top =~ $E\[([0-9]+\;)*7m ]] || fail "$term: no reverse video: $(cat -v <<<"$top" | cut -c1-30)" || return 1
            grep -qE "$E\[(3|4)[0-7]m" <<<"$colours" && { fail "$term: colours on a monochrome terminal"; return 1; }
            ;;
    esac
    return 0
}

# check_prompt_colour TERM: the Move prompt is PC 12 on 1, light red on
# blue; on 8 and 16 colours, whose palettes' blue no red text is readable
# on, light grey on the blue.
check_prompt_colour() {
    local term=$1 line
    line=$(screen_colours | sed -n 23p)
    case $(colour_class "$term") in
        fixed) [[ $line == *"${E}[38;5;209m"* ]] ;;
        bright | bold) [[ $line == *"${E}[37m"* && $line == *"${E}[44mMove"* && $line != *"${E}[41m"* ]] ;;
        mono) true ;;
    esac || fail "$term: prompt not readable on blue: $(cat -v <<<"$line" | cut -c1-60)"
}

# check_prompt_wiped TERM: once a Move is done its line is blue again, as
# on the PC: no strip of another background is left (-N keeps the
# trailing blanks, which tmux otherwise trims however they are coloured).
check_prompt_wiped() {
    local term=$1 line
    line=$(t capture-pane -p -e -N -t main | sed -n 23p)
    [[ $line != *"${E}[41m"* && $line != *"${E}[101m"* ]] ||
        fail "$term: row 23 keeps a red strip: $(cat -v <<<"$line" | cut -c1-60)"
}

# ms: milliseconds since the epoch.
ms() { date +%s%3N; }

check_terminal() {
    local term=$1
    sample VORNA.FON --entries 40
    cp "$WORK/VORNA.FON" "$WORK/before"
    INNER_TERM=$term start
    wait_for "40 Records" || { fail "$term did not start"; return 1; }
    [ "$(row 1)" = "  ╔═════════════════════╗                         ╔═══════════════════════╗" ] ||
        fail "$term: frame row 1 is '$(row 1)'" || return 1
    check_colours "$term" || return 1
    # Paging keys.
    keys NPage
    wait_for " 34: " || { fail "$term: PgDn"; return 1; }
    keys PPage
    wait_for "  1: " || { fail "$term: PgUp"; return 1; }
    keys NPage Home
    wait_for "  1: " || { fail "$term: Home"; return 1; }
    # The line editor's keys, in a Move answer.
    keys m
    wait_for "Move, Line number ?" || return 1
    check_prompt_colour "$term" || return 1
    keys 1 2 3 Left Left DC
    wait_row 23 "Move, Line number ? 13" || { fail "$term: Left or Del"; return 1; }
    keys Home IC 9
    wait_row 23 "Move, Line number ? 913" || { fail "$term: Home or Ins"; return 1; }
    keys End BSpace Up Down Right
    wait_row 23 "Move, Line number ? 91" || { fail "$term: End or Backspace"; return 1; }
    # Esc and a key in one burst would be Alt plus that key: Esc alone first.
    keys Escape
    wait_row 23 "Move, Line number ?" || { fail "$term: Esc"; return 1; }
    keys 2 Enter 1 Enter
    wait_for "  1: $(entry_name "$WORK/before" 2)" || { fail "$term: Esc or Enter"; return 1; }
    check_prompt_wiped "$term" || return 1
    # Escape answers at once in the Quit box: the best of three tries, so
    # that a busy machine does not count against the program.
    local best=100000 start_ms end_ms
    for _ in 1 2 3; do
        keys q
        wait_for "Press Escape" || return 1
        start_ms=$(ms)
        keys Escape
        local i=0
        while screen | grep -qF "Press Escape" && [ "$i" -lt 300 ]; do
            sleep 0.01
            i=$((i + 1))
        done
        end_ms=$(ms)
        [ $((end_ms - start_ms)) -lt "$best" ] && best=$((end_ms - start_ms))
    done
    [ "$best" -lt 200 ] || fail "$term: Esc took $best ms" || return 1
    keys q Enter
    wait_exit 0 || return 1
    terminal_restored || { fail "$term"; return 1; }
    cmp -s "$WORK/VORNA.FON" "$WORK/before" || fail "$term: file changed"
}

test_xterm_256color() { check_terminal xterm-256color; }
test_xterm() { check_terminal xterm; }
test_screen() { check_terminal screen; }
test_tmux_256color() { check_terminal tmux-256color; }
test_linux() { check_terminal linux; }
test_vt100() { check_terminal vt100; }
# NO_COLOR set and not empty: reverse video for the coloured background, as
# on a monochrome terminal; set but empty, the colours stay.
test_no_color_draws_in_reverse_video() {
    sample VORNA.FON --entries 40
    start_wrapped "NO_COLOR=1 exec"
    wait_for "40 Records" || return 1
    check_colours vt100 || return 1
    keys q
    wait_exit 0 || return 1
    start_wrapped "NO_COLOR= exec"
    wait_for "40 Records" || return 1
    check_colours xterm-256color
}

# Terminals that wrap as soon as the last column is written.
test_ansi() { check_terminal ansi; }
test_cons25() { check_terminal cons25; }
test_pcansi() { check_terminal pcansi; }

test_dumb_is_refused_with_a_clear_message() {
    sample VORNA.FON --entries 3
    INNER_TERM=dumb start
    wait_for "maldrex: needs a full-screen terminal (TERM=dumb cannot move the cursor)" || return 1
    wait_exit 1
}

# Terminal descriptions whose strings ask for what the program never
# passes (a string, a parameter it does not give): such a string is taken
# as absent, never expanded; without a usable cursor address the terminal
# is refused with the usual reason.
test_unusable_terminfo_strings_are_taken_as_absent() {
    command -v tic >/dev/null || skip "needs tic" || return $?
    cat > "$WORK/bad.src" <<'ENTRIES'
bad-cup|cup asks for a string,
	cup=\E[%p1%s;%p2%dH, use=xterm-256color,
bad-params|moves that ask for strings or parameters never given,
	hpa=\E[%p1%sG, ech=\E[%p3%dX, cuf=\E[%p1%l%dC, vpa=\E[%p1%s%p2%dd,
	rep=%p1%c\E[%p3%db, use=xterm-256color,
ENTRIES
    tic -x -o "$WORK/terminfo" "$WORK/bad.src" 2>/dev/null || skip "tic refused the entries" || return $?
    sample VORNA.FON --entries 40
    INNER_TERM=bad-params start_wrapped "TERMINFO=$WORK/terminfo exec"
    wait_for "40 Records" || return 1
    keys NPage
    wait_for " 34: " || return 1
    keys q
    wait_exit 0 || return 1
    INNER_TERM=bad-cup start_wrapped "TERMINFO=$WORK/terminfo exec"
    wait_for "maldrex: needs a full-screen terminal (TERM=bad-cup cannot move the cursor)" || return 1
    wait_exit 1
}

test_c_locale_shows_ascii_stand_ins() {
    sample VORNA.FON --entries 40
    start_wrapped "LANG=C LC_ALL=C exec"
    wait_for "40 Records" || return 1
    diff <(screen) "$(dirname "$0")/../golden/ascii40.txt" >&2 ||
        fail "screen differs from golden/ascii40.txt" || return 1
    keys q
    wait_exit 0
}

test_resize_below_80x25_and_back() {
    sample VORNA.FON --entries 40
    start
    wait_for "40 Records" || return 1
    t resize-window -t main -x 70 -y 25
    wait_for "maldrex needs a terminal of at least 80 x 25" || return 1
    wait_gone "Records" || return 1
    t resize-window -t main -x 80 -y 20
    wait_for "maldrex needs a terminal of at least 80 x 25" || return 1
    t resize-window -t main -x 100 -y 30
    wait_for "40 Records" || return 1
    diff <(screen | head -25) "$(dirname "$0")/../golden/main40.txt" >&2 ||
        fail "screen after the resize differs" || return 1
    keys NPage
    wait_for " 34: " || return 1
    keys q
    wait_exit 0
}

run_tests
