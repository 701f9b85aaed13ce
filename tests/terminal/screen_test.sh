#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main screen, its colours and paging, on the real binary in tmux.
. "$(dirname "$0")/lib.sh"
GOLDEN=$(dirname "$0")/../golden

test_start_screen_matches_golden_frame() {
    sample VORNA.FON --entries 40
    start
    wait_for "40 Records" || return 1
    diff <(screen) "$GOLDEN/main40.txt" >&2 || fail "screen differs from golden/main40.txt"
}

test_colours_of_each_kind_of_row() {
    sample VORNA.FON --entries 40
    start
    wait_for "40 Records" || return 1
    local e=$'\e' colours
    colours=$(screen_colours)
    local top rows1to24 menu
    top=$(sed -n 1p <<<"$colours")
    rows1to24=$(sed -n 1,24p <<<"$colours")
    menu=$(sed -n 25p <<<"$colours")
    # A 256-colour terminal: the cube's colours nearest to the PC's own,
    # which no theme recolours (PC 1 blue is 19, 15 white 231, 11 light cyan
    # 87, 14 yellow 227, 3 cyan 37, 0 black 16).
    [[ $top == *"${e}[48;5;19m"* && $top == *"${e}[38;5;231m╔"* ]] || fail "title row is not bright white on blue" || return 1
    [ "$(pen_at 4 Name)" = "87 19" ] || fail "header is not light cyan" || return 1
    [ "$(pen_at 5 Falcon)" = "227 19" ] || fail "entry text is not yellow" || return 1
    [ "$(pen_at 6 "2:")" = "87 19" ] || fail "numbers are not light cyan" || return 1
    # Blue background throughout rows 1-24: no other background is ever set there.
    if grep -qE "$e\[(4[0-9]|49|0|48;5;([0-9]|1[0-8]|[2-9][0-9]|[0-9]{3}))?m" <<<"$rows1to24"; then fail "another background on rows 1-24"; return 1; fi
    [[ $menu == *"${e}[48;5;37m"* && $menu == *"${e}[38;5;16m"*"M = Move"* ]] || fail "menu is not black on cyan" || return 1
}

# In a terminal larger than the screen the screen sits at the top left and
# nothing the program sends reaches past it: every page, Find, Home, PgUp
# and Undo (which scroll where the terminal can) look, colours and all, as
# in an 80 x 25 terminal, and the rest stays empty.
test_larger_terminal_shows_only_the_screen() {
    sample VORNA.FON --entries 60
    local size captured=()
    for size in 80x25 100x30; do
        start -s "$size"
        wait_for "60 Records" || return 1
        keys NPage
        wait_for " 34: " || return 1
        keys /
        wait_for " Find ?" || return 1
        keys "$(entry_name "$WORK/VORNA.FON" 50 | cut -c1-6)" Enter
        wait_gone " Find ?" || return 1
        keys Home
        wait_for "  1: " || return 1
        keys NPage NPage PPage
        wait_for " 18: " || return 1
        keys m 3 Enter 30 Enter
        wait_gone " To where ?" || return 1
        keys NPage u
        wait_for " 18: " || return 1
        captured+=("$(screen_colours)")
        [ "$(screen | wc -L)" -le 80 ] || fail "$size: something right of column 80" || return 1
        [ -z "$(screen | sed -n '26,$p' | tr -d ' \n')" ] || fail "$size: something below row 25" || return 1
        keys q Enter
        wait_exit 0 || return 1
    done
    diff <(echo "${captured[0]}") <(echo "${captured[1]}" | sed -n 1,25p) >&2 ||
        fail "the screen in 100 x 30 differs from 80 x 25"
}

# A terminal that ignores the alternate screen though its entry sends it
# (GNU screen by default, mosh; tmux told so here): after Q the shell's
# prompt stands at the bottom of a clean screen, not over the list.
test_quit_leaves_a_clean_screen_where_the_alternate_screen_is_ignored() {
    sample VORNA.FON --entries 40
    start_shell || return 1
    t set-window-option -t main alternate-screen off >/dev/null
    keys "cd $(shq "$WORK") && TERM=$INNER_TERM $(shq "$MALDREX")" Enter
    wait_for "40 Records" || return 1
    keys q
    wait_gone "40 Records" || return 1
    wait_for 'shell$' || return 1
    local shown
    shown=$(screen)
    grep -qF "Dialing Directory" <<<"$shown" && { fail "the frame stayed: $shown"; return 1; }
    [[ $(row 25) == "shell\$"* ]] || fail "the prompt is not on the last row: $(screen | grep -n 'shell')"
}

