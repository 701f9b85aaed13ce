// SPDX-License-Identifier: MIT
#include "terminal/renderer.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>

#include "console/cp437.hpp"

namespace terminal {
namespace {

using console::kColumns;
using console::kRows;

// A run of blanks with at least this many of them changed is erased rather
// than written.
constexpr int kShortestErase = 6;
// Cursor moves made of repeated one-step strings are tried up to this far.
constexpr int kRepeatedSteps = 4;

std::vector<std::string> Table(const std::function<std::string(int)>& make, int count) {
    std::vector<std::string> table(static_cast<std::size_t>(count));
    if (make) {
        for (int i = 0; i < count; ++i) table[static_cast<std::size_t>(i)] = make(i);
    }
    return table;
}

}  // namespace

Renderer::Renderer(const Capabilities& capabilities)
    : glyphs_(console::cp437::GlyphsOrStandIns(capabilities.utf8)),
      caps_(capabilities),
      pens_(capabilities),
      planner_(caps_, pens_) {
    out_.reserve(1 << 14);
    hpa_ = Table(caps_.columnAddress, kColumns);
    vpa_ = Table(caps_.rowAddress, kRows);
    cuf_ = Table(caps_.forward, kColumns + 1);
    cub_ = Table(caps_.backward, kColumns + 1);
    cud_ = Table(caps_.down, kRows + 1);
    cuu_ = Table(caps_.up, kRows + 1);
    ech_ = Table(caps_.eraseCharacters, kColumns + 1);
    const auto size = [](const std::string& text) {
        return static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), UINT16_MAX));
    };
    for (std::size_t i = 0; i <= kColumns; ++i) {
        alongSizes_.forward[i] = size(cuf_[i]);
        alongSizes_.backward[i] = size(cub_[i]);
        if (i < kColumns) alongSizes_.column[i] = size(hpa_[i]);
    }
    alongSizes_.forward1 = caps_.forward1.size();
    alongSizes_.backward1 = caps_.backward1.size();
    alongSizes_.carriageReturn = caps_.carriageReturn.size();
    for (int i = 0; i < 256; ++i) {
        const auto attribute = static_cast<std::uint8_t>(i);
        lookBits_[attribute] = Drawn::LookBits(pens_.LookOf(attribute));
    }
}

// Made when first needed, one after another in one string: most of the
// 2000 are never used, and making them all would slow the start.
std::string_view Renderer::CursorAddress(int row, int column) {
    const auto i = static_cast<std::size_t>(row * kColumns + column);
    if (cupSize_[i] == 0) {
        const std::string cup = caps_.cursorAddress(row, column);
        cupAt_[i] = static_cast<std::uint32_t>(cupText_.size());
        cupSize_[i] = static_cast<std::uint16_t>(std::min<std::size_t>(cup.size(), UINT16_MAX));
        cupText_.append(cup, 0, cupSize_[i]);
    }
    return std::string_view(cupText_).substr(cupAt_[i], cupSize_[i]);
}

// The length alone, from a table small enough to stay in the cache between
// keys: most moves are shorter ways, and the address is then never read.
inline std::size_t Renderer::CursorAddressSize(int row, int column) {
    const std::uint16_t size = cupSize_[static_cast<std::size_t>(row * kColumns + column)];
    return size != 0 ? size : CursorAddress(row, column).size();
}

void Renderer::SetSize(int rows, int columns) {
    if (rows != rows_ || columns != columns_) Invalidate();
    rows_ = rows;
    columns_ = columns;
}

void Renderer::Invalidate() {
    valid_ = false;
    penKnown_ = false;
    wrapPending_ = false;
    cursorRow_ = cursorColumn_ = -1;
    cursorShown_ = -1;
}

// The pen's numbers are below 16 (foreground) and 8 (background): each
// fits its field with room for the default.
std::uint32_t Renderer::Drawn::LookBits(const Look& look) {
    return (static_cast<std::uint32_t>(look.foreground + 1) & 0x1FU) << 21 |
           (static_cast<std::uint32_t>(look.background + 1) & 0xFU) << 26 |
           std::uint32_t{look.bold} << 30 | std::uint32_t{look.reverse} << 31;
}

Look Renderer::Drawn::look() const {
    Look look;
    look.foreground = static_cast<std::int8_t>(static_cast<int>(bits_ >> 21 & 0x1FU) - 1);
    look.background = static_cast<std::int8_t>(background());
    look.bold = (bits_ >> 30 & 1U) != 0;
    look.reverse = reversed();
    return look;
}

// As WantedRow makes a cell without characters of its own.
Renderer::Drawn Renderer::Wanted(const console::Cell& cell) const {
    return Drawn::OfBits(glyphs_[cell.byte] | lookBits_[cell.attribute]);
}

// A blank shows no ink, so its foreground and bold are free: except in
// reverse video, where bold may brighten the cell itself.
inline bool Renderer::InkMatters(const Drawn& cell) const {
    return !cell.blank() || cell.reversed();
}

inline bool Renderer::Differs(const Drawn& wanted, const Drawn& shown) const {
    const std::uint32_t differ = wanted.bits() ^ shown.bits();
    return (differ & (InkMatters(wanted) ? ~std::uint32_t{0} : ~Drawn::kInk)) != 0;
}

// The cell can be drawn with the pen as it is.
inline bool Renderer::FitsPen(const Drawn& cell) const {
    const std::uint32_t differ = (cell.bits() ^ penBits_) & ~Drawn::kGlyph;
    return penKnown_ && (differ & (InkMatters(cell) ? ~std::uint32_t{0} : ~Drawn::kInk)) == 0;
}

