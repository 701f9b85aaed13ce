// SPDX-License-Identifier: MIT
#include "terminal/scroll_planner.hpp"

#include <algorithm>
#include <cstring>

#include "console/cp437.hpp"

namespace terminal {

using console::kColumns;
using console::kRows;

ScrollPlanner::ScrollPlanner(const Capabilities& capabilities, const PenRule& pens)
    : caps_(capabilities), pens_(pens), glyphs_(console::cp437::GlyphsOrStandIns(caps_.utf8)) {
    // A cursor address in the middle of each row: what a move there costs, about.
    for (int r = 0; r < kRows; ++r) {
        moveSize_[static_cast<std::size_t>(r)] =
            caps_.cursorAddress ? static_cast<int>(caps_.cursorAddress(r, 40).size()) : 8;
    }
}

void ScrollPlanner::Keep(const std::array<bool, kRows>& same) {
    for (std::size_t r = 0; r < same.size(); ++r) {
        if (same[r]) continue;
        shownQuarters_[r] = pageQuarters_[r];
        shownQuartersKnown_[r] = pageQuartersKnown_[r];
    }
    pageQuartersKnown_ = {};
}

bool ScrollPlanner::CanScroll() const {
    return caps_.scrollRegion && !caps_.scrollForward.empty() && !caps_.scrollReverse.empty();
}

ScrollPlanner::Cells ScrollPlanner::RowOf(const console::Page& page, int r) {
    return {page.data() + r * kColumns, page.RowText(static_cast<std::size_t>(r))};
}

// A row's cells as four words, one a quarter of the row, equal where the
// quarters' cells are (FNV over the cells' bytes, four cells a word, and
// their characters where the row has any: two quarters that differ and
// hash alike only mislead the choice of regions to weigh, which are judged
// by their cells).
ScrollPlanner::Quarters ScrollPlanner::QuartersOf(const Cells& row) {
    constexpr int kQuarter = kColumns / 4;
    constexpr int kWord = sizeof(std::uint64_t) / sizeof(console::Cell);
    static_assert(kQuarter % kWord == 0, "a quarter is whole words of cells");
    Quarters quarters{};
    for (int q = 0; q < 4; ++q) {
        std::uint64_t hash = 0x9E3779B97F4A7C15ULL;
        for (int c = q * kQuarter; c < (q + 1) * kQuarter; c += kWord) {
            std::uint64_t word = 0;
            std::memcpy(&word, row.cell + c, sizeof word);
            hash = (hash ^ word) * 0x100000001B3ULL;
        }
        // A character where there is one, with its column: a row with none
        // hashes as its cells alone, marked or not.
        for (int c = q * kQuarter; row.text != nullptr && c < (q + 1) * kQuarter; ++c) {
            if (row.text[c] != 0) {
                hash = (hash ^ (std::uint64_t{row.text[c]} << 8 | static_cast<std::uint64_t>(c))) *
                       0x100000001B3ULL;
            }
        }
        quarters[static_cast<std::size_t>(q)] = hash;
    }
    return quarters;
}

// The ink of a row of the page (now) that a row the terminal shows
// already has, a cell each.
int ScrollPlanner::KeptInk(const Cells& now, const Cells& shown) const {
    int count = 0;
    for (int c = 0; c < kColumns; ++c) {
        const bool ink = now.Text(c) != 0 || glyphs_[now.cell[c].byte] != U' ';
        count += ink && now.Same(c, shown) ? 1 : 0;
    }
    return count;
}

// About the bytes that drawing a row of the page (now) takes over what the
// terminal shows there (shown; a blank row in the pen's background where
// null): a move to each run of changed cells (cells between kept within
// a few are written again), a colour where the run's attribute changes,
// and a byte a glyph.
int ScrollPlanner::RowCost(int r, const Cells& now, const Cells* shown) const {
    const auto kept = [&](int c) {
        return shown != nullptr ? now.Same(c, *shown) : ScrolledInAs(now, c);
    };
    constexpr int kGap = 3;
    int bytes = 0;
    int attribute = -1;
    Look pen = pen_;
    bool known = penKnown_;
    for (int c = 0; c < kColumns;) {
        if (kept(c)) {
            ++c;
            continue;
        }
        bytes += moveSize_[static_cast<std::size_t>(r)];
        for (int gap = 0; c < kColumns && gap <= kGap; ++c) {
            if (kept(c)) {
                ++gap;
                continue;
            }
            bytes += gap;
            gap = 0;
            const console::Cell& cell = now.cell[c];
            if (cell.attribute != attribute) {
                bytes += static_cast<int>(
                    pens_.Change(pen, known, pens_.LookOf(cell.attribute), false, nullptr));
                attribute = cell.attribute;
            }
            bytes += static_cast<int>(console::cp437::Utf8Length(glyphs_[cell.byte]));
        }
    }
    return bytes;
}

// What scrolling region saves (its own bytes apart): over its rows, the bytes
// of drawing each row over what the terminal shows now, less over what it
// would show after the scroll (rows scrolled in come blank). cost keeps the
// cost of each row of the page over each row of the last frame (kRows: a
// blank row), worked out when first asked.
int ScrollPlanner::RegionWorth(const console::Page& page, const std::array<bool, kRows>& same,
                               const Shift& region, RowCosts& cost) const {
    const auto over = [&](int r, int from) {
        int& known = cost[static_cast<std::size_t>(r)][static_cast<std::size_t>(from)];
        if (known < 0) {
            const Cells shown = from < kRows ? RowOf(*before_, from) : Cells{};
            known = RowCost(r, RowOf(page, r), from < kRows ? &shown : nullptr);
        }
        return known;
    };
    int worth = 0;
    for (int r = region.top; r <= region.bottom; ++r) {
        const int from = r + region.shift;
        const bool comes = from >= region.top && from <= region.bottom;
        worth +=
            (same[static_cast<std::size_t>(r)] ? 0 : over(r, r)) - over(r, comes ? from : kRows);
    }
    return worth;
}

// The bytes of scrolling region: setting it and the whole screen's again,
// reaching its edge, the scroll.
int ScrollPlanner::ScrollBytes(const Shift& region) const {
    const int edge = region.shift > 0 ? region.bottom : region.top;
    return static_cast<int>(caps_.scrollRegion(region.top, region.bottom).size() +
                            caps_.scrollRegion(0, rows_ - 1).size() +
                            caps_.cursorAddress(edge, 0).size() + ScrollSteps(region.shift).size());
}

// Where the page shows rows the terminal has, shifted up or down (the next
// page of an overlapping list, Home from a page that starts at 5, the last
// page with blank rows below): the region and the shift worth the most.
// For each shift, a row is carried where more of its ink is shown after the
// shift than before it (the rest is drawn after); each run of carried rows,
// all of them together, and all the rows that changed are regions of those
// rows and the rows they come from. Ink is a byte a cell, and more where a
// colour or a move comes with it (RegionWorth); the regions worth the most
// are kept, best first.
// The terminal shows the last frame's cells, so rows are compared as cells.
// A region of the whole screen would scroll it: terminals keep what leaves
// the top in their history.
ScrollPlanner::Shifts ScrollPlanner::Best(const console::Page& page, const console::Page& before,
                                          const std::array<bool, kRows>& same, int screenRows,
                                          Look pen, bool penKnown) {
    before_ = &before;
    rows_ = screenRows;
    pen_ = pen;
    penKnown_ = penKnown;
    Shifts best{};
    int first = -1, last = -1;
    for (int r = 0; r < kRows; ++r) {
        if (same[static_cast<std::size_t>(r)]) continue;
        if (first < 0) first = r;
        last = r;
    }
    if (first < 0 || first == last) return best;
    RowSignatures rows = Signatures(page, first, last);
    // Where no row is likelier shifted than in place and none comes blank,
    // no shift carries anything (a page of other entries).
    const bool none = std::all_of(rows.likelier.begin(), rows.likelier.end(),
                                  [](std::uint32_t from) { return from == 0; }) &&
                      std::none_of(rows.comesBlank.begin(), rows.comesBlank.end(),
                                   [](bool blank) { return blank; });
    if (none) return best;
    return Weigh(page, same, rows, first, last);
}

// Every region of every shift of the rows from first to last weighed, and
// the best kept, best first. Apart from Best, so that a frame no shift can
// help does not make room for the table of row costs.
ScrollPlanner::Shifts ScrollPlanner::Weigh(const console::Page& page,
                                           const std::array<bool, kRows>& same, RowSignatures& rows,
                                           int first, int last) {
    Shifts best{};
    const auto least = [&] { return best.back() ? best.back()->worth : -kUnsure; };
    RowCosts cost;
    for (auto& row : cost) row.fill(-1);
    std::vector<Shift> regions;
    regions.reserve(kRows + 2);
    for (int shift = first - last; shift <= last - first; ++shift) {
        if (shift == 0) continue;
        RegionsFor(page, same, rows, first, last, shift, regions);
        for (Shift region : regions) {
            if (region.top == 0 && region.bottom == rows_ - 1) continue;
            // Its own bytes are a few strings to make: only where it may win.
            const int saved = RegionWorth(page, same, region, cost);
            if (saved <= least()) continue;
            region.worth = saved - ScrollBytes(region);
            if (region.worth <= least()) continue;
            // In its place among the kept, best first.
            std::optional<Shift> carry = region;
            for (std::optional<Shift>& kept : best) {
                if (!kept || carry->worth > kept->worth) std::swap(kept, carry);
                if (!carry) break;
            }
        }
    }
    return best;
}

// A row of the page is blank as a row scrolled in comes: each cell a blank
// in the background the scroll brings in.
bool ScrollPlanner::ComesBlank(const Cells& now) const {
    for (int c = 0; c < kColumns; ++c) {
        if (!ScrolledInAs(now, c)) return false;
    }
    return true;
}

// A cell is as a row scrolled in shows it: a blank in the background the
// scroll brings in (the pen's, where erasing takes it).
bool ScrollPlanner::ScrolledInAs(const Cells& row, int c) const {
    const console::Cell& cell = row.cell[c];
    const Look& look = pens_.LookOf(cell.attribute);
    return caps_.backgroundErase && penKnown_ && row.Text(c) == 0 && glyphs_[cell.byte] == U' ' &&
           !look.reverse && look.background == pen_.background;
}

// Each row of the page and of the last frame from first to last as four
// quarters, a word each, so that rows are compared a quarter at a time
// first (the last frame's kept from frame to frame); and which of them are
// blank as a row scrolled in comes.
ScrollPlanner::RowSignatures ScrollPlanner::Signatures(const console::Page& page, int first,
                                                       int last) {
    RowSignatures rows{};
    for (int r = 0; r < kRows; ++r) {
        const auto i = static_cast<std::size_t>(r);
        if (r < first || r > last) continue;
        rows.now[i] = QuartersOf(RowOf(page, r));
        pageQuarters_[i] = rows.now[i];
        pageQuartersKnown_[i] = true;
        if (!shownQuartersKnown_[i]) {
            shownQuarters_[i] = QuartersOf(RowOf(*before_, r));
            shownQuartersKnown_[i] = true;
        }
        rows.before[i] = shownQuarters_[i];
        rows.comesBlank[i] = ComesBlank(RowOf(page, r));
        rows.keptInPlace[i] = -1;
    }
    for (int r = first; r <= last; ++r) {
        const Quarters& now = rows.now[static_cast<std::size_t>(r)];
        const auto alike = [&](const Quarters& before) {
            return (now[0] == before[0]) + (now[1] == before[1]) + (now[2] == before[2]) +
                   (now[3] == before[3]);
        };
        const int inPlace = alike(rows.before[static_cast<std::size_t>(r)]);
        std::uint32_t likelier = 0;
        for (int from = first; from <= last; ++from) {
            likelier |= std::uint32_t{alike(rows.before[static_cast<std::size_t>(from)]) > inPlace}
                        << from;
        }
        rows.likelier[static_cast<std::size_t>(r)] = likelier;
    }
    return rows;
}

// The regions worth weighing for a shift: each run of the rows it carries
// (more of their quarters, then of their ink, as they were shifted than in
// place) and all of them together, each with the rows they come from; and
// the rows from the first to the last that changed, where it carries any or
// brings in only rows the page wants blank (the last page).
void ScrollPlanner::RegionsFor(const console::Page& page, const std::array<bool, kRows>& same,
                               RowSignatures& rows, int first, int last, int shift,
                               std::vector<Shift>& regions) const {
    std::array<int, kRows> carried{};
    std::size_t count = 0;
    for (int r = std::max(first, first - shift); r <= std::min(last, last - shift); ++r) {
        const auto i = static_cast<std::size_t>(r);
        if (same[i] || (rows.likelier[i] >> (r + shift) & 1) == 0) continue;
        if (rows.keptInPlace[i] < 0)
            rows.keptInPlace[i] = KeptInk(RowOf(page, r), RowOf(*before_, r));
        if (KeptInk(RowOf(page, r), RowOf(*before_, r + shift)) > rows.keptInPlace[i]) {
            carried[count++] = r;
        }
    }
    regions.clear();
    if (count == 0) {
        const int steps = shift > 0 ? shift : -shift;
        const int in = shift > 0 ? last - steps + 1 : first;
        bool blanksIn = true;
        for (int r = in; r < in + steps; ++r) {
            blanksIn = blanksIn && rows.comesBlank[static_cast<std::size_t>(r)];
        }
        if (blanksIn) regions.push_back({first, last, shift});
        return;
    }
    const auto span = [&](std::size_t from, std::size_t to) {
        regions.push_back({std::min(carried[from], carried[from] + shift),
                           std::max(carried[to], carried[to] + shift), shift});
    };
    for (std::size_t start = 0, k = 0; k < count; ++k) {
        if (k + 1 == count || carried[k + 1] != carried[k] + 1) {
            span(start, k);
            start = k + 1;
        }
    }
    span(0, count - 1);
    regions.push_back({first, last, shift});
}

// A scroll of the region by shift rows (up where it is positive): one step
// repeated, or the step that many times over where that is shorter.
std::string ScrollPlanner::ScrollSteps(int shift) const {
    const int steps = shift > 0 ? shift : -shift;
    const std::string& one = shift > 0 ? caps_.scrollForward : caps_.scrollReverse;
    const auto& many = shift > 0 ? caps_.scrollForwardBy : caps_.scrollReverseBy;
    std::string repeated;
    for (int i = 0; i < steps; ++i) repeated += one;
    if (steps > 1 && many) {
        std::string once = many(steps);
        if (!once.empty() && once.size() < repeated.size()) return once;
    }
    return repeated;
}

}  // namespace terminal
