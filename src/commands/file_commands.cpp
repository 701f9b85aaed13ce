// SPDX-License-Identifier: MIT
#include "commands/commands.hpp"
#include "console/keys.hpp"
#include "directory/save.hpp"
#include "screen/look.hpp"
#include "screen/main_screen.hpp"
#include "state/steps.hpp"

namespace commands {

void WriteFile(state::ProgramState& state) {
    state.step = state::kStepWrite;
    const std::string previous = state.file.image;
    directory::Join(state.file);
    directory::Save(state.file, previous);
    state.changed = 0;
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