void Renderer::SetPen(const Drawn& cell) {
    if (FitsPen(cell)) return;
    pens_.Change(pen_, penKnown_, cell.look(), !InkMatters(cell), &out_);
    penBits_ = Drawn::LookBits(pen_);
}

// The shortest way along a row from column from to column to: steps, one
// jump, the column's address, or back to the row's start and forward from
// there; the first of those that are as short; kStay where they are the
// same.
Renderer::Along Renderer::WayAlong(int from, int to) const {
    if (from == to) return {Along::kStay, 0};
    const AlongSizes& sizes = alongSizes_;
    const int distance = to > from ? to - from : from - to;
    const std::size_t step = to > from ? sizes.forward1 : sizes.backward1;
    const std::size_t jump = to > from ? sizes.forward[static_cast<std::size_t>(distance)]
                                       : sizes.backward[static_cast<std::size_t>(distance)];
    Along best;
    const auto offer = [&](Along::How how, std::size_t size) {
        if (best.how != Along::kNone && size >= best.size) return;
        best = {how, static_cast<std::uint16_t>(std::min<std::size_t>(size, UINT16_MAX))};
    };
    if (step != 0 && distance <= kRepeatedSteps)
        offer(Along::kSteps, step * static_cast<std::size_t>(distance));
    if (jump != 0) offer(Along::kJump, jump);
    const std::size_t column = sizes.column[static_cast<std::size_t>(to)];
    if (column != 0) offer(Along::kAddress, column);
    if (sizes.carriageReturn != 0) {
        const std::size_t forward = sizes.forward[static_cast<std::size_t>(to)];
        if (to == 0) {
            offer(Along::kReturn, sizes.carriageReturn);
        } else if (forward != 0) {
            offer(Along::kReturnForward, sizes.carriageReturn + forward);
        }
    }
    return best;
}

// The way along a row from column from to column to, written.
void Renderer::EmitAlong(const Along& way, int from, int to) {
    const auto distance = static_cast<std::size_t>(to > from ? to - from : from - to);
    switch (way.how) {
        case Along::kNone:
        case Along::kStay:
            break;
        case Along::kSteps:
            EmitStep({to > from ? &caps_.forward1 : &caps_.backward1, static_cast<int>(distance)});
            break;
        case Along::kJump:
            out_ += to > from ? cuf_[distance] : cub_[distance];
            break;
        case Along::kAddress:
            out_ += hpa_[static_cast<std::size_t>(to)];
            break;
        case Along::kReturn:
            out_ += caps_.carriageReturn;
            break;
        case Along::kReturnForward:
            out_ += caps_.carriageReturn;
            out_ += cuf_[static_cast<std::size_t>(to)];
            break;
    }
}

inline std::optional<std::size_t> Renderer::AgainSize(int row, int from, int column,
                                                      const Row& wanted, std::size_t limit) const {
    // Every cell costs a byte at least.
    if (static_cast<std::size_t>(column - from) >= limit) return std::nullopt;
    std::size_t size = 0;
    for (int c = from; c < column; ++c) {
        const Drawn& cell = wanted[static_cast<std::size_t>(c)];
        if (size >= limit || Differs(cell, shown_[static_cast<std::size_t>(row)][c]) ||
            !FitsPen(cell)) {
            return std::nullopt;
        }
        size += console::cp437::Utf8Length(cell.glyph());
    }
    return size;
}

// A wrap the cursor waits for: free where the next glyph goes to the next
// row's start, and taken there (true); anything else moves from a place
// terminals differ on.
inline bool Renderer::TakeWrap(int row, int column, bool glyphNext) {
    if (!wrapPending_) return false;
    if (glyphNext && row == cursorRow_ + 1 && column == 0) {
        cursorRow_ = row;
        cursorColumn_ = 0;
        return true;
    }
    wrapPending_ = false;
    cursorRow_ = cursorColumn_ = -1;
    return false;
}

// The step from the cursor's row rows down (up where negative) to row: a
// single step repeated, one move of that many, or the row's address,
// whichever is shortest; none where the terminal has none of them.
Renderer::Step Renderer::VerticalStep(int rows, int row) const {
    Step step;
    if (rows > 0 && rows <= kRepeatedSteps && !caps_.down1.empty()) step = {&caps_.down1, rows};
    if (rows < 0 && -rows <= kRepeatedSteps && !caps_.up1.empty()) step = {&caps_.up1, -rows};
    const auto shorter = [&](const std::string& text) {
        const std::size_t stepSize =
            step.text ? step.text->size() * static_cast<std::size_t>(step.times) : 0;
        if (!text.empty() && (step.text == nullptr || text.size() < stepSize)) step = {&text, 1};
    };
    shorter(rows > 0 ? cud_[static_cast<std::size_t>(rows)]
                     : cuu_[static_cast<std::size_t>(-rows)]);
    shorter(vpa_[static_cast<std::size_t>(row)]);
    return step;
}

// The shortest way from the cursor to row, column: its address, or steps
// and moves from where it is, or writing the row's cells again over the
// way (wanted; not where it is null).
Renderer::Move Renderer::ChooseMove(int row, int column, const Row* wanted) {
    Move best;
    if (cursorRow_ < 0) return best;
    std::size_t size = CursorAddressSize(row, column);
    // To the row first, where it is another; then along it. The ways
    // along the row; forward over the cells on the way, written again as
    // they are with the pen as it is (most gaps between a pen's cells are
    // a few cells of that pen); to the row's start and over what is there
    // ("\n\r" and a blank where "\n" and a column address cost more).
    const int rows = row - cursorRow_;
    std::size_t downSize = 0;
    if (rows != 0) {
        best.down = VerticalStep(rows, row);
        if (best.down.text == nullptr) return Move{};
        downSize = best.down.text->size() * static_cast<std::size_t>(best.down.times);
    }
    const Along along = WayAlong(cursorColumn_, column);
    if (along.how != Along::kNone && downSize + along.size < size) {
        best.way = Move::Way::kAlong;
        best.along = along;
        size = downSize + along.size;
    }
    if (wanted != nullptr && rows == 0 && column > cursorColumn_) {
        if (const auto cells = AgainSize(row, cursorColumn_, column, *wanted, size);
            cells && *cells < size) {
            best.way = Move::Way::kForwardAgain;
            size = *cells;
        }
    }
    const std::string& back = caps_.carriageReturn;
    if (wanted != nullptr && (rows != 0 || column < cursorColumn_) && !back.empty()) {
        if (const auto cells = AgainSize(row, 0, column, *wanted, size);
            cells && downSize + back.size() + *cells < size) {
            best.way = Move::Way::kBackAgain;
        }
    }
    return best;
}

