// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/program_state.hpp"

// The command loop and the commands it runs.

namespace commands {

// Reads keys and runs commands until Quit ends the program.
void RunCommandLoop(state::ProgramState& state);

void Move(state::ProgramState& state);
void Sort(state::ProgramState& state);
void WriteFile(state::ProgramState& state);
void Reload(state::ProgramState& state);
// True when the program is to end.
bool Quit(state::ProgramState& state);

// A typed answer read as a number: leading blanks skipped, blanks inside a
// decimal number ignored, sign, decimal point, E or D exponent, &H hex and
// &O or & octal; reading stops at the first byte that does not fit, and text
// that is not a number is 0. Empty when the value is too large for a real.
std::optional<float> NumericValue(std::string_view text);

// The exchange sort of entries 1 to count: empty entries sink, named entries
// rise past larger keys, blank-named ones stay.
void SortEntries(std::vector<std::string>& entries, int count);

// Moves entry source to place target, shifting the ones between by one.
void MoveEntry(std::vector<std::string>& entries, int source, int target);

}  // namespace commands
