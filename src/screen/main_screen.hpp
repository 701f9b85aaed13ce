// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state/program_state.hpp"

// The program's one screen: title, column header, the list of 17 entries,
// separator, prompt line, status line and menu bar.

namespace screen {

inline constexpr int kPageLines = 17;
inline constexpr int kFirstListRow = 5;
inline constexpr int kSeparatorRow = 22;
inline constexpr int kPromptRow = 23;
inline constexpr int kStatusRow = 24;
inline constexpr int kMenuRow = 25;

// Bytes of text from a 0-based start; past the end gives what there is.
std::string_view Mid(std::string_view text, std::size_t start, std::size_t count);

// A list row: the entry number in the first five columns ("###: "), bytes
// 0-38 of the entry (its name, then its number) from column 6, bytes 46-63
// from column 48. --list lays its lines out the same; Find looks in the
// name, the first 25 bytes.
inline constexpr std::size_t kNumberColumns = 5;
inline constexpr std::size_t kFrontBytes = 39;
inline constexpr std::size_t kNameBytes = 25;
inline constexpr std::size_t kScriptOffset = 46;
inline constexpr std::size_t kScriptBytes = 18;
inline constexpr std::size_t kScriptColumn = 48;

// What a list row shows of an entry: its front (the name, then the number)
// from column 6, its script and date from kScriptColumn.
struct ListPieces {
    std::string_view front, script;
};
ListPieces ListPiecesOf(std::string_view entry);

// The status line's file name: from this column up to the count's, which
// stays at column 67 whatever the name.
inline constexpr int kNameColumn = 30;
inline constexpr int kCountColumn = 67;

// A cell of the status line's name: a byte of the code page, or a
// character it lacks (text), as the console holds them.
struct NameCell {
    std::uint8_t byte = '?';
    char32_t text = 0;
    bool operator==(const NameCell&) const = default;
};

// The file name as the status line shows it, a cell each: decoded from
// UTF-8 where the terminal speaks it and the bytes are valid (as its code
// page byte where it has one; a wide character followed by
// console::kCovered, one of no width as U+FFFD), every other byte kept as
// it is and shown as its glyph, never acting. A name too long for its room
// keeps its end, behind one "…" ("..." in ASCII).
std::vector<NameCell> StatusName(std::string_view name, bool utf8);

// The entry that a real entry number names.
const std::string& EntryAt(const state::ProgramState& state, float number);

void DrawFrame(state::ProgramState& state);
// Shows up to 17 entries from state.anchor, leaving it one past the last shown.
void ShowPage(state::ProgramState& state);
void ShowFirstPage(state::ProgramState& state);

}  // namespace screen
