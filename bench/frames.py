#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What each step of a session sends to the terminal, beside the fewest bytes
that could have done it.

Runs maldrex in an 80 x 25 pseudo-terminal (TERM=xterm-256color, UTF-8) on a
40-entry directory, under strace to count its write(2) calls, and replays
what it sent on pyte, a model of a terminal. For each step the floor is
computed from the screens before and after: only the changed cells redrawn,
glyphs in UTF-8, the shortest cursor moves and colour changes, no erase or
scroll tricks.

    frames.py MALDREX FOLDER [--check]

Prints rows "name|value|unit|note" for bench/run.sh. With --check it prints
nothing and exits 1 when a step takes more than two write(2) calls or a
typed digit more than 18 bytes (the terminal tests run it so).
"""

import fcntl
import os
import pty
import re
import select
import struct
import sys
import tempfile
import termios
import time

import pyte

ROWS, COLUMNS = 25, 80

# Steps after start-up: name, keys, the goal as a ratio to the floor.
STEPS = [
    ("PgDn (1-17 -> 18-34)", b"\x1b[6~", 1.10),
    ("PgDn (18-34 -> 35-40)", b"\x1b[6~", 1.10),
    ("PgUp", b"\x1b[5~", 1.10),
    ("Home", b"\x1b[1~", 1.10),
    ("Sort (box, then the page)", b"s", None),
    ("Move prompt", b"m", None),
    ("one digit typed in a Move answer", b"3", 2.0),
    ("Enter: second question", b"\r", None),
    ("another digit", b"1", 2.0),
    ("Move redraw", b"\r", None),
    ("Quit box", b"q", None),
    # The strings that give the terminal back; the screens cannot show them.
    ("Quit (Enter in the box)", b"\r", None),
]


def spawn(argv, folder):
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        os.chdir(folder)
        env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8"}
        os.execve(argv[0], argv, env)
    return pid, fd


def read_until_quiet(fd, quiet=0.3):
    data = b""
    while True:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            return data, False
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return data, True
        if not chunk:
            return data, True
        data += chunk


class Snapshot:
    def __init__(self, screen):
        self.cells = [[screen.buffer[r][c] for c in range(COLUMNS)] for r in range(ROWS)]
        self.cursor = (screen.cursor.y, screen.cursor.x)
        self.hidden = screen.cursor.hidden
        self.pen = (screen.cursor.attrs.fg, screen.cursor.attrs.bg)


def looks(cell):
    """What of a cell can be seen: a blank shows no foreground."""
    blank = cell.data == " "
    return (cell.data, None if blank else cell.fg, cell.bg, cell.bold, cell.reverse)


def utf8(cell):
    return len(cell.data.encode("utf-8"))


def cup(r, c):
    return 3 if (r, c) == (0, 0) else len(f"\x1b[{r + 1};{c + 1}H")


def horizontal(frm, to, pen, after_row):
    """Fewest bytes to move along a row; the cells between may be written again."""
    if frm == to:
        return 0
    n = abs(to - frm)
    if to > frm:
        best = 3 if n == 1 else len(f"\x1b[{n}C")
        between = after_row[frm:to]
        if all(pen_fits(pen, cell) for cell in between):
            best = min(best, sum(utf8(cell) for cell in between))
    else:
        best = min(n, len(f"\x1b[{n}D"))  # backspaces, or CUB
    if to == 0:
        best = 1  # carriage return
    else:
        best = min(best, 1 + (3 if to == 1 else len(f"\x1b[{to}C")))
    return best


def move(frm, to, pen, after, wrapped):
    if frm == to and not wrapped:
        return 0
    (fr, fc), (tr, tc) = frm, to
    best = cup(tr, tc)
    if wrapped:
        if tr == fr + 1:
            best = min(best, 2 + horizontal(0, tc, pen, after[tr]))
        return best
    if tr == fr:
        return min(best, horizontal(fc, tc, pen, after[tr]))
    d = tr - fr
    vertical = min(d if d > 0 else 3 * -d, len(f"\x1b[{abs(d)}{'B' if d > 0 else 'A'}"),
                   len(f"\x1b[{tr + 1}d"))
    return min(best, vertical + horizontal(fc, tc, pen, after[tr]))


def pen_fits(pen, cell):
    fg, bg = pen
    return cell.bg == bg and (cell.data == " " or cell.fg == fg) and not cell.bold and not cell.reverse


def colour_cost(pen, cell):
    fg, bg = pen
    fg_change = cell.data != " " and cell.fg != fg
    bg_change = cell.bg != bg
    if fg_change and bg_change:
        return 8  # ESC [ 9 3 ; 4 4 m
    return 5 if fg_change or bg_change else 0


def floor(before, after):
    cursor, pen, wrapped, total = before.cursor, before.pen, False, 0
    for r in range(ROWS):
        for c in range(COLUMNS):
            cell = after.cells[r][c]
            if looks(cell) == looks(before.cells[r][c]):
                continue
            total += move(cursor, (r, c), pen, after.cells, wrapped)
            total += colour_cost(pen, cell)
            pen = (cell.fg if cell.data != " " else pen[0], cell.bg)
            total += utf8(cell)
            wrapped = c == COLUMNS - 1
            cursor = (r, c) if wrapped else (r, c + 1)
    if not after.hidden:
        total += move(cursor, after.cursor, pen, after.cells, wrapped)
    if after.hidden != before.hidden:
        total += 6  # ESC [ ? 2 5 h or l
    return total


def write_counts(log, marks):
    """write(2) calls per step, from strace's timestamps and when each key went."""
    counts = [0] * (len(marks) + 1)
    pattern = re.compile(r"^\d+\s+(\d+\.\d+) write\(")
    with open(log, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            m = pattern.match(line)
            if m:
                t = float(m.group(1))
                counts[sum(1 for mark in marks if mark <= t)] += 1
    return counts


def measure(maldrex, folder):
    log = tempfile.mktemp(prefix="maldrex-strace-")
    argv = ["/usr/bin/strace", "-f", "-qq", "-ttt", "-e", "trace=write", "-o", log, maldrex]
    pid, fd = spawn(argv, folder)
    screen = pyte.Screen(COLUMNS, ROWS)
    stream = pyte.ByteStream(screen)
    results, marks = [], []
    before = Snapshot(screen)
    data, _ = read_until_quiet(fd, 1.0)
    stream.feed(data)
    after = Snapshot(screen)
    results.append(("start-up to the first page", len(data), floor(before, after), 1.15))
    for name, keys, goal in STEPS:
        before = after
        marks.append(time.time())
        os.write(fd, keys)
        data, _ = read_until_quiet(fd)
        stream.feed(data)
        after = Snapshot(screen)
        results.append((name, len(data), floor(before, after), goal))
    os.waitpid(pid, 0)
    os.close(fd)
    counts = write_counts(log, marks)
    os.unlink(log)
    return [(name, sent, least, goal, writes)
            for (name, sent, least, goal), writes in zip(results, counts)]


def main():
    args = [a for a in sys.argv[1:] if a != "--check"]
    check = "--check" in sys.argv
    rows = measure(os.path.abspath(args[0]), args[1])
    if check:
        bad = [f"{name}: {writes} write(2) calls" for name, _, _, _, writes in rows if writes > 2]
        bad += [f"{name}: {sent} bytes" for name, sent, _, _, _ in rows
                if "digit" in name and sent > 18]
        for line in bad:
            print(line, file=sys.stderr)
        sys.exit(1 if bad else 0)
    for name, sent, least, goal, writes in rows:
        ratio = sent / least if least else float("nan")
        note = f"floor {least} B, {ratio:.2f} x floor, {writes} write(2)"
        if goal is not None:
            note += f"; goal <= {goal:.2f} x: {'met' if ratio <= goal else 'MISSED'}"
        print(f"frame: {name}|{sent}|bytes|{note}")


if __name__ == "__main__":
    main()
