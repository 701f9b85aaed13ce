// SPDX-License-Identifier: MIT
#include "driver/driver.hpp"

#include <cerrno>
#include <cstring>
#include <new>

#include "base/error.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "commands/commands.hpp"
#include "console/number_format.hpp"
#include "directory/file_access.hpp"
#include "screen/main_screen.hpp"
#include "state/program_state.hpp"
#include "state/steps.hpp"

namespace driver {
namespace {

using base::ProgramError;
using base::UpperCase;
using state::ProgramState;
namespace code = base::code;

// Runs one full-screen session from the command tail to a RunResult. Run names, opens, measures
// and loads the directory file, draws the screen and hands control to the command loop; a numbered
// error or lack of memory on the way ends in Report. state.step is what the stages share: it is
// set before the work it stands for, so after an exception it tells where the failure began.
// NameAndMeasure has to come before TooBig and the load, which work on the file it opened.
std::string StripLeadingBlanks(const std::string& text) {
    const auto start = text.find_first_not_of(' ');
    // An all-blank text has to be caught here: substr(npos) would throw std::out_of_range.
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Trailing blanks are shown but not looked up, as on the original platform.
std::string StripTrailingBlanks(std::string text) {
    // In an all-blank or empty text nothing is found, npos + 1 wraps to 0 and everything is
    // erased; "AB  " finds 1 and is cut from 2.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

void NameAndMeasure(directory::Directory& file, const std::string& tail, int& step) {
    step = state::kStepTakeTail;
    const std::string typed = StripLeadingBlanks(tail);
    const std::string name = TakeTail(tail);
    step = state::kStepTakeName;
    if (!name.empty()) {
        // The tail " ab.fon " gives fileName "AB.FON ", upper-cased with its trailing blank, and
        // typedName "ab.fon", in the case typed.
        file.fileName = name;
        file.typedName = StripTrailingBlanks(typed);
    }
    step = state::kStepFirstOpen;
    // The step is already kStepFirstOpen, so an unusable name is reported just as a failed open
    // is.
    if (const int error = directory::NameError(file.typedName)) {
        throw ProgramError{error, 0, "not a usable file name"};
    }
    directory::Open(file);
    step = state::kStepMeasured;
}

std::string TooBig(const directory::Directory& file) {
    // A file of exactly kLargestFile bytes is still accepted.
    if (file.fileLength <= directory::kLargestFile) return {};
    return std::to_string(file.fileLength) + " bytes, longer than " +
           std::to_string(directory::kLargestFile);
}

namespace {

// The error report: written at the cursor, over whatever the screen shows.
RunResult Report(ProgramState& state, int errorCode, int errorStep, const std::string& reason) {
    console::Console& c = state.console;
    RunResult result{kExitReported, {}, ReasonLine(state.file, reason)};
    // The step decides here, not the error code: each numbered failure of the first open shows the
    // same two lines, and only result.reason tells the causes apart.
    if (errorStep == state::kStepFirstOpen) {
        state.step = state::kStepReportNotFound;
        c.Locate(24, 1);
        const std::string lines[] = {" File not found!", " Use:  MALDREX [(path)filename] "};
        for (const std::string& line : lines) {
            c.WriteLine(line);
            result.report += line + "\n";
        }
        directory::CloseAll(state.file);
        return result;
    }
    state.step = state::kStepReportError;
    result.report = state::ErrorText(errorCode, errorStep);
    c.WriteLine(result.report);
    // Drops the first and last character of the report, its framing blanks: " Error 75 at 5000 "
    // is added as "(Error 75 at 5000)".
    result.reason += " (" + result.report.substr(1, result.report.size() - 2) + ")";
    result.report += "\n";
    return result;
}

}  // namespace

std::string ReasonLine(const directory::Directory& file, const std::string& reason) {
    return "maldrex: " + base::PrintableName(file.typedName, base::Utf8Locale()) + ": " + reason;
}

std::string TakeTail(const std::string& tail) {
    return UpperCase(StripLeadingBlanks(tail));
}

RunResult Run(console::Console& console, const std::string& tail) {
    ProgramState state(console);
    state.step = state::kStepBlankLine;
    console.WriteLine();
    // Page 2 keeps the screen as it was; it is copied back only after a normal end, so a report
    // stays on the page it was written to.
    console.CopyPage(0, 2);
    state.step = state::kStepNothingChanged;
    state.changed = 0;
    state.step = state::kStepDefaultName;
    state.file.fileName = directory::kDefaultName;
    state.step = state::kStepErrorTrap;
    int errorCode = 0;
    std::string reason;
    try {
        NameAndMeasure(state.file, tail, state.step);
        if (const std::string tooBig = TooBig(state.file); !tooBig.empty()) {
            const std::string report = " File is too big to process. Sorry!";
            console.WriteLine(report);
            return {kExitReported, report + "\n", ReasonLine(state.file, tooBig)};
        }
        state.step = state::kStepLoad;
        directory::Load(state.file);
        screen::DrawFrame(state);
        state.step = state::kStepSplit;
        directory::Split(state.file);
        screen::ShowFirstPage(state);
        commands::RunCommandLoop(state);
        state.step = state::kStepClose;
        directory::CloseAll(state.file);
        state.step = state::kStepRestoreScreen;
        console.CopyPage(2, 0);
        console.Locate(23, 1);
        return {0, {}, {}};
    } catch (const ProgramError& error) {
        errorCode = error.code;
        reason = error.Reason();
    } catch (const std::bad_alloc&) {
        // Until DrawFrame sets its own step, a shortage belongs to the load; at any other step it
        // counts as string space.
        errorCode = state.step == state::kStepLoad ? code::kOutOfMemory : code::kOutOfStringSpace;
        reason = std::strerror(ENOMEM);
    }
    // Saved before the next line overwrites it; Report could not recognise a failed first open
    // otherwise.
    const int errorStep = state.step;
    state.step = state::kStepReport;
    RunResult result = Report(state, errorCode, errorStep, reason);
    directory::CloseAll(state.file);
    return result;
}

}  // namespace driver
