#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What each step of a session sends to the terminal, beside the fewest bytes
that could have done it.

Runs maldrex in an 80 x 25 pseudo-terminal (TERM=xterm-256color unless
--term says otherwise, UTF-8) on a 40-entry directory, under strace to count
its write(2) calls, and replays what it sent on a model of the terminal
(terminal_model.py, set from the entry). For each screen the program shows
(Sort shows two: its box, then the page) the floor is searched from the
screens before and after with the strings of the terminal's own entry
(floor.py: glyphs, erases, scrolling, the shortest cursor moves and colour
changes, row by row or pen by pen over the rows, whichever is shorter; no
repeat, which the program never sends) and replayed on the model to check
that it gives the screen.

    frames.py MALDREX FOLDER [--term TERM | --every-term] [--check | --brief]

Prints rows "name|value|unit|note" for bench/run.sh; --brief prints one
row, the TERM and each step's ratio to its floor; --every-term does it
for each of TERMS (the terminal tests' and the terminals the program is
known in), one process each, and prints them as a table. With --check it prints nothing and exits 1
when a step takes more than one write(2) call (two for Sort, whose box goes
first), a typed digit more than 18 bytes, or a floor string does not replay
to its screen (the terminal tests run it so).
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

import floor as floor_search
from entry import Entry
from floor import floor_bytes
from terminal_model import COLUMNS, ROWS, Terminal, restored

# Every step within this of its floor.
GOAL = 1.05

START = ("start-up to the first page", "start-up")
# Steps after start-up: name, keys, a short name for the table of TERMs.
STEPS = [
    ("PgDn (1-17 -> 18-34)", b"\x1b[6~", "PgDn"),
    ("PgDn (18-34 -> 35-40)", b"\x1b[6~", "PgDn end"),
    ("PgUp", b"\x1b[5~", "PgUp"),
    ("Home", b"\x1b[1~", "Home"),
    ("Sort (box, then the page)", b"s", "Sort"),
    ("Move prompt", b"m", "Move"),
    ("one digit typed in a Move answer", b"3", "digit"),
    ("Enter: second question", b"\r", "Enter"),
    ("another digit", b"1", "digit"),
    ("Move redraw", b"\r", "redraw"),
    ("Find prompt", b"f", "Find"),
    ("a letter typed in the Find answer", b"i", "letter"),
    ("Enter: the page found", b"\r", "found"),
    ("n: the next found", b"n", "n"),
    ("End", b"\x1b[4~", "End"),
    ("help box", b"?", "help"),
    ("the help box closed", b"\x1b", "closed"),
    ("Undo", b"u", "Undo"),
    ("Quit box", b"q", "Quit box"),
    # The strings that give the terminal back; the screens cannot show them.
    ("Quit (Enter in the box)", b"\r", "Quit"),
]


def option(name, default=None):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else default


TERM = option("--term", "xterm-256color")

# The terminal tests' TERMs, and those of terminals known to lie in theirs.
TERMS = ["xterm-256color", "xterm", "screen", "tmux-256color", "linux", "vt100", "ansi",
         "cons25", "pcansi", "rxvt-unicode-256color", "xterm-kitty", "foot"]


def spawn(argv, folder):
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        os.chdir(folder)
        env = {"PATH": "/usr/bin:/bin", "TERM": TERM, "LANG": "C.UTF-8"}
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


def floor(before, data, lengths):
    """The floor of a step: the sum of the floors of the screens it shows one
    after another, one a write(2) call (the box of Sort, then the page)."""
    screen, shown, least, at = restored(before), before, 0, 0
    for length in lengths:
        screen.feed(data[at:at + length])
        at += length
        now = screen.snapshot()
        least += len(floor_bytes(shown, now).encode())
        shown = now
    return least


# The calls that waiting for, reading and showing a key cost.
TRACED = "write,read,poll,ppoll,select,pselect6,ioctl"


