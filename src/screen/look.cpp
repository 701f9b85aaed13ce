// SPDX-License-Identifier: MIT
#include "screen/look.hpp"

#include <algorithm>
#include <string>

namespace screen {

// Sets console colours and draws double-lined boxes; DrawBox sets no colour itself, so a caller
// that wants a particular one calls Use first.
void Use(console::Console& console, Colour colour) {
    console.SetColour(colour.foreground, colour.background);
}

void DrawBox(console::Console& console, int row, int column,
             std::initializer_list<std::string_view> lines) {
    // Width counts bytes, one cell each in the code page: "ab" and "abcd" give 4, so each row is 6
    // cells with its sides.
    std::size_t width = 0;
    for (std::string_view line : lines) width = std::max(width, line.size());
    const std::string edge(width, box::kDouble);
    console.Locate(row, column);
    console.WriteLine(box::kTopLeft + edge + box::kTopRight);
    for (std::string_view line : lines) {
        console.Locate(++row, column);
        std::string framed(1, box::kSide);
        framed += line;
        framed.append(width - line.size(), ' ');
        framed += box::kSide;
        console.WriteLine(framed);
    }
    console.Locate(++row, column);
    console.WriteLine(box::kBottomLeft + edge + box::kBottomRight);
}

}  // namespace screen