// The glyphs of a row's cells from from up to column, as they are.
void Renderer::WriteCells(const Row& wanted, int from, int column) {
    for (int c = from; c < column; ++c) {
        console::cp437::AppendUtf8(out_, wanted[static_cast<std::size_t>(c)].glyph());
    }
}

void Renderer::EmitStep(const Step& step) {
    for (int i = 0; i < step.times; ++i) out_ += *step.text;
}

void Renderer::EmitMove(const Move& move, int row, int column, const Row* wanted) {
    switch (move.way) {
        case Move::Way::kAddress:
            out_ += CursorAddress(row, column);
            break;
        case Move::Way::kAlong:
            EmitStep(move.down);
            EmitAlong(move.along, cursorColumn_, column);
            break;
        case Move::Way::kForwardAgain:
            WriteCells(*wanted, cursorColumn_, column);
            break;
        case Move::Way::kBackAgain:
            EmitStep(move.down);
            out_ += caps_.carriageReturn;
            WriteCells(*wanted, 0, column);
            break;
    }
    cursorRow_ = row;
    cursorColumn_ = column;
}

void Renderer::MoveTo(int row, int column, const Row* wanted, bool glyphNext) {
    if (TakeWrap(row, column, glyphNext)) return;
    if (row == cursorRow_ && column == cursorColumn_) return;
    EmitMove(ChooseMove(row, column, wanted), row, column, wanted);
}

inline void Renderer::Put(const Drawn& cell) {
    SetPen(cell);
    console::cp437::AppendUtf8(out_, cell.glyph());
    wrapPending_ = false;
    ++cursorColumn_;
    if (cursorColumn_ >= columns_) {
        // At the right margin the cursor waits to wrap (xenl), or has
        // wrapped already (am alone; or so the entry claims). Either way the
        // next glyph goes to the next row's start, and only that is taken
        // as known; not on the last row, where it would scroll.
        if ((caps_.pendingWrap || caps_.eagerWrap) && cursorRow_ >= 0 && cursorRow_ + 1 < rows_) {
            wrapPending_ = true;
        } else {
            cursorRow_ = cursorColumn_ = -1;
        }
    }
}

// What the terminal shows once cell was drawn with the pen as it is.
inline void Renderer::Record(Drawn& shown, const Drawn& cell) const {
    shown = Drawn::OfBits((cell.bits() & ~Drawn::kInk) | (penBits_ & Drawn::kInk));
}

// The bottom-right cell of a terminal that wraps as soon as its last column
// is written, without letting it scroll: written with the margins off, or
// written one cell to the left and pushed into place by inserting the cell
// that belongs there; left as it is where the terminal can do neither.
void Renderer::PutLastCell(int row, const Row& wanted, Row& shown) {
    const int last = columns_ - 1;
    const Drawn& cell = wanted[static_cast<std::size_t>(last)];
    const bool inserts =
        !caps_.insertOne.empty() || (!caps_.enterInsert.empty() && !caps_.exitInsert.empty());
    if (!caps_.marginsOff.empty() && !caps_.marginsOn.empty()) {
        MoveTo(row, last, nullptr);
        out_ += caps_.marginsOff;
        Put(cell);
        out_ += caps_.marginsOn;
    } else if (inserts && last > 0) {
        const Drawn& before = wanted[static_cast<std::size_t>(last - 1)];
        MoveTo(row, last - 1, nullptr);
        Put(cell);
        MoveTo(row, last - 1, nullptr);
        SetPen(before);
        out_ += caps_.insertOne.empty() ? caps_.enterInsert : caps_.insertOne;
        console::cp437::AppendUtf8(out_, before.glyph());
        if (caps_.insertOne.empty()) out_ += caps_.exitInsert;
        Record(shown[static_cast<std::size_t>(last - 1)], before);
        cursorRow_ = cursorColumn_ = -1;
    } else {
        // Left alone: what the terminal shows there stays what the
        // renderer takes it to show.
        return;
    }
    shown[static_cast<std::size_t>(last)] = cell;
}

// Blanks the terminal. Where the screen is the whole terminal and erasing
// fills with the current background, it is blanked in the page's commonest
// background, so that those cells need not be drawn.
void Renderer::Clear(const console::Page& page) {
    out_ += caps_.reset;
    pen_ = Look{};
    penBits_ = Drawn::LookBits(pen_);
    penKnown_ = true;
    Drawn blank;
    if (caps_.backgroundErase && caps_.colours != ColourClass::kMono && rows_ == kRows &&
        columns_ == kColumns) {
        int counts[8] = {};
        for (const console::Cell& cell : page) ++counts[(cell.attribute >> 4) & 0x07];
        const int commonest = static_cast<int>(std::max_element(counts, counts + 8) - counts);
        Drawn sample = Wanted(console::Cell{0x20, static_cast<std::uint8_t>(commonest << 4)});
        SetPen(sample);
        blank = blank.With(pen_);
    }
    out_ += caps_.clear;
    for (Row& row : shown_) row.fill(blank);
    wrapPending_ = false;
    cursorRow_ = cursorColumn_ = 0;
    valid_ = true;
}

