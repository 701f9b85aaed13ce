// SPDX-License-Identifier: MIT
#include "terminal/terminfo.hpp"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <string>

namespace {

// Loads TERM's description; false where this machine has none.
bool Load(const char* term) {
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int error = 0;
    const bool loaded = setupterm(term, fd, &error) == OK;
    ::close(fd);
    return loaded;
}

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
        if (!Load(c.term)) continue;
        ++loaded;
        const terminal::terminfo::Modes modes =
            terminal::terminfo::LoadModes(terminal::terminfo::LoadCapabilities(true));
        EXPECT_EQ(Holds(modes.enter, "\x1b[?2004h"), c.paste) << c.term;
        EXPECT_EQ(Holds(modes.leave, "\x1b[?2004l"), c.paste) << c.term;
        EXPECT_FALSE(Holds(modes.enter, "\x1b=")) << c.term << ": the application keypad";
        EXPECT_FALSE(Holds(modes.enter, "\x1b[?1h")) << c.term << ": application cursor keys";
        del_curterm(set_curterm(nullptr));
    }
    if (loaded == 0) GTEST_SKIP() << "no terminal descriptions here";
}

}  // namespace
