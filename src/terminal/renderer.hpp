// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "terminal/capabilities.hpp"
#include "terminal/pen.hpp"
#include "terminal/scroll_planner.hpp"

// Turns page 0 into the bytes that make a terminal show it, sending only the
// cells that changed since the last frame, with the shortest cursor moves and
// only the colour parts that change. Pure: every control string comes from
// the Capabilities it is given (terminfo, in the program), so the tests can
// replay its output on a model of the terminal.
//
// The words of the trade, as this code uses them:
//   cell       one character place of the screen: a glyph and how it looks.
//   attribute  a PC cell's colours in a byte, background * 16 + foreground.
//   look       how the terminal draws a cell: its colours, bold, reverse
//              (Look, in pen.hpp); a blank's foreground does not show.
//   pen        the look the terminal draws the next glyphs with; changing
//              it costs bytes (PenRule).
//   cursor     where the terminal puts the next glyph; a move costs bytes,
//              and the shortest of the ways there is taken (ChooseMove).
//   pending wrap  past the last column, the cursor waits there, and the next
//              glyph goes to the next row's start.
//   erase      blanking cells in the pen's background (bce) without writing
//              them: ech for some, el to the row's end.
//   region     the rows a scroll moves (csr); ind and ri scroll it a row,
//              indn and rin many (ScrollPlanner).
//   frame      the bytes that bring the terminal from one page to the next.
//   pass       drawing the changed cells of one pen in every row, before
//              those of the next: the pen is set once a pass.

namespace terminal {

class Renderer {
  public:
    explicit Renderer(const Capabilities& capabilities);
    // Its scroll planner refers to its capabilities and pen rule.
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The terminal's size in cells.
    void SetSize(int rows, int columns);
    // What the terminal shows is unknown (start, resize, resume): the next
    // frame clears it and draws everything.
    void Invalidate();

    // The bytes that bring the terminal from its last frame to page, with the
    // cursor at row, column (1-based) when it is visible; good until the
    // next frame.
    const std::string& Frame(const console::Page& page, int row, int column, bool cursorVisible);
    // Lines of text on a cleared screen, each wrapped at blanks to the
    // terminal's width.
    std::string Notice(const std::vector<std::string>& lines);

  private:
    // A cell as it is drawn: what the terminal shows (shown_), and what a
    // page wants it to show. Its glyph and its look in one word, so that
    // cells are compared in one go and a row is 320 bytes: the glyph in the
    // low 21 bits (any character), then the foreground and the background
    // (each + 1: 0 the terminal's default), bold and reverse.
    class Drawn {
      public:
        Drawn() = default;
        Drawn(char32_t glyph, const Look& look) : bits_(glyph | LookBits(look)) {}
        static Drawn OfBits(std::uint32_t bits) {
            Drawn cell;
            cell.bits_ = bits;
            return cell;
        }
        char32_t glyph() const { return bits_ & kGlyph; }
        Look look() const;
        int background() const { return static_cast<int>(bits_ >> 26 & 0xFU) - 1; }
        bool reversed() const { return (bits_ & kReverse) != 0; }
        bool blank() const { return glyph() == U' '; }  // a blank shows no foreground
        std::uint32_t bits() const { return bits_; }
        // The cell in another look.
        Drawn With(const Look& look) const { return Drawn(glyph(), look); }
        static std::uint32_t LookBits(const Look& look);
        static constexpr std::uint32_t kGlyph = 0x1FFFFF;
        static constexpr std::uint32_t kInk = 0x1FU << 21 | 1U << 30;  // foreground, bold
        static constexpr std::uint32_t kReverse = 1U << 31;

      private:
        std::uint32_t bits_ = U' ';
    };
    static_assert(sizeof(Drawn) == sizeof(std::uint32_t), "a cell is compared as one word");
    using Row = std::array<Drawn, console::kColumns>;
    // A string some times over.
    struct Step {
        const std::string* text = nullptr;
        int times = 0;
    };

