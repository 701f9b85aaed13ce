// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "base/error.hpp"
#include "console/console.hpp"
#include "directory/directory.hpp"

// The program from start-up to its end: takes the file name, loads the
// file, runs the commands, and reports any failure with its code and step.

namespace driver {

// The program's exit codes, but 0 after Quit and 128 + N after signal N.
inline constexpr int kExitReported = 1;  // a report, or no usable terminal
inline constexpr int kExitUsage = 2;     // an unknown option
inline constexpr int kExitTerminalGone = 129;
inline constexpr int kExitBreak = 130;  // Ctrl-C in an answer or on a hidden screen

struct RunResult {
    int exitCode = 0;
    std::string report;  // the report as written, for showing again once the terminal is back
    // After a report, the file and the reason in one line
    // ("maldrex: VORNA.FON: Read-only file system (Error 75 at 5000)").
    std::string reason;
};

// tail is the program's arguments joined by single blanks. Every numbered
// failure and every lack of memory ends here, in the error report; three
// exceptions pass through to main, which alone knows the terminal:
//   console::BreakKey        a break key while an answer was typed, or while
//                            the screen is hidden (exit 130);
//   terminal::TerminalGone   the terminal went away (exit 129);
//   terminal::CannotStart    the full screen could not be set up (exit 1,
//                            with the program's own message).
RunResult Run(console::Console& console, const std::string& tail);

// The one line that names the file and why it failed, as --list and
// --sort print it and as a report is followed ("maldrex: NAME: reason").
std::string ReasonLine(const directory::Directory& file, const std::string& reason);

// The tail as the program takes it: leading blanks removed, a-z upper-cased.
std::string TakeTail(const std::string& tail);

// Takes the file's names from the tail (the default stays when it is empty),
// finds the file and measures it, setting step as each step begins. A
// failure is thrown as a numbered base::ProgramError.
void NameAndMeasure(directory::Directory& file, const std::string& tail, int& step);

// Why the file measured is too big to load, with its length; empty where
// it is not.
std::string TooBig(const directory::Directory& file);

}  // namespace driver
