// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "terminal/renderer.hpp"

// The terminal's description, read from terminfo once setupterm has loaded
// it: the capabilities the renderer draws with, the key strings, and the
// strings that enter and leave the full screen. Nothing here touches the
// terminal itself.

namespace terminal::terminfo {

// A string capability without its $<n> padding; empty where it is absent.
std::string Capability(const char* name);
bool Flag(const char* name);

// A capability of two numbers (the cursor address) as a function, or empty
// where it is absent or cannot be expanded safely.
std::function<std::string(int, int)> TwoParameters(const char* name);

Capabilities LoadCapabilities(bool utf8);

// The terminal's own strings for the keys the program knows, and their PC codes.
std::vector<std::pair<std::string, std::string>> KnownKeys();

struct Modes {
    std::string enter;  // the alternate screen, bracketed paste
    std::string undo;   // all of that but the screen undone, the pen reset, the cursor shown
    std::string clear;  // what the program drew cleared
    std::string exitAlternate;                                      // rmcup; empty where none
    std::function<std::string(int row, int column)> cursorAddress;  // cup

    // What gives the terminal back, for a terminal of rows rows: the screen
    // cleared first, and before leaving the alternate screen the cursor at
    // the start of the last row, so that where the terminal ignores the
    // alternate screen though its entry sends it (GNU screen, mosh) the
    // shell's prompt stands on a clean screen.
    std::string Leave(int rows) const;
};
Modes LoadModes(const Capabilities& caps);

}  // namespace terminal::terminfo
