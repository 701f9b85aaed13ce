// SPDX-License-Identifier: MIT
// The wait for a key against the signals that must wake it: however a
// resize falls against the read, the read comes back at once, and the
// keys are read again after it.

#include "terminal/signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using terminal::signals::KeyDescriptor;
using terminal::signals::TakeKeysBack;

// In a child of its own (the handlers are the process's): standard input a
// pipe, the handlers in, a resize delayMs after the read begins (0: before
// it), and a guard that kills a read left waiting. Exits 0 where the read
// came back with nothing, and the next read had the key written then.
[[noreturn]] void ReadThroughAResize(long delayMs) {
    int input[2];
    if (::pipe(input) != 0 || ::dup2(input[0], STDIN_FILENO) != STDIN_FILENO) std::_Exit(2);
    terminal::signals::Install();
    ::alarm(5);
    if (delayMs == 0) {
        ::raise(SIGWINCH);
    } else {
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGWINCH;
        timer_t timer{};
        itimerspec when{};
        when.it_value.tv_nsec = delayMs * 1'000'000;
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0 ||
            ::timer_settime(timer, 0, &when, nullptr) != 0) {
            std::_Exit(2);
        }
    }
    char byte = 0;
    const bool cut = ::read(KeyDescriptor(), &byte, 1) == 0 && TakeKeysBack();
    const bool back = ::write(input[1], "k", 1) == 1 && ::read(KeyDescriptor(), &byte, 1) == 1 &&
                      byte == 'k' && !TakeKeysBack();
    std::_Exit(cut && back ? 0 : 1);
}

TEST(KeyWait, AResizeJustBeforeTheReadCutsItShort) {
    EXPECT_EXIT(ReadThroughAResize(0), ::testing::ExitedWithCode(0), "");
}

// The read restarts after the handler, and finds the keys turned away.
TEST(KeyWait, AResizeDuringTheReadCutsItShort) {
    EXPECT_EXIT(ReadThroughAResize(50), ::testing::ExitedWithCode(0), "");
}

}  // namespace
