#include <clocale>
#include <cstdio>
#include <string>

#include "console/console.hpp"
#include "console/signals.hpp"
#include "console/terminal.hpp"
#include "driver/driver.hpp"

namespace {

constexpr int kExitBreak = 130;
constexpr int kExitTerminalGone = 129;
constexpr int kExitNoTerminal = 1;

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    // Curses writes through stdout, which a terminal makes line-buffered: a
    // system call for every row drawn. One buffer flushed at each refresh.
    static char output[16384];
    std::setvbuf(stdout, output, _IOFBF, sizeof output);
    if (const std::string problem = console::TerminalProblem(); !problem.empty()) {
        std::fprintf(stderr, "maldrex: needs a full-screen terminal (%s)\n", problem.c_str());
        return kExitNoTerminal;
    }
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    console::signals::Install();

    driver::RunResult result;
    bool fullScreen = false;
    {
        console::Terminal terminal;
        console::Console screen(terminal);
        try {
            result = driver::Run(screen, tail);
        } catch (const console::BreakKey&) {
            result = {kExitBreak, {}};
        } catch (const console::TerminalGone&) {
            result = {kExitTerminalGone, {}};
        }
        fullScreen = screen.FullScreen();
        terminal.End();
    }
    // The report was written over the full screen, which is gone now.
    if (fullScreen && !result.report.empty()) {
        std::fputs(result.report.c_str(), stdout);
        std::fflush(stdout);
    }
    return result.exitCode;
}