// How many cells from column c one erase should blank: blanks of one
// background from there up to the last that changed (those between that did
// not change are that blank already, so erasing them again is harmless);
// 0 where writing them is shorter or the terminal cannot erase so. Where
// they are too few, so are those of every later start in the same blanks,
// up to tooFew.
int Renderer::EraseRun(const Row& wanted, const Row& shown, int c, int& tooFew) const {
    const Drawn& cell = wanted[static_cast<std::size_t>(c)];
    if (!cell.blank() || !caps_.backgroundErase || caps_.colours == ColourClass::kMono) return 0;
    int run = 0;
    int changed = 0;
    int length = 0;
    for (; c + length < kColumns; ++length) {
        const Drawn& next = wanted[static_cast<std::size_t>(c + length)];
        if (!next.blank() || next.background() != cell.background()) break;
        if (Differs(next, shown[static_cast<std::size_t>(c + length)])) {
            run = length + 1;
            ++changed;
        }
    }
    if (changed < kShortestErase) {
        tooFew = c + length;
        return 0;
    }
    if (ech_[static_cast<std::size_t>(run)].empty()) return 0;
    return run;
}

// What a cell with text of its own shows. The right half of a character two
// cells wide goes out with its left; one with no such character to its left
// (a code page glyph, another right half, the row's start) is a blank. In
// ASCII a wide character is two stand-ins, its right half the second.
char32_t Renderer::TextGlyph(const char32_t* text, std::size_t c, bool utf8) {
    if (!utf8) return U'?';
    if (text[c] == console::kCovered &&
        (c == 0 || text[c - 1] == 0 || text[c - 1] == console::kCovered)) {
        return U' ';
    }
    return text[c];
}

// Row r of the page as it is drawn, and which of its cells differ from
// those shown, in one pass: the cell's bits made from two tables and
// compared as they are made. Where last is given (the last frame's page,
// which the row shows as wanted holds it: not scrolled since, no characters
// of its own), only the cells that differ from last's are made and
// compared, four at a time.
Renderer::CellBits Renderer::WantedRow(const console::Page& page, int r, Row& wanted,
                                       const Row& shown, const console::Page* last) const {
    const console::Cell* cells = page.data() + r * kColumns;
    const console::Cell* before = last != nullptr ? last->data() + r * kColumns : nullptr;
    const char32_t* text = page.RowText(static_cast<std::size_t>(r));
    const bool utf8 = caps_.utf8;
    const console::cp437::GlyphTable& glyphs = glyphs_;  // loaded once, not a cell at a time
    constexpr std::size_t kGroup = 8 / sizeof(console::Cell);
    static_assert(kColumns % kGroup == 0 && 64 % kGroup == 0);
    CellBits changed;
    for (std::size_t w = 0; w < changed.words.size(); ++w) {
        std::uint64_t word = 0;
        const std::size_t end = std::min<std::size_t>(kColumns, 64 * (w + 1));
        for (std::size_t g = 64 * w; g < end; g += kGroup) {
            if (before != nullptr && std::memcmp(cells + g, before + g, 8) == 0) continue;
            for (std::size_t c = g; c < g + kGroup; ++c) {
                const console::Cell& cell = cells[c];
                char32_t glyph = glyphs[cell.byte];
                if (text != nullptr && text[c] != 0) glyph = TextGlyph(text, c, utf8);
                wanted[c] = Drawn::OfBits(glyph | lookBits_[cell.attribute]);
                word |= std::uint64_t{Differs(wanted[c], shown[c])} << (c - 64 * w);
            }
        }
        changed.words[w] = word;
    }
    return changed;
}

// Scrolls the region by the shift: the rows up where it is positive.
void Renderer::EmitScroll(const Shift& region) {
    // A region spans the whole width: on a terminal wider than the screen
    // the rows scrolled in would be erased in the pen's colour right of the
    // screen too (bce). There they are scrolled in with the default colours.
    if (caps_.backgroundErase && columns_ > kColumns && (!penKnown_ || pen_ != Look{})) {
        out_ += caps_.reset;
        pen_ = Look{};
        penBits_ = Drawn::LookBits(pen_);
        penKnown_ = true;
    }
    out_ += caps_.scrollRegion(region.top, region.bottom);
    out_ += CursorAddress(region.shift > 0 ? region.bottom : region.top, 0);
    out_ += planner_.ScrollSteps(region.shift);
    out_ += caps_.scrollRegion(0, rows_ - 1);
    // Setting the region moves the cursor, to where terminals differ on.
    wrapPending_ = false;
    cursorRow_ = cursorColumn_ = -1;
}

// What the terminal shows once the region was scrolled: the rows moved
// with their content; those scrolled in are blank, in the pen's background
// where the terminal erases so (bce), in its default colours otherwise; not
// known where the pen is not, or is reversed, which terminals erase in
// differently.
void Renderer::ShiftShown(const Shift& region) {
    Drawn blank;
    if (penKnown_ && !pen_.reverse) {
        Look erased;
        if (caps_.backgroundErase) erased.background = pen_.background;
        blank = blank.With(erased);
    } else {
        blank = Drawn(U'\uFFFF', Look{});
    }
    Row cleared;
    cleared.fill(blank);
    std::array<Row, kRows> moved = shown_;
    for (int r = region.top; r <= region.bottom; ++r) {
        const int from = r + region.shift;
        moved[static_cast<std::size_t>(r)] = from >= region.top && from <= region.bottom
                                                 ? shown_[static_cast<std::size_t>(from)]
                                                 : cleared;
    }
    shown_ = moved;
}

