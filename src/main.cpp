// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "console/console.hpp"
#include "driver/batch.hpp"
#include "driver/driver.hpp"
#include "driver/usage.hpp"
#include "terminal/signals.hpp"
#include "terminal/terminal.hpp"

namespace {

using driver::kExitBreak;
using driver::kExitReported;
using driver::kExitTerminalGone;
using driver::kExitUsage;

// Descriptors 0-2 that came closed are opened on /dev/null, so that the
// directory file can never be one of them (a message to standard error
// would land in it). Whether standard output came closed.
bool OpenStandardDescriptors() {
    bool outputClosed = false;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            outputClosed = outputClosed || descriptor == STDOUT_FILENO;
            if (::open("/dev/null", O_RDWR) < 0) break;
        }
    }
    return outputClosed;
}

int Complain(const char* what, const std::string& reason) {
    std::fprintf(stderr, "maldrex: %s%s\n", what, reason.c_str());
    return kExitReported;
}

// With no memory left even an exception cannot be made, and the library
// ends the program: the terminal is given back and the user told, exit 1.
// Any other way here is a fault of the program: it dies as a crash does.
[[noreturn]] void OnTerminate() {
    bool outOfMemory = true;
    if (const std::exception_ptr failure = std::current_exception()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
        } catch (...) {
            outOfMemory = false;
        }
    }
    terminal::signals::GiveBack();
    if (!outOfMemory) std::abort();
    constexpr char kText[] = "maldrex: out of memory\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    ::_exit(kExitReported);
}

// A text on standard output; one that cannot be written there (closed,
// full) is a failure, as in GNU tools.
int Print(const char* text, bool outputClosed) {
    if (outputClosed) return Complain("write error: ", std::strerror(EBADF));
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        return Complain("write error: ", std::strerror(errno));
    }
    return 0;
}

// The modes that need no terminal; nothing where the program is to run on
// the full screen.
std::optional<int> RunWithoutTerminal(const driver::Invocation& invocation, bool outputClosed) {
    using Mode = driver::Invocation::Mode;
    switch (invocation.mode) {
        case Mode::kHelp:
            return Print(driver::UsageText(), outputClosed);
        case Mode::kVersion:
            return Print(driver::VersionText(), outputClosed);
        case Mode::kUnknownOption:
            std::fprintf(stderr, "maldrex: unknown option '%s'\nTry 'maldrex --help'.\n",
                         base::Printable(invocation.tail).c_str());
            return kExitUsage;
        case Mode::kNotCombined:
            std::fprintf(stderr,
                         "maldrex: '%s' and '%s' cannot be combined\nTry 'maldrex --help'.\n",
                         invocation.tail.c_str(), invocation.files.front().c_str());
            return kExitUsage;
        case Mode::kList:
            // A list to nowhere is a failure, as in the tools of coreutils.
            if (outputClosed) return Complain("write error: ", std::strerror(EBADF));
            return driver::ListEntries(invocation.files, base::Utf8Locale(), stdout, stderr);
        case Mode::kSort:
            return driver::SortFiles(invocation.files, stderr);
        case Mode::kCheck:
            return driver::CheckFiles(invocation.files, base::Utf8Locale(), stderr);
        case Mode::kRun:
            break;
    }
    return std::nullopt;
}

// The program on the full screen of the terminal, and its report once the
// terminal is given back.
int RunFullScreen(const std::string& tail) {
    terminal::Description description;
    const terminal::Problem problem = terminal::CheckTerminal(description);
    if (problem.kind == terminal::Problem::Kind::kNotFullScreen) {
        return Complain("needs a full-screen terminal (", problem.reason + ")");
    }
    if (problem.kind == terminal::Problem::Kind::kCannotStart) {
        return Complain("cannot start the terminal: ", problem.reason);
    }
    terminal::signals::Install();

    driver::RunResult result;
    bool fullScreen = false;
    std::string cannotStart;
    {
        terminal::Terminal device(description);
        console::Console screen(device);
        try {
            result = driver::Run(screen, tail);
        } catch (const console::BreakKey&) {
            result = {kExitBreak, {}, {}};
        } catch (const terminal::TerminalGone&) {
            result = {kExitTerminalGone, {}, {}};
        } catch (const terminal::CannotStart& failure) {
            cannotStart = failure.reason;
        }
        fullScreen = screen.FullScreen();
        device.End();
    }
    if (!cannotStart.empty()) return Complain("cannot start the terminal: ", cannotStart);
    // The report was written over the full screen, which is gone now.
    if (fullScreen && !result.report.empty()) {
        std::fputs(result.report.c_str(), stdout);
        std::fflush(stdout);
    }
    // Then, on the shell's screen too, the file and the reason.
    if (!result.reason.empty()) std::fprintf(stderr, "%s\n", result.reason.c_str());
    return result.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    const bool outputClosed = OpenStandardDescriptors();
    // In every mode: a write past a file-size limit then fails (EFBIG) and
    // the file is put back, where the signal would kill the program half
    // way through it.
    std::signal(SIGXFSZ, SIG_IGN);
    std::set_terminate(OnTerminate);
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    const driver::Invocation invocation =
        driver::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (const std::optional<int> code = RunWithoutTerminal(invocation, outputClosed)) return *code;
    return RunFullScreen(invocation.tail);
}
