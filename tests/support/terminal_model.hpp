// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "terminal/renderer.hpp"

// A terminal of any size that plays what the renderer sends, as an ECMA-48
// terminal of the xterm family does: cursor moves, erases in the pen's
// background where it erases so (bce) across its whole width, scroll
// regions (csr, ind, ri, SU, SD), margins (DECAWM), insertion (ICH, IRM),
// SGR with palette, 256 and direct colours in the semicolon and colon
// forms, characters of every plane in the cells wcwidth gives them. What
// the unit tests and the renderer fuzzer replay frames on.
//
// It never fails a test itself: the first thing it cannot take, or that
// would go wrong on a real terminal (the screen scrolling, a character of
// no width, a byte that is not UTF-8), is kept in Problem() and the rest of
// the bytes are ignored.

namespace testing_support {

// How a terminal wraps at the right margin: xterm's pending wrap, or at once
// (ansi, cons25), with the margins that can be turned off, or a character
// that can be inserted (ich1, or insert mode), or neither.
enum class Wrap { kPending, kEagerMargins, kEagerInsert, kEagerInsertMode, kEagerOnly };

class TerminalModel {
  public:
    struct Cell {
        char32_t glyph = U' ';
        int foreground = -1, background = -1;  // -1 the default; 256 + n; 0x1000000 + rgb
        bool bold = false, reverse = false;
        bool operator==(const Cell&) const = default;
    };

    TerminalModel(int rows, int columns, bool bce, Wrap wrap = Wrap::kPending);

    void Play(std::string_view bytes);
    const std::string& Problem() const { return problem_; }

    const Cell& At(int r, int c) const {
        return cells_[static_cast<std::size_t>(r * columns_ + c)];
    }
    int Row() const { return row_; }
    int Column() const { return column_; }
    bool CursorShown() const { return cursorShown_; }
    int Rows() const { return rows_; }
    int Columns() const { return columns_; }

  private:
    Cell& At(int r, int c) { return cells_[static_cast<std::size_t>(r * columns_ + c)]; }
    void Fail(const std::string& what);
    Cell Blank() const;
    void Print(char32_t c);
    void LineFeed();
    void ReverseIndex();
    void Escape(std::string_view bytes, std::size_t& i);
    void Control(const std::string& parameters, char final);
    void Graphics(const std::vector<std::vector<int>>& groups);
    void Insert(int count);
    void ScrollRegion(bool up);

    int rows_, columns_;
    bool bce_;
    bool eager_;
    std::vector<Cell> cells_;
    int top_ = 0, bottom_;  // the scroll region
    bool margins_ = true;
    bool inserting_ = false;
    Cell pen_;
    int row_ = 0, column_ = 0;
    bool wrap_ = false;
    bool cursorShown_ = true;
    std::string problem_;
};

// What is wrong with the terminal for the page, or nothing: the page in
// rows 1-25 and columns 1-80 as the colour class shows colours (all but the
// bottom-right cell when lastCell is false), and every other cell the
// terminal has blank in its default colours.
std::string Differences(const TerminalModel& model, const console::Page& page,
                        terminal::ColourClass colours, bool utf8, bool lastCell = true);

// One frame played on the model and checked, as the replay test and the
// renderer's fuzzer check it: what is wrong, or nothing. The page shows (as
// Differences has it), the cursor is where asked when visible, and shown as
// asked where the terminal can hide it (cons25 cannot).
std::string ReplayAndCheck(TerminalModel& model, const std::string& frame,
                           const console::Page& page, int row, int column, bool visible,
                           const terminal::Capabilities& caps, bool lastCell = true);

// Pages the tests make as the program would. The list's rows (5-21)
// shifted by shift as paging shifts them (up where positive), the rows
// shifted in keeping what they held.
void ShiftListRows(console::Page& page, int shift);
// A page the console could hold: a character wcwidth calls wide is followed
// by its right half (kCovered) in its row, and one that is not is no
// character of the page's ('?' in its place).
void PairWideCharacters(console::Page& page);

// ANSI strings, as a terminfo entry of the xterm family gives them; with a
// scroll region, scrolling by SU and SD (one or several rows) or by ind and
// ri, where asked.
enum class Scrolling { kNone, kSuSd, kIndRi };
terminal::Capabilities Ansi(terminal::ColourClass colours, bool bce, bool utf8 = true,
                            Scrolling scrolling = Scrolling::kNone);
// The strings a terminal of that kind has for its margins.
terminal::Capabilities WithWrap(terminal::Capabilities caps, Wrap wrap);

}  // namespace testing_support
