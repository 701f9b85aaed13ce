// SPDX-License-Identifier: MIT
// U: the last Move, Sort or R taken back, one step each time.
#include "commands/commands.hpp"
#include "screen/main_screen.hpp"

namespace commands {

using state::ProgramState;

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
