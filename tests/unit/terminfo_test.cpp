// SPDX-License-Identifier: MIT
#include "terminal/terminfo.hpp"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "terminfo_entry.hpp"

namespace {

using testing_support::LoadEntry;

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Bracketed paste on every ECMA-48 terminal, whatever its entry says (kitty,
// foot, rxvt-unicode and screen list no BE), and off again on the way out;
// never the application keypad, whose ESC O forms would make PgDn a digit.
TEST(Terminfo, EnterAndLeaveStrings) {
    struct Case {
        const char* term;
        bool paste;
    };
    const Case cases[] = {
        {"xterm-kitty", true}, {"foot", true},           {"rxvt-unicode-256color", true},
        {"screen", true},      {"xterm-256color", true}, {"tmux-256color", true},
        {"linux", true},       {"vt52", false}};
    int loaded = 0;
    for (const Case& c : cases) {
        if (!LoadEntry(c.term)) continue;
        ++loaded;
        const terminal::terminfo::Modes modes =
            terminal::terminfo::LoadModes(terminal::terminfo::LoadCapabilities(true));
        EXPECT_EQ(Holds(modes.enter, "\x1b[?2004h"), c.paste) << c.term;
        EXPECT_EQ(Holds(modes.Leave(25), "\x1b[?2004l"), c.paste) << c.term;
        EXPECT_FALSE(Holds(modes.enter, "\x1b=")) << c.term << ": the application keypad";
        EXPECT_FALSE(Holds(modes.enter, "\x1b[?1h")) << c.term << ": application cursor keys";
        del_curterm(set_curterm(nullptr));
    }
    if (loaded == 0) GTEST_SKIP() << "no terminal descriptions here";
}

// Before the alternate screen is left, what the program drew is cleared and
// the cursor put at the start of the last row: a terminal that ignores the
// alternate screen (GNU screen, mosh) is left clean with the prompt at the
// bottom. Without an alternate screen, the screen is left cleared.
TEST(Terminfo, LeaveStringsClearTheScreenFirst) {
    struct Case {
        const char* term;
        int rows;
        const char* end;  // what the leave strings end with
    };
    const Case cases[] = {
        {"xterm-256color", 25, "\x1b[H\x1b[2J\x1b[25;1H\x1b[?1049l\x1b[23;0;0t"},
        {"xterm-256color", 40, "\x1b[H\x1b[2J\x1b[40;1H\x1b[?1049l\x1b[23;0;0t"},
        {"screen", 25, "\x1b[H\x1b[J\x1b[25;1H\x1b[?1049l"},
        {"linux", 25, "\x1b[H\x1b[J"},
    };
    int loaded = 0;
    for (const Case& c : cases) {
        if (!LoadEntry(c.term)) continue;
        ++loaded;
        const std::string leave =
            terminal::terminfo::LoadModes(terminal::terminfo::LoadCapabilities(true)).Leave(c.rows);
        EXPECT_TRUE(leave.ends_with(c.end)) << c.term << ": " << leave.substr(1);
        del_curterm(set_curterm(nullptr));
    }
    if (loaded == 0) GTEST_SKIP() << "no terminal descriptions here";
}

// The environment rules for background-colour erase: kitty under another
// entry's name does not erase in the pen's colour, whatever that entry says.
TEST(Terminfo, BackgroundEraseWhereTheTerminalHasIt) {
    struct Case {
        const char* term;
        const char* kittyWindow;  // KITTY_WINDOW_ID, or none
        bool bce;
    };
    const Case cases[] = {
        {"xterm-256color", nullptr, true},
        {"xterm-256color", "1", false},
        {"xterm-256color", "", true},
        {"xterm-kitty", "1", true},
    };
    for (const Case& c : cases) {
        if (!LoadEntry(c.term)) continue;
        const std::string term = ::getenv("TERM") ? ::getenv("TERM") : "";
        ::setenv("TERM", c.term, 1);
        if (c.kittyWindow) {
            ::setenv("KITTY_WINDOW_ID", c.kittyWindow, 1);
        } else {
            ::unsetenv("KITTY_WINDOW_ID");
        }
        const bool bce = terminal::terminfo::Flag("bce");
        EXPECT_EQ(terminal::terminfo::LoadCapabilities(true).backgroundErase, c.bce && bce)
            << c.term << " " << (c.kittyWindow ? c.kittyWindow : "-");
        ::unsetenv("KITTY_WINDOW_ID");
        ::setenv("TERM", term.c_str(), 1);
        del_curterm(set_curterm(nullptr));
    }
}

}  // namespace
