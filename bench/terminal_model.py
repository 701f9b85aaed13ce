# SPDX-License-Identifier: MIT
"""An 80 x 25 ECMA-48 terminal as the bench needs it: what maldrex and the
floor strings send, played onto cells.

Where pyte errs for these measures this model does not: an erase fills its
cells with the current background where the terminal says so (bce), and
with the default one otherwise; SGR 90-97 and 100-107 are the bright colours
(not bold); colour parameters may be split by colons (foot); REP draws the
last glyph again. A terminal that wraps at once (am without xenl: ansi,
cons25, pcansi) moves to the next row as soon as the last column is
written, and scrolls at the bottom. configure() sets both from the entry.
"""

ROWS, COLUMNS = 25, 80

# What the terminal being modelled does: set by configure().
BACKGROUND_ERASE = True
EAGER_WRAP = False


def configure(background_erase, eager_wrap):
    global BACKGROUND_ERASE, EAGER_WRAP
    BACKGROUND_ERASE, EAGER_WRAP = background_erase, eager_wrap


class Cell:
    __slots__ = ("glyph", "fg", "bg", "bold", "reverse")

    def __init__(self, glyph=" ", fg=-1, bg=-1, bold=False, reverse=False):
        self.glyph, self.fg, self.bg, self.bold, self.reverse = glyph, fg, bg, bold, reverse

    def looks(self):
        """What of a cell can be seen: a blank shows no foreground or bold
        (unless reversed)."""
        ink = self.glyph != " " or self.reverse
        return (self.glyph, self.fg if ink else None, self.bg, self.bold if ink else None,
                self.reverse)


