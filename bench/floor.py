# SPDX-License-Identifier: MIT
"""The fewest bytes that bring a terminal from one screen to the next, using
only the strings its own entry has (entry.py), found by a search and
replayed on the terminal model to check them.

For each row, a search left to right over what can be sent: a glyph, or an
erase of a run of blanks (ech, or el to the end of the row, where erasing
gives that background), each with the shortest colour change (setaf,
setab, bold, rev, or sgr0 and then those) and the shortest cursor move to it
(cup, hpa, vpa, cuf, cub, cud, cuu and their one-step forms, cr, or writing
the cells between again). Before the rows, a clear in one background is
tried too, and so is scrolling the rows that changed in a region (csr, then
ind or ri, or indn or rin), searched apart from the renderer: the region from the first row that
changed to the last, and every run of rows a shift carries, however small
(scrolled by ind and ri, or indn and rin). The rows
are searched in order, each from where the last left the cursor and the
pen; and again pen by pen, a pass over every row for each pen in a few
orders (as the pens first come, the commonest first, the pen drawn with
first), the cells of one pen drawn in a pass, so that a pen is set once
for all of its cells. On a terminal that wraps at
once, the bottom-right cell is written as the renderer must: with the
margins off, or pushed into place by inserting the cell before it; where
the terminal can do neither it is left as it is.

use(entry) before the first floor.
"""

import terminal_model
from terminal_model import COLUMNS, ROWS, restored, shows_the_same

E = None
# How many of the regions that keep the most are searched on.
REGIONS = 8


def use(entry):
    global E
    E = entry
    terminal_model.configure(entry.bce, entry.eager_wrap)


def size(text):
    return len(text.encode())


def shortest(options):
    return min((o for o in options if o is not None), key=size)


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

    def build(f, b, bo, rv, fg_wanted):
        out = ""
        if want_bold and not bo:
            out += E.bold
        if cell.reverse and not rv:
            out += E.rev
        if fg_wanted != f and fg_wanted >= 0:
            out += E.setaf(fg_wanted)
        if cell.bg != b and cell.bg >= 0:
            out += E.setab(cell.bg)
        return out

    options = []
    # Without a reset, where nothing is to be turned off.
    if not (bold and not want_bold) and not (reverse and not cell.reverse) \
            and not (want_fg < 0 <= fg) and not (cell.bg < 0 <= bg):
        options.append((build(fg, bg, bold, reverse, want_fg), want))
    # From a reset: a blank's foreground then stays the default.
    fresh_fg = want_fg if ink else -1
    fresh_bold = want_bold if ink else False
    options.append((E.sgr0 + build(-1, -1, False, False, fresh_fg),
                    (fresh_fg, cell.bg, fresh_bold, cell.reverse)))
    return min(options, key=lambda o: size(o[0]))


def fits(pen, cell):
    fg, bg, bold, reverse = pen
    ink = cell.glyph != " " or cell.reverse
    return cell.bg == bg and cell.reverse == reverse and (not ink or (cell.fg == fg and cell.bold == bold))


def erasable(cell):
    """A blank an erase can make: erases give the pen's background where the
    terminal says so (bce), the default one otherwise."""
    return cell.glyph == " " and not cell.reverse and (E.bce or cell.bg < 0)


def along(row, frm, to, pen, cells, shown_ok):
    """Fewest bytes to move within row from column frm (COLUMNS: a wrap is
    pending at the last column) to column to."""
    if frm == to:
        return ""
    options = [E.cup(row, to)]
    if E.hpa:
        options.append(E.hpa(to))
    if E.cr:
        if to == 0:
            options.append(E.cr)
        elif E.cuf:
            options.append(E.cr + E.cuf(to))
    if frm < COLUMNS:
        if to > frm:
            if E.cuf:
                options.append(E.cuf(to - frm))
            if E.cuf1:
                options.append(E.cuf1 * (to - frm))
            between = range(frm, to)
            if all(shown_ok[c] and fits(pen, cells[c]) for c in between):
                options.append("".join(cells[c].glyph for c in between))
        else:
            if E.cub1:
                options.append(E.cub1 * (frm - to))
            if E.cub:
                options.append(E.cub(frm - to))
    return shortest(options)


