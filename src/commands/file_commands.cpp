// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstring>
#include <new>

#include "base/error.hpp"
#include "commands/commands.hpp"
#include "console/keys.hpp"
#include "directory/file_access.hpp"
#include "directory/save.hpp"
#include "screen/look.hpp"
#include "screen/main_screen.hpp"
#include "state/steps.hpp"

namespace commands {

// Saves the arrangement, drops it for the stored image, and decides whether the program may end. A
// write joins the entries into the image, saves that and splits it again; a reload only splits.
// Both clear the changed flag, and Quit asks before leaving while it is set or the file differs. A
// write that fails while joining or saving ends in a report on the prompt line.
void ShowFailure(state::ProgramState& state, int code, int step, const std::string& reason) {
    console::Console& c = state.console;
    // Page 1 keeps the screen under the report; the command loop copies it back at the next key
    // because reportOnPrompt is set.
    c.CopyPage(0, 1);
    c.Locate(screen::kPromptRow, 1);
    screen::Use(c, screen::colour::kQuestion);
    std::string text = state::ErrorText(code, step) + "(" + reason + ") ";
    // A text of 100 bytes becomes 76 and three dots, 79 in all, so it stays short of column 80.
    if (text.size() > 79) text = text.substr(0, 76) + "...";
    c.Write(text);
    screen::Use(c, screen::colour::kStatus);
    state.reportOnPrompt = true;
    c.Beep();
}

void WriteFile(state::ProgramState& state) {
    state.step = state::kStepWrite;
    // After a failure the image is what the file holds (Save), which R goes
    // back to; the arrangement stays in the entries.
    try {
        // Copied before Join, so that Save gets the image from before this write along with the
        // new one.
        const std::string previous = state.file.image;
        directory::Join(state.file);
        directory::Save(state.file.held, state.file.image, previous);
    } catch (const base::ProgramError& failure) {
        ShowFailure(state, failure.code, state::kStepWrite, failure.Reason());
        state.step = state::kStepCommand;
        return;
    } catch (const std::bad_alloc&) {
        ShowFailure(state, base::code::kOutOfStringSpace, state::kStepWrite, std::strerror(ENOMEM));
        state.step = state::kStepCommand;
        return;
    }
    // Reached only after a successful save: both handlers return first, so a failed write leaves
    // changed as it was.
    state.changed = 0;
    // What U takes back now leads away from the file as written.
    for (state::UndoStep& step : state.history) step.changed = 1;
    state.step = state::kStepSplit;
    directory::Split(state.file);
    screen::ShowFirstPage(state);
}

void Reload(state::ProgramState& state) {
    state.step = state::kStepCommand;
    state.changed = 0;
    state.step = state::kStepSplit;
    directory::Split(state.file);
    screen::ShowFirstPage(state);
}

bool Unsaved(const state::ProgramState& state) {
    return state.changed != 0 || directory::Differs(state.file);
}

bool Quit(state::ProgramState& state) {
    console::Console& c = state.console;
    state.step = state::kStepQuit;
    if (!Unsaved(state)) return true;
    state.step = state::kStepQuitBox;
    c.CopyPage(0, 1);
    c.Locate(screen::kPromptRow, 1);
    screen::Use(c, screen::colour::kPopUp);
    state.step = state::kStepQuitBoxText;
    screen::DrawBox(c, 18, 20,
                    {" The changes made were not saved!", " Press Enter to Exit without saving.",
                     " Press Escape to cancel this exit."});
    screen::Use(c, screen::colour::kStatus);
    state.step = state::kStepQuitAnswer;
    for (;;) {
        const std::string key = c.WaitKey();
        // WaitKey gives a single NUL for an extended key, which matches neither test, so the box
        // keeps waiting.
        if (key == std::string(1, console::key::kEscape)) {
            c.CopyPage(1, 0);
            screen::ShowFirstPage(state);
            return false;
        }
        if (key == std::string(1, console::key::kEnter)) return true;
    }
}

}  // namespace commands