    Drawn Wanted(const console::Cell& cell) const;
    bool Differs(const Drawn& wanted, const Drawn& shown) const;
    bool InkMatters(const Drawn& cell) const;
    bool FitsPen(const Drawn& cell) const;
    void Clear(const console::Page& page);
    void SetPen(const Drawn& cell);
    // wanted: the row's cells, which may be written again instead of moving
    // over them; null where that is not allowed.
    // glyphNext: a glyph is what goes out next, so that a wrap the cursor
    // waits for may take it to the next row's start for nothing.
    void MoveTo(int row, int column, const Row* wanted, bool glyphNext = false);
    bool TakeWrap(int row, int column, bool glyphNext);
    Step VerticalStep(int rows, int row) const;
    void EmitStep(const Step& step);
    struct Move;
    // Not const: the cursor addresses are made when first asked for.
    Move ChooseMove(int row, int column, const Row* wanted);
    void EmitMove(const Move& move, int row, int column, const Row* wanted);
    void WriteCells(const Row& wanted, int from, int column);
    std::string_view CursorAddress(int row, int column);
    std::size_t CursorAddressSize(int row, int column);
    // How the shortest way along a row goes, and its length; kNone where
    // the terminal has no way but addressing the cell.
    struct Along {
        enum How : std::uint8_t { kNone, kStay, kSteps, kJump, kAddress, kReturn, kReturnForward };
        How how = kNone;
        std::uint16_t size = 0;
    };
    Along WayAlong(int from, int to) const;
    void EmitAlong(const Along& way, int from, int to);
    // A cursor move as little as it takes to write it, so that the
    // shortest is chosen by length before any of it is written: the
    // cursor's address; the step to the row (where it is another), then
    // the way along it; the row's cells written again from the cursor up
    // to the column; or the step to the row, a carriage return and the
    // cells from the row's start.
    struct Move {
        enum class Way : std::uint8_t { kAddress, kAlong, kForwardAgain, kBackAgain };
        Way way = Way::kAddress;
        Step down;
        Along along;
    };
    // The length of writing cells from to column of row again as they are,
    // with the pen as it is; none where that cannot be done or passes limit.
    std::optional<std::size_t> AgainSize(int row, int from, int column, const Row& wanted,
                                         std::size_t limit) const;
    int EraseRun(const Row& wanted, const Row& shown, int c, int& tooFew) const;
    // Which cells of a row differ, a bit each.
    struct CellBits {
        std::array<std::uint64_t, (console::kColumns + 63) / 64> words{};
        bool At(int c) const;
        bool None() const;
        int Next(int from) const;  // the first changed from from on; kColumns where none
    };
    // The cell at c begins a character two cells wide.
    bool Wide(const Row& wanted, int r, int c) const;
    int PutWide(const Row& wanted, Row& shown, int r, int c);
    int PutRun(const Row& wanted, Row& shown, int r, int c, const CellBits& changed, int noErase);
    int PutErase(const Row& wanted, Row& shown, int r, int c, int run);
    // changed: the cells to draw.
    void DrawRow(const Row& wanted, int r, const CellBits& changed);
    // The rows marked in draw, row by row or pen by pen over them, and the
    // cursor then moved to cursorRow, cursorColumn (0-based; none where the
    // row is -1): whichever sends fewer bytes.
    void DrawRows(const std::array<bool, console::kRows>& draw, int cursorRow, int cursorColumn);
    // The pens of the changed ink in the rows marked, as they first come
    // (the pen as it is first); none where there are fewer than two or too
    // many to be worth the passes.
    static constexpr int kMostPens = 6;
    struct Pens {
        std::array<Look, kMostPens> look{};
        std::array<int, kMostPens> cells{};           // how many changed cells of its ink
        std::array<std::uint32_t, kMostPens> rows{};  // the rows its ink is on, a bit each
        std::array<int, kMostPens> ink{};             // its cells in inkCells_
        int count = 0;
        // Row by row, the bytes its changes of pen take, as far as the ink
        // tells (blanks between take the pen there is).
        std::size_t rowByRow = 0;
    };
    // Pen by pen against row by row, told from the pens alone: 1 where pen by
    // pen is surely shorter, -1 where it surely is not, 0 where both must
    // be drawn to tell.
    int Foresee(const Pens& pens);  // not const: an address is made when first asked for
    // Not const: it marks in inkCells_ and blankCells_ the cells each pass
    // may draw.
    Pens PassPens(const std::array<bool, console::kRows>& draw);
    bool PassPensOfRow(std::size_t r, Pens& pens, Look& pen, bool& known, int& last);
    CellBits& BlankOf(int background, std::size_t r);
    bool TakePen(const Look& look, Pens& pens, Look& pen, bool& known, int& last);
    void PenAsItIsFirst(Pens& pens) const;
    static bool TakesBlanks(const Pens& pens, int p);
    void DrawByPen(const std::array<bool, console::kRows>& draw, const Pens& pens);
    // What drawing changes besides the bytes: the pen, the cursor, and the
    // cells the terminal shows.
    struct State {
        Look pen;
        bool penKnown;
        int row, column;
        bool wrapPending;
    };
    State Saved() const;
    void Restore(const State& state);
    static char32_t TextGlyph(const char32_t* text, std::size_t c, bool utf8);
    CellBits WantedRow(const console::Page& page, int r, Row& wanted, const Row& shown,
                       const console::Page* last) const;
    using Shift = ScrollPlanner::Shift;
    void Paint(const console::Page& page, const std::array<bool, console::kRows>& rowSame,
               const std::optional<Shift>& region, int cursorRow, int cursorColumn);
    struct Trial;
    void DrawShortest(int ways, const std::function<void(int way)>& drawWay,
                      const std::array<bool, console::kRows>& rows, Trial& trial);
    void PaintShortest(const console::Page& page, const std::array<bool, console::kRows>& rowSame,
                       const ScrollPlanner::Shifts& regions, int cursorRow, int cursorColumn);
    void ShowCursor(bool visible);
    void EmitScroll(const Shift& region);
    void ShiftShown(const Shift& region);
    void Put(const Drawn& cell);
    void PutLastCell(int row, const Row& wanted, Row& shown);
    void Record(Drawn& shown, const Drawn& cell) const;

