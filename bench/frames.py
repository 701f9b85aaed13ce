#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What each step of a session sends to the terminal, beside the fewest bytes
that could have done it.

Runs maldrex in an 80 x 25 pseudo-terminal (TERM=xterm-256color, UTF-8) on a
40-entry directory, under strace to count its write(2) calls, and replays
what it sent on a model of the terminal (terminal_model.py). For each step
the floor is searched from the screens before and after (floor.py: glyphs,
erases, the shortest cursor moves and colour changes; no repeat, which the
program never sends) and replayed
on the model to check that it gives the screen.

    frames.py MALDREX FOLDER [--check] [--save]

Prints rows "name|value|unit|note" for bench/run.sh; --save also leaves what
the first PgDn and the PgUp sent in FOLDER as flip-1 and flip-2, for the
latency floor (replay_frames). With --check it prints
nothing and exits 1 when a step takes more than one write(2) call (two for
Sort, whose box goes first), a typed digit more than 18 bytes, or a floor
string does not replay to its screen (the terminal tests run it so).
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

from floor import floor_bytes
from terminal_model import COLUMNS, ROWS, Terminal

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


def floor(before, after):
    return len(floor_bytes(before, after).encode())


def leave_strings():
    """The fewest bytes that give xterm-256color back: the pen reset, the
    cursor shown, bracketed paste off and the user's screen back. The
    screens cannot show them, so they are the floor of Quit."""
    import subprocess
    out = b""
    for cap in ("sgr0", "cnorm", "rmcup"):
        out += subprocess.run(["tput", "-T", "xterm-256color", cap], capture_output=True).stdout
    return len(out) + len(b"\x1b[?2004l")


# The calls that waiting for, reading and showing a key cost.
TRACED = "write,read,poll,ppoll,select,pselect6,ioctl"


def call_counts(log, marks):
    """(write(2) calls, all traced calls) per step, from strace's timestamps
    and when each key went."""
    counts = [[0, 0] for _ in range(len(marks) + 1)]
    pattern = re.compile(r"^\d+\s+(\d+\.\d+) (\w+)\(")
    with open(log, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            m = pattern.match(line)
            if m:
                step = counts[sum(1 for mark in marks if mark <= float(m.group(1)))]
                step[0] += m.group(2) == "write"
                step[1] += 1
    return counts


def measure(maldrex, folder):
    log = tempfile.mktemp(prefix="maldrex-strace-")
    argv = ["/usr/bin/strace", "-f", "-qq", "-ttt", "-e", "trace=" + TRACED, "-o", log, maldrex]
    pid, fd = spawn(argv, folder)
    screen = Terminal()
    results, marks, sent_by = [], [], {}
    before = screen.snapshot()
    data, _ = read_until_quiet(fd, 1.0)
    screen.feed(data)
    after = screen.snapshot()
    results.append(("start-up to the first page", len(data), floor(before, after), 1.15))
    for name, keys, goal in STEPS:
        before = after
        marks.append(time.time())
        os.write(fd, keys)
        data, _ = read_until_quiet(fd)
        screen.feed(data)
        after = screen.snapshot()
        least = leave_strings() if name.startswith("Quit (") else floor(before, after)
        results.append((name, len(data), least, goal))
        sent_by[name] = data
    os.waitpid(pid, 0)
    os.close(fd)
    counts = call_counts(log, marks)
    os.unlink(log)
    if "--save" in sys.argv:
        for file, name in (("flip-1", "PgDn (1-17 -> 18-34)"), ("flip-2", "PgUp")):
            with open(os.path.join(folder, file), "wb") as out:
                out.write(sent_by[name])
    return [(name, sent, least, goal, writes, calls)
            for (name, sent, least, goal), (writes, calls) in zip(results, counts)]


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
    began = time.monotonic()
    sent = send_reading(fd, b"\x1b[6~\x1b[5~" * 1000 + b"\x1b[6~")
    took = time.monotonic() - began - 0.3  # less the quiet that ends the read
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    os.close(fd)
    return [
        (f"flood: CPU per ignored key ({keys} x)", f"{ignored:.2f}", "us", "goal <= 3 us"),
        ("flood: 1000 PgDn+PgUp and a PgDn, written at once", str(len(sent)), "bytes",
         f"{took * 1000:.0f} ms; goal: about one frame's worth"),
    ]


def main():
    args = [a for a in sys.argv[1:] if a not in ("--check", "--save")]
    check = "--check" in sys.argv
    rows = measure(os.path.abspath(args[0]), args[1])
    if check:
        # One frame a key, one write a frame; Sort shows its box first.
        bad = [f"{name}: {writes} write(2) calls" for name, _, _, _, writes, _ in rows
               if writes > (2 if name.startswith("Sort") else 1)]
        bad += [f"{name}: {sent} bytes" for name, sent, _, _, _, _ in rows
                if "digit" in name and sent > 18]
        for line in bad:
            print(line, file=sys.stderr)
        sys.exit(1 if bad else 0)
    for name, sent, least, goal, writes, calls in rows:
        ratio = sent / least if least else float("nan")
        note = f"floor {least} B, {ratio:.2f} x floor, {writes} write(2), {calls} calls"
        if name.startswith(("PgDn", "PgUp", "Home")):
            note += f" (goal <= 3 a key: {'met' if calls <= 3 else 'MISSED'})"
        if goal is not None:
            note += f"; goal <= {goal:.2f} x: {'met' if ratio <= goal else 'MISSED'}"
        print(f"frame: {name}|{sent}|bytes|{note}")
    for row in floods(os.path.abspath(args[0]), args[1]):
        print("|".join(row))


if __name__ == "__main__":
    main()
