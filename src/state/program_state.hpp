// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "directory/directory.hpp"

namespace state {

// A Move or a Sort as U takes it back: where each entry was before it, and
// what the screen and changed were.
struct UndoStep {
    // For each place 1.., the place after the step that holds the entry it
    // held before; [0] unused. Places, not copies of the entries.
    std::vector<std::uint16_t> order;
    float pageStart = 1;  // the first entry of the page shown before it
    int changed = 0;      // changed before it
};

// The most steps U can take back; the oldest go first.
inline constexpr std::size_t kUndoSteps = 1000;

// Everything the program holds while it runs.
struct ProgramState {
    explicit ProgramState(console::Console& screen) : console(screen) {}

    console::Console& console;
    directory::Directory file;
    float anchor = 1;     // the next entry the list would show, one past the page on screen
    float pageStart = 1;  // the first entry of the page on screen
    int pageLines = 0;    // lines of the page being shown
    int changed = 0;      // 1 after a Move or a Sort (even one that moved nothing) until W or R,
                          // and after U past a W
    int step = 0;         // the numbered step running now, for the error report
    std::deque<UndoStep> history;  // Moves, Sorts and Rs since the load, newest last
    std::string lastFind;          // what the last Find looked for, for n
    bool reportOnPrompt = false;   // a failed W's report is on the prompt line, page 1 under it
};

}  // namespace state
