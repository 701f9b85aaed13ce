// SPDX-License-Identifier: MIT
#include "terminfo_entry.hpp"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

namespace testing_support {

// Loads the description with /dev/null as the output, so no real terminal is needed.
bool LoadEntry(const char* term) {
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int error = 0;
    // Given &error, setupterm returns on failure instead of ending the process.
    const bool loaded = setupterm(term, fd, &error) == OK;
    ::close(fd);
    return loaded;
}

}  // namespace testing_support