bool Renderer::CellBits::At(int c) const {
    return ((words[static_cast<std::size_t>(c / 64)] >> (c % 64)) & 1) != 0;
}

bool Renderer::CellBits::None() const {
    return std::all_of(words.begin(), words.end(), [](std::uint64_t word) { return word == 0; });
}

int Renderer::CellBits::Next(int from) const {
    for (auto word = static_cast<std::size_t>(from / 64); word < words.size(); ++word) {
        std::uint64_t bits = words[word];
        if (word == static_cast<std::size_t>(from / 64)) bits &= ~std::uint64_t{0} << (from % 64);
        if (bits != 0) return static_cast<int>(word * 64) + std::countr_zero(bits);
    }
    return kColumns;
}

// Only a row with characters of its own can hold one.
inline bool Renderer::Wide(const Row& wanted, int r, int c) const {
    return (textRows_ >> r & 1U) != 0 && c + 1 < kColumns &&
           wanted[static_cast<std::size_t>(c + 1)].glyph() == console::kCovered;
}

// A character two cells wide, with its right half; the column after it.
int Renderer::PutWide(const Row& wanted, Row& shown, int r, int c) {
    const Drawn& cell = wanted[static_cast<std::size_t>(c)];
    MoveTo(r, c, &wanted, true);
    Put(cell);
    Record(shown[static_cast<std::size_t>(c)], cell);
    // The terminal moved on two cells: the second shows the first's right half.
    Record(shown[static_cast<std::size_t>(c + 1)], wanted[static_cast<std::size_t>(c + 1)]);
    if (cursorColumn_ >= 0) ++cursorColumn_;
    if (cursorColumn_ >= columns_) cursorRow_ = cursorColumn_ = -1;
    return c + 2;
}

// The changed cells of a run from c, or the one at c; the column after
// them. The commonest case in a few instructions: from where the cursor
// already is, in the pen as it is, ASCII, copied in one go; a blank that
// might begin an erase (from noErase on) ends it.
int Renderer::PutRun(const Row& wanted, Row& shown, int r, int c, const CellBits& changed,
                     int noErase) {
    const auto plain = [&](int at) {
        const Drawn& next = wanted[static_cast<std::size_t>(at)];
        return at + 1 < columns_ && next.glyph() < 0x80 && !Wide(wanted, r, at) && FitsPen(next);
    };
    // The next cell goes on the run: changed, and no blank that might begin
    // an erase.
    const auto goesOn = [&](int at) {
        return at < kColumns && changed.At(at) &&
               !(wanted[static_cast<std::size_t>(at)].blank() && at >= noErase) && plain(at);
    };
    const auto cursorThere = [&](int at) {
        return cursorRow_ == r && cursorColumn_ == at && !wrapPending_;
    };
    if (!cursorThere(c) || !plain(c)) {
        const Drawn& cell = wanted[static_cast<std::size_t>(c)];
        MoveTo(r, c, &wanted, true);
        Put(cell);
        Record(shown[static_cast<std::size_t>(c)], cell);
        if (!cursorThere(++c) || !goesOn(c)) return c;
    }
    std::array<char, kColumns> glyphs;
    std::size_t count = 0;
    do {
        const Drawn& next = wanted[static_cast<std::size_t>(c)];
        glyphs[count++] = static_cast<char>(next.glyph());
        Record(shown[static_cast<std::size_t>(c)], next);
        ++c;
    } while (goesOn(c));
    out_.append(glyphs.data(), count);
    cursorColumn_ = c;
    return c;
}

// Blanks run cells from c in one erase; the column after them. Blanks to
// the end of the row are EL where that is shorter than ECH and the row ends
// where the terminal's does (EL would colour past it).
int Renderer::PutErase(const Row& wanted, Row& shown, int r, int c, int run) {
    const Drawn& cell = wanted[static_cast<std::size_t>(c)];
    MoveTo(r, c, &wanted, false);
    SetPen(cell);
    const bool toEnd = std::all_of(wanted.begin() + c, wanted.end(), [&](const Drawn& after) {
        return after.blank() && after.background() == cell.background();
    });
    if (toEnd && columns_ == kColumns && !caps_.eraseLine.empty() &&
        caps_.eraseLine.size() < ech_[static_cast<std::size_t>(run)].size()) {
        out_ += caps_.eraseLine;
        run = kColumns - c;
    } else {
        out_ += ech_[static_cast<std::size_t>(run)];
    }
    for (int i = 0; i < run; ++i) {
        shown[static_cast<std::size_t>(c + i)] = wanted[static_cast<std::size_t>(c + i)].With(pen_);
    }
    return c + run;
}

// Brings the cells changed of row r of the terminal to the page's row, run
// by run.
void Renderer::DrawRow(const Row& wanted, int r, const CellBits& changed) {
    Row& shown = shown_[static_cast<std::size_t>(r)];
    // Blanks from here on up to this column are too few to erase.
    int noErase = 0;
    for (int c = changed.Next(0); c < kColumns; c = changed.Next(c)) {
        // The right half of a wide character is drawn with its left.
        if (wanted[static_cast<std::size_t>(c)].glyph() == console::kCovered) --c;
        if (Wide(wanted, r, c)) {
            c = PutWide(wanted, shown, r, c);
        } else if (caps_.eagerWrap && r == rows_ - 1 && c == columns_ - 1) {
            PutLastCell(r, wanted, shown);
            ++c;
        } else {
            const bool blank = wanted[static_cast<std::size_t>(c)].blank() && c >= noErase;
            const int run = blank ? EraseRun(wanted, shown, c, noErase) : 0;
            c = run != 0 ? PutErase(wanted, shown, r, c, run)
                         : PutRun(wanted, shown, r, c, changed, noErase);
        }
    }
}

