#include "commands/commands.hpp"
#include "directory/file_access.hpp"
#include "screen/main_screen.hpp"

namespace commands {

void WriteFile(driver::ProgramState& state) {
    state.step = 5000;
    const std::string previous = state.file.image;
    directory::Join(state.file);
    directory::Save(state.file, previous);
    state.changed = 0;
    state.step = 200;
    directory::Split(state.file);
    screen::ShowFirstPage(state);
}

void Reload(driver::ProgramState& state) {
    state.step = 2000;
    state.changed = 0;
    state.step = 200;
    directory::Split(state.file);
    screen::ShowFirstPage(state);
}

bool Quit(driver::ProgramState& state) {
    console::Console& c = state.console;
    state.step = 9000;
    if (state.changed == 0) return true;
    state.step = 9010;
    c.CopyPage(0, 1);
    c.Locate(23, 1);
    c.SetColour(12, 0);
    state.step = 9020;
    const std::string edge(36, '\xCD');
    const std::string lines[] = {
        "\xC9" + edge + "\xBB",
        "\xBA The changes made were not saved!   \xBA",
        "\xBA Press Enter to Exit without saving.\xBA",
        "\xBA Press Escape to cancel this exit.  \xBA",
        "\xC8" + edge + "\xBC",
    };
    for (int i = 0; i < 5; ++i) {
        c.Locate(18 + i, 20);
        c.WriteLine(lines[i]);
    }
    c.SetColour(7, 1);
    state.step = 9040;
    for (;;) {
        const std::string key = c.WaitKey();
        if (key == "\x1B") {
            c.CopyPage(1, 0);
            screen::ShowFirstPage(state);
            return false;
        }
        if (key == "\r") return true;
    }
}

}  // namespace commands
