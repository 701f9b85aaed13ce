// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/program_state.hpp"

// The command loop and the commands it runs.

namespace commands {

// Reads keys and runs commands until Quit ends the program.
void RunCommandLoop(state::ProgramState& state);

// Shows a question on the prompt line at column, in the colours set, and
// reads the answer; the column where the answer starts is left in
// answerColumn. Move's questions and Find's.
std::string Ask(console::Console& console, int column, std::string_view question,
                int& answerColumn);

// True when an entry was moved; false when the move was cancelled.
bool Move(state::ProgramState& state);
void Sort(state::ProgramState& state);
void WriteFile(state::ProgramState& state);
void Reload(state::ProgramState& state);
// True when the program is to end.
bool Quit(state::ProgramState& state);
// Quit would lose something: a change since W or R, or a file that holds
// other bytes than the arrangement (a W whose undoing failed).
bool Unsaved(const state::ProgramState& state);
// A command that failed (a W, or one that ran out of memory): its report
// " Error N at S " and reason on the prompt line, with a beep, until the
// next key. Nothing the user arranged is lost.
void ShowFailure(state::ProgramState& state, int code, int step, const std::string& reason);

// A typed answer read as a number: leading blanks skipped, blanks inside a
// decimal number ignored, sign, decimal point, E or D exponent, &H hex and
// &O or & octal; reading stops at the first byte that does not fit, and text
// that is not a number is 0. Empty when the value is too large for a real.
std::optional<float> NumericValue(std::string_view text);

// The exchange sort of entries 1 to count: empty entries sink, named entries
// rise past larger keys, blank-named ones stay. Each exchange is made in
// slots too, where given.
void SortEntries(std::vector<std::string>& entries, int count,
                 std::vector<std::uint16_t>* slots = nullptr);

// The first entry of 2 to count that a pass of that sort would exchange
// with the one above it (an entry below an empty one, or a name that sorts
// before the one above it); 0 where none would, so that the sort would
// leave the entries as they are.
int FirstOutOfOrder(const std::vector<std::string>& entries, int count);

// Moves entry source to place target, shifting the ones between by one; in
// slots too.
void MoveEntry(std::vector<std::string>& entries, std::vector<std::uint16_t>& slots, int source,
               int target);

// Beyond the classic keys, none of which changes the classic screen.

// End: the page PgDn pressed again and again ends on.
void ShowLastPage(state::ProgramState& state);
// Where that page starts, from the page after the one on screen (anchor).
float LastPageStart(float anchor, float usedCount, float recordCount);
// F1 or ?: the keys, in a box over the list, until any key.
void ShowHelp(state::ProgramState& state);
// / or F asks what to find; n (again) finds the next with the last answer.
void Find(state::ProgramState& state, bool again);
// The first of the used entries 1 to last, after entry after and round
// again, whose name (its first 25 bytes) holds text, a-z without regard
// to case.
std::optional<int> FindName(const std::vector<std::string>& entries, int last, int after,
                            std::string_view text);
// Keeps what U needs to take back the step that turned the entries whose
// slots were before into the entries now.
void Remember(state::ProgramState& state, const std::vector<std::uint16_t>& before, float pageStart,
              int changed);
// U: the last Move or Sort taken back; a beep when there is none.
void Undo(state::ProgramState& state);

}  // namespace commands
