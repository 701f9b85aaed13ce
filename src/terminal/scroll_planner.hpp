// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "terminal/capabilities.hpp"
#include "terminal/pen.hpp"

// Where the page shows rows the terminal has, shifted up or down (the next
// page of an overlapping list, Home from a page that starts at 5, the last
// page with blank rows below), which region of rows to scroll by how many,
// judged by the bytes it saves. It sends nothing: the renderer scrolls.

namespace terminal {

class ScrollPlanner {
  public:
    // capabilities and pens are kept by reference: they outlive the planner.
    ScrollPlanner(const Capabilities& capabilities, const PenRule& pens);

    // Rows top to bottom scrolled by shift, up where it is positive.
    struct Shift {
        int top, bottom, shift;
        int worth = 0;  // the bytes it saves, as estimated
    };
    // An estimate of a scroll's worth is taken to be within this many bytes
    // of what it saves: where the best is not surely better than drawing
    // without a scroll and than the next best, both must be drawn to tell.
    static constexpr int kUnsure = 64;
    // The regions worth the most, best first.
    using Shifts = std::array<std::optional<Shift>, 3>;

    // The terminal can scroll a region.
    bool CanScroll() const;
    // page over before, the last frame's page, which the terminal shows;
    // same: the rows whose cells are as in before. screenRows: the
    // terminal's height; pen: the terminal's pen (not known where penKnown
    // is false), which drawing starts with and blank rows scrolled in take.
    // Not const: the last frame's rows' quarters are kept from frame to
    // frame.
    Shifts Best(const console::Page& page, const console::Page& before,
                const std::array<bool, console::kRows>& same, int screenRows, Look pen,
                bool penKnown);
    // The page's rows that are not the same are the last frame's now.
    void Keep(const std::array<bool, console::kRows>& same);
    // The scroll of a region by shift rows: one step repeated, or the step
    // that many times over where that is shorter.
    std::string ScrollSteps(int shift) const;

  private:
    using Quarters = std::array<std::uint64_t, 4>;
    // A row of a page: its cells, and the characters shown in place of
    // their glyphs (null where there are none).
    struct Cells {
        const console::Cell* cell;
        const char32_t* text;
        char32_t Text(int c) const { return text != nullptr ? text[c] : 0; }
        bool Same(int c, const Cells& other) const {
            return cell[c] == other.cell[c] && Text(c) == other.Text(c);
        }
    };
    static Cells RowOf(const console::Page& page, int r);
    static Quarters QuartersOf(const Cells& row);
    struct RowSignatures {
        std::array<Quarters, console::kRows> now, before;
        std::array<bool, console::kRows> comesBlank;
        // Of each row of the page, the rows of the last frame (a bit each)
        // with more of its quarters than the row in its place.
        std::array<std::uint32_t, console::kRows> likelier;
        // Its ink kept in place (-1 until counted).
        std::array<int, console::kRows> keptInPlace;
    };
    bool ComesBlank(const Cells& now) const;
    bool ScrolledInAs(const Cells& row, int c) const;
    RowSignatures Signatures(const console::Page& page, int first, int last);
    void RegionsFor(const console::Page& page, const std::array<bool, console::kRows>& same,
                    RowSignatures& rows, int first, int last, int shift,
                    std::vector<Shift>& regions) const;
    int KeptInk(const Cells& now, const Cells& shown) const;
    // shown: null for a blank row in the pen's background.
    int RowCost(int r, const Cells& now, const Cells* shown) const;
    using RowCosts = std::array<std::array<int, console::kRows + 1>, console::kRows>;
    int RegionWorth(const console::Page& page, const std::array<bool, console::kRows>& same,
                    const Shift& region, RowCosts& cost) const;
    int ScrollBytes(const Shift& region) const;
    Shifts Weigh(const console::Page& page, const std::array<bool, console::kRows>& same,
                 RowSignatures& rows, int first, int last);

    const Capabilities& caps_;
    const PenRule& pens_;
    const console::cp437::GlyphTable& glyphs_;  // by the cell's byte
    // About what a cursor move to each row takes.
    std::array<int, console::kRows> moveSize_{};
    // The quarters of the rows of the last frame's page and of the page
    // being drawn, where they were worked out.
    std::array<Quarters, console::kRows> shownQuarters_{}, pageQuarters_{};
    std::array<bool, console::kRows> shownQuartersKnown_{}, pageQuartersKnown_{};
    // What Best was given, for its parts.
    const console::Page* before_ = nullptr;
    int rows_ = console::kRows;
    Look pen_;
    bool penKnown_ = false;
};

}  // namespace terminal
