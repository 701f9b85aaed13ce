// SPDX-License-Identifier: MIT
#include "screen/main_screen.hpp"

#include <cmath>

#include "base/error.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "console/cp437.hpp"
#include "console/number_format.hpp"
#include "screen/look.hpp"
#include "state/steps.hpp"

namespace screen {
namespace {

using state::ProgramState;

using namespace box;
using base::Repeated;

// Draws the main screen on the console: DrawFrame paints the fixed parts and the status row, then
// ShowPage fills the list. ShowPage starts at state.anchor and moves it past the entries it lists,
// so the anchor carries the position from one page to the next; ShowFirstPage sets it to 1
// beforehand. The drawing functions record state.step as they go, for the error report.
// StatusName, ListPiecesOf and Mid need no console and only prepare what is shown.
std::string TitleEdge(char left, char right) {
    // 2 + 1 + 21 + 1 + 25 + 1 + 23 + 1 + 5 = 80 columns; TitleMiddle uses the same widths, so a
    // change to one must be made in the other or the frame breaks.
    return Repeated(2, ' ') + left + Repeated(21, kDouble) + right + Repeated(25, ' ') + left +
           Repeated(23, kDouble) + right + Repeated(5, ' ');
}

std::string TitleMiddle() {
    return Repeated(2, kDouble) + kLeftJoin + "  Dialing Directory  " + kRightJoin +
           Repeated(25, kDouble) + kLeftJoin + "  Sort Vorna  ver 1.0" + std::string(1, kSharpS) +
           " " + kRightJoin + Repeated(5, kDouble);
}

// Made when first drawn, not before the program starts: with no memory to
// make them, the program can still say so.
const std::string& Header() {
    // The pieces add up to 80 columns. If making the string throws, the static stays unmade and
    // the next call tries again.
    static const std::string text = Repeated(14, ' ') + "Name" + Repeated(12, ' ') + "Number" +
                                    Repeated(11, ' ') + "Script" + Repeated(6, ' ') + "Date" +
                                    Repeated(17, ' ');
    return text;
}

const std::string& Menu() {
    static const std::string text =
        " M = Move " + Repeated(1, kBlock) + " S = Sort " + Repeated(1, kBlock) +
        " W = Write file  " + Repeated(1, kBlock) + " R = Reload " + Repeated(1, kBlock) +
        " Q = Quit " + Repeated(4, kBlock) + " PgUp " + Repeated(1, kBlock) + " PgDn ";
    return text;
}

const std::string& BlankLine() {
    // What is left of 80 columns after the five of "###: ".
    static const std::string text = Repeated(75, ' ');
    return text;
}

}  // namespace

// Works in cells rather than bytes, one per screen column, so that the length can be compared with
// the room. A name that is too long loses its beginning, and its end stays visible.
std::vector<NameCell> StatusName(std::string_view name, bool utf8) {
    std::vector<NameCell> cells;
    const auto character = [&](char32_t c) {
        const std::optional<std::uint8_t> byte = console::cp437::FromGlyph(c);
        // A character without a code page byte becomes '?' and carries the character itself as the
        // cell's text.
        cells.push_back(byte ? NameCell{*byte, 0} : NameCell{'?', c});
    };
    for (std::size_t at = 0; at < name.size();) {
        char32_t c = 0;
        const std::size_t length = utf8 ? base::DecodeUtf8(name.substr(at), c) : 0;
        // Length 0 means the byte is taken alone as a code page character: always without UTF-8,
        // otherwise where decoding fails. The loop thus advances by at least one byte.
        if (length == 0) {
            cells.push_back({static_cast<std::uint8_t>(name[at]), 0});
            ++at;
            continue;
        }
        // The C1 controls are controls here too; a character of no width
        // would hide in its neighbour.
        const int width = base::CellWidth(c);
        if (width == 0) {
            cells.push_back({'?', U'\uFFFD'});
        } else {
            character(c);
            // The second cell keeps the count equal to the columns a wide character takes.
            if (width == 2) cells.push_back({'?', console::kCovered});
        }
        at += length;
    }
    const std::size_t room = kCountColumn - kNameColumn;
    if (cells.size() <= room) return cells;
    // The end that fits behind the ellipsis, in place.
    const std::size_t mark = utf8 ? 1 : 3;
    // Leaves room - mark cells, and the insert below fills up to exactly room: with a room of 20,
    // 25 cells lose 6 and gain one ellipsis, or lose 8 and gain three dots.
    cells.erase(cells.begin(), cells.end() - static_cast<std::ptrdiff_t>(room - mark));
    // Half a wide character is none: a blank where its left half was cut.
    if (cells.front().text == console::kCovered) cells.front() = {' ', 0};
    const NameCell dot{'.', 0};
    const NameCell ellipsis{'?', U'\u2026'};
    cells.insert(cells.begin(), mark, utf8 ? ellipsis : dot);
    return cells;
}

ListPieces ListPiecesOf(std::string_view entry) {
    return {Mid(entry, 0, kFrontBytes), Mid(entry, kScriptOffset, kScriptBytes)};
}

// A start past the end gives an empty view where substr would throw, and a count that is too long
// is clipped: Mid("ABCDE", 3, 4) is "DE".
std::string_view Mid(std::string_view text, std::size_t start, std::size_t count) {
    if (start >= text.size()) return {};
    return text.substr(start, count);
}

const std::string& EntryAt(const ProgramState& state, float number) {
    const float rounded = console::RoundToEven(number);
    // Written as a negation so that NaN, for which both comparisons are false, is refused too. The
    // check must precede the cast, which is undefined for a value out of range. The number is the
    // index itself: entry 1 is entries[1].
    if (!(rounded >= 0 && rounded < static_cast<float>(state.file.entries.size()))) {
        throw base::ProgramError{base::code::kOverflow};
    }
    return state.file.entries[static_cast<std::size_t>(rounded)];
}

// Needs the file name and usedCount, so it runs after the load. It leaves the cursor on the first
// list row.
void DrawFrame(ProgramState& state) {
    console::Console& c = state.console;
    state.step = state::kStepDrawFrame;
    Use(c, colour::kBackdrop);
    c.ClearScreen();
    c.Locate(1, 1);
    Use(c, colour::kTitle);
    c.WriteLine(TitleEdge(kTopLeft, kTopRight));
    c.WriteLine(TitleMiddle());
    c.WriteLine(TitleEdge(kBottomLeft, kBottomRight));
    Use(c, colour::kHeader);
    c.WriteLine(Header());
    c.Locate(kSeparatorRow, 1);
    Use(c, colour::kTitle);
    c.Write(Repeated(80, kDouble));
    c.Locate(kPromptRow, 1);
    Use(c, colour::kStatus);
    c.Write(Repeated(80, ' '));
    c.Write(Repeated(80, ' '));
    c.Locate(kStatusRow, kNameColumn);
    Use(c, colour::kStatus);
    for (const NameCell& cell : StatusName(state.file.fileName, c.Utf8())) {
        c.PutCell(cell.byte, cell.text);
    }
    c.TabTo(kCountColumn);
    c.WriteNumber(state.file.usedCount);
    c.Write("Records");
    c.Locate(kMenuRow, 1);
    Use(c, colour::kMenu);
    c.Write(Menu());
    c.Locate(kFirstListRow, 1);
    Use(c, colour::kStatus);
}

void ShowPage(ProgramState& state) {
    console::Console& c = state.console;
    const directory::Directory& file = state.file;
    state.step = state::kStepShowPage;
    c.Locate(kFirstListRow, 1);
    // Kept before the loop moves the anchor on.
    state.pageStart = state.anchor;
    state.pageLines = 0;
    for (;;) {
        state.step = state::kStepListLine;
        // Counted before the test, so it ends one above the lines listed: with a recordCount of 3,
        // the first page stops at pageLines 4 and anchor 4.
        ++state.pageLines;
        Use(c, colour::kNumber);
        // The limit is recordCount, not usedCount: unused entries still show their number,
        // followed by blanks.
        if (state.anchor > file.recordCount || state.pageLines > kPageLines) break;
        c.WriteUsing("###: ", state.anchor);
        if (state.anchor > file.usedCount) {
            c.WriteLine(BlankLine());
        } else {
            const ListPieces pieces = ListPiecesOf(EntryAt(state, state.anchor));
            Use(c, colour::kEntry);
            c.Write(pieces.front);
            // The script starts at a fixed column, however long the front piece is.
            c.Locate(std::nullopt, static_cast<int>(kScriptColumn));
            c.WriteLine(pieces.script);
        }
        state.step = state::kStepNextEntry;
        state.anchor += 1;
    }
    // Once the anchor is past the used entries, the rows down to the separator are blanked, or
    // lines of an earlier page would remain. The loop relies on WriteLine moving the cursor down.
    state.step = state::kStepBlankRest;
    while (state.anchor > file.usedCount && c.CursorRow() < kSeparatorRow) c.WriteLine(BlankLine());
}

void ShowFirstPage(ProgramState& state) {
    state.step = state::kStepFirstPage;
    state.pageLines = 0;
    Use(state.console, colour::kNumber);
    state.step = state::kStepFirstAnchor;
    state.anchor = 1;
    ShowPage(state);
}

}  // namespace screen