Renderer::State Renderer::Saved() const {
    return {pen_, penKnown_, cursorRow_, cursorColumn_, wrapPending_};
}

void Renderer::Restore(const State& state) {
    pen_ = state.pen;
    penBits_ = Drawn::LookBits(pen_);
    penKnown_ = state.penKnown;
    cursorRow_ = state.row;
    cursorColumn_ = state.column;
    wrapPending_ = state.wrapPending;
}

Renderer::Pens Renderer::PassPens(const std::array<bool, kRows>& draw) {
    Pens pens;
    Look pen = pen_;
    bool known = penKnown_;
    int last = -1;  // the pen of the last ink, an index into pens.look
    // The masks of a pen or a background are cleared when it first comes:
    // a frame touches only those it uses.
    blanksUsed_ = 0;
    for (std::size_t r = 0; r < draw.size(); ++r) {
        if (draw[r] && !PassPensOfRow(r, pens, pen, known, last)) return {};
    }
    if (pens.count < 2) return {};
    PenAsItIsFirst(pens);
    return pens;
}

// The changed cells of row r, each in the pass that may take it, the pen
// row by row would have after them in pen and known, and the pen of the
// last ink in last; false where there are more pens than kMostPens. Both
// halves of a wide character and the bottom-right cell of a terminal that
// wraps at once go in the last pass, as they are drawn row by row.
bool Renderer::PassPensOfRow(std::size_t r, Pens& pens, Look& pen, bool& known, int& last) {
    const Row& wanted = wanted_[r];
    const int corner = caps_.eagerWrap && static_cast<int>(r) == rows_ - 1 ? columns_ - 1 : -1;
    std::uint32_t inRow = 0;  // the pens with ink in the row, a bit each
    // The last ink's look as a cell's bits; none yet: bits no look has.
    std::uint32_t lastBits =
        last < 0 ? Drawn::kGlyph : Drawn::LookBits(pens.look[static_cast<std::size_t>(last)]);
    for (std::size_t w = 0; w < changes_[r].words.size(); ++w) {
        // This word's cells of each pen that its pass may take.
        std::array<std::uint64_t, kMostPens> ink{};
        for (std::uint64_t bits = changes_[r].words[w]; bits != 0; bits &= bits - 1) {
            const std::uint64_t one = bits & (~bits + 1);
            const int c = static_cast<int>(64 * w) + std::countr_zero(bits);
            const Drawn& cell = wanted[static_cast<std::size_t>(c)];
            const bool anyPass = cell.glyph() != console::kCovered &&
                                 !Wide(wanted, static_cast<int>(r), c) && c != corner;
            if (!InkMatters(cell)) {
                const int background = cell.background() + 1;
                if (anyPass && background >= 0 && background < kBackgrounds)
                    BlankOf(background, r).words[w] |= one;
                continue;
            }
            if ((cell.bits() & ~Drawn::kGlyph) != lastBits) {
                if (!TakePen(cell.look(), pens, pen, known, last)) return false;
                lastBits = cell.bits() & ~Drawn::kGlyph;
            }
            const auto at = static_cast<std::size_t>(last);
            ++pens.cells[at];
            inRow |= std::uint32_t{1} << at;
            if (anyPass) ink[at] |= one;
        }
        for (std::size_t p = 0; p < static_cast<std::size_t>(pens.count); ++p) {
            inkCells_[p][r].words[w] |= ink[p];
        }
    }
    for (std::size_t p = 0; p < static_cast<std::size_t>(pens.count); ++p) {
        if ((inRow >> p & 1) != 0) pens.rows[p] |= std::uint32_t{1} << r;
    }
    return true;
}

// The mask of row r's blanks of a background (1 + the pen's number: 0 the
// terminal's default), cleared where it is the first in the frame.
Renderer::CellBits& Renderer::BlankOf(int background, std::size_t r) {
    const auto at = static_cast<std::size_t>(background);
    if ((blanksUsed_ >> background & 1U) == 0) {
        blankCells_[at] = {};
        blanksUsed_ |= 1U << background;
    }
    return blankCells_[at][r];
}

// The ink that follows is of look, another than the last ink's: its pen
// (a new one, its masks cleared, where it is the first of look) in last,
// and row by row's change to it counted; false where there would be more
// than kMostPens.
bool Renderer::TakePen(const Look& look, Pens& pens, Look& pen, bool& known, int& last) {
    const auto end = pens.look.begin() + pens.count;
    last = static_cast<int>(std::find(pens.look.begin(), end, look) - pens.look.begin());
    if (last == kMostPens) return false;
    if (last == pens.count) {
        pens.look[static_cast<std::size_t>(pens.count++)] = look;
        inkCells_[static_cast<std::size_t>(last)] = {};
    }
    pens.rowByRow += pens_.Size(pen, known, look);
    pen = look;
    known = true;
    return true;
}

// The pen as it is goes first: its cells need no change of pen.
void Renderer::PenAsItIsFirst(Pens& pens) const {
    for (int p = 0; p < pens.count; ++p) pens.ink[static_cast<std::size_t>(p)] = p;
    const auto end = pens.look.begin() + pens.count;
    const auto now = std::find(pens.look.begin(), end, pen_);
    if (!penKnown_ || now == end) return;
    const auto at = now - pens.look.begin();
    std::rotate(pens.look.begin(), now, now + 1);
    std::rotate(pens.cells.begin(), pens.cells.begin() + at, pens.cells.begin() + at + 1);
    std::rotate(pens.rows.begin(), pens.rows.begin() + at, pens.rows.begin() + at + 1);
    std::rotate(pens.ink.begin(), pens.ink.begin() + at, pens.ink.begin() + at + 1);
}