    // Tables made once from the capabilities.
    // The cursor addresses made so far, one after another; where each
    // begins and its length (0 until made), by row * kColumns + column.
    std::string cupText_;
    std::array<std::uint32_t, console::kRows * console::kColumns> cupAt_{};
    std::array<std::uint16_t, console::kRows * console::kColumns> cupSize_{};
    std::vector<std::string> hpa_, vpa_, cuf_, cub_, cud_, cuu_, ech_;
    // The lengths of the moves along a row (0 where the terminal has none),
    // a few hundred bytes that a frame finds in the cache: forward and back
    // by a count, to a column, and the one-step strings and CR.
    struct AlongSizes {
        std::array<std::uint16_t, console::kColumns + 1> forward{}, backward{}, column{};
        std::size_t forward1 = 0, backward1 = 0, carriageReturn = 0;
    };
    AlongSizes alongSizes_;
    const console::cp437::GlyphTable& glyphs_;   // by the cell's byte
    std::array<std::uint32_t, 256> lookBits_{};  // the bits of each attribute's look
    Capabilities caps_;
    PenRule pens_;
    ScrollPlanner planner_;

    std::array<Row, console::kRows> shown_{};
    // The page's rows as they are drawn, and room to weigh two ways of
    // drawing them: the cells shown and the bytes of the way tried first.
    std::array<Row, console::kRows> wanted_{};
    std::array<CellBits, console::kRows> changes_{};
    // Of the changed cells of each row drawn, those a pass may take: the ink
    // of each pen (as PassPens first found it), and the blanks of each
    // background (the terminal's default first).
    static constexpr int kBackgrounds = 9;
    std::array<std::array<CellBits, console::kRows>, kMostPens> inkCells_{};
    std::array<std::array<CellBits, console::kRows>, kBackgrounds>
        blankCells_{};              // of each row drawn, the cells that differ
    std::uint16_t blanksUsed_ = 0;  // the backgrounds with masks this frame, a bit each
    // Where a frame or its rows are drawn each way: the rows shown before,
    // and the shortest way's bytes and rows; one for the scrolls, one for
    // the pens, which are weighed within each scroll's way.
    struct Trial {
        std::array<Row, console::kRows> before{}, kept{};
        std::string bytes;
    };
    Trial scrollTrial_, penTrial_;
    bool valid_ = false;
    // Every row the terminal shows is as the last frame drew it, and as
    // wanted_ holds it (not so in a frame after a clear).
    bool drawnKnown_ = false;
    // The rows drawn whose page row has characters of its own, a bit each.
    std::uint32_t textRows_ = 0;
    // The page, cursor and cursor flag of the last frame, and the stamps its
    // rows had: a frame asked for again with no row written since compares
    // nothing but the stamps.
    console::Page lastPage_{};
    std::array<std::uint64_t, console::kRows> lastStamps_{};
    int lastRow_ = -1;
    int lastColumn_ = -1;
    bool lastVisible_ = false;
    Look pen_;
    std::uint32_t penBits_ = Drawn::LookBits(Look{});  // pen_'s, as a cell's
    bool penKnown_ = false;
    int cursorRow_ = -1;  // 0-based; -1 where the terminal's cursor is not known
    int cursorColumn_ = -1;
    // Past the last column, waiting to wrap: at cursorRow_ + 1, column 0 once
    // cursorColumn_ is 0, for the next glyph only.
    bool wrapPending_ = false;
    int cursorShown_ = -1;  // 0, 1, or -1 for not known
    int rows_ = console::kRows;
    int columns_ = console::kColumns;
    std::string out_;
};

}  // namespace terminal
