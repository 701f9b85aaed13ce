# SPDX-License-Identifier: MIT
"""The fewest bytes that bring an xterm-256color from one screen to the next,
found by a search and replayed on the terminal model to check them.

For each row, a search left to right over what can be sent: a glyph, or an
erase of a run of blanks (ECH, or EL to the end of the row), each with the
shortest colour change and the shortest cursor
move to it (relative and absolute moves, carriage return, line feed, or
writing the cells between again). Before the rows, an erase of the whole
screen in one background is tried too, and so is scrolling the rows that
changed in a region (csr, then ind or ri), as the renderer does. The rows
are searched in order, each from where the last left the cursor and the
pen.
"""

from terminal_model import COLUMNS, ROWS, restored, shows_the_same

CSI = "\x1b["


def sgr(pen, cell):
    """The shortest change of pen (fg, bg, bold, reverse) to one that draws
    cell; the new pen. A blank's foreground and bold are free."""
    fg, bg, bold, reverse = pen
    ink = cell.glyph != " " or cell.reverse
    want_fg = cell.fg if ink else fg
    want_bold = cell.bold if ink else bold
    want = (want_fg, cell.bg, want_bold, cell.reverse)
    if want == pen:
        return "", pen

    def colour(n, base, bright):
        return str(base + n) if n < 8 else str(bright + n - 8) if n < 16 else f"{base + 8};5;{n}"

    changes = []
    if bold and not want_bold:
        changes.append("22")
    if reverse and not cell.reverse:
        changes.append("27")
    if want_bold and not bold:
        changes.append("1")
    if cell.reverse and not reverse:
        changes.append("7")
    if want_fg != fg and want_fg >= 0:
        changes.append(colour(want_fg, 30, 90))
    if cell.bg != bg and cell.bg >= 0:
        changes.append(colour(cell.bg, 40, 100))
    relative = CSI + ";".join(changes) + "m"
    # From a reset: an empty first parameter is the reset.
    fresh = (["1"] if want_bold else []) + (["7"] if cell.reverse else [])
    if want_fg >= 0:
        fresh.append(colour(want_fg, 30, 90))
    if cell.bg >= 0:
        fresh.append(colour(cell.bg, 40, 100))
    absolute = CSI + ";".join([""] + fresh) + "m" if fresh else CSI + "m"
    if want_fg < 0 and fg >= 0 or cell.bg < 0 and bg >= 0:
        return absolute, want
    return (relative if len(relative) <= len(absolute) else absolute), want


def fits(pen, cell):
    fg, bg, bold, reverse = pen
    ink = cell.glyph != " " or cell.reverse
    return cell.bg == bg and cell.reverse == reverse and (not ink or (cell.fg == fg and cell.bold == bold))


def number(n, final):
    return CSI + (str(n) if n != 1 else "") + final


def along(row, frm, to, pen, cells, shown_ok):
    """Fewest bytes to move within row from column frm (COLUMNS: a wrap is
    pending at the last column) to column to."""
    if frm == to:
        return ""
    options = [CSI + f"{row + 1};{to + 1}H" if (row, to) != (0, 0) else CSI + "H",
               number(to + 1, "G") if to else "\r", "\r" + (number(to, "C") if to else "")]
    if frm < COLUMNS:
        if to > frm:
            options.append(number(to - frm, "C"))
            between = range(frm, to)
            if all(shown_ok[c] and fits(pen, cells[c]) for c in between):
                options.append("".join(cells[c].glyph for c in between))
        else:
            options.append("\b" * (frm - to))
            options.append(number(frm - to, "D"))
    return min(options, key=lambda s: len(s.encode()))


def reach(frm, to, pen, cells, shown_ok):
    """Fewest bytes from the cursor frm (row, column, wrap pending) to to."""
    (fr, fc, wrap), (tr, tc) = frm, to
    if tr == fr:
        return along(tr, COLUMNS if wrap else fc, tc, pen, cells, shown_ok)
    options = [CSI + f"{tr + 1};{tc + 1}H" if (tr, tc) != (0, 0) else CSI + "H"]
    start = fc  # a vertical move ends a pending wrap where the cursor stands
    if tr > fr:
        down = tr - fr
        options.append(("\n" * down if down <= 3 else number(down, "B")) +
                       along(tr, start, tc, pen, cells, shown_ok))
        if tc == 0:
            options.append("\r" + "\n" * down)
    else:
        options.append(number(fr - tr, "A") + along(tr, start, tc, pen, cells, shown_ok))
    options.append(number(tr + 1, "d") + along(tr, start, tc, pen, cells, shown_ok))
    return min(options, key=lambda s: len(s.encode()))


