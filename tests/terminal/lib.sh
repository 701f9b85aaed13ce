# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Shared by the terminal tests: runs the real program in its own tmux server
# (a real terminal emulator), types keys and reads the screen back.
#
# Needs MALDREX and MKFON (paths of the binaries). Each test file sources
# this, defines functions named test_*, and calls run_tests. A test that
# cannot run here says why and returns 77 (skip); a file none of whose
# tests could run exits 77, which CTest lists as skipped. NEEDS_TMUX=no
# before sourcing: the file's tests need no terminal.

set -u
if [ "${NEEDS_TMUX:-yes}" = yes ] && ! tmux -V >/dev/null 2>&1; then
    echo "skip: needs tmux"
    exit 77
fi
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color
unset TMUX
# tmux starts each pane through SHELL, or else through the user's login
# shell, which for a user such as nobody is nologin: every pane would end
# at once. Bash runs a pane's one command in its own place, so the pane's
# process is the command's.
export SHELL=$BASH
MALDREX=${MALDREX:?path of the maldrex binary}
MKFON=${MKFON:?path of the mkfon binary}
# Each test works in a folder of its own: paths given relative to where the
# file was started are made absolute.
absolute() { case $1 in /*) printf '%s' "$1" ;; *) printf '%s/%s' "$PWD" "$1" ;; esac; }
MALDREX=$(absolute "$MALDREX")
MKFON=$(absolute "$MKFON")
[ -z "${MALDREX_SOURCE:-}" ] || MALDREX_SOURCE=$(absolute "$MALDREX_SOURCE")
[ -z "${MALDREX_BUILD:-}" ] || MALDREX_BUILD=$(absolute "$MALDREX_BUILD")
export MALDREX_SOURCE MALDREX_BUILD
# shq WORD: WORD quoted for a shell line typed or run in a pane (a path may
# hold blanks, + and the like).
shq() { printf '%q' "$1"; }
INNER_TERM=${INNER_TERM:-tmux-256color}

# Python run by the tests leaves no byte code in the source tree.
export PYTHONDONTWRITEBYTECODE=1

# Everything a test file makes is under BASE, removed at the end: each
# test's work folder, and the sockets of its tmux servers. Nothing under it
# is ever executed, so that TMPDIR may be mounted noexec.
BASE=$(mktemp -d "${TMPDIR:-/tmp}/maldrex-term-XXXXXX")
chmod 755 "$BASE"
SOCKETS=$BASE/sockets
# A socket's path has room for about 100 bytes.
[ ${#SOCKETS} -lt 80 ] || SOCKETS=$(mktemp -d /tmp/maldrex-sockets-XXXXXX)
mkdir -p "$SOCKETS"
chmod 700 "$SOCKETS"
starts=0
SERVER=server-0
works=0
passed=0
failed=0
skipped=0

t() { tmux -S "$SOCKETS/$SERVER" -f /dev/null "$@"; }

# Ends this test's tmux server and removes its socket.
end_server() {
    t kill-server 2>/dev/null
    rm -f "$SOCKETS/$SERVER"
}

# A work folder of its own for each test, that the unprivileged user can
# enter too.
new_work() {
    works=$((works + 1))
    WORK=$BASE/work-$works
    mkdir "$WORK"
    chmod 755 "$WORK"
}
new_work

cleanup() {
    end_server
    rm -rf "$BASE" "$SOCKETS"
}
trap cleanup EXIT

fail() {
    echo "    FAIL: $*" >&2
    return 1
}

# skip REASON: from a test, says why it cannot run here; returns the skip code.
skip() {
    echo "    skip: $*"
    return 77
}

# need_root WHAT: skips the test unless it runs as root.
need_root() {
    [ "$(id -u)" = 0 ] || skip "needs root to $*"
}

# need_strace: skips the test where strace cannot trace (not installed, or
# tracing forbidden here).
need_strace() {
    strace -f -o /dev/null true 2>/dev/null || skip "needs strace"
}

# A fresh server each time: a server being killed may still hold its socket.
new_server() {
    end_server
    starts=$((starts + 1))
    SERVER=server-$starts
}

# start_shell: an interactive shell of its own, prompt 'shell$ ', in an
# 80 x 25 pane, for tests that need the shell's job control.
start_shell() {
    new_server
    t new-session -d -s main -x 80 -y 25 "env PS1='shell$ ' bash --norc --noprofile -i"
    wait_for 'shell$'
}

# AS_NOBODY: what runs a command as the unprivileged user nobody, as root.
AS_NOBODY="setpriv --reuid=65534 --regid=65534 --clear-groups"

# start [-u] [-s COLSxROWS] ARGS...: runs maldrex ARGS in $WORK inside a fresh
# session; -u runs it as the unprivileged user nobody (as the user running
# the tests, when that is not root). Records the terminal
# modes before and after, and the exit code in $WORK/rc.
start() {
    local as_user="" size="80x25" binary=$MALDREX open=""
    while [ $# -gt 0 ]; do
        case $1 in
            -u)
                if [ "$(id -u)" = 0 ]; then
                    as_user=$AS_NOBODY
                    # The build folder may be closed to other users: the
                    # binary is run through a descriptor root opened.
                    open="exec 9< $(printf '%q' "$MALDREX")"
                    binary=/proc/self/fd/9
                fi
                shift
                ;;
            -s) size=$2; shift 2 ;;
            *) break ;;
        esac
    done
    rm -f "$WORK/rc" "$WORK/stty.before" "$WORK/stty.after"
    local args=""
    for a in "$@"; do args="$args $(printf '%q' "$a")"; done
    cat > "$WORK/run.sh" <<RUN
cd "$WORK"
stty -g > stty.before
$open
TERM=$INNER_TERM $as_user ${RUN_WITH:-} "$binary" $args
echo \$? > rc.tmp
stty -g > stty.after
mv rc.tmp rc
exec sleep 3600
RUN
    new_server
    t new-session -d -s main -x "${size%x*}" -y "${size#*x}" "bash --norc --noprofile $(shq "$WORK/run.sh")"
    t set-option -t main remain-on-exit on >/dev/null
}

# start_wrapped PREFIX ARGS...: like start, with the program run through a
# shell line ending in PREFIX (a command or assignments to exec it under).
start_wrapped() {
    local prefix=$1 real=$MALDREX
    shift
    printf '%s %q "$@"\n' "$prefix" "$real" > "$WORK/wrapped"
    MALDREX=$WORK/wrapped RUN_WITH=bash start "$@"
    MALDREX=$real
}

screen() { t capture-pane -p -t main; }
screen_colours() { t capture-pane -p -e -t main; }
# pen_at ROW TEXT: the colour parameters in force where TEXT first begins
# on ROW (1-based) of the pane, as "FG BG" (each 256-colour number, or -
# for the default): the pen tmux shows a cell in, however the program got
# there (a row may be drawn in any order and take its pen from the last).
pen_at() {
    screen_colours | /usr/bin/python3 -c '
import re, sys
row, text = int(sys.argv[1]), sys.argv[2]
fg = bg = "-"
for number, line in enumerate(sys.stdin.read().split("\n"), 1):
    plain, pens = "", []
    for part in re.split(r"(\x1b\[[0-9;:]*m)", line):
        if part.startswith("\x1b["):
            params = part[2:-1].split(";")
            i = 0
            while i < len(params):
                p = params[i] or "0"
                if p == "0": fg = bg = "-"
                elif p in ("38", "48") and params[i + 1] == "5":
                    fg, bg = (params[i + 2], bg) if p == "38" else (fg, params[i + 2])
                    i += 2
                elif p == "39": fg = "-"
                elif p == "49": bg = "-"
                i += 1
        else:
            pens += [(fg, bg)] * len(part)
            plain += part
    if number == row:
        at = plain.find(text)
        print(*(pens[at] if at >= 0 else ("none", "none")))
        break
' "$1" "$2"
}
keys() { t send-keys -t main "$@"; }
pane_pid() { t display-message -p -t main '#{pane_pid}'; }
# The program of this test's pane (other tests may run the same binary).
program_pid() { pgrep -P "$(pane_pid)" -n; }
# The processes below PID, at any depth.
descendants() {
    local child
    for child in $(pgrep -P "$1"); do
        echo "$child"
        descendants "$child"
    done
}
# The program run from this pane's shell, at any depth below it: the one
# whose executable is the binary (by its file, not by a pattern of its
# path, which may hold + or blanks).
shell_program_pid() {
    local p
    for p in $(descendants "$(pane_pid)"); do
        [ "/proc/$p/exe" -ef "$MALDREX" ] && { echo "$p"; return 0; }
    done
    return 1
}

# wait_for TEXT [SECONDS]: until the screen shows TEXT.
wait_for() {
    local text=$1 limit=${2:-10} i=0
    while [ "$i" -lt $((limit * 20)) ]; do
        if screen | grep -qF -- "$text"; then return 0; fi
        sleep 0.05
        i=$((i + 1))
    done
    fail "screen never showed '$text'"
    screen | sed 's/^/      | /' >&2
    return 1
}

# wait_row N TEXT: until row N of the screen is exactly TEXT.
wait_row() {
    local n=$1 text=$2 i=0
    while [ "$i" -lt 200 ]; do
        [ "$(row "$n")" = "$text" ] && return 0
        sleep 0.05
        i=$((i + 1))
    done
    fail "row $n is '$(row "$n")', wanted '$text'"
    return 1
}

# wait_gone TEXT: until the screen no longer shows TEXT.
wait_gone() {
    local text=$1 i=0
    while [ "$i" -lt 200 ]; do
        if ! screen | grep -qF -- "$text"; then return 0; fi
        sleep 0.05
        i=$((i + 1))
    done
    fail "screen still shows '$text'"
    return 1
}

# settled: in the command loop, every key sent before has been acted on: the
# help box, which only the command loop opens, shows and is closed again.
# In place of a fixed wait before checking that nothing happened.
settled() {
    keys '?'
    wait_for "Press any key to go back." || return 1
    keys Escape
    wait_gone "Press any key to go back."
}

# wait_exit CODE: until the program ended, then checks its exit code.
wait_exit() {
    local want=$1 i=0
    while [ ! -f "$WORK/rc" ] && [ "$i" -lt 200 ]; do
        sleep 0.05
        i=$((i + 1))
    done
    [ -f "$WORK/rc" ] || { fail "program did not end"; return 1; }
    local got
    got=$(cat "$WORK/rc")
    [ "$got" = "$want" ] || { fail "exit code $got, wanted $want"; return 1; }
}

# wait_changed FILE COPY: until FILE differs from COPY.
wait_changed() {
    local i=0
    while cmp -s "$1" "$2" && [ "$i" -lt 200 ]; do
        sleep 0.05
        i=$((i + 1))
    done
    cmp -s "$1" "$2" && { fail "$1 never changed"; return 1; }
    return 0
}

# The terminal is as the shell had it: same modes, main screen, cursor shown, keypad off.
terminal_restored() {
    cmp -s "$WORK/stty.before" "$WORK/stty.after" || { fail "stty modes changed"; return 1; }
    local flags
    flags=$(t display-message -p -t main '#{alternate_on} #{cursor_flag} #{keypad_flag}')
    [ "$flags" = "0 1 0" ] || { fail "alternate/cursor/keypad flags are '$flags', wanted '0 1 0'"; return 1; }
}

# sample NAME [mkfon options]: writes a made-up directory into $WORK.
sample() {
    local name=$1
    shift
    "$MKFON" --force "$@" "$WORK/$name"
}

# entry_name FILE N: the first 25 bytes of entry N, trailing blanks removed.
entry_name() {
    dd if="$1" bs=1 skip=$((64 + 86 * ($2 - 1))) count=25 2>/dev/null | sed 's/ *$//'
    echo
}

# row N: line N of the screen.
row() { screen | sed -n "${1}p"; }

# Runs every test_* function; exits 77 (CTest's skip) when all were skipped.
run_tests() {
    local name rc
    for name in $(declare -F | awk '{print $3}' | grep '^test_'); do
        new_work
        "$name"
        rc=$?
        if [ "$rc" = 0 ]; then
            passed=$((passed + 1))
            echo "ok   $name"
        elif [ "$rc" = 77 ]; then
            skipped=$((skipped + 1))
            echo "skip $name"
        else
            failed=$((failed + 1))
            echo "FAIL $name"
        fi
        end_server
        rm -rf "$WORK"
    done
    echo "$passed passed, $failed failed, $skipped skipped"
    [ "$failed" -eq 0 ] || exit 1
    [ "$passed" -eq 0 ] && [ "$skipped" -gt 0 ] && exit 77
    exit 0
}