// Pen by pen sets each pen once, and reaches each row once more for each
// pen after the first that has ink there: a move, some address's length.
// Where that is well under what row by row spends on its pens, it wins
// (the bytes between are the same either way); where it is no less, it
// cannot win. Only between is it drawn both ways.
int Renderer::Foresee(const Pens& pens) {
    std::size_t byPen = 0;
    std::uint32_t rows = 0;
    int visits = 0;
    for (int p = 0; p < pens.count; ++p) {
        const auto i = static_cast<std::size_t>(p);
        byPen += pens_.Size(p == 0 ? pen_ : pens.look[i - 1], p != 0 || penKnown_, pens.look[i]);
        visits += std::popcount(pens.rows[i]);
        rows |= pens.rows[i];
    }
    const auto moves = static_cast<std::size_t>(visits - std::popcount(rows));
    const std::size_t least = byPen + moves;  // a move takes a byte at least
    if (least >= pens.rowByRow) return -1;
    byPen += moves * CursorAddressSize(kRows / 2, kColumns / 2);
    return pens.rowByRow >= 2 * byPen + 32 ? 1 : 0;
}

// A blank goes with the commonest ink of its background: the pass that
// passes by most cells of its rows.
bool Renderer::TakesBlanks(const Pens& pens, int p) {
    const Look& pen = pens.look[static_cast<std::size_t>(p)];
    for (int q = 0; q < pens.count; ++q) {
        const Look& other = pens.look[static_cast<std::size_t>(q)];
        const int mine = pens.cells[static_cast<std::size_t>(p)];
        const int theirs = pens.cells[static_cast<std::size_t>(q)];
        if (q != p && other.background == pen.background && other.reverse == pen.reverse &&
            (theirs > mine || (theirs == mine && q < p))) {
            return false;
        }
    }
    return true;
}

// Pen by pen: each pass draws its pen's cells in every row, the last what
// no pass took (wide characters, the bottom-right cell).
void Renderer::DrawByPen(const std::array<bool, kRows>& draw, const Pens& pens) {
    std::array<CellBits, kRows> left = changes_;
    for (int p = 0; p <= pens.count; ++p) {
        const bool last = p == pens.count;
        const Look& pen = pens.look[static_cast<std::size_t>(last ? 0 : p)];
        const bool blanks = !last && !pen.reverse &&
                            (blanksUsed_ >> (pen.background + 1) & 1U) != 0 && TakesBlanks(pens, p);
        const auto& ink =
            inkCells_[static_cast<std::size_t>(last ? 0 : pens.ink[static_cast<std::size_t>(p)])];
        const auto& blank = blankCells_[static_cast<std::size_t>(pen.background + 1)];
        for (std::size_t r = 0; r < draw.size(); ++r) {
            if (!draw[r]) continue;
            CellBits cells = left[r];
            for (std::size_t w = 0; w < cells.words.size() && !last; ++w) {
                cells.words[w] &= ink[r].words[w] | (blanks ? blank[r].words[w] : 0);
            }
            for (std::size_t w = 0; w < cells.words.size(); ++w)
                left[r].words[w] &= ~cells.words[w];
            if (!cells.None()) DrawRow(wanted_[r], static_cast<int>(r), cells);
        }
    }
}

// A row's pens take turns (the entry's number, then its name): row by row
// the pen changes twice a row, pen by pen once a pass, with a move back to
// each row for the next pass. Both are drawn, and the shorter is kept.
void Renderer::DrawRows(const std::array<bool, kRows>& draw, int cursorRow, int cursorColumn) {
    const auto placeCursor = [&] {
        if (cursorRow >= 0) {
            MoveTo(cursorRow, cursorColumn, &wanted_[static_cast<std::size_t>(cursorRow)]);
        }
    };
    const auto rowByRow = [&] {
        for (std::size_t r = 0; r < draw.size(); ++r) {
            if (draw[r]) DrawRow(wanted_[r], static_cast<int>(r), changes_[r]);
        }
        placeCursor();
    };
    const Pens pens = PassPens(draw);
    const int foreseen = pens.count == 0 ? -1 : Foresee(pens);
    if (foreseen < 0) return rowByRow();
    const auto byPen = [&] {
        DrawByPen(draw, pens);
        placeCursor();
    };
    if (foreseen > 0) return byPen();
    // Pen by pen first: it is kept where both are as short.
    DrawShortest(
        2, [&](int way) { way == 0 ? byPen() : rowByRow(); }, draw, penTrial_);
}

// The rows that differ from the terminal's drawn, after region's scroll
// where there is one, and the cursor then placed (none where cursorRow is
// -1).
void Renderer::Paint(const console::Page& page, const std::array<bool, kRows>& rowSame,
                     const std::optional<Shift>& region, int cursorRow, int cursorColumn) {
    int top = 0;
    int bottom = -1;
    if (region) {
        EmitScroll(*region);
        ShiftShown(*region);
        top = region->top;
        bottom = region->bottom;
    }
    std::array<bool, kRows> draw{};
    for (int r = 0; r < kRows; ++r) {
        // A row whose cells are as in the last frame is as the terminal
        // shows it, unless it was scrolled.
        const bool scrolled = r >= top && r <= bottom;
        const auto i = static_cast<std::size_t>(r);
        draw[i] = scrolled || !rowSame[i];
        if (!draw[i]) continue;
        const bool ownText = page.RowText(i) != nullptr;
        textRows_ = (textRows_ & ~(std::uint32_t{1} << r)) | std::uint32_t{ownText} << r;
        // The terminal shows every other row as wanted_ holds it: as the
        // last frame drew it.
        const bool asDrawn = drawnKnown_ && !scrolled && !ownText &&
                             lastPage_.RowText(i) == nullptr &&
                             !(caps_.eagerWrap && r == rows_ - 1);
        changes_[i] = WantedRow(page, r, wanted_[i], shown_[i], asDrawn ? &lastPage_ : nullptr);
    }
    DrawRows(draw, cursorRow, cursorColumn);
}