class Terminal:
    def __init__(self):
        self.cells = [[Cell() for _ in range(COLUMNS)] for _ in range(ROWS)]
        self.row = self.column = 0
        self.wrap = False
        self.hidden = False
        self.pen = Cell()
        self.last = None
        self.bells = 0
        self.top, self.bottom = 0, ROWS - 1  # the scroll region
        self.autowrap = True  # DECAWM
        self.inserting = False  # IRM
        self._pending = b""

    def snapshot(self):
        return Snapshot(self)

    def blank(self):
        return Cell(" ", -1, self.pen.bg if BACKGROUND_ERASE else -1, False, False)

    def feed(self, data):
        data = self._pending + data
        self._pending = b""
        i = 0
        while i < len(data):
            byte = data[i]
            if byte == 0x1B:
                end = self._escape(data, i)
                if end is None:
                    self._pending = data[i:]
                    return
                i = end
            elif byte < 0x20:
                self._control(byte)
                i += 1
            else:
                length = 1 if byte < 0x80 else 2 if byte < 0xE0 else 3 if byte < 0xF0 else 4
                if i + length > len(data):
                    self._pending = data[i:]
                    return
                self._print(data[i:i + length].decode("utf-8", "replace"))
                i += length

    def _control(self, byte):
        if byte == 0x0D:
            self.column, self.wrap = 0, False
        elif byte == 0x0A:
            self._line_feed()
        elif byte == 0x08:
            self.column, self.wrap = max(self.column - 1, 0), False
        elif byte == 0x07:
            self.bells += 1

    def _line_feed(self):
        self.wrap = False
        if self.row == self.bottom:
            region = self.cells[self.top + 1:self.bottom + 1] + [[self.blank() for _ in range(COLUMNS)]]
            self.cells[self.top:self.bottom + 1] = region
        elif self.row < ROWS - 1:
            self.row += 1

    def _reverse_index(self):
        self.wrap = False
        if self.row == self.top:
            region = [[self.blank() for _ in range(COLUMNS)]] + self.cells[self.top:self.bottom]
            self.cells[self.top:self.bottom + 1] = region
        elif self.row > 0:
            self.row -= 1

    def _print(self, glyph):
        if self.wrap:
            self.column = 0
            self._line_feed()
        if self.inserting:
            self._insert(1)
        cell = self.cells[self.row][self.column]
        cell.glyph, cell.fg, cell.bg = glyph, self.pen.fg, self.pen.bg
        cell.bold, cell.reverse = self.pen.bold, self.pen.reverse
        self.last = glyph
        if self.column < COLUMNS - 1:
            self.column += 1
        elif not self.autowrap:
            pass
        elif EAGER_WRAP:
            self.column = 0
            self._line_feed()
        else:
            self.wrap = True

    def _insert(self, count):
        row = self.cells[self.row]
        count = min(count, COLUMNS - self.column)
        row[self.column:] = [self.blank() for _ in range(count)] + row[self.column:COLUMNS - count]

    def _escape(self, data, i):
        """Plays the escape sequence at i; the index after it, or None when
        it is not all there yet."""
        if i + 1 >= len(data):
            return None
        kind = data[i + 1]
        if kind == ord("["):
            end = i + 2
            while end < len(data) and not 0x40 <= data[end] <= 0x7E:
                end += 1
            if end >= len(data):
                return None
            self._csi(data[i + 2:end].decode("ascii", "replace"), chr(data[end]))
            return end + 1
        if kind in b"()":
            return i + 3 if i + 2 < len(data) else None
        if kind == ord("M"):
            self._reverse_index()
        return i + 2  # ESC = and ESC >: the keypad

    def _csi(self, parameters, final):
        if parameters[:1] in ("=", ">", "<"):
            return  # private to a terminal (cons25's cursor shape): no cell changes
        private = parameters.startswith("?")
        if private and final == "c":
            return  # the Linux console's cursor shape
        numbers = [int(p) if p.isdigit() else 0
                   for p in parameters.lstrip("?").replace(":", ";").split(";")]

        def arg(k, default=1):
            return numbers[k] if k < len(numbers) and numbers[k] else default

        if final not in "m":
            self.wrap = False
        if final in "Hf":
            self.row, self.column = min(arg(0) - 1, ROWS - 1), min(arg(1) - 1, COLUMNS - 1)
        elif final in "G`":
            self.column = min(arg(0) - 1, COLUMNS - 1)
        elif final == "d":
            self.row = min(arg(0) - 1, ROWS - 1)
        elif final == "C":
            self.column = min(self.column + arg(0), COLUMNS - 1)
        elif final == "D":
            self.column = max(self.column - arg(0), 0)
        elif final == "A":
            self.row = max(self.row - arg(0), 0)
        elif final == "B":
            self.row = min(self.row + arg(0), ROWS - 1)
        elif final == "X":
            for c in range(self.column, min(self.column + arg(0), COLUMNS)):
                self.cells[self.row][c] = self.blank()
        elif final in "ST" and not private:
            # Scroll up and down within the region, the cursor staying.
            row, wrap = self.row, self.wrap
            for _ in range(arg(0)):
                self.row = self.bottom if final == "S" else self.top
                self._line_feed() if final == "S" else self._reverse_index()
            self.row, self.wrap = row, wrap
        elif final == "r":
            self.top, self.bottom = arg(0) - 1, arg(1, ROWS) - 1
            self.row = self.column = 0
            self.wrap = False
        elif final == "K":
            start, end = {0: (self.column, COLUMNS), 1: (0, self.column + 1)}.get(arg(0, 0), (0, COLUMNS))
            for c in range(start, end):
                self.cells[self.row][c] = self.blank()
        elif final == "J":
            mode = arg(0, 0)
            for r in range(ROWS):
                for c in range(COLUMNS):
                    after = (r, c) >= (self.row, self.column)
                    if mode == 2 or (mode == 0 and after) or (mode == 1 and not after):
                        self.cells[r][c] = self.blank()
        elif final == "b" and self.last is not None:
            for _ in range(arg(0)):
                self._print(self.last)
        elif final == "@":
            self._insert(arg(0))
        elif final == "m":
            self._sgr(numbers)
        elif final in "hl" and private:
            if 25 in numbers:
                self.hidden = final == "l"
            if 7 in numbers:
                self.autowrap = final == "h"
        elif final in "hl" and 4 in numbers:
            self.inserting = final == "h"

    def _sgr(self, numbers):
        pen, k = self.pen, 0
        while k < len(numbers):
            n = numbers[k]
            if n == 0:
                self.pen = pen = Cell()
            elif n in (1, 22):
                pen.bold = n == 1
            elif n in (7, 27):
                pen.reverse = n == 7
            elif n in (38, 48) and k + 2 < len(numbers) and numbers[k + 1] == 5:
                setattr(pen, "fg" if n == 38 else "bg", numbers[k + 2])
                k += 2
            elif n % 10 <= 7 or n % 10 == 9:
                # 30-37 and 40-47 the colours, 90-97 and 100-107 the bright
                # ones, 39 and 49 the terminal's own.
                tens, unit = divmod(n, 10)
                if tens in (3, 9):
                    pen.fg = -1 if unit == 9 else unit + (8 if tens == 9 else 0)
                elif tens in (4, 10):
                    pen.bg = -1 if unit == 9 else unit + (8 if tens == 10 else 0)
            k += 1


class Snapshot:
    def __init__(self, terminal):
        self.cells = [[Cell(c.glyph, c.fg, c.bg, c.bold, c.reverse) for c in row]
                      for row in terminal.cells]
        self.cursor = (terminal.row, terminal.column)
        self.wrap = terminal.wrap
        self.hidden = terminal.hidden
        p = terminal.pen
        self.pen = (p.fg, p.bg, p.bold, p.reverse)


def restored(snapshot):
    """A terminal in the state a snapshot took."""
    t = Terminal()
    t.cells = [[Cell(c.glyph, c.fg, c.bg, c.bold, c.reverse) for c in row] for row in snapshot.cells]
    t.row, t.column = snapshot.cursor
    t.wrap, t.hidden = snapshot.wrap, snapshot.hidden
    fg, bg, bold, reverse = snapshot.pen
    t.pen = Cell(" ", fg, bg, bold, reverse)
    return t


def shows_the_same(a, b, corner=False):
    """Cell for cell; corner: but the bottom-right cell, which a terminal
    that wraps at once and can neither turn its margins off nor insert
    cannot be given without scrolling."""
    return all(a.cells[r][c].looks() == b.cells[r][c].looks()
               for r in range(ROWS) for c in range(COLUMNS)
               if not (corner and (r, c) == (ROWS - 1, COLUMNS - 1)))
