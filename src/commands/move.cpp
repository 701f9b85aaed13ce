// SPDX-License-Identifier: MIT
#include <cmath>
#include <utility>

#include "commands/commands.hpp"
#include "screen/look.hpp"
#include "screen/main_screen.hpp"
#include "state/steps.hpp"

namespace commands {
namespace {

using state::ProgramState;

// Asks for a source and a target line on the prompt line, then shifts the entry to its new place
// together with its slot number. Judge turns each answer into a cancel, a repeat of the question
// or an accepted whole number from 1 to the limit. Page 1 holds the screen from before the
// questions, so Cancel can copy it back. Move returns true only once the entries have been moved.
enum class Verdict { kCancel, kAskAgain, kTake };

// An answer that is empty or reads as 0 cancels. One that is above the
// limit, negative, not whole, or too large for a real is asked again.
Verdict Judge(const std::string& answer, float limit, float& value) {
    if (answer.empty()) return Verdict::kCancel;
    const std::optional<float> number = NumericValue(answer);
    if (!number) return Verdict::kAskAgain;
    // A text without digits also reads as 0, so a typed word cancels as well.
    if (*number == 0) return Verdict::kCancel;
    if (*number > limit || *number < 0 || *number != std::floor(*number)) return Verdict::kAskAgain;
    value = *number;
    return Verdict::kTake;
}

bool Cancel(ProgramState& state) {
    state.step = state::kStepMoveCancel;
    state.console.CopyPage(1, 0);
    return false;
}

}  // namespace

std::string Ask(console::Console& c, int column, std::string_view question, int& answerColumn) {
    c.Locate(screen::kPromptRow, column);
    c.Write(question);
    answerColumn = c.CursorColumn();
    // Wipes the start of an earlier answer when the question is asked again.
    c.Write(std::string(10, ' '));
    c.Locate(screen::kPromptRow, answerColumn);
    return c.ReadLine();
}

// Moves the entry by swaps of neighbours, so those in between shift one place and keep their
// order. From 5 to 2 it exchanges at 5, 4 and 3; from 2 to 5 at 3, 4 and 5. With both places at
// least 1, element 0 is not touched.
void MoveEntry(std::vector<std::string>& entries, std::vector<std::uint16_t>& slots, int source,
               int target) {
    const auto exchange = [&](int m) {
        std::swap(entries[m - 1], entries[m]);
        std::swap(slots[m - 1], slots[m]);
    };
    if (target < source) {
        for (int m = source; m >= target + 1; --m) exchange(m);
    } else {
        for (int m = source + 1; m <= target; ++m) exchange(m);
    }
}

bool Move(ProgramState& state) {
    console::Console& c = state.console;
    state.step = state::kStepMove;
    c.CopyPage(0, 1);
    state.anchor -= screen::kPageLines;
    if (state.anchor < 1) state.anchor = 1;

    float source = 0;
    int column1 = 1;
    for (;;) {
        state.step = state::kStepMoveFrom;
        screen::Use(c, screen::colour::kQuestion);
        const std::string answer = Ask(c, 1, "Move, Line number ? ", column1);
        const Verdict verdict = Judge(answer, state.file.recordCount, source);
        if (verdict == Verdict::kCancel) return Cancel(state);
        if (verdict == Verdict::kTake) break;
        c.Beep();
    }

    const auto limit = static_cast<float>(directory::ArrangeLimit(state.file));
    float target = 0;
    for (;;) {
        state.step = state::kStepMoveTo;
        int column2 = 1;
        // Placed five columns past the start of the first answer, so a source of up to five digits
        // stays readable.
        const std::string answer = Ask(c, column1 + 5, " To where ? ", column2);
        const Verdict verdict = Judge(answer, limit, target);
        if (verdict == Verdict::kCancel) return Cancel(state);
        if (verdict == Verdict::kTake) break;
        c.Beep();
    }
    if (target == source) return Cancel(state);

    state.changed = 1;
    c.Locate(screen::kPromptRow, 1);
    c.Write(std::string(70, ' '));
    if (target > source) state.step = state::kStepMoveDown;
    MoveEntry(state.file.entries, state.file.slots, static_cast<int>(source),
              static_cast<int>(target));
    screen::ShowPage(state);
    return true;
}

}  // namespace commands