// Each of ways drawn from the same state, and the first of the shortest
// kept: its bytes, the pen and cursor it leaves, and the rows it leaves
// shown (rows marks those a way may change). trial holds what is weighed.
void Renderer::DrawShortest(int ways, const std::function<void(int way)>& drawWay,
                            const std::array<bool, kRows>& rows, Trial& trial) {
    const std::size_t start = out_.size();
    const State before = Saved();
    const auto copyRows = [&](const std::array<Row, kRows>& from, std::array<Row, kRows>& to) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (rows[r]) to[r] = from[r];
        }
    };
    copyRows(shown_, trial.before);
    std::size_t least = SIZE_MAX;
    State after = before;
    for (int way = 0; way < ways; ++way) {
        if (way > 0) {
            out_.resize(start);
            Restore(before);
            copyRows(trial.before, shown_);
        }
        drawWay(way);
        if (out_.size() - start >= least) continue;
        least = out_.size() - start;
        trial.bytes.assign(out_, start);
        after = Saved();
        copyRows(shown_, trial.kept);
    }
    out_.resize(start);
    out_ += trial.bytes;
    Restore(after);
    copyRows(trial.kept, shown_);
}

// Where the estimate cannot tell surely which pays, the frame is drawn
// each way (no scroll, then each of the best few) and the shortest kept.
void Renderer::PaintShortest(const console::Page& page, const std::array<bool, kRows>& rowSame,
                             const ScrollPlanner::Shifts& regions, int cursorRow,
                             int cursorColumn) {
    const bool sure =
        regions[0] && regions[0]->worth > ScrollPlanner::kUnsure &&
        (!regions[1] || regions[1]->worth + ScrollPlanner::kUnsure < regions[0]->worth);
    if (!regions[0] || sure) return Paint(page, rowSame, regions[0], cursorRow, cursorColumn);
    std::array<bool, kRows> all;
    all.fill(true);
    const auto ways = static_cast<int>(
        std::count_if(regions.begin(), regions.end(),
                      [](const std::optional<Shift>& region) { return region.has_value(); }));
    DrawShortest(
        ways + 1,
        [&](int way) {
            Paint(page, rowSame,
                  way == 0 ? std::nullopt : regions[static_cast<std::size_t>(way - 1)], cursorRow,
                  cursorColumn);
        },
        all, scrollTrial_);
}

const std::string& Renderer::Frame(const console::Page& page, int row, int column,
                                   bool cursorVisible) {
    out_.clear();
    const bool cursorSame =
        row == lastRow_ && column == lastColumn_ && cursorVisible == lastVisible_;
    // The rows whose cells are as in the last frame: those not written
    // since, and those written with the same cells, compared once.
    std::array<bool, kRows> rowSame{};
    bool allSame = valid_;
    for (std::size_t r = 0; r < rowSame.size() && valid_; ++r) {
        rowSame[r] = page.Stamp(r) == lastStamps_[r] || page.SameRow(lastPage_, r);
        allSame = allSame && rowSame[r];
    }
    if (allSame && cursorSame) return out_;
    drawnKnown_ = valid_;
    if (!valid_) Clear(page);
    // Rows shifted are scrolled into place where the terminal can, and only
    // those scrolled in are drawn.
    const ScrollPlanner::Shifts regions =
        drawnKnown_ && planner_.CanScroll()
            ? planner_.Best(page, lastPage_, rowSame, rows_, pen_, penKnown_)
            : ScrollPlanner::Shifts{};
    PaintShortest(page, rowSame, regions, cursorVisible ? row - 1 : -1, column - 1);
    planner_.Keep(rowSame);
    for (std::size_t r = 0; r < rowSame.size(); ++r) {
        if (!rowSame[r]) lastPage_.CopyRow(page, r);
        lastStamps_[r] = page.Stamp(r);
    }
    lastRow_ = row;
    lastColumn_ = column;
    lastVisible_ = cursorVisible;
    ShowCursor(cursorVisible);
    return out_;
}

// The cursor shown or hidden, where it is not already.
void Renderer::ShowCursor(bool visible) {
    const int shown = visible ? 1 : 0;
    // Where the cursor cannot be hidden it was never hidden: nothing to show.
    if (shown != cursorShown_ && !caps_.hideCursor.empty()) {
        out_ += visible ? caps_.showCursor : caps_.hideCursor;
        // Terminals differ on whether a wrap the cursor waits for outlives
        // these: where it was waiting, where it is is not known.
        if (wrapPending_) {
            wrapPending_ = false;
            cursorRow_ = cursorColumn_ = -1;
        }
    }
    cursorShown_ = shown;
}

std::string Renderer::Notice(const std::vector<std::string>& lines) {
    Invalidate();
    // One column short of the width, so that no terminal wraps on its own.
    const std::size_t width = static_cast<std::size_t>(std::max(columns_ - 1, 1));
    std::string out = caps_.reset + caps_.clear;
    bool first = true;
    for (const std::string& line : lines) {
        std::size_t start = 0;
        while (start < line.size()) {
            std::size_t end = line.size();
            if (end - start > width) {
                end = line.rfind(' ', start + width);
                if (end == std::string::npos || end <= start) end = start + width;
            }
            if (!first) out += "\r\n";
            out += line.substr(start, end - start);
            first = false;
            start = end;
            while (start < line.size() && line[start] == ' ') ++start;
        }
    }
    return out + caps_.hideCursor;
}

}  // namespace terminal
