// SPDX-License-Identifier: MIT
#include "base/error.hpp"
#include "commands/commands.hpp"
#include "console/keys.hpp"
#include "directory/file_access.hpp"
#include "directory/save.hpp"
#include "screen/look.hpp"
#include "screen/main_screen.hpp"
#include "state/steps.hpp"

namespace commands {

namespace {

// A W that failed: its report on the prompt line, the reason in words, with
// a beep, until the next key. Nothing the user arranged is lost.
void ShowWriteFailure(state::ProgramState& state, int code, const std::string& reason) {
    console::Console& c = state.console;
    c.CopyPage(0, 1);
    c.Locate(screen::kPromptRow, 1);
    screen::Use(c, screen::colour::kQuestion);
    std::string text = state::ErrorText(code, state::kStepWrite) + "(" + reason + ") ";
    if (text.size() > 79) text = text.substr(0, 76) + "...";
    c.Write(text);
    screen::Use(c, screen::colour::kStatus);
    state.reportOnPrompt = true;
    c.Beep();
}

}  // namespace

void WriteFile(state::ProgramState& state) {
    state.step = state::kStepWrite;
    const std::string previous = state.file.image;
    try {
        directory::Join(state.file);
        directory::Save(state.file, previous);
    } catch (const base::ProgramError& failure) {
        // The file is as it was: so is the image, which R goes back to.
        state.file.image = previous;
        ShowWriteFailure(state, failure.code, directory::FailureReason(failure, state.file));
        state.step = state::kStepCommand;
        return;
    }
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

bool Quit(state::ProgramState& state) {
    console::Console& c = state.console;
    state.step = state::kStepQuit;
    if (state.changed == 0) return true;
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
        if (key == std::string(1, console::key::kEscape)) {
            c.CopyPage(1, 0);
            screen::ShowFirstPage(state);
            return false;
        }
        if (key == std::string(1, console::key::kEnter)) return true;
    }
}

}  // namespace commands