def reach(frm, to, pen, cells, shown_ok):
    """Fewest bytes from the cursor frm (row, column, wrap pending) to to."""
    (fr, fc, wrap), (tr, tc) = frm, to
    if fr < 0:
        return E.cup(tr, tc)  # from nowhere known
    if tr == fr:
        return along(tr, COLUMNS if wrap else fc, tc, pen, cells, shown_ok)
    options = [E.cup(tr, tc)]
    start = fc  # a vertical move ends a pending wrap where the cursor stands
    verticals = []
    if tr > fr:
        down = tr - fr
        if E.cud1:
            verticals.append(E.cud1 * down)
        if E.cud:
            verticals.append(E.cud(down))
    else:
        up = fr - tr
        if E.cuu1:
            verticals.append(E.cuu1 * up)
        if E.cuu:
            verticals.append(E.cuu(up))
    if E.vpa:
        verticals.append(E.vpa(tr))
    for vertical in verticals:
        options.append(vertical + along(tr, start, tc, pen, cells, shown_ok))
        if tc == 0 and E.cr:
            options.append(E.cr + vertical)
    return shortest(options)


def last_cell_ways(r, want, entry_cursor, pen, cells, shown_ok):
    """On a terminal that wraps at once, the ways to write the bottom-right
    cell (and, for the insert, the one before it) from the cursor: (text,
    cursor, pen, covers the cell before)."""
    last = COLUMNS - 1
    ways = []
    if E.rmam and E.smam:
        move = reach(entry_cursor, (r, last), pen, cells, shown_ok)
        colour, drawn = sgr(pen, want[last])
        ways.append((move + colour + E.rmam + want[last].glyph + E.smam, None, drawn, False))
    if E.ich1 or (E.smir and E.rmir):
        move = reach(entry_cursor, (r, last - 1), pen, cells, shown_ok)
        colour, drawn = sgr(pen, want[last])
        back = along(r, last, last - 1, drawn, cells, [False] * COLUMNS)
        colour2, drawn2 = sgr(drawn, want[last - 1])
        insert = E.ich1 + want[last - 1].glyph if E.ich1 else E.smir + want[last - 1].glyph + E.rmir
        ways.append((move + colour + want[last].glyph + back + colour2 + insert, None, drawn2, True))
    return ways


def row_floor(r, want, have, entry, pen, draw=None, ok=None):
    """The search over row r: the cheapest (bytes, cursor, pen) from entry.
    A cursor of None is not known (after the bottom-right cell's tricks).
    draw: the cells to draw now (those that changed where None); ok: the
    cells shown as wanted, which may be written again on the way (those
    that did not change where None)."""
    changed = draw if draw is not None else \
        [want[c].looks() != have[c].looks() for c in range(COLUMNS)]
    corner = E.eager_wrap and r == ROWS - 1
    if not any(changed):
        return "", entry, pen
    last_change = max(c for c in range(COLUMNS) if changed[c])
    ok = ok if ok is not None else [not changed[c] for c in range(COLUMNS)]
    # best[i]: {(cursor, pen): bytes} with columns before i done.
    best = [dict() for _ in range(COLUMNS + 1)]
    best[0][(entry, pen)] = ""

    def offer(i, cursor, new_pen, text):
        key = (cursor, new_pen)
        old = best[i].get(key)
        if old is None or size(text) < size(old):
            best[i][key] = text

    for i in range(COLUMNS):
        for (cursor, p), text in list(best[i].items()):
            if not changed[i]:
                offer(i + 1, cursor, p, text)
            if i > last_change or cursor is None:
                continue
            cell = want[i]
            if corner and i >= COLUMNS - 2 and changed[COLUMNS - 1]:
                # The bottom-right cell: never written straight, which would scroll.
                ways = last_cell_ways(r, want, cursor, p, want, ok)
                for way, after, drawn, covers in ways:
                    if covers == (i == COLUMNS - 2):
                        offer(COLUMNS, after, drawn, text + way)
                if i == COLUMNS - 1 and not ways:
                    offer(COLUMNS, cursor, p, text)  # left as it is
                if i == COLUMNS - 1:
                    continue
            wrap_lands = cursor[2] and (r, i) == (cursor[0] + 1, 0)
            move = "" if wrap_lands else reach(cursor, (r, i), p, want, ok)
            colour, drawn = sgr(p, cell)
            if i < COLUMNS - 1:
                after = (r, i + 1, False)
            elif E.pending_wrap:
                after = (r, i, True)
            elif E.eager_wrap:
                after = (r + 1, 0, False)
            else:
                after = (r, i, False)
            offer(i + 1, after, drawn, text + move + colour + cell.glyph)
            # An erase of blanks from here: ech, or el to the end of the row.
            if erasable(cell) and not wrap_lands:
                erase_colour, erased = sgr(p, cell)
                for j in range(i + 1, COLUMNS + 1):
                    if not erasable(want[j - 1]) or want[j - 1].bg != cell.bg:
                        break
                    if j == COLUMNS and E.el:
                        # el, whether the last cell changed or not: it is blank already.
                        offer(j, (r, i, False), erased, text + move + erase_colour + E.el)
                    if not changed[j - 1] or not E.ech:
                        continue
                    offer(j, (r, i, False), erased, text + move + erase_colour + E.ech(j - i))
    choices = best[COLUMNS]
    (cursor, p), text = min(choices.items(), key=lambda kv: size(kv[1]))
    return text, cursor, p


