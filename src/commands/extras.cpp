// SPDX-License-Identifier: MIT
// The keys beyond the classic ones: End, Find, the help box and Undo. None
// of them changes the classic screen; each draws with its looks.
#include <algorithm>

#include "base/text.hpp"
#include "commands/commands.hpp"
#include "screen/look.hpp"
#include "screen/main_screen.hpp"

namespace commands {
namespace {

using state::ProgramState;

// The last used entry that exists.
int LastUsed(const ProgramState& state) {
    const float last = std::min(state.file.usedCount, state.file.recordCount);
    const int entries = static_cast<int>(state.file.entries.size()) - 1;
    return std::clamp(static_cast<int>(last), 0, std::max(entries, 0));
}

}  // namespace

float LastPageStart(float anchor, float usedCount, float recordCount) {
    // PgDn shows the page from anchor while anchor is a used entry; a page
    // ends after 17 entries or at the last slot.
    // A page past the last slot shows nothing (a header that claims more
    // entries than the file has): PgDn stays on the page before it.
    float start = anchor;
    while (anchor <= usedCount) {
        float next = anchor;
        for (int line = 0; line < screen::kPageLines && next <= recordCount; ++line) next += 1;
        if (next == anchor) break;
        start = anchor;
        anchor = next;
    }
    return start;
}

void ShowLastPage(ProgramState& state) {
    if (state.anchor > state.file.usedCount) return;  // there already, by PgDn's rule
    state.anchor = LastPageStart(state.anchor, state.file.usedCount, state.file.recordCount);
    screen::ShowPage(state);
}

void ShowHelp(ProgramState& state) {
    console::Console& c = state.console;
    c.CopyPage(0, 1);
    screen::Use(c, screen::colour::kPopUp);
    screen::DrawBox(
        c, 5, 14,
        {" M         Move an entry to another place", " S         Sort the used entries by name",
         " W         Write the arrangement to the file",
         " R         Reload: drop the changes since the last W ",
         " Q         Quit; asks first when changes are unsaved", " PgDn      Next page",
         " PgUp      Previous page", " Home      First page", " End       Last page",
         " / or F    Find a name; n finds the next", " U         Undo the last Move, Sort or R",
         " F1 or ?   This help", " Esc       Erase the answer being typed",
         "           Press any key to go back."});
    screen::Use(c, screen::colour::kStatus);
    c.WaitAnyKey();
    c.CopyPage(1, 0);
}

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
        c.Locate(screen::kPromptRow, 1);
        c.Write(" Find ? ");
        const int column = c.CursorColumn();
        c.Write(std::string(10, ' '));
        c.Locate(screen::kPromptRow, column);
        const std::string answer = c.ReadLine();
        c.CopyPage(1, 0);
        if (answer.empty()) return;  // cancelled, as a cancelled Move
        state.lastFind = answer;
    }
    const std::optional<int> found = FindName(state.file.entries, LastUsed(state),
                                              static_cast<int>(state.pageStart), state.lastFind);
    if (!found) return c.Beep();
    state.anchor = static_cast<float>(*found);
    screen::ShowPage(state);
}

void Remember(ProgramState& state, const std::vector<std::uint16_t>& before, float pageStart,
              int changed) {
    // Where each slot's entry is now; then, for each place, where the entry
    // it held before went.
    const std::vector<std::uint16_t>& after = state.file.slots;
    std::vector<std::uint16_t> placeOf(after.size(), 0);
    for (std::size_t q = 0; q < after.size(); ++q)
        placeOf[after[q]] = static_cast<std::uint16_t>(q);
    state::UndoStep step{std::vector<std::uint16_t>(before.size(), 0), pageStart, changed};
    for (std::size_t p = 0; p < before.size(); ++p) step.order[p] = placeOf[before[p]];
    state.history.push_back(std::move(step));
    if (state.history.size() > state::kUndoSteps) state.history.pop_front();
}

void Undo(ProgramState& state) {
    if (state.history.empty()) return state.console.Beep();
    const state::UndoStep step = std::move(state.history.back());
    state.history.pop_back();
    // Each entry back to its place, moved, not copied.
    std::vector<std::string>& entries = state.file.entries;
    std::vector<std::string> after(entries.size());
    after.swap(entries);
    const std::vector<std::uint16_t> slotsAfter = state.file.slots;
    for (std::size_t p = 0; p < after.size(); ++p) {
        const std::size_t from = p < step.order.size() ? step.order[p] : p;
        entries[p] = std::move(after[from]);
        state.file.slots[p] = slotsAfter[from];
    }
    state.changed = step.changed;
    state.anchor = step.pageStart;
    screen::ShowPage(state);
}

}  // namespace commands
