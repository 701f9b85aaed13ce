// SPDX-License-Identifier: MIT
#include "screen/main_screen.hpp"

#include <cmath>

#include "base/error.hpp"
#include "base/text.hpp"
#include "console/number_format.hpp"
#include "screen/look.hpp"

namespace screen {
namespace {

using state::ProgramState;

using namespace box;
using base::Repeated;

std::string TitleEdge(char left, char right) {
    return Repeated(2, ' ') + left + Repeated(21, kDouble) + right + Repeated(25, ' ') + left +
           Repeated(23, kDouble) + right + Repeated(5, ' ');
}

std::string TitleMiddle() {
    return Repeated(2, kDouble) + kLeftJoin + "  Dialing Directory  " + kRightJoin +
           Repeated(25, kDouble) + kLeftJoin + "  Sort Vorna  ver 1.0" + std::string(1, kSharpS) +
           " " + kRightJoin + Repeated(5, kDouble);
}

const std::string kHeader = Repeated(14, ' ') + "Name" + Repeated(12, ' ') + "Number" +
                            Repeated(11, ' ') + "Script" + Repeated(6, ' ') + "Date" +
                            Repeated(17, ' ');

const std::string kMenu = " M = Move " + Repeated(1, kBlock) + " S = Sort " + Repeated(1, kBlock) +
                          " W = Write file  " + Repeated(1, kBlock) + " R = Reload " +
                          Repeated(1, kBlock) + " Q = Quit " + Repeated(4, kBlock) + " PgUp " +
                          Repeated(1, kBlock) + " PgDn ";

const std::string kBlankLine = Repeated(75, ' ');

}  // namespace

std::string_view Mid(std::string_view text, std::size_t start, std::size_t count) {
    if (start >= text.size()) return {};
    return text.substr(start, count);
}

const std::string& EntryAt(const ProgramState& state, float number) {
    const float rounded = console::RoundToEven(number);
    if (!(rounded >= 0 && rounded < static_cast<float>(state.file.entries.size()))) {
        throw base::ProgramError{base::code::kOverflow};
    }
    return state.file.entries[static_cast<std::size_t>(rounded)];
}

void DrawFrame(ProgramState& state) {
    console::Console& c = state.console;
    state.step = 110;
    Use(c, colour::kBackdrop);
    c.ClearScreen();
    c.Locate(1, 1);
    Use(c, colour::kTitle);
    c.WriteLine(TitleEdge(kTopLeft, kTopRight));
    c.WriteLine(TitleMiddle());
    c.WriteLine(TitleEdge(kBottomLeft, kBottomRight));
    Use(c, colour::kHeader);
    c.WriteLine(kHeader);
    c.Locate(kSeparatorRow, 1);
    Use(c, colour::kTitle);
    c.Write(Repeated(80, kDouble));
    c.Locate(kPromptRow, 1);
    Use(c, colour::kStatus);
    c.Write(Repeated(80, ' '));
    c.Write(Repeated(80, ' '));
    c.Locate(kStatusRow, 30);
    Use(c, colour::kStatus);
    c.Write(state.file.fileName);
    c.TabTo(67);
    c.WriteNumber(state.file.usedCount);
    c.Write("Records");
    c.Locate(kMenuRow, 1);
    Use(c, colour::kMenu);
    c.Write(kMenu);
    c.Locate(kFirstListRow, 1);
    Use(c, colour::kStatus);
}

void ShowPage(ProgramState& state) {
    console::Console& c = state.console;
    const directory::Directory& file = state.file;
    state.step = 320;
    c.Locate(kFirstListRow, 1);
    state.pageLines = 0;
    for (;;) {
        state.step = 330;
        ++state.pageLines;
        Use(c, colour::kNumber);
        if (state.anchor > file.recordCount || state.pageLines > kPageLines) break;
        c.WriteUsing("###: ", state.anchor);
        if (state.anchor > file.usedCount) {
            c.WriteLine(kBlankLine);
        } else {
            const std::string& entry = EntryAt(state, state.anchor);
            Use(c, colour::kEntry);
            c.Write(Mid(entry, 0, 39));
            c.Locate(std::nullopt, 48);
            c.WriteLine(Mid(entry, 46, 18));
        }
        state.step = 340;
        state.anchor += 1;
    }
    state.step = 900;
    while (state.anchor > file.usedCount && c.CursorRow() < kSeparatorRow) c.WriteLine(kBlankLine);
}

void ShowFirstPage(ProgramState& state) {
    state.step = 300;
    state.pageLines = 0;
    Use(state.console, colour::kNumber);
    state.step = 310;
    state.anchor = 1;
    ShowPage(state);
}

}  // namespace screen
