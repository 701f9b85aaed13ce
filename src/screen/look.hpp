// SPDX-License-Identifier: MIT
#pragma once

#include <initializer_list>
#include <string_view>

#include "console/console.hpp"

// How the program's screen looks: the code page 437 box characters and the
// colour of each part, named once. Colour f on b is foreground f on
// background b in PC colour numbers.

namespace screen {

namespace box {
inline constexpr char kTopLeft = '\xC9';      // ╔
inline constexpr char kTopRight = '\xBB';     // ╗
inline constexpr char kBottomLeft = '\xC8';   // ╚
inline constexpr char kBottomRight = '\xBC';  // ╝
inline constexpr char kLeftJoin = '\xB9';     // ╣
inline constexpr char kRightJoin = '\xCC';    // ╠
inline constexpr char kDouble = '\xCD';       // ═
inline constexpr char kSide = '\xBA';         // ║
inline constexpr char kBlock = '\xDB';        // █
inline constexpr char kSharpS = '\xE1';       // ß
}  // namespace box

struct Colour {
    int foreground;
    int background;
};

namespace colour {
inline constexpr Colour kBackdrop{2, 1};   // the screen as first cleared
inline constexpr Colour kTitle{15, 1};     // title frame and separator
inline constexpr Colour kHeader{11, 1};    // column header
inline constexpr Colour kNumber{11, 1};    // entry numbers
inline constexpr Colour kEntry{14, 1};     // entry text
inline constexpr Colour kQuestion{12, 1};  // Move's questions and answers
inline constexpr Colour kStatus{7, 1};     // prompt and status lines; left set after a pop-up
inline constexpr Colour kMenu{0, 3};       // menu bar
inline constexpr Colour kPopUp{12, 0};     // the Sort and Quit boxes
}  // namespace colour

void Use(console::Console& console, Colour colour);

// A double-lined box with its top left corner at row, column and the lines
// inside it, each as wide as the widest; each row ends with a line advance.
void DrawBox(console::Console& console, int row, int column,
             std::initializer_list<std::string_view> lines);

}  // namespace screen
