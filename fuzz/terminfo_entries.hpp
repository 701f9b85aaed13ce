// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "terminal/renderer.hpp"

// The capabilities of each named terminfo entry found here, as the program
// loads them; apart, since curses' names clash with the program's.
std::vector<std::pair<std::string, terminal::Capabilities>> TerminfoEntries(
    const std::vector<const char*>& names);