test_paging_keys() {
    sample VORNA.FON --entries 40
    start
    wait_for " 17: " || return 1
    local first
    first=$(screen)
    keys NPage
    wait_for " 34: " || return 1
    [ "$(row 5 | cut -c1-5)" = " 18: " ] || fail "PgDn did not show 18" || return 1
    keys NPage
    wait_for " 40: " || return 1
    [ "$(row 12)" = "" ] || fail "rows below the short page not blank" || return 1
    keys NPage PPage
    wait_for "  7: " || return 1
    [ "$(row 21 | cut -c1-5)" = " 23: " ] || fail "PgUp did not show 7-23" || return 1
    # Home from 7-23 scrolls rows 5-15 down into place where the terminal
    # can: the screen is exactly the first page again.
    keys Home
    wait_for "  1: " || return 1
    [ "$(row 21 | cut -c1-5)" = " 17: " ] || fail "Home did not show 1-17" || return 1
    [ "$(screen)" = "$first" ] || fail "the first page differs after scrolling" || return 1
    local term
    for term in screen vt100 linux; do
        INNER_TERM=$term start
        wait_for " 17: " || return 1
        first=$(screen)
        keys NPage NPage PPage
        wait_for "  7: " || return 1
        keys Home
        wait_for "  1: " || return 1
        [ "$(screen)" = "$first" ] || fail "$term: the first page differs after scrolling" || return 1
        keys q
        wait_exit 0 || return 1
    done
}

test_escape_sequences_in_entries_stay_in_their_cells() {
    sample VORNA.FON --entries 5
    # Entry 2 tries to clear the screen, entry 3 to set the window title.
    printf '\033[2J\033[H' | dd of="$WORK/VORNA.FON" bs=1 seek=$((64 + 86)) conv=notrunc 2>/dev/null
    # shellcheck disable=SC1003 # the ST at the end is ESC and a backslash
    printf '\033]2;HACKED\033\\' | dd of="$WORK/VORNA.FON" bs=1 seek=$((64 + 86 * 2)) conv=notrunc 2>/dev/null
    start
    wait_for "5 Records" || return 1
    local second
    second=$(row 6)
    [ "${second:0:12}" = "  2: ←[2J←[H" ] || fail "entry 2 not shown as glyphs: '$second'" || return 1
    [[ "$(row 7)" == "  3: ←]2;HACKED←\\"* ]] || fail "entry 3 not shown as glyphs: '$(row 7)'" || return 1
    row 2 | grep -qF "Dialing Directory" || fail "title row was cleared" || return 1
    [ "$(t display-message -p -t main '#{pane_title}')" != HACKED ] || fail "window title changed"
}

# Long and UTF-8 paths on the status line: shown as typed (upper-cased in
# a-z), shortened at their start behind one ellipsis, never scrolling the
# frame; the count stays at column 67.
test_long_and_utf8_names_on_the_status_line() {
    mkdir -p "$WORK/Téléchargements"
    sample "Téléchargements/VORNA.FON" --entries 3
    start "Téléchargements/VORNA.FON"
    wait_row 24 "                             TéLéCHARGEMENTS/VORNA.FON             3 Records" || return 1
    keys q
    wait_exit 0 || return 1
    # Two cells for each character of a wide script, as the terminal has them.
    mkdir -p "$WORK/日本"
    sample "日本/VORNA.FON" --entries 3
    start "日本/VORNA.FON"
    wait_row 24 "                             日本/VORNA.FON                        3 Records" || return 1
    keys q
    wait_exit 0 || return 1
    local deep=$WORK
    while [ ${#deep} -lt 200 ]; do deep=$deep/dddddddddddddddddddd; done
    mkdir -p "$deep"
    sample "${deep#"$WORK"/}/VORNA.FON" --entries 3
    start "$deep/VORNA.FON"
    wait_row 24 "                             …DDDDD/DDDDDDDDDDDDDDDDDDDD/VORNA.FON 3 Records" || return 1
    row 1 | grep -q "^  ╔═" || fail "the frame scrolled" || return 1
    keys q
    wait_exit 0
}

test_idle_program_uses_no_cpu() {
    sample VORNA.FON --entries 40
    start
    wait_for "40 Records" || return 1
    local pid before after
    pid=$(program_pid)
    [ -n "$pid" ] || fail "no process" || return 1
    before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sleep 2
    after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    # Clock ticks of 10 ms: a busy loop would use about 200 in two seconds.
    [ $((after - before)) -lt 2 ] || fail "used $((after - before)) ticks of CPU while idle"
}

run_tests
