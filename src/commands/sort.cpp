// SPDX-License-Identifier: MIT
#include <algorithm>
#include <utility>

#include "commands/commands.hpp"
#include "screen/look.hpp"
#include "screen/main_screen.hpp"
#include "state/steps.hpp"

namespace commands {
namespace {

// Orders the entries by exchanging neighbours, from the bottom up in each pass. The first 20 bytes
// decide an entry's kind: all NUL is empty and sinks, all spaces is blank-named and rises only
// past empty ones, and the rest compare by their first 24 bytes. Sort shows a box while the passes
// run, then marks the arrangement changed and redraws from the first page. Places count from 1, so
// entry 0 is left alone.
constexpr std::size_t kClassBytes = 20;
constexpr std::size_t kKeyBytes = 24;

bool AllBytes(const std::string& entry, char byte) {
    return entry.size() >= kClassBytes && std::all_of(entry.begin(), entry.begin() + kClassBytes,
                                                      [&](char c) { return c == byte; });
}

bool IsEmptyEntry(const std::string& entry) {
    return AllBytes(entry, '\0');
}
bool IsBlankNamed(const std::string& entry) {
    return AllBytes(entry, ' ');
}

// Compares as unsigned bytes; a proper prefix is the lesser.
bool KeyLess(const std::string& a, const std::string& b) {
    return std::string_view(a).substr(0, kKeyBytes) < std::string_view(b).substr(0, kKeyBytes);
}

// A pass of the sort would exchange entry with the one above it.
bool OutOfOrder(const std::string& above, const std::string& entry) {
    if (IsEmptyEntry(above)) return !IsEmptyEntry(entry);
    return !IsEmptyEntry(entry) && !IsBlankNamed(entry) && KeyLess(entry, above);
}

}  // namespace

int FirstOutOfOrder(const std::vector<std::string>& entries, int count) {
    for (int n = 2; n <= count; ++n) {
        if (OutOfOrder(entries[static_cast<std::size_t>(n - 1)],
                       entries[static_cast<std::size_t>(n)]))
            return n;
    }
    return 0;
}

void SortEntries(std::vector<std::string>& entries, int count, std::vector<std::uint16_t>* slots) {
    bool exchanged = true;
    const auto exchange = [&](int i) {
        std::swap(entries[i - 1], entries[i]);
        if (slots != nullptr) std::swap((*slots)[i - 1], (*slots)[i]);
        exchanged = true;
    };
    // A pass that exchanges nothing leaves the entries as the next would:
    // the rest can only do the same.
    for (int pass = count; pass >= 2 && exchanged; --pass) {
        exchanged = false;
        for (int i = count; i >= 2; --i) {
            if (IsEmptyEntry(entries[i - 1])) exchange(i);
            // Read after the exchange above: entries[i] is then the empty one just sunk, so one
            // step cannot make both exchanges.
            const std::string& entry = entries[i];
            // B, blank, A stays as it is: A does not sort before spaces, and the blank entry may
            // not rise.
            if (!IsEmptyEntry(entry) && !IsBlankNamed(entry) && KeyLess(entry, entries[i - 1])) {
                exchange(i);
            }
        }
    }
}

void Sort(state::ProgramState& state) {
    console::Console& c = state.console;
    state.step = state::kStepSortBox;
    c.CopyPage(0, 1);
    screen::Use(c, screen::colour::kPopUp);
    screen::DrawBox(c, 18, 30, {" SORTING, One moment "});
    screen::Use(c, screen::colour::kStatus);
    // Seen while the passes run.
    c.Present();
    state.step = state::kStepSortPasses;
    // The slots move with their entries, since Remember works out from them where each entry went.
    SortEntries(state.file.entries, directory::ArrangeLimit(state.file), &state.file.slots);
    state.step = state::kStepSortDone;
    c.CopyPage(1, 0);
    state.changed = 1;
    screen::ShowFirstPage(state);
}

}  // namespace commands
