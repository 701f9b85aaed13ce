// SPDX-License-Identifier: MIT
#pragma once

#include <signal.h>

#include <array>

// The signals whose default action ends the process. The asynchronous ones
// are held while the file is written; all of them give the terminal back.

namespace base {

inline constexpr std::array kAsynchronousEndingSignals = {
    SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
    SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT,
};

inline constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                                             SIGTRAP, SIGSYS, SIGABRT};

}  // namespace base
