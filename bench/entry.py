# SPDX-License-Identifier: MIT
"""A terminal's entry as maldrex reads it: the strings it may send for a
cursor move, an erase, a scroll or a colour, without their padding, and the
flags that say how the terminal erases and wraps. The floor is searched
over these strings alone.
"""

import curses
import os
import re

_PADDING = re.compile(rb"\$<[0-9.*/]*>")


class Entry:
    """Only one terminal a process: curses reads one entry and keeps it."""

    def __init__(self, term):
        null = os.open(os.devnull, os.O_WRONLY)
        try:
            curses.setupterm(term, null)
        finally:
            os.close(null)
        self.term = term

        def string(name):
            value = curses.tigetstr(name)
            return _PADDING.sub(b"", value).decode("latin-1") if value else ""

        def parameters(name):
            value = curses.tigetstr(name)
            if not value:
                return None
            return lambda *numbers: _PADDING.sub(b"", curses.tparm(value, *numbers)).decode("latin-1")

        for name in ("cuf1", "cub1", "cuu1", "cud1", "cr", "el", "ind", "ri", "bold", "rev",
                     "sgr0", "clear", "cnorm", "civis", "smam", "rmam", "ich1", "smir", "rmir",
                     "smcup", "rmcup"):
            setattr(self, name, string(name))
        for name in ("cup", "hpa", "vpa", "cuf", "cub", "cud", "cuu", "ech", "csr", "setaf",
                     "setab", "ich", "indn", "rin"):
            setattr(self, name, parameters(name))
        self.bce = curses.tigetflag("bce") > 0
        am, xenl = curses.tigetflag("am") > 0, curses.tigetflag("xenl") > 0
        self.eager_wrap = am and not xenl
        self.pending_wrap = am and xenl
        if not self.ich1 and self.ich:
            self.ich1 = self.ich(1)
        self.paste_on, self.paste_off = string("BE"), string("BD")
        if not self.paste_on and self.cup and self.cup(0, 0).startswith("\x1b["):
            self.paste_on, self.paste_off = "\x1b[?2004h", "\x1b[?2004l"

    def leave(self, rows=25):
        """What gives the terminal back, as maldrex sends it: the pen
        reset, the cursor shown, bracketed paste off, the screen cleared,
        and the user's screen back with the cursor first at the start of
        the last row (where the terminal ignores the alternate screen, the
        prompt stands there on a clean screen)."""
        back = self.cup(rows - 1, 0) + self.rmcup if self.rmcup and self.cup else ""
        return self.sgr0 + self.cnorm + self.paste_off + self.clear + back
