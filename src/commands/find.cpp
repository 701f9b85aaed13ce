// SPDX-License-Identifier: MIT
// / or F, and n: the page from the next used entry whose name holds the answer.
#include <algorithm>

#include "base/text.hpp"
#include "commands/commands.hpp"
#include "screen/look.hpp"
#include "screen/main_screen.hpp"

namespace commands {

using state::ProgramState;

std::optional<int> FindName(const std::vector<std::string>& entries, int last, int after,
                            std::string_view text) {
    const std::string wanted = base::UpperCase(std::string(text));
    if (wanted.empty() || last < 1) return std::nullopt;
    const int first = std::clamp(after, 0, last);
    for (int step = 1; step <= last; ++step) {
        const int n = (first + step - 1) % last + 1;
        const std::string name = base::UpperCase(entries[n].substr(0, screen::kNameBytes));
        if (name.find(wanted) != std::string::npos) return n;
    }
    return std::nullopt;
}

void Find(ProgramState& state, bool again) {
    console::Console& c = state.console;
    if (!again) {
        c.CopyPage(0, 1);
        // Asked as Move asks, on the prompt line.
        screen::Use(c, screen::colour::kQuestion);
        int column = 1;
        const std::string answer = Ask(c, 1, " Find ? ", column);
        c.CopyPage(1, 0);
        if (answer.empty()) return;  // cancelled, as a cancelled Move
        state.lastFind = answer;
    }
    const std::optional<int> found = FindName(state.file.entries, directory::LastUsed(state.file),
                                              static_cast<int>(state.pageStart), state.lastFind);
    if (!found) return c.Beep();
    state.anchor = static_cast<float>(*found);
    screen::ShowPage(state);
}

}  // namespace commands