def row_floor(r, want, have, entry, pen):
    """The search over row r: the cheapest (bytes, cursor, pen) from entry."""
    changed = [want[c].looks() != have[c].looks() for c in range(COLUMNS)]
    if not any(changed):
        return "", entry, pen
    last_change = max(c for c in range(COLUMNS) if changed[c])
    ok = [not changed[c] for c in range(COLUMNS)]
    # best[i]: {(cursor, pen): bytes} with columns before i done.
    best = [dict() for _ in range(COLUMNS + 1)]
    best[0][(entry, pen)] = ""

    def offer(i, cursor, new_pen, text):
        key = (cursor, new_pen)
        old = best[i].get(key)
        if old is None or len(text.encode()) < len(old.encode()):
            best[i][key] = text

    for i in range(COLUMNS):
        for (cursor, p), text in list(best[i].items()):
            if not changed[i]:
                offer(i + 1, cursor, p, text)
            if i > last_change:
                continue
            cell = want[i]
            wrap_lands = cursor[2] and (r, i) == (cursor[0] + 1, 0)
            move = "" if wrap_lands else reach(cursor, (r, i), p, want, ok)
            colour, drawn = sgr(p, cell)
            after = (r, i, True) if i == COLUMNS - 1 else (r, i + 1, False)
            offer(i + 1, after, drawn, text + move + colour + cell.glyph)
            # An erase of blanks from here: ECH, or EL to the end of the row.
            if cell.glyph == " " and not cell.reverse and not wrap_lands:
                erase_colour, erased = sgr(p, cell)
                for j in range(i + 1, COLUMNS + 1):
                    if want[j - 1].glyph != " " or want[j - 1].bg != cell.bg or want[j - 1].reverse:
                        break
                    if j == COLUMNS:
                        # EL, whether the last cell changed or not: it is blank already.
                        offer(j, (r, i, False), erased, text + move + erase_colour + CSI + "K")
                    if not changed[j - 1]:
                        continue
                    offer(j, (r, i, False), erased, text + move + erase_colour + number(j - i, "X"))
            # No repeat (REP): many terminals that claim it (rxvt-unicode,
            # mosh, as xterm-256color) lack it, and the program never sends it.
    choices = best[COLUMNS]
    (cursor, p), text = min(choices.items(), key=lambda kv: len(kv[1].encode()))
    return text, cursor, p


def scrolled(before, after, pen):
    """The scroll that keeps the most rows of after already shown in before,
    as the renderer does it: the text that sets the region and scrolls it,
    and the rows as they are then. None where no scroll keeps two rows."""
    def same(a, b):
        return all(x.looks() == y.looks() for x, y in zip(a, b))

    differ = [r for r in range(ROWS) if not same(after.cells[r], before.cells[r])]
    if len(differ) < 2:
        return None
    top, bottom = differ[0], differ[-1]
    best, kept = 0, 1
    for shift in range(top - bottom, bottom - top + 1):
        if shift == 0:
            continue
        rows = sum(1 for r in range(max(top, top - shift), min(bottom, bottom - shift) + 1)
                   if not same(after.cells[r], before.cells[r])
                   and same(after.cells[r], before.cells[r + shift]))
        if rows > kept:
            best, kept = shift, rows
    if best == 0:
        return None
    blank = type(before.cells[0][0])(" ", -1, pen[1])
    have = [list(row) for row in before.cells]
    for r in range(top, bottom + 1):
        source = r + best
        have[r] = list(before.cells[source]) if top <= source <= bottom else [blank] * COLUMNS
    edge = bottom if best > 0 else top
    text = (f"{CSI}{top + 1};{bottom + 1}r{CSI}{edge + 1}H"
            + ("\n" * best if best > 0 else "\x1bM" * -best) + f"{CSI}1;{ROWS}r")
    return text, have


def floor_bytes(before, after):
    """The floor string from snapshot before to snapshot after, checked by
    replaying it; raises AssertionError when the replay differs."""
    candidates = []
    for start in ("as it is", "erased", "scrolled"):
        text = ""
        cursor = (*before.cursor, before.wrap)
        pen = before.pen
        have = before.cells
        if start == "scrolled":
            # A scroll region, as ncurses and the renderer use it.
            scroll = scrolled(before, after, pen)
            if scroll is None:
                continue
            text, have = scroll
            cursor = (0, 0, False)
        if start == "erased":
            backgrounds = [c.bg for row in after.cells for c in row]
            common = max(set(backgrounds), key=backgrounds.count)
            blank = type(after.cells[0][0])(" ", -1, common)
            colour, pen = sgr(pen, blank)
            text += colour + CSI + "2J"
            have = [[type(blank)(" ", -1, common) for _ in range(COLUMNS)] for _ in range(ROWS)]
            cursor = (cursor[0], cursor[1], False)
        for r in range(ROWS):
            row_text, cursor, pen = row_floor(r, after.cells[r], have[r], cursor, pen)
            text += row_text
        if not after.hidden:
            target = after.cursor
            if (cursor[0], cursor[1]) != target or cursor[2]:
                text += reach(cursor, target, pen, after.cells[target[0]], [True] * COLUMNS)
        if after.hidden != before.hidden:
            text += CSI + ("?25l" if after.hidden else "?25h")
        candidates.append(text)
    best = min(candidates, key=lambda s: len(s.encode()))
    replay = restored(before)
    replay.feed(best.encode())
    assert shows_the_same(replay, after), "the floor string does not give the screen"
    return best
