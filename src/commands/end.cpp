// SPDX-License-Identifier: MIT
// End: the page PgDn pressed again and again ends on.
#include "commands/commands.hpp"
#include "screen/main_screen.hpp"

namespace commands {

using state::ProgramState;

float LastPageStart(float anchor, float usedCount, float recordCount) {
    // PgDn shows the page from anchor while anchor is a used entry; a page
    // ends after 17 entries or at the last slot.
    // A page past the last slot shows nothing (a header that claims more
    // entries than the file has): PgDn stays on the page before it.
    float start = anchor;
    while (anchor <= usedCount) {
        float next = anchor;
        for (int line = 0; line < screen::kPageLines && next <= recordCount; ++line) next += 1;
        if (next == anchor) break;
        start = anchor;
        anchor = next;
    }
    return start;
}

void ShowLastPage(ProgramState& state) {
    if (state.anchor > state.file.usedCount) return;  // there already, by PgDn's rule
    state.anchor = LastPageStart(state.anchor, state.file.usedCount, state.file.recordCount);
    screen::ShowPage(state);
}

}  // namespace commands