def scrolled(before, after, pen):
    """Scrolls of a region that keep cells of after already shown in before:
    for each region tried, the text that sets it and scrolls it, and the rows
    as they are then. Searched apart from the renderer: for every shift, a
    row is carried where more of its cells are shown after the shift than
    before it (the rest is drawn after: a list row moved with its number
    changed), and every run of carried rows gives a region of just those
    rows and the rows they come from, however small; so do all the rows it
    carries together, and the rows from the first to the last that changed.
    The regions that keep the most cells are searched on. A scroll is ind or
    ri repeated, or indn or rin once, whichever is shorter. None where the
    terminal cannot scroll a region."""
    if not (E.csr and (E.ind or E.indn) and (E.ri or E.rin)):
        return []

    def equal(a, b):
        return sum(x.looks() == y.looks() for x, y in zip(a, b))

    differ = [r for r in range(ROWS) if equal(after.cells[r], before.cells[r]) < COLUMNS]
    if len(differ) < 2:
        return []
    first, last = differ[0], differ[-1]
    regions = {}  # (top, bottom, shift) -> the cells it keeps that were not shown
    for shift in range(first - last, last - first + 1):
        if shift == 0:
            continue
        gain = {r: equal(after.cells[r], before.cells[r + shift]) -
                equal(after.cells[r], before.cells[r])
                for r in range(max(first, first - shift), min(last, last - shift) + 1)}
        carried = [r for r in sorted(gain) if gain[r] > 0]
        if not carried:
            continue
        whole = sum(gain[r] for r in carried)
        regions[(first, last, shift)] = whole
        union = (min(carried[0], carried[0] + shift), max(carried[-1], carried[-1] + shift))
        regions[(*union, shift)] = whole
        run = [carried[0]]
        for r in carried[1:] + [None]:
            if r is not None and r == run[-1] + 1:
                run.append(r)
                continue
            region = (min(run[0], run[0] + shift), max(run[-1], run[-1] + shift), shift)
            regions[region] = max(regions.get(region, 0), sum(gain[k] for k in run))
            if r is not None:
                run = [r]
    # Rows a region scrolls in come blank in the pen's background (bce), or
    # the default one: where after wants them so, they are kept too.
    bg = pen[1] if E.bce else -1
    with_blanks = {}
    for top, bottom, shift in regions:
        steps = abs(shift)
        come = range(bottom - steps + 1, bottom + 1) if shift > 0 else range(top, top + steps)
        with_blanks[(top, bottom, shift)] = regions[(top, bottom, shift)] + sum(
            COLUMNS for r in come if r in differ and all(
                c.glyph == " " and not c.reverse and c.bg == bg for c in after.cells[r]))
    # The regions that keep the most, a few of each measure: each is a whole
    # search of the rows after it.
    def best_of(kept, count):
        return sorted(kept, key=lambda k: (-kept[k], k[1] - k[0]))[:count]
    chosen = list(dict.fromkeys(best_of(regions, (REGIONS + 1) // 2) +
                                best_of(with_blanks, REGIONS // 2)))
    ways = []
    for top, bottom, shift in chosen:
        if (top, bottom) == (0, ROWS - 1):
            continue  # that would scroll the whole screen
        blank = type(before.cells[0][0])(" ", -1, pen[1] if E.bce else -1)
        have = [list(row) for row in before.cells]
        for r in range(top, bottom + 1):
            source = r + shift
            have[r] = list(before.cells[source]) if top <= source <= bottom else [blank] * COLUMNS
        edge = bottom if shift > 0 else top
        steps = abs(shift)
        one, many = (E.ind, E.indn) if shift > 0 else (E.ri, E.rin)
        scroll = shortest([one * steps if one else None, many(steps) if many else None])
        text = E.csr(top, bottom) + E.cup(edge, 0) + scroll + E.csr(0, ROWS - 1)
        ways.append((text, have))
    return ways


def pen_of(cell):
    """The pen a cell is drawn in: a blank's foreground and bold are free."""
    if cell.glyph != " " or cell.reverse:
        return (cell.fg, cell.bg, cell.bold, cell.reverse)
    return (None, cell.bg, None, False)


def fits_pass(pass_pen, cell):
    ink = pen_of(cell)
    return ink == pass_pen or (ink[0] is None and pass_pen[1] == ink[1] and not pass_pen[3])


def pass_orders(after, have, pen):
    """Orders of pens to paint the changed cells in, one pass a pen over
    every row: as they first come, the pen drawn with first, and the
    commonest first; a blank goes in the first pass of its background."""
    first, counts = [], {}
    for r in range(ROWS):
        for c in range(COLUMNS):
            cell = after.cells[r][c]
            if cell.looks() == have[r][c].looks():
                continue
            key = pen_of(cell)
            if key[0] is None:
                continue
            counts[key] = counts.get(key, 0) + 1
            if key not in first:
                first.append(key)
    if len(first) < 2:
        return []
    orders = [first, sorted(first, key=lambda k: -counts[k])]
    if pen in first:
        orders.append([pen] + [k for k in first if k != pen])
    # The blanks no ink pen shares a background with: a pass of their own.
    return [order + [(None, bg, None, False) for bg in
                     sorted({cell.bg for r in range(ROWS) for cell in after.cells[r]})]
            for order in {tuple(o): o for o in orders}.values()]


def painted(after, have, cursor, pen, order):
    """The rows drawn pen by pen in order: (text, cursor, pen)."""
    text = ""
    done = [[after.cells[r][c].looks() == have[r][c].looks() for c in range(COLUMNS)]
            for r in range(ROWS)]
    for pass_pen in order:
        for r in range(ROWS):
            draw = [not done[r][c] and fits_pass(pass_pen, after.cells[r][c])
                    for c in range(COLUMNS)]
            if not any(draw):
                continue
            if cursor is None:
                cursor = (-1, -1, False)
            row_text, cursor, pen = row_floor(r, after.cells[r], have[r], cursor, pen,
                                              draw, list(done[r]))
            text += row_text
            done[r] = [d or w for d, w in zip(done[r], draw)]
    return text, cursor, pen


def row_major(after, have, cursor, pen):
    """The rows drawn one after another: (text, cursor, pen)."""
    text = ""
    for r in range(ROWS):
        if cursor is None:
            # Not known: the next row is reached by its address.
            cursor = (-1, -1, False)
        row_text, cursor, pen = row_floor(r, after.cells[r], have[r], cursor, pen)
        text += row_text
    return text, cursor, pen


def placed(before, after, cursor, pen):
    """The cursor put where after has it, and shown or hidden so."""
    text = ""
    if not after.hidden:
        target = after.cursor
        if cursor is None or (cursor[0], cursor[1]) != target or cursor[2]:
            text += reach(cursor or (-1, -1, False), target, pen,
                          after.cells[target[0]], [True] * COLUMNS)
    if after.hidden != before.hidden:
        text += E.civis if after.hidden else E.cnorm
    return text


def floor_bytes(before, after, by_colour=True):
    """The floor string from snapshot before to snapshot after, checked by
    replaying it; raises AssertionError when the replay differs. Rows are
    painted row by row, and with by_colour also pen by pen over them all,
    each pass in the order of the rows."""
    candidates = []
    starts = [("as it is", None), ("erased", None)]
    # A scroll region, as ncurses and the renderer use it.
    starts += [("scrolled", way) for way in scrolled(before, after, before.pen)]
    for start, scroll in starts:
        text = ""
        cursor = (*before.cursor, before.wrap)
        pen = before.pen
        have = before.cells
        if start == "scrolled":
            text, have = scroll
            cursor = (0, 0, False)
        if start == "erased":
            if not E.clear:
                continue
            common = -1
            if E.bce:
                backgrounds = [c.bg for row in after.cells for c in row]
                common = max(set(backgrounds), key=backgrounds.count)
            blank = type(after.cells[0][0])(" ", -1, common)
            colour, pen = sgr(pen, blank) if E.bce else ("", pen)
            text += colour + E.clear
            have = [[type(blank)(" ", -1, common) for _ in range(COLUMNS)] for _ in range(ROWS)]
            cursor = (0, 0, False)
        ways = [row_major(after, have, cursor, pen)]
        if by_colour:
            ways += [painted(after, have, cursor, pen, order)
                     for order in pass_orders(after, have, pen)]
        for rows_text, end, end_pen in ways:
            candidates.append(text + rows_text + placed(before, after, end, end_pen))
    best = min(candidates, key=size)
    replay = restored(before)
    replay.feed(best.encode())
    assert shows_the_same(replay, after, corner=E.eager_wrap and not (E.rmam and E.smam) and
                          not (E.ich1 or (E.smir and E.rmir))), \
        "the floor string does not give the screen"
    return best
