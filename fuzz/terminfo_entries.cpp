// SPDX-License-Identifier: MIT
#include "terminfo_entries.hpp"

#include <curses.h>
#include <term.h>

#include "terminal/terminfo.hpp"

std::vector<std::pair<std::string, terminal::Capabilities>> TerminfoEntries(
    const std::vector<const char*>& names) {
    std::vector<std::pair<std::string, terminal::Capabilities>> entries;
    for (const char* name : names) {
        int error = 0;
        if (setupterm(name, 1, &error) != OK) continue;
        terminal::Capabilities caps = terminal::terminfo::LoadCapabilities(true);
        // The strings are the capabilities' own copies: the entry can go.
        del_curterm(cur_term);
        if (caps.cursorAddress) entries.emplace_back(name, caps);
    }
    return entries;
}
