// SPDX-License-Identifier: MIT
#pragma once

#include "console/console.hpp"
#include "directory/directory.hpp"

namespace state {

// Everything the program holds while it runs.
struct ProgramState {
    explicit ProgramState(console::Console& screen) : console(screen) {}

    console::Console& console;
    directory::Directory file;
    float anchor = 1;   // the next entry the list would show, one past the page on screen
    int pageLines = 0;  // lines of the page being shown
    int changed = 0;    // 1 after a Move or a Sort (even one that moved nothing) until W or R
    int step = 0;       // the numbered step running now, for the error report
};

}  // namespace state