def call_counts(log, marks):
    """(write(2) calls, all traced calls, the bytes of each write) per step,
    from strace's timestamps and when each key went."""
    counts = [[0, 0, []] for _ in range(len(marks) + 1)]
    pattern = re.compile(r"^\d+\s+(\d+\.\d+) (\w+)\(.*?(?:= (-?\d+))?$")
    with open(log, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            m = pattern.match(line.rstrip("\n"))
            if m:
                step = counts[sum(1 for mark in marks if mark <= float(m.group(1)))]
                if m.group(2) == "write":
                    step[0] += 1
                    step[2].append(int(m.group(3) or 0))
                step[1] += 1
    return counts


def measure(maldrex, folder):
    log = tempfile.mktemp(prefix="maldrex-strace-")
    argv = ["/usr/bin/strace", "-f", "-qq", "-ttt", "-e", "trace=" + TRACED, "-o", log, maldrex]
    pid, fd = spawn(argv, folder)
    screen = Terminal()
    steps, marks = [], []
    before = screen.snapshot()
    data, _ = read_until_quiet(fd, 1.0)
    screen.feed(data)
    after = screen.snapshot()
    steps.append((START[0], data, before))
    for name, keys, _ in STEPS:
        before = after
        marks.append(time.time())
        os.write(fd, keys)
        data, _ = read_until_quiet(fd)
        screen.feed(data)
        after = screen.snapshot()
        steps.append((name, data, before))
    os.waitpid(pid, 0)
    os.close(fd)
    counts = call_counts(log, marks)
    os.unlink(log)
    rows = []
    for (name, data, before), (writes, calls, lengths) in zip(steps, counts):
        # A screen a write where the writes are all the step sent; start-up's
        # first write holds the enter strings with the first page.
        whole = sum(lengths) != len(data) or name == START[0]
        if name.startswith("Quit ("):
            least = len(ENTRY.leave().encode())
        else:
            least = floor(before, data, [len(data)] if whole else lengths)
        if name == START[0]:
            # The strings that take the terminal, which the screens cannot show.
            least += len((ENTRY.smcup + ENTRY.paste_on).encode())
        rows.append((name, len(data), least, writes, calls))
    return rows


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def send_reading(fd, data):
    """Writes data while reading what comes back; what came, once quiet."""
    got = b""
    while data:
        ready, writable, _ = select.select([fd], [fd], [])
        if ready:
            got += os.read(fd, 65536)
        if writable:
            data = data[os.write(fd, data[:4096]):]
    more, _ = read_until_quiet(fd)
    return got + more


def floods(maldrex, folder):
    """Keys that come faster than frames: the CPU each ignored key costs, and
    what 1,000 PgDn+PgUp written at once send and take."""
    pid, fd = spawn([maldrex], folder)
    read_until_quiet(fd, 1.0)
    keys = 100000
    start = cpu_seconds(pid)
    send_reading(fd, b"x" * keys)
    ignored = (cpu_seconds(pid) - start) / keys * 1e6
    tick = 1e6 / os.sysconf("SC_CLK_TCK") / keys
    began = time.monotonic()
    sent = send_reading(fd, b"\x1b[6~\x1b[5~" * 1000 + b"\x1b[6~")
    took = time.monotonic() - began - 0.3  # less the quiet that ends the read
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    os.close(fd)
    return [
        (f"flood: CPU per ignored key ({keys} x)",
         f"{ignored:.2f}" if ignored > 0 else f"< {tick:.2f}", "us",
         "goal <= 3 us" if ignored > 0 else "goal <= 3 us; all of them in under one clock tick"),
        ("flood: 1000 PgDn+PgUp and a PgDn, written at once", str(len(sent)), "bytes",
         f"{took * 1000:.0f} ms; goal: about one frame's worth"),
    ]


def every_term(maldrex, folder, check):
    """Each TERM in a process of its own, side by side; a table of each
    step's ratio to its floor, or with check the failures alone."""
    import subprocess
    have = [t for t in TERMS
            if subprocess.run(["infocmp", t], capture_output=True).returncode == 0]
    runs = [(t, subprocess.Popen([sys.executable, __file__, maldrex, folder, "--term", t,
                                  "--check" if check else "--brief"],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
            for t in have]
    failed, rows = False, []
    for term, run in runs:
        out, err = run.communicate()
        if run.returncode != 0:
            failed = True
            print(f"{term}: exit {run.returncode}\n{err}", file=sys.stderr)
        elif not check:
            rows.append(out.strip().split("|"))
    if check:
        sys.exit(1 if failed else 0)
    names = [START[1]] + [short for _, _, short in STEPS]
    width = max(len(t) for t in have) + 2
    print(f"{'x floor, each step on each TERM':<{width}}" + "".join(f"{n[:9]:>10}" for n in names))
    for row in rows:
        worst = max(float(r) for r in row[1:] if r != "-")
        print(f"{row[0]:<{width}}" + "".join(f"{r:>10}" for r in row[1:]) +
              f"   worst {worst:.2f} (goal <= {GOAL:.2f}: {'met' if worst <= GOAL else 'MISSED'})")
    missing = [t for t in TERMS if t not in have]
    if missing:
        print("no terminfo entry here for " + ", ".join(missing))
    sys.exit(1 if failed else 0)


ENTRY = Entry(TERM)
floor_search.use(ENTRY)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--") and a != TERM]
    check = "--check" in sys.argv
    if check:
        # The check wants floor strings that replay, not the fewest: two
        # regions searched a scroll, not eight.
        floor_search.REGIONS = 2
    if "--every-term" in sys.argv:
        every_term(os.path.abspath(args[0]), args[1], check)
    rows = measure(os.path.abspath(args[0]), args[1])
    if check:
        # One frame a key, one write a frame; Sort shows its box first.
        bad = [f"{TERM}: {name}: {writes} write(2) calls" for name, _, _, writes, _ in rows
               if writes > (2 if name.startswith("Sort") else 1)]
        bad += [f"{TERM}: {name}: {sent} bytes" for name, sent, _, _, _ in rows
                if "digit" in name and sent > 18]
        for line in bad:
            print(line, file=sys.stderr)
        sys.exit(1 if bad else 0)
    if "--brief" in sys.argv:
        print("|".join([TERM] + [f"{sent / least:.2f}" if least else "-"
                                 for _, sent, least, _, _ in rows]))
        return
    for name, sent, least, writes, calls in rows:
        ratio = sent / least if least else float("nan")
        note = f"floor {least} B, {ratio:.2f} x floor, {writes} write(2), {calls} calls"
        if name.startswith(("PgDn", "PgUp", "Home")):
            note += f" (goal <= 3 a key: {'met' if calls <= 3 else 'MISSED'})"
        note += f"; goal <= {GOAL:.2f} x: {'met' if ratio <= GOAL else 'MISSED'}"
        print(f"frame: {name}|{sent}|bytes|{note}")
    for row in floods(os.path.abspath(args[0]), args[1]):
        print("|".join(row))


if __name__ == "__main__":
    main()
